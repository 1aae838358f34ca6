// The module registry: ten slots searched in number order, each offering the
// seven operations of a module descriptor, built from what the module in the
// slot brings (its family's device test, initialisations, virtual-function
// record and name table).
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

// The families' own device tests claim nothing until their modules join
// the library; their slots are wired all the same.
bool NoFamilyDevice(const PCI_DEVICE*) { return false; }
[[nodiscard]] HWL_STATUS NoFamilyInitialize(HWL_DEVICE_LOCATION, HWL_DEVICE*, HwlAdapter**, std::uint32_t) {
  return HwlStatus(kHwlAdapterInitializationFailed);
}

// The two modules with virtual functions know none yet.
[[nodiscard]] HWL_STATUS NoVirtualDevice(HWL_DEVICE_LOCATION, HWL_DEVICE*) { return HWL_INVALID_PARAMETER; }

constexpr HwlModuleFamily BuiltInFamily(std::uint32_t signature, bool virtual_functions = false,
                                        bool kind0 = false) {
  return {signature, NoFamilyDevice, nullptr, NoFamilyInitialize, nullptr,
          virtual_functions ? NoVirtualDevice : nullptr, kHwlUnknownDeviceName, 1, kind0};
}

// Slots 0 to 6 hold the library's modules (the switch host-interface module
// in slot 6 answers a signature that is not its table entry); 7 to 9 are
// empty.
// The gigabit module's virtual-function opening joins with its
// virtual-function adapter; until then its kind-0 locations open as
// physical ones.
const HwlModuleFamily kBuiltInFamilies[7] = {
    {.signature = 0x0F747F32,
     .is_image_supported = _HwlGbe1IsDeviceSupported,
     .is_virtual_function = _HwlGbe1IsVirtualFunction,
     .initialize = HwlGbe1InitializeAdapter,
     .initialize_virtual = _HwlGbe1VirtInitializeAdapter,
     .virtual_device_information = _HwlGbe1VirtGetDeviceInfoFromSlot,
     .names = kHwlGbe1DeviceNames,
     .name_rows = kHwlGbe1DeviceNameRows,
     .accepts_kind0_virtual_functions = true},
    BuiltInFamily(0x185683FE),
    BuiltInFamily(0x20594FCA),
    BuiltInFamily(0x30B5784B, true),       BuiltInFamily(0x4EFEBBF2), BuiltInFamily(0x5CC59982),
    BuiltInFamily(0xFE9966FE),
};

const HwlModuleFamily* gFamilies[HWL_MODULE_COUNT] = {
    &kBuiltInFamilies[0], &kBuiltInFamilies[1], &kBuiltInFamilies[2], &kBuiltInFamilies[3],
    &kBuiltInFamilies[4], &kBuiltInFamilies[5], &kBuiltInFamilies[6], nullptr, nullptr, nullptr,
};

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
    return gFamilies[Slot] != nullptr && FamilyIsDeviceSupported(*gFamilies[Slot], location);
  }
  static HWL_STATUS InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                      std::uint32_t init_flags) {
    if (gFamilies[Slot] == nullptr) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
    return FamilyInitializeAdapter(*gFamilies[Slot], location, device, handle, init_flags);
  }
  static HWL_STATUS GetDeviceName(const HWL_DEVICE_LOCATION* location, char* buffer, std::uint32_t* length) {
    if (gFamilies[Slot] == nullptr) return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
    return FamilyGetDeviceName(*gFamilies[Slot], location, buffer, length);
  }
  static bool IsEnabled() { return gFamilies[Slot] != nullptr; }
  static std::uint32_t GetValiditySignature() { return gFamilies[Slot] != nullptr ? gFamilies[Slot]->signature : 0; }
  static std::uint32_t Notify(std::uint32_t, std::uint32_t) { return 0; }
  static HWL_STATUS GetVirtualDeviceInformation(HWL_DEVICE_LOCATION location, HWL_DEVICE* device) {
    const HwlModuleFamily* family = gFamilies[Slot];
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
  gFamilies[slot] = family != nullptr ? family : (slot < 7 ? &kBuiltInFamilies[slot] : nullptr);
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
