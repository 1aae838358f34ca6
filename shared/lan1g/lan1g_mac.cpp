// The MAC table's generic defaults and null operations.
#include "lan1g_api.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_osdep.h"

void lan1g_init_mac_ops_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_ops& mac = hw->mac.ops;
  mac.init_params = lan1g_null_ops_generic;
  mac.init_hw = lan1g_null_ops_generic;
  mac.reset_hw = lan1g_null_ops_generic;
  mac.setup_media_link = lan1g_null_ops_generic;
  mac.get_bus_info = lan1g_null_ops_generic;
  mac.led_on = lan1g_null_ops_generic;
  mac.led_off = lan1g_null_ops_generic;
  mac.setup_led = lan1g_null_ops_generic;
  mac.cleanup_led = lan1g_null_ops_generic;
  mac.blink_led = lan1g_null_ops_generic;
  mac.setup_link = lan1g_null_ops_generic;
  mac.check_for_link = lan1g_null_ops_generic;
  mac.check_mng_mode = lan1g_null_mng_mode;
  mac.clear_hw_cntrs = lan1g_null_mac_generic;
  mac.clear_vfta = lan1g_null_mac_generic;
  mac.get_link_up_info = lan1g_null_link_info;
  mac.update_mc_addr_list = lan1g_null_update_mc;
  mac.write_vfta = lan1g_null_write_vfta;
  mac.set_obff_timer = lan1g_null_set_obff_timer;
  // The generic address, LAN-function and MDI routines
  // belong in these slots; until they are part of the build the slots stay
  // empty and the wrappers answer for them.
  mac.set_lan_id = lan1g_set_lan_id_multi_port_pcie;
  mac.read_mac_addr = lan1g_read_mac_addr_generic;
  mac.config_collision_dist = lan1g_config_collision_dist_generic;
  mac.get_mac_addr = lan1g_get_mac_addr_generic;
  mac.rar_set = lan1g_rar_set_generic;
  mac.validate_mdi_setting = lan1g_validate_mdi_setting_generic;
}

std::int32_t lan1g_null_ops_generic(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

void lan1g_null_mac_generic(lan1g_hw*) { LAN1G_TRACE_ENTER(); }

std::int32_t lan1g_null_link_info(lan1g_hw*, std::uint16_t*, std::uint16_t*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

bool lan1g_null_mng_mode(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  return false;
}

void lan1g_null_update_mc(lan1g_hw*, std::uint8_t*, std::uint32_t) { LAN1G_TRACE_ENTER(); }

void lan1g_null_write_vfta(lan1g_hw*, std::uint32_t, std::uint32_t) { LAN1G_TRACE_ENTER(); }

std::int32_t lan1g_null_rar_set(lan1g_hw*, std::uint8_t*, std::uint32_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_null_set_obff_timer(lan1g_hw*, std::uint32_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

void lan1g_null_mac_addr(lan1g_hw*, std::uint8_t*) { LAN1G_TRACE_ENTER(); }
