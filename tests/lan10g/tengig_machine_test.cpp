// The sample 10-gigabit machine (machines/tengig.toml) end to end, as a new
// user's program goes: each function the system lists opens through the
// library's generic API with the 10-gigabit module in slot 3, reads its
// station address, stops, starts, lights LED 2, reports its link and
// closes, and nothing is left behind; each generation's NVM image reads
// back whole, takes a word and a checksum update that validates, and gives
// its PBA text; its PHY, its board's thermal sensor and the module in its
// cage answer. A reset of each velnik and dorran keeps the link they booted
// with, the nl PHY's reset replays its module's script, and the
// multispeed-fiber port falls back to 1 Gb/s against a far end that runs
// nothing faster. The bypass board's controller answers the shared code's
// exchanges, and the velnik's flow director takes its set-up and a filter.
// Where the module has no slot for a call yet, the test calls the shared
// code on the module's own context, as the slot will.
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

#include "adapters/module3/lan10g_context.h"
#include "hwl.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_hw.h"
#include "shared/lan10g/lan10g_mbx.h"
#include "shared/lan10g/lan10g_nvm.h"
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
#include "support/operations_guard.h"
#include "support/quilmet_run.h"

namespace lan10g_test {
namespace {

struct SampleFunction {
  const char* name;
  std::uint32_t bus;
  std::uint32_t function;
  std::uint32_t word;  // its MAC type word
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

// The link as the shared code's check reports it (the module's link slots
// come later): up, its speed while up, the media.
struct Link {
  std::int32_t status = LAN10G_SUCCESS;
  bool up = false;
  std::uint32_t speed = 0;
  lan10g_media media = lan10g_media_unknown;
};

Link LinkOf(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  Link link;
  // Shared code until the module's GetLinkState slot comes.
  link.status = lan10g_check_link(hw, &link.speed, &link.up, false);
  if (!link.up) link.speed = 0;
  link.media = lan10g_get_media_type(hw);
  return link;
}

class TengigMachine : public ::testing::TestWithParam<SampleFunction> {
 protected:
  // Nothing here reads the machine's records: the models keep no logs.
  void SetUp() override { machine_.KeepRecords(false); }
  // The sample, loaded once the test knows it runs: a case its function
  // skips does not pay for it.
  void Load() { ASSERT_EQ(test::LoadSampleMachine(machine_, "tengig.toml"), ""); }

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
    ASSERT_NE(Lan10gHw(adapter), nullptr) << "the 10-gigabit module opened it";
  }

