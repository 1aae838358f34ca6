// The server family (MAC types 25-29) on the simulated controller, opened
// through the library with its gigabit module: the receive-address
// and unicast tables by type, media detection from the link mode and an SFP
// module's codes, the SGMII PHY found over I2C, MDICNFG from the function's
// NVM section, an unknown PHY refused, and the firmware-shared semaphore
// against a firmware that holds its bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/lan1g/lan1g_i2c.h"
#include "shared/lan1g/lan1g_mac_generic.h"
#include "shared/lan1g/lan1g_mbx.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "shared/lan1g/lan1g_pellam.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/controller_fixture.h"

namespace {

using sim::Lan1gLinkMode;
using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;

constexpr std::uint16_t kPellam = 0x1190;
constexpr std::uint16_t kCalbrin = 0x11A0;
constexpr std::uint16_t kTrevant = 0x11B0;
constexpr std::uint16_t kTamsin = 0x11C0;
constexpr std::uint16_t kWexley = 0x11D0;

constexpr std::uint32_t kM88Id = 0x01410CC0;

constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kLinkModeMask = 0x00C00000;
constexpr std::uint32_t kLinkModeSgmii = 0x00800000;
constexpr std::uint32_t kLinkModeSerdes = 0x00C00000;
constexpr std::uint32_t kI2cEnable = 0x02000000;
constexpr std::uint32_t kMdiConfig = 0x0E04;

// SFP identification bytes.
constexpr std::uint8_t kSfp = 0x03;
constexpr std::uint8_t k1000BaseT = 0x08;
constexpr std::uint8_t k100BaseFx = 0x20;
constexpr std::uint8_t k1000BaseLx = 0x02;

class Pellam : public lan1g_test::ControllerTest {
 protected:
  // A controller of `device_id` with a 256-word image (the words given set)
  // and, unless `phy_kind` is empty, a PHY at `phy_address` with a partner.
  void FitServer(std::uint16_t device_id, const PhyKind* phy_kind, std::uint32_t phy_id,
                 std::uint8_t phy_address = 1, std::vector<std::pair<std::uint16_t, std::uint16_t>> words = {}) {
    std::vector<std::uint16_t> image = lan1g_test::NvmImage();
    image.resize(256, 0xFFFF);
    for (const auto& [offset, value] : words) image[offset] = value;
    Fit(device_id, image, 8);
    if (phy_kind) {
      nic_->UsePhy(*phy_kind, phy_id, phy_address, sim::CopperPartner{});
      nic_->copper = true;
    }
  }
  // The internal PHY each type carries.
  void FitInternal(std::uint16_t device_id) {
    const bool trevant_phy = device_id >= kTrevant;
    FitServer(device_id, trevant_phy ? &lan1g_phy::kTrevant : &lan1g_phy::kQuarn3,
              trevant_phy ? LAN1G_PHY_ID_TREVANT : LAN1G_PHY_ID_QUARN3);
  }

