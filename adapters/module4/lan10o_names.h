// What lan10o_names.cpp offers: the module's device-name table, which its
// registry record names.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

extern const HwlDeviceNameEntry kHwlLan10oDeviceNames[];
constexpr std::uint32_t kHwlLan10oDeviceNameRows = 6;  // the last is a board of the module's own
