// The link slots (reset, state, settings), MDIO, LED and the default link
// settings, on the shared code's link and loopback routines.
#pragma once

#include <cstdint>

#include "xge10_context.h"

// Size 28, auto-negotiation, 10 Gb/s full duplex advertised, no flow control, no loopback.
void _HwlXge10SetDefaultLinkSettings(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10SetLed(HwlAdapter* adapter, std::uint8_t on);
// Clause-45 access at PHY address 0 with the recorded MDIO device type;
// "Timeout Error" when a command did not finish (a read still gives the data).
[[nodiscard]] HWL_STATUS _HwlXge10ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlXge10WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value);
[[nodiscard]] HWL_STATUS HwlXge10ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
[[nodiscard]] HWL_STATUS HwlXge10GetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS HwlXge10GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
