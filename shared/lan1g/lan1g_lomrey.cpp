// The lomrey family's chip file (MAC types 4 to 8).
#include "lan1g_lomrey.h"

#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_device_ids.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"

namespace {

constexpr std::uint32_t kCtrlDuplicate = 0x00004;  // device control, reached through memory
constexpr std::uint32_t kVlanEthertype = 0x00038;
constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kTransmitDescriptorControl = 0x03828;

constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlForceSpeedDuplex = 0x00001800;
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
constexpr std::uint32_t kCtrlExtBit17 = 0x00020000;
constexpr std::uint32_t kEecdLargeEeprom = 0x00000200;  // size strap
constexpr std::uint32_t kMancSmbusEnabled = 0x00000001;  // manageability needs the PHY
constexpr std::uint32_t kMancArpEnabled = 0x00002000;
constexpr std::uint32_t kTctlPadShortPackets = 0x00000008;
constexpr std::uint32_t kTxdctlKeep = 0xFFC0FFFF;
constexpr std::uint32_t kTxdctlThresholds = 0x01010000;

constexpr std::int32_t kNvmOverrideMicrowireSmall = 3;
constexpr std::int32_t kNvmOverrideMicrowireLarge = 4;
constexpr std::uint16_t kNvmSerdesAmplitude = 0x0006;
constexpr std::uint16_t kNvmPhyClassWord = 0x0007;
constexpr std::uint16_t kNvmWordAbsent = 0xFFFF;
constexpr std::uint16_t kNvmPhyClassA = 0x8000;
constexpr std::uint16_t kSerdesAmplitudeMask = 0x000F;

constexpr std::uint32_t kPhySpecificControl = 16;
constexpr std::uint32_t kPhySerdesAmplitude = 26;
constexpr std::uint32_t kPhyPageSelect = 29;
constexpr std::uint32_t kPhyPageData = 30;
constexpr std::uint16_t kPhyAssertCrsOnTransmit = 0x0008;
constexpr std::uint16_t kVcoPage5 = 0x0005;
constexpr std::uint16_t kVcoPage4 = 0x0004;
constexpr std::uint16_t kVcoPage5Clear = 0x0100;
constexpr std::uint16_t kVcoPage4Set = 0x0800;
constexpr std::uint16_t kClassAPage = 0x000B;
constexpr std::uint16_t kClassAValue = 0x8104;
constexpr std::uint32_t kLomreyPhyId = 0x01410C20;

bool IsSecondRevision(const lan1g_hw* hw) {
  return hw->mac.type == lan1g_fenlow_2 || hw->mac.type == lan1g_grisby_2;
}
bool IsFirstPair(const lan1g_hw* hw) { return hw->mac.type == lan1g_lomrey || hw->mac.type == lan1g_fenlow; }

[[nodiscard]] std::int32_t ReadPhy(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return hw->phy.ops.read_reg(hw, offset, data);
}
[[nodiscard]] std::int32_t WritePhy(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return hw->phy.ops.write_reg(hw, offset, data);
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------
void lan1g_init_function_pointers_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_lomrey;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_lomrey;
  hw->phy.ops.init_params = lan1g_init_phy_params_lomrey;
}

std::int32_t lan1g_init_mac_params_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (lan1g_device_id_has(hw->device_id, LAN1G_ID_FIBER)) {
    hw->phy.media_type = lan1g_media_type_fiber;
  } else if (lan1g_device_id_has(hw->device_id, LAN1G_ID_SERDES)) {
    hw->phy.media_type = lan1g_media_type_internal_serdes;
  } else {
    hw->phy.media_type = lan1g_media_type_copper;
  }
  hw->mac.mta_reg_count = 128;
  hw->mac.rar_entry_count = 15;

