// The device-class table and the device lists.
#include "fe100_i_devices.h"

#include "fe100_context.h"

// clang-format off
const Fe100DeviceClassEntry kFe100DeviceClasses[FE100_DEVICE_CLASS_ROWS] = {
    // generation 0: the early controllers, whose MAC type follows the revision
    {0x7A1C, 0x0D00, 0}, {0x7A1C, 0x0D01, 0}, {0x7A1C, 0x0D02, 0}, {0x7A1C, 0x0D03, 0},
    {0x7A1C, 0x0D04, 0}, {0x7A1C, 0x0D05, 0}, {0x7A1C, 0x0D06, 0}, {0x7A1C, 0x0D07, 0},
    {0x7A1C, 0x0D08, 0}, {0x7A1C, 0x0D09, 0}, {0x7A1C, 0x0D0A, 0}, {0x7A1C, 0x0D0B, 0},
    {0x7A1C, 0x0D10, 2}, {0x7A1C, 0x0D11, 2}, {0x7A1C, 0x0D12, 2}, {0x7A1C, 0x0D13, 2},
    {0x7A1C, 0x0D14, 2}, {0x7A1C, 0x0D15, 2},
    {0x7A1C, 0x0D20, 3}, {0x7A1C, 0x0D21, 3}, {0x7A1C, 0x0D22, 3}, {0x7A1C, 0x0D23, 3},
    {0x7A1C, 0x0D24, 3}, {0x7A1C, 0x0D25, 3},
    {0x7A1C, 0x0D30, 4}, {0x7A1C, 0x0D31, 4}, {0x7A1C, 0x0D32, 4}, {0x7A1C, 0x0D33, 4},
    {0x7A1C, 0x0D34, 4},
    {0x7A1C, 0x0D40, 5}, {0x7A1C, 0x0D41, 5}, {0x7A1C, 0x0D42, 5}, {0x7A1C, 0x0D43, 5},
    {0x7A1C, 0x0D44, 5},
    {0x7A1C, 0x0D50, 6}, {0x7A1C, 0x0D51, 6}, {0x7A1C, 0x0D52, 6}, {0x7A1C, 0x0D53, 6},
    {0x7A1C, 0x0D60, 7}, {0x7A1C, 0x0D61, 7}, {0x7A1C, 0x0D62, 7},
};

const Fe100DeviceLists kFe100Lists = {
    .mini_pci = {0x0D04, 0x0D05, 0x0D14},
    .listed_revision_device = 0x0D00,
    .listed_device = 0x0D01,
    .fiber_subsystem_vendor = 0x7A1C,
    .fiber_subsystem = 0x0F10,
    .alternate_phy_ids = {0x02A801D0, 0x02A801D1},
    .early_manageability_device = 0x0D40,
};
// clang-format on

bool _HwlFe100FindDeviceClass(std::uint16_t device_id, Fe100DeviceClassEntry* row) {
  for (const Fe100DeviceClassEntry& entry : kFe100DeviceClasses) {
    if (entry.device_id != device_id) continue;
    if (row != nullptr) *row = entry;
    return true;
  }
  return false;
}

bool _HwlFe100IsAdapterSupported(const PCI_DEVICE* image) {
  if (image == nullptr) return false;
  const auto vendor = static_cast<std::uint16_t>(image->bytes[0] | image->bytes[1] << 8);
  const auto device = static_cast<std::uint16_t>(image->bytes[2] | image->bytes[3] << 8);
  return vendor == FE100_VENDOR_ID && _HwlFe100FindDeviceClass(device, nullptr);
}

std::uint32_t _HwlFe100Generation(const HwlAdapter* adapter) {
  Fe100DeviceClassEntry row{};
  return _HwlFe100FindDeviceClass(adapter->DeviceId, &row) ? row.generation : 0;
}

void _HwlFe100SetAdapterMacType(HwlAdapter* adapter) {
  // The PHY-based refinement is not applied: the PHY cannot be read before the window is mapped.
  adapter->MacType =
      _HwlFe100Generation(adapter) != 0 ? FE100_MAC_TYPE_LATER : FE100_MAC_TYPE_BASE | adapter->RevisionId;
}

bool _HwlFe100IsMiniPciDevice(const HwlAdapter* adapter) {
  for (const std::uint16_t id : kFe100Lists.mini_pci) {
    if (adapter->DeviceId == id) return true;
  }
  return false;
}

bool _HwlFe100IsListedDeviceRevision(const HwlAdapter* adapter) {
  if (adapter->DeviceId == kFe100Lists.listed_device) return true;
  if (adapter->DeviceId != kFe100Lists.listed_revision_device) return false;
  if (adapter->RevisionId != 15 && adapter->RevisionId != 16) return false;
  return adapter->SubsystemId != 0x70 && adapter->SubsystemId != 0x71;
}

bool _HwlFe100IsFiberBoard(const HwlAdapter* adapter) {
  return adapter->SubsystemVendorId == kFe100Lists.fiber_subsystem_vendor &&
         adapter->SubsystemId == kFe100Lists.fiber_subsystem;
}

bool _HwlFe100IsAlternatePhyId(std::uint32_t phy_id) {
  return phy_id == kFe100Lists.alternate_phy_ids[0] || phy_id == kFe100Lists.alternate_phy_ids[1];
}
