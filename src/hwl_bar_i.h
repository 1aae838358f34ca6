// A function's BARs as its configuration space holds them, for the modules
// that must know which BAR a record's resource came from.
#pragma once

#include <cstdint>

#include "hwl.h"

// Whether `address` is what the function's BAR 0 decodes. A record lists
// only the BARs a function decodes, so with BAR 0 missing or unassigned its
// first memory resource is another BAR: one that names no register window.
bool _HwlIsBarZeroAddress(const HWL_DEVICE_LOCATION& location, std::uint64_t address);
