// The system's view of the PCI functions: the device-installation list,
// the functions' Enum\PCI registry keys with their resource lists and the
// texts read from them, and the PnP resource map with its raw and translated
// lists.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_status.h"
#include "os/devices.h"
#include "os/registry.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr char kEnumKey[] = "System\\CurrentControlSet\\Enum\\PCI\\%.*s";
constexpr char kResourceMapKey[] = "Hardware\\Resourcemap\\PnP Manager\\PnpManager";
constexpr std::uint32_t kInstanceIdCharacters = 256;
constexpr std::uint32_t kLocationCharacters = 256;
constexpr std::uint32_t kFirstListSize = 1024;
constexpr std::uint32_t kResourceMapListSize = 16383;
constexpr std::uint32_t kValueNameCharacters = 256;

// The resource-list layout: a count of full descriptors; each one's header
// (interface type, bus number, version, revision, count of partial
// descriptors) and its partial descriptors (type, share disposition, flags,
// twelve bytes of data).
constexpr std::uint32_t kFullHeaderSize = 16;
constexpr std::uint32_t kPartialCountOffset = 12;
constexpr std::uint32_t kPartialSize = 16;
constexpr std::uint32_t kPartialDataOffset = 4;
constexpr std::uint8_t kPartialPorts = 1;
constexpr std::uint8_t kPartialInterrupt = 2;
constexpr std::uint8_t kPartialMemory = 3;

std::uint32_t Load32(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

// The instance text of a location, which a caller may have left unterminated.
int InstanceLength(const HWL_DEVICE_LOCATION& location) {
  const void* end = std::memchr(location.instance, '\0', sizeof(location.instance));
  return static_cast<int>(end != nullptr ? static_cast<const char*>(end) - location.instance
                                         : static_cast<std::ptrdiff_t>(sizeof(location.instance)));
}

// One value of a key under the function's Enum key into `buffer`: 0, "Not
// enough space" with the size needed, or "IO Failure".
[[nodiscard]] HWL_STATUS ReadEnumValue(const char* instance, const char* sub_key, const char* name, void* buffer,
                                       std::uint32_t* size) {
  char path[400];
  std::snprintf(path, sizeof(path), "System\\CurrentControlSet\\Enum\\PCI\\%s\\%s", instance, sub_key);
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, path, 0, os::KEY_READ, &key) != os::ERROR_SUCCESS) {
    return HwlStatus(kHwlIoFailure);
  }
  os::DWORD bytes = *size;
  const os::LONG result = os::RegQueryValueExA(key, name, nullptr, nullptr, static_cast<os::BYTE*>(buffer), &bytes);
  os::RegCloseKey(key);
  if (result == os::ERROR_SUCCESS) {
    *size = bytes;
    return HWL_SUCCESS;
  }
  if (result == static_cast<os::LONG>(os::ERROR_MORE_DATA)) {
    *size = bytes;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  return HwlStatus(kHwlIoFailure);
}

// A list of the resource map into `record`; false when it cannot be read.
bool DecodeMapList(os::HKEY map, const char* name, std::uint8_t* buffer, HWL_DEVICE* record) {
  os::DWORD size = kResourceMapListSize;
  if (os::RegQueryValueExA(map, name, nullptr, nullptr, buffer, &size) != os::ERROR_SUCCESS) return false;
  // Decoding never fails; it keeps within the size given.
  (void)_HwlDecodeResourceList(record, buffer, size);
  return true;
}

enum class Walk { kDone, kNoMap, kNoMemory };

