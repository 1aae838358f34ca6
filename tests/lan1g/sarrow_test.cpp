// The sarrow family (MAC types 9 to 12) on the simulated controller with its
// quarn PHY, opened through the library with its gigabit module: the
// NVM by override and strap, the PHY script per revision with the nessil's
// fuse trim, the reset paths, the cable length from the channel gains, the
// DSP and FFE adaptation after link changes, the TTL and FIFO workarounds,
// D3 low-power link-up and the duplex of a downshifted link.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "shared/lan1g/lan1g_sarrow.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/controller_fixture.h"

namespace {

constexpr std::uint16_t kSarrow = 0x1090;
constexpr std::uint16_t kSarrow2 = 0x10A0;
constexpr std::uint16_t kNessil = 0x10B0;
constexpr std::uint16_t kNessil2 = 0x10C0;
constexpr std::uint32_t kQuarnId = 0x02A80380;

constexpr std::uint32_t kEecdLarge = 0x0400;
constexpr std::uint32_t kEecdSpi = 0x2000;

constexpr std::uint32_t kAnalogSpare = 0x2F5B;
constexpr std::uint32_t kDsp[] = {0x1171, 0x1271, 0x1471, 0x1871};

// One logical PHY write: the register in the quarn encoding and its value.
using Write = std::pair<std::uint32_t, std::uint16_t>;
using Writes = std::vector<Write>;

class Sarrow : public lan1g_test::ControllerTest {
 protected:
  // A part of `device_id` with its quarn PHY and, unless none is given, a
  // partner that negotiates 1000 full.
  sim::Phy& FitQuarn(std::uint16_t device_id, std::optional<sim::CopperPartner> partner = sim::CopperPartner{},
                     std::uint32_t phy_id = kQuarnId) {
    Fit(device_id);
    nic_->copper = true;
    return nic_->UsePhy(sim::lan1g_phy::kQuarn, phy_id, 1, partner);
  }

  // A paged register as the PHY keeps it, or sets it.
  std::uint16_t Peek(std::uint32_t reg) const { return Phy().Peek(Page(reg), Reg(reg)); }
  void Poke(std::uint32_t reg, std::uint16_t value) { nic_->phy()->Poke(Page(reg), Reg(reg), value); }

  // Every write the PHY took, page selects folded into the register.
  Writes PhyWrites() const {
    Writes writes;
    for (const sim::PhyAccess& access : Phy().log()) {
      if (!access.write || access.reg == 31) continue;
      writes.emplace_back(access.reg < 16 ? access.reg : (std::uint32_t{access.page} << 5) | access.reg, access.value);
    }
    return writes;
  }

  // A partner plugged in anew, and the time the link takes to come up.
  void Plug(const sim::CopperPartner& partner) {
    nic_->phy()->SetPartner(partner);
    machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
  }

  // Reset, initialise and let autonegotiation finish.
  void BringUp() {
    hw_->mac.autoneg = true;
    hw_->phy.autoneg_advertised = 0x2F;
    hw_->fc.requested_mode = lan1g_fc_full;
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
  }

