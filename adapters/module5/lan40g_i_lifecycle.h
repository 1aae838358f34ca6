// What lan40g_i_lifecycle.cpp offers: start, stop, the resets and release.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

HWL_STATUS HwlLan40gStartAdapter(HwlAdapter* adapter);
HWL_STATUS _HwlLan40gStopAdapter(HwlAdapter* adapter);
HWL_STATUS _HwlLan40gResetAdapter(HwlAdapter* adapter);
// Kind 0 global, 1 core, 2 PF reset, 3 VF reset (refused); others answer 1.
[[nodiscard]] HWL_STATUS _HwlLan40gPerformReset(HwlAdapter* adapter, std::uint32_t kind);
HWL_STATUS _HwlLan40gReleaseAdapter(HwlAdapter* adapter);
