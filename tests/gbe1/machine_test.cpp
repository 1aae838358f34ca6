// The sample gigabit machine (machines/gigabit.toml) through the library's
// gigabit module: every physical adapter the system lists opens with and
// without the transmit/receive flags, starts, links with its partner,
// answers a register, its PHY, its statistics and its EEPROM, validates its
// checksum and manageability CRCs, reads its stored address and version
// text, takes a changed image, blinks its LED, resets and is released, and
// nothing is left behind. Opened for the transmit/receive path it also
// exchanges frames with the echo peer at the far end of its cable, in MAC
// loopback (the largest frame too), in PHY loopback at each speed where it
// has a copper PHY of its own, and with a loopback plug. The code-62
// controller's virtual functions go end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_mac_code.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

class Gbe1Machine : public ::testing::Test {
 protected:
  // A machine of the test's own, or one a suite shares.
  explicit Gbe1Machine(sim::Machine* shared = nullptr)
      : own_(shared == nullptr ? std::make_unique<sim::Machine>() : nullptr), machine_(shared ? *shared : *own_) {}
  void SetUp() override {
    if (own_ != nullptr) {
      ASSERT_EQ(test::LoadSampleMachine(*own_, "gigabit.toml"), "");
    }
  }
  void TearDown() override { HwlResetTraceState(); }

  // The media type the link state reports for the model: 0 copper, 1 fiber, 3 SerDes.
  static std::uint32_t MediaOf(const sim::Lan1g& nic, std::uint16_t device_id) {
    if (nic.copper) return 0;
    return lan1g_device_id_has(device_id, LAN1G_ID_SERDES) ? 3 : 1;
  }

  // One adapter's round: open, start, the queries, reset, release.
  void Round(const HWL_DEVICE_LOCATION& location, sim::Lan1g& nic, std::uint16_t device_id, std::uint32_t flags);

  // make_images.py gives every image word 0x03 = 0 (no dotted version),
  // words 0x08-0x09 = 0x1234 0x5678 and word 0x05 = 0x1234; the wrenby's
  // integrated NVM names version 1.2 of image type 3.
  static void ExpectVersionText(HwlAdapter* adapter) {
    const std::uint32_t code = Gbe1MacCode(adapter);
    std::string expected;
    if (code >= 11 && code < 50) expected = "12345678";
    if (code >= 50 && code < 65) expected = "1.35";
    if (code >= 65 && code < 69) expected = "1.34";
    char text[HWL_EEPROM_VERSION_TEXT_SIZE] = {};
    EXPECT_EQ(HwlGetEepromVersionString(adapter, text), expected.empty() ? HWL_NOT_IMPLEMENTED : HWL_SUCCESS);
    if (!expected.empty()) {
      EXPECT_EQ(std::string(text), expected);
    }
    if (code == 69) {
      char invm[HWL_INVM_VERSION_TEXT_SIZE] = {};
      EXPECT_EQ(HwlGetInvmVersionString(adapter, invm), HWL_SUCCESS);
      EXPECT_EQ(std::string(invm), "01.2-3");
    }
  }

  // The EEPROM's own image with one word changed (inside the ASF1 CRC's
  // bytes where the part has them), written over the current contents: only
  // that word and the CRC and checksum words change, and all validate.
  static void WriteChangedImage(HwlAdapter* adapter, const sim::Lan1g& nic, std::uint32_t words);

  // Frames through the generic API, as the Round's comment above says.
  static void ExchangeFrames(HwlAdapter* adapter, sim::Lan1g& nic);

  std::unique_ptr<sim::Machine> own_;
  sim::Machine& machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  std::set<std::uint32_t> codes_;
};

