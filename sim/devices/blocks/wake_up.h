// The wake-up filter registers: the filter control, plain, and the status,
// whose bits a 1 written clears. The gigabit and 10-gigabit controllers keep
// them at the same offsets; another family gives its own.
#pragma once

#include <array>
#include <cstdint>

#include "sim/devices/blocks/register_file.h"

namespace sim::wake_up {

struct Offsets {
  std::uint32_t control;
  std::uint32_t status;
};

constexpr std::array<Register, 2> Rows(Offsets offsets) {
  return {{
      {.name = "WUFC", .offset = offsets.control, .width = 4},
      {.name = "WUS", .offset = offsets.status, .width = 4, .write_one_clears = 0xFFFFFFFF},
  }};
}

constexpr std::uint32_t kControl = 0x5808;
constexpr std::uint32_t kStatus = 0x5810;

inline constexpr std::array<Register, 2> kRows = Rows({.control = kControl, .status = kStatus});

}  // namespace sim::wake_up
