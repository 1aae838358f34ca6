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

constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_DEMAND_START = 0x00000003;
constexpr DWORD SERVICE_ERROR_NORMAL = 0x00000001;
constexpr DWORD SERVICE_CONTROL_STOP = 0x00000001;
constexpr DWORD SERVICE_STOPPED = 0x00000001;
constexpr DWORD SERVICE_RUNNING = 0x00000004;

constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
static_assert(sizeof(SERVICE_STATUS) == 28);

// Null on failure, with the last error set.
SC_HANDLE OpenSCManagerA(const char* machine_name, const char* database_name, DWORD desired_access);
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* service_name, DWORD desired_access);
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* service_name, const char* display_name, DWORD desired_access,
                         DWORD service_type, DWORD start_type, DWORD error_control, const char* binary_path_name,
                         const char* load_order_group, DWORD* tag_id, const char* dependencies,
                         const char* service_start_name, const char* password);
BOOL StartServiceA(SC_HANDLE service, DWORD argument_count, const char** arguments);
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL DeleteService(SC_HANDLE service);

// Null on failure, with the last error set.
SC_HANDLE OpenSCManagerW(const WCHAR* machine_name, const WCHAR* database_name, DWORD desired_access);
SC_HANDLE OpenServiceW(SC_HANDLE manager, const WCHAR* service_name, DWORD desired_access);
// With a buffer too small (an empty one included): FALSE, ERROR_INSUFFICIENT_BUFFER
// and the size needed in bytes_needed.
BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD buffer_size, DWORD* bytes_needed);
BOOL CloseServiceHandle(SC_HANDLE object);

}  // namespace os
