// The PHY operations every 10-gigabit generation shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lan10g_hw.h"

// The generic PHY slots; the generations' fillers call it before the
// generic MAC filler and then replace single slots.
[[nodiscard]] std::int32_t lan10g_init_phy_ops_generic(lan10g_hw* hw);

// The speeds a copper PHY offers, from its physical-medium device, always
// with auto-negotiation; the read's status.
[[nodiscard]] std::int32_t lan10g_get_copper_link_capabilities_generic(lan10g_hw* hw, std::uint32_t* speed,
                                                                       bool* autoneg);

// The physical-medium device of the clause-45 PHY, and its ability registers.
constexpr std::uint32_t LAN10G_MDIO_PMA_DEV = 1;
constexpr std::uint32_t LAN10G_MDIO_PMA_SPEED_ABILITY = 4;
constexpr std::uint32_t LAN10G_MDIO_PMA_EXT_ABILITY = 11;

// One ability bit of a PHY register and what it stands for.
struct lan10g_phy_ability {
  std::uint16_t bit;
  std::uint32_t value;
};
// The values of the bits set in `ability`, ORed.
template <std::size_t N>
constexpr std::uint32_t lan10g_phy_abilities(std::uint16_t ability, const lan10g_phy_ability (&bits)[N]) {
  std::uint32_t values = 0;
  for (const lan10g_phy_ability& entry : bits) {
    if ((ability & entry.bit) != 0) values |= entry.value;
  }
  return values;
}