  // The link once a restart's negotiation (a start or a reset restarts it)
  // has had the time a program gives it.
  Link SettledLink(HwlAdapter* adapter) {
    machine_.clock.AdvanceTo(machine_.clock.Now() + kLinkSettleMs * sim::kMillisecond);
    const Link link = LinkOf(adapter);
    EXPECT_EQ(link.status, LAN10G_SUCCESS);
    return link;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

TEST_P(TengigMachine, OpensReadsItsAddressStopsStartsLightsItsLedAndCloses) {
  const SampleFunction& sample = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load());
  const std::uint32_t key = sim::Pci::Key(sample.bus, 0, sample.function);
  auto* nic = machine_.adapter<sim::Lan10g>(key);
  ASSERT_NE(nic, nullptr);

  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  lan10g_hw* hw = Lan10gHw(adapter);
  EXPECT_EQ(HwlGetMacType(adapter), sample.word);
  // The open read the MSI-X word through the machine's configuration window.
  EXPECT_EQ(hw->mac.msix_vector_count, nic->msix_vectors);
  std::array<std::uint8_t, 6> address{};
  // Shared code until the module's ReadAdapterMacAddress slot comes.
  EXPECT_EQ(lan10g_get_mac_addr(hw, address.data()), LAN10G_SUCCESS);
  EXPECT_EQ(address, nic->StationAddress());

  EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kReceiveControl), 0u) << "reception off";
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kStatus) & sim::lan10g::kMasterEnabled, 0u) << "mastering off";
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  EXPECT_NE(nic->registers.Value(sim::lan10g::kExtendedControl) & 0x10000, 0u) << "no snooping";

  EXPECT_EQ(HwlSetLed(adapter, 1), HWL_SUCCESS);
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kLedControl) >> 16 & 0xF, 0xEu) << "LED 2 on";

  if (sample.link_check) {
    const Link link = SettledLink(adapter);
    EXPECT_EQ(link.up, sample.link_up);
    if (sample.link_up) {
      EXPECT_EQ(link.speed, LAN10G_SPEED_10GB_FULL);
      std::uint32_t speeds = 0;
      EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter, &speeds), HWL_SUCCESS);
      EXPECT_NE(speeds & HWL_SPEED_10G_FULL, 0u) << "the speed its link is up at";
    }
  } else {
    EXPECT_EQ(LinkOf(adapter).status, LAN10G_NOT_IMPLEMENTED);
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

// The checksum the validation computes: a stored word that differs is no
// failure to compute it.
std::uint16_t ComputedChecksum(lan10g_hw* hw) {
  std::uint16_t checksum = 0;
  const std::int32_t status = lan10g_validate_eeprom_checksum(hw, &checksum);
  EXPECT_TRUE(status == LAN10G_SUCCESS || status == LAN10G_ERR_EEPROM_CHECKSUM) << status;
  return checksum;
}

// The image reads back word for word through the read register; a word
// written breaks the checksum, which an update mends (by the lines on the
// EEPROM generations, through the shadow RAM and a flash copy on tessal,
// by FLSW and a flash copy on orvik); the PBA reads as the image's text.
// Shared code on the module's context until its NVM slots come.
TEST_P(TengigMachine, ReadsItsImageMendsItsChecksumAndGivesItsPba) {
  const SampleFunction& sample = GetParam();
  if (sample.image == nullptr) GTEST_SKIP() << "no NVM on this function";
  ASSERT_NO_FATAL_FAILURE(Load());
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  const std::vector<std::uint16_t> image = ImageWords(sample.image);
  ASSERT_GE(image.size(), 0x40u);
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  lan10g_hw* hw = Lan10gHw(adapter);

  std::vector<std::uint16_t> read(image.size());
  for (std::uint32_t i = 0; i < image.size(); ++i) {
    ASSERT_EQ(lan10g_read_eeprom(hw, static_cast<std::uint16_t>(i), &read[i]), LAN10G_SUCCESS) << i;
  }
  EXPECT_EQ(read, image);
  EXPECT_EQ(ComputedChecksum(hw), image[0x3F]) << "the image's checksum validates";

  constexpr std::uint16_t kWord = 0x30;
  const auto written = static_cast<std::uint16_t>(image[kWord] + 0x1111);
  ASSERT_EQ(lan10g_write_eeprom(hw, kWord, written), LAN10G_SUCCESS);
  const auto mended = static_cast<std::uint16_t>(image[0x3F] - 0x1111);
  EXPECT_EQ(ComputedChecksum(hw), mended);
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan10g_update_eeprom_checksum(hw), LAN10G_SUCCESS);
  const std::uint64_t update_us = (machine_.clock.Now() - before) / sim::kMicrosecond;
  RecordProperty("checksum_update_us", std::to_string(update_us));
  std::uint16_t stored = 0;
  ASSERT_EQ(lan10g_read_eeprom(hw, 0x3F, &stored), LAN10G_SUCCESS);
  EXPECT_EQ(stored, mended);
  std::uint16_t checksum = 0;
  EXPECT_EQ(lan10g_validate_eeprom_checksum(hw, &checksum), LAN10G_SUCCESS);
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
  const auto length = static_cast<std::uint32_t>(std::strlen(sample.pba));
  ASSERT_EQ(lan10g_read_pba_string(hw, text.data(), length + 1), LAN10G_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), sample.pba);
  EXPECT_EQ(lan10g_read_pba_string(hw, text.data(), length), LAN10G_ERR_NO_SPACE) << "one byte short";
  EXPECT_EQ(LAN10G_PBA_NUMBER_TEXT_BYTES, length + 1) << "the room the number form needs, which these texts fill";

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The PHY answers on the MDIO bus: its identifier, a register of its
// physical-medium device by MMD and register, a write that reads back.
// Shared code on the module's context until its PHY slots come.
TEST_P(TengigMachine, FindsItsPhyAndReachesItsRegisters) {
  const SampleFunction& sample = GetParam();
  if (sample.phy_id == 0) GTEST_SKIP() << "no PHY on the MDIO bus";
  ASSERT_NO_FATAL_FAILURE(Load());
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  lan10g_hw* hw = Lan10gHw(adapter);
  ASSERT_EQ(lan10g_identify_phy(hw), LAN10G_SUCCESS);
  EXPECT_EQ(hw->phy.id, sample.phy_id);
  std::uint16_t value = 0;
  ASSERT_EQ(lan10g_read_phy_reg(hw, 2, 1, &value), LAN10G_SUCCESS);
  EXPECT_EQ(value, sample.phy_id >> 16);
  ASSERT_EQ(lan10g_write_phy_reg(hw, 0x10, 7, 0x0101), LAN10G_SUCCESS);
  ASSERT_EQ(lan10g_read_phy_reg(hw, 0x10, 7, &value), LAN10G_SUCCESS);
  EXPECT_EQ(value, 0x0101);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The board's thermal sensor through the I2C byte reads: its temperature,
// and a limit written and read back. Shared code on the module's context
// until its I2C slots come.
TEST_P(TengigMachine, ReachesItsThermalSensorOverI2c) {
  const SampleFunction& sample = GetParam();
  if (sample.temperature == 0) GTEST_SKIP() << "no thermal sensor";
  ASSERT_NO_FATAL_FAILURE(Load());
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  lan10g_hw* hw = Lan10gHw(adapter);
  std::uint8_t value = 0;
  ASSERT_EQ(lan10g_read_i2c_byte(hw, 0x00, 0xF8, &value), LAN10G_SUCCESS);
  EXPECT_EQ(value, sample.temperature);
  ASSERT_EQ(lan10g_write_i2c_byte(hw, 0x20, 0xF8, 0x5A), LAN10G_SUCCESS);
  ASSERT_EQ(lan10g_read_i2c_byte(hw, 0x20, 0xF8, &value), LAN10G_SUCCESS);
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The module in the cage: its identifier byte says an SFP. Shared code on
// the module's context until its SFP slot comes.
TEST_P(TengigMachine, ReadsItsModuleIdentifier) {
  const SampleFunction& sample = GetParam();
  if (!sample.sfp) GTEST_SKIP() << "no SFP module";
  ASSERT_NO_FATAL_FAILURE(Load());
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  lan10g_hw* hw = Lan10gHw(adapter);
  if (sample.word == LAN10G_CODE_DORRAN) {
    // The first generation reaches its module through its nl PHY's window:
    // the PHY is identified first.
    ASSERT_EQ(lan10g_identify_phy(hw), LAN10G_SUCCESS);
  }
  std::uint8_t value = 0;
  ASSERT_EQ(lan10g_read_i2c_eeprom(hw, 0, &value), LAN10G_SUCCESS);
  EXPECT_EQ(value, 3) << "an SFP or SFP+ module";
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
  if (sample.word != LAN10G_CODE_VELNIK && sample.word != LAN10G_CODE_DORRAN) {
    GTEST_SKIP() << "its reset does not restore a boot link";
  }
  ASSERT_NO_FATAL_FAILURE(Load());
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  const auto boot_autoc = static_cast<std::uint32_t>(nic->registers.Value(sim::lan10g::kAutoneg));
  const auto boot_autoc2 = static_cast<std::uint32_t>(nic->registers.Value(sim::lan10g::kAutoneg2));
  HwlAdapter* adapter = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenListed(adapter));
  const Link before = LinkOf(adapter);
  ASSERT_EQ(before.status, LAN10G_SUCCESS);
  EXPECT_TRUE(before.up);
  EXPECT_EQ(before.speed, LAN10G_SPEED_10GB_FULL);

  nic->SetLogging(true);
  const std::size_t logged = nic->log().size();
  const std::uint32_t resets = nic->device_resets + nic->link_restarts;
  ASSERT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  RecordProperty("reset_and_start_register_accesses", std::to_string(nic->log().size() - logged));
  nic->SetLogging(false);
  EXPECT_GT(nic->device_resets + nic->link_restarts, resets) << "the device or its link was reset";
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kAutoneg), boot_autoc);
  if (sample.word == LAN10G_CODE_VELNIK) {
    EXPECT_EQ(nic->registers.Value(sim::lan10g::kAutoneg2) >> 16, boot_autoc2 >> 16);
  }
  const Link after = SettledLink(adapter);
  EXPECT_EQ(after.up, before.up);
  EXPECT_EQ(after.speed, before.speed);
  EXPECT_EQ(after.media, before.media);

  if (sample.nl_phy) {
    // Asking for the physical layers identifies the module: an SR one
    // (bit 6, 10GBASE-SR, alone). Shared code until the module's
    // GetSupportedPhysicalLayers slot comes.
    EXPECT_EQ(lan10g_get_supported_physical_layer(Lan10gHw(adapter)), 1u << 6);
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
  ASSERT_NO_FATAL_FAILURE(Load());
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
  ASSERT_NO_FATAL_FAILURE(Load());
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
                         ::testing::Values(SampleFunction{.name = "dorran",
                                                          .bus = 3,
                                                          .function = 0,
                                                          .word = LAN10G_CODE_DORRAN,
                                                          .image = "dorran-spi.bin",
                                                          .pba = "123456-078",
                                                          .sfp = true,
                                                          .nl_phy = true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Velnik, TengigMachine,
                         ::testing::Values(SampleFunction{.name = "velnik",
                                                          .bus = 4,
                                                          .function = 0,
                                                          .word = LAN10G_CODE_VELNIK,
                                                          .image = "velnik-spi.bin",
                                                          .pba = "V24680-A01",
                                                          .temperature = 41,
                                                          .sfp = true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Tessal, TengigMachine,
                         ::testing::Values(SampleFunction{.name = "tessal",
                                                          .bus = 5,
                                                          .function = 0,
                                                          .word = LAN10G_CODE_TESSAL,
                                                          .image = "tessal-flash.bin",
                                                          .pba = "T13579-B02",
                                                          .phy_id = 0x7A1C5400}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Orvik, TengigMachine,
                         ::testing::Values(SampleFunction{.name = "orvik",
                                                          .bus = 6,
                                                          .function = 0,
                                                          .word = LAN10G_CODE_ORVIK,
                                                          .image = "orvik-flash.bin",
                                                          .pba = "00A1B2-0C3"}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikPort1, TengigMachine,
                         ::testing::Values(SampleFunction{.name = "velnik_pair_function_0",
                                                          .bus = 7,
                                                          .function = 0,
                                                          .word = LAN10G_CODE_VELNIK,
                                                          .sfp = true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikPort0, TengigMachine,
                         ::testing::Values(SampleFunction{.name = "velnik_pair_function_1",
                                                          .bus = 7,
                                                          .function = 1,
                                                          .word = LAN10G_CODE_VELNIK,
                                                          .sfp = true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikBackplane, TengigMachine,
                         ::testing::Values(SampleFunction{
                             .name = "velnik_backplane", .bus = 8, .function = 0, .word = LAN10G_CODE_VELNIK}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikMultispeed, TengigMachine,
                         ::testing::Values(SampleFunction{.name = "velnik_multispeed",
                                                          .bus = 9,
                                                          .function = 0,
                                                          .word = LAN10G_CODE_VELNIK,
                                                          .sfp = true}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(DorranCopper, TengigMachine,
                         ::testing::Values(SampleFunction{.name = "dorran_copper",
                                                          .bus = 10,
                                                          .function = 0,
                                                          .word = LAN10G_CODE_DORRAN,
                                                          .phy_id = 0x7A1C0B00}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikBypass, TengigBypassBoard,
                         ::testing::Values(SampleFunction{
                             .name = "velnik_bypass", .bus = 12, .function = 0, .word = LAN10G_CODE_VELNIK}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Velnik, TengigFlowDirector,
                         ::testing::Values(SampleFunction{
                             .name = "velnik", .bus = 4, .function = 0, .word = LAN10G_CODE_VELNIK}),
                         FunctionName);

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
  lan10g_hw* hw = Lan10gHw(adapter);
  ASSERT_NE(hw, nullptr);
  const std::uint64_t start = machine.clock.Now();
  const std::uint32_t restarts = nic->link_restarts;
  // The link set up again with every speed the port can run, without
  // waiting: shared code until the module's ResetLink slot comes.
  std::uint32_t speeds = 0;
  bool autoneg = false;
  ASSERT_EQ(lan10g_get_link_capabilities(hw, &speeds, &autoneg), LAN10G_SUCCESS);
  ASSERT_EQ(lan10g_setup_link(hw, speeds, false), LAN10G_SUCCESS);
  const Link link = LinkOf(adapter);
  EXPECT_GE(nic->link_restarts - restarts, 2u) << "10 Gb/s tried first, then 1 Gb/s";
  RecordProperty("multispeed_setup_to_1g_us", std::to_string((machine.clock.Now() - start) / sim::kMicrosecond));
  EXPECT_TRUE(link.up);
  EXPECT_EQ(link.speed, LAN10G_SPEED_1GB_FULL);
  EXPECT_EQ(nic->sfp()->Speeds(), sim::SfpModule::kRuns1G) << "the module's rate selected low";
  EXPECT_EQ(nic->MacLink(), (sim::Lan10gLink{true, sim::Lan10gSpeed::k1G}));
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The velnik's virtual functions (bus 4): enabled through its SR-IOV
// capability, as the module's enabling will, its mailbox carries a message
// to VF 3 (and VF 20), whose scripted software answers; and the placed VF,
// on its own window, resets through the scripted driver on its parent and
// takes its address. The module's mailbox slots and its VF open come with
// the virtual-function operations: until then the parent's side is the
// shared code's mailbox on the module's context, and the VF's side a
// shared-code context of its own on the VF's window.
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
  sim::Lan10g* nic_ = nullptr;
};

// The parent looks for a VF's message every 5 ms, as the module's receive
// will: the shared code's posted read with its own poll knobs.
constexpr std::uint32_t kMailboxPollUs = 5000;
constexpr std::uint32_t kMailboxPolls = 1000;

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
  lan10g_hw* hw = Lan10gHw(adapter);
  ASSERT_NE(hw, nullptr);
  hw->mbx.poll_limit = kMailboxPolls;
  hw->mbx.poll_delay_us = kMailboxPollUs;
  nic_->SetLogging(true);
  nic_->registers.log.clear();

  std::uint32_t hello[3] = {0x10, 0xCAFE, 0xBEEF};
  // Shared code until the module's SendMailboxMessage slot comes.
  ASSERT_EQ(lan10g_write_mbx(hw, hello, 3, 3), LAN10G_SUCCESS);
  const std::size_t send_accesses = nic_->registers.log.size();
  std::array<std::uint32_t, 16> answer{};
  // Shared code until the module's ReceiveMailboxMessage slot comes.
  ASSERT_EQ(lan10g_read_posted_mbx(hw, answer.data(), 16, 3), LAN10G_SUCCESS);
  const std::size_t round_trip = nic_->registers.log.size();
  EXPECT_EQ(answer[0], 0x80000010u);
  EXPECT_EQ(answer[1], 42u);
  EXPECT_EQ(answer[2], 43u);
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
  ASSERT_EQ(lan10g_write_mbx(hw, hello, 3, 20), LAN10G_SUCCESS);
  answer.fill(0);
  ASSERT_EQ(lan10g_read_posted_mbx(hw, answer.data(), 2, 20), LAN10G_SUCCESS);
  EXPECT_EQ(answer[0], 0x80000010u);
  EXPECT_EQ(answer[1], 42u);
  EXPECT_EQ(answer[2], 0u) << "two words asked";

  // Nothing from VF 5 (nobody plays it): a time-out after the polls, the
  // buffer untouched; a message longer than the mailbox is refused.
  hw->mbx.poll_limit = 3;
  const std::uint64_t before = Milliseconds();
  answer.fill(0);
  EXPECT_EQ(lan10g_read_posted_mbx(hw, answer.data(), 1, 5), LAN10G_ERR_MBX);
  EXPECT_EQ(Milliseconds() - before, 2 * kMailboxPollUs / 1000) << "no wait after the last look";
  EXPECT_EQ(answer[0], 0u);
  std::array<std::uint32_t, 17> overlong{};
  EXPECT_EQ(lan10g_write_mbx(hw, overlong.data(), 17, 3), LAN10G_ERR_MBX);
  EXPECT_EQ(vfs.taken().size(), 2u);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

TEST_F(TengigMachineMailbox, PlacedVfResetsThroughItsParentAndTakesItsAddress) {
  HWL_DEVICE_LOCATION location{};
  location.packed = 4 | 16 << 8 | 1 << 13;  // 04:10.1
  HwlAdapter* vf = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &vf, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGetMacType(vf), LAN10G_CODE_VF);
  // The VF's own context on the window the open mapped, set up as the
  // module's VF open will: shared code until it comes.
  lan10g_hw hw{};
  hw.adapter = vf;
  hw.register_base = vf->RegisterWindow;
  hw.vendor_id = vf->VendorId;
  hw.device_id = vf->DeviceId;
  hw.subsystem_vendor_id = vf->SubsystemVendorId;
  hw.subsystem_device_id = vf->SubsystemId;
  hw.revision_id = vf->RevisionId;
  hw.is_stopped = 1;
  ASSERT_EQ(lan10g_init_shared_code(&hw), LAN10G_SUCCESS);
  EXPECT_EQ(hw.mac.type, lan10g_mac_velnik_vf);
  hw.mbx.ops.init_mbx_params(&hw);
  ASSERT_NE(nic_->mailbox_responder, nullptr);
  EXPECT_FALSE(nic_->mailbox_responder->ClearToSend(0));

  const std::uint64_t before = Milliseconds();
  ASSERT_EQ(lan10g_reset_hw(&hw), LAN10G_SUCCESS);
  ASSERT_EQ(lan10g_init_hw(&hw), LAN10G_SUCCESS);
  EXPECT_GE(Milliseconds() - before, 62u) << "the stop, 50 ms, and the answer 10 ms after the request";
  EXPECT_TRUE(nic_->mailbox_responder->ClearToSend(0));
  EXPECT_EQ(hw.mbx.poll_limit, 2000u);
  std::array<std::uint8_t, 6> address{};
  ASSERT_EQ(lan10g_get_mac_addr(&hw, address.data()), LAN10G_SUCCESS);
  EXPECT_EQ(address, (std::array<std::uint8_t, 6>{0x02, 0x7A, 0x1C, 0x40, 0x00, 0x01}));
  EXPECT_EQ(HwlReleaseAdapter(vf), HWL_SUCCESS);
  EXPECT_TRUE(machine_.memory.mappings.empty());
}

}  // namespace
}  // namespace lan10g_test
