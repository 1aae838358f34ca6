#include "lan10g_velnik.h"

#include "hwl_defaults.h"
#include "lan10g_api.h"
#include "lan10g_bypass.h"
#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_host_interface.h"
#include "lan10g_i2c.h"
#include "lan10g_mbx.h"
#include "lan10g_nvm.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"
#include "lan10g_polls.h"
#include "lan10g_sfp.h"
#include "lan10g_velnik_link.h"
#include "lan10g_velnik_nvm.h"

std::int32_t lan10g_init_ops_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  (void)lan10g_init_phy_ops_generic(hw);  // cannot fail; the MAC filler's status is the filler's
  const std::int32_t status = lan10g_init_ops_generic(hw);

  lan10g_phy_ops& phy = hw->phy.ops;
  phy.identify_phy = lan10g_identify_phy_velnik;
  phy.init_phy_ops = lan10g_init_phy_ops_velnik;

  lan10g_mac_ops& mac = hw->mac.ops;
  mac.reset_hw = lan10g_reset_hw_velnik;
  mac.enable_relaxed_ordering = lan10g_enable_relaxed_ordering_gen2;
  mac.get_media_type = lan10g_get_media_type_velnik;
  mac.get_supported_physical_layer = lan10g_get_supported_physical_layer_velnik;
  mac.disable_sec_rx_path = lan10g_disable_sec_rx_path_generic;
  mac.enable_sec_rx_path = lan10g_enable_sec_rx_path_generic;
  mac.enable_rx_dma = lan10g_enable_rx_dma_velnik;
  mac.read_analog_reg8 = lan10g_read_analog_reg8_velnik;
  mac.write_analog_reg8 = lan10g_write_analog_reg8_velnik;
  mac.start_hw = hw->revision_id != 0 ? lan10g_start_hw_velnik : lan10g_start_hw_rev_0_velnik;
  mac.get_san_mac_addr = lan10g_get_san_mac_addr_generic;
  mac.set_san_mac_addr = lan10g_set_san_mac_addr_generic;
  mac.get_device_caps = lan10g_get_device_caps_generic;
  mac.get_wwn_prefix = lan10g_get_wwn_prefix_generic;
  mac.get_fcoe_boot_status = lan10g_get_fcoe_boot_status_generic;
  lan10g_init_filter_ops_generic(hw);
  mac.check_link = lan10g_check_mac_link_generic;
  mac.setup_packet_buffers = lan10g_setup_packet_buffers_generic;
  mac.setup_sfp_modules = lan10g_setup_sfp_modules_velnik;
  mac.get_link_capabilities = lan10g_get_link_capabilities_velnik;
  hw->mac.rar_highest_used = 1;
  lan10g_init_mac_link_ops_velnik(hw);

  lan10g_set_mac_sizes(hw, {.rar_count = 128, .rx_buffer_kb = 512, .tx_queue_count = 128, .rx_queue_count = 128});
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_velnik)) hw->mac.reduced_platform = 1;
  lan10g_read_fw_mng_present(hw);

  lan10g_eeprom_ops& eeprom = hw->eeprom.ops;
  eeprom.read_eeprom = lan10g_read_eeprom_velnik;
  eeprom.read_eeprom_buffer = lan10g_read_eeprom_buffer_velnik;
  eeprom.get_protected_blocks = lan10g_get_protected_blocks_velnik;

  // The firmware's host interface and the board's thermal sensor.
  mac.set_fw_drv_ver = lan10g_set_fw_drv_ver_generic;
  mac.get_thermal_sensor_data = lan10g_get_thermal_sensor_data_generic;
  mac.init_thermal_sensor_thresh = lan10g_init_thermal_sensor_thresh_generic;
  mac.get_rx_up2tc_map = lan10g_get_rx_up2tc_map_generic;
  // The bypass controller's link, for the boards that carry one.
  lan10g_init_bypass_ops(hw);

  hw->mbx.ops.init_mbx_params = lan10g_init_mbx_params_pf;

  hw->mng_fw_keeps_link = lan10g_check_mng_fw_enabled_velnik(hw);
  return status;
}

