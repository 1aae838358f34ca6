// What gbe1_flash_access.cpp offers the rest of the gigabit module: flash
// access, erase and image writes where a family differs.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS _HwlGbe1EnableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1DisableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlash32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlash16Io(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlash8Io(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlash32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlash16Io(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlash8Io(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
// Code 40's writers: one page-program cycle on the serial lines per value.
[[nodiscard]] HWL_STATUS _HwlGbe1SerialWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1SerialWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1SerialWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1EraseFlashImageByFla(HwlAdapter* adapter);
// The parallel parts erase only whole: a region erase answers "Timeout Error".
[[nodiscard]] HWL_STATUS _HwlGbe1ParallelEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset,
                                                          std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlGbe1EraseSorrelFlashImage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1EraseFlashAbove8k(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlashImageKeep8k(HwlAdapter* adapter, const std::uint8_t* image,
                                                       std::uint32_t length, HwlProgressCallback progress);
