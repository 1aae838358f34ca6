// The mailbox dispatchers and posted operations built on the table, and the
// parent's and the VF's ends that fill it.
#include "lan10g_mbx.h"

#include "lan10g_osdep.h"

namespace {

using check_slot = std::int32_t (*)(lan10g_hw*, std::uint16_t);

// Asks `check` up to `mbx.poll_limit` times, waiting `mbx.poll_delay_us`
// between asks but not after the last one. `caller` and `what` name the
// poll in its time-out line.
[[nodiscard]] std::int32_t poll(lan10g_hw* hw, check_slot check, std::uint16_t vf, const char* caller,
                                const char* what) {
  std::uint32_t countdown = hw->mbx.poll_limit;
  // An empty check slot can see nothing: reporting a message (or an
  // acknowledgement) there would send the caller to read or trust nothing.
  if (countdown == 0 || check == nullptr) return LAN10G_ERR_MBX;
  while (check(hw, vf) != LAN10G_SUCCESS) {
    if (--countdown == 0) break;
    lan10g_usec_delay(hw->mbx.poll_delay_us);
  }
  if (countdown == 0) {
    HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Polling for VF%d mailbox %s timedout", caller, static_cast<int>(vf), what);
    return LAN10G_ERR_MBX;
  }
  return LAN10G_SUCCESS;
}

[[nodiscard]] std::int32_t call_check(lan10g_hw* hw, check_slot check, std::uint16_t vf) {
  return check != nullptr ? check(hw, vf) : LAN10G_ERR_MBX;
}

// The posted operations hand the caller's count to the ends unchecked: more
// than 16 words would reach the next VF's words and run past the buffer.
[[nodiscard]] bool fits(std::uint16_t words) { return words <= LAN10G_VFMAILBOX_SIZE; }
[[nodiscard]] std::uint16_t clipped(std::uint16_t words) { return fits(words) ? words : LAN10G_VFMAILBOX_SIZE; }

struct end_ops {
  decltype(lan10g_mbx_ops::read_mbx) read;
  decltype(lan10g_mbx_ops::write_mbx) write;
  decltype(lan10g_mbx_ops::check_for_msg) check_for_msg;
  decltype(lan10g_mbx_ops::check_for_ack) check_for_ack;
  decltype(lan10g_mbx_ops::check_for_rst) check_for_rst;
};

// An end's parameters: no poll limit yet (posted operations fail until the
// VF reset sets one), its own transfers and checks, the posted operations.
void install_end(lan10g_hw* hw, std::uint32_t poll_delay_us, const end_ops& end) {
  lan10g_mbx_part& mbx = hw->mbx;
  mbx.poll_limit = 0;
  mbx.poll_delay_us = poll_delay_us;
  mbx.capacity_words = LAN10G_VFMAILBOX_SIZE;
  mbx.ops.read_mbx = end.read;
  mbx.ops.write_mbx = end.write;
  mbx.ops.read_posted_mbx = lan10g_read_posted_mbx;
  mbx.ops.write_posted_mbx = lan10g_write_posted_mbx;
  mbx.ops.check_for_msg = end.check_for_msg;
  mbx.ops.check_for_ack = end.check_for_ack;
  mbx.ops.check_for_rst = end.check_for_rst;
  mbx.sent = mbx.received = mbx.acked = mbx.requests = mbx.resets = 0;
}

}  // namespace

// ---- dispatchers ----------------------------------------------------------------

std::int32_t lan10g_read_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  if (words > hw->mbx.capacity_words) words = hw->mbx.capacity_words;
  const auto read = hw->mbx.ops.read_mbx;
  return read != nullptr ? read(hw, message, words, vf) : LAN10G_ERR_MBX;
}

std::int32_t lan10g_write_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  if (words > hw->mbx.capacity_words) {
    LAN10G_DIAG("%s: Invalid mailbox message size %d", static_cast<int>(words));
    return LAN10G_ERR_MBX;
  }
  const auto write = hw->mbx.ops.write_mbx;
  // Nothing was sent without a write operation: not a success.
  return write != nullptr ? write(hw, message, words, vf) : LAN10G_ERR_MBX;
}

std::int32_t lan10g_check_for_msg(lan10g_hw* hw, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  return call_check(hw, hw->mbx.ops.check_for_msg, vf);
}

std::int32_t lan10g_check_for_ack(lan10g_hw* hw, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  return call_check(hw, hw->mbx.ops.check_for_ack, vf);
}

std::int32_t lan10g_check_for_rst(lan10g_hw* hw, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  return call_check(hw, hw->mbx.ops.check_for_rst, vf);
}

std::int32_t lan10g_poll_for_msg(lan10g_hw* hw, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  return poll(hw, hw->mbx.ops.check_for_msg, vf, __func__, "message");
}

std::int32_t lan10g_poll_for_ack(lan10g_hw* hw, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  return poll(hw, hw->mbx.ops.check_for_ack, vf, __func__, "ack");
}

