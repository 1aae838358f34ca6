// The shadow RAM as the library's EEPROM.
#include "lan40g_shadow_ram.h"

#include "hwl_status.h"

namespace {
HWL_STATUS Placeholder() { return HwlStatus(kHwlNotImplemented); }
}  // namespace

HWL_STATUS _HwlLan40gGetShadowRamSize(HwlAdapter*, std::uint32_t*) { return Placeholder(); }
HWL_STATUS _HwlLan40gReadShadowRam16(HwlAdapter*, std::uint32_t, std::uint16_t*) { return Placeholder(); }
HWL_STATUS _HwlLan40gReadShadowRamBuffer(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t*) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gWriteShadowRam16(HwlAdapter*, std::uint32_t, std::uint16_t) { return Placeholder(); }
HWL_STATUS _HwlLan40gCalculateShadowRamSwChecksum(HwlAdapter*, std::uint16_t*) { return Placeholder(); }
HWL_STATUS _HwlLan40gUpdateShadowRamSwChecksum(HwlAdapter*) { return Placeholder(); }
bool _HwlLan40gVerifyShadowRamSwChecksum(HwlAdapter*) { return true; }
void _HwlLan40gWriteMacAddressToImage(HwlAdapter*, std::uint16_t*, std::uint32_t) {}
void _HwlLan40gWritePointersToImage(HwlAdapter*, std::uint16_t*, std::uint32_t) {}
HWL_STATUS _HwlLan40gWriteSharedShadowRamImage(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t, std::uint8_t,
                                               void*) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gWriteShadowRamImage(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t, std::uint16_t*) {
  return Placeholder();
}
HWL_STATUS _HwlLan40gWriteShadowRamImageToBuffer(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t,
                                                 std::uint16_t*, std::uint32_t) {
  return Placeholder();
}
bool _HwlLan40gIsShadowRamWordAPointer(HwlAdapter*, std::uint32_t) { return false; }
HWL_STATUS _HwlLan40gEvaluateShadowRamManageabilityCrcs(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t) {
  return HWL_SUCCESS;
}
HWL_STATUS _HwlLan40gWaitForNvmUpdateCompletion(HwlAdapter*, std::uint8_t, std::uint32_t, std::uint16_t) {
  return Placeholder();
}