  lan1g_mac_ops& mac = hw->mac.ops;
  mac.get_bus_info = lan1g_get_bus_info_pci_generic;
  mac.set_lan_id = lan1g_set_lan_id_multi_port_pci;
  mac.reset_hw = lan1g_reset_hw_lomrey;
  mac.init_hw = lan1g_init_hw_lomrey;
  mac.setup_link = lan1g_setup_link_generic;
  switch (hw->phy.media_type) {
    case lan1g_media_type_copper:
      mac.setup_media_link = lan1g_setup_copper_link_lomrey;
      mac.check_for_link = lan1g_check_for_copper_link_generic;
      mac.get_link_up_info = lan1g_get_speed_and_duplex_copper_generic;
      break;
    case lan1g_media_type_fiber:
      mac.setup_media_link = lan1g_setup_fiber_serdes_link_lomrey;
      mac.check_for_link = lan1g_check_for_fiber_link_generic;
      mac.get_link_up_info = lan1g_get_speed_and_duplex_fiber_serdes_generic;
      break;
    case lan1g_media_type_internal_serdes:
      mac.setup_media_link = lan1g_setup_fiber_serdes_link_lomrey;
      mac.check_for_link = lan1g_check_for_serdes_link_generic;
      mac.get_link_up_info = lan1g_get_speed_and_duplex_fiber_serdes_generic;
      break;
    default:
      return LAN1G_ERR_CONFIG;
  }
  mac.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  mac.write_vfta = lan1g_write_vfta_generic;
  mac.clear_vfta = lan1g_clear_vfta_generic;
  mac.read_mac_addr = lan1g_read_mac_addr_lomrey;
  mac.clear_hw_cntrs = lan1g_clear_hw_cntrs_lomrey;
  mac.id_led_init = lan1g_id_led_init_generic;
  mac.setup_led = lan1g_setup_led_generic;
  mac.cleanup_led = lan1g_cleanup_led_generic;
  mac.led_on = lan1g_led_on_generic;
  mac.led_off = lan1g_led_off_generic;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_info& nvm = hw->nvm;
  nvm.type = lan1g_nvm_eeprom_microwire;
  nvm.delay_usec = 50;
  nvm.opcode_bits = 3;
  bool large = false;
  if (nvm.override == kNvmOverrideMicrowireSmall) {
    large = false;
  } else if (nvm.override == kNvmOverrideMicrowireLarge) {
    large = true;
  } else {
    large = (lan1g_read_reg(hw, LAN1G_EECD) & kEecdLargeEeprom) != 0;
  }
  nvm.address_bits = large ? 8 : 6;
  nvm.word_size = large ? 256 : 64;

