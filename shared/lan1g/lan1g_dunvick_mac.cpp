// The dunvick family's MAC side (MAC types 13 to 17): reset, initialisation,
// link, the SerDes state machine, the locally administered address, LEDs
// and counters.
#include "lan1g_dunvick_mac.h"

#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_dunvick.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_manage.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"

namespace {

constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kRegister1100 = 0x01100;
constexpr std::uint32_t kTransmitDescriptorControl0 = 0x03828;
constexpr std::uint32_t kRegister3840 = 0x03840;
constexpr std::uint32_t kTransmitDescriptorControl1 = 0x03928;
constexpr std::uint32_t kRegister3940 = 0x03940;
constexpr std::uint32_t kRegister5008 = 0x05008;
constexpr std::uint32_t kRegister5B00 = 0x05B00;
constexpr std::uint32_t kRegister5B64 = 0x05B64;

constexpr std::uint32_t kCtrlFullDuplex = 0x00000001;
constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlForceSpeed = 0x00000800;
constexpr std::uint32_t kCtrlForceDuplex = 0x00001000;
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
constexpr std::uint32_t kCtrlExtEepromReload = 0x00002000;
constexpr std::uint32_t kStatusLinkUp = 0x00000002;
constexpr std::uint32_t kTctlEnable = 0x00000002;
constexpr std::uint32_t kTctlBit28 = 0x10000000;
constexpr std::uint32_t kEecdRequestGrant = 0x000000C0;
constexpr std::uint32_t kTxdctlKeep = 0xFFC0FFFF;
constexpr std::uint32_t kTxdctlThresholds = 0x01010000;
constexpr std::uint32_t kTxdctlCount = 0x00400000;
constexpr std::uint32_t kRegister5B00Bit27 = 0x08000000;
constexpr std::uint32_t kRegister0024 = 0x00024;
constexpr std::uint32_t kRegister0024Value = 0x00000400;

// Receive and transmit configuration words.
constexpr std::uint32_t kRxcwSync = 0x40000000;
constexpr std::uint32_t kRxcwConfigWords = 0x20000000;
constexpr std::uint32_t kRxcwInvalid = 0x08000000;
constexpr std::uint32_t kTxcwAutoneg = 0x80000000;
constexpr std::uint32_t kInvalidSymbolChecks = 5;

constexpr std::uint16_t kNvmInitControl2 = 0x000F;
constexpr std::uint16_t kNvmManageabilityMode = 0x6000;
constexpr std::uint32_t kLedModeOn = 0x0E;
constexpr std::uint32_t kLedInvert = 0x40;
constexpr std::uint32_t kPhyRegister21 = 21;
constexpr std::uint32_t kPhyRegister10 = 10;

// MAC types as bits, for the hardware-bits table.
constexpr std::uint8_t TypeBit(lan1g_mac_type type) {
  return static_cast<std::uint8_t>(1u << (type - lan1g_dunvick));
}
constexpr std::uint8_t kT13 = TypeBit(lan1g_dunvick);
constexpr std::uint8_t kT14 = TypeBit(lan1g_dunvick_2);
constexpr std::uint8_t kT15 = TypeBit(lan1g_ombrey);
constexpr std::uint8_t kT16 = TypeBit(lan1g_ralvo);
constexpr std::uint8_t kT17 = TypeBit(lan1g_hawdon);
constexpr std::uint8_t kAllTypes = kT13 | kT14 | kT15 | kT16 | kT17;

struct HardwareBit {
  std::uint32_t reg;
  std::uint32_t clear;
  std::uint32_t set;
  std::uint8_t types;
  // Bit 0x10000000 is then the opposite of transmit control's.
  bool follows_transmit_control;
};

// In the order they are applied.
constexpr HardwareBit kHardwareBits[] = {
    {kTransmitDescriptorControl0, 0, 0x00400000, kAllTypes, false},
    {kTransmitDescriptorControl1, 0, 0x00400000, kAllTypes, false},
    {kRegister3840, 0x78000000, 0x07800000, kT13 | kT14, false},
    {kRegister3840, 0x78000000, 0x04000000, kT16 | kT17, false},
    {kRegister3840, 0x78000000, 0, kT15, false},
    {kRegister3940, 0x60000000, 0x07400000, kT13 | kT14, true},
    {LAN1G_CTRL, 0x20000000, 0, kT15 | kT16 | kT17, false},
    {LAN1G_CTRL_EXT, 0x00800000, 0x00400000, kT15 | kT16 | kT17, false},
    {kRegister1100, 0, 0x00000001, kT13, false},
    {LAN1G_CTRL_EXT, 0x00080000, 0, kT13 | kT14, false},
    {kRegister5008, 0, 0x00030000, kT13 | kT14 | kT15, false},
    {kRegister5B00, 0, 0x00400000, kT16 | kT17, false},
    {kRegister5B64, 0, 0x00000001, kT16 | kT17, false},
};

bool IsType(const lan1g_hw* hw, std::uint8_t types) {
  return hw->mac.type >= lan1g_dunvick && hw->mac.type <= lan1g_hawdon && (TypeBit(hw->mac.type) & types) != 0;
}
bool IsDualPort(const lan1g_hw* hw) { return IsType(hw, kT13 | kT14); }
bool IsSinglePort(const lan1g_hw* hw) { return IsType(hw, kT15 | kT16 | kT17); }
bool IsRalvo(const lan1g_hw* hw) { return IsType(hw, kT16 | kT17); }

// The write-back thresholds both transmit queues share.
void SetTransmitThresholds(lan1g_hw* hw, std::uint32_t reg) {
  const std::uint32_t txdctl = lan1g_read_reg(hw, reg);
  lan1g_write_reg(hw, reg, (txdctl & kTxdctlKeep) | kTxdctlThresholds | kTxdctlCount);
}

}  // namespace

