// The sample 10-gigabit machine (machines/tengig.toml) through the library's
// 10-gigabit module, as a user's program goes with src/hwl.h alone: every
// function the system lists is module 3's, and every physical one opens
// with InitFlags 0 and with the library owning it (bit 31), answers its MAC
// type word and a register, starts, resets, stops and is released, and
// nothing is left behind. The placed virtual function is left to the
// module's virtual-function open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "hwl.h"
#include "hwl_features.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/lan10g_names.h"
#include "support/quilmet_run.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kStatusRegister = 0x0008;

// A function of the sample machine by its place, with its MAC type word.
struct SampleAdapter {
  std::uint32_t bus;
  std::uint32_t function;
  std::uint32_t word;
  // A virtual function's device ID on a physical function: its reset
  // answers without touching the device.
  bool vf_id = false;
};
void PrintTo(const SampleAdapter& adapter, std::ostream* out) {
  *out << "bus " << adapter.bus << ", function " << adapter.function << ", word 0x" << std::hex << adapter.word;
}

// Three groups, so that CTest runs them side by side, each in a process
// small enough under emulation: the early generations' single ports, the
// velnik's dual-port boards (the swapped pair and the bypass board), and
// the later generations with the VF's ID on a physical function.
constexpr SampleAdapter kEarly[] = {{3, 0, LAN10G_CODE_DORRAN},
                                    {10, 0, LAN10G_CODE_DORRAN},
                                    {4, 0, LAN10G_CODE_VELNIK},
                                    {8, 0, LAN10G_CODE_VELNIK},
                                    {9, 0, LAN10G_CODE_VELNIK},
                                    {14, 0, LAN10G_CODE_DORRAN}};
constexpr SampleAdapter kDualPort[] = {
    {7, 0, LAN10G_CODE_VELNIK}, {7, 1, LAN10G_CODE_VELNIK}, {12, 0, LAN10G_CODE_VELNIK}, {12, 1, LAN10G_CODE_VELNIK}};
constexpr SampleAdapter kLater[] = {
    {5, 0, LAN10G_CODE_TESSAL}, {6, 0, LAN10G_CODE_ORVIK}, {13, 0, LAN10G_CODE_VF, true}};
constexpr std::span<const SampleAdapter> kGroups[] = {kEarly, kDualPort, kLater};
// The velnik's VF 0 where enabling puts it (04:10.1).
constexpr std::uint32_t kPlacedVf = 4 | 16 << 8 | 1 << 13;

std::string PlaceName(const ::testing::TestParamInfo<SampleAdapter>& info) {
  return "Bus" + std::to_string(info.param.bus) + "Function" + std::to_string(info.param.function);
}

class Lan10gMachine : public ::testing::Test {
 protected:
  // A machine of the test's own, or one a suite shares.
  explicit Lan10gMachine(sim::Machine* shared = nullptr)
      : own_(shared == nullptr ? std::make_unique<sim::Machine>() : nullptr), machine_(shared ? *shared : *own_) {}
  void SetUp() override {
    if (own_ != nullptr) {
      machine_.KeepRecords(false);
      ASSERT_EQ(test::LoadSampleMachine(*own_, "tengig.toml"), "");
    }
  }
  void TearDown() override { HwlResetTraceState(); }

  // The locations the system lists.
  std::vector<HWL_DEVICE_LOCATION> Listed() {
    std::vector<HWL_DEVICE_LOCATION> locations(32);
    auto count = static_cast<std::uint32_t>(locations.size());
    EXPECT_EQ(HwlGetDeviceLocations(locations.data(), &count), HWL_SUCCESS);
    locations.resize(count);
    return locations;
  }

  std::unique_ptr<sim::Machine> own_;
  sim::Machine& machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

std::uint32_t PlaceOf(const HWL_DEVICE_LOCATION& location) { return location.packed & 0xFFFF; }

// Every function the system lists is the module's, and every physical one
// has its round below, each MAC type word among them.
TEST_F(Lan10gMachine, EveryListedFunctionIsTheModulesAndHasItsRound) {
  std::set<std::uint32_t> places = {kPlacedVf};
  std::set<std::uint32_t> words;
  for (const std::span<const SampleAdapter> group : kGroups) {
    for (const SampleAdapter& adapter : group) {
      places.insert(adapter.bus | adapter.function << 13);
      words.insert(adapter.word);
    }
  }
  EXPECT_EQ(words, (std::set<std::uint32_t>{LAN10G_CODE_DORRAN, LAN10G_CODE_VELNIK, LAN10G_CODE_TESSAL,
                                            LAN10G_CODE_ORVIK, LAN10G_CODE_VF}));

  std::set<std::uint32_t> listed;
  for (const HWL_DEVICE_LOCATION& location : Listed()) {
    SCOPED_TRACE(::testing::Message() << "location 0x" << std::hex << location.packed);
    HWL_DEVICE device{};
    ASSERT_EQ(HwlGetDeviceInformation(location, &device), HWL_SUCCESS);
    EXPECT_EQ(HwlGetModuleNumberForLocation(&location), 3);
    listed.insert(PlaceOf(location));
  }
  EXPECT_EQ(listed, places);
}

// One physical function: it opens with InitFlags 0 and with bit 31 and goes
// through its round each time. Each case works on its own function alone,
// so a suite's cases share one loaded machine.
class Lan10gMachineAdapter : public Lan10gMachine, public ::testing::WithParamInterface<SampleAdapter> {
 public:
  static void SetUpTestSuite() {
    sample_.Load("tengig.toml");
    if (sample_.loaded()) sample_.machine().KeepRecords(false);
  }
  static void TearDownTestSuite() { sample_.Drop(); }

 protected:
  Lan10gMachineAdapter() : Lan10gMachine(sample_.loaded() ? &sample_.machine() : nullptr) {}
  void SetUp() override {
    ASSERT_EQ(sample_.error(), "");
    Lan10gMachine::SetUp();
  }

  void TearDown() override {
    Release();
    Lan10gMachine::TearDown();
  }

  // Open, MAC type word, a register, start, reset, stop, release.
  void Round(const HWL_DEVICE_LOCATION& location, sim::Lan10g& nic, std::uint32_t flags);

