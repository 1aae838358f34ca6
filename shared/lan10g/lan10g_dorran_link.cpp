#include "lan10g_dorran_link.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint32_t kLinkPollMs = 100;
constexpr std::uint32_t kLinkSettleMs = 50;

bool Negotiates(std::uint32_t autoc) {
  const std::uint32_t mode = autoc & LAN10G_AUTOC_LMS_MASK;
  return mode == LAN10G_AUTOC_LMS_KX4_KX_KR || mode == LAN10G_AUTOC_LMS_KX4_KX_KR_1G_AN;
}

}  // namespace

std::int32_t lan10g_get_link_capabilities_dorran(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg) {
  LAN10G_TRACE_ENTER();
  // After the first reset the mode it found decides, not what was set since.
  const std::uint32_t autoc = hw->mac.link_config_saved != 0 ? hw->mac.stored_autoc : lan10g_read_reg(hw, LAN10G_AUTOC);
  switch (autoc & LAN10G_AUTOC_LMS_MASK) {
    case LAN10G_AUTOC_LMS_1G_LINK_NO_AN:
      *speed = LAN10G_SPEED_1GB_FULL;
      *autoneg = false;
      return LAN10G_SUCCESS;
    case LAN10G_AUTOC_LMS_10G_LINK_NO_AN:
      *speed = LAN10G_SPEED_10GB_FULL;
      *autoneg = false;
      return LAN10G_SUCCESS;
    case LAN10G_AUTOC_LMS_1G_AN:
      *speed = LAN10G_SPEED_1GB_FULL;
      *autoneg = true;
      return LAN10G_SUCCESS;
    case LAN10G_AUTOC_LMS_KX4_KX_KR:
    case LAN10G_AUTOC_LMS_KX4_KX_KR_1G_AN:
      *speed = 0;
      if ((autoc & LAN10G_AUTOC_KX4_SUPP) != 0) *speed |= LAN10G_SPEED_10GB_FULL;
      if ((autoc & LAN10G_AUTOC_KX_SUPP) != 0) *speed |= LAN10G_SPEED_1GB_FULL;
      *autoneg = true;
      return LAN10G_SUCCESS;
    default:
      return LAN10G_ERR_LINK_SETUP;
  }
}

std::int32_t lan10g_start_mac_link_dorran(lan10g_hw* hw, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  lan10g_write_reg(hw, LAN10G_AUTOC, autoc | LAN10G_AUTOC_AN_RESTART);
  std::int32_t status = LAN10G_SUCCESS;
  if (wait_for_autoneg && Negotiates(autoc)) {
    bool complete = false;
    for (std::uint32_t i = 0; i < lan10g_polls.mac_autoneg && !complete; ++i) {
      complete = (lan10g_read_reg(hw, LAN10G_LINKS) & LAN10G_LINKS_KX_AN_COMPLETE) != 0;
      if (!complete) lan10g_msec_delay(kLinkPollMs);
    }
    if (!complete) {
      LAN10G_DIAG("%s: Autonegotiation did not complete.\n");
      status = LAN10G_ERR_AUTONEG_NOT_COMPLETE;
    }
  }
  // The link settles before anyone asks it.
  lan10g_msec_delay(kLinkSettleMs);
  return status;
}

std::int32_t lan10g_validate_link_ready(lan10g_hw* hw) {
  if (!lan10g_device_id_has(hw->device_id, LAN10G_ID_LINK_READY_CHECK)) return LAN10G_SUCCESS;
  for (std::uint32_t i = 0; i < lan10g_polls.link_ready; ++i) {
    std::uint16_t status = 0;  // unread: not ready
    (void)lan10g_read_phy_reg(hw, LAN10G_MDIO_AUTO_NEG_STATUS, LAN10G_MDIO_AUTO_NEG_DEV, &status);
    if ((status & LAN10G_MDIO_AUTO_NEG_LINK_READY) == LAN10G_MDIO_AUTO_NEG_LINK_READY) return LAN10G_SUCCESS;
    lan10g_msec_delay(kLinkPollMs);
  }
  LAN10G_DIAG("%s: Link was indicated but link is down\n");
  return LAN10G_ERR_LINK_SETUP;
}

namespace {

// The nl PHY's link now: the latched status is read twice, its first read
// clearing what an earlier drop left.
bool NlLinkUp(lan10g_hw* hw, bool clear_latch) {
  std::uint16_t status = 0;  // unread: down
  std::uint16_t fault = LAN10G_NL_LINK_FAULTED;
  if (clear_latch) (void)lan10g_read_phy_reg(hw, LAN10G_NL_LINK_STATUS, LAN10G_MDIO_PMA_DEV, &status);
  (void)lan10g_read_phy_reg(hw, LAN10G_NL_LINK_STATUS, LAN10G_MDIO_PMA_DEV, &status);
  (void)lan10g_read_phy_reg(hw, LAN10G_NL_LINK_FAULT, LAN10G_MDIO_PMA_DEV, &fault);
  return (status & LAN10G_NL_LINK_UP) != 0 && (fault & LAN10G_NL_LINK_FAULTED) == 0;
}

}  // namespace