  const sim::Phy& Phy() const { return *nics_.back()->phy(); }
  static std::uint16_t Page(std::uint32_t reg) { return static_cast<std::uint16_t>(reg >> 5); }
  static std::uint8_t Reg(std::uint32_t reg) { return static_cast<std::uint8_t>(reg & 0x1F); }
};

// ---- parameters ---------------------------------------------------------------------------------
TEST_F(Sarrow, NvmTypeFromTheOverrideOrTheStrapAndSpiSizeFromWord0x12) {
  struct Case {
    const char* name;
    std::int32_t override_value;
    std::uint32_t straps;   // EEPROM control bits the board sets
    bool spi_part;          // what is fitted
    int address_bits;       // of the part fitted
    std::uint16_t word_12;  // size field in bits 10-12
    lan1g_nvm_type type;
    std::uint16_t words;
  };
  const Case cases[] = {
      {"strap: small Microwire", 0, 0, false, 6, 0, lan1g_nvm_eeprom_microwire, 64},
      {"strap: large Microwire", 0, kEecdLarge, false, 8, 0, lan1g_nvm_eeprom_microwire, 256},
      {"strap: SPI, no size", 0, kEecdSpi, true, 8, 0, lan1g_nvm_eeprom_spi, 64},
      {"strap: SPI, size 1", 0, kEecdSpi, true, 8, 1 << 10, lan1g_nvm_eeprom_spi, 256},
      {"strap: large SPI, size 5 among other bits", 0, kEecdSpi | kEecdLarge, true, 16, 0xF634, lan1g_nvm_eeprom_spi,
       4096},
      {"override 4 over an SPI strap", 4, kEecdSpi, false, 8, 0, lan1g_nvm_eeprom_microwire, 256},
      {"override 3 over a large strap", 3, kEecdLarge, false, 6, 0, lan1g_nvm_eeprom_microwire, 64},
      {"override 2 over a Microwire strap", 2, 0, true, 16, 2 << 10, lan1g_nvm_eeprom_spi, 512},
      {"override 1 over a large strap", 1, kEecdLarge, true, 8, 0, lan1g_nvm_eeprom_spi, 64},
  };
  FitQuarn(kSarrow);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint16_t> image = lan1g_test::NvmImage(0x3000, {{0x12, c.word_12}});
    image.resize(c.words, 0x5AA5);
    if (c.spi_part) {
      nic_->UseSpi(image, c.address_bits, c.address_bits == 16 ? 32 : 8);
    } else {
      nic_->UseMicrowire(image, c.address_bits);
    }
    // The board's straps (the model's follow the part fitted).
    nic_->registers.Set(sim::lan1g::kEepromControl,
                        (Register(sim::lan1g::kEepromControl) & ~(kEecdSpi | kEecdLarge)) | c.straps);
    hw_->nvm.override = c.override_value;
    ASSERT_EQ(lan1g_init_nvm_params(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->nvm.type, c.type);
    EXPECT_EQ(hw_->nvm.word_size, c.words);
    EXPECT_EQ(hw_->nvm.address_bits, c.address_bits);
    // The last word of the part, through request and grant.
    std::uint16_t word = 0;
    ASSERT_EQ(lan1g_read_nvm(hw_, static_cast<std::uint16_t>(c.words - 1), 1, &word), LAN1G_SUCCESS);
    EXPECT_EQ(word, image.back());
  }
}

TEST_F(Sarrow, OpensOnlyOnTheQuarnPhy) {
  for (const auto& [phy_id, status] : {std::pair{kQuarnId, LAN1G_SUCCESS}, std::pair{0x01410C20u, LAN1G_ERR_PHY}}) {
    SCOPED_TRACE(phy_id);
    FitQuarn(kNessil2, sim::CopperPartner{}, phy_id);
    Open();  // the module's open goes on whatever the set-up answers
    EXPECT_EQ(SetUpAgain(), status);
  }
  FitQuarn(kNessil2);
  Open();
  EXPECT_EQ(hw_->mac.type, lan1g_nessil_2);
  EXPECT_EQ(hw_->phy.type, lan1g_phy_quarn);
  EXPECT_EQ(hw_->phy.media_type, lan1g_media_type_copper);
  EXPECT_EQ(hw_->mac.rar_entry_count, 15);
  EXPECT_TRUE(hw_->mac.asf_firmware_present);
}

// ---- the PHY script -----------------------------------------------------------------------------
TEST_F(Sarrow, TheScriptWritesPerRevisionAndRestoresTheAnalogGate) {
  const Writes first = {{0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018}, {0x1F30, 0x1600}, {0x1F31, 0x0014},
                        {0x1F32, 0x161C}, {0x1F94, 0x0003}, {0x1F96, 0x003F}, {0x2010, 0x0008}};
  const Writes second = {{0x1F73, 0x0099}};
  const auto script = [](const Writes& middle) {
    Writes writes = {{kAnalogSpare, 0x0003}, {0, 0x0140}};
    writes.insert(writes.end(), middle.begin(), middle.end());
    writes.insert(writes.end(), {{0, 0x3300}, {kAnalogSpare, 0x5A5A}});
    return writes;
  };
  struct Case {
    std::uint16_t device_id;
    Writes writes;
  };
  const Case cases[] = {{kSarrow, script(first)}, {kSarrow2, script(second)}, {kNessil2, script(second)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    FitQuarn(c.device_id);
    Open();
    Poke(kAnalogSpare, 0x5A5A);
    nic_->phy()->ClearLog();
    // Off until a caller asks for it.
    EXPECT_EQ(lan1g_phy_init_script_sarrow(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(PhyWrites(), Writes{});
    lan1g_init_script_state_sarrow(hw_, true);
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(lan1g_phy_init_script_sarrow(hw_), LAN1G_SUCCESS);
    EXPECT_GE(machine_.clock.Now() - before, 65 * sim::kMillisecond);
    EXPECT_EQ(PhyWrites(), c.writes);
    EXPECT_EQ(Peek(kAnalogSpare), 0x5A5A);
  }
}

// A PHY path on which only the read of the script's gate register fails.
std::int32_t ReadFailingAtTheGate(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  if (offset == kAnalogSpare) return LAN1G_ERR_PHY;
  return lan1g_read_phy_reg_quarn(hw, offset, data);
}

TEST_F(Sarrow, AScriptThatCannotReadItsGateTouchesNothing) {
  FitQuarn(kSarrow);
  Open();
  lan1g_init_script_state_sarrow(hw_, true);
  hw_->phy.ops.read_reg = ReadFailingAtTheGate;
  nic_->phy()->ClearLog();
  EXPECT_EQ(lan1g_phy_init_script_sarrow(hw_), LAN1G_ERR_PHY);
  EXPECT_EQ(PhyWrites(), Writes{});
  EXPECT_EQ(Peek(kAnalogSpare), 0x9018) << "the PHY's own value";
}

TEST_F(Sarrow, TheNessilTrimsItsAnalogFuse) {
  struct Case {
    const char* name;
    std::uint16_t status;  // 0x20D1: bit 8 set once trimmed
    std::uint16_t fuse;    // 0x20D0
    std::optional<std::uint16_t> trim;
  };
  const Case cases[] = {
      {"coarse above 0x40: both down a step", 0x0000, 0xA5D0, 0xA540},
      {"coarse at 0x40: fine down 0x500", 0x0000, 0x3740, 0x3240},
      {"coarse below 0x40: as fused", 0x0000, 0x1234, 0x1230},
      {"fine runs under: kept to its field", 0x0000, 0x0040, 0x0B40},
      {"already trimmed", 0x0100, 0xA5D0, std::nullopt},
  };
  FitQuarn(kNessil);
  Open();
  lan1g_init_script_state_sarrow(hw_, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nic_->phy()->fuse_status = c.status;
    nic_->phy()->analog_fuse = c.fuse;
    nic_->phy()->ClearLog();
    EXPECT_EQ(lan1g_phy_init_script_sarrow(hw_), LAN1G_SUCCESS);
    Writes writes = PhyWrites();
    ASSERT_GE(writes.size(), 13u);
    writes.erase(writes.begin(), writes.begin() + 13);  // the first revisions' script
    const Writes trim = c.trim ? Writes{{0x20DC, *c.trim}, {0x20DE, 0x0002}} : Writes{};
    EXPECT_EQ(writes, trim);
  }
}

// ---- reset ----------------------------------------------------------------------------------------
TEST_F(Sarrow, ResetThroughThePortsOrMemoryWithThePhyOnTheFirstRevisions) {
  struct Case {
    std::uint16_t device_id;
    bool through_ports;
    bool phy_reset;  // the PHY reset with the MAC, its script and LED modes after
  };
  const Case cases[] = {
      {kSarrow, true, true}, {kSarrow2, true, false}, {kNessil, false, true}, {kNessil2, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    FitQuarn(c.device_id);
    Open();
    lan1g_init_script_state_sarrow(hw_, true);
    nic_->registers.Set(sim::lan1g::kManageabilityControl, 0x00002001);
    nic_->registers.Set(sim::lan1g::kLedControl, 0x0F0F0E0E);
    const std::uint32_t ports = kPorts + static_cast<std::uint32_t>(nics_.size() - 1) * 0x40;
    machine_.ports.log.clear();
    nic_->registers.log.clear();
    nic_->phy()->ClearLog();
    const std::uint64_t hardware_resets = nic_->phy()->counters().hardware_resets;

    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(nic_->device_resets, 1u);
    bool by_port = false;
    for (const sim::Ports::Access& access : machine_.ports.log) {
      if (access.write && access.port == ports + 4 && (access.value & 0x04000000) != 0) by_port = true;
    }
    EXPECT_EQ(by_port, c.through_ports);
    bool phy_reset_bit = false;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == 0 && (access.value & 0x80000000) != 0) phy_reset_bit = true;
    }
    EXPECT_EQ(phy_reset_bit, c.phy_reset);
    EXPECT_EQ(nic_->phy()->counters().hardware_resets - hardware_resets, c.phy_reset ? 1u : 0u);
    EXPECT_EQ(!PhyWrites().empty(), c.phy_reset) << "the script after the PHY's reset";
    EXPECT_EQ(Register(sim::lan1g::kLedControl), c.phy_reset ? 0x0F0F030Eu : 0x0F0F0E0Eu);
    EXPECT_EQ(Register(sim::lan1g::kManageabilityControl) & 0x2000, 0u);
    EXPECT_EQ(hw_->chip_spec.sarrow.fifo_fill_bytes, 0u);

    // The PHY's own reset runs the script on every revision.
    nic_->phy()->ClearLog();
    ASSERT_EQ(lan1g_phy_hw_reset(hw_), LAN1G_SUCCESS);
    EXPECT_FALSE(PhyWrites().empty());
  }
}

// ---- cable length ---------------------------------------------------------------------------------
TEST_F(Sarrow, CableLengthFromTheChannelGains) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> gains;
    std::int32_t status;
    std::uint16_t min, max, length;
  };
  const Case cases[] = {
      {"short: the smallest dropped, (166 - 40) / 3 = 42", {43, 40, 42, 41}, LAN1G_SUCCESS, 30, 50, 40},
      {"long: the mean, 240 / 4 = 60", {60, 58, 62, 60}, LAN1G_SUCCESS, 50, 70, 60},
      {"shortest: no minimum", {1, 1, 1, 1}, LAN1G_SUCCESS, 0, 15, 7},
      {"longest the table holds", {126, 126, 126, 126}, LAN1G_SUCCESS, 110, 130, 120},
      {"a channel at 127", {40, 127, 40, 40}, LAN1G_ERR_PHY, 0, 0, 0},
      {"a channel at 0", {40, 40, 40, 0}, LAN1G_ERR_PHY, 0, 0, 0},
  };
  FitQuarn(kSarrow2);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CopperPartner partner;
    partner.gains = c.gains;
    Plug(partner);  // the PHY measures while the link is up
    hw_->phy.min_cable_length = hw_->phy.max_cable_length = hw_->phy.cable_length = 0;
    EXPECT_EQ(lan1g_get_cable_length(hw_), c.status);
    EXPECT_EQ(hw_->phy.min_cable_length, c.min);
    EXPECT_EQ(hw_->phy.max_cable_length, c.max);
    EXPECT_EQ(hw_->phy.cable_length, c.length);
  }
}

