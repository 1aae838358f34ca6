// Device records and configuration images, text utilities, the device-id
// override table and the searches over the system's locations.
#include <cstring>

#include "hwl_bar_i.h"
#include "hwl_internal.h"
#include "hwl_status.h"

namespace {

constexpr std::uint16_t kOverrideVendor = 0x7A1C;
constexpr std::uint16_t kKeptVendor = 0x3E5D;  // keeps its own vendor ID under an override
constexpr std::uint32_t kOverrideEntries = 128;
constexpr std::uint32_t kFunctionFields = 0xFF00FFFFu;  // bus, device, function and segment

struct DeviceIdOverride {
  std::uint16_t device_id;  // 0: free
  HWL_DEVICE_LOCATION location;
};

// Process-wide and unlocked, as the callers serialise.
DeviceIdOverride gOverrides[kOverrideEntries];

bool SameFunction(const HWL_DEVICE_LOCATION& a, const HWL_DEVICE_LOCATION& b) {
  return (a.packed & kFunctionFields) == (b.packed & kFunctionFields);
}

std::uint16_t Image16(const PCI_DEVICE& image, std::uint32_t offset) {
  return static_cast<std::uint16_t>(image.bytes[offset] | image.bytes[offset + 1] << 8);
}

void SetImage16(PCI_DEVICE& image, std::uint32_t offset, std::uint16_t value) {
  image.bytes[offset] = static_cast<std::uint8_t>(value);
  image.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void SetImage32(PCI_DEVICE& image, std::uint32_t offset, std::uint32_t value) {
  for (std::uint32_t i = 0; i < 4; ++i) image.bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t ResourceCount(const HWL_DEVICE& device) {
  return device.resource_count < HWL_MAX_RESOURCES ? device.resource_count : HWL_MAX_RESOURCES;
}

// The system's locations in a block of HwlAllocateMemory (null when there
// are none or the block cannot be had); the caller frees it.
HWL_DEVICE_LOCATION* ListLocations(std::uint32_t* count) {
  *count = HwlGetDeviceCount();
  if (*count == 0) return nullptr;
  auto* locations = static_cast<HWL_DEVICE_LOCATION*>(
      HwlAllocateMemory(*count * static_cast<std::uint32_t>(sizeof(HWL_DEVICE_LOCATION)), __FILE__, __LINE__));
  if (locations == nullptr) return nullptr;
  if (HwlGetDeviceLocations(locations, count) != HWL_SUCCESS) *count = 0;
  return locations;
}

// The first listed location that `matches`, copied to `found`.
template <typename Match>
bool SearchLocations(HWL_DEVICE_LOCATION* found, Match matches) {
  std::uint32_t count = 0;
  HWL_DEVICE_LOCATION* locations = ListLocations(&count);
  if (locations == nullptr) return false;
  bool hit = false;
  for (std::uint32_t i = 0; i < count && !hit; ++i) {
    if (matches(locations[i])) {
      *found = locations[i];
      hit = true;
    }
  }
  HwlFreeMemory(locations, __FILE__, __LINE__);
  return hit;
}

}  // namespace

// ---- text utilities ---------------------------------------------------------

bool _HwlIsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

void _HwlCopyHighBytes(const std::uint16_t* values, char* text, std::uint32_t max_length) {
  if (values == nullptr || text == nullptr || max_length == 0) return;
  std::uint32_t length = 0;
  // The terminator stays within the `max_length` bytes of the text.
  while (length + 1 < max_length && values[length] != 0) {
    text[length] = static_cast<char>(values[length] >> 8);
    ++length;
  }
  text[length] = '\0';
}

// ---- records ------------------------------------------------------------------

bool HwlIsDeviceValid(const HWL_DEVICE* device) { return device != nullptr && device->marker == HWL_DEVICE_MARKER; }

bool HwlIsOsDeviceLocation(const HWL_DEVICE_LOCATION* location) {
  return location != nullptr && location->marker == HWL_OS_LOCATION_MARKER;
}

void _HwlMarkVirtualFunctionLocation(HWL_DEVICE_LOCATION* location, std::uint16_t module, std::uint32_t parent) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(location);
  std::memcpy(bytes + HWL_LOCATION_VF_PARENT_OFFSET, &parent, 4);
  std::memcpy(bytes + HWL_LOCATION_VF_MODULE_OFFSET, &module, 2);
  bytes[HWL_LOCATION_VF_FLAG_OFFSET] = 1;
  location->marker = HWL_OS_LOCATION_MARKER;
}

std::uint32_t _HwlVirtualFunctionParentSlot(const HWL_DEVICE_LOCATION& location) {
  std::uint32_t parent = 0;
  std::memcpy(&parent, reinterpret_cast<const std::uint8_t*>(&location) + HWL_LOCATION_VF_PARENT_OFFSET, 4);
  return parent;
}

bool HwlCompareLocations(const HWL_DEVICE_LOCATION* a, const HWL_DEVICE_LOCATION* b) {
  return a != nullptr && b != nullptr && std::memcmp(a, b, 8) == 0;
}

HWL_STATUS HwlGetDeviceInformation(HWL_DEVICE_LOCATION location, HWL_DEVICE* device) {
  if (device == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = HWL_INVALID_PARAMETER;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&location);
  if (bytes[HWL_LOCATION_VF_FLAG_OFFSET] == 1) {
    const std::uint16_t module = static_cast<std::uint16_t>(bytes[HWL_LOCATION_VF_MODULE_OFFSET] |
                                                            bytes[HWL_LOCATION_VF_MODULE_OFFSET + 1] << 8);
    if (module == 0 || module == 3) status = HwlModuleVirtualDeviceInformation(module, location, device);
  } else {
    status = _HwlReadDeviceFromRegistry(&location, device);
  }
  // A record that could not be built for want of memory stays as the
  // caller had it.
  if (status == HwlStatus(kHwlResourceAllocationFailed)) return status;
  std::uint16_t device_id = 0;
  if (HwlGetDeviceIdOverride(&location, &device_id) == HWL_SUCCESS) {
    device->device_id = device_id;
    if (device->vendor_id != kKeptVendor) device->vendor_id = kOverrideVendor;
  }
  return status;
}

HWL_STATUS HwlDeviceToPciDevice(const HWL_DEVICE* device, PCI_DEVICE* image) {
  if (device == nullptr || image == nullptr) return HWL_INVALID_PARAMETER;
  std::memset(image->bytes, 0, sizeof(image->bytes));
  SetImage16(*image, 0x00, device->vendor_id);
  SetImage16(*image, 0x02, device->device_id);
  image->bytes[0x08] = device->revision_id;
  image->bytes[0x0A] = device->sub_class;
  image->bytes[0x0B] = static_cast<std::uint8_t>(device->base_class);
  SetImage16(*image, 0x2C, device->subsystem_vendor_id);
  SetImage16(*image, 0x2E, device->subsystem_id);
  image->bytes[0x3C] = device->interrupt_valid ? static_cast<std::uint8_t>(device->interrupt_line) : 0;

  const std::uint32_t count = ResourceCount(*device);
  bool wide = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    wide = wide || (device->resources[i].type != HWL_RESOURCE_NONE && device->resources[i].address > 0xFFFFFFFFu);
  }
  std::uint16_t command = 0x0004;  // bus master
  std::uint32_t bar = 0;
  const auto put = [&](std::uint32_t value) {
    if (bar < 6) SetImage32(*image, 0x10 + 4 * bar++, value);
  };
  for (std::uint32_t i = 0; i < count && bar < 6; ++i) {
    const HWL_RESOURCE& resource = device->resources[i];
    const auto low = static_cast<std::uint32_t>(resource.address);
    if (resource.type == HWL_RESOURCE_MEMORY) {
      command |= 0x0002;
      put(wide ? low | 4 : low);
      if (wide) put(static_cast<std::uint32_t>(resource.address >> 32));
    } else if (resource.type == HWL_RESOURCE_PORTS) {
      command |= 0x0001;
      put(low | 1);
      if (wide) put(0);
    } else {
      put(0);
    }
  }
  SetImage16(*image, 0x04, command);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetPciDevice(const HWL_DEVICE* device, PCI_DEVICE* image) {
  if (image == nullptr || !HwlIsDeviceValid(device)) return HWL_INVALID_PARAMETER;
  return HwlDeviceToPciDevice(device, image);
}

HWL_STATUS HwlReadDeviceFromConfigSpace(const HWL_DEVICE_LOCATION* location, HWL_DEVICE* device) {
  if (location == nullptr || device == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t header[16] = {};
  const HWL_STATUS status = HwlReadPciConfigDwords(location, header, 16);
  if (status != HWL_SUCCESS) return status;
  std::memset(device, 0, sizeof(*device));
  device->marker = HWL_DEVICE_MARKER;
  std::memcpy(&device->location, location, sizeof(*location));  // a packed field: copied as bytes
  device->vendor_id = static_cast<std::uint16_t>(header[0]);
  device->device_id = static_cast<std::uint16_t>(header[0] >> 16);
  device->revision_id = static_cast<std::uint8_t>(header[2]);
  device->sub_class = static_cast<std::uint8_t>(header[2] >> 16);
  device->base_class = header[2] >> 24;
  device->subsystem_vendor_id = static_cast<std::uint16_t>(header[11]);
  device->subsystem_id = static_cast<std::uint16_t>(header[11] >> 16);
  device->interrupt_valid = 1;
  device->interrupt_line = header[15];
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::uint32_t bar = header[4 + i];
    if (bar == 0) continue;
    HWL_RESOURCE& resource = device->resources[device->resource_count++];
    if ((bar & 1) != 0) {
      resource = {HWL_RESOURCE_PORTS, bar & ~0xFu};
    } else if (i % 2 == 0 && ((bar >> 1) & 3) == 2) {
      resource = {HWL_RESOURCE_MEMORY, static_cast<std::uint64_t>(header[4 + i + 1]) << 32 | (bar & ~0xFu)};
      ++i;
    } else {
      resource = {HWL_RESOURCE_MEMORY, bar & ~0xFu};
    }
  }
  return HWL_SUCCESS;
}

std::uint64_t HwlGetDeviceResource(const HWL_DEVICE* device, std::uint32_t index, std::uint32_t type) {
  if (!HwlIsDeviceValid(device)) return 0;
  for (const HWL_RESOURCE& resource : device->resources) {
    if (resource.type == type && index-- == 0) return resource.address;
  }
  return 0;
}

bool _HwlIsBarZeroAddress(const HWL_DEVICE_LOCATION& location, std::uint64_t address) {
  constexpr std::uint32_t kBar0 = 0x10 / 4;  // a dword index
  std::uint32_t low = 0;
  if (HwlReadPciConfig32(&location, kBar0, &low) != HWL_SUCCESS || (low & 0x1) != 0) return false;
  std::uint64_t bar = low & ~0xFu;
  if ((low & 0x6) == 0x4) {  // 64-bit: the upper half follows
    std::uint32_t high = 0;
    if (HwlReadPciConfig32(&location, kBar0 + 1, &high) != HWL_SUCCESS) return false;
    bar |= static_cast<std::uint64_t>(high) << 32;
  }
  return bar == address;
}

// ---- device-id overrides --------------------------------------------------------

void HwlClearDeviceIdOverrides() { std::memset(gOverrides, 0, sizeof(gOverrides)); }

HWL_STATUS HwlSetDeviceIdOverride(const HWL_DEVICE_LOCATION* location, std::uint16_t device_id, void* record) {
  if (location == nullptr || device_id == 0) return HWL_INVALID_PARAMETER;
  DeviceIdOverride* entry = nullptr;
  for (DeviceIdOverride& candidate : gOverrides) {
    if (candidate.device_id == 0 || SameFunction(candidate.location, *location)) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  entry->device_id = device_id;
  entry->location = *location;
  if (record == nullptr) return HWL_SUCCESS;
  if (HwlIsDeviceValid(static_cast<const HWL_DEVICE*>(record))) {
    auto* device = static_cast<HWL_DEVICE*>(record);
    device->device_id = device_id;
    if (device->vendor_id != kKeptVendor) device->vendor_id = kOverrideVendor;
  } else {
    auto* image = static_cast<PCI_DEVICE*>(record);
    SetImage16(*image, 0x02, device_id);
    SetImage16(*image, 0x00, kOverrideVendor);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetDeviceIdOverride(const HWL_DEVICE_LOCATION* location, std::uint16_t* device_id) {
  if (location == nullptr || device_id == nullptr) return HWL_INVALID_PARAMETER;
  for (const DeviceIdOverride& entry : gOverrides) {
    if (entry.device_id != 0 && HwlCompareLocations(&entry.location, location)) {
      *device_id = entry.device_id;
      return HWL_SUCCESS;
    }
  }
  return HwlStatus(kHwlNotAValidPciSlot);
}

// ---- location searches ------------------------------------------------------------

HWL_STATUS HwlResolveDeviceLocation(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* resolved) {
  if (location == nullptr || resolved == nullptr) return HWL_INVALID_PARAMETER;
  if (HwlIsOsDeviceLocation(location)) {
    *resolved = *location;
    return HWL_SUCCESS;
  }
  const HWL_DEVICE_LOCATION wanted = *location;
  if (SearchLocations(resolved, [&](const HWL_DEVICE_LOCATION& l) { return SameFunction(l, wanted); })) {
    return HWL_SUCCESS;
  }
  return HwlStatus(kHwlNotAValidPciSlot);
}

HWL_STATUS HwlFindDeviceLocation(const PCI_DEVICE* image, HWL_DEVICE_LOCATION* location) {
  if (image == nullptr || location == nullptr) return HWL_INVALID_PARAMETER;
  const PCI_DEVICE wanted = *image;
  // A function whose record cannot be built is passed over: a later one may
  // still be the device.
  const bool found = SearchLocations(location, [&](const HWL_DEVICE_LOCATION& l) {
    HWL_DEVICE device;
    if (HwlGetDeviceInformation(l, &device) != HWL_SUCCESS) return false;
    return device.vendor_id == Image16(wanted, 0x00) && device.device_id == Image16(wanted, 0x02) &&
           device.subsystem_vendor_id == Image16(wanted, 0x2C) && device.subsystem_id == Image16(wanted, 0x2E) &&
           device.revision_id == wanted.bytes[0x08];
  });
  return found ? HWL_SUCCESS : HwlStatus(kHwlNotAValidPciSlot);
}

HWL_STATUS HwlGetLocationOfDevice(const HWL_DEVICE* device, HWL_DEVICE_LOCATION* location) {
  if (device == nullptr || location == nullptr) return HWL_INVALID_PARAMETER;
  if (!HwlIsDeviceValid(device)) return HwlStatus(kHwlNotAValidPciSlot);
  std::memcpy(location, &device->location, sizeof(*location));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetDeviceLocationFromPciExpressSlot(std::uint32_t packed, HWL_DEVICE_LOCATION* location) {
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  // The segment is not compared.
  const bool found = SearchLocations(
      location, [packed](const HWL_DEVICE_LOCATION& l) { return (l.packed & 0xFFFF) == (packed & 0xFFFF); });
  return found ? HWL_SUCCESS : HWL_INVALID_PARAMETER;
}