void Gbe1Machine::WriteChangedImage(HwlAdapter* adapter, const sim::Lan1g& nic, std::uint32_t words) {
  // The first 128 words at most: a shorter image writes only its own words,
  // and the bit-banged parts take long to read under emulation.
  const std::uint32_t count = words < 0x80 ? words : 0x80;
  std::vector<std::uint16_t> current(count);
  for (std::uint32_t word = 0; word < count; ++word) {
    ASSERT_EQ(HwlReadEeprom16(adapter, word, &current[word]), HWL_SUCCESS) << word;
  }
  const std::uint32_t changed = count > 0x60 ? 0x60 : 0x30;
  std::vector<std::uint16_t> image = current;
  image[changed] ^= 0x0101;
  // The integrated NVM takes no writes: the write says so and it keeps what it had.
  const bool writable = Gbe1MacCode(adapter) != 69;
  ASSERT_EQ(HwlWriteEepromImage(adapter, image.data(), count, 0, current.data()),
            writable ? HWL_SUCCESS : HWL_EEPROM_WRITE_FAILURE);
  std::uint16_t back = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter, changed, &back), HWL_SUCCESS);
  EXPECT_EQ(back, writable ? image[changed] : current[changed]);
  EXPECT_EQ(nic.NvmWord(changed), back) << "the part itself";
  EXPECT_EQ(HwlValidateEepromChecksum(adapter), HWL_SUCCESS);
  EXPECT_EQ(HwlValidateManageabilityCrcs(adapter, nullptr, 0), HWL_SUCCESS);
}

// A frame of `length` bytes to everyone, a pattern after the addresses.
std::vector<std::uint8_t> TestFrame(std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> frame(length);
  for (std::uint32_t i = 0; i < length; ++i) frame[i] = static_cast<std::uint8_t>(i < 6 ? 0xFF : seed + i);
  return frame;
}

// Sends a frame and takes the one that comes back: the same bytes, ending
// its packet.
void ExpectFrameBack(HwlAdapter* adapter, std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> frame = TestFrame(length, seed);
  ASSERT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), length, 100, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(length + 64);
  auto got = static_cast<std::uint32_t>(back.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter, back.data(), &got, &flags), HWL_SUCCESS);
  EXPECT_EQ(flags & 1, 1u) << "end of packet";
  ASSERT_EQ(got, length);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), back.begin()));
}

// A link reset into `mode` (forcing `speed` for the PHY loopback). A script
// that resets or forces the PHY leaves it without link for a while, which
// the reset reports; frames loop inside the controller or the PHY all the same.
void ResetLinkInto(HwlAdapter* adapter, std::uint32_t mode, std::uint32_t speed = 0x20) {
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  ASSERT_EQ(HwlGetLinkSettings(adapter, &settings), HWL_SUCCESS);
  settings.LoopbackMode = mode;
  settings.ForcedSpeedDuplex = speed;
  HwlLinkState state{};
  state.Size = sizeof(state);
  const HWL_STATUS status = HwlResetLink(adapter, &settings, &state);
  EXPECT_TRUE(status == HWL_SUCCESS || status == HWL_ADAPTER_HAS_NO_LINK) << std::hex << status;
  EXPECT_EQ(status == HWL_SUCCESS, state.LinkEstablished == 1);
}

// The link comes up within a few queries once the partner has had its time.
void ExpectLinkSoon(sim::Machine& machine, HwlAdapter* adapter) {
  machine.clock.AdvanceTo(machine.clock.Now() + 50 * sim::kMillisecond);
  HwlLinkState link{};
  for (int query = 0; query < 3 && link.LinkEstablished == 0; ++query) {
    link.Size = sizeof(link);
    EXPECT_EQ(HwlGetLinkState(adapter, &link), HWL_SUCCESS);
  }
  EXPECT_EQ(link.LinkEstablished, 1);
}