  std::size_t Accesses(std::uint32_t offset, std::optional<bool> write = std::nullopt) const {
    return static_cast<std::size_t>(
        std::count_if(nic_->registers.log.begin(), nic_->registers.log.end(), [&](const sim::RegisterAccess& a) {
          return a.offset == offset && (!write || a.write == *write);
        }));
  }
  std::vector<std::uint64_t> Written(std::uint32_t offset) const {
    std::vector<std::uint64_t> values;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.offset == offset && a.write) values.push_back(a.value);
    }
    return values;
  }
  static bool Traced(const std::vector<std::string>& trace, const std::string& text) {
    return std::any_of(trace.begin(), trace.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

// ---- set-up -------------------------------------------------------------------------------------
TEST_F(Pellam, TablesAndOperationsByType) {
  struct Case {
    std::uint16_t device_id;
    std::uint16_t rar;
    std::uint16_t uta;
    lan1g_phy_type phy;
    std::int32_t (*reset)(lan1g_hw*);
    std::int32_t (*validate)(lan1g_hw*);
  };
  const Case cases[] = {
      {kPellam, 16, 0, lan1g_phy_quarn3, lan1g_reset_hw_pellam, lan1g_validate_nvm_checksum_generic},
      {kCalbrin, 24, 128, lan1g_phy_quarn3, lan1g_reset_hw_pellam, lan1g_validate_nvm_checksum_generic},
      {kTrevant, 24, 128, lan1g_phy_trevant, lan1g_reset_hw_trevant, lan1g_validate_nvm_checksum_trevant},
      {kTamsin, 32, 128, lan1g_phy_trevant, lan1g_reset_hw_trevant, lan1g_validate_nvm_checksum_tamsin},
      {kWexley, 32, 128, lan1g_phy_trevant, lan1g_reset_hw_trevant, lan1g_validate_nvm_checksum_tamsin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.device_id));
    FitInternal(c.device_id);
    Open();
    EXPECT_EQ(hw_->mac.rar_entry_count, c.rar);
    EXPECT_EQ(hw_->mac.uta_reg_count, c.uta);
    EXPECT_EQ(hw_->mac.mta_reg_count, 128);
    EXPECT_EQ(hw_->phy.media_type, lan1g_media_type_copper);
    EXPECT_EQ(hw_->phy.type, c.phy);
    EXPECT_EQ(hw_->phy.addr, 1u);
    EXPECT_EQ(hw_->mac.ops.reset_hw, c.reset);
    EXPECT_EQ(hw_->nvm.ops.validate_checksum, c.validate);
    EXPECT_EQ(hw_->nvm.word_size, 256);
    EXPECT_EQ(hw_->nvm.ops.read, lan1g_read_nvm_eerd);
    EXPECT_EQ(hw_->mac.ops.setup_media_link, lan1g_setup_copper_link_pellam);
    EXPECT_EQ(hw_->phy.ops.read_i2c_byte, lan1g_read_i2c_byte_generic);
    EXPECT_EQ(hw_->mbx.ops.init_params, lan1g_init_mbx_params_pf);
    EXPECT_FALSE(hw_->chip_spec.pellam.sgmii_active);
    EXPECT_EQ(Register(kExtendedControl) & kI2cEnable, 0u) << "no SGMII, no I2C";
  }

  // The integrated-NVM types run the same MAC set-up and keep 16 entries.
  for (const lan1g_mac_type type : {lan1g_fennick, lan1g_wrenby}) {
    hw_->mac.type = type;
    hw_->chip_spec.pellam.semaphore_clear_pending = false;
    ASSERT_EQ(lan1g_init_mac_params_pellam(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->mac.rar_entry_count, 16);
    EXPECT_EQ(hw_->mac.uta_reg_count, 128);
    EXPECT_TRUE(hw_->chip_spec.pellam.semaphore_clear_pending);
  }
}

// An identifier the family does not take (an m88 of another family) stops
// the set-up (the module's open goes on without it).
TEST_F(Pellam, UnknownPhyIsRefused) {
  FitServer(kCalbrin, &lan1g_phy::kM88, 0x01410C20);
  Open();
  EXPECT_EQ(SetUpAgain(), LAN1G_ERR_PHY);
}

// ---- media ----------------------------------------------------------------------------------------
TEST_F(Pellam, SfpModuleDecidesTheMedia) {
  struct Case {
    const char* name;
    Lan1gLinkMode mode;
    std::optional<std::uint8_t> identifier;  // none: no module
    std::uint8_t ethernet;
    lan1g_media_type media;
    bool sgmii;
    bool present;
    std::uint32_t link_mode_after;
  };
  const Case cases[] = {
      {"1000BASE-T: SGMII copper", Lan1gLinkMode::kSerdes, kSfp, k1000BaseT, lan1g_media_type_copper, true, true,
       kLinkModeSgmii},
      {"100BASE-FX: SerDes behind SGMII", Lan1gLinkMode::kSerdes, kSfp, k100BaseFx,
       lan1g_media_type_internal_serdes, true, true, kLinkModeSerdes},
      {"1000BASE-LX: SerDes", Lan1gLinkMode::kSgmii, kSfp, k1000BaseLx, lan1g_media_type_internal_serdes, false,
       true, kLinkModeSerdes},
      {"identifier 1: the link mode's default", Lan1gLinkMode::kSerdes, 0x01, k1000BaseT,
       lan1g_media_type_internal_serdes, false, false, kLinkModeSerdes},
      {"no module: the link mode's default", Lan1gLinkMode::kSerdes, std::nullopt, 0,
       lan1g_media_type_internal_serdes, false, false, kLinkModeSerdes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copper module brings its PHY on the I2C bus.
    FitServer(kCalbrin, c.media == lan1g_media_type_copper ? &lan1g_phy::kM88 : nullptr, kM88Id,
              3);
    nic_->link_mode = c.mode;
    if (c.identifier) nic_->UseSfp(*c.identifier, c.ethernet);
    nic_->Apply();
    Open();
    EXPECT_EQ(hw_->phy.media_type, c.media);
    EXPECT_EQ(hw_->chip_spec.pellam.sgmii_active, c.sgmii);
    EXPECT_EQ(hw_->chip_spec.pellam.sfp_module_present, c.present);
    EXPECT_EQ(Register(kExtendedControl) & kLinkModeMask, c.link_mode_after);
    EXPECT_EQ(hw_->phy.type, c.media == lan1g_media_type_copper ? lan1g_phy_m88 : lan1g_phy_none);
  }

  // Without a module the identifier is tried three times, 100 ms apart;
  // identifier 1 answers at once and is not an error.
  nic_->i2c_transfers.clear();
  std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_get_media_type_pellam(hw_), LAN1G_ERR_PHY);
  EXPECT_GE(machine_.clock.Now() - before, 300 * sim::kMillisecond);
  EXPECT_EQ(nic_->i2c_transfers.size(), 3u);
  FitServer(kCalbrin, &lan1g_phy::kM88, kM88Id, 3);
  nic_->link_mode = Lan1gLinkMode::kSgmii;
  nic_->UseSfp(0x01, k1000BaseT);
  nic_->Apply();
  Open();
  before = machine_.clock.Now();
  EXPECT_EQ(lan1g_get_media_type_pellam(hw_), LAN1G_SUCCESS);
  EXPECT_LT(machine_.clock.Now() - before, 100 * sim::kMillisecond);
  EXPECT_EQ(hw_->phy.media_type, lan1g_media_type_copper) << "SGMII mode falls back to copper";
  EXPECT_TRUE(hw_->chip_spec.pellam.sgmii_active);
}

// ---- the SGMII PHY ----------------------------------------------------------------------------------
TEST_F(Pellam, SgmiiPhyIsFoundOverI2c) {
  FitServer(kCalbrin, &lan1g_phy::kM88, kM88Id, 3);
  nic_->link_mode = Lan1gLinkMode::kSgmii;
  nic_->Apply();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  (void)TakeTrace();
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(TryOpen(), HWL_SUCCESS);  // the open's own trace
  EXPECT_GE(machine_.clock.Now() - before, 300 * sim::kMillisecond) << "the PHY is powered first";
  EXPECT_TRUE(hw_->chip_spec.pellam.sgmii_active);
  EXPECT_FALSE(nic_->phy_on_mdio());
  EXPECT_EQ(hw_->phy.addr, 3u);
  EXPECT_EQ(hw_->phy.id, kM88Id);
  EXPECT_EQ(hw_->phy.type, lan1g_phy_m88);
  EXPECT_EQ(hw_->phy.ops.read_reg, lan1g_read_phy_reg_sgmii_pellam);
  EXPECT_EQ(hw_->phy.ops.hw_reset, lan1g_phy_hw_reset_sgmii_pellam);
  EXPECT_NE(Register(kExtendedControl) & kI2cEnable, 0u);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "PHY address 1 was unreadable"));
  EXPECT_TRUE(Traced(trace, "PHY address 2 was unreadable"));
  EXPECT_TRUE(Traced(trace, "Vendor ID 0x00000141 read at address 3"));
  EXPECT_TRUE(nic_->mdi_commands.empty());

  // Registers beyond the I2C command's byte are refused before the bus.
  std::uint16_t value = 0;
  nic_->i2c_transfers.clear();
  EXPECT_EQ(lan1g_read_phy_reg_sgmii_pellam(hw_, 256, &value), LAN1G_ERR_PARAM);
  EXPECT_EQ(lan1g_write_phy_reg_sgmii_pellam(hw_, 256, 0), LAN1G_ERR_PARAM);
  EXPECT_TRUE(nic_->i2c_transfers.empty());

  // No m88 vendor word at any address: -2, address 0, extended control back.
  nic_->UsePhy(lan1g_phy::kQuarn, 0x02A80380, 3, sim::CopperPartner{});
  const std::uint32_t ctrl_ext = Register(kExtendedControl);
  EXPECT_EQ(lan1g_get_phy_id_pellam(hw_), LAN1G_ERR_PHY);
  EXPECT_EQ(hw_->phy.addr, 0u);
  EXPECT_EQ(Register(kExtendedControl), ctrl_ext);
}