// The raw lists of the resource map, in the order the system gives them:
// `visit` sees the map, each list's name without ".Raw" and the list as
// decoded into a scratch record; it returns true to end the walk.
template <typename Visit>
Walk WalkResourceMap(Visit visit) {
  os::HKEY map = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, kResourceMapKey, 0, os::KEY_READ, &map) != os::ERROR_SUCCESS) {
    return Walk::kNoMap;
  }
  auto* buffer = static_cast<std::uint8_t*>(HwlAllocateMemory(kResourceMapListSize, __FILE__, __LINE__));
  auto* raw = static_cast<HWL_DEVICE*>(HwlAllocateMemory(sizeof(HWL_DEVICE), __FILE__, __LINE__));
  const bool ready = buffer != nullptr && raw != nullptr;
  for (os::DWORD index = 0; ready; ++index) {
    char name[kValueNameCharacters + 1] = {};
    os::DWORD name_size = sizeof(name);
    const os::LONG result = os::RegEnumValueA(map, index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
    if (result != os::ERROR_SUCCESS && result != static_cast<os::LONG>(os::ERROR_MORE_DATA)) break;
    char* dot = std::strrchr(name, '.');
    if (std::strstr(name, "NTPNP") != nullptr && std::strstr(name, "Raw") != nullptr && dot != nullptr) {
      *dot = '\0';
      char value[kValueNameCharacters + 16];
      std::snprintf(value, sizeof(value), "%s.Raw", name);
      if (DecodeMapList(map, value, buffer, raw) && visit(map, name, *raw)) break;
    }
    // The value that did not fit is the last one looked at.
    if (result == static_cast<os::LONG>(os::ERROR_MORE_DATA)) break;
  }
  HwlFreeMemory(raw, __FILE__, __LINE__);
  HwlFreeMemory(buffer, __FILE__, __LINE__);
  os::RegCloseKey(map);
  return ready ? Walk::kDone : Walk::kNoMemory;
}

void TranslatedName(char* value, std::size_t size, const char* name) {
  std::snprintf(value, size, "%s.Translated", name);
}

void TraceTranslatedResources(const HWL_DEVICE& record, std::uint32_t packed) {
  HwlDebugPrint(0x4000, "Resources for device %04x%04x at %d/%d/%d:\n", record.vendor_id, record.device_id,
                HwlLocationBus(packed), HwlLocationDevice(packed), HwlLocationFunction(packed));
  for (std::uint32_t i = 0; i < record.resource_count; ++i) {
    const std::uint64_t address = record.resources[i].address;
    HwlDebugPrint(0x4000, "  Resource %d: %08X'%08X\n", i, static_cast<std::uint32_t>(address >> 32),
                  static_cast<std::uint32_t>(address));
  }
}

}  // namespace

// ---- registry texts -----------------------------------------------------------

std::uint32_t _HwlParseHexDigits(const char* text, std::uint32_t count) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; text != nullptr && i < count; ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    }
    value = value << 4 | digit;
  }
  return value;
}

std::uint32_t _HwlParseDecimalDigitsAsNibbles(const char* text, std::uint32_t count) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; text != nullptr && i < count; ++i) {
    value = value << 4 | (_HwlIsDecimalDigit(text[i]) ? static_cast<std::uint32_t>(text[i] - '0') : 0);
  }
  return value;
}

void _HwlParseLocationInformation(const char* text, HWL_DEVICE_LOCATION* location) {
  if (text == nullptr || location == nullptr) return;
  HwlDebugPrint(0x4000, "LocationInformation from registry = '%s'\n", text);
  std::uint32_t runs[4] = {};
  std::uint32_t found = 0;
  for (const char* c = text; *c != '\0' && found < 4;) {
    if (!_HwlIsDecimalDigit(*c)) {
      ++c;
      continue;
    }
    std::uint32_t value = 0;
    for (; _HwlIsDecimalDigit(*c); ++c) value = value * 10 + static_cast<std::uint32_t>(*c - '0');
    runs[found++] = value;
  }
  // Four runs lead with the segment; fewer are bus, device and function.
  const std::uint32_t* fields = found == 4 ? runs + 1 : runs;
  const std::uint32_t segment = found == 4 ? runs[0] : 0;
  location->packed = (fields[0] & 0xFF) | (fields[1] & 0x1F) << 8 | (fields[2] & 0x7) << 13 | (segment & 0xFF) << 24;
}

void _HwlParseCompatibleIds(HWL_DEVICE* device, const char* text, std::uint32_t length) {
  if (device == nullptr || text == nullptr) return;
  // The list holds several zero-terminated identifiers: look through all of
  // it, for a "CC_" with its four digits inside the text.
  for (std::uint32_t at = 0; at + 7 <= length; ++at) {
    if (text[at] == 'C' && text[at + 1] == 'C' && text[at + 2] == '_') {
      device->base_class = _HwlParseHexDigits(text + at + 3, 2);
      device->sub_class = static_cast<std::uint8_t>(_HwlParseHexDigits(text + at + 5, 2));
      return;
    }
  }
}

// ---- enumeration --------------------------------------------------------------

