// The system library's calls that programs look up at run time.
#include <cstring>

#include "os/system.h"
#include "sim/stand_ins.h"

namespace sim {
namespace {

// A 32-bit process runs under WOW64 whenever the system is not 32-bit x86.
os::BOOL IsWow64Process(os::Handle, os::BOOL* wow64) {
  auto& identity = Current().os_identity();
  if (identity.is_wow64_fails || wow64 == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::FALSE;
  }
  *wow64 = identity.architecture != os::PROCESSOR_ARCHITECTURE_INTEL ? os::TRUE : os::FALSE;
  return os::TRUE;
}

os::BOOL Wow64DisableWow64FsRedirection(void** old_value) {
  auto& machine = Current();
  if (machine.os_identity().redirection_disable_fails || old_value == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::FALSE;
  }
  *old_value = reinterpret_cast<void*>(static_cast<std::uintptr_t>(machine.redirection_disabled ? 1 : 0));
  machine.redirection_disabled = true;
  return os::TRUE;
}

os::BOOL Wow64RevertWow64FsRedirection(void* old_value) {
  Current().redirection_disabled = reinterpret_cast<std::uintptr_t>(old_value) != 0;
  return os::TRUE;
}

struct Export {
  const char* name;
  os::FarProc proc;
  bool wow64;  // offered only on systems that have WOW64 calls
};

const Export kExports[] = {
    {"IsWow64Process", reinterpret_cast<os::FarProc>(&IsWow64Process), true},
    {"Wow64DisableWow64FsRedirection", reinterpret_cast<os::FarProc>(&Wow64DisableWow64FsRedirection), true},
    {"Wow64RevertWow64FsRedirection", reinterpret_cast<os::FarProc>(&Wow64RevertWow64FsRedirection), true},
};

}  // namespace

bool Kernel32Present(Machine& machine) { return !machine.smbios().kernel32_missing; }

os::FarProc Kernel32Lookup(Machine& machine, const char* proc_name) {
  for (const Export& entry : kExports) {
    if (std::strcmp(entry.name, proc_name) != 0) continue;
    if (entry.wow64 && !machine.os_identity().wow64_functions) return nullptr;
    return entry.proc;
  }
  return FirmwareLookup(machine, proc_name);
}

}  // namespace sim