  // The function on `bus` as the system lists it, opened (by default with
  // its NVM and flash) into adapter_ (released at the end of the case), and
  // its model.
  sim::Lan10g* OpenListed(std::uint32_t bus, std::uint32_t flags = HWL_INIT_EEPROM | HWL_INIT_FLASH);
  void Release() {
    if (adapter_ != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    adapter_ = nullptr;
  }
  // Nothing the library took is left: no heap block, mapping or driver handle.
  void ExpectNothingLeft() {
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
    EXPECT_EQ(machine_.hwl_driver().live(), 0u);
  }

  // The part holds the checksum the library calculates; then `word` gets
  // `value` back, with its checksum, and the adapter is released.
  void ExpectChecksumHeldThenPutBack(sim::Lan10g& nic, std::uint32_t word, std::uint16_t value) {
    std::uint16_t checksum = 0;
    EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
    EXPECT_EQ(nic.NvmWord(0x3F), checksum);
    EXPECT_EQ(HwlWriteEeprom16(adapter_, word, value), HWL_SUCCESS);
    EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
    Release();
  }

  HwlAdapter* adapter_ = nullptr;

 private:
  static test::SuiteMachine sample_;
};
test::SuiteMachine Lan10gMachineAdapter::sample_;

void Lan10gMachineAdapter::Round(const HWL_DEVICE_LOCATION& location, sim::Lan10g& nic, std::uint32_t flags) {
  SCOPED_TRACE(::testing::Message() << "InitFlags 0x" << std::hex << flags);
  const SampleAdapter& sample = GetParam();
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, nullptr, &adapter, flags);
  EXPECT_EQ(opened, HWL_SUCCESS);
  if (opened != HWL_SUCCESS) {
    // A failed open keeps its entry until it is released.
    if (adapter != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    return;
  }
  EXPECT_EQ(HwlGetMacType(adapter), sample.word);
  EXPECT_EQ(HwlGetModuleNumber(adapter), 3);
  // A virtual function's ID keeps only the low InitFlags.
  const bool owned = (flags & kOwned) != 0 && !sample.vf_id;
  EXPECT_EQ((nic.registers.Value(kExtendedControl) & kDriverLoaded) != 0, owned) << "driver loaded";

  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter, kStatusRegister, &value), HWL_SUCCESS);
  EXPECT_EQ(value, static_cast<std::uint32_t>(nic.registers.Value(kStatusRegister))) << "device status";

  const lan10g_hw* hw = Lan10gHw(adapter);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(hw->is_stopped, 0);
  const std::uint32_t resets = nic.device_resets + nic.link_restarts;
  EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  if (sample.vf_id) {
    EXPECT_EQ(nic.device_resets + nic.link_restarts, resets) << "left untouched";
  } else {
    EXPECT_GT(nic.device_resets + nic.link_restarts, resets) << "the device or its link was reset";
    EXPECT_EQ(adapter->EnabledFeatures, 0x50u);
    EXPECT_EQ(hw->is_stopped, 0) << "a reset ends started";
    EXPECT_EQ((nic.registers.Value(kExtendedControl) & kDriverLoaded) != 0, owned) << "driver loaded again";
  }
  EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(hw->is_stopped, 1);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(nic.registers.Value(kExtendedControl) & kDriverLoaded, 0u) << "driver loaded after the release";
}

TEST_P(Lan10gMachineAdapter, OpensStartsResetsStopsAndIsReleased) {
  const SampleAdapter& sample = GetParam();
  const std::vector<HWL_DEVICE_LOCATION> listed = Listed();
  const auto location = std::find_if(listed.begin(), listed.end(), [&](const HWL_DEVICE_LOCATION& at) {
    return PlaceOf(at) == (sample.bus | sample.function << 13);
  });
  ASSERT_NE(location, listed.end()) << "the system lists the function";
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  for (const std::uint32_t flags : {0u, kOwned}) Round(*location, *nic, flags);
  ExpectNothingLeft();
}

// ---- the NVM and the flash as a user reaches them -------------------------------------------
// Each case works on its own controllers' NVM and flash, which no other
// case reads, so these cases share the suite's machine too.

constexpr std::uint32_t kChecksumWord = 0x3F;
constexpr std::uint32_t kLanPointers[] = {0x09, 0x0A};
constexpr std::uint32_t kFirmwarePointer = 0x0F;
constexpr std::uint32_t kTessalFreeAreaPointer = 0x3E;
constexpr std::uint32_t kOptionRomPointer = 0x05;
constexpr std::uint32_t kSecondFirmwarePointer = 0x04;

sim::Lan10g* Lan10gMachineAdapter::OpenListed(std::uint32_t bus, std::uint32_t flags) {
  Release();
  for (const HWL_DEVICE_LOCATION& location : Listed()) {
    if (PlaceOf(location) != bus) continue;
    EXPECT_EQ(HwlInitializeAdapter(location, nullptr, &adapter_, flags), HWL_SUCCESS);
    if (adapter_ == nullptr) return nullptr;
    return machine_.adapter<sim::Lan10g>(sim::Pci::Key(bus, 0, 0));
  }
  ADD_FAILURE() << "the system does not list bus " << bus;
  return nullptr;
}

// A pointer word's byte offset: with bit 15, 4 KB units.
std::uint32_t PointerOffset(std::uint16_t word) {
  return (word & 0x8000) != 0 ? std::uint32_t{word & 0x7FFFu} * 0x1000 : word;
}

