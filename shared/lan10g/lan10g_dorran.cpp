#include "lan10g_dorran.h"

#include "lan10g_common.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"

std::int32_t lan10g_init_ops_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // A PHY set that cannot fail; the MAC filler's status is the filler's.
  (void)lan10g_init_phy_ops_generic(hw);
  const std::int32_t status = lan10g_init_ops_generic(hw);
  // This generation's flow control programs other registers than the
  // generic one: its own joins with its code, as do its other slots.
  hw->mac.ops.fc_enable = nullptr;
  lan10g_set_mac_sizes(hw, {.rar_count = 16, .rx_buffer_kb = 512, .tx_queue_count = 32, .rx_queue_count = 64});
  return status;
}
