// What lansw_names.cpp offers: the module's device-name table, which its
// registry record names.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

extern const HwlDeviceNameEntry kHwlLanswDeviceNames[];
constexpr std::uint32_t kHwlLanswDeviceNameRows = 3;  // the last is the catch-all