// ---- reset and initialisation ------------------------------------------------------------
std::int32_t lan1g_reset_hw_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // A master that does not stop is reset anyway.
  if (lan1g_disable_pcie_master_generic(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: PCI-E Master disable polling has failed.\n");
  }

  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_write_reg(hw, kReceiveControl, 0);
  lan1g_write_reg(hw, kTransmitControl, lan1g_read_reg(hw, kTransmitControl) & ~kTctlEnable);
  lan1g_write_flush(hw);
  // Let pending transactions end before the reset.
  lan1g_msec_delay(10);

  // The MDIO ownership bit keeps firmware off the PHY during the reset; a
  // refusal does not stop it.
  bool owned = false;
  if (hw->mac.type == lan1g_ombrey) {
    owned = lan1g_get_hw_semaphore_ombrey(hw) == LAN1G_SUCCESS;
  } else if (IsRalvo(hw)) {
    owned = lan1g_get_hw_semaphore_ralvo(hw) == LAN1G_SUCCESS;
  }

  LAN1G_DIAG("%s: Issuing a global reset to MAC\n");
  lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlDeviceReset);

  // Type 15 keeps the bit: the device reset clears it.
  if (IsRalvo(hw) && owned) lan1g_put_hw_semaphore_ralvo(hw);

  if (hw->nvm.type == lan1g_nvm_flash_hw) {
    lan1g_usec_delay(10);
    lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) | kCtrlExtEepromReload);
    lan1g_write_flush(hw);
  }

  const std::int32_t ret_val = lan1g_get_auto_rd_done_generic(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (IsDualPort(hw)) {
    // The reset leaves the EEPROM request and grant as they were.
    lan1g_write_reg(hw, LAN1G_EECD, lan1g_read_reg(hw, LAN1G_EECD) & ~kEecdRequestGrant);
  } else {
    lan1g_msec_delay(25);
  }

  // The reset left interrupts enabled and perhaps one pending.
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_read_reg(hw, kInterruptCause);

  if (hw->mac.type == lan1g_dunvick) {
    const std::int32_t status = lan1g_check_alt_mac_addr_generic(hw);
    if (status != LAN1G_SUCCESS) return status;
    lan1g_set_laa_state_dunvick(hw, true);
  }

  if (hw->phy.media_type == lan1g_media_type_internal_serdes) {
    hw->mac.serdes_link_state = LAN1G_SERDES_LINK_DOWN;
  }
  return LAN1G_SUCCESS;
}

