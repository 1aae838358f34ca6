// Statistics and filters.
#include "lan40g_txrx_statistics.h"

#include "hwl_status.h"

std::uint32_t _HwlLan40gReadPortNumber(HwlAdapter *) { return 0; }
void _HwlLan40gUpdateCounter(HwlAdapter *, std::uint32_t, std::uint32_t,
                             std::uint64_t *, const std::uint64_t *) {}
HWL_STATUS _HwlLan40gGetStatistics(HwlAdapter *, void *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gResetStatistics(HwlAdapter *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gUpdateTotalPacketCounts(HwlAdapter *, std::uint8_t,
                                             std::uint8_t) {
  return HwlStatus(kHwlNotImplemented);
}
std::uint32_t _HwlLan40gGetCrcErrorCount(HwlAdapter *) { return 0; }
HWL_STATUS _HwlLan40gSetPromiscuousModes(HwlAdapter *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
bool _HwlLan40gGetVlanFilter(HwlAdapter *, std::uint32_t) { return false; }
HWL_STATUS _HwlLan40gSetVlanFiltering(HwlAdapter *, std::uint8_t) {
  return HwlStatus(kHwlNotImplemented);
}
