// What gbe1_i_loopback.cpp offers the rest of the gigabit module: link reset
// and the loopback modes.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Mode 0 clears every loopback and sets the link up; 1 MAC, 2 PHY at the
// forced speed, 3 transceiver, 4 external, 6 mPHY; the link state follows.
[[nodiscard]] HWL_STATUS HwlGbe1ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
// True when the record's mode is in force; may rewrite the record's mode.
bool _HwlGbe1ApplyLoopbackMode(HwlAdapter* adapter, HwlLinkSettings* settings);
bool _HwlGbe1SetMacLoopback(HwlAdapter* adapter);
bool _HwlGbe1SetSerdesLoopback(HwlAdapter* adapter);
bool _HwlGbe1SetExternalLoopback(HwlAdapter* adapter, HwlLinkSettings* settings);
