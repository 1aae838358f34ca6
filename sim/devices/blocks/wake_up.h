// The wake-up filter registers the gigabit and 10-gigabit controllers keep
// at the same offsets: the filter control, plain, and the status, whose
// bits a 1 written clears.
#pragma once

#include <array>
#include <cstdint>

#include "sim/devices/blocks/register_file.h"

namespace sim::wake_up {

constexpr std::uint32_t kControl = 0x5808;
constexpr std::uint32_t kStatus = 0x5810;

inline constexpr std::array<Register, 2> kRows = {{
    {.name = "WUFC", .offset = kControl, .width = 4},
    {.name = "WUS", .offset = kStatus, .width = 4, .write_one_clears = 0xFFFFFFFF},
}};

}  // namespace sim::wake_up
