#include "lan10g_velnik_link.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint32_t kAbilityBits = LAN10G_AUTOC_KR_SUPP | LAN10G_AUTOC_KX4_SUPP | LAN10G_AUTOC_KX_SUPP;
constexpr std::uint32_t kNegotiationPollMs = 100;
constexpr std::uint32_t kLinkSettleMs = 50;

// The backplane modes whose link is negotiated (and waited for).
bool Negotiated(std::uint32_t mode) {
  return mode == LAN10G_AUTOC_LMS_KX4_KX_KR || mode == LAN10G_AUTOC_LMS_KX4_KX_KR_1G_AN ||
         mode == LAN10G_AUTOC_LMS_KX4_KX_KR_SGMII;
}

// The link configuration set-up starts from: the boot one once a reset has
// kept it, else the register's.
std::uint32_t BaseAutoc(lan10g_hw* hw) {
  return hw->mac.link_config_saved != 0 ? hw->mac.stored_autoc : lan10g_read_reg(hw, LAN10G_AUTOC);
}

// The MAC register resource, when the link firmware shares the link: 0 (also
// when the firmware is not there) or the refusal.
std::int32_t TakeLinkResource(lan10g_hw* hw, bool firmware) {
  if (!firmware) return LAN10G_SUCCESS;
  return lan10g_acquire_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR);
}
void GiveLinkResource(lan10g_hw* hw, bool firmware) {
  if (firmware) lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR);
}

// Waits for the MAC's negotiation to complete: 0, or -14 after the message.
std::int32_t WaitForNegotiation(lan10g_hw* hw, const char* function) {
  for (std::uint32_t i = 0; i < lan10g_polls.mac_autoneg; ++i) {
    if ((lan10g_read_reg(hw, LAN10G_LINKS) & LAN10G_LINKS_KX_AN_COMPLETE) != 0) return LAN10G_SUCCESS;
    lan10g_msec_delay(kNegotiationPollMs);
  }
  HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Autoneg did not complete.\n", function);
  return LAN10G_ERR_AUTONEG_NOT_COMPLETE;
}

// The link now, without waiting.
std::int32_t LinkNow(lan10g_hw* hw, std::uint32_t* speed, bool* link_up) {
  *speed = 0;
  *link_up = false;
  return lan10g_check_link(hw, speed, link_up, false);
}

}  // namespace

// ---- link slots, media and capabilities ----

void lan10g_init_mac_link_ops_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_mac_ops& mac = hw->mac.ops;
  const lan10g_media media = lan10g_get_media_type(hw);
  if (media != lan10g_media_fiber || hw->mng_fw_keeps_link != 0) {
    // The laser is the firmware's, or there is none to switch.
    mac.disable_tx_laser = nullptr;
    mac.enable_tx_laser = nullptr;
    mac.flap_tx_laser = nullptr;
  } else {
    mac.disable_tx_laser = lan10g_disable_tx_laser_multispeed_fiber;
    mac.enable_tx_laser = lan10g_enable_tx_laser_multispeed_fiber;
    mac.flap_tx_laser = lan10g_flap_tx_laser_multispeed_fiber;
  }
  if (hw->phy.dual_speed_fiber != 0) {
    mac.setup_link = lan10g_setup_mac_link_multispeed_fiber;
  } else if (media == lan10g_media_backplane && hw->phy.downshift_mode <= 1 &&
             lan10g_verify_lesm_fw_enabled_velnik(hw) == 0) {
    mac.setup_link = lan10g_setup_mac_link_smartspeed;
  } else {
    mac.setup_link = lan10g_setup_mac_link_velnik;
  }
}

lan10g_media lan10g_get_media_type_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->phy.type >= lan10g_phy_tn && hw->phy.type <= lan10g_phy_cu_unknown) return lan10g_media_copper;
  const lan10g_device_id_entry* entry = lan10g_find_device_id(hw->device_id);
  if (entry == nullptr || entry->type != lan10g_mac_velnik) return lan10g_media_unknown;
  if (entry->media == lan10g_media_fiber_multispeed) hw->phy.dual_speed_fiber = 1;
  return entry->media;
}

