// The one-time-programmable memory some adapters carry in place of an EEPROM.
#pragma once

#include <cstdint>

#include "hwl.h"

struct HwlAdapter;

// The OTP geometry the adapter's module sets.
struct HwlOtpGeometry {
  std::uint8_t AccessUnitSizeInBytes;
  std::uint16_t SizeInAccessUnits;
  std::uint8_t AccessUnitsPerLockBit;
  std::uint32_t OneBitWriteTimeoutUs;
};

// Copies the geometry when the adapter has an OTP; out is left as it was
// otherwise.
[[nodiscard]] HWL_STATUS HwlGetOtpInfoStructure(HwlAdapter* Adapter, HwlOtpGeometry* Geometry);
