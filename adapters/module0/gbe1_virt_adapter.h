// What gbe1_virt_adapter.cpp offers the rest of the gigabit module: a virtual-
// function adapter's start, stop, reset and release.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS _HwlGbe1VirtReleaseAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtStartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtStopAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtResetAdapter(HwlAdapter* adapter);
bool _HwlGbe1VirtInitHardware(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetupRings(HwlAdapter* adapter);
// Everything the VF open took: a failed open leaves nothing behind.
void _HwlGbe1VirtFreeResources(HwlAdapter* adapter);
