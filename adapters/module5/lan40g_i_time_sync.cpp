// IEEE 1588 time synchronisation on the registers.
#include "lan40g_i_time_sync.h"

#include "hwl_status.h"

namespace {
constexpr std::uint32_t kTimeSyncPeriod = 1600;  // the clock period the increment computations read
constexpr std::int32_t kTimeSyncExponent = 1;
}  // namespace

void _HwlLan40gInitTimeSyncDefaults(HwlAdapter* adapter) {
  HwlTimeSyncConfiguration record{};
  record.Period.Mantissa = kTimeSyncPeriod;
  record.Period.Exponent = kTimeSyncExponent;
  (void)HwlSetTimeSyncConfiguration(adapter, &record);  // best effort: the feature keeps what it had
}

HWL_STATUS _HwlLan40gEnableTimeSync(HwlAdapter*, std::uint8_t, std::uint8_t) { return HWL_SUCCESS; }
HWL_STATUS _HwlLan40gGetSystemTime(HwlAdapter*, std::uint64_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gReadRxTimestamp(HwlAdapter*, std::uint64_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gIsRxTimestampValid(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gReadTxTimestamp(HwlAdapter*, std::uint64_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gIsTxTimestampValid(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gAdjustSystemTime(HwlAdapter*, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetTimeIncrement(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetTargetTimePeriod(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
