// Where firmware leaves a 10-gigabit function's BARs, the controller's and a
// virtual function's alike: a megabyte slot each, BAR 0 at its start
// (orvik's 256 KB fits, with a flash past the registers), BAR 1 (a dorran's
// flash) at its middle and BAR 3 (the MSI-X table) at three quarters.
#pragma once

#include "sim/devices/bar_layout.h"

namespace sim {

inline constexpr BarLayout kLan10gBarLayout = {
    .slot_bytes = 0x100000,
    .places = {BarSlotPlace{.offset = 0, .room = 0x80000}, BarSlotPlace{.offset = 0x80000, .room = 0x40000},
               BarSlotPlace{}, BarSlotPlace{.offset = 0xC0000, .room = 0x40000}, BarSlotPlace{}, BarSlotPlace{}},
};

}  // namespace sim