// ---- DSP and FFE adaptation -----------------------------------------------------------------------
TEST_F(Sarrow, ALongGigabitCableClearsTheDspBitsOnTheSecondRevisionsUntilLinkDown) {
  struct Case {
    std::uint16_t device_id;
    bool adapts;
  };
  const Case cases[] = {{kSarrow, false}, {kSarrow2, true}, {kNessil, false}, {kNessil2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    sim::CopperPartner partner;
    partner.gains = {80, 82, 81, 83};  // about 90 m
    FitQuarn(c.device_id, partner);
    Open();
    BringUp();
    for (const std::uint32_t reg : kDsp) Poke(reg, 0xC123);

    ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    ASSERT_FALSE(hw_->mac.get_link_status);
    EXPECT_EQ(hw_->phy.min_cable_length, 80);
    std::uint32_t dsp = 9;
    lan1g_get_dsp_config_sarrow(hw_, &dsp);
    EXPECT_EQ(dsp, c.adapts ? 2u : 0u);
    for (const std::uint32_t reg : kDsp) EXPECT_EQ(Peek(reg), c.adapts ? 0x0123 : 0xC123) << std::hex << reg;

    // The cable goes: the DSP registers get their default back.
    nic_->phy()->SetPartner(std::nullopt);
    hw_->mac.get_link_status = true;
    ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    lan1g_get_dsp_config_sarrow(hw_, &dsp);
    EXPECT_EQ(dsp, c.adapts ? 1u : 0u);
    for (const std::uint32_t reg : kDsp) EXPECT_EQ(Peek(reg), c.adapts ? 0x8123 : 0xC123) << std::hex << reg;
  }
}

TEST_F(Sarrow, IdleErrorsOnAShortGigabitCableSetTheFfeUntilLinkDown) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::array<std::uint8_t, 4> gains;
    std::uint16_t idle_errors_per_ms;
    bool adapts;
    std::optional<std::size_t> idle_reads;  // of register 10 (none: however many it took)
  };
  const Case cases[] = {
      {"short cable, errors", kSarrow, {40, 41, 42, 43}, 1, true, std::nullopt},
      {"short cable, errors, second revision", kNessil2, {40, 41, 42, 43}, 3, true, std::nullopt},
      {"short cable, no errors: 20 reads", kSarrow2, {40, 41, 42, 43}, 0, false, 21},
      {"long cable: not counted", kNessil, {80, 80, 80, 80}, 5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CopperPartner partner;
    partner.gains = c.gains;
    partner.idle_errors_per_ms = c.idle_errors_per_ms;
    FitQuarn(c.device_id, partner);
    Open();
    BringUp();
    nic_->phy()->ClearLog();
    ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    ASSERT_FALSE(hw_->mac.get_link_status);
    std::size_t reads = 0;
    for (const sim::PhyAccess& access : nic_->phy()->log()) reads += !access.write && access.reg == 10 ? 1 : 0;
    if (c.idle_reads) {
      EXPECT_EQ(reads, *c.idle_reads);
    }
    EXPECT_EQ(Peek(0x1F35), c.adapts ? 0x0069 : 0x002A);
    std::uint32_t ffe = 9;
    lan1g_get_ffe_config_sarrow(hw_, &ffe);
    EXPECT_EQ(ffe, c.adapts ? 1u : 0u);

    // The cable goes: the FFE gets its default back.
    Plug(sim::CopperPartner{.link = false});
    hw_->mac.get_link_status = true;
    ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Peek(0x1F35), 0x002A);
    lan1g_get_ffe_config_sarrow(hw_, &ffe);
    EXPECT_EQ(ffe, 0u);
  }
}

