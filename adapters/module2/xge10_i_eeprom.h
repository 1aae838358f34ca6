// The EEPROM slots on the 64-word Microwire part; the bit-level protocol is
// the shared code's.
#pragma once

#include <cstdint>

#include "xge10_context.h"

constexpr std::uint32_t XGE10_EEPROM_WORDS = 64;

[[nodiscard]] HWL_STATUS _HwlXge10ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value);
// "EEPROM write failure" when the part never signals that the write ended.
[[nodiscard]] HWL_STATUS _HwlXge10WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value);
// "EEPROM write failure" as for a word.
[[nodiscard]] HWL_STATUS _HwlXge10UpdateEepromChecksum(HwlAdapter* adapter);
// 0xBABA minus the sum of words 0-62.
[[nodiscard]] HWL_STATUS _HwlXge10CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum);
// Words from 3 (address flag 0) or 0, only those that differ from `previous`
// when given, then the checksum.
[[nodiscard]] HWL_STATUS _HwlXge10WriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                   std::uint8_t overwrite_mac, std::uint16_t* previous);
// The station address from EEPROM words 0-2; "EEPROM image is bad" when
// the shared code refuses the image.
[[nodiscard]] HWL_STATUS _HwlXge10ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
