// The module registry: ten slots searched in number order, each offering the
// seven operations of a module descriptor, built from the record of the
// module in the slot (its family's device test, initialisations,
// virtual-function record and name table). Which module sits in which slot
// is the registry table's (kHwlBuiltInModules) business, not the core's.
#include <array>
#include <cstring>
#include <utility>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"

const std::uint32_t kHwlModuleValiditySignatures[HWL_MODULE_COUNT] = {
    0x0F747F32, 0x185683FE, 0x20594FCA, 0x30B5784B, 0x4EFEBBF2,
    0x5CC59982, 0x6EFF472F, 0x747562FA, 0x888594FF, 0x9ACA3101,
};

namespace {

// What tests put in a slot in place of the built-in module; null: the
// built-in one.
const HwlModuleFamily* gInstalled[HWL_MODULE_COUNT] = {};

const HwlModuleFamily* SlotFamily(std::uint32_t slot) {
  return gInstalled[slot] != nullptr ? gInstalled[slot] : kHwlBuiltInModules[slot];
}

// ---- the operations of a slot that holds a module -------------------------------
bool IsVirtualFunctionLocation(const HWL_DEVICE_LOCATION* location) {
  std::uint8_t flag = 0;
  std::memcpy(&flag, reinterpret_cast<const std::uint8_t*>(location) + HWL_LOCATION_VF_FLAG_OFFSET, 1);
  return flag == 1;
}

std::uint16_t VirtualFunctionKind(const HWL_DEVICE_LOCATION* location) {
  std::uint16_t kind = 0;
  std::memcpy(&kind, reinterpret_cast<const std::uint8_t*>(location) + HWL_LOCATION_VF_MODULE_OFFSET, 2);
  return kind;
}

bool FamilyIsDeviceSupported(const HwlModuleFamily& family, const HWL_DEVICE_LOCATION* location) {
  if (location == nullptr) return false;
  // The gigabit module takes its own virtual functions by their kind alone.
  const bool kind_decides = family.accepts_kind0_virtual_functions && IsVirtualFunctionLocation(location);
  auto* device = static_cast<HWL_DEVICE*>(HwlAllocateMemory(sizeof(HWL_DEVICE), __FILE__, __LINE__));
  auto* image = static_cast<PCI_DEVICE*>(HwlAllocateMemory(sizeof(PCI_DEVICE), __FILE__, __LINE__));
  bool supported = false;
  if (device != nullptr && image != nullptr) {
    if (!HwlIsOsDeviceLocation(location)) {
      // A read that fails leaves the image blank, which no family test accepts.
      (void)HwlReadPciConfigDwords(location, reinterpret_cast<std::uint32_t*>(image->bytes), 16);
    } else if (!kind_decides) {
      // An unread record stays blank and gives a blank image, which no family test accepts.
      (void)HwlGetDeviceInformation(*location, device);
      (void)HwlGetPciDevice(device, image);
    }
    supported = kind_decides ? VirtualFunctionKind(location) == 0 : family.is_image_supported(image);
  }
  HwlFreeMemory(image, __FILE__, __LINE__);
  HwlFreeMemory(device, __FILE__, __LINE__);
  return supported;
}

[[nodiscard]] HWL_STATUS FamilyInitializeAdapter(const HwlModuleFamily& family, HWL_DEVICE_LOCATION location,
                                                 HWL_DEVICE* device, HwlAdapter** handle, std::uint32_t init_flags) {
  if (!FamilyIsDeviceSupported(family, &location)) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
  if (family.is_virtual_function != nullptr && family.initialize_virtual != nullptr &&
      family.is_virtual_function(&location)) {
    return family.initialize_virtual(location, device, handle, init_flags);
  }
  return family.initialize(location, device, handle, init_flags);
}

[[nodiscard]] HWL_STATUS FamilyGetDeviceName(const HwlModuleFamily& family, const HWL_DEVICE_LOCATION* location,
                                             char* buffer, std::uint32_t* length) {
  if (!FamilyIsDeviceSupported(family, location)) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
  return HwlGetDeviceNameFromTable(location, buffer, length, family.names, family.name_rows);
}

// The seven operations of slot `Slot`, dispatching to the module it holds.
template <std::uint32_t Slot>
struct SlotOperations {
  static bool IsDeviceSupported(const HWL_DEVICE_LOCATION* location) {
    const HwlModuleFamily* family = SlotFamily(Slot);
    return family != nullptr && FamilyIsDeviceSupported(*family, location);
  }
  static HWL_STATUS InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                      std::uint32_t init_flags) {
    const HwlModuleFamily* family = SlotFamily(Slot);
    if (family == nullptr) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
    return FamilyInitializeAdapter(*family, location, device, handle, init_flags);
  }
  static HWL_STATUS GetDeviceName(const HWL_DEVICE_LOCATION* location, char* buffer, std::uint32_t* length) {
    const HwlModuleFamily* family = SlotFamily(Slot);
    if (family == nullptr) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
    return FamilyGetDeviceName(*family, location, buffer, length);
  }
  static bool IsEnabled() { return SlotFamily(Slot) != nullptr; }
  static std::uint32_t GetValiditySignature() {
    const HwlModuleFamily* family = SlotFamily(Slot);
    return family != nullptr ? family->signature : 0;
  }
  static std::uint32_t Notify(std::uint32_t, std::uint32_t) { return 0; }
  static HWL_STATUS GetVirtualDeviceInformation(HWL_DEVICE_LOCATION location, HWL_DEVICE* device) {
    const HwlModuleFamily* family = SlotFamily(Slot);
    if (family == nullptr || family->virtual_device_information == nullptr) return 0;
    return family->virtual_device_information(location, device);
  }
  static constexpr HwlModuleDescriptor kDescriptor = {IsDeviceSupported, InitializeAdapter,           GetDeviceName,
                                                      IsEnabled,         GetValiditySignature,        Notify,
                                                      GetVirtualDeviceInformation};
};