void Gbe1Machine::ExchangeFrames(HwlAdapter* adapter, sim::Lan1g& nic) {
  ASSERT_EQ(HwlSetTransmitUnit(adapter, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter, 1), HWL_SUCCESS);
  {
    SCOPED_TRACE("the echo peer");
    ExpectFrameBack(adapter, 60, 1);
  }
  {
    SCOPED_TRACE("MAC loopback");
    ResetLinkInto(adapter, 1);
    HwlGbe1Statistics& totals = Gbe1Context(adapter)->statistics;
    ASSERT_EQ(HwlUpdateTotalPacketCounts(adapter, 1, 1), HWL_SUCCESS);
    const std::uint64_t sent = totals.total[GBE1_STAT_TX_PACKETS];
    const std::uint64_t received = totals.total[GBE1_STAT_RX_PACKETS];
    std::uint32_t largest = 0;
    ASSERT_EQ(HwlGetMaxPacketSize(adapter, &largest), HWL_SUCCESS);
    ExpectFrameBack(adapter, 60, 2);
    ExpectFrameBack(adapter, largest, 3);
    ASSERT_EQ(HwlUpdateTotalPacketCounts(adapter, 1, 1), HWL_SUCCESS);
    EXPECT_EQ(totals.total[GBE1_STAT_TX_PACKETS] - sent, 2u);
    EXPECT_EQ(totals.total[GBE1_STAT_RX_PACKETS] - received, 2u);
  }
  if (nic.copper && nic.phy() != nullptr) {
    for (const std::uint32_t speed : {0x02u, 0x08u, 0x20u}) {
      SCOPED_TRACE(::testing::Message() << "PHY loopback, speed 0x" << std::hex << speed);
      ResetLinkInto(adapter, 2, speed);
      ExpectFrameBack(adapter, 60, 4);
    }
  }
  if (nic.copper && nic.phy() != nullptr) {
    // At 100 Mbit/s, which every PHY has a script for.
    SCOPED_TRACE("external loopback through a plug");
    const sim::WirePeer peer = nic.wire.peer;
    nic.wire.peer = sim::WirePeer{.end = sim::WireEnd::kPlug};
    ResetLinkInto(adapter, 4, 0x08);
    ExpectFrameBack(adapter, 60, 6);
    nic.wire.peer = peer;
  }
  {
    SCOPED_TRACE("back to the peer");
    ResetLinkInto(adapter, 0);
    ExpectLinkSoon(sim::Current(), adapter);
    ExpectFrameBack(adapter, 60, 5);
  }
}

void Gbe1Machine::Round(const HWL_DEVICE_LOCATION& location, sim::Lan1g& nic, std::uint16_t device_id,
                        std::uint32_t flags) {
  SCOPED_TRACE(::testing::Message() << "InitFlags 0x" << std::hex << flags);
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, nullptr, &adapter, flags);
  EXPECT_EQ(opened, HWL_SUCCESS);
  if (opened != HWL_SUCCESS) {
    // A failed open keeps its entry until it is released.
    if (adapter != nullptr) {
      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    }
    return;
  }
  codes_.insert(adapter->MacType);
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);

  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter, 0x0008, &value), HWL_SUCCESS);
  EXPECT_EQ(value, static_cast<std::uint32_t>(nic.registers.Value(nic.At(0x0008)))) << "device status";

  // Copper autonegotiation ends after the start; a SerDes link takes a step a query.
  machine_.clock.AdvanceTo(machine_.clock.Now() + 50 * sim::kMillisecond);
  HwlLinkState link{};
  for (int query = 0; query < 3 && link.LinkEstablished == 0; ++query) {
    link.Size = sizeof(link);
    EXPECT_EQ(HwlGetLinkState(adapter, &link), HWL_SUCCESS);
  }
  EXPECT_EQ(link.LinkEstablished, 1);
  // Without the transmit/receive set-up the PHY is identified only by the
  // first PHY read, after the hardware initialisation: a MAC that forces its
  // speed (the plimsby) keeps what it was forced to.
  if ((flags & GBE1_INIT_TXRX) != 0) {
    EXPECT_EQ(link.LinkSpeedDuplex, 0x20u) << "1000 full";
  }
  EXPECT_EQ(link.MediaType, MediaOf(nic, device_id));

  if (nic.phy() != nullptr) {
    std::uint16_t high = 0;
    EXPECT_EQ(HwlReadPhyRegister16(adapter, 2, &high), HWL_SUCCESS);
    EXPECT_EQ(high, nic.phy()->id() >> 16);
  }

  // Counters clear on read: a fed count reaches the totals once.
  nic.registers.Set(nic.At(0x4000), 3);
  HwlGbe1Statistics statistics{};
  EXPECT_EQ(HwlGetStatistics(adapter, &statistics, sizeof(statistics)), HWL_SUCCESS);
  EXPECT_EQ(statistics.total[GBE1_STAT_CRC_ERRORS], 3u);
  EXPECT_EQ(HwlGetStatistics(adapter, &statistics, sizeof(statistics)), HWL_SUCCESS);
  EXPECT_EQ(statistics.total[GBE1_STAT_CRC_ERRORS], 3u);

  std::uint32_t words = 0;
  EXPECT_EQ(HwlGetEepromSize(adapter, &words), HWL_SUCCESS);
  EXPECT_GE(words, 64u) << "the checksummed words at least";
  std::uint8_t address[6] = {};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter, address), HWL_SUCCESS);
  for (std::uint32_t word = 0; word < 3; ++word) {
    std::uint16_t nvm = 0;
    EXPECT_EQ(HwlReadEeprom16(adapter, word, &nvm), HWL_SUCCESS) << word;
    EXPECT_EQ(nvm, nic.NvmWord(word)) << word;
    EXPECT_EQ(nvm, address[2 * word] | address[2 * word + 1] << 8) << "the station address, word " << word;
  }
  EXPECT_EQ(HwlValidateEepromChecksum(adapter), HWL_SUCCESS);

  // The port's own address as the EEPROM keeps it: every port is function 0.
  std::uint8_t stored[6] = {};
  EXPECT_EQ(HwlReadEepromMacAddress(adapter, 0, stored), HWL_SUCCESS);
  for (std::uint32_t word = 0; word < 3; ++word) {
    EXPECT_EQ(stored[2 * word] | stored[2 * word + 1] << 8, nic.NvmWord(word)) << "kind 0, word " << word;
  }
  ExpectVersionText(adapter);
  EXPECT_EQ(HwlValidateManageabilityCrcs(adapter, nullptr, 0), HWL_SUCCESS);
  if ((flags & GBE1_INIT_TXRX) != 0) {
    WriteChangedImage(adapter, nic, words);
    ExchangeFrames(adapter, nic);
  }
  EXPECT_EQ(HwlBlinkLed(adapter, 1, 250), HWL_SUCCESS);

  // Codes from 60 name the link mode of the extended control register
  // (bits 22-23); below, the generic answer follows the media.
  constexpr std::uint32_t kLayerOfMode[4] = {2, 5, 3, 4};
  constexpr std::uint32_t kLayerOfMedia[4] = {2, 1, 0, 4};
  const std::uint32_t mode = static_cast<std::uint32_t>(nic.registers.Value(nic.At(0x0018)) >> 22) & 0x3;
  EXPECT_EQ(HwlGetPhysicalLayer(adapter),
            Gbe1MacCode(adapter) >= 60 ? kLayerOfMode[mode] : kLayerOfMedia[MediaOf(nic, device_id)]);
  EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The physical adapters of the sample machine by bus, with their MAC codes:
