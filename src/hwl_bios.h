// The firmware tables' state inside the library (the lookups are in hwl.h).
#pragma once

#include <cstdint>

#include "hwl.h"

// Forgets the MCFG base found, as a new process has it. For tests, which run
// many machines in one process.
void HwlResetMcfgCache();