HWL_STATUS _HwlScanForDevices(HWL_DEVICE_LOCATION* locations, std::uint32_t* count) {
  HwlDebugPrint(0x10000, "Entering _HwlScanForDevices\n");
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t capacity = *count;
  *count = 0;
  HWL_STATUS status = HWL_INVALID_PARAMETER;
  const os::HDEVINFO set =
      os::SetupDiGetClassDevsA(nullptr, "PCI", nullptr, os::DIGCF_PRESENT | os::DIGCF_ALLCLASSES);
  if (set == os::INVALID_HANDLE_VALUE) {
    HwlDebugPrint(0x10000, "Exiting _HwlScanForDevices\n");
    return status;
  }
  os::SpDevinfoData device{};
  device.cbSize = sizeof(device);
  for (os::DWORD index = 0; os::SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    char instance[kInstanceIdCharacters + 1] = {};
    if (!os::SetupDiGetDeviceInstanceIdA(set, &device, instance, kInstanceIdCharacters, nullptr)) continue;
    if (locations == nullptr) {
      ++*count;
      status = HwlStatus(kHwlNotEnoughSpace);
      continue;
    }
    if (*count >= capacity) {
      status = HwlStatus(kHwlNotEnoughSpace);
      break;
    }
    HWL_DEVICE_LOCATION& location = locations[*count];
    std::memset(&location, 0, sizeof(location));
    // The text without its "PCI\", as the Enum key names it.
    if (std::strlen(instance) > 4) {
      // At most what the location holds, with its terminator (already zero).
      const std::size_t length = std::min(std::strlen(instance + 4), sizeof(location.instance) - 1);
      std::memcpy(location.instance, instance + 4, length);
    }
    char text[kLocationCharacters + 1] = {};
    if (!os::SetupDiGetDeviceRegistryPropertyA(set, &device, os::SPDRP_LOCATION_INFORMATION, nullptr,
                                               reinterpret_cast<os::BYTE*>(text), kLocationCharacters, nullptr)) {
      continue;  // not counted: the next function takes this slot
    }
    _HwlParseLocationInformation(text, &location);
    location.marker = HWL_OS_LOCATION_MARKER;
    ++*count;
    status = HWL_SUCCESS;
  }
  os::SetupDiDestroyDeviceInfoList(set);
  HwlDebugPrint(0x10000, "Exiting _HwlScanForDevices\n");
  return status;
}

HWL_STATUS HwlGetDeviceLocations(HWL_DEVICE_LOCATION* locations, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlScanForDevices(locations, count);
  return *count > 0 ? HWL_SUCCESS : status;
}

HWL_STATUS HwlListDeviceLocations(HWL_DEVICE_LOCATION* locations, std::uint32_t* count) {
  return HwlGetDeviceLocations(locations, count);
}

std::uint32_t HwlGetDeviceCount() {
  std::uint32_t count = 0;
  // The count is what is asked; "Not enough space" only says the walk had no array.
  (void)_HwlScanForDevices(nullptr, &count);
  return count;
}

// ---- records from the registry ----------------------------------------------------