std::int32_t lan10g_check_mac_link_dorran(lan10g_hw* hw, std::uint32_t* speed, bool* link_up,
                                          bool wait_to_complete) {
  LAN10G_TRACE_ENTER();
  if (hw->phy.type == lan10g_phy_nl) {
    bool up = NlLinkUp(hw, true);
    for (std::uint32_t i = 0; wait_to_complete && !up && i < lan10g_polls.link_up; ++i) {
      lan10g_msec_delay(kLinkPollMs);
      up = NlLinkUp(hw, false);
    }
    if (!up) {
      *link_up = false;
      return LAN10G_SUCCESS;
    }
  }

  std::uint32_t links = lan10g_read_reg(hw, LAN10G_LINKS);
  for (std::uint32_t i = 0; wait_to_complete && (links & LAN10G_LINKS_UP) == 0 && i < lan10g_polls.link_up; ++i) {
    lan10g_msec_delay(kLinkPollMs);
    links = lan10g_read_reg(hw, LAN10G_LINKS);
  }
  *link_up = (links & LAN10G_LINKS_UP) != 0;
  *speed = (links & LAN10G_LINKS_SPEED_10G_DORRAN) != 0 ? LAN10G_SPEED_10GB_FULL : LAN10G_SPEED_1GB_FULL;
  // The copper part reports a link its PHY has not made ready as down.
  if (*link_up && lan10g_validate_link_ready(hw) != LAN10G_SUCCESS) *link_up = false;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_setup_mac_link_dorran(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  std::uint32_t capabilities = 0;  // none when the mode has none
  bool autoneg = false;
  (void)lan10g_get_link_capabilities(hw, &capabilities, &autoneg);
  speed &= capabilities;
  if (speed == 0) return LAN10G_ERR_LINK_SETUP;

  if (Negotiates(autoc)) {
    std::uint32_t offered = autoc & ~(LAN10G_AUTOC_KX4_SUPP | LAN10G_AUTOC_KX_SUPP);
    if ((speed & LAN10G_SPEED_10GB_FULL) != 0) offered |= LAN10G_AUTOC_KX4_SUPP;
    if ((speed & LAN10G_SPEED_1GB_FULL) != 0) offered |= LAN10G_AUTOC_KX_SUPP;
    if (offered != autoc) lan10g_write_reg(hw, LAN10G_AUTOC, offered);
  }
  return lan10g_start_mac_link_dorran(hw, wait_for_autoneg);
}

std::int32_t lan10g_setup_copper_link_dorran(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = lan10g_setup_phy_link_speed(hw, speed, wait_for_autoneg);
  // The PHY's answer is the caller's; the MAC's restart follows whatever it was.
  (void)lan10g_start_mac_link_dorran(hw, wait_for_autoneg);
  return status;
}

// ---- flow control ----
std::int32_t lan10g_fc_enable_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->fc.pause_quanta == 0) return LAN10G_ERR_INVALID_LINK_SETTINGS;

  // At 1 Gb/s the MAC sends pause but does not honour it.
  std::uint32_t speed = 0;
  bool link_up = false;
  (void)lan10g_check_link(hw, &speed, &link_up, false);  // a link not reported counts as down
  if (link_up && speed == LAN10G_SPEED_1GB_FULL) {
    if (hw->fc.mode_wanted == lan10g_fc_rx_pause) hw->fc.mode_wanted = lan10g_fc_none;
    if (hw->fc.mode_wanted == lan10g_fc_full) hw->fc.mode_wanted = lan10g_fc_tx_pause;
  }

  // Resolve first: the marks must hold for the mode that will be programmed.
  lan10g_fc_autoneg(hw);
  const bool sends_pause = (hw->fc.mode_in_force & lan10g_fc_tx_pause) != 0;
  if (!lan10g_fc_water_marks_valid(hw)) {
    LAN10G_DIAG("%s: Invalid water mark configuration\n");
    return LAN10G_ERR_INVALID_LINK_SETTINGS;
  }

  std::uint32_t fctrl = lan10g_read_reg(hw, LAN10G_FCTRL) & ~(LAN10G_FCTRL_RFCE | LAN10G_FCTRL_RPFCE);
  std::uint32_t fccfg = lan10g_read_reg(hw, LAN10G_FCCFG) & ~LAN10G_FCCFG_CLEARED;
  switch (hw->fc.mode_in_force) {
    case lan10g_fc_none:
      break;
    case lan10g_fc_rx_pause:
      fctrl |= LAN10G_FCTRL_RFCE;
      break;
    case lan10g_fc_tx_pause:
      fccfg |= LAN10G_FCCFG_TFCE_802_3X;
      break;
    case lan10g_fc_full:
      fctrl |= LAN10G_FCTRL_RFCE;
      fccfg |= LAN10G_FCCFG_TFCE_802_3X;
      break;
    default:
      LAN10G_DIAG("%s: Flow control param set incorrectly\n");
      return LAN10G_ERR_CONFIG;
  }
  lan10g_write_reg(hw, LAN10G_FCTRL, fctrl | LAN10G_FCTRL_DPF);
  lan10g_write_reg(hw, LAN10G_FCCFG, fccfg);

  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    const bool marks = sends_pause && hw->fc.xoff_kb[i] != 0;
    lan10g_write_reg(hw, LAN10G_FCRTL_DORRAN(i), marks ? (hw->fc.xon_kb[i] << 10) | LAN10G_FCRT_ENABLE : 0);
    lan10g_write_reg(hw, LAN10G_FCRTH_DORRAN(i), marks ? (hw->fc.xoff_kb[i] << 10) | LAN10G_FCRT_ENABLE : 0);
  }
  lan10g_fc_write_pause_times(hw);
  return LAN10G_SUCCESS;
}
