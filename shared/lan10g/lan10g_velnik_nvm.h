// The NVM of the velnik generation: word reads through the EEPROM read
// register within its reach and by bit-bang beyond it, and the table of
// blocks an NVM update keeps, whose rows the later generations' tables
// open and close with.
#pragma once

#include <array>
#include <cstdint>

#include "lan10g_hw.h"
#include "lan10g_nvm.h"

// The words the EEPROM read register reaches on an SPI EEPROM.
constexpr std::uint32_t LAN10G_EERD_REACH_WORDS = 0x4000;

// Word, class, pointer, offset, size, mask; the data pointers are the caller's.
inline constexpr std::array<lan10g_protected_block, 12> lan10g_protected_blocks_opening = {{
    {.word_address = 0x07, .kind = 0x008, .is_pointer = 1, .offset = 1, .size = 1, .mask = 0x0100, .data = nullptr},
    {.word_address = 0x08, .kind = 0x008, .is_pointer = 1, .offset = 1, .size = 1, .mask = 0x0100, .data = nullptr},
    {.word_address = 0x09, .kind = 0x001, .is_pointer = 1, .offset = 1, .size = 3, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x0A, .kind = 0x001, .is_pointer = 1, .offset = 1, .size = 3, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x09, .kind = 0x200, .is_pointer = 1, .offset = 0, .size = 0, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x0A, .kind = 0x200, .is_pointer = 1, .offset = 0, .size = 0, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x17, .kind = 0x080, .is_pointer = 1, .offset = 0, .size = 0, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x28, .kind = 0x800, .is_pointer = 1, .offset = 0, .size = 6, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x27, .kind = 0x400, .is_pointer = 1, .offset = 0, .size = 8, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x30, .kind = 0x040, .is_pointer = 0, .offset = 0, .size = 7, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x37, .kind = 0x002, .is_pointer = 1, .offset = 0, .size = 6, .mask = 0xFFFF, .data = nullptr},
    {.word_address = 0x38, .kind = 0x020, .is_pointer = 0, .offset = 0, .size = 1, .mask = 0x0003, .data = nullptr},
}};
inline constexpr lan10g_protected_block lan10g_protected_block_closing = {
    .word_address = 0x06, .kind = 0x020, .is_pointer = 1, .offset = 0x11, .size = 3, .mask = 0xFFFF, .data = nullptr};

// The opening rows, a generation's own and the closing row, in that order.
template <std::size_t N>
constexpr std::array<lan10g_protected_block, 12 + N + 1> lan10g_protected_blocks_with(
    const std::array<lan10g_protected_block, N>& own) {
  std::array<lan10g_protected_block, 12 + N + 1> rows{};
  std::size_t i = 0;
  for (const lan10g_protected_block& row : lan10g_protected_blocks_opening) rows[i++] = row;
  for (const lan10g_protected_block& row : own) rows[i++] = row;
  rows[i] = lan10g_protected_block_closing;
  return rows;
}

inline constexpr std::array<lan10g_protected_block, 14> lan10g_protected_blocks_velnik =
    lan10g_protected_blocks_with(std::array<lan10g_protected_block, 1>{{
        {.word_address = 0x06, .kind = 0x100, .is_pointer = 1, .offset = 7, .size = 1, .mask = 0x2700, .data = nullptr},
    }});

// An SPI EEPROM's words within the read register's reach go through it;
// every other word by bit-bang.
[[nodiscard]] std::int32_t lan10g_read_eeprom_velnik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_read_eeprom_buffer_velnik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                            std::uint16_t* data);
// The table's blocks of the kinds in `type_mask`; LAN10G_ERR_INVALID_ARGUMENT
// without `count`.
[[nodiscard]] std::int32_t lan10g_get_protected_blocks_velnik(lan10g_hw* hw, lan10g_protected_block* blocks,
                                                              std::uint16_t* count, std::uint32_t type_mask,
                                                              std::uint16_t* image, std::uint32_t image_words);
