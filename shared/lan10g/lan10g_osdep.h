// The 10-gigabit shared code's only way to the platform: MAC registers and
// the adapter's configuration words through the adapter handle the context
// carries, delays and traces.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "lan10g_hw.h"

// Traces: "Entering <name>" on entry, and diagnostics whose text begins
// with "%s: ", filled with the function's own name.
#define LAN10G_TRACE_ENTER() HwlDebugPrint(LAN10G_TRACE_ENTRY, "Entering %s\n", __func__)
#define LAN10G_DIAG(format, ...) HwlDebugPrint(LAN10G_TRACE_DIAG, format, __func__ __VA_OPT__(, ) __VA_ARGS__)

constexpr std::uint32_t LAN10G_STATUS = 0x00008;  // a read of it flushes posted writes

// A failed read gives 0; write results are not checked by the shared code.
std::uint32_t lan10g_read_reg(lan10g_hw* hw, std::uint32_t reg);
void lan10g_write_reg(lan10g_hw* hw, std::uint32_t reg, std::uint32_t value);
// Pushes posted writes out: one read of the device status register.
void lan10g_write_flush(lan10g_hw* hw);

// A 16-bit word of the adapter's configuration space by byte offset; 0 when
// the read fails.
std::uint16_t lan10g_read_pci_cfg_word(lan10g_hw* hw, std::uint32_t offset);
// Writes one; the result is not checked by the shared code.
void lan10g_write_pci_cfg_word(lan10g_hw* hw, std::uint32_t offset, std::uint16_t value);

inline void lan10g_usec_delay(std::uint32_t microseconds) { HwlDelayMicroseconds(microseconds); }
inline void lan10g_msec_delay(std::uint32_t milliseconds) { HwlDelayMilliseconds(milliseconds); }
