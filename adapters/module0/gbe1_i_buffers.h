// What gbe1_i_buffers.cpp offers the rest of the gigabit module: the packet-
// buffer and secondary- buffer windows.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Offsets and bounds in dwords, ranges end-exclusive; an offset outside the
// buffer answers 1 with nothing accessed. Gbe1: codes below 64 other than
// 62; Calbrin: code 62; Trevant: codes 64-67; Fennick: codes 68 and above.
[[nodiscard]] HWL_STATUS _HwlGbe1GetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind, std::uint32_t* start,
                                                      std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1WritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value);
std::uint32_t _HwlCalbrinGetPacketBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlCalbrinGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind,
                                                         std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlCalbrinReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                       std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlCalbrinWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                        std::uint32_t value);
std::uint32_t _HwlTrevantGetPacketBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlTrevantGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t region,
                                                         std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlTrevantReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                       std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlTrevantReadPacketBufferRegion32(HwlAdapter* adapter, std::uint32_t dword,
                                                             std::uint32_t region, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlTrevantWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                        std::uint32_t value);
std::uint32_t _HwlFennickGetPacketBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFennickGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind,
                                                         std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlFennickReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                       std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlFennickWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                        std::uint32_t value);
// The region is not looked at, nor the size.
[[nodiscard]] HWL_STATUS _HwlFennickReadPacketBufferRegion32(HwlAdapter* adapter, std::uint32_t dword,
                                                             std::uint32_t region, std::uint32_t* value);
// Codes 60 and above: the receive part, then the transmit part, sized by
// the queue counts.
std::uint32_t HwlGbe1GetSecondaryBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetSecondaryBufferRange(HwlAdapter* adapter, std::uint32_t part,
                                                        std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS HwlGbe1ReadSecondaryBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                      std::uint32_t* value);
