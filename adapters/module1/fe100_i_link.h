// The 100-megabit module's link: set-up for copper and fiber boards, forced
// speed and duplex, advertised speeds and flow control, the waits for link
// and auto-negotiation, the link state and the link reset that sends the
// map's changes with a configure command. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Slots 69, 70 and 71.
[[nodiscard]] HWL_STATUS HwlFe100ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
[[nodiscard]] HWL_STATUS HwlFe100GetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlFe100GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);

// The steps, with the record in use (the caller's or the adapter's).
[[nodiscard]] HWL_STATUS _HwlFe100SetupLink(HwlAdapter* adapter, HwlLinkSettings* settings);
