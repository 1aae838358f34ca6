// The on-chip memories software reads for diagnostics: the packet buffer
// (receive and transmit FIFO memory) behind one of three windows, and the
// secondary buffer of the later server controllers behind two paged
// windows. The memories themselves are Lan1g's (`packet_buffer`,
// `secondary_buffer`); the engine is in lan1g_buffers.cpp.
#pragma once

#include <cstdint>

#include "sim/devices/blocks/register_file.h"

namespace sim::lan1g {

constexpr std::uint32_t kPacketBufferWindow = 0x10000;  // mapped: the buffer; paged: a 4 KB page of it
constexpr std::uint32_t kPacketBufferWindowEnd = 0x20000;
constexpr std::uint32_t kPacketBufferPage = 0x3400;  // paged window: the page shown
constexpr std::uint32_t kPageBytes = 0x1000;
// Line window: bits 4-17 a 16-byte line, bits 19-20 the region, bit 30 a
// read (the line into the data registers), bit 31 a write (the data
// registers into the line).
constexpr std::uint32_t kLineAddress = 0x3100;
constexpr std::uint32_t kLineData = 0x3110;  // four dwords
constexpr std::uint32_t kLineRead = 0x40000000;
constexpr std::uint32_t kLineWrite = 0x80000000;
constexpr std::uint32_t kLineMask = 0x3FFF0;
// The packet buffer's sizes, as software set them (plain stores).
constexpr std::uint32_t kReceiveBufferSize = 0x2404;
constexpr std::uint32_t kTransmitBufferSize = 0x3404;
// The secondary buffer: receive part paged by 0x25FC over 0x6000, transmit
// part by 0x35FC over 0x7000; a page is 1024 dwords, its number in bits 0-3.
constexpr std::uint32_t kSecondaryPage[2] = {0x25FC, 0x35FC};
constexpr std::uint32_t kSecondaryWindow[2] = {0x6000, 0x7000};
constexpr std::uint32_t kSecondaryPageBytes = 0x1000;
constexpr std::uint32_t kSecondaryPageMask = 0xF;

inline constexpr Register kBufferRegisters[] = {
    {.name = "PBA_ADDR", .offset = kLineAddress, .width = 4},
    {.name = "PBA_DATA0", .offset = kLineData, .width = 4},
    {.name = "PBA_DATA1", .offset = kLineData + 4, .width = 4},
    {.name = "PBA_DATA2", .offset = kLineData + 8, .width = 4},
    {.name = "PBA_DATA3", .offset = kLineData + 12, .width = 4},
    {.name = "PBA_PAGE", .offset = kPacketBufferPage, .width = 4},
    {.name = "RXPBS", .offset = kReceiveBufferSize, .width = 4},
    {.name = "TXPBS", .offset = kTransmitBufferSize, .width = 4},
    {.name = "RX_SECONDARY_PAGE", .offset = kSecondaryPage[0], .width = 4},
    {.name = "TX_SECONDARY_PAGE", .offset = kSecondaryPage[1], .width = 4},
};

}  // namespace sim::lan1g
