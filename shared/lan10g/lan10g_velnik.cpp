#include "lan10g_velnik.h"

#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_host_interface.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"

std::int32_t lan10g_init_ops_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  (void)lan10g_init_phy_ops_generic(hw);  // cannot fail; the MAC filler's status is the filler's
  const std::int32_t status = lan10g_init_ops_generic(hw);
  // This generation's own slots, its link operations and the firmware's
  // link ownership join with their code.
  lan10g_mac_ops& mac = hw->mac.ops;
  mac.enable_relaxed_ordering = lan10g_enable_relaxed_ordering_gen2;
  mac.disable_sec_rx_path = lan10g_disable_sec_rx_path_generic;
  mac.enable_sec_rx_path = lan10g_enable_sec_rx_path_generic;
  mac.get_device_caps = lan10g_get_device_caps_generic;
  lan10g_init_filter_ops_generic(hw);
  mac.check_link = lan10g_check_mac_link_generic;
  mac.setup_packet_buffers = lan10g_setup_packet_buffers_generic;
  hw->mac.rar_highest_used = 1;
  lan10g_set_mac_sizes(hw, {.rar_count = 128, .rx_buffer_kb = 512, .tx_queue_count = 128, .rx_queue_count = 128});
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_velnik)) hw->mac.reduced_platform = 1;
  lan10g_read_fw_mng_present(hw);
  mac.get_rx_up2tc_map = lan10g_get_rx_up2tc_map_generic;
  // The firmware's host interface and the board's thermal sensor.
  mac.set_fw_drv_ver = lan10g_set_fw_drv_ver_generic;
  mac.get_thermal_sensor_data = lan10g_get_thermal_sensor_data_generic;
  mac.init_thermal_sensor_thresh = lan10g_init_thermal_sensor_thresh_generic;
  return status;
}
