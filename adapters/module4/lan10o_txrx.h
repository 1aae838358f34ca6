// The lan10o module's test path: the transmit buffer pool and the receive
// buffers of the NIC QP, the queue selection, the posting of the receive
// ring at every start, and the receive filters. Internal to the module and
// its tests.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

// The size of a transmit pool buffer and of a receive buffer: 4096 bytes, or
// the library's largest DMA allocation when that is smaller.
std::uint32_t Lan10oBufferBytes();
// QP record `index` (the module has one), or null without the records.
Lan10oQueuePair* Lan10oQpRecord(Lan10oContext* context, std::uint32_t index);

// Slot 43: count -1 or 0 means 32 pool buffers (the index table then holds 64
// entries); the second argument is not used.
[[nodiscard]] HWL_STATUS _HwlLan10oAllocateTransmitResources(HwlAdapter* adapter, std::int32_t count,
                                                             std::uint32_t unused);
// Slot 45: the receive buffers of QP 0 once the queue records exist, else 0.
[[nodiscard]] HWL_STATUS _HwlLan10oAllocateReceiveResourcesForQueue0(HwlAdapter* adapter, std::int32_t count,
                                                                     std::uint32_t unused);
// Count -1 or 0 means 32; nothing is done when the QP has its buffers.
[[nodiscard]] HWL_STATUS HwlLan10oAllocateReceiveResources(HwlAdapter* adapter, std::int32_t count,
                                                           std::uint32_t unused, std::uint32_t qp_index);
// Slots 46 and 47.
[[nodiscard]] HWL_STATUS _HwlLan10oFreeTransmitResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oFreeReceiveResources(HwlAdapter* adapter);
void _HwlLan10oFreeReceiveBuffers(HwlAdapter* adapter, std::uint32_t qp_index);

// Part of every start: a receive WQE for each buffer, the indices cleared,
// 30 entries rung. Nothing without the QP's ring and buffers.
void _HwlLan10oPostReceiveBuffers(HwlAdapter* adapter, std::uint32_t qp_index);

// Slots 51 and 52: the port's transmit and receive enables.
[[nodiscard]] HWL_STATUS _HwlLan10oSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10oSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);

// Slots 152, 153, 157, 158, 161 and 213.
[[nodiscard]] HWL_STATUS _HwlLan10oSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS _HwlLan10oSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue);
std::uint32_t _HwlLan10oGetTxQueueCount(HwlAdapter* adapter);
std::uint32_t _HwlLan10oGetRxQueueCount(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oGetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan10oGetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                     std::uint32_t* count);
// Without a slot.
[[nodiscard]] HWL_STATUS _HwlLan10oGetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
std::uint32_t _HwlLan10oGetCurrentTxQueue(HwlAdapter* adapter);
std::uint32_t _HwlLan10oGetCurrentRxQueue(HwlAdapter* adapter);

// Receive filters, without a slot: every filter on; the filter reset pulse;
// the modes (bit 0 turns on filter 0x6018, bit 1 0x6020 and 0x6028, bit 2 0x6030).
[[nodiscard]] HWL_STATUS _HwlLan10oEnableAllReceiveFilters(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oSetReceiveFilterReset(HwlAdapter* adapter, std::uint8_t reset);
[[nodiscard]] HWL_STATUS _HwlLan10oSetReceiveFilterModes(HwlAdapter* adapter, std::uint32_t modes);
