// What gbe1_i_mac_code.cpp offers the rest of the gigabit module: the MAC code
// of a device and the MAC type word.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan1g_hw.h"

// 0 for a device the module does not know; `hw` may be null.
std::uint8_t _HwlGbe1GetMacIdFromPci(const PCI_DEVICE* ids, lan1g_hw* hw);
bool _HwlGbe1SetMacType(HwlAdapter* adapter);
bool _HwlGbe1IsVirtualFunctionDeviceId(std::uint16_t device_id);
