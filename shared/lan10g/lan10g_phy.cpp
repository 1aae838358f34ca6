#include "lan10g_phy.h"

#include "lan10g_api.h"
#include "lan10g_osdep.h"

std::int32_t lan10g_init_phy_ops_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // The PHY slots join with the PHY, module and I2C code; until a module is
  // identified its kind is unknown.
  hw->phy.module_kind = lan10g_module_unknown;
  return LAN10G_SUCCESS;
}

namespace {

constexpr lan10g_phy_ability kCopperSpeeds[] = {
    {.bit = 0x0001, .value = LAN10G_SPEED_10GB_FULL},
    {.bit = 0x0010, .value = LAN10G_SPEED_1GB_FULL},
    {.bit = 0x0020, .value = LAN10G_SPEED_100_FULL},
};

}  // namespace

std::int32_t lan10g_get_copper_link_capabilities_generic(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg) {
  LAN10G_TRACE_ENTER();
  *autoneg = true;
  std::uint16_t ability = 0;
  const std::int32_t status = lan10g_read_phy_reg(hw, LAN10G_MDIO_PMA_SPEED_ABILITY, LAN10G_MDIO_PMA_DEV, &ability);
  *speed = lan10g_phy_abilities(ability, kCopperSpeeds);
  return status;
}
