// What gbe1_eeprom_words.cpp offers the rest of the gigabit module: EEPROM
// words, the size word, the word 0x12 patch and erase.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS HwlGbe1ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadEepromWordDirect(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1ComputeEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value,
                                                       const std::uint16_t* image, std::uint32_t words);
[[nodiscard]] HWL_STATUS HwlGbe1CalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                     std::uint8_t* changed);
// The size word `image` (of `words` words) carries to this adapter's part:
// the image's word with the part's size, into `*value` when the image holds
// it. `*index` is the word's place either way.
[[nodiscard]] HWL_STATUS _HwlGbe1ImageSizeWord(HwlAdapter* adapter, const std::uint16_t* image, std::uint32_t words,
                                               std::uint32_t* index, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1VerifyEepromSizeWord(HwlAdapter* adapter);
// The three size-word operations of MAC codes outside 13-20: nothing to do.
[[nodiscard]] HWL_STATUS _HwlGbe1NoCalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1NoUpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image,
                                                        std::uint32_t words, std::uint8_t* changed);
[[nodiscard]] HWL_STATUS _HwlGbe1NoVerifyEepromSizeWord(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteWord12WithPatch(HwlAdapter* adapter, std::uint16_t value, std::uint32_t words);
HWL_STATUS _HwlGbe1ReloadEeprom(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1EraseEeprom(HwlAdapter* adapter);