template <std::size_t... Slots>
constexpr auto MakeDescriptors(std::index_sequence<Slots...>) {
  return std::array<const HwlModuleDescriptor*, sizeof...(Slots)>{&SlotOperations<Slots>::kDescriptor...};
}
constexpr auto kDescriptors = MakeDescriptors(std::make_index_sequence<HWL_MODULE_COUNT>{});

}  // namespace

HWL_STATUS _HwlInstallModuleFamily(std::uint32_t slot, const HwlModuleFamily* family) {
  if (slot >= HWL_MODULE_COUNT) return HWL_INVALID_PARAMETER;
  gInstalled[slot] = family;
  return HWL_SUCCESS;
}

// ---- dispatchers ------------------------------------------------------------------
bool _HwlModuleIsDeviceSupported(const HWL_DEVICE_LOCATION* location, std::uint32_t slot) {
  if (slot >= HWL_MODULE_COUNT) return false;
  return kDescriptors[slot]->IsDeviceSupported(location);
}

HWL_STATUS _HwlModuleInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                       std::uint32_t init_flags, std::uint32_t slot) {
  if (slot >= HWL_MODULE_COUNT) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
  if (kDescriptors[slot]->GetValiditySignature() != kHwlModuleValiditySignatures[slot]) {
    return HwlStatus(kHwlModuleDoesNotContainValiditySignature);
  }
  return kDescriptors[slot]->InitializeAdapter(location, device, handle, init_flags);
}

HWL_STATUS _HwlModuleGetDeviceName(const HWL_DEVICE_LOCATION* location, char* buffer, std::uint32_t* length,
                                   std::uint32_t slot) {
  if (slot >= HWL_MODULE_COUNT) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
  return kDescriptors[slot]->GetDeviceName(location, buffer, length);
}

bool _HwlModuleIsEnabled(std::uint32_t slot) { return slot < HWL_MODULE_COUNT && kDescriptors[slot]->IsEnabled(); }

std::uint32_t _HwlModuleGetValiditySignature(std::uint32_t slot) {
  return slot < HWL_MODULE_COUNT ? kDescriptors[slot]->GetValiditySignature() : 0;
}

std::uint32_t _HwlNotifyModules(std::uint32_t first, std::uint32_t second) {
  for (const HwlModuleDescriptor* descriptor : kDescriptors) descriptor->Notify(first, second);
  return 0;
}

HWL_STATUS _HwlModuleGetVirtualDeviceInformation(HWL_DEVICE_LOCATION location, HWL_DEVICE* device) {
  std::uint32_t slot = 0;
  if (!HwlFindModuleForDevice(&location, &slot)) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
  return kDescriptors[slot]->GetVirtualDeviceInformation(location, device);
}

// The direct call of HwlGetDeviceInformation for a virtual-function location
// of kind 0 or 3.
HWL_STATUS HwlModuleVirtualDeviceInformation(std::uint32_t slot, HWL_DEVICE_LOCATION location, HWL_DEVICE* device) {
  if (slot >= HWL_MODULE_COUNT) return HWL_INVALID_PARAMETER;
  return kDescriptors[slot]->GetVirtualDeviceInformation(location, device);
}

// ---- queries -------------------------------------------------------------------------
bool HwlFindModuleForDevice(const HWL_DEVICE_LOCATION* location, std::uint32_t* slot) {
  for (std::uint32_t candidate = 0; candidate < HWL_MODULE_COUNT; ++candidate) {
    if (!_HwlModuleIsDeviceSupported(location, candidate)) continue;
    if (slot != nullptr) *slot = candidate;
    return true;
  }
  return false;
}

bool HwlFindValidModuleForDevice(const HWL_DEVICE_LOCATION* location) {
  for (std::uint32_t slot = 0; slot < HWL_MODULE_COUNT; ++slot) {
    if (_HwlModuleIsDeviceSupported(location, slot) &&
        _HwlModuleGetValiditySignature(slot) == kHwlModuleValiditySignatures[slot]) {
      return true;
    }
  }
  return false;
}

bool HwlIsDeviceSupported(const HWL_DEVICE_LOCATION* location) {
  return location != nullptr && HwlFindModuleForDevice(location, nullptr);
}

std::int32_t HwlGetModuleNumberForLocation(const HWL_DEVICE_LOCATION* location) {
  std::uint32_t slot = 0;
  if (location == nullptr || !HwlFindModuleForDevice(location, &slot)) return -1;
  return static_cast<std::int32_t>(slot);
}

bool HwlIsDeviceRecordSupported(const PCI_DEVICE* image) {
  if (image == nullptr) return false;
  auto* location =
      static_cast<HWL_DEVICE_LOCATION*>(HwlAllocateMemory(sizeof(HWL_DEVICE_LOCATION), __FILE__, __LINE__));
  if (location == nullptr) return false;
  const bool supported = HwlFindDeviceLocation(image, location) == HWL_SUCCESS && HwlIsDeviceSupported(location);
  HwlFreeMemory(location, __FILE__, __LINE__);
  return supported;
}

bool HwlIsListedDeviceId(const PCI_DEVICE* image) {
  // Five of the maker's devices that callers single out.
  static constexpr std::uint16_t kListed[] = {0x7A40, 0x7A41, 0x7A44, 0x7A45, 0x7A48};
  if (image == nullptr) return false;
  const std::uint16_t device_id = static_cast<std::uint16_t>(image->bytes[2] | image->bytes[3] << 8);
  for (std::uint16_t listed : kListed) {
    if (listed == device_id) return true;
  }
  return false;
}