// one of each code the module has.
struct SampleAdapter {
  std::uint32_t bus;
  std::uint32_t code;
};
void PrintTo(const SampleAdapter& adapter, std::ostream* out) {
  *out << "bus " << adapter.bus << ", MAC code " << adapter.code;
}
constexpr SampleAdapter kEarly[] = {{3, 1}, {4, 3}, {5, 6}, {6, 7}, {7, 8}, {9, 20}, {10, 30}, {11, 31}};
// The SPI part this family bit-bangs is slow to read under emulation: alone.
constexpr SampleAdapter kSarrow[] = {{8, 11}};
constexpr SampleAdapter kLater[] = {{12, 40}, {13, 68}, {14, 69}, {15, 65}, {17, 62}, {21, 13},
                                   {25, 60}, {26, 64}, {27, 67}, {28, 68}};
constexpr SampleAdapter kChipset[] = {{18, 50}, {19, 53}, {20, 55}, {22, 51}, {23, 52}, {24, 54}};
constexpr std::uint32_t kVirtualFunctionBus = 16;

std::string BusName(const ::testing::TestParamInfo<SampleAdapter>& info) {
  return "Bus" + std::to_string(info.param.bus) + "Code" + std::to_string(info.param.code);
}

// Every function the system lists is one of the module's, and every
// physical one has its round below; the virtual function is left to the
// virtual-function entry points.
TEST_F(Gbe1Machine, EveryListedFunctionIsTheModulesAndHasItsRound) {
  std::set<std::uint32_t> buses;
  std::set<std::uint32_t> codes;
  for (const auto& group : {std::span<const SampleAdapter>(kEarly), std::span<const SampleAdapter>(kSarrow),
                            std::span<const SampleAdapter>(kLater), std::span<const SampleAdapter>(kChipset)}) {
    for (const SampleAdapter& adapter : group) {
      buses.insert(adapter.bus);
      codes.insert(adapter.code);
    }
  }
  EXPECT_EQ(codes, (std::set<std::uint32_t>{1,  3,  6,  7,  8,  11, 13, 20, 30, 31, 40, 50,
                                            51, 52, 53, 54, 55, 60, 62, 64, 65, 67, 68, 69}));
  buses.insert(kVirtualFunctionBus);

  HWL_DEVICE_LOCATION locations[64];
  std::uint32_t count = 64;
  ASSERT_EQ(HwlGetDeviceLocations(locations, &count), HWL_SUCCESS);
  std::set<std::uint32_t> listed;
  for (std::uint32_t i = 0; i < count; ++i) {
    const HWL_DEVICE_LOCATION& location = locations[i];
    SCOPED_TRACE(::testing::Message() << "location 0x" << std::hex << location.packed);
    HWL_DEVICE device{};
    ASSERT_EQ(HwlGetDeviceInformation(location, &device), HWL_SUCCESS);
    EXPECT_EQ(HwlGetModuleNumberForLocation(&location), 0);
    const std::uint32_t bus = location.packed & 0xFF;
    EXPECT_EQ(_HwlGbe1IsVirtualFunctionDeviceId(device.device_id), bus == kVirtualFunctionBus);
    listed.insert(bus);
  }
  EXPECT_EQ(listed, buses);
}

