// Resources of the program image.
#pragma once

#include "os/library.h"
#include "os/types.h"

namespace os {

using HRSRC = Handle;
using HGLOBAL = Handle;

// `name` and `type` may be integer identifiers (MAKEINTRESOURCE) or texts.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

inline const char* MakeIntResource(WORD id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}

}  // namespace os
