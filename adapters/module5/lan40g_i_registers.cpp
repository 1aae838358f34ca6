// The register window and the MSI-X window.
#include "lan40g_i_registers.h"

#include "hwl_status.h"

HWL_DEVICE_ADDRESS _HwlLan40gGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}
HWL_STATUS _HwlLan40gReadMacRegister32(HwlAdapter*, std::uint32_t, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gWriteMacRegister32(HwlAdapter*, std::uint32_t, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
std::uint32_t _HwlLan40gGetMsixBarSize(HwlAdapter*) { return LAN40G_MSIX_WINDOW_BYTES; }
HWL_STATUS _HwlLan40gReadMsixBar32(HwlAdapter*, std::uint32_t, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gWriteMsixBar32(HwlAdapter*, std::uint32_t, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
