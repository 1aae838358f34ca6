// The operation list's columns against what a filler stores: the slots a
// column names as filled by a module (src/hwl_operations.def), the slots a
// table holds, and what one set has that the other lacks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "hwl_adapter.h"

namespace test {

// The slots the column of `filler` ("0", "3", "V", ...) names.
inline std::set<std::uint32_t> ListedSlots(std::string_view filler) {
  constexpr struct {
    std::uint32_t slot;
    std::string_view filled_by;
  } kList[] = {
#define HWL_OPERATION(Slot, Name, Result, Parameters, Arguments, Form, Invalid, Check, CheckAnswer, Empty, FilledBy) \
  {Slot, FilledBy},
#include "hwl_operations.def"
#undef HWL_OPERATION
  };
  std::set<std::uint32_t> slots;
  for (const auto& row : kList) {
    for (std::string_view rest = row.filled_by; !rest.empty();) {
      const std::size_t comma = rest.find(", ");
      if (rest.substr(0, comma) == filler) slots.insert(row.slot);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
    }
  }
  return slots;
}

// The slots of a table that hold an operation.
inline std::set<std::uint32_t> FilledSlots(const HwlAdapterOperations& operations) {
  std::array<std::uintptr_t, HWL_OPERATION_COUNT> all{};
  std::memcpy(all.data(), &operations, sizeof(operations));
  std::set<std::uint32_t> slots;
  for (std::uint32_t slot = 0; slot < HWL_OPERATION_COUNT; ++slot) {
    if (all[slot] != 0) slots.insert(slot);
  }
  return slots;
}

// What one set has that the other lacks, both ways.
inline std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> SlotDifferences(
    const std::set<std::uint32_t>& a, const std::set<std::uint32_t>& b) {
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> d;
  std::ranges::set_difference(a, b, std::back_inserter(d.first));
  std::ranges::set_difference(b, a, std::back_inserter(d.second));
  return d;
}

}  // namespace test
