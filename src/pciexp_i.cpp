// PCI Express services: the bridge above a device and its hot-plug slot,
// the slot's registers and power, the configuration store that carries a
// function's space across a power cycle, and Max Payload Size alignment.
#include <cstring>
#include <optional>

#include "hwl_internal.h"
#include "hwl_device.h"
#include "hwl_pci.h"
#include "hwl_pciexp.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kExpressTrace = 0x400000;
constexpr std::uint32_t kConfigDwords = 1024;
constexpr std::uint32_t kConfigBytes = 4096;
constexpr std::uint32_t kHeaderDwords = 64;
constexpr std::uint32_t kMultiFunction = 0x00800000;  // header type bit 7, in dword 3
constexpr std::uint8_t kBridgeClass = 0x06;
constexpr std::uint32_t kFunctionBits = 0x7u << 13;
// Walks up the topology end after this many bridges: more than any bus
// numbering allows, so only a topology that points back into itself meets it.
constexpr int kMaxDepth = 256;

struct StoreEntry {
  HWL_DEVICE_LOCATION location;
  std::uint32_t data[kConfigDwords];
};

StoreEntry gPciExpConfigStore[HWL_PCIEXP_STORE_ENTRIES];
HWL_DEVICE_LOCATION gPowerCycleList[HWL_PCIEXP_STORE_ENTRIES];
std::uint32_t gPowerCycleCount = 0;

// An entry holds a function while the first dword of its data is set.
bool IsUsed(const StoreEntry& entry) { return entry.data[0] != 0; }

bool SameFunction(const HWL_DEVICE_LOCATION& a, const HWL_DEVICE_LOCATION& b) {
  return (a.packed & 0xFFFF) == (b.packed & 0xFFFF);
}

std::uint32_t BusOf(std::uint32_t packed) { return packed & 0xFF; }
std::uint32_t DeviceOf(std::uint32_t packed) { return (packed >> 8) & 0x1F; }
std::uint32_t FunctionOf(std::uint32_t packed) { return (packed >> 13) & 0x7; }

HWL_DEVICE_LOCATION PackedOnly(std::uint32_t packed) {
  HWL_DEVICE_LOCATION location{};
  location.packed = packed;
  return location;
}

// Another function of the same device: only its packed word, as the
// location's text names the function it came with.
HWL_DEVICE_LOCATION OtherFunction(const HWL_DEVICE_LOCATION& location, std::uint32_t function) {
  if (FunctionOf(location.packed) == function) return location;
  return PackedOnly((location.packed & ~kFunctionBits) | function << 13);
}

[[nodiscard]] HWL_STATUS ReadRegisters(const HWL_DEVICE_LOCATION& bridge, std::uint32_t offset,
                                       HWL_PCIEXP_CAP_REGS* registers) {
  return HwlReadPciExBytes(&bridge, offset, sizeof(*registers), registers);
}

// The whole set goes back as read: the status registers among it receive
// the values just read.
[[nodiscard]] HWL_STATUS WriteRegisters(const HWL_DEVICE_LOCATION& bridge, std::uint32_t offset,
                                        const HWL_PCIEXP_CAP_REGS& registers) {
  return HwlWritePciExBytes(&bridge, offset, &registers, sizeof(registers));
}

void AppendToPowerCycleList(const HWL_DEVICE_LOCATION& location) {
  if (gPowerCycleCount < HWL_PCIEXP_STORE_ENTRIES) gPowerCycleList[gPowerCycleCount++] = location;
}

struct Slot {
  HWL_DEVICE_LOCATION bridge;
  HWL_PCIEXP_CAP_REGS registers;
  std::uint32_t offset;
};