// On a trevant the NVM word of the function's section sets MDICNFG bits 31
// and 30; the routing it already had stays.
TEST_F(Pellam, MdicnfgFromTheFunctionsNvmSection) {
  struct Case {
    std::uint8_t function;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{0, 0x80000000}, Case{1, 0xC0000000}}) {
    SCOPED_TRACE(c.function);
    FitServer(kTrevant, &lan1g_phy::kM88, kM88Id, 2, {{0x24, 0x0000}, {0xA4, 0x0008}});
    nic_->bus.lan_function = c.function;
    nic_->link_mode = Lan1gLinkMode::kSgmii;
    nic_->sgmii_phy_on_mdio = true;
    nic_->Apply();
    Open();
    EXPECT_TRUE(hw_->chip_spec.pellam.sgmii_active);
    EXPECT_TRUE(nic_->phy_on_mdio());
    EXPECT_EQ(Register(kMdiConfig) & 0xC0000000, c.expected);
    EXPECT_EQ(hw_->phy.addr, 2u) << "the address from MDICNFG";
    EXPECT_EQ(hw_->phy.ops.read_reg, lan1g_read_phy_reg_trevant);
  }
}

// ---- SW_FW_SYNC --------------------------------------------------------------------------------------
TEST_F(Pellam, FirmwareHoldingTheNvmTimesOutAfter200TriesFiveMsApart) {
  FitInternal(kCalbrin);
  Open();
  nic_->firmware.swfw_hold = 0x0001;  // bit 16 of the register
  nic_->Apply();
  ASSERT_EQ(Register(sim::lan1g::kSwFwSync), 0x00010000u);
  nic_->registers.log.clear();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  (void)TakeTrace();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_acquire_swfw_sync_pellam(hw_, 0x0001), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(Accesses(sim::lan1g::kSwFwSync, false), 200u);
  EXPECT_EQ(Accesses(sim::lan1g::kSwFwSync, true), 0u);
  EXPECT_GE(machine_.clock.Now() - before, 200 * 5 * sim::kMillisecond);
  EXPECT_LT(machine_.clock.Now() - before, 1010 * sim::kMillisecond);
  EXPECT_TRUE(Traced(TakeTrace(), "Driver can't access resource, SW_FW_SYNC timeout."));
  EXPECT_EQ(Register(sim::lan1g::kSemaphore) & 0x3, 0u);

  // The NVM lock goes the same way and touches no EEPROM request.
  nic_->registers.log.clear();
  EXPECT_EQ(lan1g_acquire_nvm_pellam(hw_), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(Accesses(sim::lan1g::kEepromControl, true), 0u);
}

TEST_F(Pellam, ReleaseWritesTheRegisterEvenForAClearBitAndGivesUpOnTheSemaphore) {
  FitInternal(kCalbrin);
  Open();
  ASSERT_EQ(lan1g_acquire_swfw_sync_pellam(hw_, 0x0004), LAN1G_SUCCESS);
  nic_->registers.log.clear();
  lan1g_release_swfw_sync_pellam(hw_, 0x0002);
  EXPECT_EQ(Written(sim::lan1g::kSwFwSync), (std::vector<std::uint64_t>{0x0004}));

  // A hardware semaphore that never comes: ten tries, a trace, no write.
  hw_->nvm.word_size = 16;  // fewer polls per try
  nic_->firmware.holds_semaphore = true;
  nic_->Apply();
  nic_->registers.log.clear();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  (void)TakeTrace();
  lan1g_release_swfw_sync_pellam(hw_, 0x0004);
  EXPECT_EQ(Accesses(sim::lan1g::kSwFwSync), 0u);
  EXPECT_EQ(Register(sim::lan1g::kSwFwSync) & 0x0004, 0x0004u);
  EXPECT_TRUE(Traced(TakeTrace(), "SW_FW_SYNC bits 0x0004 left set"));
  EXPECT_EQ(Accesses(sim::lan1g::kSemaphore, false), 10u * 17u);
}

// Each LAN function takes its own PHY resource.
TEST_F(Pellam, PhyResourceByFunction) {
  FitInternal(kTamsin);
  Open();
  for (const auto& [function, mask] : {std::pair{0, 0x0002}, {1, 0x0004}, {2, 0x0020}, {3, 0x0040}, {7, 0x0002}}) {
    SCOPED_TRACE(function);
    hw_->bus.func = static_cast<std::uint16_t>(function);
    nic_->registers.log.clear();
    std::uint16_t value = 0;
    EXPECT_EQ(lan1g_read_phy_reg(hw_, 2, &value), LAN1G_SUCCESS);
    EXPECT_EQ(Written(sim::lan1g::kSwFwSync), (std::vector<std::uint64_t>{static_cast<std::uint64_t>(mask), 0}));
  }
}

// A tamsin clears an access error with bit 18 before it takes the NVM.
TEST_F(Pellam, NvmAccessErrorIsClearedOnTheTamsin) {
  FitInternal(kTamsin);
  Open();
  nic_->eeprom_access_errors = 0x10000;
  nic_->Apply();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  (void)TakeTrace();
  ASSERT_EQ(lan1g_acquire_nvm_pellam(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->eeprom_access_errors, 0u);
  EXPECT_EQ(Register(sim::lan1g::kEepromControl) & 0x78000, 0u);
  lan1g_release_nvm_pellam(hw_);
  EXPECT_EQ(Register(sim::lan1g::kSwFwSync), 0u);
  EXPECT_TRUE(Traced(TakeTrace(), "Nvm bit banging access error detected and cleared."));
}

}  // namespace

// ---- power, configuration and LEDs --------------------------------------------------------------
namespace {

// The low-power link-up bits of 0x0E14 (bit 0 smart speed, 1 D0, 2 D3)
// from a starting value, by state, activity, smart speed and advertisement.
TEST_F(Pellam, LowPowerLinkUpStatesOfTheTrevantRegister) {
  FitInternal(kTamsin);
  Open();
  struct Case {
    const char* name;
    bool d3;
    bool active;
    std::int32_t smart_speed;
    std::uint16_t advertised;
    std::uint32_t before;
    std::uint32_t after;
  };
  const Case cases[] = {
      {"D0 on: smart speed off", false, true, 1, 0x2F, 0x1, 0x2},
      {"D0 off, smart speed on", false, false, 1, 0x2F, 0x2, 0x1},
      {"D0 off, smart speed off", false, false, 2, 0x2F, 0x3, 0x0},
      {"D0 off, smart speed as found", false, false, 0, 0x2F, 0x3, 0x1},
      {"D3 on, all speeds", true, true, 0, 0x2F, 0x1, 0x4},
      {"D3 on, 10 only", true, true, 0, 0x03, 0x0, 0x4},
      {"D3 on, 100 only: as read", true, true, 0, 0x0C, 0x3, 0x3},
      {"D3 off, smart speed on", true, false, 1, 0x2F, 0x4, 0x1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nic_->registers.Set(0x0E14, c.before);
    hw_->phy.smart_speed = c.smart_speed;
    hw_->phy.autoneg_advertised = c.advertised;
    nic_->registers.log.clear();
    EXPECT_EQ(c.d3 ? lan1g_set_d3_lplu_state_trevant(hw_, c.active) : lan1g_set_d0_lplu_state_trevant(hw_, c.active),
              LAN1G_SUCCESS);
    EXPECT_EQ(Written(0x0E14), (std::vector<std::uint64_t>{c.after}));
  }
  EXPECT_EQ(hw_->phy.ops.set_d3_lplu_state, lan1g_set_d3_lplu_state_trevant);
}

// Configuration done is the function's own bit; a missing one costs 100
// polls and is no failure.
TEST_F(Pellam, ConfigurationDoneByFunction) {
  FitInternal(kTamsin);
  nic_->bus.lan_function = 2;
  nic_->Apply();
  Open();
  ASSERT_EQ(hw_->bus.func, 2);
  machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
  std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_get_cfg_done_pellam(hw_), LAN1G_SUCCESS);
  EXPECT_LT(machine_.clock.Now() - before, sim::kMillisecond);
  hw_->bus.func = 3;  // its bit never sets here
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  (void)TakeTrace();
  before = machine_.clock.Now();
  EXPECT_EQ(lan1g_get_cfg_done_pellam(hw_), LAN1G_SUCCESS);
  EXPECT_GE(machine_.clock.Now() - before, 100 * sim::kMillisecond);
  EXPECT_TRUE(Traced(TakeTrace(), "MNG configuration cycle has not completed."));
}

// An erased LED word takes the media's default, and a failed read still
// fills one.
TEST_F(Pellam, LedDefaultByMedia) {
  FitInternal(kCalbrin);
  Open();
  std::uint16_t word = 0;
  EXPECT_EQ(lan1g_valid_led_default_pellam(hw_, &word), LAN1G_SUCCESS);
  EXPECT_EQ(word, 0x8911) << "copper";
  hw_->phy.media_type = lan1g_media_type_internal_serdes;
  EXPECT_EQ(lan1g_valid_led_default_pellam(hw_, &word), LAN1G_SUCCESS);
  EXPECT_EQ(word, 0x1118);
  hw_->nvm.ops.read = [](lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) { return LAN1G_ERR_NVM; };
  EXPECT_EQ(lan1g_valid_led_default_pellam(hw_, &word), LAN1G_ERR_NVM);
  EXPECT_EQ(word, 0x1118);
}

}  // namespace

namespace {

// Each identifier the family takes brings its PHY type and operations; one
// m88 with its second port in use checks both ports for link.
TEST_F(Pellam, PhyOperationsByIdentifier) {
  struct Case {
    const PhyKind& kind;
    std::uint32_t id;
    lan1g_phy_type type;
    std::int32_t (*cable_length)(lan1g_hw*);
    std::int32_t (*d0_lplu)(lan1g_hw*, bool);  // null: the generic default
  };
  const Case cases[] = {
      {lan1g_phy::kM88, LAN1G_PHY_ID_M88_C90, lan1g_phy_m88, lan1g_get_cable_length_m88_gen2, nullptr},
      {lan1g_phy::kM88, LAN1G_PHY_ID_M88_DC0, lan1g_phy_m88, lan1g_get_cable_length_m88_gen2, nullptr},
      {lan1g_phy::kM88, LAN1G_PHY_ID_M88_DF0, lan1g_phy_m88, lan1g_get_cable_length_m88_gen2, nullptr},
      {lan1g_phy::kM88, LAN1G_PHY_ID_M88_EA0, lan1g_phy_m88, lan1g_get_cable_length_m88_gen2, nullptr},
      {lan1g_phy::kM88, LAN1G_PHY_ID_M88_CC0, lan1g_phy_m88, lan1g_get_cable_length_m88, nullptr},
      {lan1g_phy::kM88, LAN1G_PHY_ID_M88_CD0, lan1g_phy_m88, lan1g_get_cable_length_m88, nullptr},
      {lan1g_phy::kWimbrel, LAN1G_PHY_ID_WIMBREL, lan1g_phy_wimbrel, lan1g_get_cable_length_m88_gen2,
       lan1g_set_d0_lplu_state_trevant},
      {lan1g_phy::kTrevant, LAN1G_PHY_ID_TREVANT_2, lan1g_phy_trevant, lan1g_get_cable_length_harbold,
       lan1g_set_d0_lplu_state_trevant},
      {lan1g_phy::kQuarn3, LAN1G_PHY_ID_QUARN3_2, lan1g_phy_quarn3, lan1g_get_cable_length_quarn_2,
       lan1g_set_d0_lplu_state_pellam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id));
    FitServer(kCalbrin, &c.kind, c.id);
    Open();
    EXPECT_EQ(hw_->phy.id, c.id);
    EXPECT_EQ(hw_->phy.type, c.type);
    EXPECT_EQ(hw_->phy.ops.get_cable_length, c.cable_length);
    if (c.d0_lplu != nullptr) {
      EXPECT_EQ(hw_->phy.ops.set_d0_lplu_state, c.d0_lplu);
    } else {
      EXPECT_NE(hw_->phy.ops.set_d0_lplu_state, lan1g_set_d0_lplu_state_trevant);
    }
    EXPECT_EQ(hw_->mac.ops.check_for_link, lan1g_check_for_link_pellam);
  }

  FitServer(kCalbrin, &lan1g_phy::kM88, LAN1G_PHY_ID_M88_C90);
  nic_->phy()->Poke(2, 16, 0x0100);  // media mode 2: both ports
  Open();
  EXPECT_EQ(hw_->mac.ops.check_for_link, lan1g_check_for_link_media_swap);
  EXPECT_EQ(nic_->phy()->SelectedPage(), 2) << "page 2 stays selected";
}

}  // namespace

