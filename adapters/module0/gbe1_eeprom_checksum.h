// What gbe1_eeprom_checksum.cpp offers the rest of the gigabit module: the
// EEPROM checksum and validity.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS HwlGbe1UpdateEepromChecksum(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ValidateEepromChecksum(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum);
// The sorrel flash's valid bit, or the checksum of the other parts.
bool _HwlGbe1IsEepromValid(HwlAdapter* adapter);
