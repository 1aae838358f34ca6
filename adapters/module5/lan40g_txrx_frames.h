// Frames on the queues: transmit with the library's pool, the waits and
// free counts, loaded packets, and receive with recycling.
#pragma once

#include <cstdint>

#include "lan40g_context.h"
#include "lan40g_txrx.h"

[[nodiscard]] HWL_STATUS _HwlLan40gTransmitData(HwlAdapter* adapter, std::uint32_t q, void* data, std::uint32_t size,
                                                std::uint32_t* flags);
[[nodiscard]] HWL_STATUS _HwlLan40gTransmitDataAndWait(HwlAdapter* adapter, std::uint32_t q, void* data,
                                                       std::uint32_t size, std::uint32_t polls, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS _HwlLan40gTransmitDescriptor(HwlAdapter* adapter, std::uint32_t q, void* descriptor);
[[nodiscard]] HWL_STATUS _HwlLan40gTransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t q, void* data,
                                                                    std::uint32_t size, std::uint32_t* flags,
                                                                    void* descriptor);
[[nodiscard]] HWL_STATUS _HwlLan40gTransmitDataAndDescriptorAndWaitOnQueue(HwlAdapter* adapter, std::uint32_t q,
                                                                           void* data, std::uint32_t size,
                                                                           std::uint32_t polls, std::uint32_t* flags,
                                                                           void* descriptor);
[[nodiscard]] HWL_STATUS _HwlLan40gWaitForTransmit(HwlAdapter* adapter, Lan40gTxQueue* record, std::uint32_t polls,
                                                   std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gLoadPackets(HwlAdapter* adapter, std::uint32_t q, const void* data,
                                               std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan40gTransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t q, std::uint32_t data,
                                                         std::uint32_t total, std::uint32_t packet_size,
                                                         std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan40gReceiveData(HwlAdapter* adapter, std::uint32_t q, void* buffer,
                                               std::uint32_t* length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS _HwlLan40gReceiveDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t q, void* buffer,
                                                                   std::uint32_t* length, std::uint32_t* flags,
                                                                   void* descriptor);
void _HwlLan40gRecycleReceiveDescriptor(HwlAdapter* adapter, Lan40gRxQueue* record, std::uint32_t q);
[[nodiscard]] HWL_STATUS _HwlLan40gGetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t q,
                                                                     std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan40gGetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t q, std::uint32_t* count);