std::int32_t lan10g_read_posted_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  const auto read = hw->mbx.ops.read_mbx;
  if (read == nullptr) return LAN10G_ERR_MBX;
  const std::int32_t status = lan10g_poll_for_msg(hw, vf);
  return status == LAN10G_SUCCESS ? read(hw, message, words, vf) : status;
}

std::int32_t lan10g_write_posted_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t vf) {
  LAN10G_TRACE_ENTER();
  const auto write = hw->mbx.ops.write_mbx;
  // Without a poll limit no acknowledgement could be waited for: nothing is sent.
  if (write == nullptr || hw->mbx.poll_limit == 0) return LAN10G_ERR_MBX;
  const std::int32_t status = write(hw, message, words, vf);
  return status == LAN10G_SUCCESS ? lan10g_poll_for_ack(hw, vf) : status;
}

void lan10g_init_mbx_ops_generic(lan10g_hw* hw) {
  hw->mbx.ops.read_posted_mbx = lan10g_read_posted_mbx;
  hw->mbx.ops.write_posted_mbx = lan10g_write_posted_mbx;
}

// ---- the parent's end ------------------------------------------------------------

namespace {

[[nodiscard]] bool has_mailbox(std::uint16_t vf) { return vf < LAN10G_MAX_VFS; }

}  // namespace

