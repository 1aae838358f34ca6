// The chipset-integrated family on the simulated chipset controller: set-up
// by type, the PHY type by identifier, the bring-up of a PHY that may be
// silent on MDIO (LANPHYPC toggle, firmware blocking it), the software
// flag, the MAC reset with and without PHY resets and the post-reset chain
// (port control bit, LCD configuration from the NVM, SMBus address, OEM
// bits, EMI writes, the receive-address CRC word).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "support/baltreelan_fixture.h"
#include "support/controller_fixture.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_baltreelan.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g.h"

namespace lan1g_test {
namespace {

// ---- set-up -------------------------------------------------------------------------------

TEST_F(Baltreelan, SetUpByType) {
  const struct Case {
    Fit fit;
    lan1g_mac_type type;
    std::uint16_t receive_addresses;
    lan1g_phy_type phy;
    bool strell;  // the later generation's operations
  } cases[] = {
      {{0x1132, lan1g_phy::kQuarn3, LAN1G_PHY_ID_QUARN3}, lan1g_baltreelan, 6, lan1g_phy_quarn3, false},
      {{0x1140, lan1g_phy::kVexa, LAN1G_PHY_ID_VEXA_3}, lan1g_baltreelan_2, 7, lan1g_phy_vexa, false},
      {{0x1150, lan1g_phy::kGrunde, LAN1G_PHY_ID_GRUNDE}, lan1g_tollandlan, 7, lan1g_phy_grunde, false},
      {{0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_2}, lan1g_strelllan, 7, lan1g_phy_kestow, true},
      {{0x1170, lan1g_phy::kLindle, LAN1G_PHY_ID_LINDLE}, lan1g_strell2lan, 5, lan1g_phy_lindle, true},
      {{0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY}, lan1g_strell_yorvel, 12, lan1g_phy_ambry, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fit.device_id);
    ASSERT_EQ(SetUp(c.fit), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.mac.type, c.type);
    EXPECT_EQ(hw_.mac.rar_entry_count, c.receive_addresses);
    EXPECT_EQ(hw_.mac.mta_reg_count, 32);
    EXPECT_EQ(hw_.phy.type, c.phy);
    EXPECT_EQ(hw_.phy.id, c.fit.phy_id);
    EXPECT_EQ(hw_.phy.ops.acquire, lan1g_acquire_swflag_baltreelan);
    EXPECT_EQ(hw_.mac.ops.reset_hw, lan1g_reset_hw_baltreelan);
    EXPECT_EQ(hw_.mac.ops.check_mng_mode,
              c.strell ? lan1g_check_mng_mode_strelllan : lan1g_check_mng_mode_baltreelan);
    EXPECT_EQ(hw_.phy.ops.read_reg == lan1g_read_phy_reg_dresk, c.strell);
    EXPECT_EQ(hw_.chip_spec.baltreelan.pvln_lock_loss_workaround, c.type == lan1g_baltreelan);
  }
}

TEST_F(Baltreelan, AnIdentifierOfNoPhyOfTheTypeIsAPhyError) {
  // An m88 identifier is known to the table but pairs with neither generation.
  for (const Fit& fit : {Fit{0x1141, lan1g_phy::kVexa, LAN1G_PHY_ID_M88_C20},
                         Fit{0x1161, lan1g_phy::kKestow, LAN1G_PHY_ID_M88_C20},
                         Fit{0x1181, lan1g_phy::kAmbry, 0x01549990}}) {
    SCOPED_TRACE(fit.device_id);
    EXPECT_EQ(SetUp(fit), LAN1G_ERR_PHY);
  }
}

TEST_F(Baltreelan, TheAddressScanIsRetriedOnTheGrundePaths) {
  ASSERT_EQ(SetUp({0x1141, lan1g_phy::kVexa, LAN1G_PHY_ID_VEXA_2}), LAN1G_SUCCESS);
  // One whole failed scan of addresses 0-7 with the PHY held in reset...
  Phy().SetResetLine(true);
  hw_.phy.ops.read_reg = lan1g_read_phy_reg_quarn;
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_NE(lan1g_probe_phy_address(&hw_), LAN1G_SUCCESS);
  const std::uint64_t scan = machine_.clock.Now() - before;
  // ...then a PHY that leaves reset only after the first scan of the set-up.
  machine_.clock.At(machine_.clock.Now() + scan + scan / 16, [this] { Phy().SetResetLine(false); });
  HwlSetDebugMask(LAN1G_TRACE_DIAG);

  EXPECT_EQ(lan1g_init_phy_params_baltreelan(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.phy.ops.read_reg, lan1g_read_phy_reg_grunde);
  EXPECT_EQ(hw_.phy.type, lan1g_phy_vexa);
  EXPECT_TRUE(Traced("Cannot determine PHY addr").empty());

  // Nothing on the bus at all: both scans fail.
  model_->mdio.Detach(1);
  model_->mdio.Detach(2);
  EXPECT_EQ(lan1g_init_phy_params_baltreelan(&hw_), LAN1G_ERR_PHY_TYPE);
  EXPECT_EQ(Traced("Cannot determine PHY addr. Erroring out\n").size(), 1u);
}

// ---- PHY bring-up -------------------------------------------------------------------------

TEST_F(Baltreelan, BringUp) {
  const struct Case {
    const char* name;
    Fit fit;
    std::int32_t status;
    std::uint32_t toggles;
    bool blocked_trace;
  } cases[] = {
      {"type 24 answering at once", {0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY}, LAN1G_SUCCESS, 0, false},
      {"type 24 silent", {0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY, kAllowed, true, false}, LAN1G_SUCCESS, 1,
       false},
      {"type 24 silent, toggle blocked", {0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY, 0, true, false},
       LAN1G_ERR_PHY, 0, true},
      {"type 24 silent until slow mode", {0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY, kAllowed, true, true},
       LAN1G_SUCCESS, 0, false},
      {"type 23 silent", {0x1170, lan1g_phy::kLindle, LAN1G_PHY_ID_LINDLE, kAllowed, true, false}, LAN1G_SUCCESS, 1,
       false},
      {"type 23 silent, toggle blocked", {0x1170, lan1g_phy::kLindle, LAN1G_PHY_ID_LINDLE, kFwsmValid, true, false},
       LAN1G_ERR_PHY, 0, true},
      {"type 22 without firmware", {0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_1, kAllowed, true, false},
       LAN1G_SUCCESS, 1, false},
      {"type 22, toggle blocked", {0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_1, 0}, LAN1G_ERR_PHY, 0, true},
      // Valid firmware: no test, no toggle, only the reset (the PHY then
      // answers once set-up turns slow MDIO on).
      {"type 22 with firmware", {0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_1, kFirmwareAllows, true, true},
       LAN1G_SUCCESS, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    EXPECT_EQ(SetUp(c.fit), c.status);
    EXPECT_EQ(model_->lanphypc_toggles, c.toggles);
    EXPECT_EQ(Traced("Required LANPHYPC toggle blocked by Warden\n").size(), c.blocked_trace ? 1u : 0u);
    if (c.status == LAN1G_SUCCESS) {
      EXPECT_EQ(hw_.phy.id, c.fit.phy_id);
    }
    if (c.status == LAN1G_SUCCESS) {
      EXPECT_EQ(model_->registers.Value(reg::kExtendedControl) & kForceSmbus, 0u);
    }
    EXPECT_EQ(model_->registers.Value(reg::kExtConfigControl) & reg::kSoftwareFlag, 0u);
  }
}

TEST_F(Baltreelan, Type24PhyThatAnswersIsUnblockedWithoutAToggle) {
  ASSERT_EQ(SetUp({0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY}), LAN1G_SUCCESS);
  // As a later bring-up finds it: the PHY's bit 0 of 769.23 and extended
  // control bit 11 set.
  Phy().Poke(769, 23, 0x0021, 1);
  model_->registers.SetBits(reg::kExtendedControl, kForceSmbus);
  Phy().ClearLog();
  const std::uint32_t resets = model_->phy_resets;
  ASSERT_EQ(lan1g_init_phy_workarounds_strelllan(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(model_->lanphypc_toggles, 0u);
  // 769.23 written without bit 0 before the PHY reset.
  const std::vector<sim::PhyAccess> writes = PhyWrites();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), (sim::PhyAccess{.write = true, .address = 1, .reg = 23, .page = 769, .value = 0x0020}));
  EXPECT_EQ(model_->registers.Value(reg::kExtendedControl) & kForceSmbus, 0u);
  EXPECT_EQ(model_->phy_resets, resets + 1);
}

TEST_F(Baltreelan, ABringUpOfType23WithoutFirmwareUngatesTheConfiguration) {
  ASSERT_EQ(SetUp({0x1170, lan1g_phy::kLindle, LAN1G_PHY_ID_LINDLE, kAllowed}), LAN1G_SUCCESS);
  std::vector<std::uint32_t> gates;
  model_->registers.log.clear();
  ASSERT_EQ(lan1g_init_phy_workarounds_strelllan(&hw_), LAN1G_SUCCESS);
  for (const sim::RegisterAccess& access : model_->registers.log) {
    if (access.write && access.offset == reg::kExtConfigControl && (access.value & reg::kSoftwareFlag) == 0) {
      gates.push_back(static_cast<std::uint32_t>(access.value & 0x80));
    }
  }
  EXPECT_EQ(gates.front(), 0x80u);
  EXPECT_EQ(gates.back(), 0u);
}

// ---- software flag ------------------------------------------------------------------------

TEST_F(Baltreelan, SoftwareFlag) {
  ASSERT_EQ(SetUp({0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_1}), LAN1G_SUCCESS);
  HwlSetDebugMask(LAN1G_TRACE_DIAG);

  ASSERT_EQ(lan1g_acquire_swflag_baltreelan(&hw_), LAN1G_SUCCESS);
  EXPECT_NE(model_->registers.Value(reg::kExtConfigControl) & reg::kSoftwareFlag, 0u);
  lan1g_release_swflag_baltreelan(&hw_);
  EXPECT_EQ(model_->registers.Value(reg::kExtConfigControl) & reg::kSoftwareFlag, 0u);
  lan1g_release_swflag_baltreelan(&hw_);
  EXPECT_EQ(Traced("Semaphore unexpectedly released by sw/fw/hw\n").size(), 1u);
  EXPECT_EQ(Traced("Shared code requesting mutex acquire, we ignore").size(), 1u);
  EXPECT_EQ(Traced("Shared code requesting mutex release, we ignore").size(), 2u);

  // Held by firmware: 100 ms of polls.
  ClearTrace();
  model_->firmware.holds_software_flag = true;
  model_->Apply();
  std::uint64_t start = Milliseconds();
  EXPECT_EQ(lan1g_acquire_swflag_baltreelan(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_EQ(Milliseconds() - start, 100u);
  EXPECT_EQ(Traced("SW has already locked the resource.\n").size(), 1u);
  EXPECT_EQ(Traced("Shared code requesting mutex release, we ignore").size(), 1u);

  // Never reads back: a second of polls, the value it saw in the trace,
  // the flag written clear.
  ClearTrace();
  model_->firmware.holds_software_flag = false;
  model_->firmware.refuses_software_flag = true;
  model_->firmware.firmware_semaphore = 0x8040;
  model_->Apply();
  model_->registers.Set(reg::kExtConfigControl, 0x00120001);
  model_->registers.log.clear();
  start = Milliseconds();
  EXPECT_EQ(lan1g_acquire_swflag_baltreelan(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_EQ(Milliseconds() - start, 1000u);
  EXPECT_EQ(Traced("Failed to acquire the semaphore, FW or HW has it: FWSM=0x00008040 EXTCNF_CTRL=0x00120001)\n")
                .size(),
            1u);
  EXPECT_EQ(model_->registers.log.back().offset, reg::kExtConfigControl);
  EXPECT_TRUE(model_->registers.log.back().write);
  EXPECT_EQ(model_->registers.log.back().value, 0x00120001u);
}

// ---- reset and the post-reset chain -------------------------------------------------------

TEST_F(Baltreelan, ResetOfAStrelllanRunsThePostResetChain) {
  ASSERT_EQ(SetUp({0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_2, kAllowed}), LAN1G_SUCCESS);
  Nvm(0x1B, 0x0001);
  Phy().Poke(769, 17, 0xAB10, 1);
  Phy().ClearLog();
  const std::uint32_t resets = model_->phy_resets;
  ASSERT_EQ(lan1g_reset_hw_baltreelan(&hw_), LAN1G_SUCCESS);
  EXPECT_TRUE(hw_.chip_spec.baltreelan.nvm_k1_enabled);
  EXPECT_EQ(model_->device_resets, 1u);
  EXPECT_EQ(model_->phy_resets, resets + 1);
  // The port control register keeps its low byte without bit 4.
  EXPECT_EQ(Phy().Peek(769, 17, 1), 0x0000);
  EXPECT_EQ(model_->registers.Value(reg::kReceiveAddressCrc), 0x65656565u);
  EXPECT_EQ(model_->registers.Value(0x3004) & 0x50000u, 0x50000u);
  // Bits 9 and 10 of status are consumed.
  EXPECT_EQ(lan1g_read_reg(&hw_, LAN1G_STATUS) & 0x600u, 0u);
}

// With neither bank of the flash signed valid there is no NVM: the
// configuration-done step says so and fails.
TEST_F(Baltreelan, ConfigurationDoneWithoutAValidBankIsAConfigurationError) {
  ASSERT_EQ(SetUp({0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_2, kAllowed}), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_get_cfg_done_baltreelan(&hw_), LAN1G_SUCCESS);
  // Bank 0 (the region's first sector, 0x1000) loses its signature byte.
  model_->chipset_flash()->image()[0x1000 + 0x27] = 0xFF;
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  ClearTrace();
  EXPECT_EQ(lan1g_get_cfg_done_baltreelan(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_EQ(Traced("EEPROM not present").size(), 1u);
}

TEST_F(Baltreelan, ResetWhileFirmwareBlocksPhyResetsIsAMacResetOnly) {
  ASSERT_EQ(SetUp({0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_2, kAllowed}), LAN1G_SUCCESS);
  model_->firmware.firmware_semaphore = kFwsmValid;
  model_->Apply();
  Phy().ClearLog();
  const std::uint32_t resets = model_->phy_resets;
  ASSERT_EQ(lan1g_reset_hw_baltreelan(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(model_->device_resets, 1u);
  EXPECT_EQ(model_->phy_resets, resets);
  EXPECT_TRUE(Phy().log().empty());
  EXPECT_EQ(model_->registers.Value(reg::kReceiveAddressCrc), 0x65656565u);
}

TEST_F(Baltreelan, ResetOfType23LoadsTheLcdConfigurationAndTheOemBits) {
  ASSERT_EQ(SetUp({0x1170, lan1g_phy::kLindle, LAN1G_PHY_ID_LINDLE, kFirmwareAllows}), LAN1G_SUCCESS);
  // Region at word 0x40 (pointer 0x20), four entries: a page-0 register, a
  // page switch to 769, a register of it, and 778.
  model_->chipset = {.extcnf = 0x00200000, .lcd_size = 0x00040000, .switches = 0x08000000, .smbus = 0x00A40000,
                     .phy_control = 0x00000042};
  const std::uint16_t region[] = {0x1234, 0x0014, 769 << 5, 0x001F, 0x5678, 0x0012, 0x9ABC, 0x0013};
  for (std::uint16_t i = 0; i < 8; ++i) Nvm(static_cast<std::uint16_t>(0x40 + i), region[i]);
  Phy().ClearLog();
  ASSERT_EQ(lan1g_reset_hw_baltreelan(&hw_), LAN1G_SUCCESS);

  EXPECT_EQ(Phy().Peek(0, 20, 2), 0x1234);
  EXPECT_EQ(Phy().Peek(769, 18, 1), 0x5678);
  EXPECT_EQ(Phy().Peek(769, 19, 1), 0x9ABC);
  // SMBus address 0x52 from 0x000C, bits 7 and 9; the LED control word.
  EXPECT_EQ(Page768(26) & 0x02FF, 0x02D2);
  EXPECT_EQ(Page768(30), model_->registers.Value(reg::kLedControl) & 0xFFFF);
  // OEM bits: gigabit disable and low-power link-up from 0x0F10, and the
  // restart since PHY resets are allowed.
  EXPECT_EQ(Page768(25), 0x0444);
  // The EMI write that ends the chain: address 0x4805, data 0x1387.
  const std::vector<sim::PhyAccess> writes = PhyWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2].value, 0x4805);
  EXPECT_EQ(writes.back().value, 0x1387);
  EXPECT_EQ(writes.back().reg, 17);
}

TEST_F(Baltreelan, KestowWorkaroundsOfTheFirstRevisions) {
  ASSERT_EQ(SetUp({0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_3 | 1}), LAN1G_SUCCESS);
  ASSERT_EQ(hw_.phy.revision, 1u);
  hw_.revision_id = 2;
  const std::uint64_t software_resets = Phy().counters().software_resets;
  ASSERT_EQ(lan1g_dresk_phy_workarounds_baltreelan(&hw_), LAN1G_SUCCESS);
  const auto wrote = [this](std::uint8_t address, std::uint16_t page, std::uint8_t reg, std::uint16_t value) {
    const sim::PhyAccess wanted{.write = true, .address = address, .reg = reg, .page = page, .value = value};
    for (const sim::PhyAccess& access : PhyWrites()) {
      if (access == wanted) return true;
    }
    return false;
  };
  EXPECT_TRUE(wrote(1, 769, 25, 0x4431));
  EXPECT_TRUE(wrote(1, 770, 16, 0xA204));
  EXPECT_EQ(Phy().DebugRegister(0x69 & 0x3F), 0x66C0);
  EXPECT_EQ(Phy().DebugRegister(0x5E & 0x3F), 0xFFFF);
  EXPECT_EQ(Phy().counters().software_resets, software_resets + 1);
  EXPECT_TRUE(wrote(2, 0, 0, 0x3140));
  // The chain ends with the EMI write 0x0887 = 0x0034.
  const std::vector<sim::PhyAccess> writes = PhyWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2].value, 0x0887);
  EXPECT_EQ(writes.back().value, 0x0034);
}

TEST_F(Baltreelan, LcdConfigurationWithoutLengthOrEnableTouchesNoPhyRegister) {
  const struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t lcd_size;
    std::uint32_t switches;
  } cases[] = {
      {"length 0", 0x1180, 0x00000000, 0x08000000},
      {"not enabled", 0x1180, 0x00040000, 0x00000001},
      {"a type without it", 0x1150, 0x00040000, 0x08000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetUp({c.device_id, c.device_id == 0x1150 ? lan1g_phy::kGrunde : lan1g_phy::kAmbry,
                     c.device_id == 0x1150 ? LAN1G_PHY_ID_GRUNDE : LAN1G_PHY_ID_AMBRY}),
              LAN1G_SUCCESS);
    model_->registers.Set(reg::kExtConfigSize, c.lcd_size);
    model_->registers.Set(reg::kConfigSwitches, c.switches);
    model_->registers.Set(reg::kExtConfigControl, 0x00200000);
    Phy().ClearLog();
    EXPECT_EQ(lan1g_sw_lcd_config_baltreelan(&hw_), LAN1G_SUCCESS);
    EXPECT_TRUE(Phy().log().empty());
  }
}

TEST_F(Baltreelan, AnLcdRegionBeyondTheNvmEndsWithAnNvmError) {
  ASSERT_EQ(SetUp({0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY}), LAN1G_SUCCESS);
  model_->registers.Set(reg::kExtConfigSize, 0x00FF0000);
  model_->registers.Set(reg::kConfigSwitches, 0x08000000);
  model_->registers.Set(reg::kExtConfigControl, 0x0FFF0000);  // word 0x1FFE
  EXPECT_EQ(lan1g_sw_lcd_config_baltreelan(&hw_), LAN1G_ERR_NVM);
}

TEST_F(Baltreelan, SmbusAddressOnAmbryKeepsTheFrequencyBitsWhenTheSourceHasNone) {
  const struct Case {
    std::uint32_t source;   // 0x000C
    std::uint16_t before;   // 768.26
    std::uint16_t after;
    bool unsupported;
  } cases[] = {
      {0x00060000, 0x1100, 0x1383, true},   // frequency 0: bits 8 and 12 kept
      {0x00062000, 0x1000, 0x0383, false},  // frequency 2: f = 1, bit 8
      {0x00063000, 0x0100, 0x1283, false},  // frequency 3: f = 2, bit 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    ASSERT_EQ(SetUp({0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY}), LAN1G_SUCCESS);
    model_->registers.Set(reg::kSmbusSource, c.source);
    Phy().Poke(0, 26, c.before, 1);
    ASSERT_EQ(hw_.phy.ops.acquire(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_write_smbus_addr(&hw_), LAN1G_SUCCESS);
    hw_.phy.ops.release(&hw_);
    EXPECT_EQ(Page768(26), c.after);
    EXPECT_EQ(Traced("Unsupported SMB frequency in PHY\n").size(), c.unsupported ? 1u : 0u);
  }
}

TEST_F(Baltreelan, InitialisationOfAStrellYorvel) {
  ASSERT_EQ(SetUp({0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY}), LAN1G_SUCCESS);
  model_->registers.Set(reg::kMulticastTable + 4, 0xFFFFFFFF);
  (void)lan1g_init_hw_baltreelan(&hw_);
  EXPECT_EQ(model_->registers.Value(reg::kMulticastTable + 4), 0u);
  EXPECT_NE(model_->registers.Value(reg::kControl) & 0x80000u, 0u);
  EXPECT_NE(model_->registers.Value(0x100C) & 0x10000u, 0u);
  EXPECT_EQ(model_->registers.Value(reg::kExtendedControl) & 0x520000u, 0x520000u);
  EXPECT_EQ(model_->registers.Value(reg::kTxDescriptorControl) & 0x013F003Fu, 0x0101001Fu);
}

// ---- through the adapter module --------------------------------------------------------------

class BaltreelanModule : public ControllerTest {};

TEST_F(BaltreelanModule, ASilentPhyOpensAndIsReadUnderTheSoftwareFlag) {
  Fit(0x1182);
  nic_->UsePhy(lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY, 1, sim::CopperPartner{}).silent = true;
  nic_->phy()->slow_mode_wakes = false;
  nic_->firmware.firmware_semaphore = kFwsmResetAllowed;
  nic_->Apply();
  Open();
  EXPECT_EQ(hw_->mac.type, lan1g_strell_yorvel);
  EXPECT_EQ(hw_->phy.type, lan1g_phy_ambry);
  EXPECT_EQ(nic_->lanphypc_toggles, 1u);
  EXPECT_EQ(hw_->phy.ops.acquire, lan1g_acquire_swflag_baltreelan_jx);

  nic_->registers.log.clear();
  std::uint16_t high = 0;
  ASSERT_EQ(HwlReadPhyRegister16(adapter_, 2, &high), HWL_SUCCESS);
  EXPECT_EQ(high, LAN1G_PHY_ID_AMBRY >> 16);
  // The flag set before the access and cleared after it.
  std::vector<std::uint32_t> flag;
  for (const sim::RegisterAccess& access : nic_->registers.log) {
    if (access.write && access.offset == reg::kExtConfigControl) {
      flag.push_back(static_cast<std::uint32_t>(access.value & reg::kSoftwareFlag));
    }
  }
  EXPECT_EQ(flag, (std::vector<std::uint32_t>{reg::kSoftwareFlag, 0}));
}

}  // namespace
}  // namespace lan1g_test
