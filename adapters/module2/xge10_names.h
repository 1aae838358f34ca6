// What xge10_names.cpp offers: the module's device-name table, which its
// registry record names.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

extern const HwlDeviceNameEntry kHwlXge10DeviceNames[];
constexpr std::uint32_t kHwlXge10DeviceNameRows = 12;  // the last is "Unknown Device"
