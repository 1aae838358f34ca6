// What lan10g_virt_open.cpp offers the rest of the 10-gigabit module: a
// virtual function's open, which the module's registry record names.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

HWL_STATUS _HwlLan10gVirtInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                           std::uint32_t init_flags);
