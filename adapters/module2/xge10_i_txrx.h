// The early 10-gigabit module's rings: one transmit and one receive ring of
// 16-byte descriptors, a DMA buffer per descriptor, their allocation, their
// programming into the controller at start, the units' switches and the
// queue records. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "xge10_context.h"

constexpr std::uint32_t XGE10_DEFAULT_DESCRIPTORS = 64;
constexpr std::uint32_t XGE10_DESCRIPTOR_BYTES = 16;
constexpr std::uint32_t XGE10_RING_ALIGNMENT = 4096;
constexpr std::uint32_t XGE10_BUFFER_BYTES = 0x4000;  // at most; less when the largest DMA block is smaller

// Ring registers.
constexpr std::uint32_t XGE10_RDBAL = 0x118;
constexpr std::uint32_t XGE10_RDBAH = 0x11C;
constexpr std::uint32_t XGE10_RDLEN = 0x120;
constexpr std::uint32_t XGE10_RDH = 0x128;
constexpr std::uint32_t XGE10_RDT = 0x130;
constexpr std::uint32_t XGE10_TDBAL = 0x608;
constexpr std::uint32_t XGE10_TDBAH = 0x60C;
constexpr std::uint32_t XGE10_TDLEN = 0x610;
constexpr std::uint32_t XGE10_TDH = 0x618;
constexpr std::uint32_t XGE10_TDT = 0x620;
constexpr std::uint32_t XGE10_IMS = 0x090;  // interrupt mask set
constexpr std::uint32_t XGE10_IMC = 0x098;  // interrupt mask clear

// Slots 43 and 45 take the count in their first argument; 0 or 0xFFFFFFFF
// asks for 64. A ring that exists is kept as it is.
[[nodiscard]] HWL_STATUS _HwlXge10AllocateTransmitResources(HwlAdapter* adapter, std::int32_t count,
                                                            std::uint32_t unused);
[[nodiscard]] HWL_STATUS _HwlXge10AllocateReceiveResources(HwlAdapter* adapter, std::int32_t count,
                                                           std::uint32_t unused);
// Slots 46 and 47.
[[nodiscard]] HWL_STATUS _HwlXge10FreeTransmitResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10FreeReceiveResources(HwlAdapter* adapter);
// Both rings, at release.
void _HwlXge10FreeRings(HwlAdapter* adapter);

// At every start with InitFlags bit 31: the receive ring, then the transmit
// ring, into the controller's ring registers. A ring not allocated is skipped.
void _HwlXge10SetupRings(HwlAdapter* adapter);
void _HwlXge10SetupReceiveRing(HwlAdapter* adapter);
void _HwlXge10SetupTransmitRing(HwlAdapter* adapter);
// Transmit control 5, receive control | 0x04038018, control | 0x10, 0x20 := 0xFFFF0000.
void _HwlXge10EnableTxRx(HwlAdapter* adapter);

// Slots 51, 52 and 53.
[[nodiscard]] HWL_STATUS _HwlXge10SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlXge10SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlXge10SetInterrupts(HwlAdapter* adapter, std::uint8_t enable);

// Slots 145, 147, 161 and 162.
[[nodiscard]] HWL_STATUS _HwlXge10GetRxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlXge10GetTxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlXge10GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlXge10GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);

// The bytes of each ring buffer: 16 KB, or the largest DMA block when smaller.
std::uint32_t _HwlXge10BufferBytes();
