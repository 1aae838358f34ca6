// The closed libraries the machine stands in for, as LoadLibraryA finds them.
#pragma once

#include "os/library.h"
#include "sim/windows/library.h"

namespace sim {

bool KpaPresent(Machine& machine);
os::FarProc KpaLookup(Machine& machine, const char* proc_name);
bool TactorPresent(Machine& machine);
os::FarProc TactorLookup(Machine& machine, const char* proc_name);

}  // namespace sim
