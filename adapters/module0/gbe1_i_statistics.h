// What gbe1_i_statistics.cpp offers the rest of the gigabit module: statistics,
// interrupts, MAC address and the packet counts.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS HwlGbe1GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS HwlGbe1ResetStatistics(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetInterrupts(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                        std::uint8_t receive);
std::uint32_t HwlGbe1GetCrcErrorCount(HwlAdapter* adapter);