// The first hot-plug capable bridge above the device; with `save`, the
// configuration of the device and of every bridge passed on the way is
// stored and listed for power-on.
[[nodiscard]] HWL_STATUS FindHotPlugSlot(const HWL_DEVICE_LOCATION& location, bool save, Slot* slot) {
  HWL_DEVICE_LOCATION current = location;
  HWL_STATUS status = HWL_SUCCESS;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    HWL_DEVICE_LOCATION bridge{};
    status = HwlFindUpstreamBridge(&current, &bridge);
    if (status != HWL_SUCCESS) break;
    if (save) {
      // A function that could not be stored stops the restore at it, which says so.
      (void)_HwlStoreConfigSpace(&current);
      AppendToPowerCycleList(current);
    }
    std::uint32_t offset = 0;
    if (HwlFindPciCapability(&bridge, HWL_PCI_CAPABILITY_EXPRESS, &offset) != HWL_SUCCESS) {
      current = bridge;
      continue;
    }
    status = ReadRegisters(bridge, offset, &slot->registers);
    if (status != HWL_SUCCESS) break;
    if ((slot->registers.slot_capabilities & HWL_PCIEXP_SLOT_HOT_PLUG_CAPABLE) != 0) {
      slot->bridge = bridge;
      slot->offset = offset;
      return HWL_SUCCESS;
    }
    current = bridge;
  }
  gPowerCycleCount = 0;
  return status != HWL_SUCCESS ? status : HwlStatus(kHwlPciCapabilityNotFound);
}

[[nodiscard]] HWL_STATUS StoreFunction(const HWL_DEVICE_LOCATION& location) {
  const std::int32_t index = HwlFindStorageForConfigSpace(&location, nullptr);
  HwlDebugPrint(kExpressTrace, "Index returned from HwlFindStorageForConfigSpace %d\n", static_cast<int>(index));
  if (index < 0) return HwlStatus(kHwlNotEnoughSpace);
  StoreEntry& entry = gPciExpConfigStore[index];
  const HWL_STATUS status = hwlgetPciExdevInfo(&location, entry.data, kConfigDwords);
  entry.location = location;
  HwlDebugPrint(kExpressTrace, "Status returned from hwlgetPciExdevInfo %d\n", static_cast<int>(status));
  // A space read only in part is no copy to restore: the entry stays free.
  if (status != HWL_SUCCESS) entry.data[0] = 0;
  return status;
}

[[nodiscard]] HWL_STATUS WriteBackEntry(const HWL_DEVICE_LOCATION& location, const StoreEntry& entry) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry.data);
  HwlDebugPrint(kExpressTrace, "about to write vendor id %x%x, device id %x%x\n", bytes[0], bytes[1], bytes[2],
                bytes[3]);
  return HwlWritePciExBytes(&location, 0, entry.data, kConfigBytes);
}

// The dword holding device control and device status of a function's
// PCI Express capability, and its index. 0 with `found` false when the
// function has no such capability.
[[nodiscard]] HWL_STATUS DeviceControlOf(const HWL_DEVICE_LOCATION& location, const char* read_error,
                                         const char* capability_error, bool* found, std::uint32_t* index,
                                         std::uint32_t* value) {
  *found = false;
  std::uint32_t dwords[kHeaderDwords] = {};
  const HWL_STATUS status = hwlgetPciExdevInfo(&location, dwords, kHeaderDwords);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kExpressTrace, "%s", read_error);
    return status;
  }
  PCI_DEVICE image{};
  std::memcpy(image.bytes, dwords, sizeof(image.bytes));
  std::uint32_t offset = 0;
  const bool has_capability = HwlFindCapabilityInConfigImage(&image, HWL_PCI_CAPABILITY_EXPRESS, &offset) != nullptr;
  // Device control must lie within the header read.
  if (!has_capability || offset / 4 + 2 >= kHeaderDwords) {
    HwlDebugPrint(kExpressTrace, "%s", capability_error);
    return HWL_SUCCESS;
  }
  *found = true;
  *index = offset / 4 + 2;
  *value = dwords[*index];
  return HWL_SUCCESS;
}

}  // namespace

