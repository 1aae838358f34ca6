// What gbe1_flash.cpp offers the rest of the gigabit module: flash discovery
// and identification.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS _HwlGbe1GetFlashPhysicalAddress(HwlAdapter* adapter, const HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlGbe1MapAndIdFlash(HwlAdapter* adapter);
// The usable flash size the EEPROM allows (64 KB without a valid EEPROM).
std::uint32_t _HwlGbe1GetFlashSizeFromEeprom(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SetFlashOpcodesInRegisterSet(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1IdentifyProtectedFlash(HwlAdapter* adapter);
