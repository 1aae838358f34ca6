// What gbe1_i.cpp offers the rest of the gigabit module: the supported features
// and the filling of the operation table.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

HWL_STATUS _HwlGbe1FillAdapterOperations(HwlAdapter* adapter, std::uint32_t flags);
[[nodiscard]] HWL_STATUS HwlGbe1SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateSupportedFeatures(HwlAdapter* adapter);
// The supported-feature mask of a MAC code (0 below 20).
std::uint32_t _HwlGbe1SupportedFeatures(std::uint32_t code);
