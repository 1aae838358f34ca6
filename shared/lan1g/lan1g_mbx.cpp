// The mailbox table's generic defaults, its null operations, and the polled
// and posted operations built on the table.
#include "lan1g_mbx.h"

#include "lan1g_api.h"
#include "lan1g_osdep.h"

namespace {

using lan1g_check_flag = std::int32_t (*)(lan1g_hw*, std::uint16_t);

// Asks `check` up to `timeout` times, waiting `usec_delay` between asks but
// not after the last one.
[[nodiscard]] std::int32_t poll_for_flag(lan1g_hw* hw, lan1g_check_flag check, std::uint16_t mbx_id) {
  std::uint32_t countdown = hw->mbx.timeout;
  if (countdown == 0 || check == nullptr) return countdown != 0 ? LAN1G_SUCCESS : LAN1G_ERR_MBX;
  while (check(hw, mbx_id) != LAN1G_SUCCESS) {
    if (--countdown == 0) break;
    lan1g_usec_delay(hw->mbx.usec_delay);
  }
  // A side that never answered is not waited for again.
  if (countdown == 0) hw->mbx.timeout = 0;
  return countdown != 0 ? LAN1G_SUCCESS : LAN1G_ERR_MBX;
}

}  // namespace

void lan1g_init_mbx_ops_generic(lan1g_hw* hw) {
  lan1g_mbx_ops& mbx = hw->mbx.ops;
  mbx.init_params = lan1g_null_ops_generic;
  mbx.read = lan1g_null_mbx_transact;
  mbx.write = lan1g_null_mbx_transact;
  mbx.read_posted = lan1g_read_posted_mbx;
  mbx.write_posted = lan1g_write_posted_mbx;
  mbx.check_for_msg = lan1g_null_mbx_check_for_flag;
  mbx.check_for_ack = lan1g_null_mbx_check_for_flag;
  mbx.check_for_rst = lan1g_null_mbx_check_for_flag;
}

std::int32_t lan1g_null_mbx_check_for_flag(lan1g_hw*, std::uint16_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_null_mbx_transact(lan1g_hw*, std::uint32_t*, std::uint16_t, std::uint16_t) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_poll_for_msg(lan1g_hw* hw, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  return poll_for_flag(hw, hw->mbx.ops.check_for_msg, mbx_id);
}

std::int32_t lan1g_poll_for_ack(lan1g_hw* hw, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  return poll_for_flag(hw, hw->mbx.ops.check_for_ack, mbx_id);
}

std::int32_t lan1g_read_posted_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  const auto read = hw->mbx.ops.read;
  if (read == nullptr) return LAN1G_ERR_MBX;
  const std::int32_t status = lan1g_poll_for_msg(hw, mbx_id);
  return status == LAN1G_SUCCESS ? read(hw, message, size, mbx_id) : status;
}

std::int32_t lan1g_write_posted_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  const auto write = hw->mbx.ops.write;
  // Without a time-out no acknowledgement could be waited for: nothing is sent.
  if (write == nullptr || hw->mbx.timeout == 0) return LAN1G_ERR_MBX;
  const std::int32_t status = write(hw, message, size, mbx_id);
  return status == LAN1G_SUCCESS ? lan1g_poll_for_ack(hw, mbx_id) : status;
}
