// Transmit and receive queues: their records, rings and buffers, the queue
// contexts written into the host memory cache, enable and disable with
// their polls, the current queue and the queue-level configuration.
#pragma once

#include <cstdint>

#include "lan40g_context.h"
#include "lan40g_txrx.h"

constexpr std::uint32_t LAN40G_DESCRIPTOR_BYTES = 16;
constexpr std::uint32_t LAN40G_BUFFER_BYTES = 12144;  // at most: the DMA allocation limit may be lower

// Per-queue registers (+ 4 q).
constexpr std::uint32_t LAN40G_QTX_ENA = 0x100000;
constexpr std::uint32_t LAN40G_QRX_ENA = 0x120000;
constexpr std::uint32_t LAN40G_QTX_CTL = 0x104000;
constexpr std::uint32_t LAN40G_QTX_TAIL = 0x108000;
constexpr std::uint32_t LAN40G_QRX_TAIL = 0x128000;
constexpr std::uint32_t LAN40G_QENA_REQ = 0x1;
constexpr std::uint32_t LAN40G_QENA_STAT = 0x4;

// Every packet buffer's bytes (transmit pool and receive): 12144, or the
// DMA allocation limit when that is lower. Also the adapter's largest packet.
[[nodiscard]] std::uint32_t Lan40gBufferBytes();
// Queue q's record; null without a context, without the array, or for q at
// or above the count.
[[nodiscard]] Lan40gTxQueue* Lan40gTxQueueRecord(HwlAdapter* adapter, std::uint32_t q);
[[nodiscard]] Lan40gRxQueue* Lan40gRxQueueRecord(HwlAdapter* adapter, std::uint32_t q);

[[nodiscard]] HWL_STATUS _HwlLan40gEnableQueue(HwlAdapter* adapter, std::uint32_t q, bool transmit);
[[nodiscard]] HWL_STATUS _HwlLan40gDisableQueue(HwlAdapter* adapter, std::uint32_t q, bool transmit);
[[nodiscard]] HWL_STATUS _HwlLan40gDisableReceiveQueue(HwlAdapter* adapter, std::uint32_t q);
[[nodiscard]] bool _HwlLan40gIsQueueEnabled(HwlAdapter* adapter, std::uint32_t q, std::uint8_t transmit);
[[nodiscard]] std::uint32_t _HwlLan40gGetAbsoluteQueue(HwlAdapter* adapter, std::uint32_t q);

// `descriptors` -1 (or 0) asks for the default; the flag is not used.
[[nodiscard]] HWL_STATUS _HwlLan40gAllocateTransmitResourcesPerQueue(HwlAdapter* adapter, std::int32_t descriptors,
                                                                     std::uint32_t flag, std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gAllocateReceiveResourcesPerQueue(HwlAdapter* adapter, std::int32_t descriptors,
                                                                    std::uint32_t flag, std::uint32_t q);
// The transmit pool, then queue 0's transmit ring; queue 0's receive ring.
[[nodiscard]] HWL_STATUS _HwlLan40gAllocateTransmitResources(HwlAdapter* adapter, std::int32_t descriptors,
                                                             std::uint32_t flag);
[[nodiscard]] HWL_STATUS _HwlLan40gAllocateReceiveResources(HwlAdapter* adapter, std::int32_t descriptors,
                                                            std::uint32_t flag);
// Moves the ring and buffers of receive queue `source` to queue `q` and selects
// q.
[[nodiscard]] HWL_STATUS HwlLan40gAllocateReceiveResources(HwlAdapter* adapter, std::uint32_t q, std::uint32_t source);
[[nodiscard]] HWL_STATUS _HwlLan40gFreeTransmitResourcesPerQueue(HwlAdapter* adapter, std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gFreeReceiveResourcesPerQueue(HwlAdapter* adapter, std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gFreeTransmitResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gFreeReceiveResources(HwlAdapter* adapter);
// At release, after the frees: a queue still holding its ring is one that
// would not turn off. What the engine may still read or write there (its
// ring, its buffers, its head word, and with a transmit queue the whole
// pool) stays allocated for good and goes with the driver's handle; its
// host records go now.
void _HwlLan40gLeaveRunningQueues(HwlAdapter* adapter);

[[nodiscard]] HWL_STATUS _HwlLan40gSetupTransmitQueue(HwlAdapter* adapter, Lan40gTxQueue* record, std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gSetupReceiveQueue(HwlAdapter* adapter, std::uint32_t q);
// What a start sets up.
struct Lan40gQueueSetUp {
  // Only the queues a start before left as they were: those not both asked
  // on and on (a start again on a started adapter, whose cache still holds
  // the contexts of the others).
  bool left_only = false;
  // Queue 0's rings of each kind that the start has just made: the engine
  // never saw them, so a queue already running on another keeps neither.
  bool new_transmit_ring = false;
  bool new_receive_ring = false;
};
// Every transmit queue, then every receive queue (`scope` narrows them);
// the first failure of a queue with a ring (one still running answers
// 0xC86A1004), once all are set up.
[[nodiscard]] HWL_STATUS _HwlLan40gSetupAllQueues(HwlAdapter* adapter, const Lan40gQueueSetUp& scope);

[[nodiscard]] std::uint32_t _HwlLan40gGetTxQueueCount(HwlAdapter* adapter);
[[nodiscard]] std::uint32_t _HwlLan40gGetRxQueueCount(HwlAdapter* adapter);
[[nodiscard]] std::uint32_t _HwlLan40gGetCurrentTxQueue(HwlAdapter* adapter);
[[nodiscard]] std::uint32_t _HwlLan40gGetCurrentRxQueue(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gGetTxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlLan40gGetRxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlLan40gGetTxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t q, void* info);
[[nodiscard]] HWL_STATUS _HwlLan40gGetRxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t q, void* info);
[[nodiscard]] HWL_STATUS _HwlLan40gGetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan40gGetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);

[[nodiscard]] HWL_STATUS _HwlLan40gGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlLan40gSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] std::uint32_t _HwlLan40gGetRxDescriptorType(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gSetResourceCalculationMethod(HwlAdapter* adapter, std::uint8_t transmit,
                                                                std::uint32_t method);
[[nodiscard]] std::uint32_t _HwlLan40gGetSupportedResourceCalculationMethods(HwlAdapter* adapter,
                                                                             std::uint8_t transmit);
[[nodiscard]] HWL_STATUS _HwlLan40gSetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable);
