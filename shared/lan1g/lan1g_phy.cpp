// The PHY table's generic defaults and null operations.
#include "lan1g_api.h"
#include "lan1g_osdep.h"

void lan1g_init_phy_ops_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_ops& phy = hw->phy.ops;
  phy.init_params = lan1g_null_ops_generic;
  phy.acquire = lan1g_null_ops_generic;
  phy.cfg_on_link_up = lan1g_null_ops_generic;
  phy.check_polarity = lan1g_null_ops_generic;
  phy.check_reset_block = lan1g_null_ops_generic;
  phy.sw_reset = lan1g_null_ops_generic;
  phy.force_speed_duplex = lan1g_null_ops_generic;
  phy.get_cfg_done = lan1g_null_ops_generic;
  phy.get_cable_length = lan1g_null_ops_generic;
  phy.get_info = lan1g_null_ops_generic;
  phy.set_page = lan1g_null_set_page;
  phy.read_reg = lan1g_null_read_reg;
  phy.read_reg_locked = lan1g_null_read_reg;
  phy.read_reg_page = lan1g_null_read_reg;
  phy.release = lan1g_null_phy_generic;
  phy.hw_reset = lan1g_null_ops_generic;
  phy.set_d0_lplu_state = lan1g_null_lplu_state;
  phy.set_d3_lplu_state = lan1g_null_lplu_state;
  phy.write_reg = lan1g_null_write_reg;
  phy.write_reg_locked = lan1g_null_write_reg;
  phy.write_reg_page = lan1g_null_write_reg;
  phy.power_up = lan1g_null_phy_generic;
  phy.power_down = lan1g_null_phy_generic;
  phy.read_i2c_byte = lan1g_read_i2c_byte_null;
  phy.write_i2c_byte = lan1g_write_i2c_byte_null;
}

std::int32_t lan1g_null_set_page(lan1g_hw*, std::uint16_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_null_read_reg(lan1g_hw*, std::uint32_t, std::uint16_t*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

void lan1g_null_phy_generic(lan1g_hw*) { LAN1G_TRACE_ENTER(); }

std::int32_t lan1g_null_lplu_state(lan1g_hw*, bool) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_null_write_reg(lan1g_hw*, std::uint32_t, std::uint16_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_i2c_byte_null(lan1g_hw*, std::uint8_t, std::uint8_t, std::uint8_t*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_write_i2c_byte_null(lan1g_hw*, std::uint8_t, std::uint8_t, std::uint8_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}
