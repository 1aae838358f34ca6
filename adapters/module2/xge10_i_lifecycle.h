// The adapter lifecycle: start, stop, reset and release, and what the open
// gives back when it fails.
#pragma once

#include <cstdint>

#include "xge10_context.h"

// With InitFlags bit 31: the controller initialised once, the rings
// allocated and programmed, transmit and receive enabled. A start while
// the adapter runs does nothing.
[[nodiscard]] HWL_STATUS HwlXge10StartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10StopAdapter(HwlAdapter* adapter);
// Stop, default link settings, a new controller initialisation at the start.
[[nodiscard]] HWL_STATUS _HwlXge10ResetAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10ReleaseAdapter(HwlAdapter* adapter);
// The shared code's initialisation unless it succeeded before; the
// adapter's hardware-initialised byte holds and gives the result.
std::uint8_t _HwlXge10InitializeHardwareOnce(HwlAdapter* adapter);
// Rings, register window, flash window and the context, in the release's order.
void _HwlXge10FreeAdapterResources(HwlAdapter* adapter);
