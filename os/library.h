// Dynamic libraries.
#pragma once

#include "os/types.h"

namespace os {

using HMODULE = Handle;
using FarProc = void (*)();

HMODULE LoadLibraryA(const char* file_name);
FarProc GetProcAddress(HMODULE module, const char* proc_name);
BOOL FreeLibrary(HMODULE module);

}  // namespace os
