// The sample gigabit machine (machines/gigabit.toml) through the library's
// gigabit module: every physical adapter the system lists opens with and
// without the transmit/receive flags, starts, links with its partner,
// answers a register, its PHY, its statistics and its EEPROM, validates its
// checksum, reads its stored address and version text, resets and is released, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_i.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

class Gbe1Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::LoadSampleMachine(machine_, "gigabit.toml"), "");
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

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  std::set<std::uint32_t> codes_;
};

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

// Every physical function the system lists is one of the module's, and
// every physical MAC code has one; its virtual function is left to the
// virtual-function entry points.
TEST_F(Gbe1Machine, EveryAdapterOpensStartsAnswersResetsAndIsReleased) {
  HWL_DEVICE_LOCATION locations[64];
  std::uint32_t count = 64;
  ASSERT_EQ(HwlGetDeviceLocations(locations, &count), HWL_SUCCESS);
  int virtual_functions = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const HWL_DEVICE_LOCATION& location = locations[i];
    SCOPED_TRACE(::testing::Message() << "location 0x" << std::hex << location.packed);
    HWL_DEVICE device{};
    ASSERT_EQ(HwlGetDeviceInformation(location, &device), HWL_SUCCESS);
    EXPECT_EQ(HwlGetModuleNumberForLocation(&location), 0);
    if (_HwlGbe1IsVirtualFunctionDeviceId(device.device_id)) {
      ++virtual_functions;
      continue;
    }
    const std::uint32_t packed = location.packed;
    auto* nic = machine_.adapter<sim::Lan1g>(sim::Pci::Key(packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7));
    ASSERT_NE(nic, nullptr);
    for (const std::uint32_t flags : {0x20000000u, 0xB0000000u}) Round(location, *nic, device.device_id, flags);
  }
  EXPECT_EQ(virtual_functions, 1);
  EXPECT_EQ(codes_, (std::set<std::uint32_t>{1,  3,  6,  7,  8,  11, 13, 20, 30, 31, 40, 50,
                                             51, 52, 53, 54, 55, 60, 62, 64, 65, 67, 68, 69}));
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

}  // namespace
