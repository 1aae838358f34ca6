#include "lan10g_dorran_reset.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_osdep.h"

namespace {

constexpr std::uint32_t kResetSettleMs = 50;
constexpr std::uint32_t kAnalogSettleUs = 10;

// One MAC reset: false (with its line) when it did not complete.
bool ResetMac(lan10g_hw* hw, const char* function) {
  if (lan10g_issue_mac_reset(hw, LAN10G_CTRL_RST)) return true;
  HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Reset polling failed to complete.\n", function);
  return false;
}

// Analog register 0x24 bit 4 asks for the trim of 0x0B-0x0D.
void TrimAnalog(lan10g_hw* hw) {
  std::uint8_t value = 0;
  // An unread analog register asks for nothing.
  (void)lan10g_read_analog_reg8(hw, LAN10G_ANALOG_TRIM_CONTROL, &value);
  if ((value & LAN10G_ANALOG_TRIM_NEEDED) == 0) return;
  (void)lan10g_read_analog_reg8(hw, LAN10G_ANALOG_TRIM_CONTROL, &value);
  (void)lan10g_write_analog_reg8(hw, LAN10G_ANALOG_TRIM_CONTROL,
                                 static_cast<std::uint8_t>(value & ~LAN10G_ANALOG_TRIM_NEEDED));
  for (std::uint32_t reg = LAN10G_ANALOG_TRIMMED_FIRST; reg <= LAN10G_ANALOG_TRIMMED_LAST; ++reg) {
    (void)lan10g_read_analog_reg8(hw, reg, &value);
    (void)lan10g_write_analog_reg8(hw, reg, static_cast<std::uint8_t>(value & LAN10G_ANALOG_TRIM_KEPT));
  }
}

// What both resets do after the MAC reset: the receive queue control bits,
// and the link configuration of the first reset, taken or put back.
void KeepLinkConfig(lan10g_hw* hw) {
  lan10g_write_reg(hw, LAN10G_RDRXCTL_DORRAN,
                   lan10g_read_reg(hw, LAN10G_RDRXCTL_DORRAN) & ~LAN10G_RDRXCTL_DORRAN_CLEARED);
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  if (hw->mac.link_config_saved == 0) {
    hw->mac.stored_autoc = autoc;
    hw->mac.link_config_saved = 1;
  } else if (autoc != hw->mac.stored_autoc) {
    lan10g_write_reg(hw, LAN10G_AUTOC, hw->mac.stored_autoc);
  }
}

}  // namespace

std::int32_t lan10g_reset_hw_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::int32_t stopped = lan10g_stop_adapter(hw);
  if (stopped != LAN10G_SUCCESS) return stopped;
  TrimAnalog(hw);
  if (hw->phy.no_phy_reset == 0) {
    // The MAC reset goes on whatever the PHY's set-up and reset answer.
    if (hw->phy.ops.init_phy_ops != nullptr) (void)hw->phy.ops.init_phy_ops(hw);
    (void)lan10g_reset_phy(hw);
  }

  // A failed round is reported even when a second round, asked for, works.
  std::int32_t status = LAN10G_SUCCESS;
  bool again = true;
  while (again) {
    if (!ResetMac(hw, __func__)) status = LAN10G_ERR_RESET_FAILED;
    lan10g_msec_delay(kResetSettleMs);
    again = (hw->mac.reset_flags & LAN10G_RESET_TWICE) != 0;
    hw->mac.reset_flags &= static_cast<std::uint8_t>(~LAN10G_RESET_TWICE);
  }

  KeepLinkConfig(hw);
  (void)lan10g_get_mac_addr(hw, hw->mac.permanent_addr);  // the generic read cannot fail
  (void)lan10g_init_rx_addrs(hw);                          // cannot fail
  return status;
}

std::int32_t lan10g_reset_hw_rev_0_dorran(lan10g_hw* hw) {
  const std::int32_t stopped = lan10g_stop_adapter(hw);
  if (stopped != LAN10G_SUCCESS) return stopped;
  (void)lan10g_reset_phy(hw);  // the MAC reset goes on whatever it answers

  std::int32_t status = LAN10G_SUCCESS;
  for (std::uint32_t round = 0; round < LAN10G_DORRAN_REV0_RESET_ROUNDS; ++round) {
    // Mastering that does not stop asks for the double reset below.
    (void)lan10g_disable_pcie_master(hw);
    if (!ResetMac(hw, __func__)) status = LAN10G_ERR_RESET_FAILED;
  }
  lan10g_msec_delay(kResetSettleMs);
  if ((hw->mac.reset_flags & LAN10G_RESET_TWICE) != 0) {
    hw->mac.reset_flags &= static_cast<std::uint8_t>(~LAN10G_RESET_TWICE);
    if (!ResetMac(hw, __func__)) status = LAN10G_ERR_RESET_FAILED;
    lan10g_msec_delay(kResetSettleMs);
  }

  KeepLinkConfig(hw);
  (void)lan10g_get_mac_addr(hw, hw->mac.permanent_addr);  // the generic read cannot fail
  return status;
}

std::int32_t lan10g_read_analog_reg8_dorran(lan10g_hw* hw, std::uint32_t reg, std::uint8_t* value) {
  LAN10G_TRACE_ENTER();
  lan10g_write_reg(hw, LAN10G_ATLASCTL, ((reg & 0xFFFFFF) << 8) | LAN10G_ATLASCTL_READ);
  lan10g_write_flush(hw);
  lan10g_usec_delay(kAnalogSettleUs);
  *value = static_cast<std::uint8_t>(lan10g_read_reg(hw, LAN10G_ATLASCTL));
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_analog_reg8_dorran(lan10g_hw* hw, std::uint32_t reg, std::uint8_t value) {
  LAN10G_TRACE_ENTER();
  lan10g_write_reg(hw, LAN10G_ATLASCTL, (reg << 8) | value);
  lan10g_write_flush(hw);
  lan10g_usec_delay(kAnalogSettleUs);
  return LAN10G_SUCCESS;
}