TEST_F(Sarrow, TheAdaptationStatesAreTheQuarnPhysOnly) {
  FitQuarn(kSarrow2);
  Open();
  lan1g_set_dsp_config_sarrow(hw_, 2);
  lan1g_set_ffe_config_sarrow(hw_, 1);
  std::uint32_t dsp = 0;
  std::uint32_t ffe = 0;
  lan1g_get_dsp_config_sarrow(hw_, &dsp);
  lan1g_get_ffe_config_sarrow(hw_, &ffe);
  EXPECT_EQ(dsp, 2u);
  EXPECT_EQ(ffe, 1u);

  hw_->phy.type = lan1g_phy_m88;
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  TakeTrace();
  lan1g_set_dsp_config_sarrow(hw_, 0);
  lan1g_init_script_state_sarrow(hw_, true);
  dsp = 7;
  lan1g_get_dsp_config_sarrow(hw_, &dsp);
  EXPECT_EQ(dsp, 7u);
  EXPECT_EQ(hw_->chip_spec.sarrow.dsp_adjust_state, 2u);
  EXPECT_EQ(hw_->chip_spec.sarrow.run_phy_script, 0);
  using Lines = std::vector<std::string>;
  EXPECT_EQ(TakeTrace(), (Lines{"00000040 lan1g_set_dsp_config_sarrow: Supported only on Quarn (Rev 1) PHY.\n",
                                "00000040 lan1g_init_script_state_sarrow: Initialization script not necessary.\n",
                                "00000040 lan1g_get_dsp_config_sarrow: Supported only on Quarn (Rev 1) PHY.\n"}));
}

