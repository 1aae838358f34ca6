#include "lan10g_phy.h"

#include "lan10g_osdep.h"

std::int32_t lan10g_init_phy_ops_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // The PHY slots join with the PHY, module and I2C code; until a module is
  // identified its kind is unknown.
  hw->phy.module_kind = lan10g_module_unknown;
  return LAN10G_SUCCESS;
}