namespace {

// What each link mode (bits 13-15) offers; a negotiated mode adds the
// abilities its bits name.
struct ModeCapabilities {
  std::uint32_t speeds;
  bool autoneg;
  bool abilities;
};
constexpr ModeCapabilities kModeCapabilities[] = {
    {.speeds = LAN10G_SPEED_1GB_FULL, .autoneg = false, .abilities = false},   // 1 Gb/s, no negotiation
    {.speeds = LAN10G_SPEED_10GB_FULL, .autoneg = false, .abilities = false},  // 10 Gb/s, no negotiation
    {.speeds = LAN10G_SPEED_1GB_FULL, .autoneg = true, .abilities = false},    // 1 Gb/s negotiated
    {.speeds = LAN10G_SPEED_10GB_FULL, .autoneg = false, .abilities = false},  // 10 Gb/s serial
    {.speeds = 0, .autoneg = true, .abilities = true},                         // backplane
    {.speeds = LAN10G_SPEED_1GB_FULL | LAN10G_SPEED_100_FULL, .autoneg = false, .abilities = false},  // SGMII
    {.speeds = 0, .autoneg = true, .abilities = true},                      // backplane and 1 Gb/s
    {.speeds = LAN10G_SPEED_100_FULL, .autoneg = true, .abilities = true},  // backplane and SGMII
};

bool IsOneGigModule(std::int32_t kind) {
  return kind >= lan10g_module_1g_cu_port0 && kind <= lan10g_module_1g_lx_port1;
}

}  // namespace

std::int32_t lan10g_get_link_capabilities_velnik(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg) {
  LAN10G_TRACE_ENTER();
  if (hw->mac.reduced_platform != 0) {
    *speed = LAN10G_SPEED_1GB_FULL;
    *autoneg = false;
  } else if (IsOneGigModule(hw->phy.module_kind)) {
    *speed = LAN10G_SPEED_1GB_FULL;
    *autoneg = true;
  } else {
    const std::uint32_t autoc = BaseAutoc(hw);
    const ModeCapabilities& mode = kModeCapabilities[(autoc & LAN10G_AUTOC_LMS_MASK) >> 13];
    *speed = mode.speeds;
    *autoneg = mode.autoneg;
    if (mode.abilities) {
      if ((autoc & LAN10G_AUTOC_KR_SUPP) != 0) *speed |= LAN10G_SPEED_10GB_FULL;
      if ((autoc & LAN10G_AUTOC_KX4_SUPP) != 0) *speed |= LAN10G_SPEED_10GB_FULL;
      if ((autoc & LAN10G_AUTOC_KX_SUPP) != 0) *speed |= LAN10G_SPEED_1GB_FULL;
    }
  }
  if (hw->phy.dual_speed_fiber != 0) {
    *speed |= LAN10G_SPEED_10GB_FULL | LAN10G_SPEED_1GB_FULL;
    *autoneg = true;
  }
  return LAN10G_SUCCESS;
}

// ---- laser and rate select ----

void lan10g_disable_tx_laser_multispeed_fiber(lan10g_hw* hw) {
  lan10g_write_reg(hw, LAN10G_ESDP, lan10g_read_reg(hw, LAN10G_ESDP) | LAN10G_ESDP_SDP3);
  lan10g_write_flush(hw);
  lan10g_usec_delay(100);
}

void lan10g_enable_tx_laser_multispeed_fiber(lan10g_hw* hw) {
  lan10g_write_reg(hw, LAN10G_ESDP, lan10g_read_reg(hw, LAN10G_ESDP) & ~LAN10G_ESDP_SDP3);
  lan10g_write_flush(hw);
  lan10g_msec_delay(100);
}

void lan10g_flap_tx_laser_multispeed_fiber(lan10g_hw* hw) {
  if (hw->mac.laser_flap_needed == 0) return;
  lan10g_disable_tx_laser_multispeed_fiber(hw);
  lan10g_enable_tx_laser_multispeed_fiber(hw);
  hw->mac.laser_flap_needed = 0;
}

