// What gbe1_virt_table.cpp offers the rest of the gigabit module: a virtual-
// function adapter's operation table.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// The VF operation table; stores into the adapter and answers it.
HwlAdapter* _HwlGbe1VirtFillAdapterOperations(HwlAdapter* adapter);