// ---- PHY and module set-up ----
namespace {

bool IsQsfpDevice(const lan10g_hw* hw) {
  const lan10g_device_id_entry* entry = lan10g_find_device_id(hw->device_id);
  return entry != nullptr && entry->type == lan10g_mac_velnik && entry->media == lan10g_media_qsfp;
}

constexpr std::uint16_t kScriptEnd = 0xFFFF;

// One word of a module script; a word past the NVM (or past the word
// space) is an unreadable one, so no script runs off the end.
bool ScriptWord(lan10g_hw* hw, std::uint32_t offset, std::uint16_t* word) {
  const bool inside = hw->eeprom.size_words == 0 || offset < hw->eeprom.size_words;
  return inside && lan10g_read_eeprom_at(hw, offset, word) == LAN10G_SUCCESS;
}

}  // namespace

std::int32_t lan10g_init_phy_ops_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_phy_ops& phy = hw->phy.ops;
  if (IsQsfpDevice(hw)) {
    hw->phy.shared_i2c_bus = 1;
    std::uint32_t esdp = lan10g_read_reg(hw, LAN10G_ESDP);
    esdp = (esdp | LAN10G_ESDP_QSFP_SET) & ~LAN10G_ESDP_QSFP_CLEARED;
    lan10g_write_reg(hw, LAN10G_ESDP, esdp);
    lan10g_write_flush(hw);
    phy.read_i2c_byte = lan10g_read_i2c_byte_velnik;
    phy.write_i2c_byte = lan10g_write_i2c_byte_velnik;
  }
  const std::int32_t status = lan10g_identify_phy(hw);
  lan10g_init_mac_link_ops_velnik(hw);
  if (hw->phy.module_kind != lan10g_module_unknown) phy.reset_phy = nullptr;
  if (lan10g_get_media_type(hw) == lan10g_media_copper) {
    hw->mac.ops.setup_link = lan10g_setup_copper_link_velnik;
    hw->mac.ops.get_link_capabilities = lan10g_get_copper_link_capabilities_generic;
  }
  switch (hw->phy.type) {
    case lan10g_phy_tn:
      lan10g_use_tnx_phy_ops(&phy);
      break;
    case lan10g_phy_cu_integrated:
      phy.get_phy_firmware_version = lan10g_get_phy_firmware_version_generic;
      break;
    default:
      break;
  }
  return status;
}

std::int32_t lan10g_identify_phy_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = lan10g_identify_phy_generic(hw);
  if (status != LAN10G_SUCCESS && lan10g_get_media_type(hw) != lan10g_media_copper) {
    status = lan10g_identify_module_generic(hw);
  }
  // Neither a PHY nor a module: the port runs without one.
  if (hw->phy.type == lan10g_phy_unknown) {
    hw->phy.type = lan10g_phy_none;
    status = LAN10G_SUCCESS;
  }
  if (hw->phy.type == lan10g_phy_sfp_unsupported) status = LAN10G_ERR_SFP_NOT_SUPPORTED;
  return status;
}

