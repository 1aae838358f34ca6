// The port's 83 counters, and the main VSI's promiscuous modes and VLAN
// filters.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

constexpr std::uint32_t LAN40G_STATISTICS_BYTES = LAN40G_STATISTICS_COUNT * 8;  // 664

[[nodiscard]] std::uint32_t _HwlLan40gReadPortNumber(HwlAdapter* adapter);
// One counter from its register (and its high register, 0 for a 32-bit one).
void _HwlLan40gUpdateCounter(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t high_reg, std::uint64_t* counter,
                             const std::uint64_t* snapshot);
[[nodiscard]] HWL_STATUS _HwlLan40gGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlLan40gResetStatistics(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t first,
                                                           std::uint8_t second);
[[nodiscard]] std::uint32_t _HwlLan40gGetCrcErrorCount(HwlAdapter* adapter);

[[nodiscard]] HWL_STATUS _HwlLan40gSetPromiscuousModes(HwlAdapter* adapter, std::uint32_t modes);
[[nodiscard]] bool _HwlLan40gGetVlanFilter(HwlAdapter* adapter, std::uint32_t vlan);
[[nodiscard]] HWL_STATUS _HwlLan40gSetVlanFiltering(HwlAdapter* adapter, std::uint8_t enable);
