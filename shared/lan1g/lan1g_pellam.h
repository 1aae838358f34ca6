// The server family's chip file (MAC types 25-29: pellam, calbrin, trevant,
// tamsin, wexley; its parameter set-up also serves the integrated-NVM types
// 30 and 31). Media detection picks the internal PHY, an SGMII PHY (reached
// over MDIO or over I2C), a SerDes or an SFP module; PHY and NVM are shared
// with the firmware through SW_FW_SYNC. lan1g_pellam.cpp holds the set-up,
// media, PHY access and semaphores; lan1g_pellam_link.cpp the link, resets,
// initialisation, checksums, EEE and pool controls.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- set-up, media, PHY access and semaphores ---------------------------------------------
// The hand-off: installs the MAC, NVM, PHY and mailbox init_params operations.
void lan1g_init_function_pointers_pellam(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_init_mac_params_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_nvm_params_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_phy_params_pellam(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_get_media_type_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_sfp_media_type_pellam(lan1g_hw* hw);
[[nodiscard]] bool lan1g_uses_sgmii_pellam(lan1g_hw* hw);
[[nodiscard]] bool lan1g_sgmii_uses_mdio_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_phy_id_pellam(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_read_phy_reg_sgmii_pellam(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_sgmii_pellam(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_read_phy_reg_trevant(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_trevant(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_reset_mdicnfg_trevant(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_hw_reset_sgmii_pellam(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_acquire_phy_pellam(lan1g_hw* hw);
void lan1g_release_phy_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_acquire_swfw_sync_pellam(lan1g_hw* hw, std::uint16_t mask);
void lan1g_release_swfw_sync_pellam(lan1g_hw* hw, std::uint16_t mask);
[[nodiscard]] std::int32_t lan1g_acquire_nvm_pellam(lan1g_hw* hw);
void lan1g_release_nvm_pellam(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_get_cfg_done_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_d0_lplu_state_pellam(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_set_d0_lplu_state_trevant(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_set_d3_lplu_state_trevant(lan1g_hw* hw, bool active);
void lan1g_phy_power_off_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_valid_led_default_pellam(lan1g_hw* hw, std::uint16_t* data);

// ---- link, resets, initialisation, checksums, EEE and pools -------------------------------
[[nodiscard]] std::int32_t lan1g_get_link_up_info_pellam(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex);
[[nodiscard]] std::int32_t lan1g_check_for_link_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_for_link_media_swap(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_pcs_speed_and_duplex_pellam(lan1g_hw* hw, std::uint16_t* speed,
                                                                 std::uint16_t* duplex);
void lan1g_power_up_serdes_link_pellam(lan1g_hw* hw);
void lan1g_shutdown_serdes_link_pellam(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_reset_hw_pellam(lan1g_hw* hw);   // types 25, 26
[[nodiscard]] std::int32_t lan1g_reset_hw_trevant(lan1g_hw* hw);  // types 27 and above
[[nodiscard]] std::int32_t lan1g_init_hw_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_copper_link_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_serdes_link_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_reset_init_script_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_read_mac_addr_pellam(lan1g_hw* hw);
void lan1g_config_collision_dist_pellam(lan1g_hw* hw);
void lan1g_clear_hw_cntrs_pellam(lan1g_hw* hw);
void lan1g_rx_fifo_flush_pellam(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_adjust_completion_timeout(lan1g_hw* hw);

void lan1g_set_pool_filter_bits(lan1g_hw* hw, bool enable, std::uint32_t pool);
void lan1g_set_pool_switch_flag(lan1g_hw* hw, bool enable);
void lan1g_set_pool_control_flag(lan1g_hw* hw, bool enable);
[[nodiscard]] std::uint16_t lan1g_rx_buffer_size_for_code_trevant(std::uint32_t code);

[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum_with_offset(lan1g_hw* hw, std::uint16_t offset);
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum_with_offset(lan1g_hw* hw, std::uint16_t offset);
[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum_trevant(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum_trevant(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum_tamsin(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum_tamsin(lan1g_hw* hw);

// EMI registers behind PHY registers 0x10 (address) and 0x11 (data).
[[nodiscard]] std::int32_t lan1g_access_emi_reg(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data, bool read);
[[nodiscard]] std::int32_t lan1g_read_emi_reg(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data);

[[nodiscard]] std::int32_t lan1g_set_eee_tamsin(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_eee_wexley(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_eee_status_wexley(lan1g_hw* hw, bool* status);

void lan1g_clear_vfta_tamsin(lan1g_hw* hw);
void lan1g_write_vfta_tamsin(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value);

[[nodiscard]] std::int32_t lan1g_get_protected_blocks_calbrin(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                              std::uint16_t* count, std::uint32_t type_mask,
                                                              std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_get_protected_blocks_trevant(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                              std::uint16_t* count, std::uint32_t type_mask,
                                                              std::uint16_t* image, std::uint32_t image_words);
