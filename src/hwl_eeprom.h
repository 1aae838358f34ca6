// The adapter's EEPROM information and the EEPROM routines the adapter
// modules share: size detection, word access on an image or the device, and
// the manageability areas' CRCs and checksums.
#pragma once

#include <cstdint>

#include "hwl.h"

struct HwlAdapter;

// Every routine below works on the caller's image of `image_words` 16-bit
// words, or on the device when the image is null.

// Finds the size in words by writing a test word, stores it in the adapter's
// EEPROM information and in `size` (when given).
void _HwlGenericDetectEepromSize(HwlAdapter* handle, std::uint32_t* size);

[[nodiscard]] HWL_STATUS _HwlGenericReadEepromWord(HwlAdapter* handle, std::uint32_t index, const std::uint16_t* image,
                                                   std::uint32_t image_words, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGenericWriteEepromWord(HwlAdapter* handle, std::uint32_t index, std::uint16_t* image,
                                                    std::uint32_t image_words, std::uint16_t value);

// CRC-8 of the manageability areas: polynomial 0x07, initial 0, no
// reflection, no final XOR.
std::uint8_t HwlCrc8Update(std::uint8_t crc, std::uint8_t byte);

// Manageability area 1: the 367 bytes from byte offset `start`.
[[nodiscard]] HWL_STATUS _HwlCalculateCrc8(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                                           std::uint32_t start, std::uint8_t* crc);
// Manageability area 2: words 256 to 400 and the 92 words from `pointer`.
[[nodiscard]] HWL_STATUS _HwlCalculateAsf2Checksum(HwlAdapter* handle, const std::uint16_t* image,
                                                   std::uint32_t image_words, std::uint32_t pointer,
                                                   std::uint16_t* checksum);
// The structure the word at `pointer_index` points to; `pointer` is what the
// word held (0 or 0xFFFF: no structure, `crc` untouched).
[[nodiscard]] HWL_STATUS _HwlCalculatePointerCrc8(HwlAdapter* handle, const std::uint16_t* image,
                                                  std::uint32_t image_words, std::uint32_t pointer_index,
                                                  std::uint8_t* crc, std::uint16_t* pointer);
[[nodiscard]] HWL_STATUS _HwlCalculateManageabilityCrc(HwlAdapter* handle, const std::uint16_t* image,
                                                       std::uint32_t image_words, std::uint32_t pointer_index,
                                                       std::uint8_t* crc, std::uint16_t* pointer);
// The area whose first word, at `start`, holds its length; `end` is the word
// after it, where the CRC is kept.
[[nodiscard]] HWL_STATUS _HwlCalculateFirmwareCrc(HwlAdapter* handle, const std::uint16_t* image,
                                                  std::uint32_t image_words, std::uint32_t start, std::uint8_t* crc,
                                                  std::uint16_t* end);

// Update 1 writes the computed value into its check word; any other value
// validates it.
[[nodiscard]] HWL_STATUS _HwlEvaluateAsf1Crc(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                             std::uint32_t check_index, std::uint32_t start, std::uint8_t update);
// The two middle arguments are not used.
[[nodiscard]] HWL_STATUS _HwlEvaluateAsf2Checksum(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                                  std::uint32_t unused1, std::uint32_t unused2, std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlEvaluatePointerCrc8(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                                 std::uint32_t pointer_index, std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlEvaluateManageabilityCrc(HwlAdapter* handle, std::uint16_t* image,
                                                      std::uint32_t image_words, std::uint32_t pointer_index,
                                                      std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlEvaluateFirmwareCrc(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                                 std::uint32_t start, std::uint8_t update);