std::int32_t lan10g_check_pf_mailbox_bit(lan10g_hw* hw, std::uint32_t mask, std::uint32_t index) {
  const std::uint32_t cause = LAN10G_PFMBICR(index);
  if ((lan10g_read_reg(hw, cause) & mask) == 0) return LAN10G_ERR_MBX;
  lan10g_write_reg(hw, cause, mask);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_check_for_msg_pf(lan10g_hw* hw, std::uint16_t vf) {
  if (!has_mailbox(vf)) return LAN10G_ERR_MBX;
  if (lan10g_check_pf_mailbox_bit(hw, 1u << (vf % 16), vf / 16u) != LAN10G_SUCCESS) return LAN10G_ERR_MBX;
  ++hw->mbx.requests;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_check_for_ack_pf(lan10g_hw* hw, std::uint16_t vf) {
  if (!has_mailbox(vf)) return LAN10G_ERR_MBX;
  if (lan10g_check_pf_mailbox_bit(hw, 0x10000u << (vf % 16), vf / 16u) != LAN10G_SUCCESS) return LAN10G_ERR_MBX;
  ++hw->mbx.acked;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_check_for_rst_pf(lan10g_hw* hw, std::uint16_t vf) {
  if (!has_mailbox(vf)) return LAN10G_ERR_MBX;
  const std::uint32_t index = vf / 32u;
  std::uint32_t shown = 0;
  switch (hw->mac.type) {
    case lan10g_mac_velnik:
      shown = vf < 32 ? LAN10G_VFLRE_VELNIK_LOW : LAN10G_VFLRE_VELNIK_HIGH;
      break;
    case lan10g_mac_tessal:
    case lan10g_mac_orvik:
      shown = LAN10G_VFLRE_CLEAR(index);
      break;
    default:
      return LAN10G_ERR_MBX;
  }
  const std::uint32_t bit = 1u << (vf % 32);
  if ((lan10g_read_reg(hw, shown) & bit) == 0) return LAN10G_ERR_MBX;
  lan10g_write_reg(hw, LAN10G_VFLRE_CLEAR(index), bit);
  ++hw->mbx.resets;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_obtain_mbx_lock_pf(lan10g_hw* hw, std::uint16_t vf) {
  if (!has_mailbox(vf)) return LAN10G_ERR_MBX;
  lan10g_write_reg(hw, LAN10G_PFMAILBOX(vf), LAN10G_PFMAILBOX_PFU);
  if ((lan10g_read_reg(hw, LAN10G_PFMAILBOX(vf)) & LAN10G_PFMAILBOX_PFU) != 0) return LAN10G_SUCCESS;
  LAN10G_DIAG("%s: Failed to obtain mailbox lock for VF%d", static_cast<int>(vf));
  return LAN10G_ERR_MBX;
}

std::int32_t lan10g_write_mbx_pf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t vf) {
  if (!fits(words)) return LAN10G_ERR_MBX;
  const std::int32_t status = lan10g_obtain_mbx_lock_pf(hw, vf);
  if (status != LAN10G_SUCCESS) return status;
  // Indications pending from before this message are no answer to it.
  (void)lan10g_check_for_msg_pf(hw, vf);
  (void)lan10g_check_for_ack_pf(hw, vf);
  for (std::uint32_t i = 0; i < words; ++i) lan10g_write_reg(hw, LAN10G_PFMBMEM(vf) + 4 * i, message[i]);
  lan10g_write_reg(hw, LAN10G_PFMAILBOX(vf), LAN10G_PFMAILBOX_STS);
  ++hw->mbx.sent;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_read_mbx_pf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t vf) {
  const std::int32_t status = lan10g_obtain_mbx_lock_pf(hw, vf);
  if (status != LAN10G_SUCCESS) return status;
  words = clipped(words);
  for (std::uint32_t i = 0; i < words; ++i) message[i] = lan10g_read_reg(hw, LAN10G_PFMBMEM(vf) + 4 * i);
  lan10g_write_reg(hw, LAN10G_PFMAILBOX(vf), LAN10G_PFMAILBOX_ACK);
  ++hw->mbx.received;
  return LAN10G_SUCCESS;
}

void lan10g_init_mbx_params_pf(lan10g_hw* hw) {
  switch (hw->mac.type) {
    case lan10g_mac_velnik:
    case lan10g_mac_tessal:
    case lan10g_mac_orvik:
      break;
    default:
      return;
  }
  install_end(hw, 0, {lan10g_read_mbx_pf, lan10g_write_mbx_pf, lan10g_check_for_msg_pf, lan10g_check_for_ack_pf,
                      lan10g_check_for_rst_pf});
}

// ---- the VF's end -------------------------------------------------------------------

std::uint32_t lan10g_read_vf_mailbox_status(lan10g_hw* hw) {
  std::uint32_t& kept = hw->mbx.vf_status_bits;
  const std::uint32_t value = lan10g_read_reg(hw, LAN10G_VFMAILBOX) | kept;
  kept |= value & LAN10G_VFMAILBOX_R2C_BITS;
  return value;
}

std::int32_t lan10g_check_vf_mailbox_bit(lan10g_hw* hw, std::uint32_t mask) {
  const std::uint32_t value = lan10g_read_vf_mailbox_status(hw);
  hw->mbx.vf_status_bits &= ~mask;
  return (value & mask) != 0 ? LAN10G_SUCCESS : LAN10G_ERR_MBX;
}

std::int32_t lan10g_check_for_msg_vf(lan10g_hw* hw, std::uint16_t) {
  if (lan10g_check_vf_mailbox_bit(hw, LAN10G_VFMAILBOX_PFSTS) != LAN10G_SUCCESS) return LAN10G_ERR_MBX;
  ++hw->mbx.requests;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_check_for_ack_vf(lan10g_hw* hw, std::uint16_t) {
  if (lan10g_check_vf_mailbox_bit(hw, LAN10G_VFMAILBOX_PFACK) != LAN10G_SUCCESS) return LAN10G_ERR_MBX;
  ++hw->mbx.acked;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_check_for_rst_vf(lan10g_hw* hw, std::uint16_t) {
  if (lan10g_check_vf_mailbox_bit(hw, LAN10G_VFMAILBOX_RSTI | LAN10G_VFMAILBOX_RSTD) != LAN10G_SUCCESS) {
    return LAN10G_ERR_MBX;
  }
  ++hw->mbx.resets;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_obtain_mbx_lock_vf(lan10g_hw* hw) {
  lan10g_write_reg(hw, LAN10G_VFMAILBOX, LAN10G_VFMAILBOX_VFU);
  // Through the kept status: the read-back must not lose the indications it clears.
  return (lan10g_read_vf_mailbox_status(hw) & LAN10G_VFMAILBOX_VFU) != 0 ? LAN10G_SUCCESS : LAN10G_ERR_MBX;
}

std::int32_t lan10g_write_mbx_vf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t vf) {
  if (!fits(words)) return LAN10G_ERR_MBX;
  const std::int32_t status = lan10g_obtain_mbx_lock_vf(hw);
  if (status != LAN10G_SUCCESS) return status;
  // Indications pending from before this message are no answer to it.
  (void)lan10g_check_for_msg_vf(hw, vf);
  (void)lan10g_check_for_ack_vf(hw, vf);
  for (std::uint32_t i = 0; i < words; ++i) lan10g_write_reg(hw, LAN10G_VFMBMEM + 4 * i, message[i]);
  ++hw->mbx.sent;
  lan10g_write_reg(hw, LAN10G_VFMAILBOX, LAN10G_VFMAILBOX_REQ);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_read_mbx_vf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words, std::uint16_t) {
  const std::int32_t status = lan10g_obtain_mbx_lock_vf(hw);
  if (status != LAN10G_SUCCESS) return status;
  words = clipped(words);
  for (std::uint32_t i = 0; i < words; ++i) message[i] = lan10g_read_reg(hw, LAN10G_VFMBMEM + 4 * i);
  lan10g_write_reg(hw, LAN10G_VFMAILBOX, LAN10G_VFMAILBOX_ACK);
  ++hw->mbx.received;
  return LAN10G_SUCCESS;
}

void lan10g_init_mbx_params_vf(lan10g_hw* hw) {
  install_end(hw, 500, {lan10g_read_mbx_vf, lan10g_write_mbx_vf, lan10g_check_for_msg_vf, lan10g_check_for_ack_vf,
                        lan10g_check_for_rst_vf});
}
