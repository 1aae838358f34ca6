// The sample 10-gigabit machine (machines/tengig.toml) end to end, as a new
// user's program goes: with the tests' module in registry slot 3 standing
// in for the 10-gigabit module, each function the system lists opens
// through the library's generic API, reads its station address, stops,
// starts, lights LED 2, reports its link and closes, and nothing is left
// behind; each generation's NVM image reads back whole, takes a word and a
// checksum update that validates, and gives its PBA text; its PHY, its
// board's thermal sensor and the module in its cage answer through the
// generic calls. A reset of each velnik and dorran keeps the link they
// booted with, the nl PHY's reset replays its module's script, and the
// multispeed-fiber port falls back to 1 Gb/s against a far end that runs
// nothing faster. The bypass board's controller answers the shared code's
// exchanges, and the velnik's flow director takes its set-up and a filter.
// One suite per function, so that CTest runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_status.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_hw.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_velnik_fdir.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_bypass_controller.h"
#include "sim/devices/lan10g/lan10g_flow_director.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/lan10g_module.h"
#include "support/operations_guard.h"
#include "support/quilmet_run.h"

namespace lan10g_test {
namespace {

struct SampleFunction {
  const char* name;
  std::uint32_t bus;
  std::uint32_t function;
  lan10g_mac_type type;
  // Whether its link check is one the shared code has.
  bool link_check = true;
  // Its NVM image (machines/tengig/) and the PBA text it holds; none: no NVM.
  const char* image = nullptr;
  const char* pba = nullptr;
  // The identifier of the PHY on its MDIO bus; 0: none there.
  std::uint32_t phy_id = 0;
  // Sensor 0's temperature on the board's thermal sensor (0xF8); 0: none.
  std::uint8_t temperature = 0;
  // Whether an SFP module sits in its cage.
  bool sfp = false;
  // Whether its link is up against the sample partner.
  bool link_up = true;
  // Whether an nl PHY sits on its MDIO bus, with a script for its module in the NVM.
  bool nl_phy = false;
};

constexpr std::uint64_t kLinkSettleMs = 100;

std::string FunctionName(const ::testing::TestParamInfo<SampleFunction>& info) { return info.param.name; }

class TengigMachine : public ::testing::TestWithParam<SampleFunction> {
 protected:
  void SetUp() override {
    // Nothing here reads the machine's records: the models keep no logs.
    machine_.KeepRecords(false);
    ASSERT_EQ(test::LoadSampleMachine(machine_, "tengig.toml"), "");
  }

  // The sample function opened through the location the system lists for it.
  void OpenListed(HwlAdapter*& adapter) {
    const SampleFunction& sample = GetParam();
    std::array<HWL_DEVICE_LOCATION, 16> locations{};
    auto count = static_cast<std::uint32_t>(locations.size());
    ASSERT_EQ(HwlGetDeviceLocations(locations.data(), &count), HWL_SUCCESS);
    const auto* location = std::find_if(locations.begin(), locations.begin() + count, [&](const HWL_DEVICE_LOCATION& at) {
      return at.packed == (sample.bus | sample.function << 13);
    });
    ASSERT_NE(location, locations.begin() + count) << "the system lists the function";
    ASSERT_EQ(HwlInitializeAdapter(*location, nullptr, &adapter, 0), HWL_SUCCESS);
  }

  // The link state once a restart's negotiation (a start or a reset
  // restarts it) has had the time a program gives it.
  HwlLinkState SettledLink(HwlAdapter* adapter) {
    machine_.clock.AdvanceTo(machine_.clock.Now() + kLinkSettleMs * sim::kMillisecond);
    HwlLinkState link{};
    link.Size = sizeof(HwlLinkState);
    EXPECT_EQ(HwlGetLinkState(adapter, &link), HWL_SUCCESS);
    return link;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  Lan10gModule module_;
};

TEST_P(TengigMachine, OpensReadsItsAddressStopsStartsLightsItsLedAndCloses) {
  const SampleFunction& sample = GetParam();
  const std::uint32_t key = sim::Pci::Key(sample.bus, 0, sample.function);
  auto* nic = machine_.adapter<sim::Lan10g>(key);
  ASSERT_NE(nic, nullptr);

  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  EXPECT_EQ(HwlGetMacType(adapter), Lan10gModule::kSlot << 16 | static_cast<std::uint32_t>(sample.type));
  // The open read the MSI-X word through the machine's configuration window.
  EXPECT_EQ(Lan10gHw(adapter)->mac.msix_vector_count, nic->msix_vectors);
  std::array<std::uint8_t, 6> address{};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, nic->StationAddress());

  EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kReceiveControl), 0u) << "reception off";
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kStatus) & sim::lan10g::kMasterEnabled, 0u) << "mastering off";
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  EXPECT_NE(nic->registers.Value(sim::lan10g::kExtendedControl) & 0x10000, 0u) << "no snooping";

  EXPECT_EQ(HwlSetLed(adapter, 1), HWL_SUCCESS);
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kLedControl) >> 16 & 0xF, 0xEu) << "LED 2 on";

  if (sample.link_check) {
    const HwlLinkState link = SettledLink(adapter);
    EXPECT_EQ(link.LinkEstablished, sample.link_up ? 1 : 0);
    if (sample.link_up) EXPECT_EQ(link.LinkSpeedDuplex, HWL_SPEED_10G_FULL);
  } else {
    HwlLinkState link{};
    link.Size = sizeof(HwlLinkState);
    EXPECT_EQ(HwlGetLinkState(adapter, &link), HwlStatus(kHwlNotImplemented));
  }

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  // The connection checks the rest when it closes.
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

std::vector<std::uint16_t> ImageWords(const std::string& name) {
  std::ifstream file(test::TestDataPath("../machines/tengig/" + name), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    words.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                               static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  }
  return words;
}

// The image reads back word for word through the read register; a word
// written breaks the checksum, which an update mends (by the lines on the
// EEPROM generations, through the shadow RAM and a flash copy on tessal,
// by FLSW and a flash copy on orvik); the PBA reads as the image's text.
TEST_P(TengigMachine, ReadsItsImageMendsItsChecksumAndGivesItsPba) {
  const SampleFunction& sample = GetParam();
  if (sample.image == nullptr) GTEST_SKIP() << "no NVM on this function";
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  const std::vector<std::uint16_t> image = ImageWords(sample.image);
  ASSERT_GE(image.size(), 0x40u);
  HWL_DEVICE_LOCATION location{};
  location.packed = sample.bus | sample.function << 13;
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, 0), HWL_SUCCESS);

  std::vector<std::uint16_t> read(image.size());
  for (std::uint32_t i = 0; i < image.size(); ++i) ASSERT_EQ(HwlReadEeprom16(adapter, i, &read[i]), HWL_SUCCESS) << i;
  EXPECT_EQ(read, image);
  std::uint16_t checksum = 0;
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter, &checksum), HWL_SUCCESS);
  EXPECT_EQ(checksum, image[0x3F]) << "the image's checksum validates";

  constexpr std::uint32_t kWord = 0x30;
  const auto written = static_cast<std::uint16_t>(image[kWord] + 0x1111);
  ASSERT_EQ(HwlWriteEeprom16(adapter, kWord, written), HWL_SUCCESS);
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter, &checksum), HWL_SUCCESS);
  const auto mended = static_cast<std::uint16_t>(image[0x3F] - 0x1111);
  EXPECT_EQ(checksum, mended);
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(HwlUpdateEepromChecksum(adapter), HWL_SUCCESS);
  const std::uint64_t update_us = (machine_.clock.Now() - before) / sim::kMicrosecond;
  RecordProperty("checksum_update_us", std::to_string(update_us));
  std::uint16_t stored = 0;
  ASSERT_EQ(HwlReadEeprom16(adapter, 0x3F, &stored), HWL_SUCCESS);
  EXPECT_EQ(stored, mended);
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter, &checksum), HWL_SUCCESS);
  EXPECT_EQ(checksum, stored) << "validates again";
  if (nic->eeprom() != nullptr) {
    EXPECT_EQ(nic->eeprom()->Word(kWord), written);
    EXPECT_EQ(nic->eeprom()->Word(0x3F), mended);
  } else {
    // The flash holds both words once the update has copied the shadow RAM.
    EXPECT_EQ(nic->flash()[kWord], written);
    EXPECT_EQ(nic->flash()[0x3F], mended);
    EXPECT_EQ(nic->flash_updates, 1u);
    EXPECT_GE(update_us, nic->flash_update_us) << "the copy's time";
  }
  if (nic->flsw() != nullptr) {
    // Both words went by FLSW as 2-byte write commands at their byte addresses.
    const std::vector<sim::FlswCommand> commands = {{1, 2 * kWord, 2, true}, {1, 2 * 0x3F, 2, true}};
    EXPECT_EQ(std::vector<sim::FlswCommand>(nic->flsw()->commands.begin(), nic->flsw()->commands.end()), commands);
  }

  std::array<std::uint8_t, 32> text{};
  std::uint32_t length = static_cast<std::uint32_t>(std::strlen(sample.pba)) + 1;
  ASSERT_EQ(HwlReadPbaString(adapter, text.data(), &length), HWL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), sample.pba);
  length = static_cast<std::uint32_t>(std::strlen(sample.pba));
  EXPECT_EQ(HwlReadPbaString(adapter, text.data(), &length), HwlStatus(kHwlNotEnoughSpace)) << "one byte short";
  EXPECT_EQ(length, std::strlen(sample.pba) + 1) << "the room the number form needs, which these texts fill";

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The PHY answers on the MDIO bus through the generic API: its identifier,
// a register of its physical-medium device by MMD and register, a write that
// reads back.
TEST_P(TengigMachine, FindsItsPhyAndReachesItsRegisters) {
  const SampleFunction& sample = GetParam();
  if (sample.phy_id == 0) GTEST_SKIP() << "no PHY on the MDIO bus";
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  std::uint32_t id = 0;
  ASSERT_EQ(HwlGetPhyId(adapter, &id), HWL_SUCCESS);
  EXPECT_EQ(id, sample.phy_id);
  std::uint16_t value = 0;
  ASSERT_EQ(HwlReadPhyRegister16Ex(adapter, 1, 2, &value), HWL_SUCCESS);
  EXPECT_EQ(value, sample.phy_id >> 16);
  ASSERT_EQ(HwlWritePhyRegister16Ex(adapter, 7, 0x10, 0x0101), HWL_SUCCESS);
  ASSERT_EQ(HwlReadPhyRegister16(adapter, 7 << 16 | 0x10, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0101);
  EXPECT_EQ(HwlReadPhyRegister16Ex(adapter, 32, 0, &value), HWL_INVALID_PARAMETER) << "no MMD 32";
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The board's thermal sensor through the generic I2C byte calls: its
// temperature, and a limit written and read back.
TEST_P(TengigMachine, ReachesItsThermalSensorOverI2c) {
  const SampleFunction& sample = GetParam();
  if (sample.temperature == 0) GTEST_SKIP() << "no thermal sensor";
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  std::uint8_t value = 0;
  ASSERT_EQ(HwlReadI2cByte(adapter, 0x00, 0xF8, &value), HWL_SUCCESS);
  EXPECT_EQ(value, sample.temperature);
  ASSERT_EQ(HwlWriteI2cByte(adapter, 0x20, 0xF8, 0x5A), HWL_SUCCESS);
  ASSERT_EQ(HwlReadI2cByte(adapter, 0x20, 0xF8, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(HwlReadI2cByte(adapter, 0x00, 0xF8, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The module in the cage through the generic SFP EEPROM call: its
// identifier byte says an SFP.
TEST_P(TengigMachine, ReadsItsModuleIdentifier) {
  const SampleFunction& sample = GetParam();
  if (!sample.sfp) GTEST_SKIP() << "no SFP module";
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  if (sample.type == lan10g_mac_dorran) {
    // The first generation reaches its module through its nl PHY's window:
    // the PHY is identified first.
    std::uint32_t id = 0;
    ASSERT_EQ(HwlGetPhyId(adapter, &id), HWL_SUCCESS);
  }
  std::uint8_t value = 0;
  ASSERT_EQ(HwlReadSfpEepromByte(adapter, 0, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 3) << "an SFP or SFP+ module";
  EXPECT_EQ(HwlReadSfpEepromByte(adapter, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// A reset (reset, then start) keeps the link the function booted with: the
// state reads the same before and after, up at the partner's speed, and
// AUTOC (on velnik 0x42A8's upper half, the serial kind, too) is back at
// its boot value. The register accesses of the reset are kept as a figure.
// The nl PHY's reset, whose operations the reset set up, then replays the
// script the NVM keeps for the module in the cage, once identified: 5 ms,
// then 0x1111 and 0x2222 into 1.0xC000 and 1.0xC001, as the PHY's own log
// shows.
TEST_P(TengigMachine, ResetKeepsItsBootLink) {
  const SampleFunction& sample = GetParam();
  if (sample.type != lan10g_mac_velnik && sample.type != lan10g_mac_dorran) {
    GTEST_SKIP() << "its reset does not restore a boot link";
  }
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  const auto boot_autoc = static_cast<std::uint32_t>(nic->registers.Value(sim::lan10g::kAutoneg));
  const auto boot_autoc2 = static_cast<std::uint32_t>(nic->registers.Value(sim::lan10g::kAutoneg2));
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  HwlLinkState before{};
  before.Size = sizeof(HwlLinkState);
  ASSERT_EQ(HwlGetLinkState(adapter, &before), HWL_SUCCESS);
  EXPECT_EQ(before.LinkEstablished, 1);
  EXPECT_EQ(before.LinkSpeedDuplex, HWL_SPEED_10G_FULL);

  nic->SetLogging(true);
  const std::size_t logged = nic->log().size();
  const std::uint32_t resets = nic->device_resets + nic->link_restarts;
  ASSERT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  RecordProperty("reset_and_start_register_accesses", std::to_string(nic->log().size() - logged));
  nic->SetLogging(false);
  EXPECT_GT(nic->device_resets + nic->link_restarts, resets) << "the device or its link was reset";
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kAutoneg), boot_autoc);
  if (sample.type == lan10g_mac_velnik) {
    EXPECT_EQ(nic->registers.Value(sim::lan10g::kAutoneg2) >> 16, boot_autoc2 >> 16);
  }
  const HwlLinkState after = SettledLink(adapter);
  EXPECT_EQ(after.LinkEstablished, before.LinkEstablished);
  EXPECT_EQ(after.LinkSpeedDuplex, before.LinkSpeedDuplex);
  EXPECT_EQ(after.MediaType, before.MediaType);

  if (sample.nl_phy) {
    // Asking for the physical layers identifies the module: an SR one
    // (bit 6, 10GBASE-SR, alone).
    std::array<std::uint32_t, 32> layers{};
    std::uint32_t count = 0;
    EXPECT_EQ(HwlGetSupportedPhysicalLayers(adapter, nullptr, &count), HwlStatus(kHwlNotEnoughSpace));
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(HwlGetSupportedPhysicalLayers(adapter, layers.data(), &count), HWL_SUCCESS);
    EXPECT_EQ(layers[0], 6u);
    sim::Phy45* phy = nic->phy();
    ASSERT_NE(phy, nullptr);
    phy->ClearLog();
    phy->SetLogging(true);
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(HwlResetPhy(adapter), HWL_SUCCESS);
    phy->SetLogging(false);
    EXPECT_GE(machine_.clock.Now() - start, 5 * sim::kMillisecond) << "the script's delay";
    struct Write {
      std::uint8_t device;
      std::uint16_t reg;
      std::uint16_t value;
      bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    for (const sim::Phy45Access& access : phy->log()) {
      if (access.op == sim::Mdio45Op::kWrite) writes.push_back({access.device, access.reg, access.value});
    }
    // The PHY XS reset (bit 15 over its control as read), then the script.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].device, 4);
    EXPECT_EQ(writes[0].reg, 0);
    EXPECT_NE(writes[0].value & 0x8000, 0);
    EXPECT_EQ(writes[1], (Write{1, 0xC000, 0x1111}));
    EXPECT_EQ(writes[2], (Write{1, 0xC001, 0x2222}));
    EXPECT_EQ(phy->Peek(1, 0xC000), 0x1111);
    EXPECT_EQ(phy->Peek(1, 0xC001), 0x2222);
  }
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The bypass board's controller through the shared code's exchanges on the
// opened function: its settings word (an exchange's pin changes take their
// milliseconds), bytes of its event log from its EEPROM (address 0x118
// sends 0x18), and a page-0 setting that reads back.
// Only the functions that have the part run these.
class TengigBypassBoard : public TengigMachine {};
class TengigFlowDirector : public TengigMachine {};

TEST_P(TengigBypassBoard, ReachesItsBypassController) {
  const SampleFunction& sample = GetParam();
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->bypass(), nullptr);
  const sim::Lan10gBypassController& controller = *nic->bypass();
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  lan10g_hw* hw = Lan10gHw(adapter);

  std::uint32_t settings = 0;
  const std::uint64_t start = machine_.clock.Now();
  ASSERT_EQ(lan10g_bypass_rw(hw, 0, &settings), LAN10G_SUCCESS);
  EXPECT_EQ(settings, 0x14005u);
  EXPECT_GE(machine_.clock.Now() - start, 100 * sim::kMillisecond);
  // The log starts at byte 0x10: entry 1 (0x04000022) at 0x15.
  std::uint8_t byte = 0;
  ASSERT_EQ(lan10g_bypass_rd_eep(hw, 0x15, &byte), LAN10G_SUCCESS);
  EXPECT_EQ(byte, 0x22);
  ASSERT_EQ(lan10g_bypass_rd_eep(hw, 0x118, &byte), LAN10G_SUCCESS);
  EXPECT_EQ(byte, 0x04);
  // Setting 1 (bits 4-5) to 2.
  EXPECT_EQ(lan10g_bypass_set(hw, 0, 0x30, 0x20), LAN10G_SUCCESS);
  EXPECT_EQ(controller.page0, 0x14025u);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The velnik's flow director through the shared code on the opened
// function: the table set up for signature filters and initialised again,
// then one filter added under the hash of its flow.
TEST_P(TengigFlowDirector, SetsUpItsFlowDirectorAndAddsAFilter) {
  const SampleFunction& sample = GetParam();
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->flow_director(), nullptr);
  const sim::Lan10gFlowDirector& fdir = *nic->flow_director();
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  lan10g_hw* hw = Lan10gHw(adapter);

  ASSERT_EQ(lan10g_init_fdir_signature_velnik(hw, 2), LAN10G_SUCCESS);
  using namespace sim::lan10g;
  EXPECT_EQ(nic->registers.Value(kFdirControl), 0x4A060002u | kFdirInitDone);
  EXPECT_EQ(nic->registers.Value(kFdirBucketKey), 0x3DAD14E2u);
  EXPECT_EQ(nic->registers.Value(kFdirSignatureKey), 0x174D3614u);
  EXPECT_EQ(nic->registers.Value(kFdirInputMask), 7u);
  ASSERT_EQ(lan10g_reinit_fdir_tables_velnik(hw), LAN10G_SUCCESS);
  // Flow type 1 against a zero common word hashes to 0x35096529.
  ASSERT_EQ(lan10g_fdir_add_signature_filter_velnik(hw, 0x00000100, 0, 9), LAN10G_SUCCESS);
  ASSERT_EQ(fdir.filters().size(), 1u);
  ASSERT_TRUE(fdir.filters().contains(0x35096529));
  EXPECT_EQ(fdir.filters().at(0x35096529).command, 0x00098829u) << "queue 9, flow type 1, add";
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Dorran, TengigMachine,
                         ::testing::Values(SampleFunction{"dorran", 3, 0, lan10g_mac_dorran, true,
                                                                         "dorran-spi.bin", "123456-078", 0, 0, true, true, true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Velnik, TengigMachine, ::testing::Values(SampleFunction{"velnik", 4, 0, lan10g_mac_velnik, true,
                                                                                        "velnik-spi.bin", "V24680-A01", 0, 41, true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Tessal, TengigMachine, ::testing::Values(SampleFunction{"tessal", 5, 0, lan10g_mac_tessal, true,
                                                                                        "tessal-flash.bin", "T13579-B02", 0x7A1C5400}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Orvik, TengigMachine, ::testing::Values(SampleFunction{"orvik", 6, 0, lan10g_mac_orvik, true,
                                                                                      "orvik-flash.bin", "00A1B2-0C3"}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikPort1, TengigMachine,
                         ::testing::Values(SampleFunction{"velnik_pair_function_0", 7, 0, lan10g_mac_velnik, true, nullptr, nullptr, 0, 0, true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikPort0, TengigMachine,
                         ::testing::Values(SampleFunction{"velnik_pair_function_1", 7, 1, lan10g_mac_velnik, true, nullptr, nullptr, 0, 0, true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikBackplane, TengigMachine,
                         ::testing::Values(SampleFunction{"velnik_backplane", 8, 0, lan10g_mac_velnik}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikMultispeed, TengigMachine,
                         ::testing::Values(SampleFunction{"velnik_multispeed", 9, 0, lan10g_mac_velnik, true, nullptr, nullptr, 0, 0, true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(DorranCopper, TengigMachine,
                         ::testing::Values(SampleFunction{"dorran_copper", 10, 0, lan10g_mac_dorran, true, nullptr, nullptr, 0x7A1C0B00}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikBypass, TengigBypassBoard,
                         ::testing::Values(SampleFunction{"velnik_bypass", 12, 0, lan10g_mac_velnik}), FunctionName);
INSTANTIATE_TEST_SUITE_P(Velnik, TengigFlowDirector,
                         ::testing::Values(SampleFunction{"velnik", 4, 0, lan10g_mac_velnik}), FunctionName);

// The multispeed-fiber port (bus 9, a dual-rate module) in a copy of the
// sample whose far end runs only 1 Gb/s: the link set-up tries 10 Gb/s
// first, gives it up, selects the module's lower rate and comes up at 1 Gb/s.
TEST(TengigMultispeed, ComesUpAt1GbWhenThePartnerOffersOnlyThat) {
  sim::Machine machine;
  machine.KeepRecords(false);
  const std::string path = test::TestDataPath("../machines/tengig.toml");
  std::ifstream file(path);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::string offered = "partner = {speeds = [\"10g\", \"1g\"]}";
  const std::size_t at = text.find(offered);
  ASSERT_NE(at, std::string::npos) << "the multispeed port's far end";
  text.replace(at, offered.size(), "partner = {speeds = [\"1g\"]}");
  ASSERT_EQ(machine.LoadDescription(text, path), "");
  sim::ScopedMachine use{machine};
  test::HwlDriverConnection driver{machine, true};
  Lan10gModule module;
  auto* nic = machine.adapter<sim::Lan10g>(sim::Pci::Key(9, 0, 0));
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->sfp(), nullptr);
  // One look at the link after the 10 Gb/s attempt is enough here.
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.multispeed_link = 1;

  HWL_DEVICE_LOCATION location{};
  location.packed = 9;
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, 0), HWL_SUCCESS);
  HwlLinkState state{};
  state.Size = sizeof(HwlLinkState);
  const std::uint64_t start = machine.clock.Now();
  const std::uint32_t restarts = nic->link_restarts;
  ASSERT_EQ(HwlResetLink(adapter, nullptr, &state), HWL_SUCCESS);
  EXPECT_GE(nic->link_restarts - restarts, 2u) << "10 Gb/s tried first, then 1 Gb/s";
  RecordProperty("multispeed_setup_to_1g_us", std::to_string((machine.clock.Now() - start) / sim::kMicrosecond));
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, HWL_SPEED_1000_FULL);
  EXPECT_EQ(nic->sfp()->Speeds(), sim::SfpModule::kRuns1G) << "the module's rate selected low";
  EXPECT_EQ(nic->MacLink(), (sim::Lan10gLink{true, sim::Lan10gSpeed::k1G}));
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The velnik's virtual functions (bus 4): enabled through its SR-IOV
// capability, as the module's enabling will, its mailbox carries a message
// to VF 3 (and VF 20), whose scripted software answers through the test
// module's mailbox entries; and the placed VF, opened on its own window,
// resets through the scripted driver on its parent and takes its address.
class TengigMachineMailbox : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.KeepRecords(false);
    ASSERT_EQ(test::LoadSampleMachine(machine_, "tengig.toml"), "");
    nic_ = machine_.adapter<sim::Lan10g>(kVelnik);
    ASSERT_NE(nic_, nullptr);
  }
  std::uint64_t Milliseconds() const { return machine_.clock.Now() / sim::kMillisecond; }

  const std::uint32_t kVelnik = sim::Pci::Key(4, 0, 0);
  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  Lan10gModule module_;
  sim::Lan10g* nic_ = nullptr;
};

TEST_F(TengigMachineMailbox, ParentExchangesMessagesWithEnabledVfs) {
  sim::Pci& pci = machine_.pci();
  pci.ConfigWrite(kVelnik, 0x170, pci.ConfigRead(kVelnik, 0x170, 4) | 4, 4);
  pci.ConfigWrite(kVelnik, 0x168, 0x8, 4);
  pci.ConfigWrite(kVelnik, 0x168, 0x9, 4);
  ASSERT_NE(nic_->sriov_vf(3), nullptr);
  sim::MailboxVfResponder& vfs = nic_->UseVfResponder();
  vfs.script = {.vfs = {3, 20},
                .answers = {{.kind = 0x10, .answer = sim::MailboxVfAnswer::kReply, .reply = {0x80000010, 42, 43}}}};

  HWL_DEVICE_LOCATION location{};
  location.packed = 4;
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, 0), HWL_SUCCESS);
  nic_->SetLogging(true);
  nic_->registers.log.clear();

  std::uint32_t hello[4] = {3 | 3u << 16, 0x10, 0xCAFE, 0xBEEF};
  ASSERT_EQ(HwlSendMailboxMessage(adapter, hello), HWL_SUCCESS);
  const std::size_t send_accesses = nic_->registers.log.size();
  std::array<std::uint32_t, 17> answer{};
  answer[0] = 3 | 16u << 16;
  ASSERT_EQ(HwlReceiveMailboxMessage(adapter, answer.data()), HWL_SUCCESS);
  const std::size_t round_trip = nic_->registers.log.size();
  EXPECT_EQ(answer[1], 0x80000010u);
  EXPECT_EQ(answer[2], 42u);
  EXPECT_EQ(answer[3], 43u);
  ASSERT_EQ(vfs.taken().size(), 1u);
  EXPECT_EQ(vfs.taken()[0].vf, 3u);
  EXPECT_EQ(std::vector<std::uint32_t>(vfs.taken()[0].words.begin(), vfs.taken()[0].words.begin() + 3),
            (std::vector<std::uint32_t>{0x10, 0xCAFE, 0xBEEF}));
  RecordProperty("mailbox_send_accesses", std::to_string(send_accesses));
  RecordProperty("mailbox_round_trip_accesses", std::to_string(round_trip));
  std::printf("register accesses of a 3-word send and a 16-word receive: %zu + %zu\n", send_accesses,
              round_trip - send_accesses);

  // VF 20's message shows in the second cause register, not among VF 0-15's
  // acknowledgements.
  hello[0] = 20 | 3u << 16;
  ASSERT_EQ(HwlSendMailboxMessage(adapter, hello), HWL_SUCCESS);
  answer.fill(0);
  answer[0] = 20 | 2u << 16;
  ASSERT_EQ(HwlReceiveMailboxMessage(adapter, answer.data()), HWL_SUCCESS);
  EXPECT_EQ(answer[1], 0x80000010u);
  EXPECT_EQ(answer[2], 42u);
  EXPECT_EQ(answer[3], 0u) << "two words asked";

  // Nothing from VF 5 (nobody plays it): a time-out after the polls; a
  // message longer than the mailbox is refused.
  test::ScopedRestore<Lan10gModulePolls> polls(lan10g_module_polls);
  lan10g_module_polls.mailbox_receive = 3;
  const std::uint64_t before = Milliseconds();
  answer[0] = 5 | 1u << 16;
  EXPECT_EQ(HwlReceiveMailboxMessage(adapter, answer.data()), HWL_TIMEOUT_ERROR);
  EXPECT_EQ(Milliseconds() - before, 15u);
  std::array<std::uint32_t, 18> overlong{3 | 17u << 16};
  EXPECT_EQ(HwlSendMailboxMessage(adapter, overlong.data()), HWL_TIMEOUT_ERROR);
  EXPECT_EQ(vfs.taken().size(), 2u);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

TEST_F(TengigMachineMailbox, PlacedVfResetsThroughItsParentAndTakesItsAddress) {
  HWL_DEVICE_LOCATION location{};
  location.packed = 4 | 16 << 8 | 1 << 13;  // 04:10.1
  HwlAdapter* vf = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &vf, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGetMacType(vf), Lan10gModule::kSlot << 16 | static_cast<std::uint32_t>(lan10g_mac_velnik_vf));
  ASSERT_NE(nic_->mailbox_responder, nullptr);
  EXPECT_FALSE(nic_->mailbox_responder->ClearToSend(0));

  const std::uint64_t before = Milliseconds();
  ASSERT_EQ(HwlResetAdapter(vf), HWL_SUCCESS);
  EXPECT_GE(Milliseconds() - before, 62u) << "the stop, 50 ms, and the answer 10 ms after the request";
  EXPECT_TRUE(nic_->mailbox_responder->ClearToSend(0));
  EXPECT_EQ(Lan10gHw(vf)->mbx.poll_limit, 2000u);
  std::array<std::uint8_t, 6> address{};
  ASSERT_EQ(HwlReadAdapterMacAddress(vf, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, (std::array<std::uint8_t, 6>{0x02, 0x7A, 0x1C, 0x40, 0x00, 0x01}));
  EXPECT_EQ(HwlReleaseAdapter(vf), HWL_SUCCESS);
  EXPECT_TRUE(machine_.memory.mappings.empty());
}

}  // namespace
}  // namespace lan10g_test
