// What lan10g_virt_table.cpp offers the rest of the 10-gigabit module: a
// virtual-function adapter's operation table.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Stores the VF's table into the adapter; always 0.
HWL_STATUS _HwlLan10gVirtFillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags);
