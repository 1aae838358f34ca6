// The chipset-integrated family's NVM (MAC types 19-24): a 2048-word image
// in two banks of the platform's SPI flash, reached through the chipset's
// flash controller window at `flash_address`. Reads come from the valid
// bank, writes collect in the shadow RAM, and the checksum update commits
// the merged image into the other bank and moves the valid signature there.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

[[nodiscard]] std::int32_t lan1g_init_nvm_params_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_acquire_nvm_baltreelan(lan1g_hw* hw);
void lan1g_release_nvm_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_read_nvm_baltreelan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                     std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_nvm_baltreelan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                      std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_valid_led_default_baltreelan(lan1g_hw* hw, std::uint16_t* data);
// bank: 0 or 1.
[[nodiscard]] std::int32_t lan1g_valid_nvm_bank_detect_baltreelan(lan1g_hw* hw, std::uint32_t* bank);

[[nodiscard]] std::int32_t lan1g_read_flash_word_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_flash_byte_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t* data);
// size: 1 or 2 bytes.
[[nodiscard]] std::int32_t lan1g_read_flash_data_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t size,
                                                            std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_flash_byte_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t data);
[[nodiscard]] std::int32_t lan1g_write_flash_word_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_write_flash_data_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t size,
                                                             std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_retry_write_flash_byte_baltreelan(lan1g_hw* hw, std::uint32_t offset,
                                                                   std::uint8_t data);
[[nodiscard]] std::int32_t lan1g_erase_flash_bank_baltreelan(lan1g_hw* hw, std::uint32_t bank);
[[nodiscard]] std::int32_t lan1g_flash_cycle_init_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_flash_cycle_baltreelan(lan1g_hw* hw, std::uint32_t timeout);
