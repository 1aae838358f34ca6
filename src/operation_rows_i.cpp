// Applying a module's operation rows: the slots a row names, one slot at a
// time by the operation list.
#include "hwl_operation_rows_i.h"

void _HwlStoreRowSlots(HwlAdapterOperations& to, const HwlRowSlots& from) {
#define HWL_OPERATION(Slot, Name, ...) \
  if (from.Name != nullptr) to.Name = from.Name;
#include "hwl_operations.def"
#undef HWL_OPERATION
}

void _HwlCopyOperationSlot(HwlAdapterOperations& to, const HwlAdapterOperations& from, HwlOperationSlot slot) {
  switch (slot) {
#define HWL_OPERATION(Slot, Name, ...) \
  case HWL_SLOT_##Name:                \
    to.Name = from.Name;               \
    break;
#include "hwl_operations.def"
#undef HWL_OPERATION
  }
}
