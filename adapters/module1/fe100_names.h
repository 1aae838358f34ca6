// What fe100_names.cpp offers: the module's device-name table, which its
// registry record names.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

extern const HwlDeviceNameEntry kHwlFe100DeviceNames[];
constexpr std::uint32_t kHwlFe100DeviceNameRows = 254;  // the last is "Unknown Device"