// ---- the topology ---------------------------------------------------------------------------

HWL_STATUS HwlFindUpstreamBridge(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* bridge) {
  if (location == nullptr || bridge == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS none = HwlStatus(kHwlInvalidPciSlot);
  const std::uint32_t count = HwlGetDeviceCount();
  if (count == 0 || count > 0xFFFFFFFFu / sizeof(HWL_DEVICE_LOCATION)) return none;
  auto* locations = static_cast<HWL_DEVICE_LOCATION*>(
      HwlAllocateMemory(count * static_cast<std::uint32_t>(sizeof(HWL_DEVICE_LOCATION)), __FILE__, __LINE__));
  if (locations == nullptr) return none;
  std::uint32_t listed = count;
  if (HwlGetDeviceLocations(locations, &listed) != HWL_SUCCESS || listed > count) listed = 0;

  HWL_STATUS result = none;
  const std::uint32_t bus = BusOf(location->packed);
  for (std::uint32_t i = 0; i < listed; ++i) {
    const HWL_DEVICE_LOCATION& candidate = locations[i];
    std::uint32_t dwords[kHeaderDwords] = {};
    if (HwlReadPciConfigDwords(&candidate, dwords, kHeaderDwords) != HWL_SUCCESS) continue;
    const std::uint8_t base_class = static_cast<std::uint8_t>(dwords[2] >> 24);
    const std::uint8_t secondary = static_cast<std::uint8_t>(dwords[6] >> 8);
    if (base_class != kBridgeClass) continue;
    if (HwlFindPciCapability(&candidate, HWL_PCI_CAPABILITY_EXPRESS, nullptr) != HWL_SUCCESS) continue;
    HwlDebugPrint(kExpressTrace, "%d.%d.%d has PCI Express Capability\n", static_cast<int>(BusOf(candidate.packed)),
                  static_cast<int>(DeviceOf(candidate.packed)), static_cast<int>(FunctionOf(candidate.packed)));
    if (secondary != bus) continue;
    *bridge = candidate;
    result = HWL_SUCCESS;
    break;
  }
  HwlFreeMemory(locations, __FILE__, __LINE__);
  return result;
}

HWL_STATUS HwlFindVirtualBridgeAssociatedWithTheSlot(const HWL_DEVICE_LOCATION* location, std::uint32_t* bridge) {
  HwlDebugPrint(kExpressTrace, " FUNC: HwlFindVirtualBridgeAssociatedWithTheSlot \n");
  if (location == nullptr || bridge == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t device_bus = BusOf(location->packed);
  for (std::uint32_t bus = device_bus + 1; bus-- > 0;) {
    for (std::uint32_t device = 0; device < 32; ++device) {
      for (std::uint32_t function = 0; function < 8; ++function) {
        const std::uint32_t packed = bus | device << 8 | function << 13;
        const HWL_DEVICE_LOCATION candidate = PackedOnly(packed);
        std::uint32_t dwords[16] = {};
        if (hwlgetPciExdevInfo(&candidate, dwords, 16) != HWL_SUCCESS) continue;
        const std::uint32_t vendor = dwords[0] & 0xFFFF;
        const std::uint32_t device_id = dwords[0] >> 16;
        const std::uint32_t header_type = (dwords[3] >> 16) & 0xF;
        const std::uint32_t secondary = (dwords[6] >> 8) & 0xFF;
        if (vendor == 0xFFFF || device_id == 0xFFFF || header_type != 1 || secondary != device_bus) continue;
        HwlDebugPrint(kExpressTrace, "The Viryual Bridge  Bus %x, Dev %x and Function %x\n", bus, device, function);
        *bridge = (*bridge & 0xFFFF0000u) | packed;
        return HWL_SUCCESS;
      }
    }
  }
  return HwlStatus(kHwlNotAValidPciSlot);
}

HWL_STATUS HwlGetPciExpCapRegSetOfVBridge(const HWL_DEVICE_LOCATION* location, std::uint8_t skip_check,
                                          HWL_PCIEXP_CAP_REGS* registers, std::uint32_t* bridge,
                                          std::uint32_t* capability) {
  HwlDebugPrint(kExpressTrace, " FUNC: HwlGetPciExpCapRegSetOfVBridge \n");
  if (location == nullptr || registers == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = HWL_SUCCESS;
  if (skip_check == 0) {
    status = HwlIsPciExpressDevice(location);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kExpressTrace, "Adapter at %d.%d.%d not PCI Express Capable\n",
                    static_cast<int>(BusOf(location->packed)), static_cast<int>(DeviceOf(location->packed)),
                    static_cast<int>(FunctionOf(location->packed)));
      return status;
    }
  }
  std::uint32_t word = 0;
  status = HwlFindVirtualBridgeAssociatedWithTheSlot(location, &word);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kExpressTrace, "Could not find Virtual Bridge associated with slot\n");
    return status;
  }
  if (bridge != nullptr) *bridge = word;
  const HWL_DEVICE_LOCATION found = PackedOnly(word);
  std::uint32_t offset = 0;
  status = HwlFindPciCapability(&found, HWL_PCI_CAPABILITY_EXPRESS, &offset);
  if (status != HWL_SUCCESS) return status;
  status = ReadRegisters(found, offset, registers);
  if (status != HWL_SUCCESS) return status;
  if (capability != nullptr) *capability = offset;
  return HWL_SUCCESS;
}

