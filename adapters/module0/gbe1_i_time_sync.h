// What gbe1_i_time_sync.cpp offers the rest of the gigabit module: IEEE 1588
// time synchronisation.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Words of the two-word values come low first.
[[nodiscard]] HWL_STATUS _HwlGbe1SetupTimeSync(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable);
void _HwlGbe1SetDefaultTimeSyncConfiguration(HwlAdapter* adapter);
void _HwlGbe1WriteSystemTime(HwlAdapter* adapter, std::uint64_t time);
void _HwlGbe1InitTargetTime(HwlAdapter* adapter, bool pin);
[[nodiscard]] HWL_STATUS HwlGbe1GetSystemTime(HwlAdapter* adapter, std::uint64_t* time);
[[nodiscard]] HWL_STATUS HwlGbe1ReadTxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp);
[[nodiscard]] HWL_STATUS HwlGbe1ReadRxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp);
[[nodiscard]] HWL_STATUS HwlGbe1IsTxTimestampValid(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1IsRxTimestampValid(HwlAdapter* adapter);
// 0xB630 bits 16-31.
[[nodiscard]] HWL_STATUS HwlGbe1GetTimeSyncValue(HwlAdapter* adapter, std::uint64_t* value);
// (base, signed adjustment).
[[nodiscard]] HWL_STATUS HwlGbe1AdjustTimeIncrement(HwlAdapter* adapter, std::uint32_t base_low, std::uint32_t base_high,
                                                    std::uint32_t adjustment_low, std::uint32_t adjustment_high);
[[nodiscard]] HWL_STATUS HwlGbe1AdjustTimeIncrementSigned(HwlAdapter* adapter, std::uint32_t base_low,
                                                          std::uint32_t base_high, std::uint32_t adjustment_low,
                                                          std::uint32_t adjustment_high);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateTargetTime(HwlAdapter* adapter);
// (unit magnitude, unit exponent, unused word).
[[nodiscard]] HWL_STATUS HwlGbe1SetTimeResolution(HwlAdapter* adapter, std::uint32_t unit_low, std::uint32_t unit_high,
                                                  std::uint32_t exponent, std::uint32_t unused);
[[nodiscard]] HWL_STATUS HwlGbe1SetTimeResolutionNative(HwlAdapter* adapter, std::uint32_t unit_low,
                                                        std::uint32_t unit_high, std::uint32_t exponent,
                                                        std::uint32_t unused);
// (signed delta).
[[nodiscard]] HWL_STATUS HwlGbe1AdjustSystemTime(HwlAdapter* adapter, std::uint32_t delta_low, std::uint32_t delta_high);
[[nodiscard]] HWL_STATUS HwlGbe1AdjustSystemTimeFennick(HwlAdapter* adapter, std::uint32_t delta_low,
                                                        std::uint32_t delta_high);
[[nodiscard]] HWL_STATUS HwlGbe1TestTimeSync(HwlAdapter* adapter);
