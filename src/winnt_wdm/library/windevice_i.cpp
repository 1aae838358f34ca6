// The operating-system side of an open adapter on Windows: its record, the
// kernel driver's context and in-use mark, stopping and starting the
// system's network driver of the function (a private OID, or the driver's
// WMI method when that fails), the link as that driver sees it, the
// adapter's network identity and connection name in the registry, and the
// adapter's interrupt and DMA requests.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "hwlioctllib.h"
#include "os/devices.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/system.h"
#include "os/wmi.h"

namespace {

// Requests and OIDs of the network driver.
constexpr os::DWORD kNdisQueryGlobalStats = 0x170002;
constexpr os::DWORD kPrivateOidRequest = 0x172800;
constexpr std::uint32_t kOidStopAdapter = 0xFF0201F6;
constexpr std::uint32_t kOidStartAdapter = 0xFF0201F5;
constexpr std::uint32_t kOidPrivateDeviceName = 0xFF0201A9;
constexpr std::uint32_t kOidMediaConnectStatus = 0x00010114;
constexpr std::uint32_t kPrivateNameCharacters = 252;
constexpr std::uint32_t kLinkUnknown = 0xFF;

// The private request's block, as the network driver reads it.
struct OidInfo {
  std::uint32_t Oid;
  std::uint32_t Reserved[2];
  std::uint32_t Answer;
};
static_assert(sizeof(OidInfo) == 16);

// Trace categories: opening, closing, and the operating-system layer.
constexpr HWL_DEBUG_MASK kInitializeMask = 0x200;
constexpr HWL_DEBUG_MASK kReleaseMask = 0x400;
constexpr HWL_DEBUG_MASK kOsMask = 0x4000;

constexpr std::uint32_t kRegistryValueSize = 256;
constexpr std::uint32_t kDriverValueSize = 260;
constexpr std::uint32_t kInstanceIdCharacters = 260;
constexpr std::uint32_t kInstanceCharacters = 255;
constexpr std::size_t kKeyCharacters = 1024;

constexpr char kLanInterfaceClassText[] = "{ad498944-762f-11d0-8dcb-00c04fc3358c}";
constexpr os::Guid kLanInterfaceClass = {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};

// WMI: the namespace, the classes and methods, and the three parameters.
constexpr char16_t kWmiNamespace[] = u"root\\wmi";
constexpr char kStopClass[] = "ArvaneLan_AdapterStop";
constexpr char kStopMethod[] = "WmiAdapterStop";
constexpr char kStartClass[] = "ArvaneLan_AdapterStart";
constexpr char kStartMethod[] = "WmiAdapterStart";
constexpr struct {
  const char16_t* name;
  os::LONG value;
} kWmiParameters[] = {{u"Type", 1}, {u"Version", 1}, {u"Size", 4}};
constexpr int kWmiParameterCount = sizeof(kWmiParameters) / sizeof(kWmiParameters[0]);
constexpr int kWidePathCharacters = 512;
constexpr int kWideNameCharacters = 64;

OsDeviceDetails* Details(HwlAdapter* handle) {
  return handle == nullptr ? nullptr : static_cast<OsDeviceDetails*>(handle->OsRecord);
}

// The location's instance text, terminated even when the caller left it
// filling its field.
void InstanceText(const HWL_DEVICE_LOCATION& location, char (&text)[sizeof(HWL_DEVICE_LOCATION::instance) + 1]) {
  std::memcpy(text, location.instance, sizeof(location.instance));
  text[sizeof(location.instance)] = '\0';
}

// Letters A to Z only: the system's identifiers are ASCII.
void LowerAscii(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

// A registry text read into `size` bytes may lack its terminator: keep what
// fits and end it there.
void TerminateRead(char* out, os::DWORD read, std::uint32_t size) {
  if (std::memchr(out, '\0', read < size ? read : size) != nullptr) return;
  out[read < size ? read : size - 1] = '\0';
}

os::Handle OpenNetworkDevice(const char* name) {
  return os::CreateFileA(name, 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING, os::FILE_ATTRIBUTE_READONLY,
                         nullptr);
}

// One value under HKEY_LOCAL_MACHINE as text: 256 bytes and a terminator.
bool ReadText(const char* sub_key, const char* value, char (&out)[kRegistryValueSize + 1]) {
  std::memset(out, 0, sizeof(out));
  return _HwlReadRegistryValue(sub_key, value, out, kRegistryValueSize) == HWL_SUCCESS;
}

// The function's driver key ("Driver" of its Enum key) and its network
// identity (the driver key's "NetCfgInstanceId").
bool ReadDriverAndIdentity(const char* instance, char (&driver)[kRegistryValueSize + 1],
                           char (&id)[kRegistryValueSize + 1], const char* driver_trace, const char* id_trace) {
  char key[kKeyCharacters];
  std::snprintf(key, sizeof(key), "System\\CurrentControlSet\\Enum\\PCI\\%s", instance);
  if (!ReadText(key, "Driver", driver)) return false;
  HwlDebugPrint(kOsMask, driver_trace, driver);
  std::snprintf(key, sizeof(key), "System\\CurrentControlSet\\Control\\Class\\%s", driver);
  if (!ReadText(key, "NetCfgInstanceId", id)) return false;
  HwlDebugPrint(kOsMask, id_trace, id);
  return true;
}

// The stop flag's class and method.
const char* WmiClass(std::uint8_t stop) { return stop == 1 ? kStopClass : kStartClass; }
const char* WmiMethod(std::uint8_t stop) { return stop == 1 ? kStopMethod : kStartMethod; }

bool Widen(const char* text, os::WCHAR* wide, int characters) {
  return os::MultiByteToWideChar(os::CP_UTF8, 0, text, -1, wide, characters) != 0;
}

template <class T>
void ReleaseObject(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// The method call on a connected namespace: class, method signature, its
// in-parameters with the three values, the call itself. True when the
// method ran.
bool RunWmiMethod(os::WbemServices* services, const char* class_name, const char* method_name,
                  const os::WCHAR* object_path) {
  os::WCHAR wide_class[kWideNameCharacters];
  os::WCHAR wide_method[kWideNameCharacters];
  if (!Widen(class_name, wide_class, kWideNameCharacters) || !Widen(method_name, wide_method, kWideNameCharacters)) {
    return false;
  }
  os::WbemClassObject* class_object = nullptr;
  os::WbemClassObject* signature = nullptr;
  os::WbemClassObject* in_parameters = nullptr;
  os::WbemClassObject* out_parameters = nullptr;
  os::Variant values[kWmiParameterCount];
  for (os::Variant& value : values) os::VariantInit(&value);
  bool ran = false;

  if (!os::Succeeded(services->GetObject(wide_class, 0, nullptr, &class_object, nullptr))) {
    HwlDebugPrint(kOsMask, "Cannot get instance\n");
  } else if (!os::Succeeded(class_object->GetMethod(wide_method, 0, &signature, nullptr))) {
    HwlDebugPrint(kOsMask, "Unable to get STOP/START method\n");
  } else if (!os::Succeeded(signature->SpawnInstance(0, &in_parameters))) {
    HwlDebugPrint(kOsMask, "InParams SpawnInstance failed\n");
  } else {
    for (int i = 0; i < kWmiParameterCount; ++i) {
      values[i].vt = os::VT_I4;
      values[i].lVal = kWmiParameters[i].value;
    }
    for (int i = 0; i < kWmiParameterCount; ++i) {
      if (!os::Succeeded(os::VariantChangeType(&values[i], &values[i], 0, os::VT_BSTR))) {
        HwlDebugPrint(kOsMask, "Cannot create parameter\n");
        break;
      }
    }
    bool put = true;
    for (int i = 0; i < kWmiParameterCount && put; ++i) {
      put = os::Succeeded(in_parameters->Put(kWmiParameters[i].name, 0, &values[i], os::CIM_UINT32));
      if (!put) HwlDebugPrint(kOsMask, "Cannot put parameter\n");
    }
    if (put) {
      const os::HRESULT result =
          services->ExecMethod(object_path, wide_method, 0, nullptr, in_parameters, &out_parameters, nullptr);
      ran = os::Succeeded(result);
      if (!ran) HwlDebugPrint(kOsMask, "ExecMethod failed. Error code = 0x");
      ReleaseObject(out_parameters);
    }
  }
  for (os::Variant& value : values) os::VariantClear(&value);
  ReleaseObject(in_parameters);
  ReleaseObject(signature);
  ReleaseObject(class_object);
  return ran;
}

}  // namespace

// ---- opening and closing ------------------------------------------------------------

HWL_STATUS _HwlInitializeAdapterOs(HWL_DEVICE_LOCATION location, const HWL_DEVICE* device, HwlAdapter* handle,
                                   std::uint32_t init_flags) {
  const HWL_STATUS status = HwlStatus(kHwlInitializationFailed);
  HwlDebugPrint(0x10200, "Entering Windows _HwlInitializeAdapterOs\n");
  if (handle == nullptr) return HWL_INVALID_PARAMETER;
  if ((init_flags & (HWL_INIT_TAKE_OVER | HWL_INIT_CLAIM)) != 0 && HwlIoctlIsAdapterInUse(&location) != 0) {
    HwlDebugPrint(kInitializeMask, "_HwlInitializeAdapterOs bailing - early adapter already in use\n");
    return HwlStatus(kHwlAdapterIsAlreadyInUse);
  }
  auto* details = static_cast<OsDeviceDetails*>(HwlAllocateMemory(sizeof(OsDeviceDetails), __FILE__, __LINE__));
  if (details == nullptr) return status;
  handle->OsRecord = details;
  // Filling the record cannot fail once it is there.
  (void)_HwlFillOsDeviceDetails(&location, details);
  // Without the claim the adapter stays shared with the network driver.
  if ((init_flags & HWL_INIT_CLAIM) == 0) return HWL_SUCCESS;

  if (HwlIoctlMarkAdapterInUse(&location, 1) == 0) return HwlStatus(kHwlAdapterIsAlreadyInUse);
  // The system gives a function allocated resources only when a driver runs it.
  if (HwlIsDeviceValid(device) && device->resources_from_allocation == 0) {
    HwlDebugPrint(kInitializeMask, "NDIS device driver not detected. No need to stop it\n");
    details->Stopped = 1;
    return HWL_SUCCESS;
  }
  HwlDebugPrint(kInitializeMask, "Detected NDIS driver running. Stopping the driver\n");
  const HWL_STATUS stopped = _HwlStopNdisDriver(handle, details);
  if (stopped != HWL_SUCCESS) {
    HwlDebugPrint(kInitializeMask, "Could not stop NDIS. Failing init and marking adapter not in use.\n");
    HwlIoctlMarkAdapterInUse(&location, 0);
    return stopped;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlPostInitializeAdapterOs(HwlAdapter*) { return HWL_SUCCESS; }

bool _HwlIsDriverUnavailableOs() { return false; }

HWL_STATUS _HwlFillOsDeviceDetails(const HWL_DEVICE_LOCATION* location, OsDeviceDetails* details) {
  if (location == nullptr || details == nullptr) return HWL_INVALID_PARAMETER;
  details->DriverContext = HwlIoctlCreateDeviceContext();
  if (HwlIsOsDeviceLocation(location)) {
    // Not found: no path, and nothing to report.
    (void)_HwlGetDeviceSymbolicLink(location, details->DevicePath);
  } else {
    HwlIoctlBindDeviceContext(details->DriverContext, location->packed);
    char path[sizeof(details->DevicePath)] = {};
    HwlIoctlGetDevicePath(details->DriverContext, path);
    path[sizeof(path) - 1] = '\0';
    if (std::strlen(path) > 3) {
      std::memcpy(details->DevicePath, path, sizeof(details->DevicePath));
      // The driver answers the system's own form, "\??\...": make it a name to open.
      details->DevicePath[0] = '\\';
      details->DevicePath[1] = '\\';
    } else {
      details->DevicePath[0] = '\0';
    }
  }
  details->Stopped = 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlReleaseAdapterOs(HwlAdapter* handle) {
  if (handle == nullptr) return HWL_SUCCESS;
  // A function the system gave no allocated resources had no network driver to start again.
  std::uint8_t restart = 1;
  if (HwlIsOsDeviceLocation(&handle->Location)) {
    HWL_DEVICE device;
    if (HwlGetDeviceInformation(handle->Location, &device) == HWL_SUCCESS && HwlIsDeviceValid(&device)) {
      restart = device.resources_from_allocation;
    }
  }
  OsDeviceDetails* details = Details(handle);
  if (details != nullptr && details->Stopped == 1) {
    HwlDebugPrint(kReleaseMask, "Mark adapter available for use\n");
    HwlIoctlMarkAdapterInUse(&handle->Location, 0);
    if (restart == 1) {
      HwlDebugPrint(kReleaseMask, "Start the windows driver\n");
      // A network driver that will not start again is the system's to restart; the release goes on.
      (void)_HwlStartNdisDriver(handle, details);
    } else {
      details->Stopped = 0;
    }
  }
  HwlDebugPrint(kReleaseMask, "Free device context and OsDeviceDetails structures\n");
  if (details != nullptr) {
    // A record made while no driver was connected holds no context to free.
    if (details->DriverContext != 0) HwlIoctlFreeDeviceContext(details->DriverContext);
    HwlFreeMemory(details, __FILE__, __LINE__);
    handle->OsRecord = nullptr;
  }
  return HWL_SUCCESS;
}

// ---- the network driver -------------------------------------------------------------------

HWL_STATUS _HwlStopNdisDriver(HwlAdapter* handle, OsDeviceDetails* details) {
  if (details == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = _HwlIssueWindowsOid(handle, details->DevicePath, kOidStopAdapter, nullptr);
  if (status != HWL_SUCCESS) status = _HwlStopAdapterByWmi(handle);
  // Held alone from now on, even when the driver would not say it stopped.
  details->Stopped = 1;
  return status;
}

HWL_STATUS _HwlStartNdisDriver(HwlAdapter* handle, OsDeviceDetails* details) {
  if (details == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = _HwlIssueWindowsOid(handle, details->DevicePath, kOidStartAdapter, nullptr);
  if (status != HWL_SUCCESS) status = _HwlStartAdapterByWmi(handle);
  if (status == HWL_SUCCESS) details->Stopped = 0;
  return status;
}

namespace {

// Whether the system runs no network driver on the adapter's function: its
// record shows no allocated resources.
bool NoNetworkDriver(HwlAdapter* handle) {
  if (!HwlIsOsDeviceLocation(&handle->Location)) return false;
  HWL_DEVICE device;
  return HwlGetDeviceInformation(handle->Location, &device) == HWL_SUCCESS && HwlIsDeviceValid(&device) &&
         device.resources_from_allocation == 0;
}

}  // namespace

HWL_STATUS _HwlStopAdapterNdisDriver(HwlAdapter* handle) {
  OsDeviceDetails* details = Details(handle);
  if (details == nullptr) return HWL_INVALID_PARAMETER;
  if (NoNetworkDriver(handle)) {
    details->Stopped = 1;
    return HWL_SUCCESS;
  }
  return _HwlStopNdisDriver(handle, details);
}

bool _HwlStartAdapterNdisDriver(HwlAdapter* handle) {
  OsDeviceDetails* details = Details(handle);
  if (details == nullptr) return false;
  if (NoNetworkDriver(handle)) {
    details->Stopped = 0;
    return true;
  }
  return _HwlStartNdisDriver(handle, details) == HWL_SUCCESS;
}

bool _HwlGetNdisLinkState(HwlAdapter* handle, const char* device_path) {
  std::uint32_t answer = kLinkUnknown;
  // A failed query leaves the word unknown, which reads as down.
  (void)_HwlIssueWindowsOid(handle, device_path, kOidMediaConnectStatus, &answer);
  const bool up = answer == 0;
  HwlDebugPrint(kOsMask, "NDIS Link state is %s\n", up ? "Up" : "Down");
  return up;
}

HWL_STATUS _HwlIssueWindowsOid(HwlAdapter* handle, const char* device_path, std::uint32_t oid, std::uint32_t* answer) {
  HWL_STATUS status = HWL_SUCCESS;
  std::uint32_t word = 0;
  const bool has_path = device_path != nullptr && device_path[0] != '\0';
  char instance[sizeof(HWL_DEVICE_LOCATION::instance) + 1] = {};
  if (handle != nullptr) InstanceText(handle->Location, instance);

  os::Handle device = os::INVALID_HANDLE_VALUE;
  if (instance[0] != '\0') {
    char id[kDriverValueSize] = {};
    if (_HwlGetAdapterNetCfgInstanceFromRegistry(instance, id, nullptr) == HWL_SUCCESS) {
      char name[4 + kDriverValueSize];
      std::snprintf(name, sizeof(name), "\\\\.\\%s", id);
      HwlDebugPrint(kOsMask, "Opening driver with string '%s'.\n", name);
      device = OpenNetworkDevice(name);
    }
  }
  if (device == os::INVALID_HANDLE_VALUE) {
    HwlDebugPrint(kOsMask, "Driver FAILED to open using GUID, code %d.\n", static_cast<int>(os::GetLastError()));
    status = HwlStatus(kHwlInvalidDriverHandle);
    if (has_path) {
      HwlDebugPrint(kOsMask, "Driver Name: '%s'\n", device_path);
      device = OpenNetworkDevice(device_path);
    }
  }
  if (device == os::INVALID_HANDLE_VALUE) {
    // A network driver that cannot be reached has nothing to stop or start.
    HwlDebugPrint(kOsMask, "Driver FAILED to open using name, code %d.\n", static_cast<int>(os::GetLastError()));
    HwlDebugPrint(kOsMask, "DriverName is nothing. Returning success on driver stop\n");
    return HWL_SUCCESS;
  }

  os::DWORD returned = 0;
  bool answered = os::DeviceIoControl(device, kNdisQueryGlobalStats, &oid, sizeof(oid), &word, sizeof(word), &returned,
                                      nullptr) != os::FALSE;
  if (answered) {
    status = HWL_SUCCESS;
  } else {
    HwlDebugPrint(kOsMask,
                  "_HwlIssueWindowsOid: DeviceIoControl Ist method Failed Error %d, OID: 0x%xm sizeof output buffer "
                  "%d\n",
                  static_cast<int>(os::GetLastError()), oid, static_cast<int>(sizeof(word)));
    status = HwlStatus(kHwlIoctlToDriverFailed);
    // The driver names its private control device, which takes the OID instead.
    const std::uint32_t name_oid = kOidPrivateDeviceName;
    char private_name[kPrivateNameCharacters + 1] = {};
    if (os::DeviceIoControl(device, kNdisQueryGlobalStats, &name_oid, sizeof(name_oid), private_name,
                            kPrivateNameCharacters, &returned, nullptr) == os::FALSE) {
      HwlDebugPrint(kOsMask,
                    "_HwlIssueWindowsOid: DeviceIoControl Failed Error %d, OID: 0x%xm sizeof output buffer %d\n",
                    static_cast<int>(os::GetLastError()), name_oid, static_cast<int>(kPrivateNameCharacters));
    } else {
      char name[4 + kPrivateNameCharacters + 1];
      std::snprintf(name, sizeof(name), "\\\\.\\%s", private_name);
      const os::Handle control = OpenNetworkDevice(name);
      if (control == os::INVALID_HANDLE_VALUE) {
        HwlDebugPrint(kOsMask, "Driver FAILED to open code %d.\n", static_cast<int>(os::GetLastError()));
        status = HwlStatus(kHwlInvalidDriverHandle);
      } else {
        auto* info = static_cast<OidInfo*>(HwlAllocateMemory(sizeof(OidInfo), __FILE__, __LINE__));
        if (info == nullptr) {
          HwlDebugPrint(kOsMask, "Unable to allocate memory for OID_INFO.\n");
          status = HwlStatus(kHwlNotEnoughSpace);
        } else {
          info->Oid = oid;
          if (os::DeviceIoControl(control, kPrivateOidRequest, info, sizeof(*info), info, sizeof(*info), &returned,
                                  nullptr) != os::FALSE) {
            word = info->Answer;
            status = HWL_SUCCESS;
            answered = true;
          } else {
            HwlDebugPrint(kOsMask,
                          "_HwlIssueWindowsOid: DeviceIoControl Failed Error %d, OID: 0x%xm sizeof output buffer "
                          "%d\n",
                          static_cast<int>(os::GetLastError()), oid, static_cast<int>(sizeof(*info)));
            status = HwlStatus(kHwlIoctlToDriverFailed);
          }
          HwlFreeMemory(info, __FILE__, __LINE__);
        }
        os::CloseHandle(control);
      }
    }
  }
  if (answered) {
    HwlDebugPrint(kOsMask, "_HwlIssueWindowsOid: Success in oid call\n");
    if (answer != nullptr) *answer = word;
  }
  os::CloseHandle(device);
  if (instance[0] == '\0' && !has_path) {
    status = HWL_SUCCESS;
    HwlDebugPrint(kOsMask, "DriverName is nothing. Returning success on driver stop\n");
  }
  return status;
}

// ---- the registry ----------------------------------------------------------------------------

HWL_STATUS _HwlGetAdapterNetCfgInstanceFromRegistry(const char* instance, char* id, char* description) {
  HWL_STATUS result = HWL_INVALID_PARAMETER;  // not found
  if (instance == nullptr || id == nullptr) return result;
  const os::HDEVINFO set =
      os::SetupDiGetClassDevsA(&kLanInterfaceClass, nullptr, nullptr, os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
  if (set == os::INVALID_HANDLE_VALUE) return result;
  char wanted[4 + kInstanceCharacters + 1];
  std::snprintf(wanted, sizeof(wanted), "PCI\\%.255s", instance);
  LowerAscii(wanted);
  os::SpDevinfoData device{};
  device.cbSize = sizeof(device);
  for (os::DWORD index = 0; os::SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    char found[kInstanceIdCharacters + 1] = {};
    if (!os::SetupDiGetDeviceInstanceIdA(set, &device, found, kInstanceIdCharacters, nullptr)) continue;
    LowerAscii(found);
    if (std::strcmp(found, wanted) != 0) continue;
    HwlDebugPrint(kOsMask, "_HwlGetAdapterNetCfgInstanceFromRegistry: looking for NetCfgInstance for %s\n", instance);
    char value[kDriverValueSize] = {};
    result = _HwlReadDriverRegistryValueString(set, &device, "NetCfgInstanceId", kDriverValueSize, value);
    if (result == HWL_SUCCESS) std::memcpy(id, value, kDriverValueSize);
    if (description != nullptr) {
      result = _HwlReadDriverRegistryValueString(set, &device, "DriverDesc", kDriverValueSize, description);
    }
    break;
  }
  os::SetupDiDestroyDeviceInfoList(set);
  return result;
}

HWL_STATUS _HwlReadDriverRegistryValueString(void* device_set, os::SpDevinfoData* device, const char* value_name,
                                             std::uint32_t size, char* out) {
  HWL_STATUS status = HwlStatus(kHwlAdapterInitializationFailed);
  if (out == nullptr || size == 0) return status;
  const os::HKEY key =
      os::SetupDiOpenDevRegKey(device_set, device, os::DICS_FLAG_GLOBAL, 0, os::DIREG_DRV, os::KEY_ALL_ACCESS);
  if (key != reinterpret_cast<os::HKEY>(os::INVALID_HANDLE_VALUE)) {
    os::DWORD read = size;
    const os::LONG result =
        os::RegQueryValueExA(key, value_name, nullptr, nullptr, reinterpret_cast<os::BYTE*>(out), &read);
    HwlDebugPrint(kOsMask, "_HwlReadDriverRegistryValueString: RegQuaeryValueEx returned %x\n",
                  static_cast<unsigned>(result));
    os::RegCloseKey(key);
    if (result == os::ERROR_SUCCESS) {
      TerminateRead(out, read, size);
      status = HWL_SUCCESS;
    }
  }
  HwlDebugPrint(kOsMask, "_HwlReadDriverRegistryValueString: returning %x\n", status);
  return status;
}

HWL_STATUS _HwlReadRegistryValue(const char* sub_key, const char* value, void* out, std::uint32_t size) {
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, sub_key, 0, os::KEY_READ, &key) != os::ERROR_SUCCESS) {
    return HWL_INVALID_PARAMETER;
  }
  os::DWORD read = size;
  const os::LONG result = os::RegQueryValueExA(key, value, nullptr, nullptr, static_cast<os::BYTE*>(out), &read);
  os::RegCloseKey(key);
  return result == os::ERROR_SUCCESS ? HWL_SUCCESS : HWL_INVALID_PARAMETER;
}

HWL_STATUS _HwlGetDeviceSymbolicLink(const HWL_DEVICE_LOCATION* location, char* path) {
  if (location == nullptr || path == nullptr || !HwlIsOsDeviceLocation(location)) return HWL_INVALID_PARAMETER;
  char instance[sizeof(HWL_DEVICE_LOCATION::instance) + 1];
  InstanceText(*location, instance);
  char driver[kRegistryValueSize + 1];
  char id[kRegistryValueSize + 1];
  if (!ReadDriverAndIdentity(instance, driver, id, "Driver: %s\n", "Driver GUID: %s\n")) return HWL_INVALID_PARAMETER;
  HwlDebugPrint(kOsMask, "DeviceRegKey: %s\n", instance);
  char* slash = std::strchr(instance, '\\');
  if (slash != nullptr) *slash = '#';
  HwlDebugPrint(kOsMask, "DeviceRegKey MOd: %s\n", instance);
  char key[kKeyCharacters];
  std::snprintf(key, sizeof(key), "System\\CurrentControlSet\\Control\\DeviceClasses\\%s\\##?#PCI#%s#%s\\#%s",
                kLanInterfaceClassText, instance, kLanInterfaceClassText, id);
  char link[kRegistryValueSize + 1];
  if (!ReadText(key, "SymbolicLink", link)) return HWL_INVALID_PARAMETER;
  std::memcpy(path, link, sizeof(link));
  HwlDebugPrint(kOsMask, "SL: %s\n", path);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGetConnectionName(const HWL_DEVICE_LOCATION* location, char* text, std::uint32_t* length) {
  if (location == nullptr || text == nullptr || length == nullptr || *length == 0) return HWL_INVALID_PARAMETER;
  char instance[sizeof(HWL_DEVICE_LOCATION::instance) + 1];
  InstanceText(*location, instance);
  HwlDebugPrint(kOsMask, "DeviceRegKey: %s\n", instance);
  char driver[kRegistryValueSize + 1];
  char id[kRegistryValueSize + 1];
  if (!ReadDriverAndIdentity(instance, driver, id, "Driver: %s\n", "Driver GUID [NetCfgInstanceId]: %s\n")) {
    return HWL_INVALID_PARAMETER;
  }
  char key[kKeyCharacters];
  std::snprintf(key, sizeof(key),
                "System\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\%s\\Connection\\",
                id);
  HwlDebugPrint(kOsMask, "Opening: %s\n", key);
  char name[kRegistryValueSize + 1];
  if (!ReadText(key, "Name", name)) return HWL_INVALID_PARAMETER;
  const auto needed = static_cast<std::uint32_t>(std::strlen(name) + 1);
  if (*length < needed) {
    *length = needed;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  std::memcpy(text, name, needed);
  HwlDebugPrint(kOsMask, "ConnectionName: %s\n", text);
  return HWL_SUCCESS;
}

// ---- WMI -----------------------------------------------------------------------------------------

HWL_STATUS _HwlConnectWmi(HwlWmiConnection* connection) {
  const HWL_STATUS status = HwlStatus(kHwlInitializationFailed);
  if (connection == nullptr) return HWL_INVALID_PARAMETER;
  connection->Locator = nullptr;
  connection->Services = nullptr;
  connection->UninitializeCom = false;
  const os::HRESULT initialized = os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED);
  if (initialized == os::S_FALSE) {
    // COM was the caller's already: leave it as the caller had it.
    os::CoUninitialize();
    return status;
  }
  if (initialized != os::RPC_E_CHANGED_MODE) {
    if (!os::Succeeded(initialized)) return status;
    connection->UninitializeCom = true;
  }
  const os::HRESULT security =
      os::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, os::RPC_C_AUTHN_LEVEL_DEFAULT,
                               os::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, os::EOAC_NONE, nullptr);
  bool connected = os::Succeeded(security) || security == os::RPC_E_TOO_LATE;
  connected = connected && os::Succeeded(os::CoCreateWbemLocator(os::CLSCTX_INPROC_SERVER, &connection->Locator));
  connected = connected && connection->Locator->ConnectServer(kWmiNamespace, nullptr, nullptr, nullptr, 0, nullptr,
                                                              nullptr, &connection->Services) == os::S_OK;
  connected = connected && os::Succeeded(os::CoSetProxyBlanket(
                               connection->Services, os::RPC_C_AUTHN_WINNT, os::RPC_C_AUTHZ_NONE, nullptr,
                               os::RPC_C_AUTHN_LEVEL_CALL, os::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, os::EOAC_NONE));
  if (connected) return HWL_SUCCESS;
  // What the attempt made is given back.
  (void)_HwlDisconnectWmi(connection);
  return status;
}

HWL_STATUS _HwlDisconnectWmi(HwlWmiConnection* connection) {
  if (connection == nullptr) return HWL_INVALID_PARAMETER;
  ReleaseObject(connection->Services);
  ReleaseObject(connection->Locator);
  if (connection->UninitializeCom) os::CoUninitialize();
  connection->UninitializeCom = false;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlCallWmiAdapterMethod(HwlAdapter* handle, std::uint8_t stop) {
  HWL_STATUS status = HwlStatus(kHwlIoctlToDriverFailed);
  if (handle == nullptr) return HWL_INVALID_PARAMETER;
  char instance[sizeof(HWL_DEVICE_LOCATION::instance) + 1];
  InstanceText(handle->Location, instance);
  char id[kDriverValueSize] = {};
  char description[kDriverValueSize] = {};
  const HWL_STATUS found = _HwlGetAdapterNetCfgInstanceFromRegistry(instance, id, description);
  if (found != HWL_SUCCESS) return found;

  char path[sizeof(kStartClass) + sizeof(".InstanceName=\"\"") + kDriverValueSize];
  std::snprintf(path, sizeof(path), "%s.InstanceName=\"%s\"", WmiClass(stop), description);
  os::WCHAR wide_path[kWidePathCharacters];
  if (!Widen(path, wide_path, kWidePathCharacters)) return status;

  HwlWmiConnection connection;
  const HWL_STATUS connected = _HwlConnectWmi(&connection);
  if (connected != HWL_SUCCESS) return connected;
  if (RunWmiMethod(connection.Services, WmiClass(stop), WmiMethod(stop), wide_path)) status = HWL_SUCCESS;
  (void)_HwlDisconnectWmi(&connection);
  return status;
}

HWL_STATUS _HwlStopAdapterByWmi(HwlAdapter* handle) { return _HwlCallWmiAdapterMethod(handle, 1); }

HWL_STATUS _HwlStartAdapterByWmi(HwlAdapter* handle) { return _HwlCallWmiAdapterMethod(handle, 0); }

// ---- interrupts and DMA memory ------------------------------------------------------------------

HWL_STATUS _HwlInitializeInterruptsOs(HwlAdapter* handle) {
  HwlDebugPrint(kOsMask, "_HwlInitializeInterruptsOs - Initializing Interrupts\n");
  const OsDeviceDetails* details = Details(handle);
  // Without a record there is no context: the request reads as unanswered.
  if (details == nullptr) return HWL_INVALID_PARAMETER;
  return HwlIoctlInitializeInterrupts(details->DriverContext);
}

HWL_STATUS _HwlUninitializeInterruptsOs(HwlAdapter* handle) {
  HwlDebugPrint(kOsMask, "Initializing Interrupts\n");
  const OsDeviceDetails* details = Details(handle);
  if (details == nullptr) return HWL_INVALID_PARAMETER;
  return HwlIoctlUninitializeInterrupts(details->DriverContext);
}

bool _HwlHasInterruptOccurredOs(HwlAdapter* handle) {
  const OsDeviceDetails* details = Details(handle);
  return details != nullptr && HwlIoctlHasInterruptOccurred(details->DriverContext) != 0;
}

HWL_DEVICE_ADDRESS _HwlAllocateDmaMemoryOs(HwlAdapter*, std::uint32_t bytes, std::uint32_t alignment,
                                           std::uint64_t* physical) {
  return HwlAllocateDmaMemory(bytes, alignment, physical, __FILE__, __LINE__);
}

void _HwlFreeDmaMemoryOs(HwlAdapter*, HWL_DEVICE_ADDRESS address) { HwlFreeDmaMemory(address, __FILE__, __LINE__); }
