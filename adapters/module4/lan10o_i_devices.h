// The lan10o boards the module claims: vendor 0x3E5D with two device IDs.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

constexpr std::uint16_t LAN10O_DEVICE_ID_0 = 0x1E10;  // the board with both ports
constexpr std::uint16_t LAN10O_DEVICE_ID_1 = 0x1E11;  // the board with one

struct Lan10oDeviceIds {
  std::uint16_t vendor;
  std::uint16_t device;
  std::uint8_t revision;
  std::uint16_t subsystem_vendor;
  std::uint16_t subsystem;
};

// 0x40001 for vendor 0x3E5D and one of the two device IDs, else 0.
std::uint32_t _HwlLan10oGetMacTypeFromIds(const Lan10oDeviceIds& ids);
// The registry's device test on the leading bytes of a configuration image.
bool _HwlLan10oIsAdapterSupported(const PCI_DEVICE* image);
// Stores the MAC type word of the adapter's IDs; true when it is not 0.
bool _HwlLan10oSetAdapterMacType(HwlAdapter* adapter);
