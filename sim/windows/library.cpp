// Library loading: the names the machine serves map to in-process stand-ins.
#include <cctype>
#include <cstring>
#include <string>

#include "os/library.h"
#include "sim/machine.h"
#include "sim/windows/library.h"

namespace os {
namespace {

bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

HMODULE LoadLibraryA(const char* file_name) {
  auto& machine = sim::Current();
  if (file_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (const sim::StandIn& stand_in : machine.libraries.known) {
    if (SameName(file_name, stand_in.name) && stand_in.present(machine)) {
      ++machine.libraries.loaded;
      return const_cast<sim::StandIn*>(&stand_in);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleA(const char* module_name) {
  auto& machine = sim::Current();
  for (const sim::StandIn& stand_in : machine.libraries.known) {
    if (module_name == nullptr) break;
    if (SameName(module_name, stand_in.name) && stand_in.present(machine)) return const_cast<sim::StandIn*>(&stand_in);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FarProc GetProcAddress(HMODULE module, const char* proc_name) {
  if (module == nullptr || proc_name == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const auto* stand_in = static_cast<const sim::StandIn*>(module);
  FarProc proc = stand_in->lookup(sim::Current(), proc_name);
  if (proc == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  --sim::Current().libraries.loaded;
  return TRUE;
}

}  // namespace os
