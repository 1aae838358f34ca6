// Applying the gigabit module's operation rows, under its initialisation
// trace category.
#include "gbe1_i_operation_rows.h"
#include "gbe1_context.h"

void _HwlGbe1ApplyOperationRows(std::span<const Gbe1OperationRow> rows, const Gbe1FillInputs& inputs,
                                HwlAdapterOperations& ops) {
  _HwlApplyOperationRows(rows, inputs, GBE1_TRACE_INIT, ops);
}

void _HwlGbe1CopySlots(std::span<const HwlOperationSlot> slots, const HwlAdapterOperations& from,
                       HwlAdapterOperations& to) {
  for (const HwlOperationSlot slot : slots) _HwlCopyOperationSlot(to, from, slot);
}
