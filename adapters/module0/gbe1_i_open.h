// What gbe1_i_open.cpp offers the rest of the gigabit module: the steps of the
// open.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// The module's device test and open, which its registry record names.
bool _HwlGbe1IsDeviceSupported(const PCI_DEVICE* image);
[[nodiscard]] HWL_STATUS HwlGbe1InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device,
                                                  HwlAdapter** handle, std::uint32_t init_flags);
HWL_STATUS _HwlGbe1SetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1SetQueueCounts(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1SetFeatureDefaults(HwlAdapter* adapter);
