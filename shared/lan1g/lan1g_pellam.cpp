// The server family's set-up, media detection, PHY access and semaphores
// (MAC types 25-29; the parameter set-up also runs for types 30 and 31).
#include "lan1g_pellam.h"

#include <cstdint>
#include <iterator>

#include "lan1g_api.h"
#include "lan1g_device_ids.h"
#include "lan1g_fennick.h"
#include "lan1g_i2c.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_manage.h"
#include "lan1g_mbx.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

namespace {

// Registers.
constexpr std::uint32_t kMdiConfig = 0x00E04;  // MDICNFG
constexpr std::uint32_t kPhyPowerManagement = 0x00E14;
constexpr std::uint32_t kMngConfigStatus = 0x01010;

// Extended device control.
constexpr std::uint32_t kCtrlExtPowerDown = 0x00000080;  // cleared: the SFP module or SGMII PHY powered
constexpr std::uint32_t kLinkModeMask = 0x00C00000;
constexpr std::uint32_t kLinkModeInternal = 0x00000000;
constexpr std::uint32_t kLinkModeKx = 0x00400000;
constexpr std::uint32_t kLinkModeSgmii = 0x00800000;
constexpr std::uint32_t kLinkModeSerdes = 0x00C00000;

// MDI control (types 25, 26) and MDICNFG (types 27 and above).
constexpr std::uint32_t kMdioDestination = 0x80000000;  // the SGMII PHY is on MDIO
constexpr std::uint32_t kMdioComShared = 0x40000000;
constexpr std::uint32_t kMdioPhyAddressMask = 0x03E00000;
constexpr std::uint32_t kMdioPhyAddressShift = 21;

// EEPROM/flash control.
constexpr std::uint32_t kEecdSpiWide = 0x00000400;
constexpr std::uint32_t kEecdPresent = 0x00000100;
constexpr std::uint32_t kEecdSizeShift = 11;
constexpr std::uint32_t kEecdSizeMask = 0xF;
constexpr std::uint32_t kEecdAccessBlocked = 0x00008000;
constexpr std::uint32_t kEecdAccessErrors = 0x00038000;
constexpr std::uint32_t kEecdClearAccessError = 0x00040000;
constexpr std::uint16_t kNvmSizeBase = 6;
constexpr std::uint16_t kNvmSizeMaxShift = 15;
constexpr std::uint16_t kNvmWordSizeLarge = 0x8000;
constexpr std::int32_t kNvmOverrideSpiSmall = 1;
constexpr std::int32_t kNvmOverrideSpiLarge = 2;

// PHY power management 0x0E14.
constexpr std::uint32_t kPmSmartSpeed = 0x1;
constexpr std::uint32_t kPmD0Lplu = 0x2;
constexpr std::uint32_t kPmD3Lplu = 0x4;

constexpr std::uint32_t kFwsmModeMask = 0x0000000E;
constexpr std::uint32_t kConfigDoneBit = 0x00040000;  // function 0; function n: the bit n higher

// SW_FW_SYNC.
constexpr std::uint16_t kSwfwNvm = 0x0001;
constexpr std::uint16_t kSwfwPhy[] = {0x0002, 0x0004, 0x0020, 0x0040};  // by LAN function

// NVM words.
constexpr std::uint16_t kNvmLedWord = 0x0004;
constexpr std::uint16_t kNvmMdiConfigWord = 0x0024;  // plus the function's section offset
constexpr std::uint16_t kNvmMdioDestination = 0x0004;
constexpr std::uint16_t kNvmMdioComShared = 0x0008;
constexpr std::uint16_t kLedDefaultSerdes = 0x1118;
constexpr std::uint16_t kLedDefaultCopper = 0x8911;

// SFP module identification.
constexpr std::uint16_t kSfpIdentifier = 0;
constexpr std::uint16_t kSfpEthFlags = 6;
constexpr std::uint8_t kSfpTypeSoldered = 0x02;
constexpr std::uint8_t kSfpTypeSfp = 0x03;
constexpr std::uint8_t kSfp1000BaseSx = 0x01;
constexpr std::uint8_t kSfp1000BaseLx = 0x02;
constexpr std::uint8_t kSfp1000BaseT = 0x08;
constexpr std::uint8_t kSfp100BaseFx = 0x20;
constexpr std::uint32_t kSfpRetryMs = 100;

// SGMII PHY over I2C.
constexpr std::uint32_t kI2cRegisterLimit = 255;
constexpr std::uint32_t kSgmiiPowerUpMs = 300;
constexpr std::uint32_t kI2cPhyFirst = 1;
constexpr std::uint32_t kI2cPhyLast = 7;
constexpr std::uint16_t kM88VendorWord = 0x0141;

// PHY registers.
constexpr std::uint32_t kPhyId1 = 2;
constexpr std::uint32_t kPhySgmiiReset = 0x1B;
constexpr std::uint16_t kPhySgmiiResetValue = 0x8084;
constexpr std::uint32_t kPhyPageSelect = 22;
constexpr std::uint32_t kPhyM88MacControl = 16;
constexpr std::uint16_t kPhyM88MediaModeMask = 0x0380;
constexpr std::uint16_t kPhyM88MediaModeShift = 7;
constexpr std::uint32_t kPhyQuarnPowerManagement = 0x19;
constexpr std::uint16_t kPhyQuarnD0Lplu = 0x0002;
constexpr std::uint32_t kPhyQuarnPortConfig = 0x10;
constexpr std::uint16_t kPhyQuarnSmartSpeed = 0x0080;

constexpr std::uint16_t kAutonegMask = 0x2F;
constexpr std::uint32_t kPhyResetDelayUs = 100;

lan1g_pellam_spec& Spec(lan1g_hw* hw) { return hw->chip_spec.pellam; }
bool IsCopper(const lan1g_hw* hw) { return hw->phy.media_type == lan1g_media_type_copper; }
bool TypeAtLeast(const lan1g_hw* hw, lan1g_mac_type type) { return hw->mac.type >= type; }

// A LAN function's NVM section starts here.
std::uint16_t SectionOffset(std::uint16_t func) {
  return func == 0 ? 0 : static_cast<std::uint16_t>(0x40 * (func + 1));
}

// The register that routes the SGMII PHY to MDIO on this type; 0 for none.
std::uint32_t MdioRoutingRegister(const lan1g_hw* hw) {
  if (hw->mac.type == lan1g_pellam || hw->mac.type == lan1g_calbrin) return LAN1G_MDIC;
  if (hw->mac.type >= lan1g_trevant && hw->mac.type <= lan1g_wrenby) return kMdiConfig;
  return 0;
}

// ---- PHY operations by identifier --------------------------------------------------------
struct PhyOperations {
  std::int32_t (*check_polarity)(lan1g_hw*);
  std::int32_t (*get_info)(lan1g_hw*);
  std::int32_t (*get_cable_length)(lan1g_hw*);
  std::int32_t (*force_speed_duplex)(lan1g_hw*);
  std::int32_t (*set_d0_lplu_state)(lan1g_hw*, bool);  // null: the generic default stays
  std::int32_t (*set_d3_lplu_state)(lan1g_hw*, bool);
};
constexpr PhyOperations kM88Gen2 = {lan1g_check_polarity_m88, lan1g_get_phy_info_m88,
                                    lan1g_get_cable_length_m88_gen2, lan1g_phy_force_speed_duplex_m88,
                                    nullptr, nullptr};
constexpr PhyOperations kM88 = {lan1g_check_polarity_m88, lan1g_get_phy_info_m88, lan1g_get_cable_length_m88,
                                lan1g_phy_force_speed_duplex_m88, nullptr, nullptr};
constexpr PhyOperations kWimbrel = {lan1g_check_polarity_m88, lan1g_get_phy_info_m88,
                                    lan1g_get_cable_length_m88_gen2, lan1g_phy_force_speed_duplex_m88,
                                    lan1g_set_d0_lplu_state_trevant, lan1g_set_d3_lplu_state_trevant};
constexpr PhyOperations kTrevant = {lan1g_check_polarity_harbold, lan1g_get_phy_info_harbold,
                                    lan1g_get_cable_length_harbold, lan1g_phy_force_speed_duplex_harbold,
                                    lan1g_set_d0_lplu_state_trevant, lan1g_set_d3_lplu_state_trevant};
constexpr PhyOperations kQuarn3 = {lan1g_check_polarity_quarn, lan1g_get_phy_info_quarn,
                                   lan1g_get_cable_length_quarn_2, lan1g_phy_force_speed_duplex_quarn,
                                   lan1g_set_d0_lplu_state_pellam, lan1g_set_d3_lplu_state_generic};

// The PHYs this family accepts; the type comes from the shared identifier table.
struct PhyRow {
  std::uint32_t id;
  const PhyOperations* ops;
};
constexpr PhyRow kPhyRows[] = {
    {LAN1G_PHY_ID_M88_C90, &kM88Gen2}, {LAN1G_PHY_ID_M88_DC0, &kM88Gen2}, {LAN1G_PHY_ID_M88_DF0, &kM88Gen2},
    {LAN1G_PHY_ID_M88_EA0, &kM88Gen2}, {LAN1G_PHY_ID_M88_CC0, &kM88},     {LAN1G_PHY_ID_M88_CD0, &kM88},
    {LAN1G_PHY_ID_WIMBREL, &kWimbrel}, {LAN1G_PHY_ID_TREVANT, &kTrevant}, {LAN1G_PHY_ID_TREVANT_2, &kTrevant},
    {LAN1G_PHY_ID_QUARN3, &kQuarn3},   {LAN1G_PHY_ID_QUARN3_2, &kQuarn3},
};

const PhyRow* FindPhyRow(std::uint32_t id) {
  for (const PhyRow& row : kPhyRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The PHY's own routine between acquire and release of the PHY resource.
template <typename Access>
[[nodiscard]] std::int32_t UnderPhyLock(lan1g_hw* hw, Access access) {
  if (hw->phy.ops.acquire != nullptr) {
    const std::int32_t status = hw->phy.ops.acquire(hw);
    if (status != LAN1G_SUCCESS) return status;
  }
  const std::int32_t status = access();
  if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
  return status;
}

void SetMacOperations(lan1g_hw* hw) {
  lan1g_mac_ops& ops = hw->mac.ops;
  const lan1g_mac_type type = hw->mac.type;
  ops.get_bus_info = lan1g_get_bus_info_pcie_generic;
  ops.reset_hw = TypeAtLeast(hw, lan1g_trevant) ? lan1g_reset_hw_trevant : lan1g_reset_hw_pellam;
  ops.init_hw = lan1g_init_hw_pellam;
  ops.setup_link = lan1g_setup_link_generic;
  ops.setup_media_link = IsCopper(hw) ? lan1g_setup_copper_link_pellam : lan1g_setup_serdes_link_pellam;
  ops.shutdown_serdes_link = lan1g_shutdown_serdes_link_pellam;
  ops.power_up_serdes_link = lan1g_power_up_serdes_link_pellam;
  ops.check_for_link = lan1g_check_for_link_pellam;
  ops.read_mac_addr = lan1g_read_mac_addr_pellam;
  ops.config_collision_dist = lan1g_config_collision_dist_pellam;
  ops.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  if (type == lan1g_tamsin || type == lan1g_wexley) {
    ops.write_vfta = lan1g_write_vfta_tamsin;
    ops.clear_vfta = lan1g_clear_vfta_tamsin;
  } else {
    ops.write_vfta = lan1g_write_vfta_generic;
    ops.clear_vfta = lan1g_clear_vfta_generic;
  }
  if (TypeAtLeast(hw, lan1g_trevant)) ops.validate_mdi_setting = lan1g_validate_mdi_setting_crossover_generic;
  ops.id_led_init = lan1g_id_led_init_generic;
  ops.blink_led = lan1g_blink_led_generic;
  ops.setup_led = lan1g_setup_led_generic;
  ops.cleanup_led = lan1g_cleanup_led_generic;
  ops.led_on = lan1g_led_on_generic;
  ops.led_off = lan1g_led_off_generic;
  ops.clear_hw_cntrs = lan1g_clear_hw_cntrs_pellam;
  ops.get_link_up_info = lan1g_get_link_up_info_pellam;
  ops.get_thermal_sensor_data = lan1g_get_thermal_sensor_data_generic;
  ops.init_thermal_sensor_thresh = lan1g_init_thermal_sensor_thresh_generic;
  const bool integrated_nvm = TypeAtLeast(hw, lan1g_fennick);
  ops.acquire_swfw_sync = integrated_nvm ? lan1g_acquire_swfw_sync_fennick : lan1g_acquire_swfw_sync_pellam;
  ops.release_swfw_sync = integrated_nvm ? lan1g_release_swfw_sync_fennick : lan1g_release_swfw_sync_pellam;
}

// The register paths: the SGMII PHY over I2C, or MDIO by the type's own.
void SetPhyRegisterAccess(lan1g_hw* hw) {
  lan1g_phy_ops& ops = hw->phy.ops;
  if (Spec(hw).sgmii_active && !lan1g_sgmii_uses_mdio_pellam(hw)) {
    ops.read_reg = lan1g_read_phy_reg_sgmii_pellam;
    ops.write_reg = lan1g_write_phy_reg_sgmii_pellam;
  } else if (hw->mac.type >= lan1g_trevant && hw->mac.type <= lan1g_wexley) {
    ops.read_reg = lan1g_read_phy_reg_trevant;
    ops.write_reg = lan1g_write_phy_reg_trevant;
  } else if (hw->mac.type == lan1g_fennick || hw->mac.type == lan1g_wrenby) {
    ops.read_reg = lan1g_read_phy_reg_wimbrel;
    ops.write_reg = lan1g_write_phy_reg_wimbrel;
  } else {
    ops.read_reg = lan1g_read_phy_reg_quarn;
    ops.write_reg = lan1g_write_phy_reg_quarn;
  }
}

// One m88 PHY has two media ports: its MAC control register says whether
// the link check has to look at both.
[[nodiscard]] std::int32_t CheckMediaSwap(lan1g_hw* hw) {
  std::int32_t status = hw->phy.ops.write_reg(hw, kPhyPageSelect, 2);
  if (status != LAN1G_SUCCESS) return status;
  std::uint16_t data = 0;
  status = hw->phy.ops.read_reg(hw, kPhyM88MacControl, &data);
  if (status != LAN1G_SUCCESS) return status;
  const std::uint16_t mode = static_cast<std::uint16_t>((data & kPhyM88MediaModeMask) >> kPhyM88MediaModeShift);
  if (mode == 2 || mode == 3) hw->mac.ops.check_for_link = lan1g_check_for_link_media_swap;
  return LAN1G_SUCCESS;
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------------
void lan1g_init_function_pointers_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_pellam;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_pellam;
  hw->phy.ops.init_params = lan1g_init_phy_params_pellam;
  hw->mbx.ops.init_params = lan1g_init_mbx_params_pf;
}

std::int32_t lan1g_init_mac_params_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  (void)lan1g_get_media_type_pellam(hw);
  lan1g_mac_info& mac = hw->mac;
  mac.mta_reg_count = 128;
  mac.uta_reg_count = mac.type == lan1g_pellam ? 0 : 128;
  switch (mac.type) {
    case lan1g_calbrin:
    case lan1g_trevant:
      mac.rar_entry_count = 24;
      break;
    case lan1g_tamsin:
    case lan1g_wexley:
      mac.rar_entry_count = 32;
      break;
    default:
      mac.rar_entry_count = 16;
      break;
  }
  if (mac.type > lan1g_trevant) Spec(hw).eee_disabled = false;
  if (mac.type >= lan1g_fennick) Spec(hw).semaphore_clear_pending = true;
  mac.asf_firmware_present = true;
  mac.has_fwsm = true;
  mac.arc_subsystem_valid = (lan1g_read_reg(hw, LAN1G_FWSM) & kFwsmModeMask) != 0;
  SetMacOperations(hw);
  if (lan1g_device_id_has(hw->device_id, LAN1G_ID_FPGA)) mac.fpga_platform = true;
  if (mac.ops.set_lan_id != nullptr) mac.ops.set_lan_id(hw);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_info& nvm = hw->nvm;
  const std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  std::uint16_t size = static_cast<std::uint16_t>(((eecd >> kEecdSizeShift) & kEecdSizeMask) + kNvmSizeBase);
  if (size > kNvmSizeMaxShift) size = kNvmSizeMaxShift;
  nvm.word_size = static_cast<std::uint16_t>(1u << size);

  if (TypeAtLeast(hw, lan1g_fennick)) {
    nvm.type = lan1g_nvm_flash_hw;
  } else {
    nvm.opcode_bits = 8;
    nvm.delay_usec = 1;
    switch (nvm.override) {
      case kNvmOverrideSpiSmall:
        nvm.page_size = 8;
        nvm.address_bits = 8;
        break;
      case kNvmOverrideSpiLarge:
        nvm.page_size = 32;
        nvm.address_bits = 16;
        break;
      default:
        nvm.page_size = (eecd & kEecdSpiWide) != 0 ? 32 : 8;
        nvm.address_bits = (eecd & kEecdSpiWide) != 0 ? 16 : 8;
        break;
    }
    if (nvm.word_size == kNvmWordSizeLarge) nvm.page_size = 128;
    nvm.type = lan1g_nvm_eeprom_spi;
  }

  lan1g_nvm_ops& ops = nvm.ops;
  ops.acquire = lan1g_acquire_nvm_pellam;
  ops.release = lan1g_release_nvm_pellam;
  ops.read = nvm.word_size == kNvmWordSizeLarge ? lan1g_read_nvm_spi : lan1g_read_nvm_eerd;
  ops.write = lan1g_write_nvm_spi;
  ops.validate_checksum = lan1g_validate_nvm_checksum_generic;
  ops.update_checksum = lan1g_update_nvm_checksum_generic;
  ops.valid_led_default = lan1g_valid_led_default_pellam;
  if (hw->mac.type == lan1g_calbrin) {
    ops.get_protected_blocks = lan1g_get_protected_blocks_calbrin;
  } else if (hw->mac.type >= lan1g_trevant && hw->mac.type <= lan1g_wexley) {
    ops.get_protected_blocks = lan1g_get_protected_blocks_trevant;
  }
  if (hw->mac.type == lan1g_trevant) {
    ops.validate_checksum = lan1g_validate_nvm_checksum_trevant;
    ops.update_checksum = lan1g_update_nvm_checksum_trevant;
  } else if (hw->mac.type == lan1g_tamsin || hw->mac.type == lan1g_wexley) {
    ops.validate_checksum = lan1g_validate_nvm_checksum_tamsin;
    ops.update_checksum = lan1g_update_nvm_checksum_tamsin;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  lan1g_phy_ops& ops = phy.ops;
  ops.read_i2c_byte = lan1g_read_i2c_byte_generic;
  ops.write_i2c_byte = lan1g_write_i2c_byte_generic;
  if (!IsCopper(hw)) {
    phy.type = lan1g_phy_none;
    return LAN1G_SUCCESS;
  }

  ops.power_up = lan1g_power_up_phy_copper;
  ops.power_down = lan1g_phy_power_off_pellam;
  phy.autoneg_mask = kAutonegMask;
  phy.reset_delay_us = kPhyResetDelayUs;
  ops.acquire = lan1g_acquire_phy_pellam;
  ops.release = lan1g_release_phy_pellam;
  ops.check_reset_block = lan1g_check_reset_block_generic;
  ops.sw_reset = lan1g_phy_sw_reset_generic;
  ops.get_cfg_done = lan1g_get_cfg_done_pellam;

  // The I2C interface stays enabled exactly while the PHY sits behind SGMII.
  std::uint32_t ctrl_ext = lan1g_read_reg(hw, LAN1G_CTRL_EXT);
  if (Spec(hw).sgmii_active) {
    ops.hw_reset = lan1g_phy_hw_reset_sgmii_pellam;
    ctrl_ext |= LAN1G_CTRL_EXT_I2C_ENABLE;
  } else {
    ops.hw_reset = lan1g_phy_hw_reset_generic;
    ctrl_ext &= ~LAN1G_CTRL_EXT_I2C_ENABLE;
  }
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext);
  (void)lan1g_reset_mdicnfg_trevant(hw);
  SetPhyRegisterAccess(hw);

  std::int32_t status = LAN1G_SUCCESS;
  if (hw->mac.fpga_platform) {
    ops.acquire = lan1g_null_ops_generic;
    ops.release = lan1g_null_phy_generic;
    (void)lan1g_probe_phy_address(hw);
  } else {
    status = lan1g_get_phy_id_pellam(hw);
  }

  const PhyRow* row = FindPhyRow(phy.id);
  if (row == nullptr) return LAN1G_ERR_PHY;
  phy.type = lan1g_phy_type_for_id(phy.id);
  ops.check_polarity = row->ops->check_polarity;
  ops.get_info = row->ops->get_info;
  ops.get_cable_length = row->ops->get_cable_length;
  ops.force_speed_duplex = row->ops->force_speed_duplex;
  if (row->ops->set_d0_lplu_state != nullptr) ops.set_d0_lplu_state = row->ops->set_d0_lplu_state;
  if (row->ops->set_d3_lplu_state != nullptr) ops.set_d3_lplu_state = row->ops->set_d3_lplu_state;

  if (phy.id == LAN1G_PHY_ID_M88_C90) {
    const std::int32_t swap = CheckMediaSwap(hw);
    if (swap != LAN1G_SUCCESS) return swap;
  }
  return status;
}

// ---- media -------------------------------------------------------------------------------
std::int32_t lan1g_get_media_type_pellam(lan1g_hw* hw) {
  lan1g_pellam_spec& spec = Spec(hw);
  spec.sgmii_active = false;
  spec.sfp_module_present = false;
  const std::uint32_t ctrl_ext = lan1g_read_reg(hw, LAN1G_CTRL_EXT);
  const std::uint32_t link_mode = ctrl_ext & kLinkModeMask;
  if (link_mode == kLinkModeInternal) {
    hw->phy.media_type = lan1g_media_type_copper;
    return LAN1G_SUCCESS;
  }
  if (link_mode == kLinkModeKx) {
    hw->phy.media_type = lan1g_media_type_internal_serdes;
    return LAN1G_SUCCESS;
  }
  if (link_mode == kLinkModeSgmii && lan1g_sgmii_uses_mdio_pellam(hw)) {
    hw->phy.media_type = lan1g_media_type_copper;
    spec.sgmii_active = true;
    return LAN1G_SUCCESS;
  }

  // SerDes, or SGMII with the PHY on I2C: a module may say which.
  const std::int32_t status = lan1g_set_sfp_media_type_pellam(hw);
  if (status == LAN1G_SUCCESS && hw->phy.media_type != lan1g_media_type_unknown) {
    if ((spec.sfp_eth_flags & kSfp100BaseFx) != 0) return LAN1G_SUCCESS;
    const std::uint32_t mode = IsCopper(hw) ? kLinkModeSgmii : kLinkModeSerdes;
    lan1g_write_reg(hw, LAN1G_CTRL_EXT, (lan1g_read_reg(hw, LAN1G_CTRL_EXT) & ~kLinkModeMask) | mode);
    return LAN1G_SUCCESS;
  }
  hw->phy.media_type = lan1g_media_type_internal_serdes;
  if (link_mode == kLinkModeSgmii) {
    hw->phy.media_type = lan1g_media_type_copper;
    spec.sgmii_active = true;
  }
  return status;
}

std::int32_t lan1g_set_sfp_media_type_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_pellam_spec& spec = Spec(hw);
  const std::uint32_t ctrl_ext = lan1g_read_reg(hw, LAN1G_CTRL_EXT);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, (ctrl_ext & ~kCtrlExtPowerDown) | LAN1G_CTRL_EXT_I2C_ENABLE);
  lan1g_write_flush(hw);

