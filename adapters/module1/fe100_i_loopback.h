// The 100-megabit module's loopback modes: none, the MAC's (map byte 10),
// the PHY's and the external 10/100 plug. The map's changes reach the
// controller with the next configure command. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

constexpr std::uint32_t FE100_LOOPBACK_NONE = 0;
constexpr std::uint32_t FE100_LOOPBACK_MAC = 1;
constexpr std::uint32_t FE100_LOOPBACK_PHY = 2;
constexpr std::uint32_t FE100_LOOPBACK_EXTERNAL = 4;
constexpr std::uint32_t FE100_LOOPBACK_UNSET = 0xFFFF;  // the link settings' "no loopback, set up the link"

// Records the mode in the context; modes 3 and above 4 do nothing more.
[[nodiscard]] HWL_STATUS _HwlFe100SetLoopbackMode(HwlAdapter* adapter, std::uint32_t mode);
