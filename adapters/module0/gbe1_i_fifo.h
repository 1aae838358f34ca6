// What gbe1_i_fifo.cpp offers the rest of the gigabit module: the packet-buffer
// split and the largest packet.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

HWL_STATUS HwlGbe1GetFifoSize(HwlAdapter* adapter, std::uint32_t mode);
[[nodiscard]] HWL_STATUS HwlGbe1GetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size);
std::uint32_t _HwlGbe1GetPacketBufferSize(HwlAdapter* adapter);
// The split register's shares in bytes (each the 16-bit number its field gives).
std::uint32_t _HwlGbe1GetPacketBufferReceiveBytes(HwlAdapter* adapter);
std::uint32_t _HwlGbe1GetPacketBufferTransmitBytes(HwlAdapter* adapter);
