// What lan40g_i_time_sync.cpp offers: IEEE 1588 time on the registers: the
// enable, the system time, the transmit and receive stamps, adjustment,
// the clock increment and the clock period. Two-word values come low first.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

// The default configuration: no offset, a clock period of (1600, 1).
void _HwlLan40gInitTimeSyncDefaults(HwlAdapter* adapter);
// Reset first stores the defaults; always 0.
HWL_STATUS _HwlLan40gEnableTimeSync(HwlAdapter* adapter, std::uint8_t reset, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan40gGetSystemTime(HwlAdapter* adapter, std::uint64_t* time);
[[nodiscard]] HWL_STATUS _HwlLan40gReadRxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp);
[[nodiscard]] HWL_STATUS _HwlLan40gIsRxTimestampValid(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gReadTxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp);
[[nodiscard]] HWL_STATUS _HwlLan40gIsTxTimestampValid(HwlAdapter* adapter);
// (signed delta).
[[nodiscard]] HWL_STATUS _HwlLan40gAdjustSystemTime(HwlAdapter* adapter, std::uint32_t delta_low,
                                                    std::uint32_t delta_high);
// (divisor, amount): the increment grows by amount / divisor.
[[nodiscard]] HWL_STATUS _HwlLan40gSetTimeIncrement(HwlAdapter* adapter, std::uint32_t divisor_low,
                                                    std::uint32_t divisor_high, std::uint32_t amount_low,
                                                    std::uint32_t amount_high);
// (period value, exponent, unused word): 0, or 1 for a period too far from
// the configured one.
[[nodiscard]] HWL_STATUS _HwlLan40gSetTargetTimePeriod(HwlAdapter* adapter, std::uint32_t value_low,
                                                       std::uint32_t value_high, std::uint32_t exponent,
                                                       std::uint32_t unused);
