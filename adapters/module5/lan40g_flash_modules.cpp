// The flash by module, through the firmware's NVM commands.
#include "lan40g_flash_modules.h"

#include "hwl_status.h"

namespace {
HWL_STATUS Placeholder() { return HwlStatus(kHwlNotImplemented); }
}  // namespace

bool _HwlLan40gIsFlashModuleSupported(HwlAdapter*, std::uint32_t) { return false; }
HWL_STATUS _HwlLan40gGetFlashModuleSize(HwlAdapter*, std::uint32_t, std::uint32_t*) { return 1; }
bool _HwlLan40gGetModulePointerWord(std::uint32_t, std::uint8_t*) { return false; }
HWL_STATUS _HwlLan40gGetFlashModuleOffset(HwlAdapter*, std::uint32_t, std::uint32_t*) { return 1; }
HWL_STATUS _HwlLan40gReadFlashModule(HwlAdapter*, std::uint32_t, std::uint32_t, void*, std::uint32_t) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gEraseFlashModule(HwlAdapter*, std::uint32_t) { return Placeholder(); }
HWL_STATUS _HwlLan40gWriteFlashModule(HwlAdapter*, std::uint32_t, const void*, std::uint32_t) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gUpdateFlashModule(HwlAdapter*, std::uint32_t, std::uint32_t, void*, std::uint32_t) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gGetModuleFromComboImage(HwlAdapter*, std::uint32_t, const void*, std::uint32_t, void*,
                                             std::uint32_t*) {
  return 1;
}
HWL_STATUS _HwlLan40gWriteSharedFlashImage(HwlAdapter*, const std::uint8_t*, std::uint32_t, HwlProgressCallback) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gWriteSharedFlashImageWithoutModule0(HwlAdapter*, const std::uint8_t*, std::uint32_t,
                                                         HwlProgressCallback) {
  return Placeholder();
}
