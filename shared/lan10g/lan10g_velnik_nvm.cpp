#include "lan10g_velnik_nvm.h"

#include "lan10g_eeprom.h"
#include "lan10g_osdep.h"

std::int32_t lan10g_read_eeprom_velnik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  if (hw->eeprom.type == lan10g_nvm_spi && offset < LAN10G_EERD_REACH_WORDS) {
    return lan10g_read_eerd_generic(hw, offset, data);
  }
  return lan10g_read_eeprom_bit_bang_generic(hw, offset, data);
}

std::int32_t lan10g_read_eeprom_buffer_velnik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                              std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  if (hw->eeprom.type == lan10g_nvm_spi && std::uint32_t{offset} + words <= LAN10G_EERD_REACH_WORDS) {
    return lan10g_read_eerd_buffer_generic(hw, offset, words, data);
  }
  return lan10g_read_eeprom_buffer_bit_bang_generic(hw, offset, words, data);
}

std::int32_t lan10g_get_protected_blocks_velnik(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t* count,
                                                std::uint32_t type_mask, std::uint16_t* image,
                                                std::uint32_t image_words) {
  LAN10G_TRACE_ENTER();
  if (count == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  return lan10g_get_protected_blocks_from_table(hw, lan10g_protected_blocks_velnik.data(),
                                                static_cast<std::uint16_t>(lan10g_protected_blocks_velnik.size()),
                                                blocks, count, type_mask, image, image_words);
}
