// What lan10g_i_statistics.cpp offers: the 200 accumulated statistics
// counters of the context (the hardware's clear on read), their reset, and
// the packet and CRC error counts the frame path keeps in them.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

// The bytes GetStatistics copies out: every counter.
constexpr std::uint32_t LAN10G_STATISTICS_BYTES = LAN10G_STATISTICS_COUNT * sizeof(std::uint64_t);

// Counters the frame path keeps (the others are GetStatistics' alone).
constexpr std::uint32_t LAN10G_STAT_CRC_ERRORS = 0;
constexpr std::uint32_t LAN10G_STAT_RX_PACKETS = 80;
constexpr std::uint32_t LAN10G_STAT_TX_PACKETS = 81;
// A virtual function's, which its own frames move (its parent's registers
// count the parent's).
constexpr std::uint32_t LAN10G_STAT_GOOD_RX_PACKETS = 58;
constexpr std::uint32_t LAN10G_STAT_GOOD_TX_PACKETS = 61;
constexpr std::uint32_t LAN10G_STAT_GOOD_RX_BYTES = 62;
constexpr std::uint32_t LAN10G_STAT_GOOD_TX_BYTES = 63;
constexpr std::uint32_t LAN10G_STAT_TOTAL_RX_BYTES = 79;

// A buffer below LAN10G_STATISTICS_BYTES is refused before any register is
// read, whatever the handle. The dorran variant folds its missed packets in
// as that generation counts them.
[[nodiscard]] HWL_STATUS _HwlLan10gGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
// The hardware's counters cleared, then the context's.
[[nodiscard]] HWL_STATUS _HwlLan10gResetStatistics(HwlAdapter* adapter);
// Adds the transmitted (flag 1) and received (flag 1) packet counts.
[[nodiscard]] HWL_STATUS _HwlLan10gUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                           std::uint8_t receive);
// Adds the CRC errors and answers the running count's low 32 bits.
std::uint32_t _HwlLan10gGetCrcErrorCount(HwlAdapter* adapter);
