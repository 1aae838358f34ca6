// The shared code's only way to the platform: registers through the adapter
// handle, delays and traces.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10x_hw.h"

// "Entering <name>" on entry, and diagnostics whose text begins with "%s: ",
// filled with the function's own name.
#define LAN10X_TRACE_ENTER() HwlDebugPrint(LAN10X_TRACE_ENTRY, "Entering %s\n", __func__)
#define LAN10X_DIAG(format, ...) HwlDebugPrint(LAN10X_TRACE_DIAG, format, __func__ __VA_OPT__(, ) __VA_ARGS__)

inline std::uint32_t lan10x_read_reg(lan10x_hw* hw, std::uint32_t reg) { return HwlReadRegister32(hw->adapter, reg); }
inline void lan10x_write_reg(lan10x_hw* hw, std::uint32_t reg, std::uint32_t value) {
  (void)HwlWriteMacRegister32(hw->adapter, reg, value);  // register writes are not checked
}
