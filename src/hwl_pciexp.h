// PCI Express services: the bridge above a device, its hot-plug slot, slot
// power with configuration save and restore, Max Payload Size alignment.
#pragma once

#include <cstdint>

#include "hwl.h"

// The first 28 bytes of a PCI Express capability, read and written as one
// range.
#pragma pack(push, 1)
struct HWL_PCIEXP_CAP_REGS {
  std::uint8_t capability_id;
  std::uint8_t next_capability;
  std::uint16_t capabilities;
  std::uint32_t device_capabilities;
  std::uint16_t device_control;  // bits 5-7 Max Payload Size
  std::uint16_t device_status;
  std::uint32_t link_capabilities;
  std::uint16_t link_control;
  std::uint16_t link_status;
  std::uint32_t slot_capabilities;
  std::uint16_t slot_control;
  std::uint16_t slot_status;
};
#pragma pack(pop)
static_assert(sizeof(HWL_PCIEXP_CAP_REGS) == 28);

constexpr std::uint16_t HWL_PCIEXP_MAX_PAYLOAD_MASK = 0x00E0;           // device control
constexpr std::uint32_t HWL_PCIEXP_SLOT_POWER_CONTROLLER = 0x00000002;  // slot capabilities
constexpr std::uint32_t HWL_PCIEXP_SLOT_INDICATOR = 0x00000010;
constexpr std::uint32_t HWL_PCIEXP_SLOT_HOT_PLUG_CAPABLE = 0x00000040;
constexpr std::uint32_t HWL_PCIEXP_SLOT_NUMBER_SHIFT = 19;
constexpr std::uint16_t HWL_PCIEXP_SLOT_HOT_PLUG_INTERRUPT = 0x0020;  // slot control
constexpr std::uint16_t HWL_PCIEXP_SLOT_INDICATOR_MASK = 0x0300;
constexpr std::uint16_t HWL_PCIEXP_SLOT_INDICATOR_BLINK = 0x0200;
constexpr std::uint16_t HWL_PCIEXP_SLOT_INDICATOR_OFF = 0x0300;
constexpr std::uint16_t HWL_PCIEXP_SLOT_POWER_OFF = 0x0400;
constexpr std::uint16_t HWL_PCIEXP_SLOT_PRESENCE = 0x0040;  // slot status
constexpr std::uint32_t HWL_PCIEXP_STORE_ENTRIES = 32;

// The bridge whose secondary bus is the device's bus, among the system's
// functions with a PCI Express capability; 0xC86A4002 when none.
[[nodiscard]] HWL_STATUS HwlFindUpstreamBridge(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* bridge);
// The same by walking buses from the device's down to 0: the bridge's packed
// word (the word's other bits kept); 0xC86A4006 when none.
[[nodiscard]] HWL_STATUS HwlFindVirtualBridgeAssociatedWithTheSlot(const HWL_DEVICE_LOCATION* location,
                                                                   std::uint32_t* bridge);
// The register set of that bridge's PCI Express capability, and where it is.
// Unless `skip_check`, the device must be PCI Express itself.
[[nodiscard]] HWL_STATUS HwlGetPciExpCapRegSetOfVBridge(const HWL_DEVICE_LOCATION* location, std::uint8_t skip_check,
                                                        HWL_PCIEXP_CAP_REGS* registers, std::uint32_t* bridge,
                                                        std::uint32_t* capability);
bool HwlIsCardPresent(const HWL_DEVICE_LOCATION* location);
bool HwlIsHotplugCapable(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* bridge);
// The slot's physical slot number; 0xFFFFFFFF when it cannot be read.
std::uint32_t HwlGetPhysicalSlotNumber(const HWL_DEVICE_LOCATION* location);
// Blinks the slot's indicator for 10 seconds; "Not Implemented" without one.
[[nodiscard]] HWL_STATUS HwlFlashSlotLeds(const HWL_DEVICE_LOCATION* location);
// Powers the hot-plug slot holding the device off, saving the configuration
// of the device and of the functions between it and the slot when asked.
[[nodiscard]] HWL_STATUS HwlPowerOffSlot(const HWL_DEVICE_LOCATION* location, std::uint8_t save);
// Powers it back on and, when asked, restores what power-off saved, the
// last saved first.
[[nodiscard]] HWL_STATUS HwlPowerOnSlot(const HWL_DEVICE_LOCATION* location, std::uint8_t restore);
// Clears the bridge's hot-plug interrupt enable.
[[nodiscard]] HWL_STATUS HwlInitHotPlug(const HWL_DEVICE_LOCATION* bridge);

// The configuration store: 32 entries of a location and its 4096 bytes, taken
// by storing and reused for the same function.
[[nodiscard]] HWL_STATUS _HwlStoreConfigSpace(const HWL_DEVICE_LOCATION* location);
// 0xC86A2001 when the function has no stored entry.
[[nodiscard]] HWL_STATUS _HwlRestoreConfigSpace(const HWL_DEVICE_LOCATION* location);
// The index of the function's entry (`*is_new` 0), else of the first free
// one (`*is_new` 1), else -1.
std::int32_t HwlFindStorageForConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint8_t* is_new);
bool HwlIsMultiFunctionDevice(const HWL_DEVICE_LOCATION* location);
// Lowers the larger of the device's and its bridge's Max Payload Size to
// the smaller.
[[nodiscard]] HWL_STATUS HwlAlignPciExpressMaxPayloadSize(const HWL_DEVICE_LOCATION* location);

// Empties the configuration store and the power-cycle list (start-up).
void HwlClearPciExpConfigStore();
