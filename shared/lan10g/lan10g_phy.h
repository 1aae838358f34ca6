// The PHY operations every 10-gigabit generation shares.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// The generic PHY slots; the generations' fillers call it before the
// generic MAC filler and then replace single slots.
[[nodiscard]] std::int32_t lan10g_init_phy_ops_generic(lan10g_hw* hw);

// The speeds a copper PHY offers, from its physical-medium device, always
// with auto-negotiation; the read's status.
[[nodiscard]] std::int32_t lan10g_get_copper_link_capabilities_generic(lan10g_hw* hw, std::uint32_t* speed,
                                                                       bool* autoneg);
