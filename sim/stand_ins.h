// The libraries the simulated machine can load.
#pragma once

#include "os/library.h"
#include "sim/machine.h"

namespace sim {

struct StandIn {
  const char* name;
  bool (*present)(Machine& machine);
  os::FarProc (*lookup)(Machine& machine, const char* proc_name);
};

// Ends with a row whose name is null.
const StandIn* StandIns();

bool TactorPresent(Machine& machine);
os::FarProc TactorLookup(Machine& machine, const char* proc_name);

}  // namespace sim