// A machine starts with its controllers powered: each one that takes its
// registers through the configuration-space window (codes 54, 55 and from
// 64) opens through that window alone as the first thing done on a freshly
// loaded machine, whichever it is, since its device status already reads
// as a powered part's.
TEST(Gbe1SampleMachine, WindowedControllerOpensFirstThroughTheWindow) {
  for (const auto& group : {std::span<const SampleAdapter>(kLater), std::span<const SampleAdapter>(kChipset)}) {
    for (const SampleAdapter& adapter : group) {
      if (adapter.code != 54 && adapter.code != 55 && adapter.code < 64) continue;
      SCOPED_TRACE(::testing::Message() << "bus " << adapter.bus << ", MAC code " << adapter.code);
      sim::Machine machine;
      ASSERT_EQ(test::LoadSampleMachine(machine, "gigabit.toml"), "");
      sim::ScopedMachine use(machine);
      test::HwlDriverConnection driver(machine, true);  // finds nothing left at its end
      HWL_DEVICE_LOCATION plain{};
      plain.packed = adapter.bus;
      HWL_DEVICE_LOCATION location{};
      ASSERT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
      HwlAdapter* opened = nullptr;
      EXPECT_EQ(HwlInitializeAdapter(location, nullptr, &opened, GBE1_INIT_CSR_WINDOW), HWL_SUCCESS);
      if (opened != nullptr) {
        EXPECT_EQ(Gbe1MacCode(opened), adapter.code);
        EXPECT_EQ(HwlReleaseAdapter(opened), HWL_SUCCESS);
      }
      HwlResetTraceState();
    }
  }
}

// Back to no loopback, a chipset controller is out of the loop its MAC and
// PHY loopback scripts set at the MAC end of its interconnect: frames reach
// the echo peer on the wire again, and the link state says no loopback.
TEST_F(Gbe1Machine, NoLoopbackPutsTheChipsetFamilysFramesBackOnTheWire) {
  for (const SampleAdapter& sample : kChipset) {
    SCOPED_TRACE(::testing::Message() << "bus " << sample.bus << ", MAC code " << sample.code);
    HWL_DEVICE_LOCATION plain{};
    plain.packed = sample.bus;
    HWL_DEVICE_LOCATION location{};
    ASSERT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
    auto* nic = machine_.adapter<sim::Lan1g>(sim::Pci::Key(sample.bus, 0, 0));
    ASSERT_NE(nic, nullptr);
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_TXRX),
              HWL_SUCCESS);
    EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    EXPECT_EQ(HwlSetTransmitUnit(adapter, 1), HWL_SUCCESS);
    EXPECT_EQ(HwlSetReceiveUnit(adapter, 1), HWL_SUCCESS);
    for (const std::uint32_t mode : {1u, 2u}) {
      SCOPED_TRACE(::testing::Message() << "loopback mode " << mode);
      ResetLinkInto(adapter, mode);
      ExpectFrameBack(adapter, 60, 1);
      ASSERT_FALSE(nic->wire.sent.empty());
      EXPECT_NE(nic->wire.sent.back().route, sim::WireRoute::kEcho) << "looped inside";
      ResetLinkInto(adapter, 0);
      ExpectLinkSoon(machine_, adapter);
      HwlLinkState state{};
      state.Size = sizeof(state);
      EXPECT_EQ(HwlGetLinkState(adapter, &state), HWL_SUCCESS);
      EXPECT_EQ(state.LoopbackMode, 0u);
      ExpectFrameBack(adapter, 60, 2);
      EXPECT_EQ(nic->wire.sent.back().route, sim::WireRoute::kEcho) << "out on the wire";
    }
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }
}