  std::int32_t status = LAN1G_ERR_PHY;
  std::uint8_t identifier = 0;
  for (std::uint32_t attempt = 0; attempt < lan1g_polls.sfp_identify; ++attempt) {
    status = lan1g_read_sfp_data_byte(hw, kSfpIdentifier, &identifier);
    if (status == LAN1G_SUCCESS) break;
    lan1g_msec_delay(kSfpRetryMs);
  }
  if (status == LAN1G_SUCCESS) status = lan1g_read_sfp_data_byte(hw, kSfpEthFlags, &spec.sfp_eth_flags);
  if (status == LAN1G_SUCCESS) {
    hw->phy.media_type = lan1g_media_type_unknown;
    if (identifier == kSfpTypeSfp || identifier == kSfpTypeSoldered) {
      spec.sfp_module_present = true;
      const std::uint8_t flags = spec.sfp_eth_flags;
      if ((flags & (kSfp1000BaseLx | kSfp1000BaseSx)) != 0) {
        hw->phy.media_type = lan1g_media_type_internal_serdes;
      } else if ((flags & kSfp100BaseFx) != 0) {
        spec.sgmii_active = true;
        hw->phy.media_type = lan1g_media_type_internal_serdes;
      } else if ((flags & kSfp1000BaseT) != 0) {
        spec.sgmii_active = true;
        hw->phy.media_type = lan1g_media_type_copper;
      } else {
        LAN1G_DIAG("%s: PHY module has not been recognized\n");
      }
    }
  }
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext & ~kCtrlExtPowerDown);
  return status;
}

