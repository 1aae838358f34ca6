// The library's flash code in the adapter's flash entries, as a module of
// each kind of flash fills them. Kept apart from flash_adapter.cpp so that
// the simulated side builds on its own.
#include "hwl_flash_i.h"
#include "support/flash_adapter.h"

namespace test {
namespace {

void UseWindowAccess(HwlAdapterOperations& ops) {
  ops.ReadFlash32 = _HwlGenericReadFlash32;
  ops.ReadFlash16 = _HwlGenericReadFlash16;
  ops.ReadFlash8 = _HwlGenericReadFlash8;
  ops.WriteFlash32 = _HwlGenericWriteFlash32;
  ops.WriteFlash16 = _HwlGenericWriteFlash16;
  ops.WriteFlash8 = _HwlGenericWriteFlash8;
}

}  // namespace

void FlashAdapter::UseParallelOperations() {
  HwlAdapterOperations& ops = adapter_->Operations;
  UseWindowAccess(ops);
  ops.EraseFlashImage = _HwlParallelFlashEraseImage;
  ops.EraseFlashRegion = _HwlGenericEraseFlashRegion;
  ops.WriteFlashImage = _HwlGenericWriteFlashImage;
  ops.WriteFlashRegion = _HwlGenericWriteFlashRegion;
}

void FlashAdapter::UseSerialOperations() {
  HwlAdapterOperations& ops = adapter_->Operations;
  UseWindowAccess(ops);
  ops.EraseFlashImage = _HwlSerialFlashEraseImage;
  ops.EraseFlashRegion = _HwlGenericEraseFlashRegion;
  ops.WriteFlashImage = _HwlGenericWriteFlashImage;
  ops.WriteFlashRegion = _HwlGenericWriteFlashRegion;
  ops.WriteSharedFlashImage = HwlGenericWriteSharedFlashImage;
}

void FlashAdapter::UseFlswOperations() {
  HwlAdapterOperations& ops = adapter_->Operations;
  ops.ReadFlash32 = _HwlFlswReadFlash32;
  ops.ReadFlash16 = _HwlFlswReadFlash16;
  ops.ReadFlash8 = _HwlFlswReadFlash8;
  ops.ReadFlashImage = _HwlFlswReadFlashImage;
  ops.EnableFlashWrites = _HwlFlswEnableFlashWrites;
  ops.DisableFlashWrites = _HwlFlswDisableFlashWrites;
  ops.WriteFlash32 = _HwlFlswWriteFlash32;
  ops.WriteFlash16 = _HwlFlswWriteFlash16;
  ops.WriteFlash8 = _HwlFlswWriteFlash8;
  ops.EraseFlashRegion = HwlFlswEraseFlashRegion;
  ops.WriteFlashRegion = _HwlFlswWriteFlashRegion;
}

}  // namespace test
