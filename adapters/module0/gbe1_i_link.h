// What gbe1_i_link.cpp offers the rest of the gigabit module: link state, link
// settings and media.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan1g_hw.h"

[[nodiscard]] HWL_STATUS HwlGbe1GetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS HwlGbe1GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
[[nodiscard]] HWL_STATUS HwlGbe1GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool HwlGbe1HasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value);
std::uint32_t HwlGbe1GetMediaType(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetSfpModuleType(HwlAdapter* adapter);
void _HwlGbe1SetDefaultLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
void _HwlGbe1ApplyLinkSettings(const HwlLinkSettings* settings, lan1g_hw* hw);
void _HwlGbe1GetLinkSettingsFromSharedCode(const lan1g_hw* hw, HwlLinkSettings* settings);
HWL_STATUS _HwlGbe1GetLoopbackMode(HwlAdapter* adapter, std::uint32_t* mode, std::uint32_t media);