std::uint16_t ImageWord(const std::vector<std::uint8_t>& image, std::uint32_t index) {
  return static_cast<std::uint16_t>(image[2 * index] | image[2 * index + 1] << 8);
}
void SetImageWord(std::vector<std::uint8_t>& image, std::uint32_t index, std::uint16_t word) {
  image[2 * index] = static_cast<std::uint8_t>(word);
  image[2 * index + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::string FirmwareVersion(HwlAdapter* adapter) {
  char text[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  EXPECT_EQ(HwlGetFirmwareVersion(adapter, text), HWL_SUCCESS);
  return text;
}

std::vector<std::uint16_t> NvmWords(HwlAdapter* adapter) {
  std::uint32_t words = 0;
  EXPECT_EQ(HwlGetEepromSize(adapter, &words), HWL_SUCCESS);
  std::vector<std::uint16_t> image(words);
  EXPECT_EQ(HwlReadEepromBuffer(adapter, 0, words, image.data()), HWL_SUCCESS);
  return image;
}

// Words of an SPI EEPROM (dorran) and of a flash's shadow RAM (tessal): a
// word read is the part's, a word written reads back and is the part's,
// and the checksum the update writes is the one calculated; the word is
// put back.
TEST_F(Lan10gMachineAdapter, NvmWordsAreReadWrittenAndChecksummed) {
  constexpr std::uint32_t kWord = 0x30;
  for (const std::uint32_t bus : {3u, 5u}) {
    SCOPED_TRACE(::testing::Message() << "bus " << bus);
    sim::Lan10g* nic = OpenListed(bus);
    ASSERT_NE(nic, nullptr);
    std::uint16_t value = 0;
    ASSERT_EQ(HwlReadEeprom16(adapter_, kWord, &value), HWL_SUCCESS);
    EXPECT_EQ(value, nic->NvmWord(kWord));
    std::uint16_t checksum = 0;
    ASSERT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
    EXPECT_EQ(checksum, nic->NvmWord(kChecksumWord)) << "the sample image's checksum holds";
    const std::uint16_t original_checksum = checksum;

    const auto changed = static_cast<std::uint16_t>(value ^ 0x5A5A);
    ASSERT_EQ(HwlWriteEeprom16(adapter_, kWord, changed), HWL_SUCCESS);
    std::uint16_t read_back = 0;
    EXPECT_EQ(HwlReadEeprom16(adapter_, kWord, &read_back), HWL_SUCCESS);
    EXPECT_EQ(read_back, changed);
    EXPECT_EQ(nic->NvmWord(kWord), changed) << "the part holds the word";
    ASSERT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
    EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
    EXPECT_NE(checksum, original_checksum);
    EXPECT_EQ(nic->NvmWord(kChecksumWord), checksum) << "the part holds the updated checksum";

    EXPECT_EQ(HwlWriteEeprom16(adapter_, kWord, value), HWL_SUCCESS);
    EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
    EXPECT_EQ(nic->NvmWord(kChecksumWord), original_checksum);
    Release();
  }
  ExpectNothingLeft();
}

// A new image written over the flash-backed tessal's shadow RAM keeps the
// device's LAN address and its flash configuration words (word 0's bits
// 8-10, the firmware module's and the free area's pointers) and writes the
// rest; on the
// velnik's SPI EEPROM a short image writes only its own words, with the
// size word and the checksum right for the part.
TEST_F(Lan10gMachineAdapter, ImagesKeepTheDevicesConfiguration) {
  constexpr std::uint32_t kPlain = 0x30;
  {
    sim::Lan10g* nic = OpenListed(5);
    ASSERT_NE(nic, nullptr);
    const std::vector<std::uint16_t> device = NvmWords(adapter_);
    ASSERT_GT(device.size(), kTessalFreeAreaPointer);
    std::vector<std::uint16_t> image = device;
    image[kPlain] ^= 0x1111;
    image[0] ^= 0x0700;  // bits the flash's configuration keeps
    image[kFirmwarePointer] = static_cast<std::uint16_t>(device[kFirmwarePointer] + 1);
    image[kTessalFreeAreaPointer] = static_cast<std::uint16_t>(device[kTessalFreeAreaPointer] + 1);
    // The address section the device's LAN pointer words name (the sample's
    // is behind word 0x0A).
    std::uint32_t lan = 0;
    for (const std::uint32_t pointer : kLanPointers) {
      if (lan == 0 && device[pointer] != 0 && device[pointer] != 0xFFFF) lan = device[pointer];
    }
    ASSERT_NE(lan, 0u);
    ASSERT_LT(lan + 3u, image.size());
    for (std::uint32_t i = 1; i <= 3; ++i) image[lan + i] ^= 0x0101;
    ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), 0, nullptr),
              HWL_SUCCESS);
    EXPECT_EQ(nic->NvmWord(kPlain), image[kPlain]);
    EXPECT_EQ(nic->NvmWord(0) & 0x0700, device[0] & 0x0700);
    EXPECT_EQ(nic->NvmWord(kFirmwarePointer), device[kFirmwarePointer]);
    EXPECT_EQ(nic->NvmWord(kTessalFreeAreaPointer), device[kTessalFreeAreaPointer]);
    for (std::uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(nic->NvmWord(lan + i), device[lan + i]) << "the LAN address kept";
    ExpectChecksumHeldThenPutBack(*nic, kPlain, device[kPlain]);
  }
  {
    sim::Lan10g* nic = OpenListed(4);
    ASSERT_NE(nic, nullptr);
    const std::vector<std::uint16_t> device = NvmWords(adapter_);
    constexpr std::uint32_t kShort = 0x40;
    ASSERT_GT(device.size(), kShort);
    std::vector<std::uint16_t> image(device.begin(), device.begin() + kShort);
    image[kPlain] ^= 0x2222;
    image[0] = static_cast<std::uint16_t>(image[0] & 0xF0FF);  // a size code the part does not have
    ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), kShort, 0, nullptr), HWL_SUCCESS);
    EXPECT_EQ(nic->NvmWord(kPlain), image[kPlain]);
    for (std::uint32_t i = kShort; i < device.size(); ++i) {
      if (i != kChecksumWord) EXPECT_EQ(nic->NvmWord(i), device[i]) << "word 0x" << std::hex << i;
    }
    EXPECT_EQ(HwlVerifyEepromSizeWord(adapter_), HWL_SUCCESS) << "the size word for the part";
    ExpectChecksumHeldThenPutBack(*nic, kPlain, device[kPlain]);
  }
  ExpectNothingLeft();
}

// Module 9 of the tessal's combined sample image, changed, written through
// HwlWriteFlashImage with the image's other modules left out: it goes into
// the free area, whose pointer and the module's change places, and the
// firmware version is read from the module's new place.
TEST_F(Lan10gMachineAdapter, TessalFirmwareModuleUpdatesThroughTheCombinedImage) {
  constexpr std::uint32_t kModuleBytes = 0x40000;
  sim::Lan10g* nic = OpenListed(5);
  ASSERT_NE(nic, nullptr);
  std::vector<std::uint8_t> image = SampleFile("tessal-combo.bin");
  ASSERT_FALSE(image.empty());
  SetImageWord(image, kSecondFirmwarePointer, 0xFFFF);
  SetImageWord(image, kOptionRomPointer, 0xFFFF);
  const std::uint32_t at = PointerOffset(ImageWord(image, kFirmwarePointer));
  ASSERT_LE(at + kModuleBytes, image.size());
  for (std::uint32_t i = 0x100; i < 0x110; ++i) image[at + i] ^= 0xFF;
  const std::vector<std::uint8_t> module(image.begin() + at, image.begin() + at + kModuleBytes);

  std::uint16_t pointer = 0;
  std::uint16_t free_pointer = 0;
  ASSERT_EQ(HwlReadEeprom16(adapter_, kFirmwarePointer, &pointer), HWL_SUCCESS);
  ASSERT_EQ(HwlReadEeprom16(adapter_, kTessalFreeAreaPointer, &free_pointer), HWL_SUCCESS);
  const std::string version = FirmwareVersion(adapter_);
  EXPECT_EQ(version.rfind("DATE:", 0), 0u) << version;
  progress_seen.clear();
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), Progress),
            HWL_SUCCESS);
  EXPECT_EQ(progress_seen, (std::vector<std::uint8_t>{0, 75})) << "module 9 alone";

  std::uint16_t now = 0;
  ASSERT_EQ(HwlReadEeprom16(adapter_, kFirmwarePointer, &now), HWL_SUCCESS);
  EXPECT_EQ(now, free_pointer) << "the module moved to the free area";
  std::uint16_t freed = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, kTessalFreeAreaPointer, &freed), HWL_SUCCESS);
  EXPECT_EQ(freed, pointer) << "the module's old place is the free area";
  std::uint16_t checksum = 0;
  EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
  EXPECT_EQ(nic->NvmWord(kChecksumWord), checksum) << "the checksum follows the pointers";
  EXPECT_EQ(FirmwareVersion(adapter_), version) << "read from the module's new place";
  const std::vector<std::uint8_t>& flash = nic->spi_flash()->memory();
  const std::uint32_t place = PointerOffset(now);
  ASSERT_LE(place + kModuleBytes, flash.size());
  EXPECT_TRUE(std::equal(module.begin(), module.end(), flash.begin() + place)) << "the flash holds the new module";
  Release();
  ExpectNothingLeft();
}

