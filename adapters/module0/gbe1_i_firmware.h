// What gbe1_i_firmware.cpp offers the rest of the gigabit module: firmware
// load, version and status, manageability.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS HwlGbe1LoadFirmware(HwlAdapter* adapter, const void* image, std::uint32_t length);
// `text` holds HWL_FIRMWARE_VERSION_TEXT_SIZE bytes.
[[nodiscard]] HWL_STATUS HwlGbe1GetFirmwareVersion(HwlAdapter* adapter, char* text);
// Out 0: the firmware is valid, 1: corrupted.
[[nodiscard]] HWL_STATUS _HwlFennickGetFirmwareStatus(HwlAdapter* adapter, std::uint32_t* firmware_status);
bool HwlGbe1IsManageabilityEnabled(HwlAdapter* adapter);
