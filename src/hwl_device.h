// Device locations, device records and the enumeration of the system's PCI
// functions; the device-id override table.
#pragma once

#include <cstdint>

#include "hwl.h"

// A 256-byte type-0 configuration header image, little-endian.
struct PCI_DEVICE {
  std::uint8_t bytes[256];
};
static_assert(sizeof(PCI_DEVICE) == 256);

constexpr std::uint32_t HWL_RESOURCE_NONE = 0;
constexpr std::uint32_t HWL_RESOURCE_PORTS = 1;
constexpr std::uint32_t HWL_RESOURCE_MEMORY = 2;
constexpr std::uint32_t HWL_MAX_RESOURCES = 6;
constexpr std::uint32_t HWL_DEVICE_MARKER = 0xA55A5AA5u;

#pragma pack(push, 1)
struct HWL_RESOURCE {
  std::uint32_t type;  // HWL_RESOURCE_PORTS, HWL_RESOURCE_MEMORY or none
  std::uint64_t address;
};

// What the library knows of one function; byte-packed.
struct HWL_DEVICE {
  std::uint32_t marker;  // HWL_DEVICE_MARKER in a valid record
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint16_t subsystem_id;
  std::uint16_t subsystem_vendor_id;
  std::uint8_t revision_id;
  std::uint32_t base_class;  // the class code byte in the low 8 bits
  std::uint8_t sub_class;
  std::uint32_t resource_count;
  HWL_RESOURCE resources[HWL_MAX_RESOURCES];
  std::uint8_t interrupt_valid;
  std::uint32_t interrupt_line;
  std::uint32_t interrupt_vector;
  std::uint32_t interrupt_level;
  std::uint32_t interrupt_affinity;
  std::uint32_t reserved[3];
  HWL_DEVICE_LOCATION location;
  std::uint8_t resources_from_allocation;
};
#pragma pack(pop)
static_assert(sizeof(HWL_RESOURCE) == 12);
static_assert(sizeof(HWL_DEVICE) == 388);

// Where a virtual-function location keeps its module number (0 the gigabit
// module, 3 the 10-gigabit module) and its flag (1), over the instance text.
constexpr std::uint32_t HWL_LOCATION_VF_MODULE_OFFSET = 12;
constexpr std::uint32_t HWL_LOCATION_VF_FLAG_OFFSET = 14;

// The packed address's fields.
constexpr std::uint32_t HwlLocationBus(std::uint32_t packed) { return packed & 0xFF; }
constexpr std::uint32_t HwlLocationDevice(std::uint32_t packed) { return (packed >> 8) & 0x1F; }
constexpr std::uint32_t HwlLocationFunction(std::uint32_t packed) { return (packed >> 13) & 0x7; }
constexpr std::uint32_t HwlLocationSegment(std::uint32_t packed) { return packed >> 24; }

// ---- device-id overrides --------------------------------------------------
// 0 and the override's ID when the table holds an entry for the function;
// 1 for a null pointer; 0xC86A4006 when there is none.
[[nodiscard]] HWL_STATUS HwlGetDeviceIdOverride(const HWL_DEVICE_LOCATION* location, std::uint16_t* device_id);
// Presents the function under `device_id` from now on; a record given
// (HWL_DEVICE, known by its marker, or else PCI_DEVICE) gets the ID too.
// 1 for a null location or ID 0; 0xC86A0002 when all 128 entries hold
// other functions.
[[nodiscard]] HWL_STATUS HwlSetDeviceIdOverride(const HWL_DEVICE_LOCATION* location, std::uint16_t device_id,
                                                void* record);
// Empties the override table (start-up).
void HwlClearDeviceIdOverrides();

// ---- enumeration ----------------------------------------------------------
// Number of PCI functions the system lists; 0 when the enumeration fails.
std::uint32_t HwlGetDeviceCount();
// The system's locations (array or null; count: capacity in, number out).
[[nodiscard]] HWL_STATUS HwlGetDeviceLocations(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlListDeviceLocations(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
// With an array: 0 when a location was stored, 0xC86A0002 when the array
// filled up, 1 when none was; with none: 0xC86A0002 and the count.
[[nodiscard]] HWL_STATUS _HwlScanForDevices(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);

// ---- records --------------------------------------------------------------
// 0xC86A2013 when memory for the function's resource lists cannot be had:
// the record is then left as it was.
[[nodiscard]] HWL_STATUS HwlGetDeviceInformation(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);
// 0xC86A8002 when the function's Enum key cannot be opened; 0xC86A2013 (the
// record untouched) when memory for its resource lists cannot be had.
[[nodiscard]] HWL_STATUS _HwlReadDeviceFromRegistry(const HWL_DEVICE_LOCATION* location, HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlReadDeviceFromConfigSpace(const HWL_DEVICE_LOCATION* location, HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlGetPciDevice(const HWL_DEVICE* device, PCI_DEVICE* image);
[[nodiscard]] HWL_STATUS HwlDeviceToPciDevice(const HWL_DEVICE* device, PCI_DEVICE* image);
// The address of the n-th (from 0) resource of `type` among the six; 0 when none.
std::uint64_t HwlGetDeviceResource(const HWL_DEVICE* device, std::uint32_t index, std::uint32_t type);
bool HwlIsDeviceValid(const HWL_DEVICE* device);
bool HwlIsOsDeviceLocation(const HWL_DEVICE_LOCATION* location);
// Whether the first eight bytes agree.
bool HwlCompareLocations(const HWL_DEVICE_LOCATION* a, const HWL_DEVICE_LOCATION* b);

// The virtual-function device information of module slot 0 or 3 (the
// module descriptors' seventh operation), as HwlGetDeviceInformation asks
// it: the one hook from here into the modules. With no module in the
// library yet, every slot answers 1.
[[nodiscard]] HWL_STATUS HwlModuleVirtualDeviceInformation(std::uint32_t slot, HWL_DEVICE_LOCATION location,
                                                           HWL_DEVICE* device);

// ---- locations ------------------------------------------------------------
// 0xC86A4006 when the system lists no such function.
[[nodiscard]] HWL_STATUS HwlResolveDeviceLocation(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* resolved);
[[nodiscard]] HWL_STATUS HwlFindDeviceLocation(const PCI_DEVICE* image, HWL_DEVICE_LOCATION* location);
[[nodiscard]] HWL_STATUS HwlGetLocationOfDevice(const HWL_DEVICE* device, HWL_DEVICE_LOCATION* location);
// 1 when no listed function has the bus, device and function of `packed`.
[[nodiscard]] HWL_STATUS HwlGetDeviceLocationFromPciExpressSlot(std::uint32_t packed, HWL_DEVICE_LOCATION* location);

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
