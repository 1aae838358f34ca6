// What lan10g_i_filters.cpp offers the rest of the 10-gigabit module: the
// receive filters for the test path (promiscuous modes, bad packets, the
// VLAN table, receive addresses), the queue layout and virtualization pools.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// modes: bit 0 unicast, bit 1 multicast, bit 2 broadcast. Answers 0.
[[nodiscard]] HWL_STATUS _HwlLan10gSetPromiscuousModes(HwlAdapter* adapter, std::uint32_t modes);
[[nodiscard]] HWL_STATUS _HwlLan10gSetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetVlanFiltering(HwlAdapter* adapter, std::uint8_t enable);
bool _HwlLan10gGetVlanFilter(HwlAdapter* adapter, std::uint32_t vlan);
// Entry `index` valid in pool 0; "Invalid Parameter" past the entries.
[[nodiscard]] HWL_STATUS _HwlLan10gSetReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address,
                                                     std::uint32_t index);
// 0 for an entry the adapter has, 1 past them (nothing filled). `pools`,
// when given, gets one bit per pool 0-63 (dorran: its pool number).
[[nodiscard]] HWL_STATUS _HwlLan10gGetReceiveAddress(HwlAdapter* adapter, std::uint32_t index,
                                                     std::uint8_t* address, std::uint64_t* pools,
                                                     std::uint8_t* valid);
// Pools, queues per pool and a flag by MAC type; any out may be null. Answers 0.
std::uint32_t _HwlLan10gGetQueueLayout(HwlAdapter* adapter, std::uint32_t* pools, std::uint32_t* queues,
                                       std::uint8_t* flag);
[[nodiscard]] HWL_STATUS _HwlLan10gSetVirtualizationMode(HwlAdapter* adapter, std::uint32_t enable);

// The adapter's virtualization record as this module reads it: the enabled
// byte at 0, the mode word at 4, the pool count at 8.
struct Lan10gVirtualization {
  bool enabled;
  std::uint32_t mode;
  std::uint32_t pools;
};
Lan10gVirtualization Lan10gVirtualizationOf(const HwlAdapter* adapter);