// ---- link-up information --------------------------------------------------------------------------
TEST_F(Sarrow, ADownshiftedLinkTakesItsDuplexFromThePartnersAbilities) {
  struct Case {
    const char* name;
    std::uint8_t partner_ability;
    std::uint16_t duplex;
  };
  const Case cases[] = {
      {"partner full duplex at 100", sim::kAbilityAll, 2},
      {"partner half duplex only at 100", sim::kAbility1000Full | sim::kAbility100Half | sim::kAbility10Half, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CopperPartner partner;
    partner.ability = c.partner_ability;
    partner.downshift = true;
    partner.gains = {40, 40, 40, 40};
    FitQuarn(kSarrow2, partner);
    Open();
    BringUp();
    ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    EXPECT_TRUE(hw_->phy.speed_downgraded);
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    ASSERT_EQ(lan1g_get_speed_and_duplex(hw_, &speed, &duplex), LAN1G_SUCCESS);
    EXPECT_EQ(speed, 100);
    EXPECT_EQ(duplex, c.duplex);
  }
}

TEST_F(Sarrow, ALinkWithoutAutonegotiationIsLeftToTheCaller) {
  FitQuarn(kSarrow);
  Open();
  BringUp();
  hw_->mac.autoneg = false;
  hw_->mac.get_link_status = true;
  EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_ERR_CONFIG);
  EXPECT_FALSE(hw_->mac.get_link_status);
}

