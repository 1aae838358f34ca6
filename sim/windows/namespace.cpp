// The device namespace, the device branch of CreateFileA and the set-up calls
// that enumerate device interfaces and (for the PCI functions) devices.
#include "sim/windows/namespace.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "os/files.h"
#include "os/registry.h"
#include "os/system.h"
#include "sim/machine.h"
#include "sim/windows/pci_windows.h"
#include "sim/core/record_fields.h"

namespace sim {
namespace {

constexpr std::size_t kPrefixLength = 4;  // "\\.\" or "\\?\"

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The set-up records as the 32-bit system lays them out.
// SP_DEVICE_INTERFACE_DATA: size, class GUID, flags, a word of the system's own.
constexpr os::DWORD kInterfaceDataSize = 28;
constexpr std::size_t kInterfaceClass = 4;
constexpr std::size_t kInterfaceFlags = 20;
constexpr std::size_t kInterfaceReserved = 24;
constexpr os::DWORD kInterfaceActive = 1;
// SP_DEVICE_INTERFACE_DETAIL_DATA_A: size (packed: the size word and one
// character), then the path, as long as it needs.
constexpr os::DWORD kDetailSize = 5;
constexpr std::size_t kDetailPath = 4;

// SP_DEVINFO_DATA: size, class GUID, device instance, a word of the system's own.
constexpr os::DWORD kDevinfoDataSize = 28;
constexpr std::size_t kDevinfoInstance = 20;
constexpr std::size_t kDevinfoReserved = 24;

// The interfaces of one class, or the devices of one enumerator, as one
// enumeration saw them.
struct DeviceInfoSet : KernelObject {
  std::vector<DeviceInterface> interfaces;
  std::vector<PciDeviceRecord> devices;
};

// The device a record of SetupDiEnumDeviceInfo names, or null with the error set.
const PciDeviceRecord* FindDevice(void* set, const os::SpDevinfoData* data) {
  const DeviceInfoSet* found = dynamic_cast<DeviceInfoSet*>(Current().handles.Find(set));
  if (found == nullptr) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::uint32_t position = data == nullptr ? 0 : LoadU32(data, kDevinfoReserved);
  if (data == nullptr || LoadU32(data, 0) != kDevinfoDataSize || position == 0 || position > found->devices.size()) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &found->devices[position - 1];
}

// Copies a text with its terminator when the buffer holds it; else
// ERROR_INSUFFICIENT_BUFFER. The size needed goes to `required` either way.
os::BOOL GiveText(const std::string& text, char* buffer, os::DWORD size, os::DWORD* required) {
  const auto needed = static_cast<os::DWORD>(text.size() + 1);
  if (required != nullptr) *required = needed;
  if (buffer == nullptr || size < needed) {
    os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return os::FALSE;
  }
  std::memcpy(buffer, text.c_str(), needed);
  return os::TRUE;
}

DeviceInfoSet* FindSet(void* handle) { return dynamic_cast<DeviceInfoSet*>(Current().handles.Find(handle)); }

}  // namespace

bool InDeviceNamespace(std::string_view name) {
  return name.size() >= kPrefixLength && name[0] == '\\' && name[1] == '\\' && (name[2] == '.' || name[2] == '?') &&
         name[3] == '\\';
}

bool SameDevicePath(std::string_view a, std::string_view b) {
  return InDeviceNamespace(a) && InDeviceNamespace(b) &&
         SameLetters(a.substr(kPrefixLength), b.substr(kPrefixLength));
}

void DeviceNamespace::Register(DeviceEntry entry) { entries_.push_back(std::move(entry)); }

const DeviceEntry* DeviceNamespace::Claim(Machine& machine, std::string_view path) const {
  for (const DeviceEntry& entry : entries_) {
    const DeviceListing listing = entry.listing(machine);
    if (!listing.present) continue;
    if (!listing.path.empty() && SameDevicePath(listing.path, path)) return &entry;
    if (std::any_of(listing.interfaces.begin(), listing.interfaces.end(),
                    [path](const DeviceInterface& i) { return SameDevicePath(i.path, path); }) ||
        std::any_of(listing.names.begin(), listing.names.end(),
                    [path](const std::string& name) { return SameDevicePath(name, path); })) {
      return &entry;
    }
  }
  return nullptr;
}

std::vector<DeviceInterface> DeviceNamespace::Interfaces(Machine& machine, const os::Guid& interface_class) const {
  std::vector<DeviceInterface> found;
  for (const DeviceEntry& entry : entries_) {
    DeviceListing listing = entry.listing(machine);
    if (!listing.present) continue;
    for (DeviceInterface& i : listing.interfaces) {
      if (i.interface_class == interface_class) found.push_back(std::move(i));
    }
  }
  return found;
}

std::vector<std::uint32_t> DeviceNamespace::InterfaceFunctions(Machine& machine,
                                                              const os::Guid& interface_class) const {
  std::vector<std::uint32_t> found;
  for (const DeviceEntry& entry : entries_) {
    const DeviceListing listing = entry.listing(machine);
    if (!listing.present) continue;
    for (const DeviceInterface& i : listing.interfaces) {
      const auto function = listing.interface_functions.find(i.path);
      if (!(i.interface_class == interface_class) || function == listing.interface_functions.end()) continue;
      if (std::find(found.begin(), found.end(), function->second) == found.end()) found.push_back(function->second);
    }
  }
  return found;
}

os::Handle OpenDevicePath(Machine& machine, std::string_view path, os::DWORD access, os::DWORD disposition,
                          os::DWORD flags) {
  const DeviceEntry* entry = machine.devices().Claim(machine, path);
  if (entry == nullptr) {
    os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    return os::INVALID_HANDLE_VALUE;
  }
  // A device is there already: it is opened, never created or replaced.
  if (disposition != os::OPEN_EXISTING) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::INVALID_HANDLE_VALUE;
  }
  DeviceOpening opening = entry->open(machine, {path, access, flags});
  if (!opening.device) {
    os::SetLastError(opening.error == os::ERROR_SUCCESS ? os::ERROR_GEN_FAILURE : opening.error);
    return os::INVALID_HANDLE_VALUE;
  }
  opening.device->access = access;
  opening.device->flags = flags;
  return machine.handles.Add(std::move(opening.device));
}

}  // namespace sim