  nvm.ops.acquire = lan1g_acquire_nvm_generic;
  nvm.ops.read = lan1g_read_nvm_microwire;
  nvm.ops.release = lan1g_release_nvm_generic;
  nvm.ops.write = lan1g_write_nvm_microwire;
  nvm.ops.update_checksum = lan1g_update_nvm_checksum_generic;
  nvm.ops.valid_led_default = lan1g_valid_led_default_generic;
  nvm.ops.validate_checksum = lan1g_validate_nvm_checksum_generic;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_lomrey(lan1g_hw* hw) {
  lan1g_phy_info& phy = hw->phy;
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 10000;
  phy.type = lan1g_phy_m88;

  phy.ops.check_polarity = lan1g_check_polarity_m88;
  phy.ops.sw_reset = lan1g_phy_sw_reset_generic;
  phy.ops.force_speed_duplex = lan1g_phy_force_speed_duplex_m88;
  phy.ops.get_cable_length = lan1g_get_cable_length_m88;
  phy.ops.get_cfg_done = lan1g_get_cfg_done_generic;
  phy.ops.get_info = lan1g_get_phy_info_m88;
  phy.ops.read_reg = lan1g_read_phy_reg_m88;
  phy.ops.write_reg = lan1g_write_phy_reg_m88;
  phy.ops.hw_reset = lan1g_phy_hw_reset_generic;
  phy.ops.power_up = lan1g_power_up_phy_copper;
  phy.ops.power_down = lan1g_power_down_phy_copper_lomrey;

  // Fiber and SerDes parts carry the PHY too: it is checked on every media.
  const std::int32_t status = lan1g_get_phy_id(hw);
  if (status != LAN1G_SUCCESS) return status;
  return phy.id == kLomreyPhyId ? LAN1G_SUCCESS : LAN1G_ERR_PHY;
}

// ---- reset and initialisation ---------------------------------------------------------------
std::int32_t lan1g_reset_hw_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_write_reg(hw, kReceiveControl, 0);
  lan1g_write_reg(hw, kTransmitControl, kTctlPadShortPackets);
  lan1g_write_flush(hw);
  // Let pending transactions end before the reset.
  lan1g_msec_delay(10);

  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  LAN1G_DIAG("%s: Issuing a global reset to Lomrey/Fenlow/Grisby MAC\n");
  if (IsSecondRevision(hw)) {
    lan1g_write_reg(hw, kCtrlDuplicate, ctrl | kCtrlDeviceReset);
  } else {
    // The first revisions do not take the reset through memory.
    (void)lan1g_write_reg_io(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  }
  lan1g_msec_delay(5);

  lan1g_write_reg(hw, LAN1G_MANC, lan1g_read_reg(hw, LAN1G_MANC) & ~kMancArpEnabled);
  // The reset left interrupts enabled and perhaps one pending.
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_read_reg(hw, kInterruptCause);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_hw_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Without the identification LED the adapter still works.
  if (lan1g_id_led_init(hw) != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error initializing identification LED\n");

  LAN1G_DIAG("%s: Initializing the IEEE VLAN\n");
  if (IsFirstPair(hw)) lan1g_write_reg(hw, kVlanEthertype, 0);
  lan1g_clear_vfta(hw);
  lan1g_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);

  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) {
    lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);
    lan1g_write_flush(hw);
  }
  if (IsFirstPair(hw)) lan1g_pcix_mmrbc_workaround_generic(hw);

  const std::int32_t status = lan1g_setup_link(hw);

  const std::uint32_t txdctl = lan1g_read_reg(hw, kTransmitDescriptorControl);
  lan1g_write_reg(hw, kTransmitDescriptorControl, (txdctl & kTxdctlKeep) | kTxdctlThresholds);
  // Counters start from zero whether or not the link came up.
  lan1g_clear_hw_cntrs_lomrey(hw);
  if (lan1g_device_id_has(hw->device_id, LAN1G_ID_CTRL_EXT_BIT17)) {
    lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) | kCtrlExtBit17);
  }
  return status;
}

// ---- link ---------------------------------------------------------------------------------
std::int32_t lan1g_setup_copper_link_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // The MAC follows the PHY's resolved speed and duplex.
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl |= kCtrlSetLinkUp;
  ctrl &= ~kCtrlForceSpeedDuplex;
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);

  std::int32_t status = lan1g_set_phy_mode_lomrey(hw);
  if (status != LAN1G_SUCCESS) return status;

  if (IsSecondRevision(hw)) {
    std::uint16_t data = 0;
    status = ReadPhy(hw, kPhySpecificControl, &data);
    if (status != LAN1G_SUCCESS) return status;
    status = WritePhy(hw, kPhySpecificControl, data | kPhyAssertCrsOnTransmit);
    if (status != LAN1G_SUCCESS) return status;
  }

  status = lan1g_copper_link_setup_m88(hw);
  if (status != LAN1G_SUCCESS) return status;
  return lan1g_setup_copper_link_generic(hw);
}

std::int32_t lan1g_setup_fiber_serdes_link_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (IsSecondRevision(hw)) {
    std::int32_t status = LAN1G_SUCCESS;
    if (hw->phy.media_type == lan1g_media_type_internal_serdes) {
      status = lan1g_adjust_serdes_amplitude_lomrey(hw);
      if (status != LAN1G_SUCCESS) return status;
    }
    status = lan1g_set_vco_speed_lomrey(hw);
    if (status != LAN1G_SUCCESS) return status;
  }
  return lan1g_setup_fiber_serdes_link_generic(hw);
}