// ---- the slot -------------------------------------------------------------------------------

bool HwlIsCardPresent(const HWL_DEVICE_LOCATION* location) {
  HWL_PCIEXP_CAP_REGS registers{};
  if (HwlGetPciExpCapRegSetOfVBridge(location, 0, &registers, nullptr, nullptr) != HWL_SUCCESS) return false;
  return (registers.slot_status & HWL_PCIEXP_SLOT_PRESENCE) != 0;
}

bool HwlIsHotplugCapable(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* bridge) {
  if (location == nullptr) return false;
  // The test is of the device's own slot at every step of the walk; it is
  // made once and the walk only moves the bridge handed out.
  std::optional<bool> capable;
  HWL_DEVICE_LOCATION current = *location;
  for (int depth = 0; depth < kMaxDepth && BusOf(current.packed) != 0; ++depth) {
    HWL_DEVICE_LOCATION upstream{};
    if (HwlFindUpstreamBridge(&current, &upstream) != HWL_SUCCESS) return false;
    if (bridge != nullptr) *bridge = upstream;
    if (!capable) {
      HWL_PCIEXP_CAP_REGS registers{};
      capable = HwlGetPciExpCapRegSetOfVBridge(location, 0, &registers, nullptr, nullptr) == HWL_SUCCESS &&
                (registers.slot_capabilities & HWL_PCIEXP_SLOT_HOT_PLUG_CAPABLE) != 0;
    }
    if (*capable) return true;
    current = upstream;
  }
  return false;
}

std::uint32_t HwlGetPhysicalSlotNumber(const HWL_DEVICE_LOCATION* location) {
  HWL_PCIEXP_CAP_REGS registers{};
  if (HwlGetPciExpCapRegSetOfVBridge(location, 0, &registers, nullptr, nullptr) != HWL_SUCCESS) return 0xFFFFFFFFu;
  return registers.slot_capabilities >> HWL_PCIEXP_SLOT_NUMBER_SHIFT;
}

