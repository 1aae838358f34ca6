// Device interfaces, device requests and overlapped I/O.
#pragma once

#include <cstdint>

#include "os/registry.h"  // the device's own registry keys
#include "os/threads.h"  // the events and waits of overlapped requests
#include "os/types.h"

namespace os {

using ULONG_PTR = std::uintptr_t;

// A GUID in the Windows memory layout: the first three fields little-endian
// on this system, the last eight bytes as they are written.
struct Guid {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(Guid) == 16);

inline bool operator==(const Guid& a, const Guid& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

// ---- device interfaces -----------------------------------------------------------
using HDEVINFO = void*;  // INVALID_HANDLE_VALUE when the set cannot be made

constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

// The device properties a program reads.
constexpr DWORD SPDRP_LOCATION_INFORMATION = 0x0000000D;

// The set-up calls pack their records to one byte on 32-bit systems, so the
// detail record's size field there is 5: the size word and one character.
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 1)
#else
#pragma pack(push, 8)
#endif
struct SpDeviceInterfaceData {
  DWORD cbSize;
  Guid InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
};
struct SpDeviceInterfaceDetailDataA {
  DWORD cbSize;
  char DevicePath[1];  // as long as the set-up call says
};
// One device of a set.
struct SpDevinfoData {
  DWORD cbSize;
  Guid ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};
#pragma pack(pop)
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SpDeviceInterfaceData) == 28);
static_assert(sizeof(SpDeviceInterfaceDetailDataA) == 5);
static_assert(sizeof(SpDevinfoData) == 28);
#endif

HDEVINFO SetupDiGetClassDevsA(const Guid* class_guid, const char* enumerator, void* parent_window, DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void* device_info_data, const Guid* interface_class_guid,
                                 DWORD member_index, SpDeviceInterfaceData* interface_data);
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, SpDeviceInterfaceData* interface_data,
                                      SpDeviceInterfaceDetailDataA* detail, DWORD detail_size,
                                      DWORD* required_size, void* device_info_data);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// Devices themselves (a set made with DIGCF_ALLCLASSES and an enumerator
// such as "PCI"): the member_index-th device, its instance identifier
// ("PCI\VEN_...\...") and its properties. Too small a buffer fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed; a property the device does
// not have fails with ERROR_INVALID_DATA.
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD member_index, SpDevinfoData* device_info_data);
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, SpDevinfoData* device_info_data, char* instance_id,
                                 DWORD instance_id_size, DWORD* required_size);
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SpDevinfoData* device_info_data, DWORD property,
                                       DWORD* property_type, BYTE* buffer, DWORD buffer_size, DWORD* required_size);

// A device's driver key (DIREG_DRV, the configuration its driver keeps),
// opened with `desired` access and closed with RegCloseKey; a key equal to
// INVALID_HANDLE_VALUE with the error set when it cannot be opened.
constexpr DWORD DICS_FLAG_GLOBAL = 0x00000001;
constexpr DWORD DIREG_DRV = 0x00000002;
HKEY SetupDiOpenDevRegKey(HDEVINFO set, SpDevinfoData* device_info_data, DWORD scope, DWORD hw_profile,
                          DWORD key_type, REGSAM desired);

// ---- device requests and overlapped I/O --------------------------------------------
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;

struct Overlapped {
  ULONG_PTR Internal;      // the request's status, kept by the system
  ULONG_PTR InternalHigh;  // the bytes transferred, kept by the system
  DWORD Offset;
  DWORD OffsetHigh;
  Handle hEvent;  // signalled when the request completes
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(Overlapped) == 20);
#endif

// A control code of transfer type 3 (method neither) hands the driver the
// caller's buffers themselves: such a driver may answer in the input buffer,
// which must then be writable.
BOOL DeviceIoControl(Handle device, DWORD control_code, const void* input, DWORD input_size, void* output,
                     DWORD output_size, DWORD* bytes_returned, Overlapped* overlapped);
BOOL ReadFile(Handle file, void* buffer, DWORD size, DWORD* read, Overlapped* overlapped);

BOOL GetOverlappedResult(Handle file, Overlapped* overlapped, DWORD* transferred, BOOL wait);

}  // namespace os
