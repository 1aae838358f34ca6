#include "lan40g_common.h"

#include "lan40g_device_ids.h"

std::int32_t lan40g_set_mac_type(lan40g_hw* hw) {
  if (hw->vendor_id != LAN40G_VENDOR_ID) return LAN40G_ERR_DEVICE_NOT_SUPPORTED;
  const lan40g_device_id_entry* entry = lan40g_find_device_id(hw->device_id);
  hw->mac_type = entry != nullptr ? entry->mac_type : LAN40G_MAC_GENERIC;
  return LAN40G_SUCCESS;
}
std::int32_t lan40g_init_shared_code(lan40g_hw* hw) {
  hw->get_link_info = 1;
  if (lan40g_set_mac_type(hw) != LAN40G_SUCCESS || hw->mac_type != LAN40G_MAC_PF) {
    return LAN40G_ERR_DEVICE_NOT_SUPPORTED;
  }
  return LAN40G_SUCCESS;
}
std::int32_t lan40g_pf_reset(lan40g_hw*) { return LAN40G_SUCCESS; }
void lan40g_internally_validate_ptype_table() {}
std::int32_t lan40g_validate_mac_addr(const std::uint8_t*) { return LAN40G_SUCCESS; }
std::int32_t lan40g_get_mac_address(lan40g_hw*, std::uint8_t*) { return LAN40G_ERR_NOT_INITIALIZED; }
std::int32_t lan40g_aq_get_link_status(lan40g_hw*, bool, lan40g_link_state*, lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::uint32_t lan40g_get_link_up(lan40g_hw*) { return 0; }
std::uint32_t lan40g_get_media_type(lan40g_hw*) { return 0; }
std::uint32_t lan40g_get_phy_class(lan40g_hw*) { return 0; }
std::uint32_t lan40g_led_get(lan40g_hw*) { return 0; }
void lan40g_led_set(lan40g_hw*, std::uint32_t) {}
std::int32_t lan40g_validate_filter_settings(lan40g_hw*, const lan40g_filter_control_settings*) {
  return LAN40G_SUCCESS;
}
std::int32_t lan40g_set_filter_control(lan40g_hw*, const lan40g_filter_control_settings*) { return LAN40G_SUCCESS; }
std::int32_t lan40g_configure_hw(lan40g_hw*) { return LAN40G_SUCCESS; }
std::int32_t lan40g_configure_alternate_structure(lan40g_hw*, std::uint32_t) { return LAN40G_SUCCESS; }
std::int32_t lan40g_init_mfp_altram(lan40g_hw*, std::uint32_t) { return LAN40G_SUCCESS; }
