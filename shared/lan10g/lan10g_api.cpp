// MAC type from the PCI identity, the generation's operation set, and the
// API wrappers.
#include "lan10g_api.h"

#include "lan10g_device_ids.h"
#include "lan10g_dorran.h"
#include "lan10g_nvm.h"
#include "lan10g_orvik.h"
#include "lan10g_osdep.h"
#include "lan10g_tessal.h"
#include "lan10g_velnik.h"
#include "lan10g_vf.h"

// ---- set-up ------------------------------------------------------------------------
std::int32_t lan10g_set_mac_type(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->vendor_id != LAN10G_VENDOR_ID) {
    LAN10G_DIAG("%s: Unsupported vendor id: %x", hw->vendor_id);
    return LAN10G_ERR_DEVICE_NOT_SUPPORTED;
  }
  std::int32_t status = LAN10G_SUCCESS;
  const lan10g_device_id_entry* entry = lan10g_find_device_id(hw->device_id);
  if (entry != nullptr) {
    hw->mac.type = entry->type;
  } else {
    LAN10G_DIAG("%s: Unsupported device id: %x", hw->device_id);
    status = LAN10G_ERR_DEVICE_NOT_SUPPORTED;
  }
  LAN10G_DIAG("%s: lan10g_set_mac_type found mac: %d, returns: %d\n", static_cast<int>(hw->mac.type),
              static_cast<int>(status));
  return status;
}

std::int32_t lan10g_init_shared_code(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // A refused device keeps its type (0 in a fresh context), which the
  // switch below refuses in turn.
  (void)lan10g_set_mac_type(hw);
  switch (hw->mac.type) {
    case lan10g_mac_dorran:
      return lan10g_init_ops_dorran(hw);
    case lan10g_mac_velnik:
      return lan10g_init_ops_velnik(hw);
    case lan10g_mac_velnik_vf:
    case lan10g_mac_tessal_vf:
    case lan10g_mac_orvik_vf:
      return lan10g_init_ops_vf(hw);
    case lan10g_mac_tessal:
      return lan10g_init_ops_tessal(hw);
    case lan10g_mac_orvik:
      return lan10g_init_ops_orvik(hw);
    default:
      return LAN10G_ERR_DEVICE_NOT_SUPPORTED;
  }
}

std::uint32_t lan10g_get_max_tx_queues(lan10g_hw* hw) { return hw->mac.tx_queue_count; }
std::uint32_t lan10g_get_max_rx_queues(lan10g_hw* hw) { return hw->mac.rx_queue_count; }
std::uint32_t lan10g_get_num_rar_entries(lan10g_hw* hw) { return hw->mac.rar_count; }

// ---- wrappers: the slot when filled, else the fixed answer ------------------------------
namespace {

template <typename Result, typename Slot, typename... Args>
[[nodiscard]] Result CallOr(Result empty, Slot slot, lan10g_hw* hw, Args... args) {
  return slot != nullptr ? slot(hw, args...) : empty;
}

template <typename Slot, typename... Args>
[[nodiscard]] std::int32_t Call(Slot slot, lan10g_hw* hw, Args... args) {
  return CallOr<std::int32_t>(LAN10G_NOT_IMPLEMENTED, slot, hw, args...);
}

template <typename Slot, typename... Args>
void CallIfSet(Slot slot, lan10g_hw* hw, Args... args) {
  if (slot != nullptr) slot(hw, args...);
}

}  // namespace

