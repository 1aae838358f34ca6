// Frames on the queues.
#include "lan40g_txrx_frames.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gTransmitData(HwlAdapter *, std::uint32_t, void *,
                                  std::uint32_t, std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gTransmitDataAndWait(HwlAdapter *, std::uint32_t, void *,
                                         std::uint32_t, std::uint32_t,
                                         std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gTransmitDescriptor(HwlAdapter *, std::uint32_t, void *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gTransmitDataAndDescriptorOnQueue(HwlAdapter *,
                                                      std::uint32_t, void *,
                                                      std::uint32_t,
                                                      std::uint32_t *, void *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gTransmitDataAndDescriptorAndWaitOnQueue(
    HwlAdapter *, std::uint32_t, void *, std::uint32_t, std::uint32_t,
    std::uint32_t *, void *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gWaitForTransmit(HwlAdapter *, Lan40gTxQueue *,
                                     std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gLoadPackets(HwlAdapter *, std::uint32_t, const void *,
                                 std::uint32_t, std::uint32_t,
                                 std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gTransmitLoadedPackets(HwlAdapter *, std::uint32_t,
                                           std::uint32_t, std::uint32_t,
                                           std::uint32_t, std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gReceiveData(HwlAdapter *, std::uint32_t, void *,
                                 std::uint32_t *, std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gReceiveDataAndDescriptorOnQueue(HwlAdapter *,
                                                     std::uint32_t, void *,
                                                     std::uint32_t *,
                                                     std::uint32_t *, void *) {
  return HwlStatus(kHwlNotImplemented);
}
void _HwlLan40gRecycleReceiveDescriptor(HwlAdapter *, Lan40gRxQueue *,
                                        std::uint32_t) {}
HWL_STATUS _HwlLan40gGetTransmitDescriptorCountOnQueue(HwlAdapter *,
                                                       std::uint32_t,
                                                       std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gGetReceiveResourceCount(HwlAdapter *, std::uint32_t,
                                             std::uint32_t *) {
  return HwlStatus(kHwlNotImplemented);
}
