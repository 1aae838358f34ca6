// The 10-gigabit module's offload filters: five-tuple, flow director, BCN,
// FCoE and manageability filters, double VLAN and the wake-up registers.
#include "lan10g_i_offload_filters.h"

#include "hwl_status.h"

namespace {
HWL_STATUS NotServed() { return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature); }
}  // namespace

std::uint32_t _HwlLan10gGetFilterCount(HwlAdapter*, std::uint32_t) { return 0; }
HWL_STATUS _HwlLan10gSetupTupleFilters(HwlAdapter*, bool) { return NotServed(); }
HWL_STATUS _HwlLan10gSetDefaultTupleFilters(HwlAdapter*) { return HWL_SUCCESS; }
HWL_STATUS _HwlLan10gSetupFlowDirectorFilters(HwlAdapter*, bool) { return NotServed(); }
HWL_STATUS _HwlLan10gSetupBcn(HwlAdapter*, bool) { return NotServed(); }
HWL_STATUS _HwlLan10gSetupBcnFilter(HwlAdapter*, std::uint32_t, std::uint8_t, std::uint16_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS HwlLan10gEnableRxFcoeFiltering(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gTestFcoe(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gSetupManageabilityFilters(HwlAdapter*, std::uint32_t, bool) { return NotServed(); }
HWL_STATUS _HwlLan10gGetManageabilityFilter(HwlAdapter*, std::uint32_t, std::uint32_t*, std::uint32_t*,
                                            std::uint32_t*, std::uint32_t*, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan10gSetManageabilityFilter(HwlAdapter*, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan10gSetDoubleVlan(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gSetWakeUpFilters(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gClearWakeUpStatus(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gGetWakeUpStatus(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