// Module 9 of the orvik's combined sample image, with a new revision,
// through HwlWriteFlashImage: the firmware takes it from the free area
// after authenticating it, and the version is the new module's.
TEST_F(Lan10gMachineAdapter, OrvikFirmwareModuleUpdatesThroughItsFirmware) {
  constexpr std::uint32_t kOrvikFirmwarePointer = 0x3A;
  constexpr std::uint32_t kModuleBytes = 0x7D000;  // a module's size on a 2 MB flash
  constexpr std::uint32_t kRevision = 0x290;
  sim::Lan10g* nic = OpenListed(6);
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->flsw(), nullptr);
  std::vector<std::uint8_t> image = SampleFile("orvik-combo.bin");
  ASSERT_FALSE(image.empty());
  SetImageWord(image, kSecondFirmwarePointer, 0xFFFF);
  SetImageWord(image, kOptionRomPointer, 0xFFFF);
  const std::uint32_t at = PointerOffset(ImageWord(image, kOrvikFirmwarePointer));
  ASSERT_LE(at + kModuleBytes, image.size());
  image[at + kRevision] = 0x09;  // low byte: REV:n.9
  image[at + kRevision + 1] = 0x04;
  const std::vector<std::uint8_t> module(image.begin() + at, image.begin() + at + kModuleBytes);
  std::uint8_t address[6] = {};
  ASSERT_EQ(HwlReadEepromMacAddress(adapter_, 0, address), HWL_SUCCESS);

  EXPECT_NE(FirmwareVersion(adapter_), "REV:4.9");
  progress_seen.clear();
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), Progress),
            HWL_SUCCESS);
  // The option ROM goes too: an orvik finds it through the device's pointer, not the image's.
  EXPECT_EQ(progress_seen, (std::vector<std::uint8_t>{0, 58, 75})) << "modules 7 and 9";
  EXPECT_EQ(FirmwareVersion(adapter_), "REV:4.9");
  const std::vector<std::uint8_t>& flash = nic->flsw()->memory();
  const std::uint32_t place = PointerOffset(nic->NvmWord(kOrvikFirmwarePointer));
  ASSERT_LE(place + kModuleBytes, flash.size());
  EXPECT_TRUE(std::equal(module.begin(), module.end(), flash.begin() + place)) << "the firmware took the module";
  std::uint8_t kept[6] = {};
  EXPECT_EQ(HwlReadEepromMacAddress(adapter_, 0, kept), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(std::begin(kept), std::end(kept), std::begin(address))) << "the address is the device's";
  Release();
  ExpectNothingLeft();
}

// ---- loopback through the link reset ---------------------------------------------------------
// Each case puts its function's link back as it found it.

// Resets the link to the adapter's own settings with `mode`, and answers
// the link state the reset reads.
HwlLinkState ResetLinkTo(HwlAdapter* adapter, std::uint32_t mode) {
  HwlLinkSettings settings{};
  EXPECT_EQ(HwlGetLinkSettings(adapter, &settings), HWL_SUCCESS);
  settings.LoopbackMode = mode;
  HwlLinkState state{};
  EXPECT_EQ(HwlResetLink(adapter, &settings, &state), HWL_SUCCESS);
  return state;
}

// Every generation's MAC loopback comes by a link reset and shows in the
// link state with the link up; mode 0 takes it away and the link comes back
// from the far end. The tessal's PHY and external loopbacks too.
TEST_F(Lan10gMachineAdapter, LinkResetsEnterAndLeaveLoopbackOnEachGeneration) {
  const struct {
    std::uint32_t bus;
    std::vector<std::uint32_t> modes;
  } kCases[] = {{3, {1}}, {4, {1}}, {5, {1, 2, 4}}, {6, {1}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "bus " << c.bus);
    sim::Lan10g* nic = OpenListed(c.bus);
    ASSERT_NE(nic, nullptr);
    for (const std::uint32_t mode : c.modes) {
      SCOPED_TRACE(mode);
      const HwlLinkState looped = ResetLinkTo(adapter_, mode);
      EXPECT_EQ(looped.LinkEstablished, 1);
      EXPECT_EQ(looped.LoopbackMode, mode);
      EXPECT_TRUE(nic->wire.LoopedBack());
      HwlLinkState state{};
      ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
      EXPECT_EQ(state.LinkEstablished, 1);
      EXPECT_EQ(state.LoopbackMode, mode);

      EXPECT_EQ(ResetLinkTo(adapter_, 0).LoopbackMode, 0u);
      EXPECT_FALSE(nic->wire.LoopedBack());
      HwlDelayMilliseconds(100);  // the far end answers again
      ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
      EXPECT_EQ(state.LinkEstablished, 1) << "the link is the far end's again";
      EXPECT_EQ(state.LoopbackMode, 0u);
    }
    Release();
  }
  ExpectNothingLeft();
}

// The statistics block as a user reads it.
using Counters = std::array<std::uint64_t, 200>;

Counters Statistics(HwlAdapter* adapter) {
  Counters counters{};
  EXPECT_EQ(HwlGetStatistics(adapter, counters.data(), sizeof counters), HWL_SUCCESS);
  return counters;
}

// ---- frames as a user sends and receives them -----------------------------------------------
// Each case sends on its own functions and puts their links back as it
// found them.

std::vector<std::uint8_t> TestFrame(std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> frame(length);
  for (std::uint32_t i = 0; i < length; ++i) frame[i] = static_cast<std::uint8_t>(seed + i * 13);
  std::fill_n(frame.begin(), 6, 0xFF);  // broadcast
  return frame;
}

// Sends `frame` and waits for it, then takes the frame that came back on
// the receive ring: the same bytes, a whole frame (flag bit 0).
void ExpectRoundTrip(HwlAdapter* adapter, const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> sent = frame;
  ASSERT_EQ(HwlTransmitDataAndWait(adapter, sent.data(), static_cast<std::uint32_t>(sent.size()), 1, nullptr),
            HWL_SUCCESS);
  std::vector<std::uint8_t> received(frame.size() + 64);
  auto length = static_cast<std::uint32_t>(received.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter, received.data(), &length, &flags), HWL_SUCCESS);
  EXPECT_EQ(flags & 0x1, 0x1u);
  ASSERT_EQ(length, frame.size());
  received.resize(length);
  EXPECT_EQ(received, frame);
}

// Each generation opened as owned and started, its units on: a 60-byte
// frame goes to the echoing peer and comes back; in MAC loopback 60 bytes
// and the largest frame go and come back in both descriptor forms. The
// frame counters count them all, and nothing is left.
TEST_F(Lan10gMachineAdapter, FramesGoOutAndComeBackOnEachGeneration) {
  for (const std::uint32_t bus : {3u, 4u, 5u, 6u, 14u}) {  // 14: the first dorran silicon's inverted rings
    SCOPED_TRACE(::testing::Message() << "bus " << bus);
    ASSERT_NE(OpenListed(bus, kOwned), nullptr);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
    HwlDelayMilliseconds(100);  // the link settles
    const Counters before = Statistics(adapter_);
    ExpectRoundTrip(adapter_, TestFrame(60, 1));

    std::uint32_t largest = 0;
    ASSERT_EQ(HwlGetMaxPacketSize(adapter_, &largest), HWL_SUCCESS);
    EXPECT_EQ(ResetLinkTo(adapter_, 1).LoopbackMode, 1u);
    for (const std::uint32_t type : {0u, 1u}) {
      SCOPED_TRACE(type == 0 ? "legacy" : "advanced");
      ASSERT_EQ(HwlSetTxDescriptorType(adapter_, type), HWL_SUCCESS);
      ASSERT_EQ(HwlSetRxDescriptorType(adapter_, type), HWL_SUCCESS);
      ExpectRoundTrip(adapter_, TestFrame(60, 2));
      ExpectRoundTrip(adapter_, TestFrame(largest, 3));
    }
    const Counters after = Statistics(adapter_);
    EXPECT_EQ(after[81] - before[81], 5u) << "transmitted";
    EXPECT_EQ(after[80] - before[80], 5u) << "received";
    EXPECT_EQ(ResetLinkTo(adapter_, 0).LoopbackMode, 0u);
    Release();
  }
  ExpectNothingLeft();
}

