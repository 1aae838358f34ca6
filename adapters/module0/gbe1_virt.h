// What gbe1_virt.cpp offers the rest of the gigabit module: virtual functions
// seen from the physical function.
#pragma once

#include <cstdint>

#include "hwl_device.h"
#include "hwl_internal.h"

// Where a VF location keeps its physical function's packed word (ahead of
// the VF kind and flag, over the instance text).
constexpr std::uint32_t GBE1_VF_PARENT_OFFSET = HWL_LOCATION_VF_PARENT_OFFSET;
// The VF index a VF location's packed word encodes (first offset 0x80, stride 2);
// negative for a word below that range.
std::int32_t _HwlGbe1GetVfIndex(std::uint32_t packed);
bool _HwlGbe1IsVirtualFunction(const HWL_DEVICE_LOCATION* location);
bool _HwlGbe1IsLaterServerMac(const HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS _HwlGbe1EnableVirtualDevices(HwlAdapter* adapter, std::uint32_t count, std::uint8_t enable);
// `count`: the array's capacity in, the enabled VFs out.
[[nodiscard]] HWL_STATUS HwlGbe1GetVirtualDeviceLocations(HwlAdapter* adapter, HWL_DEVICE_LOCATION* locations,
                                                          std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetDeviceInfoFromSlot(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlGbe1SendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS HwlGbe1ReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS HwlGbe1GetPcieConfigValue(HwlAdapter* adapter, std::uint32_t* value);
std::uint32_t _HwlGbe1GetNumOfSupportedVfs(HwlAdapter* adapter);
