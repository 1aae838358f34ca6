// The 40-gigabit shared code's only way to the platform: registers, delays,
// memory (ordinary and device-visible), copies that know which is which,
// lock hooks and the debug print, all through the core's services and the
// adapter handle the context carries.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan40g_hw.h"

constexpr HWL_DEBUG_MASK LAN40G_TRACE_DIAG = 0x40;      // the shared code's messages
constexpr HWL_DEBUG_MASK LAN40G_TRACE_ENTRY = 0x10000;  // "Entering %s\n"
constexpr std::uint32_t LAN40G_DEBUG_PRINT_MAX = 511;  // characters of one message

// Traces: "Entering <name>" on entry, and messages whose text begins with
// "%s: ", filled with the routine's own name.
#define LAN40G_TRACE_ENTER() HwlDebugPrint(LAN40G_TRACE_ENTRY, "Entering %s\n", __func__)
#define LAN40G_DIAG(hw, format, ...) lan40g_debug_print((hw), 0, format, __func__ __VA_OPT__(, ) __VA_ARGS__)

// Copy directions of lan40g_copy_memory and fill kinds of lan40g_set_memory.
constexpr std::uint32_t LAN40G_NONDMA_TO_NONDMA = 0;
constexpr std::uint32_t LAN40G_NONDMA_TO_DMA = 1;
constexpr std::uint32_t LAN40G_DMA_TO_DMA = 2;
constexpr std::uint32_t LAN40G_DMA_TO_NONDMA = 3;
constexpr std::uint32_t LAN40G_NONDMA_MEM = 0;
constexpr std::uint32_t LAN40G_DMA_MEM = 1;

// A failed read gives 0; writes are not checked by the shared code.
std::uint32_t lan40g_rd32(lan40g_hw* hw, std::uint32_t reg);
void lan40g_wr32(lan40g_hw* hw, std::uint32_t reg, std::uint32_t value);

inline void lan40g_usec_delay(std::uint32_t microseconds) { HwlDelayMicroseconds(microseconds); }
inline void lan40g_msec_delay(std::uint32_t milliseconds) { HwlDelayMilliseconds(milliseconds); }

[[nodiscard]] std::int32_t lan40g_alloc_dma_memory(lan40g_hw* hw, lan40g_dma_block* block, std::uint32_t type,
                                                   std::uint64_t size, std::uint32_t alignment);
[[nodiscard]] std::int32_t lan40g_free_dma_memory(lan40g_hw* hw, lan40g_dma_block* block);
[[nodiscard]] std::int32_t lan40g_alloc_virtual_memory(lan40g_hw* hw, lan40g_mem_block* block, std::uint32_t size);
[[nodiscard]] std::int32_t lan40g_free_virtual_memory(lan40g_hw* hw, lan40g_mem_block* block);

// Device-visible addresses travel as HWL_DEVICE_ADDRESS values cast to pointers.
void lan40g_copy_memory(void* destination, const void* source, std::uint32_t size, std::uint32_t direction);
void lan40g_set_memory(void* destination, std::uint8_t value, std::uint32_t size, std::uint32_t kind);

inline void lan40g_init_spinlock(lan40g_spinlock*) {}
inline void lan40g_acquire_spinlock(lan40g_spinlock*) {}
inline void lan40g_release_spinlock(lan40g_spinlock*) {}
inline void lan40g_destroy_spinlock(lan40g_spinlock*) {}

// Formats at most 511 characters and traces them under category 0x40; the
// mask is not used.
void lan40g_debug_print(lan40g_hw* hw, std::uint32_t mask, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
