// The 100-megabit module's command blocks as transmit uses them: the fill
// that puts a frame inside its CB, and the reclaim of completed CBs with the
// count of those free to hand out. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "fe100_context.h"
#include "hwl_internal.h"

// The transmit CB's fill: the frame (cut to 1518 bytes) inside the CB.
[[nodiscard]] HWL_STATUS _HwlFe100FillTransmitCb(HwlAdapter* adapter, Fe100Cb* cb, const void* data,
                                                 std::uint32_t length);
// Reclaims the completed CBs and answers how many can be handed out.
std::uint32_t _HwlFe100CountFreeCbs(HwlAdapter* adapter);
// Slot 60.
[[nodiscard]] HWL_STATUS _HwlFe100GetTransmitResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                           std::uint32_t* count);
