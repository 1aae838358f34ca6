// What lan10g_eeprom_words.cpp offers the rest of the module and its tests:
// NVM words and buffers bounded by the NVM's size, the checksum and the size
// word of an SPI EEPROM.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value);
HWL_STATUS _HwlLan10gReadEepromBuffer(HwlAdapter* adapter, std::uint32_t first, std::uint32_t count,
                                      std::uint16_t* buffer);
HWL_STATUS _HwlLan10gWriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value);
HWL_STATUS _HwlLan10gWriteEepromBuffer(HwlAdapter* adapter, std::uint32_t first, std::uint32_t count,
                                       std::uint16_t* buffer);
HWL_STATUS _HwlLan10gUpdateEepromChecksum(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gCalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum);

// Word 0 with its size field (bits 8-11) for the NVM's size; word 0 is the
// image's when an image of words is given, else the device's.
HWL_STATUS _HwlLan10gComputeEepromSizeWord(HwlAdapter* adapter, const std::uint16_t* image, std::uint32_t words,
                                           std::uint16_t* value);
HWL_STATUS _HwlLan10gCalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value);
HWL_STATUS _HwlLan10gUpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                          std::uint8_t* changed);
HWL_STATUS _HwlLan10gVerifyEepromSizeWord(HwlAdapter* adapter);
