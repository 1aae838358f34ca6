// Placeholder bodies until the link, reset and initialisation code lands.
#include "lan1g_pellam.h"

std::int32_t lan1g_get_link_up_info_pellam(lan1g_hw*, std::uint16_t*, std::uint16_t*) { return 0; }
std::int32_t lan1g_check_for_link_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_check_for_link_media_swap(lan1g_hw*) { return 0; }
std::int32_t lan1g_get_pcs_speed_and_duplex_pellam(lan1g_hw*, std::uint16_t*, std::uint16_t*) { return 0; }
void lan1g_power_up_serdes_link_pellam(lan1g_hw*) {}
void lan1g_shutdown_serdes_link_pellam(lan1g_hw*) {}
std::int32_t lan1g_reset_hw_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_reset_hw_trevant(lan1g_hw*) { return 0; }
std::int32_t lan1g_init_hw_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_setup_copper_link_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_setup_serdes_link_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_reset_init_script_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_read_mac_addr_pellam(lan1g_hw*) { return 0; }
void lan1g_config_collision_dist_pellam(lan1g_hw*) {}
void lan1g_clear_hw_cntrs_pellam(lan1g_hw*) {}
void lan1g_rx_fifo_flush_pellam(lan1g_hw*) {}
std::int32_t lan1g_adjust_completion_timeout(lan1g_hw*) { return 0; }
void lan1g_set_pool_filter_bits(lan1g_hw*, bool, std::uint32_t) {}
void lan1g_set_pool_switch_flag(lan1g_hw*, bool) {}
void lan1g_set_pool_control_flag(lan1g_hw*, bool) {}
std::uint16_t lan1g_rx_buffer_size_for_code_trevant(std::uint32_t) { return 0; }
std::int32_t lan1g_validate_nvm_checksum_with_offset(lan1g_hw*, std::uint16_t) { return 0; }
std::int32_t lan1g_update_nvm_checksum_with_offset(lan1g_hw*, std::uint16_t) { return 0; }
std::int32_t lan1g_validate_nvm_checksum_trevant(lan1g_hw*) { return 0; }
std::int32_t lan1g_update_nvm_checksum_trevant(lan1g_hw*) { return 0; }
std::int32_t lan1g_validate_nvm_checksum_tamsin(lan1g_hw*) { return 0; }
std::int32_t lan1g_update_nvm_checksum_tamsin(lan1g_hw*) { return 0; }
std::int32_t lan1g_access_emi_reg(lan1g_hw*, std::uint16_t, std::uint16_t*, bool) { return 0; }
std::int32_t lan1g_read_emi_reg(lan1g_hw*, std::uint16_t, std::uint16_t*) { return 0; }
std::int32_t lan1g_set_eee_tamsin(lan1g_hw*) { return 0; }
std::int32_t lan1g_set_eee_wexley(lan1g_hw*) { return 0; }
std::int32_t lan1g_get_eee_status_wexley(lan1g_hw*, bool*) { return 0; }
void lan1g_clear_vfta_tamsin(lan1g_hw*) {}
void lan1g_write_vfta_tamsin(lan1g_hw*, std::uint32_t, std::uint32_t) {}
std::int32_t lan1g_get_protected_blocks_calbrin(lan1g_hw*, lan1g_nvm_protected_block*, std::uint16_t*, std::uint32_t, std::uint16_t*, std::uint32_t) { return 0; }
std::int32_t lan1g_get_protected_blocks_trevant(lan1g_hw*, lan1g_nvm_protected_block*, std::uint16_t*, std::uint32_t, std::uint16_t*, std::uint32_t) { return 0; }
