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

// 0 and the override's ID when the table holds an entry for the function;
// 1 for a null pointer; 0xC86A4006 when there is none.
HWL_STATUS HwlGetDeviceIdOverride(const HWL_DEVICE_LOCATION* location, std::uint16_t* device_id);
// Empties the override table (start-up).
void HwlClearDeviceIdOverrides();
// Number of PCI functions the system lists; 0 when the enumeration fails.
std::uint32_t HwlGetDeviceCount();
// The system's locations (array or null; count: capacity in, number out).
HWL_STATUS HwlGetDeviceLocations(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
