// The entry of the gigabit shared code: MAC type from the device ID, the
// generic fillers and null operations of the four tables, the chip-file
// hand-off, and one wrapper per operation that answers a fixed result when
// its slot is empty.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- set-up ------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_set_mac_type(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_init_funcs(lan1g_hw* hw, bool init_device);
// The same set-up for a context without a register base, whose adapter
// reaches every register through its own accessors (the configuration-space
// window): only the refusal of an unmapped context is left out.
[[nodiscard]] std::int32_t lan1g_setup_init_funcs_unmapped(lan1g_hw* hw, bool init_device);
[[nodiscard]] std::int32_t lan1g_init_mac_params(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_nvm_params(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_phy_params(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_mbx_params(lan1g_hw* hw);

// The chip files' hand-off: each stores its family's init_params operations.
using lan1g_init_function_pointers = void (*)(lan1g_hw* hw);
// The hand-off of a MAC type; null while the type's chip file is absent.
lan1g_init_function_pointers lan1g_chip_initializer(lan1g_mac_type type);

// ---- generic fillers ------------------------------------------------------------------
void lan1g_init_mac_ops_generic(lan1g_hw* hw);
void lan1g_init_phy_ops_generic(lan1g_hw* hw);
void lan1g_init_nvm_ops_generic(lan1g_hw* hw);
void lan1g_init_mbx_ops_generic(lan1g_hw* hw);

// ---- null operations: trace their entry, then 0 / false / nothing -----------------------
[[nodiscard]] std::int32_t lan1g_null_ops_generic(lan1g_hw* hw);
void lan1g_null_mac_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_null_link_info(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex);
bool lan1g_null_mng_mode(lan1g_hw* hw);
void lan1g_null_update_mc(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count);
void lan1g_null_write_vfta(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] std::int32_t lan1g_null_rar_set(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index);
[[nodiscard]] std::int32_t lan1g_null_set_obff_timer(lan1g_hw* hw, std::uint32_t timer);
void lan1g_null_mac_addr(lan1g_hw* hw, std::uint8_t* address);

[[nodiscard]] std::int32_t lan1g_null_set_page(lan1g_hw* hw, std::uint16_t page);
[[nodiscard]] std::int32_t lan1g_null_read_reg(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
void lan1g_null_phy_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_null_lplu_state(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_null_write_reg(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_read_i2c_byte_null(lan1g_hw* hw, std::uint8_t byte_offset, std::uint8_t device_address,
                                                    std::uint8_t* data);
[[nodiscard]] std::int32_t lan1g_write_i2c_byte_null(lan1g_hw* hw, std::uint8_t byte_offset,
                                                     std::uint8_t device_address, std::uint8_t data);

[[nodiscard]] std::int32_t lan1g_null_read_nvm(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                               std::uint16_t* data);
void lan1g_null_nvm_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_null_led_default(lan1g_hw* hw, std::uint16_t* data);
// A table without an NVM write path: nothing reaches the part, so the write
// and the checksum update answer LAN1G_NOT_IMPLEMENTED.
[[nodiscard]] std::int32_t lan1g_null_write_nvm(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_null_update_nvm_checksum(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_null_mbx_check_for_flag(lan1g_hw* hw, std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_null_mbx_transact(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                                   std::uint16_t mbx_id);

// ---- operation wrappers ------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_get_bus_info(lan1g_hw* hw);
void lan1g_clear_vfta(lan1g_hw* hw);
void lan1g_write_vfta(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value);
void lan1g_update_mc_addr_list(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count);
[[nodiscard]] std::int32_t lan1g_check_for_link(lan1g_hw* hw);
bool lan1g_check_mng_mode(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_reset_hw(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_hw(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_link(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_speed_and_duplex(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex);
[[nodiscard]] std::int32_t lan1g_setup_led(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_cleanup_led(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_blink_led(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_id_led_init(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_on(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_off(lan1g_hw* hw);
void lan1g_config_collision_dist(lan1g_hw* hw);
void lan1g_rar_set(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index);
[[nodiscard]] std::int32_t lan1g_validate_mdi_setting(lan1g_hw* hw);
void lan1g_get_mac_addr(lan1g_hw* hw, std::uint8_t* address);
void lan1g_clear_hw_cntrs(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_obff_timer(lan1g_hw* hw, std::uint32_t timer);
void lan1g_power_up_serdes_link(lan1g_hw* hw);
void lan1g_shutdown_serdes_link(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_thermal_sensor_data(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_thermal_sensor_thresh(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_read_mac_addr(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_check_polarity(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_reset_block(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_read_phy_reg(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
void lan1g_release_phy(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_acquire_phy(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_cfg_on_link_up(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_cable_length(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_phy_info(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_hw_reset(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_sw_reset(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_d0_lplu_state(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_set_d3_lplu_state(lan1g_hw* hw, bool active);
void lan1g_power_down_phy(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_power_up_phy(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum(lan1g_hw* hw);
void lan1g_reload_nvm(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_read_nvm(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_nvm(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                           std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_get_protected_block_size(lan1g_hw* hw, lan1g_nvm_protected_block* block,
                                                          std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_get_protected_blocks(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                      std::uint16_t* count, std::uint32_t type_mask,
                                                      std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_read_protected_blocks(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                       std::uint16_t count, std::uint16_t* image,
                                                       std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_write_protected_blocks(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                        std::uint16_t count, std::uint16_t* image,
                                                        std::uint32_t image_words);

// ---- manageability: always the generic routines (lan1g_manage.h) ------------------------
struct lan1g_host_mng_command_header;
[[nodiscard]] std::int32_t lan1g_mng_write_dhcp_info(lan1g_hw* hw, const std::uint8_t* buffer, std::uint16_t length);
bool lan1g_enable_tx_pkt_filtering(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_mng_host_if_write(lan1g_hw* hw, const std::uint8_t* buffer, std::uint16_t length,
                                                   std::uint16_t offset, std::uint8_t* sum);
[[nodiscard]] std::int32_t lan1g_mng_write_cmd_header(lan1g_hw* hw, lan1g_host_mng_command_header* header);
[[nodiscard]] std::int32_t lan1g_mng_enable_host_if(lan1g_hw* hw);

// ---- MAC filters and control: always the generic routines (lan1g_mac_generic.h) ----------
void lan1g_reset_adaptive(lan1g_hw* hw);
void lan1g_update_adaptive(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_disable_pcie_master(lan1g_hw* hw);
std::uint32_t lan1g_hash_mc_addr(lan1g_hw* hw, std::uint8_t* address);
[[nodiscard]] std::int32_t lan1g_write_8bit_ctrl_reg(lan1g_hw* hw, std::uint32_t reg, std::uint32_t offset,
                                                     std::uint8_t data);

// ---- PBA number: always the generic routines (lan1g_nvm_generic.h) ------------------------
[[nodiscard]] std::int32_t lan1g_read_pba_string(lan1g_hw* hw, std::uint8_t* pba_num, std::uint32_t pba_num_size);
[[nodiscard]] std::int32_t lan1g_read_pba_length(lan1g_hw* hw, std::uint32_t* pba_num_size);
[[nodiscard]] std::int32_t lan1g_read_pba_num(lan1g_hw* hw, std::uint32_t* pba_num);

// ---- link and flow control: always the generic routines (lan1g_link_generic.h) -----------
[[nodiscard]] std::int32_t lan1g_force_mac_fc(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_downshift(lan1g_hw* hw);

// ---- MAC-to-PHY interconnect: always the generic path (lan1g_phy_generic.h) --------------
[[nodiscard]] std::int32_t lan1g_read_pvln_reg_api(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_pvln_reg_api(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data);
