// What gbe1_flash_setup.cpp offers the rest of the gigabit module: the flash
// interfaces and the flash queries.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

void _HwlGbe1SetupSerialFlashInterface(HwlAdapter* adapter);
void _HwlGbe1SetupFlswRegisters(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1AcquireSerialFlash(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1ReleaseSerialFlash(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashAddress(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping,
                                                std::uint64_t* physical);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashSize(HwlAdapter* adapter, std::uint32_t* size);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashId(HwlAdapter* adapter, std::uint16_t* id);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info);
std::uint32_t _HwlGbe1GetNvmType(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1GetFlashVerifyStartOffset(HwlAdapter* adapter, std::uint32_t* offset);
