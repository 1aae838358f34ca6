// The gigabit module's operation tables as rows (hwl_operation_rows_i.h):
// each row names the codes and the inputs it applies to and the slots it
// stores, and a filler applies its rows in order, so that a later row
// replaces what an earlier one stored.
#pragma once

#include <cstdint>
#include <span>

#include "hwl_adapter.h"
#include "hwl_operation_rows_i.h"

// What decides the rows besides the code.
struct Gbe1FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
  std::uint32_t flags;        // the filler's InitFlags
  std::uint32_t nvm_type = 0;  // the fennick flash set-up's: 0 protected flash, 1 open flash, 2 none
};

// The rows and their slots, as every module writes its table.
using Gbe1RowSlots = HwlRowSlots;
using Gbe1OperationRow = HwlOperationRow<Gbe1FillInputs>;

// Applies the rows that apply, in order.
void _HwlGbe1ApplyOperationRows(std::span<const Gbe1OperationRow> rows, const Gbe1FillInputs& inputs,
                                HwlAdapterOperations& ops);
// Stores `from`'s function of each of `slots` in `to`.
void _HwlGbe1CopySlots(std::span<const HwlOperationSlot> slots, const HwlAdapterOperations& from,
                       HwlAdapterOperations& to);

// The slots that reach a flash, stored empty for a part without one.
inline constexpr HwlOperationSlot kGbe1FlashSlots[] = {
    HWL_SLOT_IsFlashModuleSupported, HWL_SLOT_GetFlashModuleSize, HWL_SLOT_ReadFlash32,
    HWL_SLOT_ReadFlash16,            HWL_SLOT_ReadFlash8,         HWL_SLOT_ReadFlashModule,
    HWL_SLOT_EnableFlashWrites,      HWL_SLOT_DisableFlashWrites, HWL_SLOT_WriteFlash32,
    HWL_SLOT_WriteFlash16,           HWL_SLOT_WriteFlash8,        HWL_SLOT_EraseFlashImage,
    HWL_SLOT_EraseFlashRegion,       HWL_SLOT_UpdateFlashModule,  HWL_SLOT_WriteFlashImage,
    HWL_SLOT_WriteFlashRegion,       HWL_SLOT_WriteSharedFlashImage, HWL_SLOT_VerifyFlash,
};
