#include "lan10g_orvik.h"

#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"
#include "lan10g_tessal.h"

std::int32_t lan10g_init_ops_orvik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // The third generation's set, then this generation's few slots (the
  // others join with their code).
  const std::int32_t status = lan10g_init_ops_tessal(hw);
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_orvik)) hw->mac.reduced_platform = 1;
  hw->mac.ops.get_rx_up2tc_map = lan10g_get_rx_up2tc_map_generic;
  return status;
}
