// What lan10g_names.cpp offers: the module's device-name table, which its
// registry record names.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

extern const HwlDeviceNameEntry kHwlLan10gDeviceNames[];
constexpr std::uint32_t kHwlLan10gDeviceNameRows = 144;  // the last is "Unknown Device"
