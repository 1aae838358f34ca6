// The connection to the library's kernel driver: its service installed and
// started, the device opened, and all of it undone at shut-down.
#include <cstdio>

#include "hwl_internal.h"
#include "hwl_status.h"
#include "hwlioctllib.h"
#include "os/console.h"
#include "os/devices.h"
#include "os/files.h"
#include "os/security.h"
#include "os/services.h"
#include "os/system.h"
#include "os/version.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr char kServiceName[] = "HWL";
constexpr char kDisplayName[] = "Hwl Service ";
constexpr char kDevicePath[] = "\\\\.\\HWL";
constexpr unsigned kPathSize = 260;

// The driver version the library is built for; files of 1.3.x.x are accepted.
constexpr unsigned kDriverVersion[4] = {1, 3, 0, 6};

struct DriverFile {
  std::uint32_t os_type;
  const char* pattern;
  const char* trace;
};
constexpr DriverFile kDriverFiles[] = {
    {8, "%s\\Drivers\\hwlknt4.sys", "Loading NT4 driver\n"},
    {11, "%s\\Drivers\\hwlkw64.sys", "Loading Win64 driver\n"},
    {12, "%s\\Drivers\\hwlkw64e.sys", "Loading Win64e driver\n"},
};
constexpr DriverFile kDefaultDriverFile = {0, "%s\\Drivers\\hwlkw32.sys", "Loading Win32 driver\n"};

const DriverFile& DriverFileFor(std::uint32_t os_type) {
  for (const DriverFile& file : kDriverFiles) {
    if (file.os_type == os_type) return file;
  }
  return kDefaultDriverFile;
}

os::SC_HANDLE CreateDriverService(os::SC_HANDLE manager, const char* path) {
  return os::CreateServiceA(manager, kServiceName, kDisplayName, os::SERVICE_ALL_ACCESS, os::SERVICE_KERNEL_DRIVER,
                            os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL, path, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
}

void Print(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  os::WriteStdout(text, length);
}

}  // namespace

bool HwlIsUserAdministrator() {
  os::Sid* administrators = nullptr;
  if (os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, os::SECURITY_BUILTIN_DOMAIN_RID,
                                   os::DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators) == os::FALSE) {
    return false;
  }
  os::BOOL member = os::FALSE;
  if (os::CheckTokenMembership(nullptr, administrators, &member) == os::FALSE) member = os::FALSE;
  os::FreeSid(administrators);
  return member != os::FALSE;
}

