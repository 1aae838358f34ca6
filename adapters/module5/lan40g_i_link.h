// What lan40g_i_link.cpp offers: link reset, link state and settings, link
// changes, speeds, PHY abilities and the media type, answered by the
// firmware's link commands (or fixed values for the fixed-link device).
#pragma once

#include <cstdint>

#include "lan40g_context.h"

[[nodiscard]] HWL_STATUS _HwlLan40gResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlLan40gGetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlLan40gGetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
bool _HwlLan40gHasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
[[nodiscard]] HWL_STATUS _HwlLan40gGetPhySpeedAbilities(HwlAdapter* adapter, std::uint32_t* abilities);
std::uint32_t _HwlLan40gGetMediaType(HwlAdapter* adapter);
// Mode 1 loops the MAC back (0x1E2000 bit 15 set, bit 19 clear), mode 0
// takes the loopback away again (bit 15 clear); other modes change nothing.
void _HwlLan40gSetLoopbackMode(HwlAdapter* adapter, std::uint32_t mode);
