// What gbe1_eeprom_image.cpp offers the rest of the gigabit module: whole
// EEPROM images.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Writes the words of `image` that differ from `current` (all without it);
// the caller's image is left as it is.
[[nodiscard]] HWL_STATUS HwlGbe1WriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t overwrite, std::uint16_t* current);
[[nodiscard]] HWL_STATUS _HwlTrevantWriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                     std::uint8_t overwrite, std::uint16_t* current);
// Below code 64: the library's copy into the buffer, which then carries the
// part's size word, as an image written to the part does; neither the
// caller's image nor the part changes.
[[nodiscard]] HWL_STATUS _HwlGbe1CopyEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image,
                                                         std::uint32_t words, std::uint8_t copy_leading,
                                                         std::uint16_t* buffer, std::uint32_t buffer_words);
// From code 64; the buffer carries the part's size word. Keeping the MAC
// address changes the caller's image.
[[nodiscard]] HWL_STATUS HwlGbe1WriteEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image,
                                                         std::uint32_t words, std::uint8_t overwrite,
                                                         std::uint16_t* buffer, std::uint32_t buffer_words);
// `blocks`: the caller's lan1g_nvm_protected_block records, or none.
[[nodiscard]] HWL_STATUS HwlGbe1WriteEepromImageKeepConfig(HwlAdapter* adapter, std::uint16_t* image,
                                                           std::uint32_t words, std::uint8_t write,
                                                           std::uint16_t* current, std::uint32_t mask, void* blocks,
                                                           std::uint32_t block_count);
// Address blocks (words 0x00, 0x80, 0xC0, 0x100) a MAC code has: 1 or 4.
std::uint32_t _HwlGbe1MacBlockCount(std::uint32_t code);
// Words of the alternate-address area (codes 65 and above; 0 below).
std::uint32_t _HwlGbe1AltMacWords(std::uint32_t code);
// The adapter's address words into the image, its alternate-address area
// blanked; a word that cannot be read fails it with the image unchanged.
[[nodiscard]] HWL_STATUS _HwlGbe1KeepMacAddressWords(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
void _HwlGbe1ClearAltMacBlocksInImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
[[nodiscard]] HWL_STATUS _HwlGbe1ClearAltMacBlock(HwlAdapter* adapter);
// The flash opcode words of codes 30 and 31 rewritten for the part in `flash`.
void _HwlGbe1SetImageFlashOpcodes(std::uint32_t code, const HwlFlashInfo& flash, std::uint16_t* image,
                                  std::uint32_t words);
