// The shared code's only way to the platform: traces, and a configuration
// access that reaches no hardware in this library (every read gives 0).
#pragma once

#include <cstdint>

#include "hwl.h"
#include "lansw_hw.h"

// "Entering <name>" on entry, and diagnostics whose text begins with "%s: ",
// filled with the function's own name.
#define LANSW_TRACE_ENTER() HwlDebugPrint(LANSW_TRACE_ENTRY, "Entering %s\n", __func__)
#define LANSW_DIAG(format, ...) HwlDebugPrint(LANSW_TRACE_DIAG, format, __func__ __VA_OPT__(, ) __VA_ARGS__)

// Configuration words of the function's express capability.
constexpr std::uint32_t LANSW_PCI_DEVICE_CONTROL = 0xA8;
constexpr std::uint32_t LANSW_PCI_LINK_STATUS = 0xB2;

inline std::uint16_t lansw_read_pci_cfg_word(lansw_hw*, std::uint32_t) { return 0; }

// The steps a set-up or a stop walks down; with nothing behind the record
// they have no effect.
constexpr std::uint32_t LANSW_STEPS = 256;

inline void lansw_count_down(std::uint32_t steps) {
  while (steps > 0) --steps;
}
