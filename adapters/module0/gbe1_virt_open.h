// What gbe1_virt_open.cpp offers the rest of the gigabit module: the steps of a
// virtual function's open.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// A VF's open, which the module's registry record names.
HWL_STATUS _HwlGbe1VirtInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                         std::uint32_t init_flags);
void _HwlGbe1VirtMapRegisterSet(HwlAdapter* adapter, const HWL_DEVICE* device, HWL_DEVICE_ADDRESS* window,
                                std::uint64_t* physical);
void _HwlGbe1VirtMapMsixBar(HwlAdapter* adapter, const HWL_DEVICE* device);
HWL_STATUS _HwlGbe1VirtSetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1VirtSetQueueCounts(HwlAdapter* adapter);
