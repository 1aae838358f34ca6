// Placeholder bodies until the set-up and media code lands.
#include "lan1g_pellam.h"

void lan1g_init_function_pointers_pellam(lan1g_hw*) {}
std::int32_t lan1g_init_mac_params_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_init_nvm_params_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_init_phy_params_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_get_media_type_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_set_sfp_media_type_pellam(lan1g_hw*) { return 0; }
bool lan1g_uses_sgmii_pellam(lan1g_hw*) { return false; }
bool lan1g_sgmii_uses_mdio_pellam(lan1g_hw*) { return false; }
std::int32_t lan1g_get_phy_id_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_read_phy_reg_sgmii_pellam(lan1g_hw*, std::uint32_t, std::uint16_t*) { return 0; }
std::int32_t lan1g_write_phy_reg_sgmii_pellam(lan1g_hw*, std::uint32_t, std::uint16_t) { return 0; }
std::int32_t lan1g_read_phy_reg_trevant(lan1g_hw*, std::uint32_t, std::uint16_t*) { return 0; }
std::int32_t lan1g_write_phy_reg_trevant(lan1g_hw*, std::uint32_t, std::uint16_t) { return 0; }
std::int32_t lan1g_reset_mdicnfg_trevant(lan1g_hw*) { return 0; }
std::int32_t lan1g_phy_hw_reset_sgmii_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_acquire_phy_pellam(lan1g_hw*) { return 0; }
void lan1g_release_phy_pellam(lan1g_hw*) {}
std::int32_t lan1g_acquire_swfw_sync_pellam(lan1g_hw*, std::uint16_t) { return 0; }
void lan1g_release_swfw_sync_pellam(lan1g_hw*, std::uint16_t) {}
std::int32_t lan1g_acquire_nvm_pellam(lan1g_hw*) { return 0; }
void lan1g_release_nvm_pellam(lan1g_hw*) {}
std::int32_t lan1g_get_cfg_done_pellam(lan1g_hw*) { return 0; }
std::int32_t lan1g_set_d0_lplu_state_pellam(lan1g_hw*, bool) { return 0; }
std::int32_t lan1g_set_d0_lplu_state_trevant(lan1g_hw*, bool) { return 0; }
std::int32_t lan1g_set_d3_lplu_state_trevant(lan1g_hw*, bool) { return 0; }
void lan1g_phy_power_off_pellam(lan1g_hw*) {}
std::int32_t lan1g_valid_led_default_pellam(lan1g_hw*, std::uint16_t*) { return 0; }
