// What lan10g_i_time_sync.cpp offers the rest of the 10-gigabit module:
// IEEE 1588 time synchronisation (the system time, its increment and
// adjustment, the two timestamp units and their test).
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS _HwlLan10gSetupTimeSync(HwlAdapter* adapter, bool set_defaults, bool enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetDefaultTimeSyncConfiguration(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gGetSystemTime(HwlAdapter* adapter, std::uint64_t* time);
// 237 and 239 work on the transmit unit, 238 and 240 on the receive unit.
[[nodiscard]] HWL_STATUS _HwlLan10gReadTxTimestamp(HwlAdapter* adapter, std::uint64_t* timestamp);
[[nodiscard]] HWL_STATUS _HwlLan10gReadRxTimestamp(HwlAdapter* adapter, std::uint64_t* timestamp);
[[nodiscard]] HWL_STATUS _HwlLan10gIsTxTimestampValid(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gIsRxTimestampValid(HwlAdapter* adapter);
// The 16-bit value in a 64-bit out.
[[nodiscard]] HWL_STATUS _HwlLan10gGetTimeSyncValue(HwlAdapter* adapter, std::uint64_t* value);
// Reference low, high, adjustment low, high.
[[nodiscard]] HWL_STATUS _HwlLan10gSetTimeIncrement(HwlAdapter* adapter, std::uint32_t reference_low,
                                                    std::uint32_t reference_high, std::uint32_t adjustment_low,
                                                    std::uint32_t adjustment_high);
// Delta low, high (signed 64-bit).
[[nodiscard]] HWL_STATUS _HwlLan10gAdjustSystemTime(HwlAdapter* adapter, std::uint32_t delta_low,
                                                    std::uint32_t delta_high);
[[nodiscard]] HWL_STATUS _HwlLan10gTestTimeSync(HwlAdapter* adapter);
