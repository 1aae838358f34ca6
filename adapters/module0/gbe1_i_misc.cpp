// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS _HwlGbe1GetBusInfo(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

std::int32_t HwlGbe1GetModuleNumber(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}

std::uint32_t HwlGbe1GetReceiveAddressCount(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}

bool HwlGbe1IsCsrAccessThroughPciIoAllowed(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

HWL_STATUS _HwlGbe1SetupCsrAccessThroughPciIo(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1SetJumboFrameWorkaround(HwlAdapter* adapter, std::uint8_t enable) {
  (void)adapter;
  (void)enable;
  return HwlStatus(kHwlNotImplemented);
}