namespace {

enum class RateSelect { kSet, kReadFailed, kWriteFailed };

// One rate-select byte: its select bit set to `rate`, the others kept.
RateSelect SetRateSelect(lan10g_hw* hw, std::uint8_t offset, std::uint8_t rate) {
  std::uint8_t value = 0;
  if (lan10g_read_i2c_byte(hw, offset, LAN10G_I2C_EEPROM_DEV_ADDR2, &value) != LAN10G_SUCCESS) {
    return RateSelect::kReadFailed;
  }
  value = static_cast<std::uint8_t>((value & ~LAN10G_SFF_SOFT_RS_SELECT_MASK) | rate);
  if (lan10g_write_i2c_byte(hw, offset, LAN10G_I2C_EEPROM_DEV_ADDR2, value) != LAN10G_SUCCESS) {
    return RateSelect::kWriteFailed;
  }
  return RateSelect::kSet;
}

}  // namespace

void lan10g_set_fiber_fixed_speed(lan10g_hw* hw, std::uint32_t speed) {
  std::uint8_t rate = 0;
  switch (speed) {
    case LAN10G_SPEED_10GB_FULL:
      rate = LAN10G_SFF_SOFT_RS_SELECT_10G;
      break;
    case LAN10G_SPEED_1GB_FULL:
      rate = LAN10G_SFF_SOFT_RS_SELECT_1G;
      break;
    default:
      LAN10G_DIAG("%s: Invalid fixed module speed\n");
      return;
  }
  switch (SetRateSelect(hw, LAN10G_SFF_SFF_8472_OSCB, rate)) {
    case RateSelect::kReadFailed:
      LAN10G_DIAG("%s: Failed to read Rx Rate Select RS0\n");
      return;
    case RateSelect::kWriteFailed:
      LAN10G_DIAG("%s: Failed to write Rx Rate Select RS0\n");
      return;
    case RateSelect::kSet:
      break;
  }
  switch (SetRateSelect(hw, LAN10G_SFF_SFF_8472_ESCB, rate)) {
    case RateSelect::kReadFailed:
      LAN10G_DIAG("%s: Failed to read Rx Rate Select RS1\n");
      return;
    case RateSelect::kWriteFailed:
      LAN10G_DIAG("%s: Failed to write Rx Rate Select RS1\n");
      return;
    case RateSelect::kSet:
      break;
  }
}

// ---- pipeline restart ----

std::int32_t lan10g_reset_pipeline_velnik(lan10g_hw* hw) {
  const std::uint32_t autoc2 = lan10g_read_reg(hw, LAN10G_AUTOC2);
  if ((autoc2 & LAN10G_AUTOC2_LINK_DISABLE_MASK) != 0) {
    lan10g_write_reg(hw, LAN10G_AUTOC2, autoc2 & ~LAN10G_AUTOC2_LINK_DISABLE_MASK);
    lan10g_write_flush(hw);
  }
  // Writing the mode with one bit flipped, then as it is, makes the
  // pipeline take the configuration again. With no copy written yet the
  // register's mode is the one in force.
  const std::uint32_t current = hw->mac.last_autoc != 0 ? hw->mac.last_autoc : lan10g_read_reg(hw, LAN10G_AUTOC);
  const std::uint32_t autoc = current | LAN10G_AUTOC_AN_RESTART;
  lan10g_write_reg(hw, LAN10G_AUTOC, autoc ^ LAN10G_AUTOC_FLIP_BIT);

  bool seen = false;
  for (std::uint32_t i = 0; i < lan10g_polls.pipeline_restart && !seen; ++i) {
    lan10g_msec_delay(4);
    seen = (lan10g_read_reg(hw, LAN10G_ANLP1) & LAN10G_ANLP1_AN_STATE_MASK) != 0;
  }
  std::int32_t status = LAN10G_SUCCESS;
  if (!seen) {
    LAN10G_DIAG("%s: auto negotiation not completed\n");
    status = LAN10G_ERR_RESET_FAILED;
  }
  lan10g_write_reg(hw, LAN10G_AUTOC, autoc);
  lan10g_write_flush(hw);
  return status;
}