void lan1g_initialize_hw_bits_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.skip_hw_init_bits) return;
  for (const HardwareBit& row : kHardwareBits) {
    if (!IsType(hw, row.types)) continue;
    std::uint32_t value = (lan1g_read_reg(hw, row.reg) & ~row.clear) | row.set;
    if (row.follows_transmit_control) {
      if ((lan1g_read_reg(hw, kTransmitControl) & kTctlBit28) != 0) {
        value &= ~kTctlBit28;
      } else {
        value |= kTctlBit28;
      }
    }
    lan1g_write_reg(hw, row.reg, value);
  }
}

std::int32_t lan1g_init_hw_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_initialize_hw_bits_dunvick(hw);

  // Without the identification LED the adapter still works.
  if (lan1g_id_led_init(hw) != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error initializing identification LED\n");

  LAN1G_DIAG("%s: Initializing the IEEE VLAN\n");
  lan1g_clear_vfta(hw);

  // A locally administered address keeps the last entry.
  std::uint16_t rar_count = hw->mac.rar_entry_count;
  if (lan1g_get_laa_state_dunvick(hw) && rar_count > 0) --rar_count;
  lan1g_init_rx_addrs_generic(hw, rar_count);

  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);

  // A link that does not come up is reported, the rest is set up anyway.
  const std::int32_t ret_val = lan1g_setup_link(hw);

  SetTransmitThresholds(hw, kTransmitDescriptorControl0);
  if (hw->mac.type == lan1g_ombrey) (void)lan1g_enable_tx_pkt_filtering_generic(hw);
  if (IsSinglePort(hw)) {
    lan1g_write_reg(hw, kRegister5B00, lan1g_read_reg(hw, kRegister5B00) | kRegister5B00Bit27);
  }
  if (IsDualPort(hw)) SetTransmitThresholds(hw, kTransmitDescriptorControl1);

  // Counters start from zero whether or not the link came up.
  lan1g_clear_hw_cntrs_dunvick(hw);
  return ret_val;
}

void lan1g_clear_vfta_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Manageability traffic on its VLAN must keep passing the filter.
  const std::uint16_t vlan_id = hw->mng_cookie.vlan_id;
  const bool keep = IsSinglePort(hw) && vlan_id != 0;
  const std::uint32_t keep_word = (vlan_id >> 5) & 0x7F;
  const std::uint32_t keep_bit = 1u << (vlan_id & 0x1F);
  for (std::uint32_t word = 0; word < 128; ++word) {
    lan1g_write_reg_array(hw, LAN1G_VFTA, word, keep && word == keep_word ? keep_bit : 0);
    lan1g_write_flush(hw);
  }
}

// ---- link --------------------------------------------------------------------------------
std::int32_t lan1g_setup_link_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // The single-port parts default to full flow control, not the NVM's choice.
  if (IsSinglePort(hw) && hw->fc.requested_mode == lan1g_fc_default) hw->fc.requested_mode = lan1g_fc_full;
  return lan1g_setup_link_generic(hw);
}

std::int32_t lan1g_setup_copper_link_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // The MAC follows the PHY's resolved speed and duplex.
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl |= kCtrlSetLinkUp;
  ctrl &= ~(kCtrlForceSpeed | kCtrlForceDuplex);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);

  std::int32_t ret_val = LAN1G_SUCCESS;
  switch (hw->phy.type) {
    case lan1g_phy_m88:
    case lan1g_phy_grunde:
      ret_val = lan1g_copper_link_setup_m88(hw);
      break;
    case lan1g_phy_quarn_2:
      ret_val = lan1g_copper_link_setup_quarn(hw);
      break;
    default:
      return LAN1G_ERR_PHY;
  }
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_setup_copper_link_generic(hw);
}

