// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS HwlGbe1ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  (void)adapter;
  (void)index;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  (void)adapter;
  (void)index;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1ReadEepromWordDirect(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  (void)adapter;
  (void)index;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1ComputeEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value,
                                                       const std::uint16_t* image, std::uint32_t words) {
  (void)adapter;
  (void)value;
  (void)image;
  (void)words;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1CalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value) {
  (void)adapter;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1UpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                     std::uint8_t* changed) {
  (void)adapter;
  (void)image;
  (void)words;
  (void)changed;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1VerifyEepromSizeWord(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1NoCalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value) {
  (void)adapter;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1NoUpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image,
                                                        std::uint32_t words, std::uint8_t* changed) {
  (void)adapter;
  (void)image;
  (void)words;
  (void)changed;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1NoVerifyEepromSizeWord(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1WriteWord12WithPatch(HwlAdapter* adapter, std::uint16_t value, std::uint32_t words) {
  (void)adapter;
  (void)value;
  (void)words;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1ReloadEeprom(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1EraseEeprom(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}
