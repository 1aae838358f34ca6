// A virtual function's lifecycle: start, stop, reset and release, the reset
// handshake with its parent, and the programming of its rings.
#include "lan10g_virt_adapter.h"
#include "hwl_status.h"
#include "lan10g_context.h"

HWL_STATUS _HwlLan10gVirtReleaseAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtStartAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtStopAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtResetAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtReset(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtInitHardware(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
void _HwlLan10gVirtSetupRxQueue(HwlAdapter*, std::uint32_t) {}
HWL_STATUS _HwlLan10gVirtSetupRxRing(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtSetupTxRing(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtRecycleRxDescriptor(HwlAdapter*, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
void _HwlLan10gVirtFreeResources(HwlAdapter*) {}