HWL_STATUS HwlFlashSlotLeds(const HWL_DEVICE_LOCATION* location) {
  HWL_PCIEXP_CAP_REGS registers{};
  std::uint32_t word = 0;
  std::uint32_t offset = 0;
  HWL_STATUS status = HwlGetPciExpCapRegSetOfVBridge(location, 0, &registers, &word, &offset);
  if (status != HWL_SUCCESS) return status;
  if ((registers.slot_capabilities & HWL_PCIEXP_SLOT_INDICATOR) == 0) return HwlStatus(kHwlNotImplemented);
  const HWL_DEVICE_LOCATION bridge = PackedOnly(word);
  registers.slot_control = static_cast<std::uint16_t>((registers.slot_control & ~HWL_PCIEXP_SLOT_INDICATOR_MASK) |
                                                      HWL_PCIEXP_SLOT_INDICATOR_BLINK);
  status = WriteRegisters(bridge, offset, registers);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(10000);
  registers.slot_control = static_cast<std::uint16_t>((registers.slot_control & ~HWL_PCIEXP_SLOT_INDICATOR_MASK) |
                                                      HWL_PCIEXP_SLOT_INDICATOR_OFF);
  return WriteRegisters(bridge, offset, registers);
}

HWL_STATUS HwlInitHotPlug(const HWL_DEVICE_LOCATION* bridge) {
  HwlDebugPrint(kExpressTrace, " FUNC: HwlInitHotPlug \n");
  if (bridge == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t offset = 0;
  HWL_STATUS status = HwlFindPciCapability(bridge, HWL_PCI_CAPABILITY_EXPRESS, &offset);
  if (status != HWL_SUCCESS) return status;
  HWL_PCIEXP_CAP_REGS registers{};
  status = ReadRegisters(*bridge, offset, &registers);
  if (status != HWL_SUCCESS) return status;
  registers.slot_control = static_cast<std::uint16_t>(registers.slot_control & ~HWL_PCIEXP_SLOT_HOT_PLUG_INTERRUPT);
  status = WriteRegisters(*bridge, offset, registers);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(500);
  return HWL_SUCCESS;
}

HWL_STATUS HwlPowerOffSlot(const HWL_DEVICE_LOCATION* location, std::uint8_t save) {
  HwlDebugPrint(kExpressTrace, " FUNC: HwlPowerOffSlot \n");
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  Slot slot{};
  HWL_STATUS status = FindHotPlugSlot(*location, save != 0, &slot);
  if (status != HWL_SUCCESS) return status;
  // A slot whose power cannot be switched is left as it is, its hot-plug
  // interrupt still enabled for the system.
  if ((slot.registers.slot_capabilities & HWL_PCIEXP_SLOT_POWER_CONTROLLER) == 0) {
    HwlDebugPrint(kExpressTrace, "The slot doesnot have Power controller present, cannot switch off power\n");
    return HwlStatus(kHwlNotImplemented);
  }
  HwlDebugPrint(kExpressTrace, "we need to turn off hotplug interrupt, since the card is hotplug capable\n");
  status = HwlInitHotPlug(&slot.bridge);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kExpressTrace, "Found Virtual bridge\n");
  // Read again: the set read before would write the interrupt enable back.
  status = ReadRegisters(slot.bridge, slot.offset, &slot.registers);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kExpressTrace, (slot.registers.slot_control & HWL_PCIEXP_SLOT_POWER_OFF) != 0
                                   ? "power is already off\n"
                                   : "power is on!!!!!\n");
  slot.registers.slot_control = static_cast<std::uint16_t>(slot.registers.slot_control | HWL_PCIEXP_SLOT_POWER_OFF);
  status = WriteRegisters(slot.bridge, slot.offset, slot.registers);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kExpressTrace, "Wrote 1 to turn off power\n");
  HwlDelayMilliseconds(200);
  status = ReadRegisters(slot.bridge, slot.offset, &slot.registers);
  if (status != HWL_SUCCESS) return status;
  if ((slot.registers.slot_control & HWL_PCIEXP_SLOT_POWER_OFF) != 0) return HWL_SUCCESS;
  HwlDebugPrint(kExpressTrace, "power is still on!!!!!\n");
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlPowerOnSlot(const HWL_DEVICE_LOCATION* location, std::uint8_t restore) {
  HwlDebugPrint(kExpressTrace, " FUNC: HwlPowerOnSlot \n");
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  Slot slot{};
  HWL_STATUS status = FindHotPlugSlot(*location, false, &slot);
  if (status != HWL_SUCCESS) return status;
  slot.registers.slot_control = static_cast<std::uint16_t>(slot.registers.slot_control & ~HWL_PCIEXP_SLOT_POWER_OFF);
  status = WriteRegisters(slot.bridge, slot.offset, slot.registers);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(1000);
  HwlDebugPrint(kExpressTrace, "Wrote 0 to turn on power\n");
  status = ReadRegisters(slot.bridge, slot.offset, &slot.registers);
  if (status != HWL_SUCCESS) return status;
  if ((slot.registers.slot_control & HWL_PCIEXP_SLOT_POWER_OFF) != 0) {
    HwlDebugPrint(kExpressTrace, "power is still off!!!!!\n");
    return HwlStatus(kHwlNotImplemented);
  }
  HwlDebugPrint(kExpressTrace, "power is back and on\n");
  if (restore == 0) return HWL_SUCCESS;
  while (gPowerCycleCount > 0) {
    const HWL_DEVICE_LOCATION saved = gPowerCycleList[gPowerCycleCount - 1];
    status = _HwlRestoreConfigSpace(&saved);
    HwlDebugPrint(kExpressTrace, "Status from restore config space %d\n", static_cast<int>(status));
    // A configuration that did not go back is no success of the power-on.
    if (status != HWL_SUCCESS) return status;
    HwlDelayMilliseconds(1000);
    --gPowerCycleCount;
  }
  return HWL_SUCCESS;
}

