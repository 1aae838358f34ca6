// What gbe1_i_rx_filters.cpp offers the rest of the gigabit module: BCN, RSS,
// five-tuple and wake-up filters, address slots, the jumbo-frame workaround and
// the offload record.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Feature set-ups, called by the feature switch with the changed bit's state.
[[nodiscard]] HWL_STATUS _HwlGbe1SetupBcnFeature(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1SetupRss(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1SetupTupleFilters(HwlAdapter* adapter, std::uint8_t enable);
// Stores a configuration that clears every five-tuple filter; always 0.
HWL_STATUS _HwlGbe1SetDefaultTupleFilterConfiguration(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetupBcn(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t filter,
                                         std::uint16_t ether_type, std::uint32_t enable);
// Type 0 EtherType filters, 1 five-tuple filters.
std::uint32_t HwlGbe1GetFilterCount(HwlAdapter* adapter, std::uint32_t type);
std::uint32_t HwlGbe1GetReceiveAddressCount(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetJumboFrameWorkaround(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetReceiveAddressAtIndex(HwlAdapter* adapter, std::uint32_t index,
                                                         const std::uint8_t* address);
bool HwlGbe1FindReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t pool);
[[nodiscard]] HWL_STATUS HwlGbe1GetVmdqPoolInfo(HwlAdapter* adapter, std::uint32_t* queues, std::uint32_t* table_size);
std::uint32_t HwlGbe1GetRssRedirectionEntry(HwlAdapter* adapter, std::uint32_t index);
// `record` is the caller's 32-byte transmit offload record.
[[nodiscard]] HWL_STATUS HwlGbe1SetTxOffloadConfiguration(HwlAdapter* adapter, void* record);
[[nodiscard]] HWL_STATUS HwlGbe1SetWakeUpFilters(HwlAdapter* adapter, std::uint32_t filters);
[[nodiscard]] HWL_STATUS HwlGbe1ClearWakeUpStatus(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetWakeUpStatus(HwlAdapter* adapter, std::uint32_t* status);
