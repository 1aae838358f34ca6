// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS HwlGbe1UpdateEepromChecksum(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1ValidateEepromChecksum(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum) {
  (void)adapter;
  (void)checksum;
  return HwlStatus(kHwlNotImplemented);
}