namespace os {

HDEVINFO SetupDiGetClassDevsA(const Guid* class_guid, const char* enumerator, void*, DWORD flags) {
  auto& machine = sim::Current();
  auto set = std::make_unique<sim::DeviceInfoSet>();
  if ((flags & DIGCF_DEVICEINTERFACE) != 0 && class_guid != nullptr) {
    set->interfaces = machine.devices().Interfaces(machine, *class_guid);
    // The devices that have the interfaces.
    const std::vector<sim::PciDeviceRecord> functions = sim::PciDeviceList(machine);
    for (const std::uint32_t function : machine.devices().InterfaceFunctions(machine, *class_guid)) {
      const auto device = std::find_if(functions.begin(), functions.end(),
                                       [function](const sim::PciDeviceRecord& r) { return r.function == function; });
      if (device != functions.end()) set->devices.push_back(*device);
    }
  } else if ((flags & (DIGCF_DEVICEINTERFACE | DIGCF_ALLCLASSES)) == DIGCF_ALLCLASSES) {
    // Devices of every class: the PCI functions are the only ones the
    // machine lists, under their enumerator or none.
    if (enumerator == nullptr || sim::SameLetters(enumerator, "PCI")) set->devices = sim::PciDeviceList(machine);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return machine.handles.Add(std::move(set));
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD member_index, SpDevinfoData* device_info_data) {
  const sim::DeviceInfoSet* found = sim::FindSet(set);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (device_info_data == nullptr || sim::LoadU32(device_info_data, 0) != sim::kDevinfoDataSize) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (member_index >= found->devices.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  sim::StoreGuid(device_info_data, 4, Guid{});
  sim::StoreU32(device_info_data, sim::kDevinfoInstance, member_index + 1);
  sim::StoreU32(device_info_data, sim::kDevinfoReserved, member_index + 1);
  return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, SpDevinfoData* device_info_data, char* instance_id,
                                 DWORD instance_id_size, DWORD* required_size) {
  const sim::PciDeviceRecord* device = sim::FindDevice(set, device_info_data);
  if (device == nullptr) return FALSE;
  return sim::GiveText(device->instance_id, instance_id, instance_id_size, required_size);
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SpDevinfoData* device_info_data, DWORD property,
                                       DWORD* property_type, BYTE* buffer, DWORD buffer_size, DWORD* required_size) {
  const sim::PciDeviceRecord* device = sim::FindDevice(set, device_info_data);
  if (device == nullptr) return FALSE;
  if (property != SPDRP_LOCATION_INFORMATION || !device->location) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (property_type != nullptr) *property_type = REG_SZ;
  return sim::GiveText(*device->location, reinterpret_cast<char*>(buffer), buffer_size, required_size);
}

HKEY SetupDiOpenDevRegKey(HDEVINFO set, SpDevinfoData* device_info_data, DWORD scope, DWORD, DWORD key_type,
                          REGSAM desired) {
  HKEY const invalid = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  const sim::PciDeviceRecord* device = sim::FindDevice(set, device_info_data);
  if (device == nullptr) return invalid;
  if (scope != DICS_FLAG_GLOBAL || key_type != DIREG_DRV) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return invalid;
  }
  if (!device->driver_key) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return invalid;
  }
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, device->driver_key->c_str(), 0, desired, &key);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return invalid;
  }
  return key;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void*, const Guid* interface_class_guid, DWORD member_index,
                                 SpDeviceInterfaceData* interface_data) {
  const sim::DeviceInfoSet* found = sim::FindSet(set);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (interface_data == nullptr || sim::LoadU32(interface_data, 0) != sim::kInterfaceDataSize) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (interface_class_guid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The member_index-th interface of the class in the set.
  DWORD seen = 0;
  for (std::size_t i = 0; i < found->interfaces.size(); ++i) {
    if (!(found->interfaces[i].interface_class == *interface_class_guid) || seen++ != member_index) continue;
    sim::StoreGuid(interface_data, sim::kInterfaceClass, *interface_class_guid);
    sim::StoreU32(interface_data, sim::kInterfaceFlags, sim::kInterfaceActive);
    sim::StoreU32(interface_data, sim::kInterfaceReserved, static_cast<std::uint32_t>(i + 1));
    return TRUE;
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, SpDeviceInterfaceData* interface_data,
                                      SpDeviceInterfaceDetailDataA* detail, DWORD detail_size,
                                      DWORD* required_size, void*) {
  const sim::DeviceInfoSet* found = sim::FindSet(set);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::uint32_t position =
      interface_data == nullptr ? 0 : sim::LoadU32(interface_data, sim::kInterfaceReserved);
  if (interface_data == nullptr || sim::LoadU32(interface_data, 0) != sim::kInterfaceDataSize || position == 0 ||
      position > found->interfaces.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const sim::DeviceInterface& chosen = found->interfaces[position - 1];
  if (chosen.detail_fails) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(sim::kDetailPath + chosen.path.size() + 1);
  if (required_size != nullptr) *required_size = needed;
  if (detail == nullptr) {
    SetLastError(detail_size == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (detail_size < sim::kDetailSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (sim::LoadU32(detail, 0) != sim::kDetailSize) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (detail_size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(reinterpret_cast<char*>(detail) + sim::kDetailPath, chosen.path.c_str(), chosen.path.size() + 1);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (sim::FindSet(set) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  sim::Current().handles.Close(set);
  return TRUE;
}

}  // namespace os
