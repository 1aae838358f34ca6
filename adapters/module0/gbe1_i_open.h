// What gbe1_i_open.cpp offers the rest of the gigabit module: the steps of the
// open.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// _HwlGbe1IsDeviceSupported and HwlGbe1InitializeAdapter: hwl_adapter_i.h.
HWL_STATUS _HwlGbe1SetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1SetQueueCounts(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1SetFeatureDefaults(HwlAdapter* adapter);
