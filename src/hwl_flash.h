// The adapter's flash record and the flash family's shared declarations.
#pragma once

#include <cstdint>

#include "hwl.h"

// The adapter's flash description; the flash layer owns its fields.
struct HwlFlashInfo {
  std::uint8_t Bytes[128];
};
static_assert(sizeof(HwlFlashInfo) == 128);