std::int32_t lan10g_init_hw(lan10g_hw* hw) { return Call(hw->mac.ops.init_hw, hw); }
std::int32_t lan10g_reset_hw(lan10g_hw* hw) { return Call(hw->mac.ops.reset_hw, hw); }
std::int32_t lan10g_start_hw(lan10g_hw* hw) { return Call(hw->mac.ops.start_hw, hw); }
std::int32_t lan10g_clear_hw_cntrs(lan10g_hw* hw) { return Call(hw->mac.ops.clear_hw_cntrs, hw); }
void lan10g_enable_relaxed_ordering(lan10g_hw* hw) { CallIfSet(hw->mac.ops.enable_relaxed_ordering, hw); }
lan10g_media lan10g_get_media_type(lan10g_hw* hw) {
  return CallOr(lan10g_media_unknown, hw->mac.ops.get_media_type, hw);
}
std::uint32_t lan10g_get_supported_physical_layer(lan10g_hw* hw) {
  return CallOr<std::uint32_t>(0, hw->mac.ops.get_supported_physical_layer, hw);
}
std::int32_t lan10g_get_mac_addr(lan10g_hw* hw, std::uint8_t* addr) { return Call(hw->mac.ops.get_mac_addr, hw, addr); }
std::int32_t lan10g_get_san_mac_addr(lan10g_hw* hw, std::uint8_t* addr) {
  return Call(hw->mac.ops.get_san_mac_addr, hw, addr);
}
std::int32_t lan10g_set_san_mac_addr(lan10g_hw* hw, std::uint8_t* addr) {
  return Call(hw->mac.ops.set_san_mac_addr, hw, addr);
}
std::int32_t lan10g_get_device_caps(lan10g_hw* hw, std::uint16_t* caps) {
  return Call(hw->mac.ops.get_device_caps, hw, caps);
}
std::int32_t lan10g_get_wwn_prefix(lan10g_hw* hw, std::uint16_t* node, std::uint16_t* port) {
  return Call(hw->mac.ops.get_wwn_prefix, hw, node, port);
}
std::int32_t lan10g_get_fcoe_boot_status(lan10g_hw* hw, std::uint16_t* status) {
  return Call(hw->mac.ops.get_fcoe_boot_status, hw, status);
}
std::int32_t lan10g_stop_adapter(lan10g_hw* hw) { return Call(hw->mac.ops.stop_adapter, hw); }
std::int32_t lan10g_get_bus_info(lan10g_hw* hw) { return Call(hw->mac.ops.get_bus_info, hw); }
std::int32_t lan10g_read_analog_reg8(lan10g_hw* hw, std::uint32_t reg, std::uint8_t* value) {
  return Call(hw->mac.ops.read_analog_reg8, hw, reg, value);
}
std::int32_t lan10g_write_analog_reg8(lan10g_hw* hw, std::uint32_t reg, std::uint8_t value) {
  return Call(hw->mac.ops.write_analog_reg8, hw, reg, value);
}
std::int32_t lan10g_enable_rx_dma(lan10g_hw* hw, std::uint32_t rxctrl) {
  return Call(hw->mac.ops.enable_rx_dma, hw, rxctrl);
}
std::int32_t lan10g_disable_sec_rx_path(lan10g_hw* hw) { return Call(hw->mac.ops.disable_sec_rx_path, hw); }
std::int32_t lan10g_enable_sec_rx_path(lan10g_hw* hw) { return Call(hw->mac.ops.enable_sec_rx_path, hw); }
std::int32_t lan10g_acquire_swfw_sync_api(lan10g_hw* hw, std::uint16_t mask) {
  return Call(hw->mac.ops.acquire_swfw_sync, hw, mask);
}
void lan10g_release_swfw_sync_api(lan10g_hw* hw, std::uint16_t mask) {
  CallIfSet(hw->mac.ops.release_swfw_sync, hw, mask);
}
void lan10g_disable_tx_laser(lan10g_hw* hw) { CallIfSet(hw->mac.ops.disable_tx_laser, hw); }
void lan10g_enable_tx_laser(lan10g_hw* hw) { CallIfSet(hw->mac.ops.enable_tx_laser, hw); }
void lan10g_flap_tx_laser(lan10g_hw* hw) { CallIfSet(hw->mac.ops.flap_tx_laser, hw); }
std::int32_t lan10g_setup_link(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  return Call(hw->mac.ops.setup_link, hw, speed, wait_for_autoneg);
}
std::int32_t lan10g_check_link(lan10g_hw* hw, std::uint32_t* speed, bool* link_up, bool wait_to_complete) {
  return Call(hw->mac.ops.check_link, hw, speed, link_up, wait_to_complete);
}
std::int32_t lan10g_get_link_capabilities(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg) {
  return Call(hw->mac.ops.get_link_capabilities, hw, speed, autoneg);
}
std::int32_t lan10g_led_on(lan10g_hw* hw, std::uint32_t index) { return Call(hw->mac.ops.led_on, hw, index); }
std::int32_t lan10g_led_off(lan10g_hw* hw, std::uint32_t index) { return Call(hw->mac.ops.led_off, hw, index); }
std::int32_t lan10g_blink_led_start(lan10g_hw* hw, std::uint32_t index) {
  return Call(hw->mac.ops.blink_led_start, hw, index);
}
std::int32_t lan10g_blink_led_stop(lan10g_hw* hw, std::uint32_t index) {
  return Call(hw->mac.ops.blink_led_stop, hw, index);
}
std::int32_t lan10g_set_rar(lan10g_hw* hw, std::uint32_t index, std::uint8_t* addr, std::uint32_t pool,
                            std::uint32_t enable_addr) {
  return Call(hw->mac.ops.set_rar, hw, index, addr, pool, enable_addr);
}
std::int32_t lan10g_clear_rar(lan10g_hw* hw, std::uint32_t index) { return Call(hw->mac.ops.clear_rar, hw, index); }
std::int32_t lan10g_insert_mac_addr(lan10g_hw* hw, std::uint8_t* addr, std::uint32_t pool) {
  return Call(hw->mac.ops.insert_mac_addr, hw, addr, pool);
}
std::int32_t lan10g_set_vmdq(lan10g_hw* hw, std::uint32_t index, std::uint32_t pool) {
  return Call(hw->mac.ops.set_vmdq, hw, index, pool);
}
std::int32_t lan10g_set_vmdq_san_mac(lan10g_hw* hw, std::uint32_t pool) {
  return Call(hw->mac.ops.set_vmdq_san_mac, hw, pool);
}
std::int32_t lan10g_clear_vmdq(lan10g_hw* hw, std::uint32_t index, std::uint32_t pool) {
  return Call(hw->mac.ops.clear_vmdq, hw, index, pool);
}
std::int32_t lan10g_init_rx_addrs(lan10g_hw* hw) { return Call(hw->mac.ops.init_rx_addrs, hw); }
std::int32_t lan10g_update_uc_addr_list(lan10g_hw* hw, std::uint8_t* list, std::uint32_t count,
                                        lan10g_addr_iterator next) {
  return Call(hw->mac.ops.update_uc_addr_list, hw, list, count, next);
}
std::int32_t lan10g_update_mc_addr_list(lan10g_hw* hw, std::uint8_t* list, std::uint32_t count,
                                        lan10g_addr_iterator next, bool clear) {
  return Call(hw->mac.ops.update_mc_addr_list, hw, list, count, next, clear);
}
std::int32_t lan10g_enable_mc(lan10g_hw* hw) { return Call(hw->mac.ops.enable_mc, hw); }
std::int32_t lan10g_disable_mc(lan10g_hw* hw) { return Call(hw->mac.ops.disable_mc, hw); }
std::int32_t lan10g_clear_vfta(lan10g_hw* hw) { return Call(hw->mac.ops.clear_vfta, hw); }
std::int32_t lan10g_set_vfta(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool vlan_on) {
  return Call(hw->mac.ops.set_vfta, hw, vlan, pool, vlan_on);
}
std::int32_t lan10g_set_vlvf(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool vlan_on,
                             bool* vfta_changed) {
  return Call(hw->mac.ops.set_vlvf, hw, vlan, pool, vlan_on, vfta_changed);
}
std::int32_t lan10g_init_uta_tables(lan10g_hw* hw) { return Call(hw->mac.ops.init_uta_tables, hw); }
std::int32_t lan10g_fc_enable(lan10g_hw* hw) { return Call(hw->mac.ops.fc_enable, hw); }
std::int32_t lan10g_set_fw_drv_ver(lan10g_hw* hw, std::uint8_t major, std::uint8_t minor, std::uint8_t build,
                                   std::uint8_t sub) {
  return Call(hw->mac.ops.set_fw_drv_ver, hw, major, minor, build, sub);
}
std::int32_t lan10g_get_thermal_sensor_data(lan10g_hw* hw) { return Call(hw->mac.ops.get_thermal_sensor_data, hw); }
std::int32_t lan10g_init_thermal_sensor_thresh(lan10g_hw* hw) {
  return Call(hw->mac.ops.init_thermal_sensor_thresh, hw);
}
std::int32_t lan10g_bypass_rw(lan10g_hw* hw, std::uint32_t command, std::uint32_t* status) {
  return Call(hw->mac.ops.bypass_rw, hw, command, status);
}
std::uint8_t lan10g_bypass_valid_rd(lan10g_hw* hw, std::uint32_t command, std::uint32_t status) {
  // The low byte of "not implemented", which callers read as true.
  constexpr std::uint8_t kEmpty = LAN10G_NOT_IMPLEMENTED & 0xFF;
  return hw->mac.ops.bypass_valid_rd != nullptr ? hw->mac.ops.bypass_valid_rd(command, status) : kEmpty;
}
std::int32_t lan10g_bypass_set(lan10g_hw* hw, std::uint32_t command, std::uint32_t event, std::uint32_t action) {
  return Call(hw->mac.ops.bypass_set, hw, command, event, action);
}
std::int32_t lan10g_bypass_rd_eep(lan10g_hw* hw, std::uint32_t address, std::uint8_t* value) {
  return Call(hw->mac.ops.bypass_rd_eep, hw, address, value);
}
std::int32_t lan10g_dmac_config(lan10g_hw* hw) { return Call(hw->mac.ops.dmac_config, hw); }
std::int32_t lan10g_dmac_update_tcs(lan10g_hw* hw) { return Call(hw->mac.ops.dmac_update_tcs, hw); }
std::int32_t lan10g_dmac_config_tcs(lan10g_hw* hw) { return Call(hw->mac.ops.dmac_config_tcs, hw); }
void lan10g_get_rx_up2tc_map(lan10g_hw* hw, std::uint8_t* map) { CallIfSet(hw->mac.ops.get_rx_up2tc_map, hw, map); }