bool lan1g_uses_sgmii_pellam(lan1g_hw* hw) { return Spec(hw).sgmii_active; }

bool lan1g_sgmii_uses_mdio_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t reg = MdioRoutingRegister(hw);
  return reg != 0 && (lan1g_read_reg(hw, reg) & kMdioDestination) != 0;
}

// ---- PHY identification and access ----------------------------------------------------------
std::int32_t lan1g_get_phy_id_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  if (!lan1g_uses_sgmii_pellam(hw)) {
    phy.addr = 1;
    return lan1g_get_phy_id(hw);
  }
  if (lan1g_sgmii_uses_mdio_pellam(hw)) {
    const std::uint32_t reg = MdioRoutingRegister(hw);
    if (reg == 0) return LAN1G_ERR_PHY;
    phy.addr = (lan1g_read_reg(hw, reg) & kMdioPhyAddressMask) >> kMdioPhyAddressShift;
    return lan1g_get_phy_id(hw);
  }

  // Over I2C: power the PHY, then look for the m88 vendor word.
  const std::uint32_t ctrl_ext = lan1g_read_reg(hw, LAN1G_CTRL_EXT);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext & ~kCtrlExtPowerDown);
  lan1g_write_flush(hw);
  lan1g_msec_delay(kSgmiiPowerUpMs);
  bool found = false;
  for (phy.addr = kI2cPhyFirst; phy.addr <= kI2cPhyLast; ++phy.addr) {
    std::uint16_t vendor = 0;
    if (lan1g_read_phy_reg_sgmii_pellam(hw, kPhyId1, &vendor) != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: PHY address %u was unreadable\n", phy.addr);
      continue;
    }
    LAN1G_DIAG("%s: Vendor ID 0x%08X read at address %u\n", std::uint32_t{vendor}, phy.addr);
    if (vendor == kM88VendorWord) {
      found = true;
      break;
    }
  }
  std::int32_t status = LAN1G_ERR_PHY;
  if (found) {
    status = lan1g_get_phy_id(hw);
  } else {
    phy.addr = 0;
  }
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext);
  return status;
}

