// What lan10g_virt.cpp offers the rest of the 10-gigabit module: virtual
// functions (VFs) seen from their physical function, and the two hooks the
// module's registry record names.
#pragma once

#include <cstdint>

#include "hwl_device.h"
#include "hwl_internal.h"

// A VF location's routing value (location word bits 8-14) gives its slot
// code, (value - 16) / 2; the VF's number among its parent's VFs is the
// slot code less 16.
constexpr std::uint32_t LAN10G_VF_SLOT_CODE_BASE = 16;
std::uint32_t Lan10gVfSlotCode(std::uint32_t location_word);
// Where a VF location keeps its parent's PCI Express slot number (the
// parent's location word): the third 32-bit word, over the instance text.
constexpr std::uint32_t LAN10G_VF_SLOT_NUMBER_OFFSET = HWL_LOCATION_VF_PARENT_OFFSET;
std::uint32_t Lan10gVfParentSlot(const HWL_DEVICE_LOCATION& location);
// The VF's number among its parent's VFs (its slot code less 16).
inline std::uint32_t Lan10gVfNumber(const HwlAdapter* adapter) {
  return adapter->VirtualFunctionNumber - LAN10G_VF_SLOT_CODE_BASE;
}

bool _HwlLan10gIsVirtualFunction(const HWL_DEVICE_LOCATION* location);
// "Invalid PCI Slot" and no record for a location no enabled VF of a velnik
// or tessal parent has (no marker or VF flag, an index past the VFs on, a
// routing value none of them has, VF memory never assigned).
[[nodiscard]] HWL_STATUS _HwlLan10gVirtGetDeviceInfoFromSlot(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);

// Up to 64 VFs; VFs already on keep the capability as it is (and their count).
[[nodiscard]] HWL_STATUS _HwlLan10gEnableVirtualDevices(HwlAdapter* adapter, std::uint32_t count, std::uint8_t enable);
// `count`: the array's capacity in, the enabled VFs out.
[[nodiscard]] HWL_STATUS _HwlLan10gGetVirtualDeviceLocations(HwlAdapter* adapter, HWL_DEVICE_LOCATION* locations,
                                                             std::uint32_t* count);
// The record: 16-bit VF number, 16-bit word count, then the words.
[[nodiscard]] HWL_STATUS _HwlLan10gSendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS _HwlLan10gReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
std::uint32_t _HwlLan10gGetNumOfSupportedVfs(HwlAdapter* adapter);
