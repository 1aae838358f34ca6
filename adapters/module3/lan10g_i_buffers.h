// What lan10g_i_buffers.cpp offers the rest of the 10-gigabit module: the
// packet-buffer and secondary-buffer windows, the interrupt throttle and
// the virtualization pool information.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Sizes in bytes; indexes, starts and ends in dwords, ranges end-exclusive.
// An index outside the buffer answers 1 with nothing accessed.
std::uint32_t _HwlLan10gGetPacketBufferSize(HwlAdapter* adapter);
// Kind 0 the receive FIFO, 3 and 4 "Not Implemented", any other the
// transmit FIFO; the bounds are divided by 4 whatever the answer.
[[nodiscard]] HWL_STATUS _HwlLan10gGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind, std::uint32_t* start,
                                                        std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlLan10gReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10gWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                            std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                             std::uint32_t value);
std::uint32_t _HwlLan10gGetSecondaryBufferSize(HwlAdapter* adapter);
// Part 0 the receive part, any other the transmit part.
[[nodiscard]] HWL_STATUS _HwlLan10gGetSecondaryBufferRange(HwlAdapter* adapter, std::uint32_t part,
                                                           std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlLan10gReadSecondaryBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                         std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranReadSecondaryBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                               std::uint32_t* value);
// The vector's throttle register gets the interval in its 8-ns units; a
// vector past the throttle registers answers 1 with nothing written.
[[nodiscard]] HWL_STATUS _HwlLan10gSetInterruptThrottle(HwlAdapter* adapter, std::uint32_t vector,
                                                        std::uint32_t interval);
// The pools receive-side scaling spreads over and the queues per pool;
// either out may be null.
[[nodiscard]] HWL_STATUS _HwlLan10gGetVmdqPoolInfo(HwlAdapter* adapter, std::uint32_t* pools, std::uint32_t* queues);
