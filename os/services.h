// The service control manager: services by name and their configuration.
#pragma once

#include "os/types.h"

namespace os {

struct ServiceObject;  // opaque, as the system's own handle type
using SC_HANDLE = ServiceObject*;

constexpr DWORD SC_MANAGER_ALL_ACCESS = 0x000F003F;
constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;

constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;

// The configuration record; the texts lie in the caller's buffer after it.
struct QUERY_SERVICE_CONFIGW {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  WCHAR* lpBinaryPathName;
  WCHAR* lpLoadOrderGroup;
  DWORD dwTagId;
  WCHAR* lpDependencies;
  WCHAR* lpServiceStartName;
  WCHAR* lpDisplayName;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QUERY_SERVICE_CONFIGW) == 36);
#endif

// Null on failure, with the last error set.
SC_HANDLE OpenSCManagerW(const WCHAR* machine_name, const WCHAR* database_name, DWORD desired_access);
SC_HANDLE OpenServiceW(SC_HANDLE manager, const WCHAR* service_name, DWORD desired_access);
// With a buffer too small (an empty one included): FALSE, ERROR_INSUFFICIENT_BUFFER
// and the size needed in bytes_needed.
BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD buffer_size, DWORD* bytes_needed);
BOOL CloseServiceHandle(SC_HANDLE object);

}  // namespace os
