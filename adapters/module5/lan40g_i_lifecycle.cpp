// Start, stop, the resets and release.
#include "lan40g_i_lifecycle.h"

#include "hwl_status.h"
#include "lan40g_i_open.h"

HWL_STATUS HwlLan40gStartAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gStopAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gResetAdapter(HwlAdapter* adapter) { return _HwlLan40gPerformReset(adapter, 2); }
HWL_STATUS _HwlLan40gPerformReset(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gReleaseAdapter(HwlAdapter* adapter) {
  _HwlLan40gFreeAdapterResources(adapter);
  return HWL_SUCCESS;
}
