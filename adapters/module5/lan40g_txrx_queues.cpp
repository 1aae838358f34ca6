// Transmit and receive queues, rings and contexts.
#include "lan40g_txrx_queues.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gEnableQueue(HwlAdapter *, std::uint32_t, bool) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gDisableQueue(HwlAdapter *, std::uint32_t, bool) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gDisableReceiveQueue(HwlAdapter *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
bool _HwlLan40gIsQueueEnabled(HwlAdapter *, std::uint32_t, std::uint8_t) {
  return false;
}
std::uint32_t _HwlLan40gGetAbsoluteQueue(HwlAdapter *, std::uint32_t) {
  return 0;
}
HWL_STATUS _HwlLan40gAllocateTransmitResourcesPerQueue(HwlAdapter *,
                                                       std::int32_t,
                                                       std::uint32_t,
                                                       std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gAllocateReceiveResourcesPerQueue(HwlAdapter *,
                                                      std::int32_t,
                                                      std::uint32_t,
                                                      std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gAllocateTransmitResources(HwlAdapter *, std::int32_t,
                                               std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gAllocateReceiveResources(HwlAdapter *, std::int32_t,
                                              std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS HwlLan40gAllocateReceiveResources(HwlAdapter *, std::uint32_t,
                                             std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gFreeTransmitResourcesPerQueue(HwlAdapter *,
                                                   std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gFreeReceiveResourcesPerQueue(HwlAdapter *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gFreeTransmitResources(HwlAdapter *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gFreeReceiveResources(HwlAdapter *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetupTransmitQueue(HwlAdapter *, Lan40gTxQueue *,
                                        std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetupReceiveQueue(HwlAdapter *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetupAllQueues(HwlAdapter *) {
  return HwlStatus(kHwlNotImplemented);
}
std::uint32_t _HwlLan40gGetTxQueueCount(HwlAdapter *) { return 0; }
std::uint32_t _HwlLan40gGetRxQueueCount(HwlAdapter *) { return 0; }
std::uint32_t _HwlLan40gGetCurrentTxQueue(HwlAdapter *) { return 0; }
std::uint32_t _HwlLan40gGetCurrentRxQueue(HwlAdapter *) { return 0; }
HWL_STATUS _HwlLan40gSetCurrentTxQueue(HwlAdapter *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetCurrentRxQueue(HwlAdapter *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetTxQueueInfo(HwlAdapter *, void *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetRxQueueInfo(HwlAdapter *, void *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetTxQueueInfoOnQueue(HwlAdapter *, std::uint32_t,
                                           void *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetRxQueueInfoOnQueue(HwlAdapter *, std::uint32_t,
                                           void *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetTxDescriptorCount(HwlAdapter *, std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetRxDescriptorCount(HwlAdapter *, std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetMaxPacketSize(HwlAdapter *, std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gSetRxDescriptorType(HwlAdapter *, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
std::uint32_t _HwlLan40gGetRxDescriptorType(HwlAdapter *) { return 0; }
HWL_STATUS _HwlLan40gSetResourceCalculationMethod(HwlAdapter *, std::uint8_t,
                                                  std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
std::uint32_t _HwlLan40gGetSupportedResourceCalculationMethods(HwlAdapter *,
                                                               std::uint8_t) {
  return 0;
}
HWL_STATUS _HwlLan40gSetStoreBadPackets(HwlAdapter *, std::uint8_t) {
  return HwlStatus(kHwlNotImplemented);
}
