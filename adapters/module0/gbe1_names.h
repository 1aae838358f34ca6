// What gbe1_names.cpp offers: the module's device-name table, which its
// registry record names.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

extern const HwlDeviceNameEntry kHwlGbe1DeviceNames[];
constexpr std::uint32_t kHwlGbe1DeviceNameRows = 413;  // the last is "Unknown Device"
