// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS HwlGbe1GetEepromSize(HwlAdapter* adapter, std::uint32_t* words) {
  (void)adapter;
  (void)words;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1ManuallyDetectEeprom(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

bool HwlGbe1IsEepromPresent(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

void _HwlGbe1DetectAndIdEeprom(HwlAdapter* adapter, bool ignore_stored_settings) {
  (void)adapter;
  (void)ignore_stored_settings;
}

bool _HwlGbe1AreStoredSettingsWorkable(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

bool _HwlGbe1DetermineEepromType(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

void _HwlGbe1SetEepromMode(HwlAdapter* adapter, bool spi, std::uint16_t address_bits) {
  (void)adapter;
  (void)spi;
  (void)address_bits;
}

void _HwlGbe1UpdateEecdAddressWidth(HwlAdapter* adapter) {
  (void)adapter;
}

bool _HwlGbe1DoesEepromAccessWork(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

void _HwlGbe1SetEepromSizeFromNvm(HwlAdapter* adapter) {
  (void)adapter;
}

void _HwlGbe1FillEepromInfo(HwlAdapter* adapter) {
  (void)adapter;
}

bool _HwlGbe1IsEepromChecksumValid(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

void _HwlGbe1InitNvmParams(HwlAdapter* adapter) {
  (void)adapter;
}
