// Dynamic libraries.
#pragma once

#include "os/types.h"

namespace os {

using HMODULE = Handle;
using FarProc = void (*)();

HMODULE LoadLibraryA(const char* file_name);
// A module the process already has (the system's own libraries); not counted as loaded.
HMODULE GetModuleHandleA(const char* module_name);
FarProc GetProcAddress(HMODULE module, const char* proc_name);
BOOL FreeLibrary(HMODULE module);

}  // namespace os
