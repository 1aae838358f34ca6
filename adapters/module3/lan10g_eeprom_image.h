// What lan10g_eeprom_image.cpp offers the rest of the module and its tests:
// whole NVM images written to the device or into a caller's buffer, keeping
// the configuration the device holds, and the protected blocks merged into
// a new image.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gWriteSharedEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                            std::uint8_t keep, std::uint8_t keep_words, void* old_image);
HWL_STATUS _HwlLan10gWriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                      std::uint8_t keep, std::uint16_t* old_image);
HWL_STATUS _HwlLan10gWriteEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                              std::uint8_t keep, std::uint16_t* destination,
                                              std::uint32_t destination_words);
HWL_STATUS _HwlLan10gWriteEepromImageKeepConfig(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t write, std::uint16_t* current, std::uint32_t mask,
                                                void* blocks, std::uint32_t block_count);

// The device's MAC addresses and SAN section into an image (keep flag 0).
void _HwlLan10gKeepAddresses(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
// The configuration words a flash-backed NVM keeps from the device.
void _HwlLan10gKeepFlashWords(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