std::int32_t lan1g_setup_fiber_serdes_link_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (IsDualPort(hw)) lan1g_write_reg(hw, kRegister0024, kRegister0024Value);
  return lan1g_setup_fiber_serdes_link_generic(hw);
}

std::int32_t lan1g_check_for_serdes_link_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
  // The first read may still show the word before the last change.
  (void)lan1g_read_reg(hw, LAN1G_RXCW);
  lan1g_usec_delay(10);
  const std::uint32_t rxcw = lan1g_read_reg(hw, LAN1G_RXCW);
  const bool sync = (rxcw & kRxcwSync) != 0;
  const bool invalid = (rxcw & kRxcwInvalid) != 0;
  const bool config_words = (rxcw & kRxcwConfigWords) != 0;
  const bool link_up = (status & kStatusLinkUp) != 0;
  lan1g_mac_info& mac = hw->mac;

  if (!sync) {
    mac.serdes_link_state = LAN1G_SERDES_LINK_DOWN;
    mac.serdes_has_link = false;
    LAN1G_DIAG("%s: ANYSTATE  -> DOWN\n");
    return LAN1G_SUCCESS;
  }

  if (invalid) {
    // Invalid symbols: a partner that keeps sending /C/ is renegotiated,
    // anything else is a link down.
    for (std::uint32_t i = 0; i < kInvalidSymbolChecks; ++i) {
      lan1g_usec_delay(10);
      const std::uint32_t again = lan1g_read_reg(hw, LAN1G_RXCW);
      if ((again & kRxcwInvalid) != 0 && !((again & kRxcwSync) != 0 && (again & kRxcwConfigWords) != 0)) {
        mac.serdes_link_state = LAN1G_SERDES_LINK_DOWN;
        mac.serdes_has_link = false;
        LAN1G_DIAG("%s: ANYSTATE  -> DOWN\n");
        return LAN1G_SUCCESS;
      }
    }
    lan1g_write_reg(hw, LAN1G_TXCW, lan1g_read_reg(hw, LAN1G_TXCW) | kTxcwAutoneg);
    mac.serdes_link_state = LAN1G_SERDES_LINK_AUTONEG_PROGRESS;
    mac.serdes_has_link = false;
    LAN1G_DIAG("%s: ANYSTATE  -> AN_PROG\n");
    return LAN1G_SUCCESS;
  }

  switch (mac.serdes_link_state) {
    case LAN1G_SERDES_LINK_AUTONEG_PROGRESS:
      if (config_words && link_up) {
        mac.serdes_link_state = LAN1G_SERDES_LINK_AUTONEG_COMPLETE;
        mac.serdes_has_link = true;
        LAN1G_DIAG("%s: AN_PROG   -> AN_UP\n");
      } else if (config_words) {
        mac.serdes_link_state = LAN1G_SERDES_LINK_DOWN;
        mac.serdes_has_link = false;
        LAN1G_DIAG("%s: AN_PROG   -> DOWN\n");
      } else {
        // The partner does not negotiate: force the link up.
        lan1g_write_reg(hw, LAN1G_TXCW, mac.txcw & ~kTxcwAutoneg);
        lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlSetLinkUp | kCtrlFullDuplex);
        const std::int32_t ret_val = lan1g_config_fc_after_link_up_generic(hw);
        if (ret_val != LAN1G_SUCCESS) {
          // No usable link yet; the next check tries again.
          mac.serdes_has_link = false;
          LAN1G_DIAG("%s: Error config flow control\n");
          return ret_val;
        }
        mac.serdes_link_state = LAN1G_SERDES_LINK_FORCED_UP;
        mac.serdes_has_link = true;
        LAN1G_DIAG("%s: AN_PROG   -> FORCED_UP\n");
      }
      break;
    case LAN1G_SERDES_LINK_AUTONEG_COMPLETE:
      if (link_up) {
        mac.serdes_has_link = true;
      } else {
        mac.serdes_link_state = LAN1G_SERDES_LINK_AUTONEG_PROGRESS;
        mac.serdes_has_link = false;
        LAN1G_DIAG("%s: AN_UP     -> AN_PROG\n");
      }
      break;
    case LAN1G_SERDES_LINK_FORCED_UP:
      if (!config_words) {
        mac.serdes_has_link = true;
      } else {
        // The partner negotiates again: so do we.
        lan1g_write_reg(hw, LAN1G_TXCW, mac.txcw);
        lan1g_write_reg(hw, LAN1G_CTRL, ctrl & ~kCtrlSetLinkUp);
        mac.serdes_link_state = LAN1G_SERDES_LINK_AUTONEG_PROGRESS;
        mac.serdes_has_link = false;
        LAN1G_DIAG("%s: FORCED_UP -> AN_PROG\n");
      }
      break;
    default:  // DOWN, or a value no step of ours leaves
      lan1g_write_reg(hw, LAN1G_TXCW, mac.txcw);
      lan1g_write_reg(hw, LAN1G_CTRL, ctrl & ~kCtrlSetLinkUp);
      mac.serdes_link_state = LAN1G_SERDES_LINK_AUTONEG_PROGRESS;
      mac.serdes_has_link = false;
      LAN1G_DIAG("%s: DOWN      -> AN_PROG\n");
      break;
  }
  return LAN1G_SUCCESS;
}

