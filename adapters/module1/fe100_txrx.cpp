// Rings, transmit, receive and statistics (to be filled in).
#include "fe100_txrx.h"

#include "hwl_status.h"

HWL_STATUS _HwlFe100AllocateTransmitResources(HwlAdapter*, std::int32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100AllocateReceiveResources(HwlAdapter*, std::int32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS HwlFe100FreeTransmitResources(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS HwlFe100FreeReceiveResources(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS HwlFe100SetTransmitUnit(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100SetReceiveUnit(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS HwlFe100TransmitData(HwlAdapter*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS HwlFe100TransmitDataAndWait(HwlAdapter*, std::uint32_t, void*, std::uint32_t, std::uint32_t,
                                       std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100ReceiveData(HwlAdapter*, std::uint32_t, void*, std::uint32_t*, std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100GetTransmitResourceCount(HwlAdapter*, std::uint32_t, std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100GetReceiveResourceCount(HwlAdapter*, std::uint32_t, std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100GetStatistics(HwlAdapter*, void*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100ResetStatistics(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100UpdateTotalPacketCounts(HwlAdapter*, std::uint8_t, std::uint8_t) {
  return HwlStatus(kHwlNotImplemented);
}
std::uint32_t _HwlFe100GetCrcErrorCount(HwlAdapter*) { return 0; }
HWL_STATUS _HwlFe100GetRxQueueInfo(HwlAdapter*, void*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100GetTxQueueInfo(HwlAdapter*, void*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100GetTxDescriptorCount(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100GetRxDescriptorCount(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100LoadPackets(HwlAdapter*, std::uint32_t, const void*, std::uint32_t, std::uint32_t, std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100TransmitLoadedPackets(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                          std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
void _HwlFe100SetupTransmitStructures(HwlAdapter*) {}
void _HwlFe100SetupReceiveStructures(HwlAdapter*) {}
HWL_STATUS _HwlFe100AllocateStatsMemory(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
void _HwlFe100FreeStatsMemory(HwlAdapter*) {}
std::uint32_t _HwlFe100CountFreeCbs(HwlAdapter*) { return 0; }
HWL_STATUS _HwlFe100FillTransmitCb(HwlAdapter*, Fe100Cb*, const void*, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