HWL_STATUS _HwlReadDeviceFromRegistry(const HWL_DEVICE_LOCATION* location, HWL_DEVICE* device) {
  if (location == nullptr || device == nullptr) return HWL_INVALID_PARAMETER;
  // Built aside: a read that runs out of memory leaves the caller's record
  // as it was instead of handing back one without its resources.
  HWL_DEVICE record;
  std::memset(&record, 0, sizeof(record));
  record.marker = HWL_DEVICE_MARKER;
  // VEN_vvvv&DEV_dddd&SUBSYS_ssssuuuu&REV_rr\...
  const char* ids = location->instance;
  record.vendor_id = static_cast<std::uint16_t>(_HwlParseHexDigits(ids + 4, 4));
  record.device_id = static_cast<std::uint16_t>(_HwlParseHexDigits(ids + 13, 4));
  record.subsystem_id = static_cast<std::uint16_t>(_HwlParseHexDigits(ids + 25, 4));
  record.subsystem_vendor_id = static_cast<std::uint16_t>(_HwlParseHexDigits(ids + 29, 4));
  record.revision_id = static_cast<std::uint8_t>(_HwlParseHexDigits(ids + 38, 2));

  char path[400];
  std::snprintf(path, sizeof(path), kEnumKey, InstanceLength(*location), location->instance);
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, path, 0, os::KEY_READ, &key) != os::ERROR_SUCCESS) {
    std::memcpy(device, &record, sizeof(record));
    return HwlStatus(kHwlIoFailure);
  }
  char compatible[256];
  os::DWORD compatible_size = sizeof(compatible);
  if (os::RegQueryValueExA(key, "CompatibleIDs", nullptr, nullptr, reinterpret_cast<os::BYTE*>(compatible),
                           &compatible_size) == os::ERROR_SUCCESS) {
    _HwlParseCompatibleIds(&record, compatible, compatible_size);
  }

  // The instance text, terminated, for the keys below the Enum key.
  char instance[sizeof(location->instance) + 1];
  std::snprintf(instance, sizeof(instance), "%.*s", InstanceLength(*location), location->instance);
  const HWL_STATUS no_memory = HwlStatus(kHwlResourceAllocationFailed);
  std::uint32_t size = kFirstListSize;
  void* list = HwlAllocateMemory(size, __FILE__, __LINE__);
  HWL_STATUS read = list != nullptr ? _HwlReadResourceList(&record, instance, list, &size) : no_memory;
  if (read == HwlStatus(kHwlNotEnoughSpace)) {
    HwlFreeMemory(list, __FILE__, __LINE__);
    list = HwlAllocateMemory(size, __FILE__, __LINE__);
    read = list != nullptr ? _HwlReadResourceList(&record, instance, list, &size) : no_memory;
  }
  HWL_STATUS status = read == no_memory ? no_memory : HWL_SUCCESS;
  if (read == HWL_SUCCESS) {
    // `size` is what the registry gave: the decoding stays within it.
    (void)_HwlDecodeResourceList(&record, list, size);
    if (gHwlTranslatedResources) {
      const HWL_STATUS translated = _HwlApplyTranslatedResources(&record);
      if (translated == no_memory) status = no_memory;
      if (translated == HWL_SUCCESS) TraceTranslatedResources(record, location->packed);
    }
  }
  os::RegCloseKey(key);
  HwlFreeMemory(list, __FILE__, __LINE__);
  if (status != HWL_SUCCESS) return status;
  std::memcpy(&record.location, location, sizeof(*location));  // a packed field: copied as bytes
  std::memcpy(device, &record, sizeof(record));
  return HWL_SUCCESS;
}

// ---- resource lists -----------------------------------------------------------------

HWL_STATUS _HwlReadResourceList(HWL_DEVICE* device, const char* instance, void* buffer, std::uint32_t* size) {
  if (device == nullptr || instance == nullptr || buffer == nullptr || size == nullptr) return HWL_INVALID_PARAMETER;
  device->resources_from_allocation = 0;
  std::uint32_t bytes = *size;
  HWL_STATUS status = ReadEnumValue(instance, "Control", "AllocConfig", buffer, &bytes);
  if (status == HWL_SUCCESS) device->resources_from_allocation = 1;
  if (status != HWL_SUCCESS && status != HwlStatus(kHwlNotEnoughSpace)) {
    bytes = *size;
    status = ReadEnumValue(instance, "LogConf", "BootConfig", buffer, &bytes);
  }
  if (status == HWL_SUCCESS || status == HwlStatus(kHwlNotEnoughSpace)) *size = bytes;
  return status;
}

