// The device test and the MAC type word.
#include "lan10o_i_devices.h"

#include "lan10o_context.h"

std::uint32_t _HwlLan10oGetMacTypeFromIds(const Lan10oDeviceIds& ids) {
  if (ids.vendor != LAN10O_VENDOR_ID) return 0;
  return ids.device == LAN10O_DEVICE_ID_0 || ids.device == LAN10O_DEVICE_ID_1 ? LAN10O_MAC_TYPE : 0;
}

bool _HwlLan10oIsAdapterSupported(const PCI_DEVICE* image) {
  if (image == nullptr) return false;
  const std::uint8_t* bytes = image->bytes;
  const Lan10oDeviceIds ids{
      .vendor = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8),
      .device = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
      .revision = bytes[8],
      .subsystem_vendor = static_cast<std::uint16_t>(bytes[0x2C] | bytes[0x2D] << 8),
      .subsystem = static_cast<std::uint16_t>(bytes[0x2E] | bytes[0x2F] << 8),
  };
  return _HwlLan10oGetMacTypeFromIds(ids) != 0;
}

bool _HwlLan10oSetAdapterMacType(HwlAdapter* adapter) {
  const Lan10oDeviceIds ids{.vendor = adapter->VendorId,
                            .device = adapter->DeviceId,
                            .revision = adapter->RevisionId,
                            .subsystem_vendor = adapter->SubsystemVendorId,
                            .subsystem = adapter->SubsystemId};
  adapter->MacType = _HwlLan10oGetMacTypeFromIds(ids);
  return adapter->MacType != 0;
}
