// The flashes of the sample gigabit machine (machines/gigabit.toml) through
// the generic API: each opens with flash use, names its part and size, takes
// an image over its first bytes (what it held there, with its upper half
// changed), verifies it and reads it back; the fennicks report, update and
// load their firmware, and the wrenby programs and reads its OTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::uint32_t kFlashUse = GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH;

struct SampleFlash {
  const char* name;
  std::uint32_t bus;
  std::uint32_t code;
  std::uint16_t id;
  std::uint32_t size;
  // The bytes the round rewrites: few where each byte is clocked bit by bit.
  std::uint32_t length;
};

void PrintTo(const SampleFlash& flash, std::ostream* out) { *out << flash.name; }

const SampleFlash kFlashes[] = {
    {"Parallel", 3, 1, 0xBFB4, 0x10000, 0x400},
    {"Spi", 25, 60, 0xEF30, 0x10000, 0x400},
    {"Sorrel", 10, 30, 0xBF86, 0x1000, 0x1000},  // the size the NVM strap names
    {"Chipset", 18, 50, 0xA086, 0, 0x2000},
    {"FennickOpen", 13, 68, 0, 0x100000, 0x2000},
};

// One adapter of the sample machine, opened with flash use.
class SampleAdapterTest : public ::testing::Test {
 protected:
  // A machine of the test's own, or one a suite shares.
  explicit SampleAdapterTest(sim::Machine* shared = nullptr)
      : own_(shared == nullptr ? std::make_unique<sim::Machine>() : nullptr), machine_(shared ? *shared : *own_) {}
  void SetUp() override {
    if (own_ != nullptr) {
      ASSERT_EQ(test::LoadSampleMachine(*own_, "gigabit.toml"), "");
    }
  }
  void TearDown() override {
    if (adapter_ != nullptr) {
      EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    }
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
    EXPECT_EQ(machine_.hwl_driver().live(), 0u);
    HwlResetTraceState();
  }

  void Open(std::uint32_t bus, std::uint32_t code) {
    HWL_DEVICE_LOCATION locations[64];
    std::uint32_t count = 64;
    ASSERT_EQ(HwlGetDeviceLocations(locations, &count), HWL_SUCCESS);
    const auto* at = std::find_if(locations, locations + count,
                                  [bus](const HWL_DEVICE_LOCATION& location) { return (location.packed & 0xFF) == bus; });
    ASSERT_NE(at, locations + count);
    ASSERT_EQ(HwlInitializeAdapter(*at, nullptr, &adapter_, kFlashUse), HWL_SUCCESS);
    ASSERT_EQ(Gbe1MacCode(adapter_), code);
  }

  std::vector<std::uint8_t> Read(std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t at = 0; at < length; ++at) {
      EXPECT_EQ(HwlReadFlash8(adapter_, at, &bytes[at]), HWL_SUCCESS) << at;
      if (::testing::Test::HasFailure()) break;
    }
    return bytes;
  }

  std::unique_ptr<sim::Machine> own_;
  sim::Machine& machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  HwlAdapter* adapter_ = nullptr;
};

// Each case rewrites the flash of its own adapter alone, so the suite's
// cases share one loaded machine.
class Gbe1FlashMachine : public SampleAdapterTest, public ::testing::WithParamInterface<SampleFlash> {
 public:
  static void SetUpTestSuite() { sample_.Load("gigabit.toml"); }
  static void TearDownTestSuite() { sample_.Drop(); }

 protected:
  Gbe1FlashMachine() : SampleAdapterTest(sample_.loaded() ? &sample_.machine() : nullptr) {}
  void SetUp() override {
    ASSERT_EQ(sample_.error(), "");
    SampleAdapterTest::SetUp();
    if (!HasFatalFailure()) Open(GetParam().bus, GetParam().code);
  }

 private:
  static test::SuiteMachine sample_;
};
test::SuiteMachine Gbe1FlashMachine::sample_;

TEST_P(Gbe1FlashMachine, TakesAnImageVerifiesItAndReadsItBack) {
  const SampleFlash& flash = GetParam();
  std::uint16_t id = 0;
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
  ASSERT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
  if (flash.id != 0) {
    EXPECT_EQ(id, flash.id);
  }
  if (flash.size != 0) {
    EXPECT_EQ(size, flash.size);
  }
  ASSERT_GE(size, flash.length);

  // The lower half keeps what the part held (an NVM or the station address
  // on some), the upper half is new.
  std::vector<std::uint8_t> image = Read(flash.length);
  ASSERT_FALSE(HasFailure());
  for (std::uint32_t at = flash.length / 2; at < flash.length; ++at) {
    image[at] = static_cast<std::uint8_t>(at * 7 + flash.bus);
  }
  // The fennick writes its own station address into an image's first bytes.
  if (flash.code == 68) {
    for (std::uint32_t word = 0; word < 3; ++word) {
      std::uint16_t value = 0;
      ASSERT_EQ(HwlReadEeprom16(adapter_, word, &value), HWL_SUCCESS);
      image[2 * word] = static_cast<std::uint8_t>(value);
      image[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
  if (Gbe1IsChipset(flash.code)) {
    // The chipset's flash names no part to write an image by: its region is
    // erased and written byte by byte.
    ASSERT_EQ(HwlEraseFlashRegion(adapter_, 0, flash.length), HWL_SUCCESS);
    for (std::uint32_t at = 0; at < flash.length; ++at) {
      ASSERT_EQ(HwlWriteFlash8(adapter_, at, image[at]), HWL_SUCCESS) << at;
    }
  } else {
    ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), flash.length, nullptr), HWL_SUCCESS);
  }
  std::uint32_t mismatch = 0xFFFFFFFF;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), flash.length, &mismatch, nullptr), HWL_SUCCESS)
      << "first mismatch at 0x" << std::hex << mismatch;
  EXPECT_EQ(Read(flash.length), image);
}

