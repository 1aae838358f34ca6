// A module's operation table as rows: each row names the MAC codes and the
// inputs it applies to and the slots it stores (or stores empty); the
// module's filler applies its rows in order, so that a later row replaces
// what an earlier one stored. What decides a row besides the code is the
// module's own (its fill inputs); the rows and their predicates stay with
// the module. Not for callers of the library.
#pragma once

#include <cstdint>
#include <span>

#include "hwl_adapter.h"
#include "hwl_internal.h"

// The functions a row stores, by slot name; an empty member is not stored.
struct HwlRowSlots {
#define HWL_OPERATION(Slot, Name, Result, Parameters, ...) Result(*Name) Parameters = nullptr;
#include "hwl_operations.def"
#undef HWL_OPERATION
};

// `Inputs` is the module's record of what decides its rows; it holds the
// MAC code as `code`.
template <typename Inputs>
struct HwlOperationRow {
  bool (*codes)(std::uint32_t code) = nullptr;     // the codes the row applies to; none: every code
  bool (*when)(const Inputs&) = nullptr;           // and when; none: always (asked only for its codes)
  HwlRowSlots slots{};                             // the functions it stores
  std::span<const HwlOperationSlot> empties = {};  // the slots it stores empty
  const char* trace = nullptr;                     // traced under the module's mask when it applies
};

// Stores each function `from` names in `to`.
void _HwlStoreRowSlots(HwlAdapterOperations& to, const HwlRowSlots& from);
// Stores `from`'s function of `slot` in `to` (an empty table's: the slot emptied).
void _HwlCopyOperationSlot(HwlAdapterOperations& to, const HwlAdapterOperations& from, HwlOperationSlot slot);

// Applies the rows that apply to `inputs`, in order; a row's trace goes out
// under `trace_mask`.
template <typename Inputs>
void _HwlApplyOperationRows(std::span<const HwlOperationRow<Inputs>> rows, const Inputs& inputs,
                            HWL_DEBUG_MASK trace_mask, HwlAdapterOperations& ops) {
  static constexpr HwlAdapterOperations kEmpty{};
  for (const HwlOperationRow<Inputs>& row : rows) {
    // The code first: a row's condition may read the adapter, and only for its codes.
    if (row.codes != nullptr && !row.codes(inputs.code)) continue;
    if (row.when != nullptr && !row.when(inputs)) continue;
    if (row.trace != nullptr) HwlDebugPrint(trace_mask, "%s", row.trace);
    _HwlStoreRowSlots(ops, row.slots);
    for (const HwlOperationSlot slot : row.empties) _HwlCopyOperationSlot(ops, kEmpty, slot);
  }
}
