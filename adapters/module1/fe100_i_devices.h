// The 100-megabit controllers the module claims: the device-class table and
// the device lists the module branches on (mini-PCI boards, listed
// revisions, the fiber board, the alternate PHY, the early manageability
// device), all in one table.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

constexpr std::uint16_t FE100_VENDOR_ID = 0x7A1C;

struct Fe100DeviceClassEntry {
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint32_t generation;
};

constexpr std::uint32_t FE100_DEVICE_CLASS_ROWS = 41;
extern const Fe100DeviceClassEntry kFe100DeviceClasses[FE100_DEVICE_CLASS_ROWS];

// The boards and parts the module treats apart.
struct Fe100DeviceLists {
  std::uint16_t mini_pci[3];             // flash through the expansion-ROM BAR
  std::uint16_t listed_revision_device;  // at revisions 15 and 16, unless subsystem 0x70 or 0x71
  std::uint16_t listed_device;           // at any revision
  std::uint16_t fiber_subsystem_vendor;  // the fiber board
  std::uint16_t fiber_subsystem;
  std::uint32_t alternate_phy_ids[2];        // (PHY register 2 << 16) | register 3
  std::uint16_t early_manageability_device;  // no manageability CRC below revision 15
};
extern const Fe100DeviceLists kFe100Lists;

// Linear search from row 0 by device ID; a copy of the row when found.
bool _HwlFe100FindDeviceClass(std::uint16_t device_id, Fe100DeviceClassEntry* row);
// The registry's device test on the leading bytes of a configuration image.
bool _HwlFe100IsAdapterSupported(const PCI_DEVICE* image);
// The MAC type word: 0x10011 for a generation other than 0, else 0x10000 | revision.
void _HwlFe100SetAdapterMacType(HwlAdapter* adapter);
bool _HwlFe100IsMiniPciDevice(const HwlAdapter* adapter);
bool _HwlFe100IsListedDeviceRevision(const HwlAdapter* adapter);
bool _HwlFe100IsFiberBoard(const HwlAdapter* adapter);
bool _HwlFe100IsAlternatePhyId(std::uint32_t phy_id);
// The device's generation; 0 when the table does not hold it.
std::uint32_t _HwlFe100Generation(const HwlAdapter* adapter);
