// The early 10-gigabit module's statistics: the controller's read-to-clear
// counters accumulated twice into the context, once per register read (60
// raw accumulators) and once per counter with its high word (42 combined
// counters). Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "xge10_context.h"

constexpr std::uint32_t XGE10_RAW_STATISTICS = 60;
constexpr std::uint32_t XGE10_STATISTICS = 42;
constexpr std::uint32_t XGE10_STAT_RECEIVED = 0;      // 0x2000/0x2004
constexpr std::uint32_t XGE10_STAT_CRC_ERRORS = 13;   // 0x2068
constexpr std::uint32_t XGE10_STAT_TRANSMITTED = 17;  // 0x2100/0x2104

// Slots 134 to 137. Slot 134 copies the combined counters for 336 bytes and
// the raw accumulators for 480; other sizes fail after the update.
[[nodiscard]] HWL_STATUS _HwlXge10GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlXge10ResetStatistics(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                          std::uint8_t receive);
std::uint32_t _HwlXge10GetCrcErrorCount(HwlAdapter* adapter);
