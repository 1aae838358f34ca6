// The adapter's EEPROM information and the EEPROM family's shared declarations.
#pragma once

#include <cstdint>

#include "hwl.h"

// What the EEPROM family keeps: the size in words first.
struct HwlEepromInfo {
  std::uint32_t Words;
  std::uint8_t Details[12];
};
static_assert(sizeof(HwlEepromInfo) == 16);