std::int32_t lan10g_setup_sfp_modules_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->phy.module_kind == lan10g_module_unknown) return LAN10G_SUCCESS;
  lan10g_init_mac_link_ops_velnik(hw);
  hw->phy.ops.reset_phy = nullptr;

  std::uint16_t list_offset = 0;
  std::uint16_t data_offset = 0;
  std::int32_t status = lan10g_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
  if (status == LAN10G_ERR_SFP_NO_INIT_SEQ) return LAN10G_SUCCESS;  // a module without a script
  if (status != LAN10G_SUCCESS) return status;

  if (lan10g_acquire_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  // Offsets are counted wide: a script without its end marker stops at the
  // NVM's end instead of starting again at word 0.
  for (std::uint32_t offset = std::uint32_t{data_offset} + 1;; ++offset) {
    std::uint16_t word = 0;
    if (!ScriptWord(hw, offset, &word)) {
      lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR);
      lan10g_msec_delay(hw->eeprom.busy_wait_ms);
      LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(offset));
      return LAN10G_ERR_PHY;
    }
    if (word == kScriptEnd) break;
    lan10g_write_reg(hw, LAN10G_CORECTL, word);
    lan10g_write_flush(hw);
  }
  lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR);
  lan10g_msec_delay(hw->eeprom.busy_wait_ms);

  // The link-establishment firmware may be using AUTOC.
  const bool lesm = lan10g_verify_lesm_fw_enabled_velnik(hw) != 0;
  if (lesm && lan10g_acquire_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  lan10g_write_reg(hw, LAN10G_AUTOC, hw->mac.stored_autoc | LAN10G_AUTOC_LMS_10G_SERIAL);
  hw->mac.last_autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  status = lan10g_reset_pipeline_velnik(hw);
  if (lesm) lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: sfp module setup not complete\n");
    return LAN10G_ERR_SFP_SETUP_NOT_COMPLETE;
  }
  return LAN10G_SUCCESS;
}

// ---- analog core ----
namespace {

constexpr std::uint32_t kAnalogSettleUs = 10;

}  // namespace

