// The library's own side of adapters: the operating-system part of an open
// adapter, what a module behind a registry slot is, and the generic name
// table. Not for callers of the library.
#pragma once

#include <array>
#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_status.h"

// "Not Implemented", built out of line: an empty entry is the rare case, and
// building the word (a lock and a walk of the status registry) on the
// entry points' road would make them too big for link-time optimisation to
// inline into their callers.
[[gnu::cold, gnu::noinline]] HWL_STATUS _HwlNotImplemented();

// Answers of the generated entry points (built when used, so the status
// registry holds their texts).
#define HWL_ANSWER_INVALID_HANDLE HwlStatus(kHwlAdapterHandleIsInvalid)
#define HWL_ANSWER_NOT_IMPLEMENTED _HwlNotImplemented()
#define HWL_ANSWER_FLASH_DOES_NOT_EXIST HwlStatus(kHwlFlashDoesNotExist)

// ---- modules ------------------------------------------------------------------
using HwlModuleInitialize = HWL_STATUS (*)(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                           std::uint32_t init_flags);

// What an adapter module brings to its slot, as one constant record the
// module exports from its own folder: the registry builds the slot's seven
// operations from it.
struct HwlModuleFamily {
  std::uint32_t signature;  // what the module's validity operation answers
  // The family's test on a 256-byte configuration image.
  bool (*is_image_supported)(const PCI_DEVICE* image);
  // Whether a location is one of the family's virtual functions; null for
  // modules without them.
  bool (*is_virtual_function)(const HWL_DEVICE_LOCATION* location);
  HwlModuleInitialize initialize;          // physical functions
  HwlModuleInitialize initialize_virtual;  // virtual functions; may be null
  // The record of a virtual-function location; null answers 0.
  HWL_STATUS (*virtual_device_information)(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);
  const HwlDeviceNameEntry* names;
  std::uint32_t name_rows;
  // The module takes the virtual-function locations of kind 0 as its own
  // without reading the configuration.
  bool accepts_kind0_virtual_functions;
};

// The library's validity table, by slot.
extern const std::uint32_t kHwlModuleValiditySignatures[HWL_MODULE_COUNT];

// What each slot holds when nothing is installed: the library's built-in
// modules by slot, null for an empty slot. The registry above the modules
// defines it from the list of built-in modules (adapters/modules.def); the
// core names no module.
extern const std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> kHwlBuiltInModules;

// Puts `family` in `slot` (0 to 9) the way a module of the library fills its
// slot; null gives the slot back to what the library holds. 1 for a slot
// above 9. For tests: the library's own modules are built in.
[[nodiscard]] HWL_STATUS _HwlInstallModuleFamily(std::uint32_t slot, const HwlModuleFamily* family);

// ---- device names -------------------------------------------------------------
// Functions no module claims; ends with the catch-all "Unknown Device".
extern const HwlDeviceNameEntry kHwlGenericDeviceNames[];
extern const std::uint32_t kHwlGenericDeviceNameRows;
// The catch-all row alone: the table of an empty slot.
extern const HwlDeviceNameEntry kHwlUnknownDeviceName[1];

// ---- the operating-system part of an adapter -------------------------------------
namespace os {
struct SpDevinfoData;
class WbemLocator;
class WbemServices;
}  // namespace os

// One per open adapter, in the record's OsRecord.
struct OsDeviceDetails {
  char DevicePath[260];  // the network driver's device; empty when none
  std::uint8_t Stopped;  // 1 while the library holds the adapter alone
  std::uint32_t DriverContext;
};

[[nodiscard]] HWL_STATUS _HwlInitializeAdapterOs(HWL_DEVICE_LOCATION location, const HWL_DEVICE* device,
                                                 HwlAdapter* handle, std::uint32_t init_flags);
[[nodiscard]] HWL_STATUS _HwlPostInitializeAdapterOs(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS _HwlReleaseAdapterOs(HwlAdapter* handle);
bool _HwlIsDriverUnavailableOs();
[[nodiscard]] HWL_STATUS _HwlFillOsDeviceDetails(const HWL_DEVICE_LOCATION* location, OsDeviceDetails* details);
[[nodiscard]] HWL_STATUS _HwlStopAdapterNdisDriver(HwlAdapter* handle);
bool _HwlStartAdapterNdisDriver(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS _HwlStopNdisDriver(HwlAdapter* handle, OsDeviceDetails* details);
[[nodiscard]] HWL_STATUS _HwlStartNdisDriver(HwlAdapter* handle, OsDeviceDetails* details);
bool _HwlGetNdisLinkState(HwlAdapter* handle, const char* device_path);
[[nodiscard]] HWL_STATUS _HwlIssueWindowsOid(HwlAdapter* handle, const char* device_path, std::uint32_t oid,
                                             std::uint32_t* answer);
// `id` and `description` (which may be null) hold 260 bytes each.
[[nodiscard]] HWL_STATUS _HwlGetAdapterNetCfgInstanceFromRegistry(const char* instance, char* id, char* description);
// One text value of a network device's driver key, into `size` bytes of `out`.
[[nodiscard]] HWL_STATUS _HwlReadDriverRegistryValueString(void* device_set, os::SpDevinfoData* device,
                                                           const char* value_name, std::uint32_t size, char* out);
// `path` holds 260 bytes.
[[nodiscard]] HWL_STATUS _HwlGetDeviceSymbolicLink(const HWL_DEVICE_LOCATION* location, char* path);
[[nodiscard]] HWL_STATUS _HwlReadRegistryValue(const char* sub_key, const char* value, void* out, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlGetConnectionName(const HWL_DEVICE_LOCATION* location, char* text, std::uint32_t* length);
// A WMI connection to "root\wmi" for one method call.
struct HwlWmiConnection {
  os::WbemLocator* Locator;
  os::WbemServices* Services;
  bool UninitializeCom;  // this connection initialised COM on the thread
};
[[nodiscard]] HWL_STATUS _HwlConnectWmi(HwlWmiConnection* connection);
[[nodiscard]] HWL_STATUS _HwlDisconnectWmi(HwlWmiConnection* connection);
[[nodiscard]] HWL_STATUS _HwlStopAdapterByWmi(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS _HwlStartAdapterByWmi(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS _HwlCallWmiAdapterMethod(HwlAdapter* handle, std::uint8_t stop);
[[nodiscard]] HWL_STATUS _HwlInitializeInterruptsOs(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS _HwlUninitializeInterruptsOs(HwlAdapter* handle);
bool _HwlHasInterruptOccurredOs(HwlAdapter* handle);
HWL_DEVICE_ADDRESS _HwlAllocateDmaMemoryOs(HwlAdapter* handle, std::uint32_t bytes, std::uint32_t alignment,
                                           std::uint64_t* physical);
void _HwlFreeDmaMemoryOs(HwlAdapter* handle, HWL_DEVICE_ADDRESS address);

// ---- shared by the generic entry points -----------------------------------------
// The entry's answer, or "Not Implemented" for an empty entry.
template <typename Entry, typename... Arguments>
[[nodiscard]] HWL_STATUS _HwlCallEntry(Entry entry, Arguments... arguments) {
  return entry != nullptr ? entry(arguments...) : _HwlNotImplemented();
}

// A status word's text for a trace line; words nobody built have none.
inline const char* _HwlStatusText(HWL_STATUS status) {
  const char* text = HwlGetStatusMessage(status);
  return text != nullptr ? text : "";
}

// Calls the adapter's transmit-unit or receive-unit callback, when one is
// registered, with its trace.
void _HwlCallUnitEvent(HwlAdapter* adapter, std::uint32_t type);
