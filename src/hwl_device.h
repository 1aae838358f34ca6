// The device records' internals: the virtual-function marks of a location,
// the scan, registry and resource-list steps, and the module hook.
#pragma once

#include <cstdint>

#include "hwl.h"

// Where a virtual-function location keeps its module number (0 the gigabit
// module, 3 the 10-gigabit module) and its flag (1), over the instance text.
constexpr std::uint32_t HWL_LOCATION_VF_MODULE_OFFSET = 12;
constexpr std::uint32_t HWL_LOCATION_VF_FLAG_OFFSET = 14;
// Where it keeps its parent's PCI Express slot number (the parent's
// location word), ahead of them.
constexpr std::uint32_t HWL_LOCATION_VF_PARENT_OFFSET = 8;
// Makes `location` one of module `module`'s virtual functions, whose parent
// has slot number `parent`: the slot number, the module, the flag and the
// system's marker.
void _HwlMarkVirtualFunctionLocation(HWL_DEVICE_LOCATION* location, std::uint16_t module, std::uint32_t parent);
// The parent's slot number a virtual-function location keeps.
std::uint32_t _HwlVirtualFunctionParentSlot(const HWL_DEVICE_LOCATION& location);

// ---- device-id overrides --------------------------------------------------
// Empties the override table (start-up).
void HwlClearDeviceIdOverrides();

// ---- enumeration ----------------------------------------------------------
// With an array: 0 when a location was stored, 0xC86A0002 when the array
// filled up, 1 when none was; with none: 0xC86A0002 and the count.
[[nodiscard]] HWL_STATUS _HwlScanForDevices(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);

// ---- records --------------------------------------------------------------
// 0xC86A8002 when the function's Enum key cannot be opened; 0xC86A2013 (the
// record untouched) when memory for its resource lists cannot be had.
[[nodiscard]] HWL_STATUS _HwlReadDeviceFromRegistry(const HWL_DEVICE_LOCATION* location, HWL_DEVICE* device);

// The virtual-function device information of module slot 0 or 3 (the
// module descriptors' seventh operation), as HwlGetDeviceInformation asks
// it: the one hook from here into the modules. With no module in the
// library yet, every slot answers 1.
[[nodiscard]] HWL_STATUS HwlModuleVirtualDeviceInformation(std::uint32_t slot, HWL_DEVICE_LOCATION location,
                                                           HWL_DEVICE* device);

// ---- resources --------------------------------------------------------------
// The raw resource list of the function's Enum key: "Control\AllocConfig",
// else "LogConf\BootConfig". `size`: the buffer's bytes in, the list's out.
[[nodiscard]] HWL_STATUS _HwlReadResourceList(HWL_DEVICE* device, const char* instance, void* buffer,
                                              std::uint32_t* size);
// Fills the record's resources and interrupt from `size` bytes of a list in
// the system's resource-list layout; nothing past them is read.
[[nodiscard]] HWL_STATUS _HwlDecodeResourceList(HWL_DEVICE* device, const void* list, std::uint32_t size);
bool _HwlCompareResourceLists(const HWL_DEVICE* a, const HWL_DEVICE* b);
// 0xC86A2014 when the resource map holds no translated list for them;
// 0xC86A2013 when there is no memory to look.
[[nodiscard]] HWL_STATUS _HwlApplyTranslatedResources(HWL_DEVICE* device);

// ---- text utilities -----------------------------------------------------------
bool _HwlIsDecimalDigit(char c);
void _HwlCopyHighBytes(const std::uint16_t* values, char* text, std::uint32_t max_length);