std::int32_t lan10g_read_analog_reg8_velnik(lan10g_hw* hw, std::uint32_t reg, std::uint8_t* value) {
  LAN10G_TRACE_ENTER();
  if (value == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  lan10g_write_reg(hw, LAN10G_CORECTL, (reg & 0xFFFFFF) << 8 | LAN10G_CORECTL_READ);
  lan10g_write_flush(hw);
  lan10g_usec_delay(kAnalogSettleUs);
  *value = static_cast<std::uint8_t>(lan10g_read_reg(hw, LAN10G_CORECTL));
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_analog_reg8_velnik(lan10g_hw* hw, std::uint32_t reg, std::uint8_t value) {
  LAN10G_TRACE_ENTER();
  lan10g_write_reg(hw, LAN10G_CORECTL, reg << 8 | value);
  lan10g_write_flush(hw);
  lan10g_usec_delay(kAnalogSettleUs);
  return LAN10G_SUCCESS;
}

// ---- the shared I2C bus ----
namespace {

constexpr std::uint32_t kBusClaimPollMs = 5;

// The claim of the bus the pair shares; true when granted. The request is
// left set either way: LetGo clears it.
bool ClaimBus(lan10g_hw* hw, const char* function) {
  lan10g_write_reg(hw, LAN10G_ESDP, lan10g_read_reg(hw, LAN10G_ESDP) | LAN10G_ESDP_I2C_REQUEST);
  lan10g_write_flush(hw);
  for (std::uint32_t i = 0; i < lan10g_polls.qsfp_bus_claim; ++i) {
    if ((lan10g_read_reg(hw, LAN10G_ESDP) & LAN10G_ESDP_I2C_GRANT) != 0) return true;
    lan10g_msec_delay(kBusClaimPollMs);
  }
  HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Driver can't access resource, acquiring I2C bus timeout.\n", function);
  return false;
}

void LetGo(lan10g_hw* hw) {
  lan10g_write_reg(hw, LAN10G_ESDP, lan10g_read_reg(hw, LAN10G_ESDP) & ~LAN10G_ESDP_I2C_REQUEST);
  lan10g_write_flush(hw);
}

// The access with the bus claimed around it when it is shared.
template <typename Access>
std::int32_t OnSharedBus(lan10g_hw* hw, const char* function, Access access) {
  if (hw->phy.shared_i2c_bus != 1) return access();
  const std::int32_t status = ClaimBus(hw, function) ? access() : LAN10G_ERR_I2C;
  LetGo(hw);
  return status;
}

}  // namespace

std::int32_t lan10g_read_i2c_byte_velnik(lan10g_hw* hw, std::uint8_t offset, std::uint8_t dev_addr,
                                         std::uint8_t* value) {
  LAN10G_TRACE_ENTER();
  return OnSharedBus(hw, __func__, [&] { return lan10g_read_i2c_byte_generic(hw, offset, dev_addr, value); });
}

std::int32_t lan10g_write_i2c_byte_velnik(lan10g_hw* hw, std::uint8_t offset, std::uint8_t dev_addr,
                                          std::uint8_t value) {
  LAN10G_TRACE_ENTER();
  return OnSharedBus(hw, __func__, [&] { return lan10g_write_i2c_byte_generic(hw, offset, dev_addr, value); });
}

// ---- start ----
namespace {

constexpr std::uint32_t kRev0TxControl = 0x02F08;
constexpr std::uint16_t kRev0CompletionTimeout = 0x5;

}  // namespace

std::int32_t lan10g_start_hw_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = lan10g_start_hw_generic(hw);
  if (status != LAN10G_SUCCESS) return status;
  status = lan10g_start_hw_gen2(hw);
  // The laser is flapped at the first link set-up after a start.
  if (status == LAN10G_SUCCESS) hw->mac.laser_flap_needed = 1;
  return status;
}

std::int32_t lan10g_start_hw_rev_0_velnik(lan10g_hw* hw) {
  hw->phy.media = lan10g_get_media_type(hw);
  // Each step's own failure is left for the operations that need it.
  (void)lan10g_identify_phy(hw);
  (void)lan10g_init_rx_addrs(hw);
  (void)lan10g_clear_vfta(hw);
  (void)lan10g_clear_hw_cntrs(hw);
  lan10g_write_reg(hw, LAN10G_CTRL_EXT, lan10g_read_reg(hw, LAN10G_CTRL_EXT) | LAN10G_CTRL_EXT_NO_SNOOP_DISABLE);
  lan10g_write_flush(hw);
  lan10g_write_reg(hw, kRev0TxControl, 0);
  lan10g_write_flush(hw);
  for (std::uint32_t q = 0; q < hw->mac.tx_queue_count; ++q) {
    lan10g_write_reg(hw, LAN10G_RTTDQSEL, q);
    lan10g_write_reg(hw, LAN10G_RTTBCNRC, 0);
  }
  lan10g_write_flush(hw);
  const std::uint16_t control2 = lan10g_read_pci_cfg_word(hw, LAN10G_PCI_DEVICE_CONTROL2);
  // A configuration write that fails leaves the time-out the function had.
  (void)HwlWriteAdapterPciConfig16(hw->adapter, LAN10G_PCI_DEVICE_CONTROL2, control2 | kRev0CompletionTimeout);
  hw->is_stopped = 0;
  return LAN10G_SUCCESS;
}

// ---- physical layers ----
namespace {


bool IsCopperPhy(std::int32_t type) {
  return type == lan10g_phy_tn || type == lan10g_phy_cu_integrated || type == lan10g_phy_cu_unknown;
}

// What the plugged module offers, by its kind and, for the fiber kinds, its
// compliance codes.
std::uint32_t ModuleLayers(lan10g_hw* hw) {
  if (hw->phy.ops.identify_module != nullptr) {
    (void)hw->phy.ops.identify_module(hw);  // what it found is in the module kind and PHY type
  }
  if (hw->phy.module_kind == lan10g_module_not_present) return 0;
  switch (hw->phy.type) {
    case lan10g_phy_sfp_passive_oui_a:
    case lan10g_phy_sfp_passive_unknown:
      return LAN10G_PHYSICAL_LAYER_SFP_PLUS_CU;
    case lan10g_phy_sfp_active_unknown:
    case lan10g_phy_sfp_oui_c_active:
      return LAN10G_PHYSICAL_LAYER_SFP_ACTIVE_DA;
    case lan10g_phy_sfp_oui_b:
    case lan10g_phy_sfp_oui_c:
    case lan10g_phy_sfp_unknown:
    case lan10g_phy_sfp_own_brand: {
      // A byte that cannot be read offers nothing.
      std::uint8_t comp_1g = 0;
      std::uint8_t comp_10g = 0;
      (void)lan10g_read_i2c_eeprom(hw, LAN10G_SFF_1GBE_COMP_CODES, &comp_1g);
      (void)lan10g_read_i2c_eeprom(hw, LAN10G_SFF_10GBE_COMP_CODES, &comp_10g);
      if ((comp_10g & LAN10G_SFF_10GBASESR_CAPABLE) != 0) return LAN10G_PHYSICAL_LAYER_10GBASE_SR;
      if ((comp_10g & LAN10G_SFF_10GBASELR_CAPABLE) != 0) return LAN10G_PHYSICAL_LAYER_10GBASE_LR;
      if ((comp_1g & LAN10G_SFF_1GBASET_CAPABLE) != 0) return LAN10G_PHYSICAL_LAYER_1000BASE_T;
      if ((comp_1g & LAN10G_SFF_1GBASESX_CAPABLE) != 0) return LAN10G_PHYSICAL_LAYER_1000BASE_SX;
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

std::uint32_t lan10g_get_supported_physical_layer_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  const std::uint32_t autoc2 = lan10g_read_reg(hw, LAN10G_AUTOC2);
  (void)lan10g_identify_phy(hw);  // a PHY not found is no copper PHY
  if (IsCopperPhy(hw->phy.type)) return lan10g_get_copper_physical_layers(hw);

  switch (autoc & LAN10G_AUTOC_LMS_MASK) {
    case LAN10G_AUTOC_LMS_1G_LINK_NO_AN:
    case LAN10G_AUTOC_LMS_1G_AN:
      if ((autoc & LAN10G_AUTOC_1G_PMA_PMD) != 0) {
        return LAN10G_PHYSICAL_LAYER_1000BASE_KX | LAN10G_PHYSICAL_LAYER_1000BASE_BX;
      }
      return ModuleLayers(hw);
    case LAN10G_AUTOC_LMS_10G_LINK_NO_AN:
      switch (autoc & LAN10G_AUTOC_10G_PMA_PMD_MASK) {
        case LAN10G_AUTOC_10G_CX4:
          return LAN10G_PHYSICAL_LAYER_10GBASE_CX4;
        case LAN10G_AUTOC_10G_KX4:
          return LAN10G_PHYSICAL_LAYER_10GBASE_KX4;
        case 0:
          return LAN10G_PHYSICAL_LAYER_10GBASE_XAUI;
        default:
          return 0;
      }
    case LAN10G_AUTOC_LMS_10G_SERIAL:
      if ((autoc2 & LAN10G_AUTOC2_10G_SERIAL_PMA_MASK) == 0) return LAN10G_PHYSICAL_LAYER_10GBASE_KR;
      return ModuleLayers(hw);
    case LAN10G_AUTOC_LMS_KX4_KX_KR:
    case LAN10G_AUTOC_LMS_KX4_KX_KR_1G_AN: {
      std::uint32_t layers = 0;
      if ((autoc & LAN10G_AUTOC_KX_SUPP) != 0) layers |= LAN10G_PHYSICAL_LAYER_1000BASE_KX;
      if ((autoc & LAN10G_AUTOC_KX4_SUPP) != 0) layers |= LAN10G_PHYSICAL_LAYER_10GBASE_KX4;
      if ((autoc & LAN10G_AUTOC_KR_SUPP) != 0) layers |= LAN10G_PHYSICAL_LAYER_10GBASE_KR;
      return layers;
    }
    default:  // the SGMII modes
      return 0;
  }
}

std::int32_t lan10g_enable_rx_dma_velnik(lan10g_hw* hw, std::uint32_t rxctrl) {
  LAN10G_TRACE_ENTER();
  // The security path is held while receive is switched; its own time-out
  // does not stop the write.
  (void)lan10g_disable_sec_rx_path(hw);
  lan10g_write_reg(hw, LAN10G_RXCTRL, rxctrl);
  (void)lan10g_enable_sec_rx_path(hw);
  return LAN10G_SUCCESS;
}

// ---- firmware ----
namespace {

constexpr std::uint16_t kFirmwarePointerWord = 0x0F;
constexpr std::uint16_t kFirmwareVersionPointer = 4;  // in the firmware section
constexpr std::uint16_t kFirmwareVersionWord = 7;     // in the version section
constexpr std::uint16_t kMinimumFirmwareVersion = 5;  // the version must be above it
constexpr std::uint16_t kLinkControlWord = 1;
constexpr std::uint16_t kLinkDisableOnD3 = 0x0002;

bool Usable(std::uint16_t pointer) { return pointer != 0 && pointer != LAN10G_NVM_NO_POINTER; }

// A word of the firmware version check; a failure is printed.
bool FirmwareWord(lan10g_hw* hw, std::uint32_t offset, std::uint16_t* word) {
  if (lan10g_read_eeprom_at(hw, offset, word) == LAN10G_SUCCESS) return true;
  HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: eeprom read at offset %d failed", "lan10g_verify_fw_version_velnik",
                static_cast<int>(offset));
  return false;
}

}  // namespace

std::int32_t lan10g_verify_fw_version_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // Only fiber ports depend on the firmware's version.
  if (hw->phy.media != lan10g_media_fiber) return LAN10G_SUCCESS;
  std::uint16_t section = 0;
  if (!FirmwareWord(hw, kFirmwarePointerWord, &section)) return LAN10G_ERR_FW_TOO_OLD;
  if (!Usable(section)) return LAN10G_ERR_FW_TOO_OLD;
  std::uint16_t version_section = 0;
  if (!FirmwareWord(hw, std::uint32_t{section} + kFirmwareVersionPointer, &version_section)) {
    return LAN10G_ERR_FW_TOO_OLD;
  }
  if (!Usable(version_section)) return LAN10G_ERR_FW_TOO_OLD;
  std::uint16_t version = 0;
  if (!FirmwareWord(hw, std::uint32_t{version_section} + kFirmwareVersionWord, &version)) {
    return LAN10G_ERR_FW_TOO_OLD;
  }
  return version > kMinimumFirmwareVersion ? LAN10G_SUCCESS : LAN10G_ERR_FW_TOO_OLD;
}

std::uint8_t lan10g_check_mng_fw_enabled_velnik(lan10g_hw* hw) {
  if ((lan10g_read_reg(hw, LAN10G_FWSM) & LAN10G_FWSM_MODE_MASK) != LAN10G_FWSM_MODE_PT) return 0;
  if ((lan10g_read_reg(hw, LAN10G_MANC) & LAN10G_MANC_RCV_TCO_EN) == 0) return 0;
  if ((lan10g_read_reg(hw, LAN10G_FACTPS) & LAN10G_FACTPS_MNGCG) != 0) return 0;
  return 1;
}

std::int32_t lan10g_stop_mac_link_on_d3_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint16_t word = 0;
  // A word that cannot be read asks for nothing.
  const std::int32_t status = lan10g_read_eeprom(hw, kLinkControlWord, &word);
  if (status != LAN10G_SUCCESS) return status;
  if (hw->mng_fw_keeps_link == 0 && hw->keep_link_on_d3 == 0 && (word & kLinkDisableOnD3) != 0) {
    lan10g_write_reg(hw, LAN10G_AUTOC2, lan10g_read_reg(hw, LAN10G_AUTOC2) | LAN10G_AUTOC2_LINK_DISABLE_ON_D3);
  }
  return LAN10G_SUCCESS;
}