// A velnik in MAC loopback with only broadcast accepted and VLAN filtering
// on: a broadcast of a filtered VLAN and a frame for an address no entry
// holds are sent and dropped; a broadcast of a passing VLAN comes back
// untagged. With the promiscuous modes on both come back.
TEST_F(Lan10gMachineAdapter, VelnikDropsFilteredFramesUntilPromiscuous) {
  ASSERT_NE(OpenListed(4, kOwned), nullptr);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 1).LoopbackMode, 1u);
  ASSERT_EQ(HwlSetPromiscuousModes(adapter_, 4), HWL_SUCCESS);
  ASSERT_EQ(HwlSetVlanFiltering(adapter_, 1), HWL_SUCCESS);

  const auto tagged = [](std::uint16_t vlan) {
    std::vector<std::uint8_t> frame = TestFrame(64, 4);
    frame[12] = 0x81;
    frame[13] = 0x00;
    frame[14] = static_cast<std::uint8_t>(vlan >> 8);
    frame[15] = static_cast<std::uint8_t>(vlan);
    return frame;
  };
  std::vector<std::uint8_t> unknown = TestFrame(60, 5);
  const std::uint8_t kUnknown[6] = {0x02, 0x00, 0x00, 0xDE, 0xAD, 0x01};
  std::copy(std::begin(kUnknown), std::end(kUnknown), unknown.begin());
  const auto dropped = [this](std::vector<std::uint8_t> frame) {
    ASSERT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), static_cast<std::uint32_t>(frame.size()), 1, nullptr),
              HWL_SUCCESS);
    std::vector<std::uint8_t> received(frame.size() + 64);
    auto length = static_cast<std::uint32_t>(received.size());
    std::uint32_t flags = 0;
    EXPECT_NE(HwlReceiveData(adapter_, received.data(), &length, &flags), HWL_SUCCESS) << "dropped";
  };
  dropped(tagged(40));
  dropped(unknown);

  const std::vector<std::uint8_t> passing = tagged(4095);
  std::vector<std::uint8_t> sent = passing;
  ASSERT_EQ(HwlTransmitDataAndWait(adapter_, sent.data(), static_cast<std::uint32_t>(sent.size()), 1, nullptr),
            HWL_SUCCESS);
  std::vector<std::uint8_t> received(128);
  auto length = static_cast<std::uint32_t>(received.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter_, received.data(), &length, &flags), HWL_SUCCESS);
  received.resize(length);
  std::vector<std::uint8_t> untagged(passing.begin(), passing.begin() + 12);
  untagged.insert(untagged.end(), passing.begin() + 16, passing.end());
  EXPECT_EQ(received, untagged) << "the queue took the tag off";

  ASSERT_EQ(HwlSetPromiscuousModes(adapter_, 7), HWL_SUCCESS);
  ExpectRoundTrip(adapter_, unknown);
  std::vector<std::uint8_t> filtered = tagged(40);
  ASSERT_EQ(HwlTransmitDataAndWait(adapter_, filtered.data(), static_cast<std::uint32_t>(filtered.size()), 1, nullptr),
            HWL_SUCCESS);
  length = 128;
  received.assign(128, 0);
  ASSERT_EQ(HwlReceiveData(adapter_, received.data(), &length, &flags), HWL_SUCCESS) << "promiscuous takes any VLAN";
  EXPECT_EQ(length, filtered.size() - 4);

  ASSERT_EQ(HwlSetVlanFiltering(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 0).LoopbackMode, 0u);
  Release();
  ExpectNothingLeft();
}

// A TCP/IPv4 frame to everyone from host 10.0.`flow`.1, port 1024 + `flow`.
std::vector<std::uint8_t> TcpFrame(std::uint8_t flow) {
  std::vector<std::uint8_t> frame = TestFrame(64, flow);
  const std::uint8_t header[] = {0x08, 0x00, 0x45, 0, 0, 50, 0, 0, 0, 0, 64, 6, 0, 0, 10, 0, flow, 1, 10, 0, 0, 2};
  std::copy(std::begin(header), std::end(header), frame.begin() + 12);
  frame[34] = 0x04;
  frame[35] = flow;
  return frame;
}

// A velnik with RSS on, its sixteen pools' receive queues set up, spreads 64
// flows sent in MAC loopback over them, each frame received once; with RSS
// off a frame lands on queue 0 again.
TEST_F(Lan10gMachineAdapter, RssSpreadsFramesOverTheQueues) {
  constexpr std::uint32_t kQueues = 16;
  constexpr std::uint8_t kFrames = 64;
  ASSERT_NE(OpenListed(4, kOwned), nullptr);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  for (std::uint32_t q = kQueues; q-- > 0;) ASSERT_EQ(HwlSetCurrentRxQueue(adapter_, q), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 1).LoopbackMode, 1u);
  ASSERT_EQ(HwlEnableRss(adapter_, 1), HWL_SUCCESS);
  std::set<std::uint32_t> named;
  for (std::uint32_t n = 0; n < 128; ++n) named.insert(HwlGetRssRedirectionEntry(adapter_, n));
  EXPECT_EQ(named.size(), kQueues) << "the table names every pool's queue";

  for (std::uint8_t flow = 0; flow < kFrames; ++flow) {
    std::vector<std::uint8_t> frame = TcpFrame(flow);
    ASSERT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), static_cast<std::uint32_t>(frame.size()), 1, nullptr),
              HWL_SUCCESS);
  }
  std::set<std::vector<std::uint8_t>> received;
  std::uint32_t used = 0;
  for (std::uint32_t q = 0; q < kQueues; ++q) {
    std::uint32_t here = 0;
    while (true) {
      std::vector<std::uint8_t> buffer(256);
      auto length = static_cast<std::uint32_t>(buffer.size());
      std::uint32_t flags = 0;
      if (HwlReceiveDataOnQueue(adapter_, q, buffer.data(), &length, &flags) != HWL_SUCCESS) break;
      buffer.resize(length);
      received.insert(buffer);
      ++here;
    }
    used += here != 0 ? 1 : 0;
  }
  EXPECT_EQ(received.size(), kFrames) << "every frame, once";
  EXPECT_GE(used, kQueues / 2) << "spread over the queues";

  ASSERT_EQ(HwlEnableRss(adapter_, 0), HWL_SUCCESS);
  std::vector<std::uint8_t> frame = TcpFrame(1);
  ASSERT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), static_cast<std::uint32_t>(frame.size()), 1, nullptr),
            HWL_SUCCESS);
  std::vector<std::uint8_t> buffer(256);
  auto length = static_cast<std::uint32_t>(buffer.size());
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer.data(), &length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 0).LoopbackMode, 0u);
  Release();
  ExpectNothingLeft();
}

