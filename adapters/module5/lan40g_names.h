// What lan40g_names.cpp offers: the module's device-name table, which its
// registry record names.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

extern const HwlDeviceNameEntry kHwlLan40gDeviceNames[];
constexpr std::uint32_t kHwlLan40gDeviceNameRows = 6;  // the last is "Unknown Device"
