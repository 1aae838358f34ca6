// What gbe1_txrx_filters.cpp offers the rest of the gigabit module: unit
// switches, receive filters, the feature switch and DCB.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS HwlGbe1SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetEnabledFeatures(HwlAdapter* adapter, std::uint32_t features);
// modes: bit 0 unicast, bit 1 multicast, bit 2 broadcast.
[[nodiscard]] HWL_STATUS HwlGbe1SetPromiscuousModes(HwlAdapter* adapter, std::uint32_t modes);
[[nodiscard]] HWL_STATUS HwlGbe1SetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetVlanFiltering(HwlAdapter* adapter, std::uint8_t enable);
bool HwlGbe1GetVlanFilter(HwlAdapter* adapter, std::uint32_t vlan);
// 1 for an index at or above the receive-address count.
[[nodiscard]] HWL_STATUS HwlGbe1SetReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address,
                                                  std::uint32_t index);
// `pool`, when given, gets the pool number.
[[nodiscard]] HWL_STATUS HwlGbe1GetReceiveAddress(HwlAdapter* adapter, std::uint32_t index, std::uint8_t* address,
                                                  std::uint64_t* pool, std::uint8_t* valid);
[[nodiscard]] HWL_STATUS HwlGbe1SetVirtualizationMode(HwlAdapter* adapter, std::uint32_t enable);
// Pool count, a second count and a flag by MAC code; any out may be null. Answers 0.
std::uint32_t HwlGbe1GetQueueLayout(HwlAdapter* adapter, std::uint32_t* pools, std::uint32_t* second,
                                    std::uint8_t* flag);
// `count_word` is the address of the queue count out (the 32-bit build's word).
[[nodiscard]] HWL_STATUS HwlGbe1SetDcbMode(HwlAdapter* adapter, std::uint8_t enable, std::uint32_t count_word);
