// The 10-gigabit module's IEEE 1588 time synchronisation.
#include "lan10g_i_time_sync.h"

#include "hwl_status.h"

namespace {
HWL_STATUS NotServed() { return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature); }
}  // namespace

HWL_STATUS _HwlLan10gSetupTimeSync(HwlAdapter*, bool, bool) { return NotServed(); }
HWL_STATUS _HwlLan10gSetDefaultTimeSyncConfiguration(HwlAdapter*) { return HWL_SUCCESS; }
HWL_STATUS _HwlLan10gGetSystemTime(HwlAdapter*, std::uint64_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gReadTxTimestamp(HwlAdapter*, std::uint64_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gReadRxTimestamp(HwlAdapter*, std::uint64_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gIsTxTimestampValid(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gIsRxTimestampValid(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gGetTimeSyncValue(HwlAdapter*, std::uint64_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gSetTimeIncrement(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan10gAdjustSystemTime(HwlAdapter*, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan10gTestTimeSync(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
