// What gbe1_eeprom_crc.cpp offers the rest of the gigabit module: the
// manageability CRCs.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Update 1 writes each check word, 0 validates it; the image or, without
// one, the EEPROM.
[[nodiscard]] HWL_STATUS HwlGbe1EvaluateManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image,
                                                          std::uint32_t words, std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlSarrowEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlDunvickEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlOmbreyEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlPrattonEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlPellamEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlTrevantEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t update);
// Every step runs; the answer is the last failure, else 0.
[[nodiscard]] HWL_STATUS _HwlTamsinEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
// 1 (one area, codes 7, 8, 30, 31), 2 (several: 11, 13, 20, 40, 60, 62) or 0.
std::uint32_t HwlGbe1GetManageabilityCrcType(HwlAdapter* adapter, std::uint32_t, std::uint32_t);