// ---- D3 low-power link-up and power ---------------------------------------------------------------
TEST_F(Sarrow, D3LowPowerLinkUpInRegister20OnTheSecondRevisions) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    bool active;
    std::uint16_t advertised;
    std::int32_t smart_speed;
    std::uint32_t lplu_reg;
    std::uint16_t lplu_bit;
    bool lplu;             // the bit afterwards (it starts the other way)
    bool smart;            // register 16 bit 0x80 afterwards (it starts set)
  };
  const Case cases[] = {
      {"second revision on", kSarrow2, true, 0x2F, 0, 20, 0x0010, true, false},
      {"second revision on, 1000 only: nothing", kNessil2, true, 0x20, 0, 20, 0x0010, false, true},
      {"second revision off, smart speed off", kNessil2, false, 0x2F, 2, 20, 0x0010, false, false},
      {"second revision off, smart speed as found", kSarrow2, false, 0x2F, 0, 20, 0x0010, false, true},
      {"first revision on: register 25", kSarrow, true, 0x0F, 0, 25, 0x0004, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitQuarn(c.device_id);
    Open();
    nic_->phy()->Poke(0, static_cast<std::uint8_t>(c.lplu_reg), c.active ? 0 : c.lplu_bit);
    nic_->phy()->Poke(0, 16, 0x0080);
    hw_->phy.autoneg_advertised = c.advertised;
    hw_->phy.smart_speed = c.smart_speed;
    ASSERT_EQ(hw_->phy.ops.set_d3_lplu_state(hw_, c.active), LAN1G_SUCCESS);
    EXPECT_EQ((nic_->phy()->Peek(0, static_cast<std::uint8_t>(c.lplu_reg)) & c.lplu_bit) != 0, c.lplu);
    EXPECT_EQ((nic_->phy()->Peek(0, 16) & 0x0080) != 0, c.smart);
  }
}

