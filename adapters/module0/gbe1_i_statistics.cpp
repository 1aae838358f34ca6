// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS HwlGbe1GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  (void)adapter;
  (void)buffer;
  (void)size;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1ResetStatistics(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1SetInterrupts(HwlAdapter* adapter, std::uint8_t enable) {
  (void)adapter;
  (void)enable;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  (void)adapter;
  (void)address;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                        std::uint8_t receive) {
  (void)adapter;
  (void)transmit;
  (void)receive;
  return HwlStatus(kHwlNotImplemented);
}

std::uint32_t HwlGbe1GetCrcErrorCount(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}

HWL_STATUS HwlGbe1SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  (void)adapter;
  (void)enable;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  (void)adapter;
  (void)enable;
  return HwlStatus(kHwlNotImplemented);
}
