// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS HwlGbe1GetFifoSize(HwlAdapter* adapter, std::uint32_t mode) {
  (void)adapter;
  (void)mode;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1GetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size) {
  (void)adapter;
  (void)size;
  return HwlStatus(kHwlNotImplemented);
}

std::uint32_t _HwlGbe1GetPacketBufferSize(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}
