// The system library's calls that programs look up at run time.
#include <cstring>

#include "os/system.h"
#include "sim/machine.h"
#include "sim/windows/library.h"

namespace sim {
namespace {

// A 32-bit process runs under WOW64 whenever the system is not 32-bit x86.
os::BOOL IsWow64Process(os::Handle, os::BOOL* wow64) {
  auto& identity = Current().os_identity();
  if (identity.is_wow64_fails || wow64 == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::FALSE;
  }
  *wow64 = identity.architecture != os::PROCESSOR_ARCHITECTURE_X86 ? os::TRUE : os::FALSE;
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

// Offered only on systems that have WOW64.
const Export kWow64Exports[] = {
    MakeExport("IsWow64Process", &IsWow64Process),
    MakeExport("Wow64DisableWow64FsRedirection", &Wow64DisableWow64FsRedirection),
    MakeExport("Wow64RevertWow64FsRedirection", &Wow64RevertWow64FsRedirection),
};

}  // namespace

bool Kernel32Present(Machine& machine) { return !machine.smbios().kernel32_missing; }

os::FarProc Kernel32Lookup(Machine& machine, const char* proc_name) {
  if (machine.os_identity().wow64_functions) {
    if (os::FarProc proc = FindExport(kWow64Exports, proc_name); proc != nullptr) return proc;
  }
  return FirmwareLookup(machine, proc_name);
}

}  // namespace sim
