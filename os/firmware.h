// Firmware tables, read through the system library's GetSystemFirmwareTable.
#pragma once

#include "os/library.h"
#include "os/types.h"

namespace os {

// Looked up at run time in "kernel32.dll" (GetModuleHandleA, GetProcAddress):
// older systems lack it. With a null buffer or one too small it returns the
// size the table needs; 0 on failure, with the last error set.
using GetSystemFirmwareTableFn = UINT (*)(DWORD provider, DWORD id, void* buffer, DWORD size);

constexpr DWORD kFirmwareProviderRsmb = 0x52534D42;  // 'RSMB': the raw SMBIOS table

// What the 'RSMB' provider puts before the structures.
struct RawSmbiosHeader {
  BYTE calling_method;
  BYTE major_version;
  BYTE minor_version;
  BYTE dmi_revision;
  DWORD length;  // bytes of structures that follow
};
static_assert(sizeof(RawSmbiosHeader) == 8);

}  // namespace os
