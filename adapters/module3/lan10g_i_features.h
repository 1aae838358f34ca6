// What lan10g_i_features.cpp offers the operation table: the feature switch.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

// Programs what the features switched on and off between the enabled mask
// and `requested` need; the core has refused unsupported bits and records
// the mask afterwards (0 on failure). A change that touches only bits
// without a step answers "The adapter does not support this feature".
HWL_STATUS _HwlLan10gSetEnabledFeatures(HwlAdapter* adapter, std::uint32_t requested);
