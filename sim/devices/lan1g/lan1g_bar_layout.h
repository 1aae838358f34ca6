// Where firmware leaves a gigabit function's BARs, the controller's and a
// virtual function's alike: a megabyte slot each, BAR 0 at its start, BAR 1
// (a flash controller's page) at its middle and BAR 3 (an MSI-X table) at
// three quarters, each where it fits, and 0x40 ports for the I/O BAR. The
// registers of those three places are written even where the model
// declares no BAR.
#pragma once

#include "sim/devices/bar_layout.h"

namespace sim {

inline constexpr BarLayout kLan1gBarLayout = {
    .slot_bytes = 0x100000,
    .places = {BarSlotPlace{.offset = 0, .room = 0x80000}, BarSlotPlace{.offset = 0x80000, .room = 0x40000}, BarSlotPlace{},
               BarSlotPlace{.offset = 0xC0000, .room = 0x40000}, BarSlotPlace{}, BarSlotPlace{}},
    .fill_unclaimed = true,
    .port_bytes = 0x40,
};

}  // namespace sim
