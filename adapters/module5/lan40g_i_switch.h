// What lan40g_i_switch.cpp offers: the switch-configuration discovery that
// finds the MAC, PF and main VSI elements.
#pragma once

#include "lan40g_context.h"

[[nodiscard]] HWL_STATUS _HwlLan40gGetSwitchConfiguration(HwlAdapter* adapter);