// ---- statistics, the SFP module and the link as a user reads them ---------------------------
// Each case reads its own functions' counters, module and link, which no
// other case sets, so these share the suite's machine too.

// Counters set in the controller, as frames would have left them, come
// back in the block at their places: the first generation's missed packets
// also in their sum and taken out of the packet counter that holds them,
// its octet counter from the high dword alone, the later one's as a 64-bit
// pair. The controller cleared them as they were read, so a second read
// gives the same block, with nothing counted twice.
TEST_F(Lan10gMachineAdapter, StatisticsAreTheCountersSetAndCountedOnce) {
  struct Case {
    std::uint32_t bus;
    std::uint64_t missed_sum;  // counter 4
    std::uint64_t holding;     // counter 58, the missed packets' taken out on dorran
    std::uint64_t octets;      // counter 62 from 0x408C's 1
  };
  const Case kCases[] = {{3, 3, 7, 1}, {4, 0, 10, std::uint64_t{1} << 32}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "bus " << c.bus);
    sim::Lan10g* nic = OpenListed(c.bus, 0);
    ASSERT_NE(nic, nullptr);
    const Counters before = Statistics(adapter_);  // whatever the controller held is read away
    nic->SetCounter(0x4004, 5);          // counter 1
    nic->SetCounter(0x3FA0 + 4 * 2, 3);  // class 2's missed packets: counter 7
    nic->SetCounter(0x4074, 10);         // counter 58
    nic->SetCounter(0x408C, 1);          // counter 62's high dword
    nic->SetCounter(0x1030 + 0x40 * 2, 6);  // queue 2's received packets: counter 93
    nic->SetCounter(0x40D0, 4);          // packets received: counter 80
    Counters expected = before;
    expected[1] += 5;
    expected[4] += c.missed_sum;
    expected[7] += 3;
    expected[58] += c.holding;
    expected[62] += c.octets;
    expected[80] += 4;
    expected[93] += 6;
    EXPECT_EQ(Statistics(adapter_), expected);
    EXPECT_EQ(Statistics(adapter_), expected) << "read again";
    Release();
  }
  ExpectNothingLeft();
}

// The module in a velnik's cage through the library's call: its first
// byte says an SFP or SFP+ module.
TEST_F(Lan10gMachineAdapter, SfpModuleIdentifiesItself) {
  ASSERT_NE(OpenListed(4, 0), nullptr);
  std::uint8_t identifier = 0;
  EXPECT_EQ(HwlReadSfpEepromByte(adapter_, 0, &identifier), HWL_SUCCESS);
  EXPECT_EQ(identifier, 3);
  Release();
  ExpectNothingLeft();
}

// The link state of a settled link on three media: up at 10 Gb/s, no
// loopback, and the media code the media call answers: fiber for the SFP+
// port, copper for the integrated PHY, SerDes for the backplane port.
TEST_F(Lan10gMachineAdapter, LinkStateShowsTheLinkAndItsMedia) {
  constexpr std::uint64_t kLinkSettleMs = 100;
  struct Case {
    std::uint32_t bus;
    std::uint32_t media;
  };
  const Case kCases[] = {{4, 1}, {5, 0}, {8, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "bus " << c.bus);
    ASSERT_NE(OpenListed(c.bus, 0), nullptr);
    machine_.clock.AdvanceTo(machine_.clock.Now() + kLinkSettleMs * sim::kMillisecond);
    HwlLinkState state{};
    state.LoopbackMode = 0xFF;
    ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
    EXPECT_EQ(state.Size, sizeof state);
    EXPECT_EQ(state.LinkEstablished, 1);
    EXPECT_EQ(state.MediaPresent, 1);
    EXPECT_EQ(state.LinkSpeedDuplex, HWL_SPEED_10G_FULL);
    EXPECT_EQ(state.LoopbackMode, 0u);
    EXPECT_EQ(state.MediaType, c.media);
    EXPECT_EQ(state.MediaType, HwlGetMediaType(adapter_));
    Release();
  }
  ExpectNothingLeft();
}

// ---- IEEE 1588 time sync as a user switches it ---------------------------------------------

// The sample velnik with time sync switched on (a period giving increment
// 16: 2 a nanosecond at its 8 ns tick): the time follows virtual time; the
// test fails until a 1588 frame has gone out and come back in MAC
// loopback, which latches both stamps (the transmit one first); switched
// off, the units stop stamping.
TEST_F(Lan10gMachineAdapter, TimeSyncStampsAPtpRoundTrip) {
  sim::Lan10g* nic = OpenListed(4, kOwned);
  ASSERT_NE(nic, nullptr);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 1).LoopbackMode, 1u);
  HwlTimeSyncConfiguration record{};
  record.Period = {.Mantissa = 1, .Exponent = 2, .Reserved = 0};
  ASSERT_EQ(HwlSetTimeSyncConfiguration(adapter_, &record), HWL_SUCCESS);
  const std::uint32_t features = HwlGetEnabledFeatures(adapter_);
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, features | 0x10000), HWL_SUCCESS);

  std::uint64_t before = 0, after = 0;
  const std::uint64_t start = machine_.clock.Now();
  ASSERT_EQ(HwlGetSystemTime(adapter_, &before), HWL_SUCCESS);
  HwlDelayMilliseconds(1);
  ASSERT_EQ(HwlGetSystemTime(adapter_, &after), HWL_SUCCESS);
  const std::uint64_t elapsed = machine_.clock.Now() - start;  // the reads take a little time too
  // The sample's clock ticks every 16 ns, the module's own clock period: a
  // 1-ns period counts nanoseconds.
  EXPECT_GE(after - before, 1'000'000u - 16);
  EXPECT_LE(after - before, elapsed + 16);
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed) << "no frame yet";

  std::vector<std::uint8_t> ptp = TestFrame(64, 9);
  ptp[12] = 0x88;
  ptp[13] = 0xF7;
  ExpectRoundTrip(adapter_, ptp);
  std::uint64_t sent = 0, received = 0, now = 0;
  ASSERT_EQ(HwlReadTxTimestamp(adapter_, &sent), HWL_SUCCESS);
  ASSERT_EQ(HwlReadRxTimestamp(adapter_, &received), HWL_SUCCESS);
  ASSERT_EQ(HwlGetSystemTime(adapter_, &now), HWL_SUCCESS);
  EXPECT_LT(after, sent);
  EXPECT_LE(sent, received);
  EXPECT_LE(received, now);
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &sent), status::kNoTimestampFound) << "read, released";

  ExpectRoundTrip(adapter_, ptp);
  EXPECT_EQ(HwlTestTimeSync(adapter_), HWL_SUCCESS);

  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, features), HWL_SUCCESS);
  ExpectRoundTrip(adapter_, ptp);
  EXPECT_EQ(HwlIsTxTimestampValid(adapter_), status::kNoTimestampFound);
  EXPECT_EQ(HwlIsRxTimestampValid(adapter_), status::kNoTimestampFound);
  EXPECT_EQ(ResetLinkTo(adapter_, 0).LoopbackMode, 0u);
  Release();
  ExpectNothingLeft();
}