TEST_F(Sarrow, PowerDownLeavesThePhyToManageabilityAndLedsSaveRegister20) {
  for (const bool manageability : {false, true}) {
    SCOPED_TRACE(manageability);
    FitQuarn(kNessil);
    Open();
    nic_->registers.Set(sim::lan1g::kManageabilityControl, manageability ? 1 : 0);
    lan1g_power_down_phy(hw_);
    std::uint16_t control = 0;
    ASSERT_EQ(lan1g_read_phy_reg(hw_, 0, &control), LAN1G_SUCCESS);
    EXPECT_EQ((control & 0x0800) != 0, !manageability);
  }

  hw_->mac.ledctl_mode1 = 0x11111111;
  hw_->mac.ledctl_default = 0x22222222;
  nic_->phy()->Poke(0, 20, 0x0C25);
  ASSERT_EQ(lan1g_setup_led(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->phy()->Peek(0, 20), 0x0C05);
  EXPECT_EQ(Register(sim::lan1g::kLedControl), 0x11111111u);
  ASSERT_EQ(lan1g_cleanup_led(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->phy()->Peek(0, 20), 0x0C25);
  EXPECT_EQ(Register(sim::lan1g::kLedControl), 0x22222222u);
}

// ---- the TTL workaround ---------------------------------------------------------------------------
TEST_F(Sarrow, TheTtlWorkaroundTogglesWhileParallelDetectionFails) {
  struct Case {
    std::uint16_t device_id;
    bool runs;
  };
  for (const Case& c : {Case{kSarrow, true}, Case{kNessil, true}, Case{kSarrow2, false}, Case{kNessil2, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    // A partner parallel detection cannot find: no link, and the fault.
    sim::CopperPartner faulty;
    faulty.parallel_detection_fault = true;
    FitQuarn(c.device_id, faulty);
    Open();
    machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
    const auto ttl_writes = [this] {
      std::vector<std::uint16_t> values;
      for (const auto& [reg, value] : PhyWrites()) {
        if (reg == 0x1F33) values.push_back(value);
      }
      nic_->phy()->ClearLog();
      return values;
    };
    // Off until a caller asks for it.
    nic_->phy()->ClearLog();
    EXPECT_EQ(lan1g_quarn_ttl_workaround_nessil(hw_), LAN1G_SUCCESS);
    EXPECT_TRUE(ttl_writes().empty());
    lan1g_set_ttl_workaround_state_sarrow(hw_, true);
    EXPECT_EQ(lan1g_ttl_workaround_enabled_sarrow(hw_), c.runs);

    for (int i = 0; i < 12; ++i) ASSERT_EQ(lan1g_quarn_ttl_workaround_nessil(hw_), LAN1G_SUCCESS);
    const std::vector<std::uint16_t> toggles = {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 2};
    EXPECT_EQ(ttl_writes(), c.runs ? toggles : std::vector<std::uint16_t>{});
    if (c.runs) {
      EXPECT_EQ(Peek(0x1F33), 2);
    }

    // A partner that links: the setting goes back to 0 once, then stays.
    Plug(sim::CopperPartner{});
    ASSERT_EQ(lan1g_quarn_ttl_workaround_nessil(hw_), LAN1G_SUCCESS);
    ASSERT_EQ(lan1g_quarn_ttl_workaround_nessil(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(ttl_writes(), c.runs ? std::vector<std::uint16_t>{0} : std::vector<std::uint16_t>{});

    // No link and no fault: nothing starts.
    Plug(sim::CopperPartner{.link = false});
    ASSERT_EQ(lan1g_quarn_ttl_workaround_nessil(hw_), LAN1G_SUCCESS);
    EXPECT_TRUE(ttl_writes().empty());
  }
}

// ---- the nessil's transmit FIFO -------------------------------------------------------------------
TEST_F(Sarrow, TheNessilResetsItsTransmitFifoBeforeAFrameCouldWrapIt) {
  constexpr std::uint32_t kTctl = 0x0400;
  constexpr std::uint32_t kFifoPointers[] = {0x3410, 0x3418, 0x3420, 0x3428};  // head, tail, saved head, saved tail
  struct Case {
    const char* name;
    std::uint16_t length;
    std::uint32_t fill;
    bool busy;  // the FIFO tail ahead of its head
    std::int32_t status;
    bool reset;  // the pointers moved to the FIFO's start
  };
  // The model's FIFO: 16 KB from 6 KB (0x1800).
  const Case cases[] = {
      {"977 bytes fill 1008: never, busy or not", 977, 16384, true, LAN1G_SUCCESS, false},
      {"993 bytes fill 1024, with room", 993, 16351, true, LAN1G_SUCCESS, false},
      {"993 bytes at the end, busy", 993, 16352, true, LAN1G_ERR_TX_FIFO, false},
      {"993 bytes at the end, idle", 993, 16352, false, LAN1G_SUCCESS, true},
  };
  FitQuarn(kNessil);
  Open();
  BringUp();
  EXPECT_EQ(hw_->chip_spec.sarrow.fifo_start, 0x1800u);
  EXPECT_EQ(hw_->chip_spec.sarrow.fifo_bytes, 16384u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->chip_spec.sarrow.fifo_fill_bytes = c.fill;
    nic_->registers.Set(kTctl, 0x0000010A);
    for (const std::uint32_t reg : kFifoPointers) nic_->registers.Set(reg, 0x2000);
    if (c.busy) nic_->registers.Set(0x3418, 0x2400);
    nic_->registers.log.clear();

    EXPECT_EQ(lan1g_fifo_workaround_nessil(hw_, c.length), c.status);
    bool disabled = false;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == kTctl && access.value == 0x00000108) disabled = true;
    }
    EXPECT_EQ(disabled, c.reset) << "transmit stopped while the pointers move";
    EXPECT_EQ(Register(kTctl), 0x0000010Au);
    for (const std::uint32_t reg : kFifoPointers) {
      const std::uint32_t before = c.busy && reg == 0x3418 ? 0x2400 : 0x2000;
      EXPECT_EQ(Register(reg), c.reset ? 0x1800u : before) << std::hex << reg;
    }
    EXPECT_EQ(hw_->chip_spec.sarrow.fifo_fill_bytes, c.reset ? 0u : c.fill);
  }

  // Queued frames count in 16-byte units with their header, wrapping once;
  // a reset empties the count.
  hw_->chip_spec.sarrow.fifo_fill_bytes = 0;
  lan1g_update_tx_fifo_head_nessil(hw_, 977);
  EXPECT_EQ(hw_->chip_spec.sarrow.fifo_fill_bytes, 1008u);
  lan1g_update_tx_fifo_head_nessil(hw_, 16384);
  EXPECT_EQ(hw_->chip_spec.sarrow.fifo_fill_bytes, 1008u + 16400u - 16384u);
  ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_->chip_spec.sarrow.fifo_fill_bytes, 0u);

  // The other types have no such FIFO.
  FitQuarn(kNessil2);
  Open();
  hw_->chip_spec.sarrow.fifo_fill_bytes = 16384;
  nic_->registers.Set(0x3418, 0x2400);
  EXPECT_EQ(lan1g_fifo_workaround_nessil(hw_, 1500), LAN1G_SUCCESS);
  lan1g_update_tx_fifo_head_nessil(hw_, 1500);
  EXPECT_EQ(hw_->chip_spec.sarrow.fifo_fill_bytes, 16384u);
  EXPECT_EQ(Register(0x3418), 0x2400u);
}

}  // namespace
