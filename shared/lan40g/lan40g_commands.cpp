#include "lan40g_commands.h"

#include "lan40g_adminq.h"

std::int32_t lan40g_aq_get_firmware_version(lan40g_hw*, std::uint16_t*, std::uint16_t*, std::uint16_t*,
                                            std::uint16_t*, lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_request_resource(lan40g_hw*, std::uint16_t, std::uint16_t, std::uint8_t, std::uint64_t*,
                                        lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_release_resource(lan40g_hw*, std::uint16_t, std::uint8_t, lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_discover_capabilities(lan40g_hw*, void*, std::uint16_t, std::uint16_t*, std::uint16_t,
                                             lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
void lan40g_parse_capabilities(lan40g_hw*, const void*, std::uint32_t, std::uint32_t, std::uint16_t) {}
std::int32_t lan40g_aq_access_mac_address(lan40g_hw*, bool, std::uint8_t*, lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_get_switch_config(lan40g_hw*, void*, std::uint16_t, lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_get_element_parameters(lan40g_hw*, lan40g_aq_element*) { return LAN40G_ERR_NOT_INITIALIZED; }
std::int32_t lan40g_aq_add_macvlan(lan40g_hw*, std::uint16_t, lan40g_aq_macvlan_entry*, std::uint16_t,
                                   lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_remove_macvlan(lan40g_hw*, std::uint16_t, lan40g_aq_macvlan_entry*, std::uint16_t,
                                      lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_write_alt_ram(lan40g_hw*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                     lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_write_alt_ram_buffer(lan40g_hw*, std::uint32_t, std::uint32_t, void*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_read_alt_ram(lan40g_hw*, std::uint32_t, std::uint32_t*, std::uint32_t, std::uint32_t*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_read_alt_ram_buffer(lan40g_hw*, std::uint32_t, std::uint32_t, void*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
std::int32_t lan40g_aq_alt_ram_write_done(lan40g_hw*, lan40g_aq_send_options*) { return LAN40G_ERR_NOT_INITIALIZED; }
std::int32_t lan40g_aq_run_test(lan40g_hw*, std::uint32_t, lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
