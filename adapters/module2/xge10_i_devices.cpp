// The device table and the device test.
#include "xge10_i_devices.h"

#include "xge10_context.h"

// The optics IDs are the shared code's, which names the optics by them.
const Xge10Device kXge10Devices[XGE10_DEVICE_ROWS] = {
    {LAN10X_DEV_ID_OPTICS_A, 'A'},
    {LAN10X_DEV_ID_OPTICS_B, 'B'},
    {LAN10X_DEV_ID_OPTICS_C, 'C'},
    {0x1A13, 0},
};

bool _HwlXge10IsDevice(std::uint16_t vendor_id, std::uint16_t device_id) {
  if (vendor_id != XGE10_VENDOR_ID) return false;
  for (const Xge10Device& row : kXge10Devices) {
    if (row.device_id == device_id) return true;
  }
  return false;
}

bool _HwlXge10IsAdapterSupported(const PCI_DEVICE* image) {
  if (image == nullptr) return false;
  const auto vendor = static_cast<std::uint16_t>(image->bytes[0] | image->bytes[1] << 8);
  const auto device = static_cast<std::uint16_t>(image->bytes[2] | image->bytes[3] << 8);
  return _HwlXge10IsDevice(vendor, device);
}

void _HwlXge10SetAdapterMacType(HwlAdapter* adapter) {
  const bool ours = _HwlXge10IsDevice(adapter->VendorId, adapter->DeviceId);
  adapter->MacType = ours ? XGE10_MAC_TYPE : 0;
  Xge10Context* context = Xge10Ctx(adapter);
  if (context != nullptr) context->hw.mac_type = ours ? 1 : 0;
}