namespace {

// The NVM geometry from the size field, the width strap and an override; a
// part of 32768 words is read over SPI.
TEST_F(Pellam, NvmGeometry) {
  FitInternal(kCalbrin);
  nic_->UseSpi(std::vector<std::uint16_t>(256, 0xFFFF), 16, 32);
  Open();
  struct Case {
    std::int32_t override;
    std::uint16_t page;
    std::uint16_t address_bits;
  };
  for (const Case& c : {Case{0, 32, 16}, Case{1, 8, 8}, Case{2, 32, 16}}) {
    SCOPED_TRACE(c.override);
    hw_->nvm.override = c.override;
    ASSERT_EQ(lan1g_init_nvm_params_pellam(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->nvm.word_size, 256);
    EXPECT_EQ(hw_->nvm.page_size, c.page);
    EXPECT_EQ(hw_->nvm.address_bits, c.address_bits);
    EXPECT_EQ(hw_->nvm.type, lan1g_nvm_eeprom_spi);
    EXPECT_EQ(hw_->nvm.ops.read, lan1g_read_nvm_eerd);
    EXPECT_EQ(hw_->nvm.ops.write, lan1g_write_nvm_spi);
  }
  hw_->nvm.override = 0;
  nic_->UseSpi(std::vector<std::uint16_t>(0x8000, 0xFFFF), 16, 32);
  ASSERT_EQ(lan1g_init_nvm_params_pellam(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_->nvm.word_size, 0x8000);
  EXPECT_EQ(hw_->nvm.page_size, 128);
  EXPECT_EQ(hw_->nvm.ops.read, lan1g_read_nvm_spi);
  // The integrated-NVM types take the size and a hardware-managed flash.
  hw_->mac.type = lan1g_fennick;
  hw_->nvm.page_size = 0;
  ASSERT_EQ(lan1g_init_nvm_params_pellam(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_->nvm.type, lan1g_nvm_flash_hw);
  EXPECT_EQ(hw_->nvm.page_size, 0);
}

// The SGMII PHY's reset: register 0x1B, then the software reset.
TEST_F(Pellam, SgmiiPhyResetWritesItsModeThenResets) {
  FitServer(kCalbrin, &lan1g_phy::kM88, kM88Id, 3);
  nic_->link_mode = Lan1gLinkMode::kSgmii;
  nic_->Apply();
  Open();
  const std::uint64_t resets = nic_->phy()->counters().software_resets;
  nic_->phy()->ClearLog();
  ASSERT_EQ(hw_->phy.ops.hw_reset, lan1g_phy_hw_reset_sgmii_pellam);
  EXPECT_EQ(lan1g_phy_hw_reset_sgmii_pellam(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->phy()->counters().software_resets, resets + 1);
  ASSERT_FALSE(nic_->phy()->log().empty());
  const sim::PhyAccess first = *nic_->phy()->log().begin();
  EXPECT_TRUE(first.write);
  EXPECT_EQ(first.reg, 0x1B);
  EXPECT_EQ(first.value, 0x8084);
}

}  // namespace
