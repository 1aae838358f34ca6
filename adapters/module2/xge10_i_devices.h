// The early 10-gigabit controllers the module claims, in one table: the
// three optics IDs A, B and C (EEPROM word 13 names the optics by one of them)
// and the controller of any optics.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"

constexpr std::uint16_t XGE10_VENDOR_ID = 0x7A1C;

struct Xge10Device {
  std::uint16_t device_id;
  char optics;  // 0: any; 'A', 'B', 'C': the optics variant
};

constexpr std::uint32_t XGE10_DEVICE_ROWS = 4;
extern const Xge10Device kXge10Devices[XGE10_DEVICE_ROWS];

bool _HwlXge10IsDevice(std::uint16_t vendor_id, std::uint16_t device_id);
// The registry's device test on the leading bytes of a configuration image.
bool _HwlXge10IsAdapterSupported(const PCI_DEVICE* image);
// 0x20001 for the claimed devices, else 0.
void _HwlXge10SetAdapterMacType(HwlAdapter* adapter);
