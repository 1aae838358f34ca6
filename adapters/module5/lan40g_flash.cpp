// The flash where the open finds it, single accesses, the whole flash.
#include "lan40g_flash.h"

#include "hwl_status.h"
#include "lan40g_nvm.h"

namespace {
HWL_STATUS Placeholder() { return HwlStatus(kHwlNotImplemented); }
}  // namespace

void _HwlLan40gGetFlashPhysicalAddress(HwlAdapter*) {}
void _HwlLan40gSetupSerialFlashAccess(HwlAdapter*) {}
HWL_STATUS _HwlLan40gMapFlash(HwlAdapter*) { return HwlStatus(kHwlFlashDoesNotExist); }
HWL_STATUS _HwlLan40gGetFlashSize(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlFlashDoesNotExist); }
HWL_STATUS _HwlLan40gGetFlashId(HwlAdapter*, std::uint16_t*) { return HwlStatus(kHwlFlashIsNotMappedInTheMemoryBar); }
HWL_STATUS _HwlLan40gReadFlash(HwlAdapter*, std::uint32_t, void*, std::uint32_t) { return Placeholder(); }
HWL_STATUS _HwlLan40gWriteFlash(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint32_t) { return Placeholder(); }
HWL_STATUS _HwlLan40gReadFlash32(HwlAdapter*, std::uint32_t, std::uint32_t*) { return Placeholder(); }
HWL_STATUS _HwlLan40gReadFlash16(HwlAdapter*, std::uint32_t, std::uint16_t*) { return Placeholder(); }
HWL_STATUS _HwlLan40gReadFlash8(HwlAdapter*, std::uint32_t, std::uint8_t*) { return Placeholder(); }
HWL_STATUS _HwlLan40gWriteFlash32(HwlAdapter*, std::uint32_t, std::uint32_t) { return Placeholder(); }
HWL_STATUS _HwlLan40gWriteFlash16(HwlAdapter*, std::uint32_t, std::uint16_t) { return Placeholder(); }
HWL_STATUS _HwlLan40gWriteFlash8(HwlAdapter*, std::uint32_t, std::uint8_t) { return Placeholder(); }
bool _HwlLan40gIsFlashBusy(HwlAdapter*) { return false; }
HWL_STATUS _HwlLan40gRequestSerialFlashAccess(HwlAdapter*) { return HwlStatus(kHwlResourceIsUnavailable); }
HWL_STATUS _HwlLan40gReleaseSerialFlashAccess(HwlAdapter*) { return HwlStatus(kHwlResourceIsUnavailable); }
HWL_STATUS _HwlLan40gSerialFlashAcquire(HwlAdapter*) { return Placeholder(); }
HWL_STATUS _HwlLan40gSerialFlashRelease(HwlAdapter*) { return Placeholder(); }
HWL_STATUS _HwlLan40gReadNvmFlashDword(HwlAdapter*, std::uint32_t, std::uint32_t*) { return Placeholder(); }
HWL_STATUS _HwlLan40gReadFlashImage(HwlAdapter*, std::uint8_t*, std::uint32_t*, HwlProgressCallback) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gEraseFlashImage(HwlAdapter*) { return Placeholder(); }
HWL_STATUS _HwlLan40gWriteFlashImage(HwlAdapter*, const std::uint8_t*, std::uint32_t, HwlProgressCallback) {
  return Placeholder();
}
// On a blank NVM there is no firmware to own the flash from.
HWL_STATUS _HwlLan40gAcquireFlashOwnership(HwlAdapter* adapter, std::uint8_t write) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (context->NvmType != 0) return HWL_SUCCESS;
  const std::uint16_t access = write == 1 ? LAN40G_RESOURCE_WRITE : LAN40G_RESOURCE_READ;
  if (lan40g_acquire_nvm(&context->Hw, access) != LAN40G_SUCCESS) return HwlStatus(kHwlAdminQueueCommandFailed);
  return HWL_SUCCESS;
}
HWL_STATUS _HwlLan40gReleaseFlashOwnership(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context != nullptr && context->NvmType == 0) lan40g_release_nvm(&context->Hw);
  return HWL_SUCCESS;
}
HWL_STATUS _HwlLan40gGetFlashInfo(HwlAdapter*, HwlFlashInfo*) {
  return HwlStatus(kHwlFlashIsNotMappedInTheMemoryBar);
}
HWL_STATUS _HwlLan40gGetFlashMapping(HwlAdapter*, HWL_DEVICE_ADDRESS*, std::uint64_t*) {
  return HwlStatus(kHwlFlashDoesNotExist);
}