std::int32_t lan1g_read_phy_reg_sgmii_pellam(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (offset > kI2cRegisterLimit) {
    LAN1G_DIAG("%s: PHY Address %u is out of range\n", offset);
    return LAN1G_ERR_PARAM;
  }
  return UnderPhyLock(hw, [&] { return lan1g_read_phy_reg_i2c(hw, offset, data); });
}

std::int32_t lan1g_write_phy_reg_sgmii_pellam(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  if (offset > kI2cRegisterLimit) {
    LAN1G_DIAG("%s: PHY Address %d is out of range\n", static_cast<int>(offset));
    return LAN1G_ERR_PARAM;
  }
  return UnderPhyLock(hw, [&] { return lan1g_write_phy_reg_i2c(hw, offset, data); });
}

std::int32_t lan1g_read_phy_reg_trevant(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  return UnderPhyLock(hw, [&] { return lan1g_read_phy_reg_mdic(hw, offset, data); });
}

std::int32_t lan1g_write_phy_reg_trevant(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  return UnderPhyLock(hw, [&] { return lan1g_write_phy_reg_mdic(hw, offset, data); });
}

std::int32_t lan1g_reset_mdicnfg_trevant(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_trevant || !lan1g_uses_sgmii_pellam(hw)) return LAN1G_SUCCESS;
  std::uint16_t word = 0;
  const std::int32_t status =
      lan1g_read_nvm(hw, static_cast<std::uint16_t>(kNvmMdiConfigWord + SectionOffset(hw->bus.func)), 1, &word);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  std::uint32_t mdicnfg = lan1g_read_reg(hw, kMdiConfig);
  if ((word & kNvmMdioDestination) != 0) mdicnfg |= kMdioDestination;
  if ((word & kNvmMdioComShared) != 0) mdicnfg |= kMdioComShared;
  lan1g_write_reg(hw, kMdiConfig, mdicnfg);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_phy_hw_reset_sgmii_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  LAN1G_DIAG("%s: Soft resetting SGMII attached PHY...\n");
  if (hw->phy.ops.write_reg == nullptr) return LAN1G_SUCCESS;
  const std::int32_t status = hw->phy.ops.write_reg(hw, kPhySgmiiReset, kPhySgmiiResetValue);
  if (status != LAN1G_SUCCESS) return status;
  return hw->phy.ops.sw_reset != nullptr ? hw->phy.ops.sw_reset(hw) : LAN1G_SUCCESS;
}

