// Applying operation rows: the slots a row names, one slot at a time by the
// operation list.
#include "gbe1_i_operation_rows.h"
#include "gbe1_context.h"

namespace {

bool Applies(const Gbe1OperationRow& row, const Gbe1FillInputs& inputs) {
  // The code first: a row's condition may read the adapter, and only for its codes.
  if (row.codes != nullptr && !row.codes(inputs.code)) return false;
  return row.when == nullptr || row.when(inputs);
}

void Store(HwlAdapterOperations& to, const Gbe1RowSlots& from) {
#define HWL_OPERATION(Slot, Name, ...) \
  if (from.Name != nullptr) to.Name = from.Name;
#include "hwl_operations.def"
#undef HWL_OPERATION
}

void Copy(HwlAdapterOperations& to, const HwlAdapterOperations& from, HwlOperationSlot slot) {
  switch (slot) {
#define HWL_OPERATION(Slot, Name, ...) \
  case HWL_SLOT_##Name:                \
    to.Name = from.Name;               \
    break;
#include "hwl_operations.def"
#undef HWL_OPERATION
  }
}

}  // namespace

void _HwlGbe1ApplyOperationRows(std::span<const Gbe1OperationRow> rows, const Gbe1FillInputs& inputs,
                                HwlAdapterOperations& ops) {
  static constexpr HwlAdapterOperations kEmpty{};
  for (const Gbe1OperationRow& row : rows) {
    if (!Applies(row, inputs)) continue;
    if (row.trace != nullptr) HwlDebugPrint(GBE1_TRACE_INIT, "%s", row.trace);
    Store(ops, row.slots);
    for (const HwlOperationSlot slot : row.empties) Copy(ops, kEmpty, slot);
  }
}

void _HwlGbe1CopySlots(std::span<const HwlOperationSlot> slots, const HwlAdapterOperations& from,
                       HwlAdapterOperations& to) {
  for (const HwlOperationSlot slot : slots) Copy(to, from, slot);
}
