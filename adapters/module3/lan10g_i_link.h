// What lan10g_i_link.cpp offers the rest of the module and its tests: the
// link record, link reset and state, supported speeds, the per-queue pause
// time, link-change detection and the permanent MAC address.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS HwlLan10gResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
HWL_STATUS HwlLan10gGetLinkState(HwlAdapter* adapter, HwlLinkState* state);
HWL_STATUS _HwlLan10gGetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
HWL_STATUS _HwlLan10gGetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* time);
HWL_STATUS _HwlLan10gSetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t time);
HWL_STATUS _HwlLan10gGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool _HwlLan10gHasLinkStateChanged(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