// ---- semaphores -----------------------------------------------------------------------------
namespace {
std::uint16_t PhyResource(const lan1g_hw* hw) {
  return hw->bus.func < std::size(kSwfwPhy) ? kSwfwPhy[hw->bus.func] : kSwfwPhy[0];
}
}  // namespace

std::int32_t lan1g_acquire_phy_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.ops.acquire_swfw_sync == nullptr) return LAN1G_ERR_CONFIG;
  return hw->mac.ops.acquire_swfw_sync(hw, PhyResource(hw));
}

void lan1g_release_phy_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.ops.release_swfw_sync != nullptr) hw->mac.ops.release_swfw_sync(hw, PhyResource(hw));
}

std::int32_t lan1g_acquire_swfw_sync_pellam(lan1g_hw* hw, std::uint16_t mask) {
  LAN1G_TRACE_ENTER();
  return lan1g_acquire_swfw_sync_with(hw, mask, lan1g_polls.swfw_sync_pellam, lan1g_get_hw_semaphore_generic, __func__);
}

void lan1g_release_swfw_sync_pellam(lan1g_hw* hw, std::uint16_t mask) {
  LAN1G_TRACE_ENTER();
  lan1g_release_swfw_sync_with(hw, mask, lan1g_get_hw_semaphore_generic, __func__);
}

