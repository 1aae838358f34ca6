// The NVM of the tessal and orvik generations: a flash behind a shadow RAM,
// reached word by word through the EEPROM read and write registers (orvik
// may write through FLSW) under SW/FW resource 0x1, with its own checksum
// rule, the copy of the shadow RAM into the flash, and the table of blocks
// an NVM update keeps.
#pragma once

#include <array>
#include <cstdint>

#include "lan10g_hw.h"
#include "lan10g_nvm.h"
#include "lan10g_velnik_nvm.h"

// EEC bits of the flash update.
constexpr std::uint32_t LAN10G_EEC_FLUP = 0x00800000;       // start a copy of the shadow RAM
constexpr std::uint32_t LAN10G_EEC_SEC1VAL = 0x02000000;    // revision 0: a second copy is wanted
constexpr std::uint32_t LAN10G_EEC_FLUDONE = 0x04000000;    // the copy is done
// Flash access: bit 6 set, orvik writes its NVM through FLSW.
constexpr std::uint32_t LAN10G_FLA = 0x1001C;
constexpr std::uint32_t LAN10G_FLA_FLSW_WRITES = 0x00000040;

constexpr std::uint16_t LAN10G_EEPROM_CHECKSUM_WORD = 0x3F;
constexpr std::uint16_t LAN10G_EEPROM_SUM = 0xBABA;
constexpr std::uint16_t LAN10G_TESSAL_PROTECTED_BLOCKS = 18;
extern const std::array<lan10g_protected_block, LAN10G_TESSAL_PROTECTED_BLOCKS> lan10g_protected_blocks_tessal;

// The nine EEPROM slots of the tessal set.
void lan10g_init_eeprom_ops_tessal(lan10g_hw* hw);

[[nodiscard]] std::int32_t lan10g_init_eeprom_params_tessal(lan10g_hw* hw);
// Each holds SW/FW resource 0x1 around the register access.
[[nodiscard]] std::int32_t lan10g_read_eerd_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_read_eerd_buffer_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                          std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_write_eewr_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan10g_write_eewr_buffer_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                           std::uint16_t* data);
// The checksum of what could be read (0 to 0xFFFF); the caller holds the resource.
[[nodiscard]] std::int32_t lan10g_calc_eeprom_checksum_tessal(lan10g_hw* hw);
// `checksum` may be null.
[[nodiscard]] std::int32_t lan10g_validate_eeprom_checksum_tessal(lan10g_hw* hw, std::uint16_t* checksum);
[[nodiscard]] std::int32_t lan10g_update_eeprom_checksum_tessal(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_update_flash_tessal(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_poll_flash_update_done_tessal(lan10g_hw* hw);
// The table's blocks of the kinds in `type_mask` (see the table walk).
[[nodiscard]] std::int32_t lan10g_get_protected_blocks_tessal(lan10g_hw* hw, lan10g_protected_block* blocks,
                                                              std::uint16_t* count, std::uint32_t type_mask,
                                                              std::uint16_t* image, std::uint32_t image_words);

// ---- orvik ----
[[nodiscard]] std::int32_t lan10g_init_eeprom_params_orvik(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_write_flsw_orvik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan10g_write_flsw_buffer_orvik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                          std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_update_eeprom_checksum_orvik(lan10g_hw* hw);