// A velnik in MAC loopback with a perfect-match flow-director filter for
// one TCP flow, switched on as a feature: a frame of that flow lands on the
// filter's queue, a frame of another flow on queue 0.
TEST_F(Lan10gMachineAdapter, FlowDirectorFilterSteersItsFlowToItsQueue) {
  constexpr std::uint32_t kQueue = 3;
  constexpr std::uint32_t kFlowDirector = 0x2000000;
  ASSERT_NE(OpenListed(4, kOwned), nullptr);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  for (std::uint32_t q = kQueue + 1; q-- > 0;) ASSERT_EQ(HwlSetCurrentRxQueue(adapter_, q), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 1).LoopbackMode, 1u);

  // Flow 5 of TcpFrame, to port 80: the addresses and ports as numbers, the
  // kind TCP (0), added (action 0).
  std::vector<HwlFlowDirectorFilter> table(HwlGetFilterCount(adapter_, 2));
  ASSERT_FALSE(table.empty());
  auto* entry = reinterpret_cast<std::uint8_t*>(&table[0]);
  const std::uint32_t source = 0x0A000501, destination = 0x0A000002;
  const std::uint16_t ports[] = {0x0405, 80};
  std::memcpy(entry + 16, &source, 4);
  std::memcpy(entry + 32, &destination, 4);
  std::memcpy(entry + 36, ports, 4);
  entry[43] = 0;
  entry[44] = kQueue;
  entry[46] = 0;
  HwlFlowDirectorConfiguration record{};
  record.FilterTable = table.data();
  record.Settings[0] = 1;  // perfect match
  ASSERT_EQ(HwlSetFlowDirectorConfiguration(adapter_, &record, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, HwlGetEnabledFeatures(adapter_) | kFlowDirector), HWL_SUCCESS);

  const auto landed = [this](std::uint8_t flow) -> std::uint32_t {
    std::vector<std::uint8_t> frame = TcpFrame(flow);
    frame[36] = 0;
    frame[37] = 80;
    EXPECT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), static_cast<std::uint32_t>(frame.size()), 1, nullptr),
              HWL_SUCCESS);
    for (std::uint32_t q = 0; q <= kQueue; ++q) {
      std::vector<std::uint8_t> buffer(256);
      auto length = static_cast<std::uint32_t>(buffer.size());
      if (HwlReceiveDataOnQueue(adapter_, q, buffer.data(), &length, nullptr) == HWL_SUCCESS) return q;
    }
    return 0xFFFFFFFF;
  };
  EXPECT_EQ(landed(5), kQueue);
  EXPECT_EQ(landed(6), 0u);

  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, HwlGetEnabledFeatures(adapter_) & ~kFlowDirector), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 0).LoopbackMode, 0u);
  Release();
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Early, Lan10gMachineAdapter, ::testing::ValuesIn(kEarly), PlaceName);
INSTANTIATE_TEST_SUITE_P(DualPort, Lan10gMachineAdapter, ::testing::ValuesIn(kDualPort), PlaceName);
INSTANTIATE_TEST_SUITE_P(Later, Lan10gMachineAdapter, ::testing::ValuesIn(kLater), PlaceName);


// ---- the offloads as a user switches them -------------------------------------------------

// The sample velnik with IPsec switched on from the caller's SA table (SA 1
// encrypts, the current one): the tables take the SAs, and a TCP frame sent
// in MAC loopback goes behind a context descriptor naming SA 1, its ESP
// trailer and the encryption, its data descriptor marked for IPsec; it
// comes back. Switched off, both engines stop.
TEST_F(Lan10gMachineAdapter, IpsecTransmitCarriesItsContextDescriptor) {
  constexpr std::uint32_t kIpsec = 0x8000;
  sim::Lan10g* nic = OpenListed(4, kOwned);
  ASSERT_NE(nic, nullptr);
  nic->registers.log.logging = false;
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(adapter_, 1).LoopbackMode, 1u);
  ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);

  // An SA: its key and salt, the address's last word at byte 32, the SPI,
  // the mode (2 encrypts).
  std::vector<HwlIpsecSa> table(HwlGetIpsecSaCount(adapter_));
  ASSERT_GE(table.size(), 2u);
  const auto fill = [](HwlIpsecSa& sa, std::uint8_t host, std::uint32_t spi, std::uint32_t mode) {
    std::memset(sa.Key, 0x40 + host, sizeof(sa.Key));
    sa.Salt = 0x5A170000u | spi;
    sa.Settings[0] = 0x0A000000u | host;
    sa.Settings[1] = spi;
    sa.Settings[2] = mode;
  };
  fill(table[0], 3, 0x99, 1);
  fill(table[1], 2, 0x1234, 2);
  HwlIpsecConfiguration ipsec{};
  ipsec.SaTable = table.data();
  ipsec.CurrentSa = 1;
  ipsec.Settings[0] = 1;  // both engines
  ipsec.Settings[1] = 1;
  ASSERT_EQ(HwlSetIpsecConfiguration(adapter_, &ipsec), HWL_SUCCESS);
  const std::uint32_t features = HwlGetEnabledFeatures(adapter_);
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, features | kIpsec), HWL_SUCCESS);
  EXPECT_EQ(nic->IpsecWord(sim::lan10g::kIpsecSpiTable, 0, 0), 0x99u);
  EXPECT_EQ(nic->IpsecWord(sim::lan10g::kIpsecSpiTable, 1, 0), 0x1234u);
  EXPECT_EQ(nic->IpsecWord(sim::lan10g::kIpsecTxTable, 1, 0), 0x5A171234u) << "SA 1's salt";

  // A TCP request (byte 0; no checksum feature is on to act on it), MAC
  // header 14 (byte 2), IP header 20 (byte 4), IPv4 (byte 6), TCP (byte 10),
  // an ESP trailer of 16 (byte 28).
  HwlTxOffloadConfiguration offload{};
  offload.Data[0] = 0x10;
  offload.Data[2] = 14;
  offload.Data[4] = 20;
  offload.Data[6] = 1;
  offload.Data[10] = 1;
  offload.Data[28] = 16;
  ASSERT_EQ(HwlSetTxOffloadConfiguration(adapter_, &offload), HWL_SUCCESS);

  const std::vector<std::uint8_t> frame = TcpFrame(7);
  std::vector<std::uint8_t> sent = frame;
  ASSERT_EQ(HwlTransmitDataAndWait(adapter_, sent.data(), static_cast<std::uint32_t>(sent.size()), 1, nullptr),
            HWL_SUCCESS);
  const Lan10gTxQueue& queue = Lan10gContext(adapter_)->TxQueues[0];
  ASSERT_GE(queue.NextToUse, 2u);
  const auto descriptor = [&queue](std::uint32_t index) {
    std::array<std::uint32_t, 4> words{};
    HwlCopyFromMappedMemory(words.data(), reinterpret_cast<HWL_DEVICE_ADDRESS>(queue.Ring) + 16 * index, 16);
    return words;
  };
  const std::array<std::uint32_t, 4> context = descriptor(queue.NextToUse - 2);
  EXPECT_EQ(context, (std::array<std::uint32_t, 4>{14u << 9 | 20, 1, 0x20200000u | 0x400 | 0x800 | 0x2000 | 0x4000 | 16,
                                                   0}));
  const std::array<std::uint32_t, 4> data = descriptor(queue.NextToUse - 1);
  EXPECT_EQ(data[2] & 0x20F00000u, 0x20300000u) << "advanced data";
  EXPECT_NE(data[3] & 0x400u, 0u) << "marked for IPsec";

  std::vector<std::uint8_t> received(256);
  auto length = static_cast<std::uint32_t>(received.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter_, received.data(), &length, &flags), HWL_SUCCESS);
  received.resize(length);
  EXPECT_EQ(received, frame);

  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, features), HWL_SUCCESS);
  EXPECT_EQ(nic->registers.Value(0x8900) & 1, 0u);
  EXPECT_EQ(nic->registers.Value(0x8E00) & 1, 0u);
  EXPECT_EQ(ResetLinkTo(adapter_, 0).LoopbackMode, 0u);
  Release();
  ExpectNothingLeft();
}