std::int32_t lan1g_acquire_nvm_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = lan1g_acquire_swfw_sync_pellam(hw, kSwfwNvm);
  if (status != LAN1G_SUCCESS) return status;
  const std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  if (hw->mac.type == lan1g_tamsin && (eecd & kEecdAccessErrors) != 0) {
    lan1g_write_reg(hw, LAN1G_EECD, eecd | kEecdClearAccessError);
    LAN1G_DIAG("%s: Nvm bit banging access error detected and cleared.\n");
  } else if (hw->mac.type == lan1g_trevant && (eecd & kEecdAccessBlocked) != 0) {
    lan1g_write_reg(hw, LAN1G_EECD, eecd | kEecdAccessBlocked);
    LAN1G_DIAG("%s: Nvm bit banging access error detected and cleared.\n");
  }
  status = lan1g_acquire_nvm_generic(hw);
  if (status != LAN1G_SUCCESS) lan1g_release_swfw_sync_pellam(hw, kSwfwNvm);
  return status;
}

void lan1g_release_nvm_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_release_nvm_generic(hw);
  lan1g_release_swfw_sync_pellam(hw, kSwfwNvm);
}

// ---- configuration, power and LEDs ------------------------------------------------------------
std::int32_t lan1g_get_cfg_done_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t mask = hw->bus.func < 4 ? kConfigDoneBit << hw->bus.func : kConfigDoneBit;
  std::uint32_t poll = 0;
  for (; poll < lan1g_polls.config_done; ++poll) {
    if ((lan1g_read_reg(hw, kMngConfigStatus) & mask) != 0) break;
    lan1g_msec_delay(1);
  }
  if (poll == lan1g_polls.config_done) LAN1G_DIAG("%s: MNG configuration cycle has not completed.\n");
  if ((lan1g_read_reg(hw, LAN1G_EECD) & kEecdPresent) == 0 && hw->phy.type == lan1g_phy_quarn3) {
    (void)lan1g_phy_init_script_quarn3(hw);
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_set_d0_lplu_state_pellam(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_ops& ops = hw->phy.ops;
  if (ops.read_reg == nullptr) return LAN1G_SUCCESS;
  std::uint16_t data = 0;
  std::int32_t status = ops.read_reg(hw, kPhyQuarnPowerManagement, &data);
  if (status != LAN1G_SUCCESS) return status;
  if (active) {
    status = ops.write_reg(hw, kPhyQuarnPowerManagement, static_cast<std::uint16_t>(data | kPhyQuarnD0Lplu));
    if (status != LAN1G_SUCCESS) return status;
    // Smart speed would only slow down a link the low-power mode already keeps low.
    status = ops.read_reg(hw, kPhyQuarnPortConfig, &data);
    if (status != LAN1G_SUCCESS) return status;
    return ops.write_reg(hw, kPhyQuarnPortConfig, static_cast<std::uint16_t>(data & ~kPhyQuarnSmartSpeed));
  }
  status = ops.write_reg(hw, kPhyQuarnPowerManagement, static_cast<std::uint16_t>(data & ~kPhyQuarnD0Lplu));
  if (hw->phy.smart_speed == 1 || hw->phy.smart_speed == 2) {
    status = ops.read_reg(hw, kPhyQuarnPortConfig, &data);
    if (status != LAN1G_SUCCESS) return status;
    data = hw->phy.smart_speed == 1 ? static_cast<std::uint16_t>(data | kPhyQuarnSmartSpeed)
                                    : static_cast<std::uint16_t>(data & ~kPhyQuarnSmartSpeed);
    status = ops.write_reg(hw, kPhyQuarnPortConfig, data);
  }
  return status;
}

namespace {
std::uint32_t ApplySmartSpeed(const lan1g_hw* hw, std::uint32_t value) {
  if (hw->phy.smart_speed == 1) return value | kPmSmartSpeed;
  if (hw->phy.smart_speed == 2) return value & ~kPmSmartSpeed;
  return value;
}
}  // namespace

std::int32_t lan1g_set_d0_lplu_state_trevant(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  std::uint32_t value = lan1g_read_reg(hw, kPhyPowerManagement);
  if (active) {
    value = (value | kPmD0Lplu) & ~kPmSmartSpeed;
  } else {
    value = ApplySmartSpeed(hw, value & ~kPmD0Lplu);
  }
  lan1g_write_reg(hw, kPhyPowerManagement, value);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_set_d3_lplu_state_trevant(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  std::uint32_t value = lan1g_read_reg(hw, kPhyPowerManagement);
  if (!active) {
    value = ApplySmartSpeed(hw, value & ~kPmD3Lplu);
  } else {
    // Only an advertisement that includes the low speeds can drop to them.
    const std::uint16_t advertised = hw->phy.autoneg_advertised;
    if (advertised == 0x2F || advertised == 0x0F || advertised == 0x03) {
      value = (value | kPmD3Lplu) & ~kPmSmartSpeed;
    }
  }
  lan1g_write_reg(hw, kPhyPowerManagement, value);
  return LAN1G_SUCCESS;
}

void lan1g_phy_power_off_pellam(lan1g_hw* hw) {
  if (hw->phy.ops.check_reset_block == nullptr) return;
  if (!lan1g_enable_mng_pass_thru(hw) && hw->phy.ops.check_reset_block(hw) == LAN1G_SUCCESS) {
    lan1g_power_down_phy_copper(hw);
  }
}

std::int32_t lan1g_valid_led_default_pellam(lan1g_hw* hw, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  const std::int32_t status = lan1g_read_nvm(hw, kNvmLedWord, 1, data);
  if (status != LAN1G_SUCCESS) *data = 0xFFFF;
  if (*data == 0x0000 || *data == 0xFFFF) {
    *data = hw->phy.media_type == lan1g_media_type_internal_serdes ? kLedDefaultSerdes : kLedDefaultCopper;
  }
  return status;
}
