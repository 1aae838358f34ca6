// The mailbox table's generic defaults, its null operations, the polled and
// posted operations built on the table, and the two sides' operations.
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

[[nodiscard]] std::int32_t check_flag(lan1g_hw* hw, lan1g_check_flag check, std::uint16_t mbx_id) {
  return check != nullptr ? check(hw, mbx_id) : LAN1G_ERR_MBX;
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

std::int32_t lan1g_read_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  if (size > hw->mbx.size) size = hw->mbx.size;
  const auto read = hw->mbx.ops.read;
  return read != nullptr ? read(hw, message, size, mbx_id) : LAN1G_ERR_MBX;
}

std::int32_t lan1g_write_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  if (size > hw->mbx.size) return LAN1G_ERR_MBX;
  const auto write = hw->mbx.ops.write;
  return write != nullptr ? write(hw, message, size, mbx_id) : LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_msg(lan1g_hw* hw, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  return check_flag(hw, hw->mbx.ops.check_for_msg, mbx_id);
}

std::int32_t lan1g_check_for_ack(lan1g_hw* hw, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  return check_flag(hw, hw->mbx.ops.check_for_ack, mbx_id);
}

std::int32_t lan1g_check_for_rst(lan1g_hw* hw, std::uint16_t mbx_id) {
  LAN1G_TRACE_ENTER();
  return check_flag(hw, hw->mbx.ops.check_for_rst, mbx_id);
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

// ---- what both sides share ------------------------------------------------------------

namespace {

// The posted operations hand the caller's size to the slots unchecked: more
// than the 16 words would reach the registers past the buffer.
[[nodiscard]] bool fits(std::uint16_t size) { return size <= LAN1G_VFMAILBOX_SIZE; }
[[nodiscard]] std::uint16_t clipped(std::uint16_t size) { return fits(size) ? size : LAN1G_VFMAILBOX_SIZE; }

struct side_ops {
  decltype(lan1g_mbx_ops::read) read;
  decltype(lan1g_mbx_ops::write) write;
  decltype(lan1g_mbx_ops::check_for_msg) check_for_msg;
  decltype(lan1g_mbx_ops::check_for_ack) check_for_ack;
  decltype(lan1g_mbx_ops::check_for_rst) check_for_rst;
};

// A side's parameters: no time-out yet (posted operations fail until one is
// set), its own transfers and checks, the generic posted operations.
void install_side(lan1g_hw* hw, std::uint32_t usec_delay, const side_ops& side) {
  lan1g_mbx_info& mbx = hw->mbx;
  mbx.timeout = 0;
  mbx.usec_delay = usec_delay;
  mbx.size = LAN1G_VFMAILBOX_SIZE;
  mbx.ops.read = side.read;
  mbx.ops.write = side.write;
  mbx.ops.read_posted = lan1g_read_posted_mbx;
  mbx.ops.write_posted = lan1g_write_posted_mbx;
  mbx.ops.check_for_msg = side.check_for_msg;
  mbx.ops.check_for_ack = side.check_for_ack;
  mbx.ops.check_for_rst = side.check_for_rst;
  mbx.stats = {};
}

}  // namespace

// ---- the virtual function's side ------------------------------------------------------

std::uint32_t lan1g_read_vf_mailbox_control(lan1g_hw* hw) {
  std::uint32_t& stored = hw->chip_spec.vf.v2p_mailbox;
  const std::uint32_t value = lan1g_read_reg(hw, LAN1G_V2PMAILBOX) | stored;
  stored |= value & LAN1G_V2PMAILBOX_R2C_BITS;
  return value;
}

std::int32_t lan1g_test_mailbox_bits_vf(lan1g_hw* hw, std::uint32_t mask) {
  const std::uint32_t value = lan1g_read_vf_mailbox_control(hw);
  hw->chip_spec.vf.v2p_mailbox &= ~mask;
  return (value & mask) != 0 ? LAN1G_SUCCESS : LAN1G_ERR_MBX;
}

std::int32_t lan1g_check_for_msg_vf(lan1g_hw* hw, std::uint16_t) {
  if (lan1g_test_mailbox_bits_vf(hw, LAN1G_V2PMAILBOX_PFSTS) != LAN1G_SUCCESS) return LAN1G_ERR_MBX;
  ++hw->mbx.stats.reqs;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_ack_vf(lan1g_hw* hw, std::uint16_t) {
  if (lan1g_test_mailbox_bits_vf(hw, LAN1G_V2PMAILBOX_PFACK) != LAN1G_SUCCESS) return LAN1G_ERR_MBX;
  ++hw->mbx.stats.acks;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_rst_vf(lan1g_hw* hw, std::uint16_t) {
  if (lan1g_test_mailbox_bits_vf(hw, LAN1G_V2PMAILBOX_RSTI | LAN1G_V2PMAILBOX_RSTD) != LAN1G_SUCCESS) {
    return LAN1G_ERR_MBX;
  }
  ++hw->mbx.stats.rsts;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_obtain_mbx_lock_vf(lan1g_hw* hw) {
  lan1g_write_reg(hw, LAN1G_V2PMAILBOX, LAN1G_V2PMAILBOX_VFU);
  return (lan1g_read_vf_mailbox_control(hw) & LAN1G_V2PMAILBOX_VFU) != 0 ? LAN1G_SUCCESS : LAN1G_ERR_MBX;
}

std::int32_t lan1g_write_mbx_vf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id) {
  if (!fits(size)) return LAN1G_ERR_MBX;
  const std::int32_t status = lan1g_obtain_mbx_lock_vf(hw);
  if (status != LAN1G_SUCCESS) return status;
  // Indications pending from before this message are no answer to it.
  (void)lan1g_check_for_msg_vf(hw, mbx_id);
  (void)lan1g_check_for_ack_vf(hw, mbx_id);
  for (std::uint16_t i = 0; i < size; ++i) lan1g_write_reg_array(hw, LAN1G_VMBMEM, i, message[i]);
  ++hw->mbx.stats.msgs_tx;
  lan1g_write_reg(hw, LAN1G_V2PMAILBOX, LAN1G_V2PMAILBOX_REQ);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_mbx_vf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t) {
  const std::int32_t status = lan1g_obtain_mbx_lock_vf(hw);
  if (status != LAN1G_SUCCESS) return status;
  size = clipped(size);
  for (std::uint16_t i = 0; i < size; ++i) message[i] = lan1g_read_reg_array(hw, LAN1G_VMBMEM, i);
  lan1g_write_reg(hw, LAN1G_V2PMAILBOX, LAN1G_V2PMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_mbx_params_vf(lan1g_hw* hw) {
  install_side(hw, 500, {lan1g_read_mbx_vf, lan1g_write_mbx_vf, lan1g_check_for_msg_vf, lan1g_check_for_ack_vf,
                         lan1g_check_for_rst_vf});
  return LAN1G_SUCCESS;
}

// ---- the physical function's side -----------------------------------------------------

namespace {

[[nodiscard]] bool has_mailbox(std::uint16_t vf_number) { return vf_number < LAN1G_MAX_VF_MAILBOXES; }

// The PF's view of VF n's words: 16 to a VF.
[[nodiscard]] std::uint32_t pf_word(std::uint16_t vf_number, std::uint16_t i) {
  return std::uint32_t{vf_number} * LAN1G_VFMAILBOX_SIZE + i;
}

}  // namespace

std::int32_t lan1g_test_mailbox_bits_pf(lan1g_hw* hw, std::uint32_t mask) {
  if ((lan1g_read_reg(hw, LAN1G_MBVFICR) & mask) == 0) return LAN1G_ERR_MBX;
  lan1g_write_reg(hw, LAN1G_MBVFICR, mask);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_msg_pf(lan1g_hw* hw, std::uint16_t vf_number) {
  if (!has_mailbox(vf_number)) return LAN1G_ERR_MBX;
  if (lan1g_test_mailbox_bits_pf(hw, 1u << vf_number) != LAN1G_SUCCESS) return LAN1G_ERR_MBX;
  ++hw->mbx.stats.reqs;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_ack_pf(lan1g_hw* hw, std::uint16_t vf_number) {
  if (!has_mailbox(vf_number)) return LAN1G_ERR_MBX;
  if (lan1g_test_mailbox_bits_pf(hw, 0x10000u << vf_number) != LAN1G_SUCCESS) return LAN1G_ERR_MBX;
  ++hw->mbx.stats.acks;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_rst_pf(lan1g_hw* hw, std::uint16_t vf_number) {
  if (!has_mailbox(vf_number)) return LAN1G_ERR_MBX;
  const std::uint32_t bit = 1u << vf_number;
  if ((lan1g_read_reg(hw, LAN1G_VFLRE) & bit) == 0) return LAN1G_ERR_MBX;
  lan1g_write_reg(hw, LAN1G_VFLRE, bit);
  ++hw->mbx.stats.rsts;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_obtain_mbx_lock_pf(lan1g_hw* hw, std::uint16_t vf_number) {
  if (!has_mailbox(vf_number)) return LAN1G_ERR_MBX;
  lan1g_write_reg_array(hw, LAN1G_P2VMAILBOX, vf_number, LAN1G_P2VMAILBOX_PFU);
  const std::uint32_t control = lan1g_read_reg_array(hw, LAN1G_P2VMAILBOX, vf_number);
  return (control & LAN1G_P2VMAILBOX_PFU) != 0 ? LAN1G_SUCCESS : LAN1G_ERR_MBX;
}

std::int32_t lan1g_write_mbx_pf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t vf_number) {
  if (!fits(size)) return LAN1G_ERR_MBX;
  const std::int32_t status = lan1g_obtain_mbx_lock_pf(hw, vf_number);
  if (status != LAN1G_SUCCESS) return status;
  // Indications pending from before this message are no answer to it.
  (void)lan1g_check_for_msg_pf(hw, vf_number);
  (void)lan1g_check_for_ack_pf(hw, vf_number);
  for (std::uint16_t i = 0; i < size; ++i) {
    lan1g_write_reg_array(hw, LAN1G_PF_VMBMEM, pf_word(vf_number, i), message[i]);
  }
  lan1g_write_reg_array(hw, LAN1G_P2VMAILBOX, vf_number, LAN1G_P2VMAILBOX_STS);
  ++hw->mbx.stats.msgs_tx;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_mbx_pf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size, std::uint16_t vf_number) {
  const std::int32_t status = lan1g_obtain_mbx_lock_pf(hw, vf_number);
  if (status != LAN1G_SUCCESS) return status;
  size = clipped(size);
  for (std::uint16_t i = 0; i < size; ++i) {
    message[i] = lan1g_read_reg_array(hw, LAN1G_PF_VMBMEM, pf_word(vf_number, i));
  }
  lan1g_write_reg_array(hw, LAN1G_P2VMAILBOX, vf_number, LAN1G_P2VMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_mbx_params_pf(lan1g_hw* hw) {
  switch (hw->mac.type) {
    case lan1g_calbrin:
    case lan1g_tamsin:
    case lan1g_wexley:
      break;
    default:
      return LAN1G_SUCCESS;
  }
  install_side(hw, 0, {lan1g_read_mbx_pf, lan1g_write_mbx_pf, lan1g_check_for_msg_pf, lan1g_check_for_ack_pf,
                       lan1g_check_for_rst_pf});
  return LAN1G_SUCCESS;
}