// ---- virtual functions as a new user reaches them -------------------------------------------

// The velnik enables four VFs and lists them (the count first, then the
// locations), each with its device record; VF 1 opens through the velnik
// (which it opens itself) and starts, a frame for its own address comes back
// through the velnik's MAC loopback into its queue, its link and statistics
// show it, and a mailbox message reaches the velnik's scripted software;
// released, it closes the velnik it opened. An orvik enables VFs too, but
// the library opens none of them. Nothing is left.
TEST_F(Lan10gMachine, VirtualFunctionsEnabledListedOpenedAndReleased) {
  const std::size_t blocks = machine_.allocations.live.size();
  const std::size_t mappings = machine_.memory.mappings.size();
  const auto listed = [this](std::uint32_t bus) {
    for (const HWL_DEVICE_LOCATION& location : Listed()) {
      if (PlaceOf(location) == bus) return location;
    }
    ADD_FAILURE() << "the system does not list bus " << bus;
    return HWL_DEVICE_LOCATION{};
  };
  HwlAdapter* pf = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(listed(4), nullptr, &pf, HWL_INIT_EEPROM | HWL_INIT_FLASH), HWL_SUCCESS);
  ASSERT_EQ(HwlEnableVirtualDevices(pf, 4, 1), HWL_SUCCESS);
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetVirtualDeviceLocations(pf, nullptr, &count), HWL_NOT_ENOUGH_SPACE);
  ASSERT_EQ(count, 4u);
  HWL_DEVICE_LOCATION vfs[4] = {};
  ASSERT_EQ(HwlGetVirtualDeviceLocations(pf, vfs, &count), HWL_SUCCESS);
  ASSERT_EQ(count, 4u);
  HWL_DEVICE devices[4] = {};
  for (std::uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ((vfs[n].packed >> 8) & 0x7F, 0x180 / 8 + 2 * n);
    ASSERT_EQ(HwlGetDeviceInformation(vfs[n], &devices[n]), HWL_SUCCESS);
    EXPECT_EQ(devices[n].device_id, 0x5300);
    EXPECT_EQ(devices[n].base_class, 2);
  }

  const std::size_t open_blocks = machine_.allocations.live.size();
  const std::size_t open_mappings = machine_.memory.mappings.size();
  HwlAdapter* vf = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(vfs[1], &devices[1], &vf, HWL_INIT_CONFIGURE | HWL_INIT_TAKE_OVER), HWL_SUCCESS);
  ASSERT_EQ(HwlStartAdapter(vf), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(vf, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(vf, 1), HWL_SUCCESS);
  EXPECT_EQ(ResetLinkTo(pf, 1).LoopbackMode, 1u);

  std::uint8_t own[6] = {};
  ASSERT_EQ(HwlReadAdapterMacAddress(vf, own), HWL_SUCCESS);
  std::uint8_t pf_address[6] = {};
  ASSERT_EQ(HwlReadAdapterMacAddress(pf, pf_address), HWL_SUCCESS);
  EXPECT_NE(std::memcmp(own, pf_address, 6), 0) << "an address of its own";
  std::vector<std::uint8_t> frame = TestFrame(60, 7);
  std::copy(std::begin(own), std::end(own), frame.begin());
  ExpectRoundTrip(vf, frame);

  HwlLinkState link{};
  link.Size = sizeof(link);
  ASSERT_EQ(HwlGetLinkState(vf, &link), HWL_SUCCESS);
  EXPECT_EQ(link.LinkEstablished, 1u);
  EXPECT_EQ(link.LinkSpeedDuplex, HWL_SPEED_10G_FULL);
  const Counters counted = Statistics(vf);
  EXPECT_EQ(counted[58], 1u) << "packets received";
  EXPECT_EQ(counted[61], 1u) << "packets transmitted";
  EXPECT_EQ(counted[62], 60u) << "octets received";
  EXPECT_EQ(counted[63], 60u) << "octets transmitted";

  std::uint32_t hello[3] = {2u << 16, 0x0000CAFE, 0x12345678};  // VF 0 of its own mailbox, two words
  EXPECT_EQ(HwlSendMailboxMessage(vf, hello), HWL_SUCCESS) << "acknowledged";

  EXPECT_EQ(ResetLinkTo(pf, 0).LoopbackMode, 0u);
  EXPECT_EQ(HwlReleaseAdapter(vf), HWL_SUCCESS);
  EXPECT_EQ(machine_.memory.mappings.size(), open_mappings) << "the velnik it opened is closed too";
  EXPECT_EQ(machine_.allocations.live.size(), open_blocks);
  ASSERT_EQ(HwlEnableVirtualDevices(pf, 4, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGetVirtualDeviceLocations(pf, nullptr, &count), HWL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(HwlReleaseAdapter(pf), HWL_SUCCESS);

  // The orvik's VFs are not the library's to open.
  HwlAdapter* orvik = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(listed(6), nullptr, &orvik, HWL_INIT_EEPROM | HWL_INIT_FLASH), HWL_SUCCESS);
  ASSERT_EQ(HwlEnableVirtualDevices(orvik, 2, 1), HWL_SUCCESS);
  HWL_DEVICE_LOCATION orvik_vfs[2] = {};
  count = 2;
  ASSERT_EQ(HwlGetVirtualDeviceLocations(orvik, orvik_vfs, &count), HWL_SUCCESS);
  HWL_DEVICE device{};
  EXPECT_EQ(HwlGetDeviceInformation(orvik_vfs[0], &device), HWL_INVALID_PCI_SLOT);
  ASSERT_EQ(HwlEnableVirtualDevices(orvik, 2, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseAdapter(orvik), HWL_SUCCESS);
  EXPECT_EQ(machine_.allocations.live.size(), blocks);
  EXPECT_EQ(machine_.memory.mappings.size(), mappings);
}

}  // namespace
}  // namespace lan10g_test
