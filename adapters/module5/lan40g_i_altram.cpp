// The firmware's alternate RAM.
#include "lan40g_i_altram.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gReadAltRam32(HwlAdapter*, std::uint32_t, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gWriteAltRam32(HwlAdapter*, std::uint32_t, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gReadAltRam(HwlAdapter*, std::uint32_t, std::uint32_t, void*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gWriteAltRam(HwlAdapter*, std::uint32_t, std::uint32_t, void*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gGetAltRamSize(HwlAdapter*, std::uint32_t* size) {
  if (size != nullptr) *size = LAN40G_ALT_RAM_DWORDS;
  return HWL_SUCCESS;
}
