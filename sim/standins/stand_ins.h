// The libraries the simulated machine can load.
#pragma once

#include <cstring>

#include "os/library.h"
#include "sim/machine.h"

namespace sim {

struct StandIn {
  const char* name;
  bool (*present)(Machine& machine);
  os::FarProc (*lookup)(Machine& machine, const char* proc_name);
};

// One call a stand-in library exports.
struct Export {
  const char* name;
  os::FarProc proc;
};

template <typename Fn>
constexpr Export MakeExport(const char* name, Fn* function) {
  return {name, reinterpret_cast<os::FarProc>(function)};
}

// The call of that name, or null.
template <std::size_t N>
os::FarProc FindExport(const Export (&exports)[N], const char* proc_name) {
  for (const Export& entry : exports) {
    if (std::strcmp(entry.name, proc_name) == 0) return entry.proc;
  }
  return nullptr;
}

// Ends with a row whose name is null.
const StandIn* StandIns();

bool Kernel32Present(Machine& machine);
os::FarProc Kernel32Lookup(Machine& machine, const char* proc_name);
// kernel32's firmware-table calls (sim/windows/firmware.cpp); null for other names.
os::FarProc FirmwareLookup(Machine& machine, const char* proc_name);
bool KpaPresent(Machine& machine);
os::FarProc KpaLookup(Machine& machine, const char* proc_name);
bool TactorPresent(Machine& machine);
os::FarProc TactorLookup(Machine& machine, const char* proc_name);

}  // namespace sim
