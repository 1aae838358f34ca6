// A test frame for the 10-gigabit model's rings: `bytes` of a fixed
// pattern sent to `destination`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lan10g_sim_test {

inline std::vector<std::uint8_t> Frame(std::size_t bytes, const std::vector<std::uint8_t>& destination) {
  std::vector<std::uint8_t> frame(bytes);
  for (std::size_t i = 0; i < bytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 13 + 5);
  std::copy(destination.begin(), destination.end(), frame.begin());
  return frame;
}

}  // namespace lan10g_sim_test
