// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"

HWL_STATUS HwlGbe1GetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  (void)adapter;
  (void)state;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  (void)adapter;
  (void)settings;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  (void)adapter;
  (void)mask;
  return HwlStatus(kHwlNotImplemented);
}

bool HwlGbe1HasLinkStateChanged(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

HWL_STATUS HwlGbe1GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value) {
  (void)adapter;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value) {
  (void)adapter;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

std::uint32_t HwlGbe1GetMediaType(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}

std::uint32_t HwlGbe1GetSfpModuleType(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}

void _HwlGbe1SetDefaultLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  (void)adapter;
  (void)settings;
}

void _HwlGbe1ApplyLinkSettings(const HwlLinkSettings* settings, lan1g_hw* hw) {
  (void)settings;
  (void)hw;
}

void _HwlGbe1GetLinkSettingsFromSharedCode(const lan1g_hw* hw, HwlLinkSettings* settings) {
  (void)hw;
  (void)settings;
}

HWL_STATUS _HwlGbe1GetLoopbackMode(HwlAdapter* adapter, std::uint32_t* mode, std::uint32_t media) {
  (void)adapter;
  (void)mode;
  (void)media;
  return HwlStatus(kHwlNotImplemented);
}
