// What gbe1_flash_chipset.cpp offers the rest of the gigabit module: the
// chipset flash controller accessors.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeReadFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeReadFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeEraseFlashImage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset,
                                                         std::uint32_t size);
