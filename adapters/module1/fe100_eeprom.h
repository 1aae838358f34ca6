// The Microwire EEPROM of the 100-megabit controllers, bit-banged through
// the CSR's EEPROM control byte: measuring, word read and write, the
// checksum, image writes, the manageability CRC hooks and the version text.
#pragma once

#include <cstdint>

#include "fe100_context.h"

constexpr std::uint16_t FE100_EEPROM_CHECKSUM_TOTAL = 0xBABA;

// Measures the part (64 or 256 words) when it is not measured yet; answers the recorded size.
[[nodiscard]] HWL_STATUS _HwlFe100GetEepromSize(HwlAdapter* adapter, std::uint32_t* words);
// Clocks the part's size out of it and records it in the context.
std::uint16_t _HwlFe100MeasureEeprom(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlFe100UpdateEepromChecksum(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum);
[[nodiscard]] HWL_STATUS _HwlFe100EvaluateManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image,
                                                            std::uint32_t words, std::uint8_t update);
std::uint32_t _HwlFe100GetManageabilityCrcType(HwlAdapter* adapter, std::uint32_t first, std::uint32_t second);
[[nodiscard]] HWL_STATUS _HwlFe100WriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                   std::uint8_t overwrite_mac, std::uint16_t* previous);
[[nodiscard]] HWL_STATUS _HwlFe100GetEepromVersionString(HwlAdapter* adapter, char* text);
bool _HwlFe100IsEepromWord13Flagged(HwlAdapter* adapter);
