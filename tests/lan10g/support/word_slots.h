// An EEPROM operation table over words in memory (the tests' and the fuzz
// targets'): the word entries are the caller's, the buffer entries go a
// word at a time through them, stopping at the first failure or at the end
// of the word space, and the checksum rule and block sizes are the generic
// ones.
#pragma once

#include <cstdint>

#include "shared/lan10g/lan10g_hw.h"
#include "shared/lan10g/lan10g_nvm.h"

namespace lan10g_test {

inline std::int32_t ReadWordsBySlot(lan10g_hw* hw, std::uint16_t offset, std::uint16_t count, std::uint16_t* data) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (offset + i > 0xFFFF) return LAN10G_ERR_EEPROM;
    const std::int32_t status = hw->eeprom.ops.read_eeprom(hw, static_cast<std::uint16_t>(offset + i), &data[i]);
    if (status != LAN10G_SUCCESS) return status;
  }
  return LAN10G_SUCCESS;
}

inline std::int32_t WriteWordsBySlot(lan10g_hw* hw, std::uint16_t offset, std::uint16_t count, std::uint16_t* data) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (offset + i > 0xFFFF) return LAN10G_ERR_EEPROM;
    const std::int32_t status = hw->eeprom.ops.write_eeprom(hw, static_cast<std::uint16_t>(offset + i), data[i]);
    if (status != LAN10G_SUCCESS) return status;
  }
  return LAN10G_SUCCESS;
}

using ReadWordSlot = std::int32_t (*)(lan10g_hw*, std::uint16_t, std::uint16_t*);
using WriteWordSlot = std::int32_t (*)(lan10g_hw*, std::uint16_t, std::uint16_t);

inline void UseWordSlots(lan10g_hw* hw, ReadWordSlot read, WriteWordSlot write) {
  lan10g_eeprom_ops& ops = hw->eeprom.ops;
  ops.read_eeprom = read;
  ops.read_eeprom_buffer = ReadWordsBySlot;
  ops.write_eeprom = write;
  ops.write_eeprom_buffer = WriteWordsBySlot;
  ops.calc_eeprom_checksum = lan10g_calc_eeprom_checksum_generic;
  ops.get_protected_block_size = lan10g_get_protected_block_size_generic;
}

}  // namespace lan10g_test