std::int32_t lan1g_adjust_serdes_amplitude_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t word = 0;
  const std::int32_t status = lan1g_read_nvm(hw, kNvmSerdesAmplitude, 1, &word);
  if (status != LAN1G_SUCCESS) return status;
  // An erased word: keep the PHY's own amplitude.
  if (word == kNvmWordAbsent) return LAN1G_SUCCESS;
  return WritePhy(hw, kPhySerdesAmplitude, static_cast<std::uint16_t>(word & kSerdesAmplitudeMask));
}

std::int32_t lan1g_set_vco_speed_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t saved_page = 0;
  std::int32_t status = ReadPhy(hw, kPhyPageSelect, &saved_page);
  if (status != LAN1G_SUCCESS) return status;

  status = WritePhy(hw, kPhyPageSelect, kVcoPage5);
  if (status != LAN1G_SUCCESS) return status;
  std::uint16_t data = 0;
  status = ReadPhy(hw, kPhyPageData, &data);
  if (status != LAN1G_SUCCESS) return status;
  status = WritePhy(hw, kPhyPageData, static_cast<std::uint16_t>(data & ~kVcoPage5Clear));
  if (status != LAN1G_SUCCESS) return status;

  status = WritePhy(hw, kPhyPageSelect, kVcoPage4);
  if (status != LAN1G_SUCCESS) return status;
  status = ReadPhy(hw, kPhyPageData, &data);
  if (status != LAN1G_SUCCESS) return status;
  status = WritePhy(hw, kPhyPageData, static_cast<std::uint16_t>(data | kVcoPage4Set));
  if (status != LAN1G_SUCCESS) return status;

  return WritePhy(hw, kPhyPageSelect, saved_page);
}

std::int32_t lan1g_set_phy_mode_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_fenlow_2) return LAN1G_SUCCESS;
  std::uint16_t word = 0;
  const std::int32_t status = lan1g_read_nvm(hw, kNvmPhyClassWord, 1, &word);
  if (status != LAN1G_SUCCESS) return status;
  if (word != kNvmWordAbsent && (word & kNvmPhyClassA) != 0) {
    if (WritePhy(hw, kPhyPageSelect, kClassAPage) != LAN1G_SUCCESS) return LAN1G_ERR_PHY;
    if (WritePhy(hw, kPhyPageData, kClassAValue) != LAN1G_SUCCESS) return LAN1G_ERR_PHY;
    // The new mode takes hold only through a PHY reset.
    hw->phy.reset_disable = false;
  }
  return LAN1G_SUCCESS;
}

// ---- address, counters, power -------------------------------------------------------------
std::int32_t lan1g_read_mac_addr_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (std::uint16_t i = 0; i < 3; ++i) {
    std::uint16_t word = 0;
    const std::int32_t status = lan1g_read_nvm(hw, i, 1, &word);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error\n");
      return status;
    }
    hw->mac.perm_addr[2 * i] = static_cast<std::uint8_t>(word);
    hw->mac.perm_addr[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  // The two ports share one NVM address; the second port's is one apart.
  if (hw->bus.func == 1) hw->mac.perm_addr[5] ^= 0x01;
  for (int i = 0; i < 6; ++i) hw->mac.addr[i] = hw->mac.perm_addr[i];
  return LAN1G_SUCCESS;
}

void lan1g_clear_hw_cntrs_lomrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  lan1g_clear_family_hw_cntrs(hw, LAN1G_FAMILY_STATS_LOMREY);
}

void lan1g_power_down_phy_copper_lomrey(lan1g_hw* hw) {
  if ((lan1g_read_reg(hw, LAN1G_MANC) & kMancSmbusEnabled) != 0) return;
  lan1g_power_down_phy_copper(hw);
}