// The code-62 controller's virtual functions through the generic API:
// enabled, listed (the count first), described, VF 1 opened (its PF opens
// behind it) and started; a frame from VF 1 comes back through the PF's MAC
// loopback into VF 1's queue and its statistics count it; a mailbox message
// reaches the PF; releasing VF 1 closes the PF it opened.
TEST_F(Gbe1Machine, VirtualFunctionsOfTheCode62Controller) {
  constexpr std::uint32_t kPfBus = 17;
  HWL_DEVICE_LOCATION plain{};
  plain.packed = kPfBus;
  HWL_DEVICE_LOCATION pf_location{};
  ASSERT_EQ(HwlResolveDeviceLocation(&plain, &pf_location), HWL_SUCCESS);
  HwlAdapter* pf = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(pf_location, nullptr, &pf, GBE1_INIT_CLAIMED | GBE1_INIT_TXRX), HWL_SUCCESS);
  ASSERT_EQ(Gbe1MacCode(pf), 62u);
  ASSERT_EQ(HwlEnableVirtualDevices(pf, 4, 1), HWL_SUCCESS);

  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetVirtualDeviceLocations(pf, nullptr, &count), HWL_NOT_ENOUGH_SPACE);
  ASSERT_EQ(count, 4u);
  HWL_DEVICE_LOCATION vfs[4] = {};
  ASSERT_EQ(HwlGetVirtualDeviceLocations(pf, vfs, &count), HWL_SUCCESS);
  HWL_DEVICE devices[4] = {};
  for (std::uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ((vfs[n].packed >> 8) & 0x7F, 16 + 2 * n);
    ASSERT_EQ(HwlGetDeviceInformation(vfs[n], &devices[n]), HWL_SUCCESS);
    EXPECT_TRUE(_HwlGbe1IsVirtualFunctionDeviceId(devices[n].device_id));
    EXPECT_EQ(devices[n].base_class, 2);
    EXPECT_EQ(devices[n].resources[0].address, devices[0].resources[0].address + n * 0x4000u);
  }

  const std::size_t mappings = machine_.memory.mappings.size();
  const std::size_t blocks = machine_.allocations.live.size();
  HwlAdapter* vf = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(vfs[1], &devices[1], &vf, GBE1_INIT_TXRX), HWL_SUCCESS);
  HwlAdapter* parent = vf->ParentAdapter;
  ASSERT_NE(parent, nullptr);
  EXPECT_NE(parent, pf);
  ASSERT_EQ(HwlStartAdapter(vf), HWL_SUCCESS);
  ResetLinkInto(parent, 1);
  ASSERT_EQ(HwlSetTransmitUnit(vf, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(vf, 1), HWL_SUCCESS);

  // VF 1's address is the one the enabling gave it, in receive-address entry 1.
  std::uint8_t own[6] = {};
  ASSERT_EQ(HwlReadAdapterMacAddress(vf, own), HWL_SUCCESS);
  std::uint8_t pf_address[6] = {};
  ASSERT_EQ(HwlReadAdapterMacAddress(pf, pf_address), HWL_SUCCESS);
  EXPECT_EQ(own[2], static_cast<std::uint8_t>(pf_address[2] + 1));
  std::vector<std::uint8_t> frame = TestFrame(60, 7);
  std::copy(std::begin(own), std::end(own), frame.begin());
  ASSERT_EQ(HwlTransmitDataAndWait(vf, frame.data(), 60, 100, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(0x800);
  auto got = static_cast<std::uint32_t>(back.size());
  ASSERT_EQ(HwlReceiveData(vf, back.data(), &got, nullptr), HWL_SUCCESS);
  ASSERT_EQ(got, 60u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), back.begin()));
  HwlGbe1Statistics statistics{};
  ASSERT_EQ(HwlGetStatistics(vf, &statistics, sizeof(statistics)), HWL_SUCCESS);
  EXPECT_EQ(statistics.total[42], 1u) << "packets received";
  EXPECT_EQ(statistics.total[43], 1u) << "packets transmitted";

  // Nobody runs on the PF to answer, so the VF's send times out once its
  // words are over. The PF the VF opened (without the transmit/receive
  // set-up) has no mailbox and leaves the message where it is; PF software
  // that set its mailbox up reads it.
  std::uint32_t hello[3] = {2u << 16, 0x0000CAFE, 0x12345678};
  EXPECT_EQ(HwlSendMailboxMessage(vf, hello), HWL_TIMEOUT_ERROR);
  std::uint32_t received[17] = {1u | 16u << 16};
  EXPECT_EQ(HwlReceiveMailboxMessage(parent, received), HWL_TIMEOUT_ERROR);
  ASSERT_EQ(HwlReceiveMailboxMessage(pf, received), HWL_SUCCESS);
  EXPECT_EQ(received[1], 0x0000CAFEu);
  EXPECT_EQ(received[2], 0x12345678u);

  EXPECT_EQ(HwlReleaseAdapter(vf), HWL_SUCCESS);
  EXPECT_EQ(machine_.memory.mappings.size(), mappings) << "the PF it opened is closed too";
  EXPECT_EQ(machine_.allocations.live.size(), blocks);
  ASSERT_EQ(HwlEnableVirtualDevices(pf, 4, 0), HWL_SUCCESS);
  count = 0;
  EXPECT_EQ(HwlGetVirtualDeviceLocations(pf, nullptr, &count), HWL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(HwlReleaseAdapter(pf), HWL_SUCCESS);
}

// One physical adapter: it opens with and without the transmit/receive
// flags and goes through its round each time. Each case works on its own
// adapter alone, so a suite's cases share one loaded machine.
class Gbe1MachineAdapter : public Gbe1Machine, public ::testing::WithParamInterface<SampleAdapter> {
 public:
  static void SetUpTestSuite() { sample_.Load("gigabit.toml"); }
  static void TearDownTestSuite() { sample_.Drop(); }

 protected:
  Gbe1MachineAdapter() : Gbe1Machine(sample_.loaded() ? &sample_.machine() : nullptr) {}
  void SetUp() override {
    ASSERT_EQ(sample_.error(), "");
    Gbe1Machine::SetUp();
  }

 private:
  static test::SuiteMachine sample_;
};
test::SuiteMachine Gbe1MachineAdapter::sample_;

TEST_P(Gbe1MachineAdapter, OpensStartsAnswersResetsAndIsReleased) {
  HWL_DEVICE_LOCATION locations[64];
  std::uint32_t count = 64;
  ASSERT_EQ(HwlGetDeviceLocations(locations, &count), HWL_SUCCESS);
  const auto* location = std::find_if(locations, locations + count, [](const HWL_DEVICE_LOCATION& at) {
    return (at.packed & 0xFF) == GetParam().bus;
  });
  ASSERT_NE(location, locations + count);
  HWL_DEVICE device{};
  ASSERT_EQ(HwlGetDeviceInformation(*location, &device), HWL_SUCCESS);
  const std::uint32_t packed = location->packed;
  auto* nic = machine_.adapter<sim::Lan1g>(sim::Pci::Key(packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7));
  ASSERT_NE(nic, nullptr);
  for (const std::uint32_t flags : {0x20000000u, 0xB0000000u}) Round(*location, *nic, device.device_id, flags);
  EXPECT_EQ(codes_, std::set<std::uint32_t>{GetParam().code});
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

// Four suites, so that CTest runs them side by side.
INSTANTIATE_TEST_SUITE_P(Early, Gbe1MachineAdapter, ::testing::ValuesIn(kEarly), BusName);
INSTANTIATE_TEST_SUITE_P(Sarrow, Gbe1MachineAdapter, ::testing::ValuesIn(kSarrow), BusName);
INSTANTIATE_TEST_SUITE_P(Later, Gbe1MachineAdapter, ::testing::ValuesIn(kLater), BusName);
INSTANTIATE_TEST_SUITE_P(Chipset, Gbe1MachineAdapter, ::testing::ValuesIn(kChipset), BusName);

}  // namespace
