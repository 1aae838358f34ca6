// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS _HwlGbe1GetFlashPhysicalAddress(HwlAdapter* adapter, const HWL_DEVICE* device) {
  (void)adapter;
  (void)device;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1MapAndIdFlash(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}
