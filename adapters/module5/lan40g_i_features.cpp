// The enabled-feature switch, wake-up, FCoE, the small fixed answers and
// the host-memory-cache page copy.
#include "lan40g_i_features.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gSetEnabledFeatures(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gSetWakeUpFilters(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gClearWakeUpStatus(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gGetWakeUpStatus(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gEnableRxFcoeFiltering(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }
std::uint32_t _HwlLan40gGetFilterCount(HwlAdapter*, std::uint32_t) { return 0; }
std::uint32_t _HwlLan40gGetVmdqPoolMask(HwlAdapter*) { return 0xFFFFFFFF; }
HWL_STATUS _HwlLan40gSetupBcn(HwlAdapter*, std::uint32_t, std::uint8_t, std::uint16_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetDcbMode(HwlAdapter*, std::uint8_t, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gQueryMacType(HwlAdapter*) { return 0; }
HWL_STATUS _HwlLan40gGetHmcPageInfo(HwlAdapter*, std::uint32_t, std::uint32_t, Lan40gHmcPageRequest*) {
  return HwlStatus(kHwlNotImplemented);
}
