// What lan10g_txrx_queues.cpp offers the rest of the 10-gigabit module: the
// queues' rings and buffers, their registers, the transmit and receive
// defaults and the packet-buffer layouts.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_common.h"
#include "lan10g_txrx.h"

// Per-queue registers, by offset in the queue's block (LAN10G_RX_QUEUE,
// LAN10G_TX_QUEUE).
constexpr std::uint32_t LAN10G_RING_BASE_LOW = 0x00;
constexpr std::uint32_t LAN10G_RING_BASE_HIGH = 0x04;
constexpr std::uint32_t LAN10G_RING_LENGTH = 0x08;
constexpr std::uint32_t LAN10G_RING_HEAD = 0x10;
constexpr std::uint32_t LAN10G_RING_SPLIT_CONTROL = 0x14;  // receive queues from 16
constexpr std::uint32_t LAN10G_RING_TAIL = 0x18;
constexpr std::uint32_t LAN10G_RING_CONTROL = 0x28;
constexpr std::uint32_t LAN10G_RING_HEAD_WRITEBACK_LOW = 0x38;
constexpr std::uint32_t LAN10G_RING_HEAD_WRITEBACK_HIGH = 0x3C;
constexpr std::uint32_t LAN10G_QUEUE_ENABLE = 1u << 25;
constexpr std::uint32_t LAN10G_DESCRIPTOR_BYTES = 16;

constexpr std::uint32_t Lan10gRxRegister(std::uint32_t queue, std::uint32_t offset) {
  return LAN10G_RX_QUEUE(queue) + offset;
}
constexpr std::uint32_t Lan10gTxRegister(std::uint32_t queue, std::uint32_t offset) {
  return LAN10G_TX_QUEUE(queue) + offset;
}
constexpr std::uint32_t Lan10gSplitControlRegister(std::uint32_t queue) {
  return queue < 16 ? 0x2100 + 4 * queue : Lan10gRxRegister(queue, LAN10G_RING_SPLIT_CONTROL);
}

// Resource-calculation methods.
constexpr std::uint32_t LAN10G_METHOD_HEAD_TAIL = 2;
constexpr std::uint32_t LAN10G_METHOD_HEAD_WRITEBACK = 4;  // transmit only

// The records of a queue the adapter has; null for any other index or a
// missing array.
Lan10gTxQueue* Lan10gTxQueueRecord(HwlAdapter* adapter, std::uint32_t queue);
Lan10gRxQueue* Lan10gRxQueueRecord(HwlAdapter* adapter, std::uint32_t queue);
// The answer for a queue without a record: "Resource is unavailable" when
// the index names one of the adapter's queues whose records the open could
// not allocate, `bad_index` for any other index.
[[nodiscard]] HWL_STATUS Lan10gNoTxRecordStatus(HwlAdapter* adapter, std::uint32_t queue, HWL_STATUS bad_index);
[[nodiscard]] HWL_STATUS Lan10gNoRxRecordStatus(HwlAdapter* adapter, std::uint32_t queue, HWL_STATUS bad_index);
// The same for a queue whose ring is there and programmed, else null: a
// ring allocated but not programmed (a freed one's queue among them) has no
// tail register, and the device may still point at the freed ring.
Lan10gTxQueue* Lan10gProgrammedTxQueue(HwlAdapter* adapter, std::uint32_t queue);
Lan10gRxQueue* Lan10gProgrammedRxQueue(HwlAdapter* adapter, std::uint32_t queue);
// The receive buffers' and pool buffers' size: the largest DMA block, at
// most 0x4000 bytes.
std::uint32_t Lan10gBufferBytes();

// ---- allocation and release
// A count of -1 or 0 asks for the defaults; the second argument is unused.
[[nodiscard]] HWL_STATUS _HwlLan10gTransmitResources(HwlAdapter* adapter, std::int32_t count, std::uint32_t ignored);
[[nodiscard]] HWL_STATUS HwlLan10gAllocateTransmitResources(HwlAdapter* adapter, std::int32_t count,
                                                            std::uint32_t ignored, Lan10gTxQueue* record);
[[nodiscard]] HWL_STATUS HwlLan10gAllocateReceiveResources(HwlAdapter* adapter, std::int32_t count,
                                                           std::uint32_t ignored, std::uint32_t queue);
// Receive queue 0's ring; 0 when the adapter has no receive records.
[[nodiscard]] HWL_STATUS _HwlLan10gAllocateReceiveQueueZero(HwlAdapter* adapter, std::int32_t count,
                                                            std::uint32_t ignored);
[[nodiscard]] HWL_STATUS _HwlLan10gAllocateReceiveResourcesPerQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                    std::uint32_t source);
HWL_STATUS _HwlLan10gFreeTransmitQueue(HwlAdapter* adapter, Lan10gTxQueue* record);
HWL_STATUS _HwlLan10gFreeTransmitResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gFreeReceiveQueue(HwlAdapter* adapter, std::uint32_t queue);
HWL_STATUS _HwlLan10gFreeReceiveResources(HwlAdapter* adapter);

// Sets a queue's enable (bit 25 of its descriptor control, `control` as the
// adapter's own registers name it) and reads it back, 1 ms apart, until the
// device shows the queue running: a frame given to it before then is lost.
// "Failed to enable the queue" when it never does within the wait.
[[nodiscard]] HWL_STATUS Lan10gEnableQueue(HwlAdapter* adapter, std::uint32_t control);

// ---- ring programming, defaults and layouts
// A receive ring's set-up enables its queue: "Failed to enable the queue"
// when it does not come on, once the ring is programmed all the same.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupReceiveStructuresPerQueue(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS _HwlLan10gSetupTransmitStructuresPerQueue(HwlAdapter* adapter, Lan10gTxQueue* record,
                                                                   std::uint32_t queue);
// Receive queue 0, then every transmit queue.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupTransmitAndReceiveStructures(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gSetupSplitReceiveControl(HwlAdapter* adapter, std::uint32_t queue);
HWL_STATUS HwlLan10gSetupTxDefaults(HwlAdapter* adapter);
HWL_STATUS HwlLan10gSetupRxDefaults(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gSetTxPacketBufferLayout(HwlAdapter* adapter, std::uint32_t layout);
[[nodiscard]] HWL_STATUS _HwlLan10gSetRxPacketBufferLayout(HwlAdapter* adapter, std::uint32_t layout);
std::uint32_t _HwlLan10gGetTxPacketBufferLayout(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetRxPacketBufferLayout(HwlAdapter* adapter);
