// What gbe1_i_bus.cpp offers the rest of the gigabit module: bus information,
// module number and the configuration-space register window.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

HWL_STATUS _HwlGbe1GetBusInfo(HwlAdapter* adapter);
std::int32_t HwlGbe1GetModuleNumber(HwlAdapter* adapter);
bool HwlGbe1IsCsrAccessThroughPciIoAllowed(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SetupCsrAccessThroughPciIo(HwlAdapter* adapter);
