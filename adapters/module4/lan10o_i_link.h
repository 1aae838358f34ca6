// Link state, link settings, link reset and loopback.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

[[nodiscard]] HWL_STATUS _HwlLan10oGetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlLan10oGetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
[[nodiscard]] HWL_STATUS _HwlLan10oGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool _HwlLan10oHasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlLan10oResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
// 3 for PHY type 1, 1 for types 4 and 8, else 0xFFFF.
std::uint32_t _HwlLan10oGetMediaType(HwlAdapter* adapter);
std::uint32_t _HwlLan10oGetLoopbackMode(HwlAdapter* adapter);
// Applies settings->LoopbackMode; an invalid mode is cleared to 0 in the caller's record.
// Answers the first PHY access or PHY reset that failed.
[[nodiscard]] HWL_STATUS _HwlLan10oSetLoopbackMode(HwlAdapter* adapter, HwlLinkSettings* settings);
// Clears the adapter's settings to the defaults: autonegotiation of what is supported, no loopback.
void _HwlLan10oSetDefaultLinkSettings(HwlAdapter* adapter);
