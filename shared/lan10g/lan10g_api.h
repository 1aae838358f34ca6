// The entry of the 10-gigabit shared code: the MAC type from the PCI
// identity, the generation's operation set, and one wrapper per operation
// that answers a fixed result when its slot is empty.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// ---- set-up ------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan10g_init_shared_code(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_set_mac_type(lan10g_hw* hw);

std::uint32_t lan10g_get_max_tx_queues(lan10g_hw* hw);
std::uint32_t lan10g_get_max_rx_queues(lan10g_hw* hw);
std::uint32_t lan10g_get_num_rar_entries(lan10g_hw* hw);

// ---- MAC wrappers ----------------------------------------------------------------------
[[nodiscard]] std::int32_t lan10g_init_hw(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_reset_hw(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_start_hw(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_clear_hw_cntrs(lan10g_hw* hw);
void lan10g_enable_relaxed_ordering(lan10g_hw* hw);
lan10g_media lan10g_get_media_type(lan10g_hw* hw);
std::uint32_t lan10g_get_supported_physical_layer(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_get_mac_addr(lan10g_hw* hw, std::uint8_t* addr);
[[nodiscard]] std::int32_t lan10g_get_san_mac_addr(lan10g_hw* hw, std::uint8_t* addr);
[[nodiscard]] std::int32_t lan10g_set_san_mac_addr(lan10g_hw* hw, std::uint8_t* addr);
[[nodiscard]] std::int32_t lan10g_get_device_caps(lan10g_hw* hw, std::uint16_t* caps);
[[nodiscard]] std::int32_t lan10g_get_wwn_prefix(lan10g_hw* hw, std::uint16_t* node, std::uint16_t* port);
[[nodiscard]] std::int32_t lan10g_get_fcoe_boot_status(lan10g_hw* hw, std::uint16_t* status);
[[nodiscard]] std::int32_t lan10g_stop_adapter(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_get_bus_info(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_read_analog_reg8(lan10g_hw* hw, std::uint32_t reg, std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_write_analog_reg8(lan10g_hw* hw, std::uint32_t reg, std::uint8_t value);
[[nodiscard]] std::int32_t lan10g_enable_rx_dma(lan10g_hw* hw, std::uint32_t rxctrl);
[[nodiscard]] std::int32_t lan10g_disable_sec_rx_path(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_enable_sec_rx_path(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_acquire_swfw_sync_api(lan10g_hw* hw, std::uint16_t mask);
void lan10g_release_swfw_sync_api(lan10g_hw* hw, std::uint16_t mask);
void lan10g_disable_tx_laser(lan10g_hw* hw);
void lan10g_enable_tx_laser(lan10g_hw* hw);
void lan10g_flap_tx_laser(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_setup_link(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
[[nodiscard]] std::int32_t lan10g_check_link(lan10g_hw* hw, std::uint32_t* speed, bool* link_up,
                                             bool wait_to_complete);
[[nodiscard]] std::int32_t lan10g_get_link_capabilities(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg);
[[nodiscard]] std::int32_t lan10g_led_on(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_led_off(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_blink_led_start(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_blink_led_stop(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_set_rar(lan10g_hw* hw, std::uint32_t index, std::uint8_t* addr, std::uint32_t pool,
                                          std::uint32_t enable_addr);
[[nodiscard]] std::int32_t lan10g_clear_rar(lan10g_hw* hw, std::uint32_t index);
// The receive-address entry used, or a negative status.
[[nodiscard]] std::int32_t lan10g_insert_mac_addr(lan10g_hw* hw, std::uint8_t* addr, std::uint32_t pool);
[[nodiscard]] std::int32_t lan10g_set_vmdq(lan10g_hw* hw, std::uint32_t index, std::uint32_t pool);
[[nodiscard]] std::int32_t lan10g_set_vmdq_san_mac(lan10g_hw* hw, std::uint32_t pool);
[[nodiscard]] std::int32_t lan10g_clear_vmdq(lan10g_hw* hw, std::uint32_t index, std::uint32_t pool);
[[nodiscard]] std::int32_t lan10g_init_rx_addrs(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_update_uc_addr_list(lan10g_hw* hw, std::uint8_t* list, std::uint32_t count,
                                                      lan10g_addr_iterator next);
[[nodiscard]] std::int32_t lan10g_update_mc_addr_list(lan10g_hw* hw, std::uint8_t* list, std::uint32_t count,
                                                      lan10g_addr_iterator next, bool clear);
[[nodiscard]] std::int32_t lan10g_enable_mc(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_disable_mc(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_clear_vfta(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_set_vfta(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool vlan_on);
[[nodiscard]] std::int32_t lan10g_set_vlvf(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool vlan_on,
                                           bool* vfta_changed);
[[nodiscard]] std::int32_t lan10g_init_uta_tables(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_fc_enable(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_set_fw_drv_ver(lan10g_hw* hw, std::uint8_t major, std::uint8_t minor,
                                                 std::uint8_t build, std::uint8_t sub);
[[nodiscard]] std::int32_t lan10g_get_thermal_sensor_data(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_init_thermal_sensor_thresh(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_bypass_rw(lan10g_hw* hw, std::uint32_t command, std::uint32_t* status);
// True (not 0) when the status answers the command; 0xFF when the slot is empty.
std::uint8_t lan10g_bypass_valid_rd(lan10g_hw* hw, std::uint32_t command, std::uint32_t status);
[[nodiscard]] std::int32_t lan10g_bypass_set(lan10g_hw* hw, std::uint32_t command, std::uint32_t event,
                                             std::uint32_t action);
[[nodiscard]] std::int32_t lan10g_bypass_rd_eep(lan10g_hw* hw, std::uint32_t address, std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_dmac_config(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_dmac_update_tcs(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_dmac_config_tcs(lan10g_hw* hw);
void lan10g_get_rx_up2tc_map(lan10g_hw* hw, std::uint8_t* map);

// ---- PHY wrappers ----------------------------------------------------------------------
// 0 at once once the PHY has a type.
[[nodiscard]] std::int32_t lan10g_identify_phy(lan10g_hw* hw);
// Identifies an untyped PHY first; a failed identification is LAN10G_ERR_PHY.
[[nodiscard]] std::int32_t lan10g_reset_phy(lan10g_hw* hw);
// Both identify the PHY first while its identifier is 0, whatever that answers.
[[nodiscard]] std::int32_t lan10g_read_phy_reg(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                               std::uint16_t* value);
[[nodiscard]] std::int32_t lan10g_write_phy_reg(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                                std::uint16_t value);
[[nodiscard]] std::int32_t lan10g_setup_phy_link(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_setup_phy_link_speed(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
[[nodiscard]] std::int32_t lan10g_check_phy_link(lan10g_hw* hw, std::uint32_t* speed, bool* link_up);
[[nodiscard]] std::int32_t lan10g_get_phy_firmware_version(lan10g_hw* hw, std::uint16_t* version);
[[nodiscard]] std::int32_t lan10g_read_i2c_byte(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device_address,
                                                std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_write_i2c_byte(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device_address,
                                                 std::uint8_t value);
[[nodiscard]] std::int32_t lan10g_read_i2c_eeprom(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_write_i2c_eeprom(lan10g_hw* hw, std::uint8_t offset, std::uint8_t value);

// ---- EEPROM wrappers ---------------------------------------------------------------------
[[nodiscard]] std::int32_t lan10g_init_eeprom_params(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_read_eeprom(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* value);
// A word at an offset a walk has computed wide: one past the 16-bit word
// space is a failed read (LAN10G_ERR_EEPROM), so a walk off the end stops
// there instead of wrapping to word 0.
[[nodiscard]] std::int32_t lan10g_read_eeprom_at(lan10g_hw* hw, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] std::int32_t lan10g_read_eeprom_buffer(lan10g_hw* hw, std::uint16_t offset, std::uint16_t count,
                                                     std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_write_eeprom(lan10g_hw* hw, std::uint16_t offset, std::uint16_t value);
[[nodiscard]] std::int32_t lan10g_write_eeprom_buffer(lan10g_hw* hw, std::uint16_t offset, std::uint16_t count,
                                                      std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_validate_eeprom_checksum(lan10g_hw* hw, std::uint16_t* checksum);
[[nodiscard]] std::int32_t lan10g_update_eeprom_checksum(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_get_protected_block_size(lan10g_hw* hw, lan10g_protected_block* block,
                                                           std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan10g_get_protected_blocks(lan10g_hw* hw, lan10g_protected_block* blocks,
                                                       std::uint16_t* count, std::uint32_t type_mask,
                                                       std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan10g_read_protected_blocks(lan10g_hw* hw, lan10g_protected_block* blocks,
                                                        std::uint16_t count, std::uint16_t* image,
                                                        std::uint32_t image_words);
[[nodiscard]] std::int32_t lan10g_write_protected_blocks(lan10g_hw* hw, lan10g_protected_block* blocks,
                                                         std::uint16_t count, std::uint16_t* image,
                                                         std::uint32_t image_words);

// ---- PBA ---------------------------------------------------------------------------------
// The PBA number as text and as a number, whatever the generation.
[[nodiscard]] std::int32_t lan10g_read_pba_string(lan10g_hw* hw, std::uint8_t* pba_num, std::uint32_t pba_num_size);
[[nodiscard]] std::int32_t lan10g_read_pba_num(lan10g_hw* hw, std::uint32_t* pba_num);
