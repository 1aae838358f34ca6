// The 100-megabit module's statistics: the controller's dump of its 16
// counters into the dump area, added to the context's 64-bit totals, and the
// slots that read, refresh and reset them. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "fe100_context.h"
#include "hwl_internal.h"

constexpr std::uint32_t FE100_DUMPED_COUNTERS = 16;
constexpr std::uint32_t FE100_DUMP_DONE_OFFSET = 64;
constexpr std::uint32_t FE100_DUMP_DONE = 0xA007;
constexpr std::uint32_t FE100_DUMP_CLEARED_BYTES = 84;
constexpr std::uint32_t FE100_TOTAL_CRC_ERRORS_A = 10;  // the two totals summed as CRC errors
constexpr std::uint32_t FE100_TOTAL_CRC_ERRORS_B = 11;

// Slots 134 to 137.
[[nodiscard]] HWL_STATUS _HwlFe100GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlFe100ResetStatistics(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                          std::uint8_t receive);
std::uint32_t _HwlFe100GetCrcErrorCount(HwlAdapter* adapter);

// The dump area: allocated at open (InitFlags bit 31) and at reset, its
// address given to the controller; freed at reset and release.
[[nodiscard]] HWL_STATUS _HwlFe100AllocateStatsMemory(HwlAdapter* adapter);
void _HwlFe100FreeStatsMemory(HwlAdapter* adapter);
// Gives the controller the dump area's address again (its software reset
// forgets it); nothing without a dump area.
void _HwlFe100LoadDumpAddress(HwlAdapter* adapter);
