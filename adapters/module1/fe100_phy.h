// The 100-megabit module's PHY, link, loopback and LED.
#pragma once

#include <cstdint>

#include "fe100_context.h"

[[nodiscard]] HWL_STATUS _HwlFe100SetLed(HwlAdapter* adapter, std::uint8_t on);
std::int32_t _HwlFe100GetPhyAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100GetPhyId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS _HwlFe100ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value);
[[nodiscard]] HWL_STATUS HwlFe100ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
[[nodiscard]] HWL_STATUS HwlFe100GetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlFe100GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
[[nodiscard]] HWL_STATUS _HwlFe100GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool _HwlFe100HasLinkStateChanged(HwlAdapter* adapter);
std::uint32_t _HwlFe100GetMediaType(HwlAdapter* adapter);
// Part of the hardware reset: EEPROM word 3 bit 7 into PHY register 28 bit 7 (revision 15 or more).
void _HwlFe100SetupMdiMdix(HwlAdapter* adapter);