// ---- PHY wrappers ----------------------------------------------------------------------
std::int32_t lan10g_identify_phy(lan10g_hw* hw) {
  if (hw->phy.type != lan10g_phy_unknown) return LAN10G_SUCCESS;
  return Call(hw->phy.ops.identify_phy, hw);
}
std::int32_t lan10g_reset_phy(lan10g_hw* hw) {
  if (hw->phy.type == lan10g_phy_unknown && lan10g_identify_phy(hw) != LAN10G_SUCCESS) return LAN10G_ERR_PHY;
  return Call(hw->phy.ops.reset_phy, hw);
}
std::int32_t lan10g_read_phy_reg(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t* value) {
  // The access goes on whatever the identification found.
  if (hw->phy.id == 0) (void)lan10g_identify_phy(hw);
  return Call(hw->phy.ops.read_phy_reg, hw, reg, device, value);
}
std::int32_t lan10g_write_phy_reg(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t value) {
  if (hw->phy.id == 0) (void)lan10g_identify_phy(hw);  // as for reads
  return Call(hw->phy.ops.write_phy_reg, hw, reg, device, value);
}
std::int32_t lan10g_setup_phy_link(lan10g_hw* hw) { return Call(hw->phy.ops.setup_phy_link, hw); }
std::int32_t lan10g_setup_phy_link_speed(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  return Call(hw->phy.ops.setup_phy_link_speed, hw, speed, wait_for_autoneg);
}
std::int32_t lan10g_check_phy_link(lan10g_hw* hw, std::uint32_t* speed, bool* link_up) {
  return Call(hw->phy.ops.check_phy_link, hw, speed, link_up);
}
std::int32_t lan10g_get_phy_firmware_version(lan10g_hw* hw, std::uint16_t* version) {
  return Call(hw->phy.ops.get_phy_firmware_version, hw, version);
}
std::int32_t lan10g_read_i2c_byte(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device_address,
                                  std::uint8_t* value) {
  return Call(hw->phy.ops.read_i2c_byte, hw, offset, device_address, value);
}
std::int32_t lan10g_write_i2c_byte(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device_address,
                                   std::uint8_t value) {
  return Call(hw->phy.ops.write_i2c_byte, hw, offset, device_address, value);
}
std::int32_t lan10g_read_i2c_eeprom(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value) {
  return Call(hw->phy.ops.read_i2c_eeprom, hw, offset, value);
}
std::int32_t lan10g_write_i2c_eeprom(lan10g_hw* hw, std::uint8_t offset, std::uint8_t value) {
  return Call(hw->phy.ops.write_i2c_eeprom, hw, offset, value);
}