// ---- addresses ---------------------------------------------------------------------------
bool lan1g_get_laa_state_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return hw->mac.type == lan1g_dunvick && hw->chip_spec.dunvick.local_addr_in_last_rar;
}

void lan1g_set_laa_state_dunvick(lan1g_hw* hw, bool state) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_dunvick) return;
  hw->chip_spec.dunvick.local_addr_in_last_rar = state;
  // The address in use goes to the last entry, where initialisation leaves it.
  if (state && hw->mac.rar_entry_count > 0) lan1g_rar_set(hw, hw->mac.addr, hw->mac.rar_entry_count - 1u);
}

std::int32_t lan1g_read_mac_addr_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type == lan1g_dunvick) {
    // The alternate address, when the NVM has one, replaces receive address 0.
    const std::int32_t ret_val = lan1g_check_alt_mac_addr_generic(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  return lan1g_read_mac_addr_generic(hw);
}

// ---- power, counters, manageability, LED --------------------------------------------------
void lan1g_power_down_phy_copper_dunvick(lan1g_hw* hw) {
  // Manageability or firmware may still need the PHY.
  if (hw->phy.ops.check_reset_block == nullptr) return;
  if (lan1g_check_mng_mode(hw)) return;
  if (hw->phy.ops.check_reset_block(hw) != 0) return;
  lan1g_power_down_phy_copper(hw);
}

void lan1g_clear_hw_cntrs_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  lan1g_clear_family_hw_cntrs(hw, LAN1G_FAMILY_STATS_ALL);
}

bool lan1g_check_mng_mode_ralvo(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t word = 0;
  // An unreadable word says nothing about manageability: treat it as off.
  if (lan1g_read_nvm(hw, kNvmInitControl2, 1, &word) != LAN1G_SUCCESS) return false;
  return (word & kNvmManageabilityMode) != 0;
}

std::int32_t lan1g_led_on_ralvo(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t ledctl = hw->mac.ledctl_mode2;
  // Without link an LED in mode "on" would show link: invert it.
  if ((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusLinkUp) == 0) {
    for (std::uint32_t shift = 0; shift < 32; shift += 8) {
      if (((ledctl >> shift) & 0xFF) == kLedModeOn) ledctl |= kLedInvert << shift;
    }
  }
  lan1g_write_reg(hw, LAN1G_LEDCTL, ledctl);
  return LAN1G_SUCCESS;
}

bool lan1g_check_phy_ralvo(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t data = 0;
  if (lan1g_read_phy_reg(hw, kPhyRegister21, &data) != LAN1G_SUCCESS || data != 0xFFFF) return false;
  if (lan1g_read_phy_reg(hw, kPhyRegister10, &data) != LAN1G_SUCCESS) return false;
  return (data & 0xFF) == 0xFF;
}