INSTANTIATE_TEST_SUITE_P(SampleMachine, Gbe1FlashMachine, ::testing::ValuesIn(kFlashes),
                         [](const ::testing::TestParamInfo<SampleFlash>& info) { return info.param.name; });

// The fennick's firmware: its version where the shadow RAM's word 0x10
// points (0x8003: 0x3000, the version word at 0x3290), and its status.
using Gbe1SampleFirmware = SampleAdapterTest;

TEST_F(Gbe1SampleFirmware, FennickReportsItsFirmwareVersionAndStatus) {
  Open(13, 68);
  if (HasFatalFailure()) return;
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
  std::vector<std::uint8_t> image(0x4000, 0xFF);
  for (std::uint32_t word = 0; word < 3; ++word) {
    std::uint16_t value = 0;
    ASSERT_EQ(HwlReadEeprom16(adapter_, word, &value), HWL_SUCCESS);
    image[2 * word] = static_cast<std::uint8_t>(value);
    image[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  image[0x3290] = 0x12;
  image[0x3291] = 0x03;
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), nullptr), HWL_SUCCESS);
  char version[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  ASSERT_EQ(HwlGetFirmwareVersion(adapter_, version), HWL_SUCCESS);
  EXPECT_EQ(std::string(version), "REV:3.18");
  std::uint32_t status = 0;
  EXPECT_EQ(HwlGetFirmwareStatus(adapter_, &status), HWL_SUCCESS);
}

// The fennick on protected flash takes an image module by module: the option
// ROM in place and the new firmware in the free area (0x8000), which the
// controller authenticates and then runs from; the banks stay.
TEST_F(Gbe1SampleFirmware, ProtectedFennickTakesANewFirmwareThroughTheFreeArea) {
  Open(28, 68);
  if (HasFatalFailure()) return;
  std::vector<std::uint8_t> image(0x10000, 0xFF);
  for (std::uint32_t word = 0; word < 0x800; ++word) {
    std::uint16_t value = 0;
    ASSERT_EQ(HwlReadEeprom16(adapter_, word, &value), HWL_SUCCESS) << word;
    image[2 * word] = static_cast<std::uint8_t>(value);
    image[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  // The image's own firmware sits where the current one does (word 0x10).
  for (std::uint32_t at = 0x2000; at < 0x8000; ++at) image[at] = static_cast<std::uint8_t>(at * 5 + 3);
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), nullptr), HWL_SUCCESS);
  std::uint16_t firmware = 0;
  std::uint16_t free_area = 0;
  ASSERT_EQ(HwlReadEeprom16(adapter_, 0x10, &firmware), HWL_SUCCESS);
  ASSERT_EQ(HwlReadEeprom16(adapter_, 0x40, &free_area), HWL_SUCCESS);
  EXPECT_EQ(firmware, 0x8008) << "the new firmware runs from the free area";
  EXPECT_EQ(free_area, 0x8004) << "the old one's place is free";
  std::uint32_t mismatch = 0xFFFFFFFF;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), static_cast<std::uint32_t>(image.size()), &mismatch, nullptr),
            HWL_SUCCESS)
      << "first mismatch at 0x" << std::hex << mismatch;
}

// The same fennick's manageability firmware takes an image through the host
// RAM window and starts it.
TEST_F(Gbe1SampleFirmware, ProtectedFennickLoadsAFirmwareImage) {
  Open(28, 68);
  if (HasFatalFailure()) return;
  std::vector<std::uint32_t> image(16);
  for (std::uint32_t k = 0; k < image.size(); ++k) image[k] = 0x5A000000u | k;
  ASSERT_EQ(HwlLoadFirmware(adapter_, image.data(), static_cast<std::uint32_t>(image.size() * 4)), HWL_SUCCESS);
  const sim::FirmwareLoadAgent& load = *machine_.adapter<sim::Lan1g>(sim::Pci::Key(28, 0, 0))->firmware_load();
  EXPECT_EQ(std::vector<std::uint32_t>(load.image().begin(), load.image().end()), image);
  EXPECT_EQ(load.started, 1u);
}

// The wrenby's integrated NVM takes a dword it did not hold and keeps it.
TEST_F(Gbe1SampleFirmware, WrenbyProgramsAndReadsItsOtp) {
  Open(14, 69);
  if (HasFatalFailure()) return;
  bool available = false;
  ASSERT_EQ(HwlIsOtpAvailable(adapter_, &available), HWL_SUCCESS);
  ASSERT_TRUE(available);
  constexpr std::uint32_t kOffset = 40 * 4;  // past the records, before the version area
  std::uint32_t value = 0xFFFFFFFF;
  ASSERT_EQ(HwlReadOtp32(adapter_, kOffset, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(HwlWriteOtp32(adapter_, kOffset, 0x5A5AC3C3), HWL_SUCCESS);
  ASSERT_EQ(HwlReadOtp32(adapter_, kOffset, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x5A5AC3C3u);
}

}  // namespace

