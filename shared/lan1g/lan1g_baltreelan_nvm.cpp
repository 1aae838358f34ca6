// Placeholder bodies until the chipset-flash NVM code lands.
#include "lan1g_baltreelan_nvm.h"

std::int32_t lan1g_init_nvm_params_baltreelan(lan1g_hw*) { return 0; }
std::int32_t lan1g_acquire_nvm_baltreelan(lan1g_hw*) { return 0; }
void lan1g_release_nvm_baltreelan(lan1g_hw*) {}
std::int32_t lan1g_read_nvm_baltreelan(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) { return 0; }
std::int32_t lan1g_write_nvm_baltreelan(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) { return 0; }
std::int32_t lan1g_update_nvm_checksum_baltreelan(lan1g_hw*) { return 0; }
std::int32_t lan1g_validate_nvm_checksum_baltreelan(lan1g_hw*) { return 0; }
std::int32_t lan1g_valid_led_default_baltreelan(lan1g_hw*, std::uint16_t*) { return 0; }
std::int32_t lan1g_valid_nvm_bank_detect_baltreelan(lan1g_hw*, std::uint32_t*) { return 0; }
std::int32_t lan1g_read_flash_word_baltreelan(lan1g_hw*, std::uint32_t, std::uint16_t*) { return 0; }
std::int32_t lan1g_read_flash_byte_baltreelan(lan1g_hw*, std::uint32_t, std::uint8_t*) { return 0; }
std::int32_t lan1g_read_flash_data_baltreelan(lan1g_hw*, std::uint32_t, std::uint8_t, std::uint16_t*) { return 0; }
std::int32_t lan1g_write_flash_byte_baltreelan(lan1g_hw*, std::uint32_t, std::uint8_t) { return 0; }
std::int32_t lan1g_write_flash_word_baltreelan(lan1g_hw*, std::uint32_t, std::uint16_t) { return 0; }
std::int32_t lan1g_write_flash_data_baltreelan(lan1g_hw*, std::uint32_t, std::uint8_t, std::uint16_t) { return 0; }
std::int32_t lan1g_retry_write_flash_byte_baltreelan(lan1g_hw*, std::uint32_t, std::uint8_t) { return 0; }
std::int32_t lan1g_erase_flash_bank_baltreelan(lan1g_hw*, std::uint32_t) { return 0; }
std::int32_t lan1g_flash_cycle_init_baltreelan(lan1g_hw*) { return 0; }
std::int32_t lan1g_flash_cycle_baltreelan(lan1g_hw*, std::uint32_t) { return 0; }
