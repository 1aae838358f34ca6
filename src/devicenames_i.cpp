// Device names: the rows of a name table matched against a function's
// identity, the generic table for functions no module claims, and the names
// of locations, device records and open adapters.
#include <cstdio>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_flash_i.h"
#include "hwl_pci.h"
#include "hwl_status.h"

// Functions of the maker's chipsets that no adapter module claims.
const HwlDeviceNameEntry kHwlGenericDeviceNames[] = {
    {0x7A1C, 0x7C3D, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Chipset Serial-over-LAN Port", "Arvane C30 Chipset"},
    {0x7A1C, 0x7C3C, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Chipset Storage Redirection", "Arvane C30 Chipset"},
    {0x7A1C, 0x7C3E, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Chipset Keyboard Controller Style Port", "Arvane C30 Chipset"},
    {0x7A1C, 0x7C5D, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Chipset Serial-over-LAN Port", "Arvane C50 Chipset"},
    {0x7A1C, 0x7C60, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Chipset DMA Controller", "Arvane C50 Chipset"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
};
const std::uint32_t kHwlGenericDeviceNameRows = sizeof(kHwlGenericDeviceNames) / sizeof(kHwlGenericDeviceNames[0]);

const HwlDeviceNameEntry kHwlUnknownDeviceName[1] = {
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
};

namespace {

// A gigabit server adapter built for one OEM that ships under a dual-port
// name when its EEPROM does not mark it single-port.
constexpr std::uint16_t kOverrideVendorId = 0x7A1C;
constexpr std::uint16_t kOverrideDeviceId = 0x7B5A;
constexpr std::uint16_t kOverrideSubsystemVendorId = 0x7A1C;
constexpr std::uint16_t kOverrideSubsystemId = 0x1E42;
constexpr std::uint32_t kOverrideEepromWord = 3;
constexpr std::uint16_t kSinglePortBit = 0x0800;
constexpr char kOverrideName[] = "Arvane(R) Gigabit Dual Port Server Adapter X2";

bool Matches(const HwlDeviceNameEntry& row, const HwlDeviceNameKey& key) {
  return row.VendorId == key.VendorId && row.DeviceId == key.DeviceId &&
         (row.RevisionId == 0xFF || row.RevisionId == key.RevisionId) &&
         (row.SubsystemVendorId == 0xFFFF || row.SubsystemVendorId == key.SubsystemVendorId) &&
         (row.SubsystemId == 0xFFFF || row.SubsystemId == key.SubsystemId);
}

// The identity of the function at `location`; all zero (the catch-all) when
// a temporary cannot be had.
HwlDeviceNameKey GatherKey(const HWL_DEVICE_LOCATION* location) {
  HwlDeviceNameKey key{};
  if (HwlIsOsDeviceLocation(location)) {
    auto* device = static_cast<HWL_DEVICE*>(HwlAllocateMemory(sizeof(HWL_DEVICE), __FILE__, __LINE__));
    if (device == nullptr) return key;
    std::memset(device, 0, sizeof(*device));
    // An unread record stays blank and names nothing.
    (void)HwlGetDeviceInformation(*location, device);
    key = {device->vendor_id, device->device_id, device->subsystem_vendor_id, device->subsystem_id,
           device->revision_id};
    HwlFreeMemory(device, __FILE__, __LINE__);
    return key;
  }
  constexpr std::uint32_t kHeaderDwords = 16;
  auto* header =
      static_cast<std::uint32_t*>(HwlAllocateMemory(kHeaderDwords * sizeof(std::uint32_t), __FILE__, __LINE__));
  if (header == nullptr) return key;
  std::memset(header, 0, kHeaderDwords * sizeof(std::uint32_t));
  // A header that cannot be read stays blank and names nothing.
  (void)HwlReadPciConfigDwords(location, header, kHeaderDwords);
  key = {static_cast<std::uint16_t>(header[0]), static_cast<std::uint16_t>(header[0] >> 16),
         static_cast<std::uint16_t>(header[11]), static_cast<std::uint16_t>(header[11] >> 16),
         static_cast<std::uint8_t>(header[2])};
  HwlFreeMemory(header, __FILE__, __LINE__);
  return key;
}

// Copies as much of `text` as fits in `size` characters, always terminated.
void CopyTerminated(char* buffer, std::uint32_t size, const char* text) {
  if (size == 0) return;
  const std::size_t length = std::strlen(text);
  const std::size_t count = length < size ? length : size - 1;
  std::memcpy(buffer, text, count);
  buffer[count] = '\0';
}

// What a flash read answers when no part is fitted. One switch: a flash read
// asks this for every byte.
bool FlashIdMeansNoFlash(std::uint16_t id) {
  switch (id) {
    case 0x0000:
    case 0x9090:
    case 0x9292:
    case 0xE700:
    case 0xFFFF:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* HwlFindDeviceName(const HwlDeviceNameKey* key, std::uint32_t* length, const HwlDeviceNameEntry* table,
                              std::uint32_t rows) {
  if (key == nullptr || table == nullptr || rows == 0) return nullptr;
  const HwlDeviceNameEntry* found = &table[rows - 1];
  for (std::uint32_t row = 0; row < rows; ++row) {
    if (Matches(table[row], *key)) {
      found = &table[row];
      break;
    }
  }
  if (found->Name == nullptr) return nullptr;
  if (length != nullptr) *length = static_cast<std::uint32_t>(std::strlen(found->Name));
  return found->Name;
}

HWL_STATUS HwlGetDeviceNameFromTable(const HWL_DEVICE_LOCATION* location, char* buffer, std::uint32_t* length,
                                     const HwlDeviceNameEntry* table, std::uint32_t rows) {
  if (location == nullptr || buffer == nullptr || length == nullptr || table == nullptr || rows == 0) {
    return HWL_INVALID_PARAMETER;
  }
  const HwlDeviceNameKey key = GatherKey(location);
  std::uint32_t name_length = 0;
  const char* name = HwlFindDeviceName(&key, &name_length, table, rows);
  if (name == nullptr) name = "";

  const std::uint32_t size = *length;
  *length = name_length;
  // A buffer of no characters has no room even for the terminator.
  if (size == 0) return HwlStatus(kHwlNotEnoughSpace);
  buffer[0] = '\0';
  const std::uint32_t count = name_length + 1 < size ? name_length + 1 : size;
  std::memcpy(buffer, name, count);
  buffer[size - 1] = '\0';
  return size < name_length + 1 ? HwlStatus(kHwlNotEnoughSpace) : HWL_SUCCESS;
}

HWL_STATUS HwlGetDeviceNameForLocation(const HWL_DEVICE_LOCATION* location, char* buffer, std::uint32_t* length) {
  if (location == nullptr || buffer == nullptr || length == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t slot = 0;
  if (HwlFindModuleForDevice(location, &slot)) return _HwlModuleGetDeviceName(location, buffer, length, slot);
  return HwlGetDeviceNameFromTable(location, buffer, length, kHwlGenericDeviceNames, kHwlGenericDeviceNameRows);
}

HWL_STATUS HwlGetDeviceNameForDeviceRecord(const HWL_DEVICE* device, char* buffer, std::uint32_t* length) {
  if (device == nullptr || buffer == nullptr || length == nullptr) return HWL_INVALID_PARAMETER;
  PCI_DEVICE image;
  // It always builds the image.
  (void)HwlDeviceToPciDevice(device, &image);
  HWL_DEVICE_LOCATION location{};
  // Without a listed function to name, an all-zero location would name
  // whatever sits at bus 0, device 0.
  const HWL_STATUS status = HwlFindDeviceLocation(&image, &location);
  if (status != HWL_SUCCESS) {
    if (*length != 0) buffer[0] = '\0';
    return status;
  }
  return HwlGetDeviceNameForLocation(&location, buffer, length);
}

HWL_STATUS HwlGetAdapterName(HwlAdapter* handle, char* buffer, std::uint32_t* length) {
  if (handle == nullptr || buffer == nullptr || length == nullptr) return HWL_INVALID_PARAMETER;
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t size = *length;
  const HWL_STATUS status = HwlGetDeviceNameForLocation(&handle->Location, buffer, length);
  if (status != HWL_SUCCESS) return status;

  if (handle->VendorId != kOverrideVendorId || handle->DeviceId != kOverrideDeviceId ||
      handle->SubsystemVendorId != kOverrideSubsystemVendorId || handle->SubsystemId != kOverrideSubsystemId ||
      (handle->InitFlags & HWL_INIT_EEPROM) == 0) {
    return status;
  }
  std::uint16_t word = 0;
  if (HwlReadEeprom16(handle, kOverrideEepromWord, &word) != HWL_SUCCESS) word = 0;
  if ((word & kSinglePortBit) == 0) CopyTerminated(buffer, size, kOverrideName);
  return status;
}

// ---- flash-part names --------------------------------------------------------------------
HWL_STATUS HwlGetFlashPartNameForId(std::uint16_t id, const char** name) {
  if (name != nullptr) *name = nullptr;
  if (FlashIdMeansNoFlash(id)) return HwlStatus(kHwlFlashDoesNotExist);
  if (name != nullptr) {
    const HwlSpiFlashPart* part = nullptr;
    _HwlFindSpiFlashPart(&id, &part);  // an unlisted ID finds the generic row
    *name = part->Name;
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetFlashName(HwlAdapter* handle, char* buffer, std::uint32_t* length) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (buffer == nullptr || length == nullptr) return HWL_INVALID_PARAMETER;
  const auto entry = handle->Operations.GetFlashPartName;
  if (entry != nullptr) {
    const HWL_STATUS status = entry(handle, buffer, length);
    if (status != HwlStatus(kHwlNotImplemented)) return status;
  }

  std::uint16_t id = 0;
  const char* name = nullptr;
  HWL_STATUS status = HwlGetFlashId(handle, &id);
  if (status == HWL_SUCCESS) {
    const HwlFlashInfo& info = handle->FlashInfo;
    if (info.SerialIdentified != 0) {
      name = info.Part.Name;
      if (name == nullptr) status = HwlStatus(kHwlFlashDoesNotExist);
    } else {
      status = HwlGetFlashPartNameForId(id, &name);
    }
  }

  const std::uint32_t size = *length;
  if (status == HWL_SUCCESS) {
    const auto name_length = static_cast<std::uint32_t>(std::strlen(name));
    *length = name_length;
    CopyTerminated(buffer, size, name);
    return size < name_length + 1 ? HwlStatus(kHwlNotEnoughSpace) : HWL_SUCCESS;
  }
  if (status == HwlStatus(kHwlFlashDoesNotExist)) {
    CopyTerminated(buffer, size, "No FLASH");
  } else if (status == HwlStatus(kHwlFlashIdIsUnknown)) {
    char text[16];
    std::snprintf(text, sizeof(text), "Unknown [%-4.4X]", static_cast<unsigned>(id));
    CopyTerminated(buffer, size, text);
  }
  return status;
}
