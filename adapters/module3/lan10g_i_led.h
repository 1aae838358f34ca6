// What lan10g_i_led.cpp offers the rest of the module and its tests: the LED, its blink and
// the interrupt mask.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gSetLed(HwlAdapter* adapter, std::uint8_t on);
// Blinks for `seconds`, toggling every `interval` ms, then turns the LED off
// and gives LED control back as it was.
HWL_STATUS _HwlLan10gBlinkLed(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval);
HWL_STATUS _HwlLan10gSetInterrupts(HwlAdapter* adapter, std::uint8_t enable);
