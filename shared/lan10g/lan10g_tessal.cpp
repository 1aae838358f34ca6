#include "lan10g_tessal.h"

#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"

std::int32_t lan10g_init_ops_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  (void)lan10g_init_phy_ops_generic(hw);  // cannot fail; the MAC filler's status is the filler's
  const std::int32_t status = lan10g_init_ops_generic(hw);
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_tessal)) hw->mac.reduced_platform = 1;
  // This generation's own slots join with their code.
  lan10g_mac_ops& mac = hw->mac.ops;
  mac.enable_relaxed_ordering = lan10g_enable_relaxed_ordering_gen2;
  mac.get_device_caps = lan10g_get_device_caps_generic;
  mac.disable_sec_rx_path = lan10g_disable_sec_rx_path_generic;
  mac.enable_sec_rx_path = lan10g_enable_sec_rx_path_generic;
  lan10g_init_filter_ops_generic(hw);
  hw->mac.rar_highest_used = 1;
  mac.setup_packet_buffers = lan10g_setup_packet_buffers_generic;
  mac.check_link = lan10g_check_mac_link_generic;
  lan10g_set_mac_sizes(hw, {.rar_count = 128, .rx_buffer_kb = 384, .tx_queue_count = 128, .rx_queue_count = 128});
  lan10g_read_fw_mng_present(hw);
  mac.get_rx_up2tc_map = lan10g_get_rx_up2tc_map_generic;
  return status;
}