// ---- EEPROM wrappers ---------------------------------------------------------------------
std::int32_t lan10g_init_eeprom_params(lan10g_hw* hw) { return Call(hw->eeprom.ops.init_eeprom_params, hw); }
std::int32_t lan10g_read_eeprom(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* value) {
  return Call(hw->eeprom.ops.read_eeprom, hw, offset, value);
}
std::int32_t lan10g_read_eeprom_at(lan10g_hw* hw, std::uint32_t offset, std::uint16_t* value) {
  if (offset > 0xFFFF) return LAN10G_ERR_EEPROM;
  return lan10g_read_eeprom(hw, static_cast<std::uint16_t>(offset), value);
}
std::int32_t lan10g_read_eeprom_buffer(lan10g_hw* hw, std::uint16_t offset, std::uint16_t count,
                                       std::uint16_t* data) {
  return Call(hw->eeprom.ops.read_eeprom_buffer, hw, offset, count, data);
}
std::int32_t lan10g_write_eeprom(lan10g_hw* hw, std::uint16_t offset, std::uint16_t value) {
  return Call(hw->eeprom.ops.write_eeprom, hw, offset, value);
}
std::int32_t lan10g_write_eeprom_buffer(lan10g_hw* hw, std::uint16_t offset, std::uint16_t count,
                                        std::uint16_t* data) {
  return Call(hw->eeprom.ops.write_eeprom_buffer, hw, offset, count, data);
}
std::int32_t lan10g_validate_eeprom_checksum(lan10g_hw* hw, std::uint16_t* checksum) {
  return Call(hw->eeprom.ops.validate_eeprom_checksum, hw, checksum);
}
std::int32_t lan10g_update_eeprom_checksum(lan10g_hw* hw) { return Call(hw->eeprom.ops.update_eeprom_checksum, hw); }
std::int32_t lan10g_get_protected_block_size(lan10g_hw* hw, lan10g_protected_block* block, std::uint16_t* image,
                                             std::uint32_t image_words) {
  return Call(hw->eeprom.ops.get_protected_block_size, hw, block, image, image_words);
}
std::int32_t lan10g_get_protected_blocks(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t* count,
                                         std::uint32_t type_mask, std::uint16_t* image, std::uint32_t image_words) {
  return Call(hw->eeprom.ops.get_protected_blocks, hw, blocks, count, type_mask, image, image_words);
}
std::int32_t lan10g_read_protected_blocks(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t count,
                                          std::uint16_t* image, std::uint32_t image_words) {
  return Call(hw->eeprom.ops.read_protected_blocks, hw, blocks, count, image, image_words);
}
std::int32_t lan10g_write_protected_blocks(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t count,
                                           std::uint16_t* image, std::uint32_t image_words) {
  return Call(hw->eeprom.ops.write_protected_blocks, hw, blocks, count, image, image_words);
}

// ---- PBA ---------------------------------------------------------------------------------
std::int32_t lan10g_read_pba_string(lan10g_hw* hw, std::uint8_t* pba_num, std::uint32_t pba_num_size) {
  return lan10g_read_pba_string_generic(hw, pba_num, pba_num_size);
}
std::int32_t lan10g_read_pba_num(lan10g_hw* hw, std::uint32_t* pba_num) {
  return lan10g_read_pba_num_generic(hw, pba_num);
}
