// Libraries the program loads: each a stand-in the machine serves in-process,
// found by name and asked for its calls by name.
#pragma once

#include <cstring>
#include <span>

#include "os/library.h"

namespace sim {

class Machine;

// A library LoadLibraryA finds: its name, whether the machine has it now,
// and its calls by name (null for a name it does not export).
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

struct Libraries {
  std::span<const StandIn> known;  // what LoadLibraryA finds, in the order it looks (the machine lists them)
  int loaded = 0;                  // modules loaded and not yet freed
};

// The system library (sim/windows/kernel32.cpp), its firmware-table calls
// (sim/windows/firmware.cpp; null for other names) among them.
bool Kernel32Present(Machine& machine);
os::FarProc Kernel32Lookup(Machine& machine, const char* proc_name);
os::FarProc FirmwareLookup(Machine& machine, const char* proc_name);

}  // namespace sim