bool HwlCheckDriverVersion(const char* path) {
  os::DWORD ignored = 0;
  const os::DWORD size = os::GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return false;
  void* block = HwlAllocateMemory(size, __FILE__, __LINE__);
  if (block == nullptr) return false;
  bool accepted = false;
  void* value = nullptr;
  os::UINT length = 0;
  if (os::GetFileVersionInfoA(path, 0, size, block) != os::FALSE &&
      os::VerQueryValueA(block, "\\", &value, &length) != os::FALSE && value != nullptr &&
      length >= sizeof(os::VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const os::VS_FIXEDFILEINFO*>(value);
    const unsigned major = fixed->dwFileVersionMS >> 16;
    const unsigned minor = fixed->dwFileVersionMS & 0xFFFF;
    accepted = major == kDriverVersion[0] && minor == kDriverVersion[1];
    if (!accepted) {
      char text[256];
      std::snprintf(text, sizeof(text),
                    "\nDriver Mismatch Error - please reinstall the driver.\nDriver version is v%d.%d.%d.%d - "
                    "expected v%d.%d.%d.%d\n",
                    major, minor, static_cast<int>(fixed->dwFileVersionLS >> 16),
                    static_cast<int>(fixed->dwFileVersionLS & 0xFFFF), kDriverVersion[0], kDriverVersion[1],
                    kDriverVersion[2], kDriverVersion[3]);
      Print(text);
    }
  }
  HwlFreeMemory(block, __FILE__, __LINE__);
  return accepted;
}

bool InstallAndStartService() {
  HwlDebugPrint(0x4000, "InstallAndStartService - Starting the service.\n");
  char system_folder[kPathSize] = {};
  os::GetSystemDirectoryA(system_folder, sizeof(system_folder));
  HwlDebugPrint(0x4000, "System folder is %s\n", system_folder);
  std::uint32_t os_type = 0;
  OsVersionInfo(&os_type);
  const DriverFile& file = DriverFileFor(os_type);
  HwlDebugPrint(0x4000, "%s", file.trace);
  char path[kPathSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(path, sizeof(path), file.pattern, system_folder);
#pragma GCC diagnostic pop
  HwlDebugPrint(0x4000, "%s\n", path);
  if (!HwlCheckDriverVersion(path)) {
    HwlDebugPrint(0x4000, "Driver not found !!!\n");
    return false;
  }
  const os::SC_HANDLE manager = os::OpenSCManagerA(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return false;
  os::SC_HANDLE service = CreateDriverService(manager, path);
  if (service == nullptr) {
    HwlDebugPrint(0x4000, "ServiceHandle is NULL - create failed %d\n", static_cast<int>(os::GetLastError()));
    service = os::OpenServiceA(manager, kServiceName, os::SERVICE_ALL_ACCESS);
  }
  if (service == nullptr) {
    HwlDebugPrint(0x4000, "ServiceHandle is still NULL - failing to start driver\n");
    os::CloseServiceHandle(manager);
    return false;
  }
  HwlDebugPrint(0x4000, "Starting service\n");
  bool started = os::StartServiceA(service, 0, nullptr) != os::FALSE;
  if (started) {
    HwlDebugPrint(0x4000, "Service is running!\n");
  } else {
    const os::DWORD error = os::GetLastError();
    HwlDebugPrint(0x4000, "Service failed to start: %d\n", static_cast<int>(error));
    // A driver that runs already is what the start was for: deleting its
    // service would pull it from under whoever uses it.
    if (error == os::ERROR_SERVICE_ALREADY_RUNNING) {
      started = true;
    } else {
      os::DeleteService(service);
      os::CloseServiceHandle(service);
      service = CreateDriverService(manager, path);
      if (service == nullptr) {
        HwlDebugPrint(0x4000, "Couldnt create the service the 2nd time either\n");
        HwlDebugPrint(0x4000, "ServiceHandle is NULL - create failed %d\n", static_cast<int>(os::GetLastError()));
      }
    }
  }
  if (service != nullptr) os::CloseServiceHandle(service);
  os::CloseServiceHandle(manager);
  return started;
}

void HwlStopAndDeleteService() {
  const os::SC_HANDLE manager = os::OpenSCManagerA(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return;
  const os::SC_HANDLE service = os::OpenServiceA(manager, kServiceName, os::SERVICE_ALL_ACCESS);
  if (service != nullptr) {
    os::SERVICE_STATUS status{};
    os::ControlService(service, os::SERVICE_CONTROL_STOP, &status);
    os::DeleteService(service);
    os::CloseServiceHandle(service);
  }
  os::CloseServiceHandle(manager);
}

os::Handle& HwlDriverHandle() {
  static os::Handle handle = os::INVALID_HANDLE_VALUE;
  return handle;
}

HWL_STATUS HwlOpenDriver() {
  // A second start-up keeps the connection it has: a second handle would
  // outlive the shut-down, which closes one and leaves the service to it.
  if (HwlDriverHandle() != os::INVALID_HANDLE_VALUE) return HWL_SUCCESS;
  if (!HwlIsUserAdministrator()) return HwlStatus(kHwlAccessDenied);
  InstallAndStartService();
  HwlDriverHandle() = os::CreateFileA(kDevicePath, 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                                      os::FILE_ATTRIBUTE_READONLY, nullptr);
  if (HwlDriverHandle() == os::INVALID_HANDLE_VALUE) return HwlStatus(kHwlConnectionToDriverFailed);
  return HWL_SUCCESS;
}

HWL_STATUS HwlCloseDriver() {
  os::Handle& driver = HwlDriverHandle();
  if (driver == os::INVALID_HANDLE_VALUE) return HwlStatus(kHwlInvalidDriverHandle);
  const bool shared = HwlIoctlGetDriverHandleCount() > 1;
  // Our own handle goes whatever others hold; the service stays for them.
  const bool closed = os::CloseHandle(driver) != os::FALSE;
  driver = os::INVALID_HANDLE_VALUE;
  if (!closed) return HwlStatus(kHwlInvalidDriverHandle);
  if (shared) return HwlStatus(kHwlInvalidDriverHandle);
  HwlStopAndDeleteService();
  return HWL_SUCCESS;
}
