// The 100-megabit module's rings, transmit, receive and statistics.
#pragma once

#include <cstdint>

#include "fe100_context.h"

[[nodiscard]] HWL_STATUS _HwlFe100AllocateTransmitResources(HwlAdapter* adapter, std::int32_t count,
                                                            std::uint32_t unused);
[[nodiscard]] HWL_STATUS _HwlFe100AllocateReceiveResources(HwlAdapter* adapter, std::int32_t count,
                                                           std::uint32_t unused);
[[nodiscard]] HWL_STATUS HwlFe100FreeTransmitResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlFe100FreeReceiveResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlFe100SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlFe100SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlFe100TransmitData(HwlAdapter* adapter, std::uint32_t queue, void* packet,
                                              std::uint32_t length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlFe100TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* packet,
                                                     std::uint32_t length, std::uint32_t polls, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS _HwlFe100ReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                              std::uint32_t* length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS _HwlFe100GetTransmitResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                           std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlFe100GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                          std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlFe100GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlFe100ResetStatistics(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                          std::uint8_t receive);
std::uint32_t _HwlFe100GetCrcErrorCount(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100GetRxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlFe100GetTxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlFe100GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlFe100GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlFe100LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                              std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlFe100TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t first,
                                                        std::uint32_t second, std::uint32_t third,
                                                        std::uint32_t* count);

// ---- what the lifecycle and the command unit call --------------------------------------------
// Links the allocated CBs and RFDs into their lists and resets the ring pointers (at start).
void _HwlFe100SetupTransmitStructures(HwlAdapter* adapter);
void _HwlFe100SetupReceiveStructures(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100AllocateStatsMemory(HwlAdapter* adapter);
void _HwlFe100FreeStatsMemory(HwlAdapter* adapter);
// CBs free to send (completed ones reclaimed first).
std::uint32_t _HwlFe100CountFreeCbs(HwlAdapter* adapter);
// The transmit fill of a command (data: the frame, length: its bytes).
[[nodiscard]] HWL_STATUS _HwlFe100FillTransmitCb(HwlAdapter* adapter, Fe100Cb* cb, const void* data,
                                                 std::uint32_t length);
