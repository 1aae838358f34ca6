// The mailbox table's generic defaults and null operations.
#include "lan1g_api.h"
#include "lan1g_osdep.h"

void lan1g_init_mbx_ops_generic(lan1g_hw* hw) {
  lan1g_mbx_ops& mbx = hw->mbx.ops;
  mbx.init_params = lan1g_null_ops_generic;
  mbx.read = lan1g_null_mbx_transact;
  mbx.write = lan1g_null_mbx_transact;
  mbx.check_for_msg = lan1g_null_mbx_check_for_flag;
  mbx.check_for_ack = lan1g_null_mbx_check_for_flag;
  mbx.check_for_rst = lan1g_null_mbx_check_for_flag;
  // The posted read and write belong in these slots; until they are part of
  // the build the slots stay empty.
  mbx.read_posted = nullptr;
  mbx.write_posted = nullptr;
}

std::int32_t lan1g_null_mbx_check_for_flag(lan1g_hw*, std::uint16_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_null_mbx_transact(lan1g_hw*, std::uint32_t*, std::uint16_t, std::uint16_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}