HWL_STATUS _HwlDecodeResourceList(HWL_DEVICE* device, const void* list, std::uint32_t size) {
  if (device == nullptr) return HWL_INVALID_PARAMETER;
  std::memset(device->resources, 0, sizeof(device->resources));
  device->resource_count = 0;
  device->interrupt_valid = 0;
  device->interrupt_line = device->interrupt_vector = device->interrupt_level = device->interrupt_affinity = 0;
  std::memset(device->reserved, 0, sizeof(device->reserved));
  if (list == nullptr || size < 4) return HWL_SUCCESS;
  const auto* bytes = static_cast<const std::uint8_t*>(list);
  const std::uint32_t full_count = Load32(bytes);
  std::uint32_t at = 4;
  // Every count is held to the bytes there are: a list that claims more
  // descriptors than it holds ends where its bytes do.
  for (std::uint32_t full = 0; full < full_count && size - at >= kFullHeaderSize; ++full) {
    const std::uint32_t partial_count = Load32(bytes + at + kPartialCountOffset);
    at += kFullHeaderSize;
    for (std::uint32_t partial = 0; partial < partial_count; ++partial, at += kPartialSize) {
      if (size - at < kPartialSize) return HWL_SUCCESS;
      const std::uint8_t type = bytes[at];
      const std::uint8_t* data = bytes + at + kPartialDataOffset;
      if (type == kPartialPorts || type == kPartialMemory) {
        if (device->resource_count < HWL_MAX_RESOURCES) {
          HWL_RESOURCE& resource = device->resources[device->resource_count++];
          resource.type = type == kPartialPorts ? HWL_RESOURCE_PORTS : HWL_RESOURCE_MEMORY;
          resource.address = static_cast<std::uint64_t>(Load32(data + 4)) << 32 | Load32(data);
        }
      } else if (type == kPartialInterrupt) {
        device->interrupt_level = Load32(data);
        device->interrupt_vector = Load32(data + 4);
        device->interrupt_affinity = Load32(data + 8);
        device->interrupt_line = device->interrupt_vector;
        device->interrupt_valid = 1;
        std::memset(device->reserved, 0, sizeof(device->reserved));
      }
    }
  }
  return HWL_SUCCESS;
}

bool _HwlCompareResourceLists(const HWL_DEVICE* a, const HWL_DEVICE* b) {
  if (a == nullptr || b == nullptr || a->resource_count != b->resource_count) return false;
  const std::uint32_t count = a->resource_count < HWL_MAX_RESOURCES ? a->resource_count : HWL_MAX_RESOURCES;
  for (std::uint32_t i = 0; i < count; ++i) {
    bool partner = false;
    for (std::uint32_t j = 0; j < count && !partner; ++j) {
      partner = b->resources[j].address == a->resources[i].address && a->interrupt_vector == b->interrupt_vector;
    }
    if (!partner) {
      HwlDebugPrint(0x4000, "Resources differ Raw=%d, Trans=%d, Resource=%x\n", a->resource_count,
                    b->resource_count, i);
      return false;
    }
  }
  return true;
}

bool _HwlUsesTranslatedResources() {
  auto* translated = static_cast<HWL_DEVICE*>(HwlAllocateMemory(sizeof(HWL_DEVICE), __FILE__, __LINE__));
  auto* buffer = static_cast<std::uint8_t*>(HwlAllocateMemory(kResourceMapListSize, __FILE__, __LINE__));
  bool differ = false;
  if (translated != nullptr && buffer != nullptr) {
    WalkResourceMap([&](os::HKEY map, const char* name, const HWL_DEVICE& raw) {
      char value[kValueNameCharacters + 16];
      TranslatedName(value, sizeof(value), name);
      differ = DecodeMapList(map, value, buffer, translated) && !_HwlCompareResourceLists(&raw, translated);
      return differ;
    });
  }
  HwlFreeMemory(buffer, __FILE__, __LINE__);
  HwlFreeMemory(translated, __FILE__, __LINE__);
  return differ;
}

HWL_STATUS _HwlApplyTranslatedResources(HWL_DEVICE* device) {
  if (device == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  auto* buffer = static_cast<std::uint8_t*>(HwlAllocateMemory(kResourceMapListSize, __FILE__, __LINE__));
  bool applied = false;
  // Without memory to look, the record's raw resources may be the wrong
  // ones: that is no "unavailable".
  Walk walk = Walk::kNoMemory;
  if (buffer != nullptr) {
    walk = WalkResourceMap([&](os::HKEY map, const char* name, const HWL_DEVICE& raw) {
      if (!_HwlCompareResourceLists(&raw, device)) return false;
      char value[kValueNameCharacters + 16];
      TranslatedName(value, sizeof(value), name);
      os::DWORD size = kResourceMapListSize;
      if (os::RegQueryValueExA(map, value, nullptr, nullptr, buffer, &size) != os::ERROR_SUCCESS) return true;
      HwlDebugPrint(0x4000, "Found a matching translated resource. Filling\n");
      (void)_HwlDecodeResourceList(device, buffer, size);
      applied = true;
      return true;
    });
  }
  HwlFreeMemory(buffer, __FILE__, __LINE__);
  if (applied) return HWL_SUCCESS;
  return walk == Walk::kNoMemory ? HwlStatus(kHwlResourceAllocationFailed) : HwlStatus(kHwlResourceIsUnavailable);
}