// ---- verify the link firmware ----

namespace {

constexpr std::uint16_t kFirmwarePointerWord = 0x0F;
constexpr std::uint32_t kLesmPointerOffset = 2;
constexpr std::uint32_t kLesmStateOffset = 1;
constexpr std::uint16_t kLesmEnabled = 0x8000;

bool UsablePointer(std::uint16_t pointer) { return pointer != 0 && pointer != 0xFFFF; }

}  // namespace

std::uint8_t lan10g_verify_lesm_fw_enabled_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint16_t firmware = 0;
  if (lan10g_read_eeprom(hw, kFirmwarePointerWord, &firmware) != LAN10G_SUCCESS || !UsablePointer(firmware)) return 0;
  std::uint16_t module = 0;
  if (lan10g_read_eeprom_at(hw, std::uint32_t{firmware} + kLesmPointerOffset, &module) != LAN10G_SUCCESS ||
      !UsablePointer(module)) {
    return 0;
  }
  std::uint16_t state = 0;
  if (lan10g_read_eeprom_at(hw, std::uint32_t{module} + kLesmStateOffset, &state) != LAN10G_SUCCESS) return 0;
  return (state & kLesmEnabled) != 0 ? 1 : 0;
}

// ---- link set-up ----

std::int32_t lan10g_setup_mac_link_velnik(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t serial_kind = lan10g_read_reg(hw, LAN10G_AUTOC2) & LAN10G_AUTOC2_10G_SERIAL_PMA_MASK;
  std::uint32_t capabilities = 0;
  bool autoneg = false;
  (void)lan10g_get_link_capabilities(hw, &capabilities, &autoneg);  // none reported: no speed is common
  speed &= capabilities;
  if (speed == 0) return LAN10G_ERR_LINK_SETUP;

  std::uint32_t autoc = BaseAutoc(hw);
  const std::uint32_t start = autoc;
  const std::uint32_t mode = autoc & LAN10G_AUTOC_LMS_MASK;
  const bool one_gig_kind = (autoc & LAN10G_AUTOC_1G_PMA_PMD) != 0;
  const bool sfi = serial_kind == LAN10G_AUTOC2_10G_SFI;

  if (Negotiated(mode)) {
    // Offer only the abilities of the speeds asked for, as the boot
    // configuration had them.
    autoc &= ~kAbilityBits;
    if ((speed & LAN10G_SPEED_10GB_FULL) != 0) {
      if ((start & LAN10G_AUTOC_KX4_SUPP) != 0) autoc |= LAN10G_AUTOC_KX4_SUPP;
      if ((start & LAN10G_AUTOC_KR_SUPP) != 0 && hw->phy.downshift_active == 0) autoc |= LAN10G_AUTOC_KR_SUPP;
    }
    if ((speed & LAN10G_SPEED_1GB_FULL) != 0) autoc |= LAN10G_AUTOC_KX_SUPP;
  } else if (!one_gig_kind && (mode == LAN10G_AUTOC_LMS_1G_LINK_NO_AN || mode == LAN10G_AUTOC_LMS_1G_AN)) {
    if (speed == LAN10G_SPEED_10GB_FULL && sfi) {
      autoc = (autoc & ~LAN10G_AUTOC_LMS_MASK) | LAN10G_AUTOC_LMS_10G_SERIAL;
    }
  } else if (sfi && mode == LAN10G_AUTOC_LMS_10G_SERIAL && speed == LAN10G_SPEED_1GB_FULL && !one_gig_kind) {
    autoc &= ~LAN10G_AUTOC_LMS_MASK;
    if (autoneg) autoc |= LAN10G_AUTOC_LMS_1G_AN;
  }

  if (autoc == hw->mac.last_autoc) return LAN10G_SUCCESS;  // nothing changes

  const bool firmware = lan10g_verify_lesm_fw_enabled_velnik(hw) != 0;
  if (TakeLinkResource(hw, firmware) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  lan10g_write_reg(hw, LAN10G_AUTOC, autoc);
  hw->mac.last_autoc = autoc;
  std::int32_t status = lan10g_reset_pipeline_velnik(hw);
  GiveLinkResource(hw, firmware);

  if (wait_for_autoneg && Negotiated(start & LAN10G_AUTOC_LMS_MASK)) {
    const std::int32_t negotiated = WaitForNegotiation(hw, __func__);
    if (negotiated != LAN10G_SUCCESS) status = negotiated;
  }
  lan10g_msec_delay(kLinkSettleMs);
  return status;
}

std::int32_t lan10g_start_mac_link_velnik(lan10g_hw* hw, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  const bool firmware = lan10g_verify_lesm_fw_enabled_velnik(hw) != 0;
  const std::int32_t taken = TakeLinkResource(hw, firmware);
  if (taken != LAN10G_SUCCESS) return taken;
  // The link comes when the partner answers; a restart that saw none yet
  // is not the start's failure.
  (void)lan10g_reset_pipeline_velnik(hw);
  GiveLinkResource(hw, firmware);

  if (wait_for_autoneg && Negotiated(lan10g_read_reg(hw, LAN10G_AUTOC) & LAN10G_AUTOC_LMS_MASK)) {
    if (WaitForNegotiation(hw, __func__) != LAN10G_SUCCESS) {
      lan10g_msec_delay(kLinkSettleMs);
      return LAN10G_ERR_AUTONEG_NOT_COMPLETE;
    }
  }
  lan10g_msec_delay(kLinkSettleMs);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_setup_copper_link_velnik(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = lan10g_setup_phy_link_speed(hw, speed, wait_for_autoneg);
  // The PHY's answer is the set-up's; the MAC side follows it.
  (void)lan10g_start_mac_link_velnik(hw, wait_for_autoneg);
  return status;
}

namespace {

constexpr std::uint32_t kRateSettleMs = 40;
constexpr std::uint32_t kLinkPollMs = 100;

// Selects the module's rate: through its rate-select bytes on the
// dual-speed part, else through the pins.
void SelectRate(lan10g_hw* hw, std::uint32_t speed, std::uint32_t& esdp) {
  if (hw->phy.media == lan10g_media_fiber_multispeed) {
    lan10g_set_fiber_fixed_speed(hw, speed);
  } else {
    esdp |= LAN10G_ESDP_SDP5_DIR;
    if (speed == LAN10G_SPEED_10GB_FULL) {
      esdp |= LAN10G_ESDP_SDP5;
    } else {
      esdp &= ~LAN10G_ESDP_SDP5;
    }
    lan10g_write_reg(hw, LAN10G_ESDP, esdp);
    lan10g_write_flush(hw);
  }
  lan10g_msec_delay(kRateSettleMs);
}

}  // namespace

std::int32_t lan10g_setup_mac_link_multispeed_fiber(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  std::uint32_t esdp = lan10g_read_reg(hw, LAN10G_ESDP);
  std::uint32_t capabilities = 0;
  bool autoneg = false;
  std::int32_t status = lan10g_get_link_capabilities(hw, &capabilities, &autoneg);
  if (status != LAN10G_SUCCESS) return status;
  speed &= capabilities;

  std::uint32_t tried = 0;
  std::uint32_t highest = 0;
  std::uint32_t link_speed = 0;
  bool link_up = false;
  bool done = false;
  if ((speed & LAN10G_SPEED_10GB_FULL) != 0) {
    ++tried;
    highest = LAN10G_SPEED_10GB_FULL;
    status = LinkNow(hw, &link_speed, &link_up);
    if (status != LAN10G_SUCCESS) return status;
    done = link_up && link_speed == LAN10G_SPEED_10GB_FULL;
    if (!done) {
      SelectRate(hw, LAN10G_SPEED_10GB_FULL, esdp);
      status = lan10g_setup_mac_link_velnik(hw, LAN10G_SPEED_10GB_FULL, wait_for_autoneg);
      if (status != LAN10G_SUCCESS) return status;
      lan10g_flap_tx_laser(hw);
      for (std::uint32_t i = 0; i < lan10g_polls.multispeed_link && !done; ++i) {
        lan10g_msec_delay(kLinkPollMs);
        status = LinkNow(hw, &link_speed, &link_up);
        if (status != LAN10G_SUCCESS) return status;
        done = link_up;
      }
    }
  }
  if (!done && (speed & LAN10G_SPEED_1GB_FULL) != 0) {
    ++tried;
    if (highest == 0) highest = LAN10G_SPEED_1GB_FULL;
    status = LinkNow(hw, &link_speed, &link_up);
    if (status != LAN10G_SUCCESS) return status;
    done = link_up && link_speed == LAN10G_SPEED_1GB_FULL;
    if (!done) {
      SelectRate(hw, LAN10G_SPEED_1GB_FULL, esdp);
      status = lan10g_setup_mac_link_velnik(hw, LAN10G_SPEED_1GB_FULL, wait_for_autoneg);
      if (status != LAN10G_SUCCESS) return status;
      lan10g_flap_tx_laser(hw);
      lan10g_msec_delay(kLinkPollMs);
      status = LinkNow(hw, &link_speed, &link_up);
      if (status != LAN10G_SUCCESS) return status;
      done = link_up;
    }
  }
  if (!done && tried > 1) {
    // No link at any speed: settle on the highest and try it once more.
    status = lan10g_setup_mac_link_multispeed_fiber(hw, highest, wait_for_autoneg);
    if (status != LAN10G_SUCCESS) return status;
  }

  hw->phy.advertised_speeds = speed & (LAN10G_SPEED_10GB_FULL | LAN10G_SPEED_1GB_FULL);
  return status;
}

std::int32_t lan10g_setup_mac_link_smartspeed(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  hw->phy.advertised_speeds =
      speed & (LAN10G_SPEED_10GB_FULL | LAN10G_SPEED_1GB_FULL | LAN10G_SPEED_100_FULL);
  hw->phy.downshift_active = 0;

  std::int32_t status = LAN10G_SUCCESS;
  std::uint32_t link_speed = 0;
  bool link_up = false;
  // A set-up, then `polls` looks at the link: false once the link is up or
  // something failed.
  const auto try_link = [&](std::uint32_t polls) {
    status = lan10g_setup_mac_link_velnik(hw, speed, wait_for_autoneg);
    if (status != LAN10G_SUCCESS) return false;
    for (std::uint32_t i = 0; i < polls; ++i) {
      lan10g_msec_delay(kLinkPollMs);
      status = LinkNow(hw, &link_speed, &link_up);
      if (status != LAN10G_SUCCESS || link_up) return false;
    }
    return true;
  };

  bool go_on = true;
  for (std::uint32_t attempt = 0; attempt < lan10g_polls.smartspeed_attempts && go_on; ++attempt) {
    go_on = try_link(lan10g_polls.smartspeed_link);
  }
  // Still no link: without the 10 Gb/s serial ability the partner may take
  // a lower speed, when the port offers one.
  const bool downshift_possible =
      (autoc & LAN10G_AUTOC_KR_SUPP) != 0 && (autoc & (LAN10G_AUTOC_KX4_SUPP | LAN10G_AUTOC_KX_SUPP)) != 0;
  if (go_on && downshift_possible) {
    hw->phy.downshift_active = 1;
    if (try_link(lan10g_polls.smartspeed_downshift_link)) {
      hw->phy.downshift_active = 0;
      status = lan10g_setup_mac_link_velnik(hw, speed, wait_for_autoneg);
    }
  }

  if (link_up && link_speed == LAN10G_SPEED_1GB_FULL) {
    LAN10G_DIAG("%s: Smartspeed has downgraded the link speed from the maximum advertised\n");
  }
  return status;
}

// ---- MAC reset ----

std::int32_t lan10g_reset_hw_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = lan10g_stop_adapter(hw);
  if (status != LAN10G_SUCCESS) return status;
  lan10g_clear_tx_pending(hw);

  status = hw->phy.ops.init_phy_ops != nullptr ? hw->phy.ops.init_phy_ops(hw) : LAN10G_SUCCESS;
  if (hw->phy.module_setup_pending != 0) {
    status = hw->mac.ops.setup_sfp_modules != nullptr ? hw->mac.ops.setup_sfp_modules(hw) : LAN10G_SUCCESS;
    hw->phy.module_setup_pending = 0;
  }
  if (hw->phy.no_phy_reset == 0 && hw->phy.ops.reset_phy != nullptr) {
    (void)hw->phy.ops.reset_phy(hw);  // the PHY comes up as it can; the MAC reset goes on
  }

  // The link mode in force now, for a later reset that keeps the link.
  const std::uint32_t kept_mode =
      (hw->mac.last_autoc != 0 ? hw->mac.last_autoc : lan10g_read_reg(hw, LAN10G_AUTOC)) & LAN10G_AUTOC_LMS_MASK;

  bool again = true;
  while (again) {
    // A live link is kept through a device reset unless a full link reset
    // is asked for.
    std::uint32_t reset = LAN10G_CTRL_LNK_RST;
    if (hw->skip_link_check_on_reset == 0) {
      std::uint32_t speed = 0;
      bool link_up = false;
      (void)LinkNow(hw, &speed, &link_up);  // a link not reported is down
      if (link_up) reset = LAN10G_CTRL_RST;
    }
    if (!lan10g_issue_mac_reset(hw, reset)) {
      status = LAN10G_ERR_RESET_FAILED;
      LAN10G_DIAG("%s: Reset polling failed to complete.\n");
    }
    lan10g_msec_delay(kLinkSettleMs);
    again = (hw->mac.reset_flags & LAN10G_RESET_TWICE) != 0;
    hw->mac.reset_flags &= static_cast<std::uint8_t>(~LAN10G_RESET_TWICE);
  }

  hw->mac.last_autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  std::uint32_t autoc2 = lan10g_read_reg(hw, LAN10G_AUTOC2);
  if ((autoc2 & LAN10G_AUTOC2_LINK_DISABLE_MASK) != 0) {
    autoc2 &= ~LAN10G_AUTOC2_LINK_DISABLE_MASK;
    lan10g_write_reg(hw, LAN10G_AUTOC2, autoc2);
    lan10g_write_flush(hw);
  }

  if (hw->mac.link_config_saved == 0) {
    // The first reset keeps the configuration the port came up with.
    hw->mac.stored_autoc = hw->mac.last_autoc;
    hw->mac.stored_an_control2 = autoc2;
    hw->mac.link_config_saved = 1;
  } else {
    // Later resets put it back, with the mode in force when the firmware
    // or a sleeping port keeps its link.
    if ((hw->phy.dual_speed_fiber != 0 && hw->mng_fw_keeps_link != 0) || hw->keep_link_on_d3 != 0) {
      hw->mac.stored_autoc = (hw->mac.stored_autoc & ~LAN10G_AUTOC_LMS_MASK) | kept_mode;
    }
    if (hw->mac.last_autoc != hw->mac.stored_autoc) {
      const bool firmware = lan10g_verify_lesm_fw_enabled_velnik(hw) != 0;
      // Taking the resource does not clear a failure the reset already met.
      if (TakeLinkResource(hw, firmware) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
      lan10g_write_reg(hw, LAN10G_AUTOC, hw->mac.stored_autoc);
      hw->mac.last_autoc = hw->mac.stored_autoc;
      (void)lan10g_reset_pipeline_velnik(hw);  // the link comes when the partner answers
      GiveLinkResource(hw, firmware);
    }
    if ((autoc2 & LAN10G_AUTOC2_UPPER_MASK) != (hw->mac.stored_an_control2 & LAN10G_AUTOC2_UPPER_MASK)) {
      lan10g_write_reg(hw, LAN10G_AUTOC2,
                       (autoc2 & ~LAN10G_AUTOC2_UPPER_MASK) | (hw->mac.stored_an_control2 & LAN10G_AUTOC2_UPPER_MASK));
    }
  }

  lan10g_reset_mac_addrs(hw);
  return status;
}