// ---- the configuration store ------------------------------------------------------------

std::int32_t HwlFindStorageForConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint8_t* is_new) {
  HwlDebugPrint(kExpressTrace, " FUNC: HwlFindStorageForConfigSpace \n");
  if (location == nullptr) return -1;
  std::int32_t index = -1;
  std::uint8_t fresh = 0;
  // Only entries in use can match: a free entry's zeroed location would
  // otherwise stand for function 0:0.0.
  for (std::uint32_t i = 0; i < HWL_PCIEXP_STORE_ENTRIES; ++i) {
    if (IsUsed(gPciExpConfigStore[i]) && SameFunction(gPciExpConfigStore[i].location, *location)) {
      HwlDebugPrint(kExpressTrace, "found a match in PciExpConfigStore\n");
      index = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (index < 0) {
    HwlDebugPrint(kExpressTrace, "Now we will try to find an empty spot in PciExpConfigStore\n");
    for (std::uint32_t i = 0; i < HWL_PCIEXP_STORE_ENTRIES; ++i) {
      if (!IsUsed(gPciExpConfigStore[i])) {
        index = static_cast<std::int32_t>(i);
        fresh = 1;
        break;
      }
    }
  }
  HwlDebugPrint(kExpressTrace, "Index at the end of HwlfindStorageForConfigSpace %d\n", static_cast<int>(index));
  if (is_new != nullptr) *is_new = fresh;
  return index;
}

bool HwlIsMultiFunctionDevice(const HWL_DEVICE_LOCATION* location) {
  std::uint32_t header = 0;
  if (HwlReadPciExDword(location, 3, &header) != HWL_SUCCESS) return false;
  // All ones is no function, not a multi-function one.
  return header != 0xFFFFFFFFu && (header & kMultiFunction) != 0;
}

HWL_STATUS _HwlStoreConfigSpace(const HWL_DEVICE_LOCATION* location) {
  HwlDebugPrint(kExpressTrace, " FUNC: _HwlStoreConfigSpace \n");
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  if (!HwlIsMultiFunctionDevice(location)) return StoreFunction(*location);
  HwlDebugPrint(kExpressTrace, "Multiport adapter\n");
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t function = 0; function < 8; ++function) {
    const HWL_DEVICE_LOCATION other = OtherFunction(*location, function);
    std::uint32_t first = 0;
    if (HwlReadPciExDword(&other, 0, &first) != HWL_SUCCESS || first == 0xFFFFFFFFu) continue;
    HwlDebugPrint(kExpressTrace, "Function %d is implemented\n", static_cast<int>(function));
    status = StoreFunction(other);
  }
  return status;
}

HWL_STATUS _HwlRestoreConfigSpace(const HWL_DEVICE_LOCATION* location) {
  HwlDebugPrint(kExpressTrace, " FUNC: _HwlRestoreConfigSpace \n");
  std::uint8_t fresh = 0;
  const std::int32_t index = HwlFindStorageForConfigSpace(location, &fresh);
  if (index < 0 || fresh != 0) {
    HwlDebugPrint(kExpressTrace, "The Config space is missing in the store, cannot be restored\n");
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  HWL_STATUS status = WriteBackEntry(*location, gPciExpConfigStore[index]);
  if (!HwlIsMultiFunctionDevice(location)) return status;
  HwlDebugPrint(kExpressTrace, "Multiport device, need to write back config for all other functions !!\n");
  for (std::uint32_t function = 0; function < 8; ++function) {
    if (function == FunctionOf(location->packed)) {
      HwlDebugPrint(kExpressTrace, "skipping the original function this time");
      continue;
    }
    const HWL_DEVICE_LOCATION other = OtherFunction(*location, function);
    std::uint8_t other_fresh = 0;
    const std::int32_t other_index = HwlFindStorageForConfigSpace(&other, &other_fresh);
    if (other_index < 0 || other_fresh != 0) continue;
    status = WriteBackEntry(other, gPciExpConfigStore[other_index]);
  }
  return status;
}

void HwlClearPciExpConfigStore() {
  std::memset(gPciExpConfigStore, 0, sizeof(gPciExpConfigStore));
  std::memset(gPowerCycleList, 0, sizeof(gPowerCycleList));
  gPowerCycleCount = 0;
}

// ---- Max Payload Size ------------------------------------------------------------------------

HWL_STATUS HwlAlignPciExpressMaxPayloadSize(const HWL_DEVICE_LOCATION* location) {
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  HWL_DEVICE_LOCATION bridge{};
  HWL_STATUS status = HwlFindUpstreamBridge(location, &bridge);
  if (status != HWL_SUCCESS) return status;

  bool found = false;
  std::uint32_t device_index = 0, device_control = 0;
  status = DeviceControlOf(*location, "PCIe Init Error: cannot get PCI device information\n",
                           "PCIe Init Error: cannot get PCI capability structure\n", &found, &device_index,
                           &device_control);
  if (status != HWL_SUCCESS || !found) return status;
  std::uint32_t bridge_index = 0, bridge_control = 0;
  status = DeviceControlOf(bridge, "PCIe Init Error: cannot get Bridge device information\n",
                           "PCIe Init Error: cannot get Bridge capability structure\n", &found, &bridge_index,
                           &bridge_control);
  if (status != HWL_SUCCESS || !found) return status;

  const std::uint32_t device_size = device_control & HWL_PCIEXP_MAX_PAYLOAD_MASK;
  const std::uint32_t bridge_size = bridge_control & HWL_PCIEXP_MAX_PAYLOAD_MASK;
  // The dword goes back whole: device status receives the value just read.
  constexpr std::uint32_t kOthers = ~std::uint32_t{HWL_PCIEXP_MAX_PAYLOAD_MASK};
  if (device_size > bridge_size) {
    return HwlWritePciExDword(location, device_index, (device_control & kOthers) | bridge_size);
  }
  if (bridge_size > device_size) {
    return HwlWritePciExDword(&bridge, bridge_index, (bridge_control & kOthers) | device_size);
  }
  return HWL_SUCCESS;
}
