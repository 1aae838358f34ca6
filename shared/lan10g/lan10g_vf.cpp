// The VF operation set: the reset and the parent's answer to it, the
// requests a VF makes of its parent, the link check the parent's words
// drive, and the map of a VF's registers into its parent's window.
#include "lan10g_vf.h"

#include <algorithm>
#include <iterator>

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_mbx.h"
#include "lan10g_osdep.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint32_t kStopSettleMs = 2;
constexpr std::uint32_t kResetSettleMs = 50;
constexpr std::uint32_t kResetPollUs = 5;
constexpr std::uint32_t kResetReplyMs = 10;
constexpr std::uint32_t kInterruptsAll = 7;
constexpr std::uint32_t kTxQueueFlush = 0x04000000;
constexpr std::uint32_t kRxQueueEnable = 0x02000000;
constexpr std::uint16_t kResetReplyWords = 4;  // kind, two address words, hash select
constexpr std::uint16_t kAddressWords = 3;     // kind, then the six bytes
constexpr std::uint16_t kValueWords = 2;       // kind, then a value
constexpr std::uint16_t kNegotiateWords = 3;
// The link check's answer when the parent refused or never accepted the reset.
constexpr std::int32_t kLinkNotConfirmed = -1;

// All messages go to the VF's own mailbox (number 0 on its end). An empty
// posted slot answers as the dispatchers answer for one.
[[nodiscard]] std::int32_t write_posted(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words) {
  const auto slot = hw->mbx.ops.write_posted_mbx;
  return slot != nullptr ? slot(hw, message, words, 0) : LAN10G_ERR_MBX;
}

[[nodiscard]] std::int32_t read_posted(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words) {
  const auto slot = hw->mbx.ops.read_posted_mbx;
  return slot != nullptr ? slot(hw, message, words, 0) : LAN10G_ERR_MBX;
}

[[nodiscard]] bool parent_resetting(lan10g_hw* hw) { return lan10g_check_for_rst(hw, 0) == LAN10G_SUCCESS; }

// The six bytes of an address in two words, byte 0 lowest.
void put_address(std::uint32_t* words, const std::uint8_t* addr) {
  words[0] = addr[0] | addr[1] << 8 | addr[2] << 16 | static_cast<std::uint32_t>(addr[3]) << 24;
  words[1] = addr[4] | static_cast<std::uint32_t>(addr[5]) << 8;
}

void get_address(std::uint8_t* addr, const std::uint32_t* words) {
  for (int i = 0; i < 4; ++i) addr[i] = static_cast<std::uint8_t>(words[0] >> (8 * i));
  addr[4] = static_cast<std::uint8_t>(words[1]);
  addr[5] = static_cast<std::uint8_t>(words[1] >> 8);
}

// Posts `message` and reads the answer over it; the exchange's status.
[[nodiscard]] std::int32_t exchange(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                    std::uint16_t answer_words) {
  std::int32_t status = write_posted(hw, message, words);
  if (status == LAN10G_SUCCESS) status = read_posted(hw, message, answer_words);
  return status;
}

[[nodiscard]] bool refused(std::uint32_t answer, std::uint32_t kind) {
  return (answer & ~LAN10G_VT_MSGTYPE_CTS) == (kind | LAN10G_VT_MSGTYPE_NACK);
}

}  // namespace

std::int32_t lan10g_init_ops_vf(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_mac_ops& mac = hw->mac.ops;
  mac.init_hw = lan10g_init_hw_vf;
  mac.reset_hw = lan10g_reset_hw_vf;
  mac.start_hw = lan10g_start_hw_vf;
  mac.get_mac_addr = lan10g_get_mac_addr_vf;
  mac.stop_adapter = lan10g_stop_adapter_vf;
  mac.setup_link = lan10g_setup_mac_link_vf;
  mac.check_link = lan10g_check_mac_link_vf;
  mac.set_rar = lan10g_set_rar_vf;
  mac.set_uc_addr = lan10g_set_uc_addr_vf;
  mac.update_mc_addr_list = lan10g_update_mc_addr_list_vf;
  mac.set_vfta = lan10g_set_vfta_vf;
  // The parent owns the counters, the media, the bus, the receive
  // addresses and the filter tables.
  mac.clear_hw_cntrs = nullptr;
  mac.get_media_type = nullptr;
  mac.get_bus_info = nullptr;
  mac.get_link_capabilities = nullptr;
  mac.init_rx_addrs = nullptr;
  mac.enable_mc = nullptr;
  mac.disable_mc = nullptr;
  mac.clear_vfta = nullptr;
  hw->mac.tx_queue_count = 1;
  hw->mac.rx_queue_count = 1;
  hw->mac.reduced_platform = 1;
  hw->mbx.ops.init_mbx_params = lan10g_init_mbx_params_vf;
  return LAN10G_SUCCESS;
}

// ---- operations --------------------------------------------------------------------

std::int32_t lan10g_start_hw_vf(lan10g_hw* hw) {
  hw->is_stopped = 0;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_init_hw_vf(lan10g_hw* hw) {
  const std::int32_t status = lan10g_start_hw(hw);
  (void)lan10g_get_mac_addr(hw, hw->mac.current_addr);  // the VF's own copy cannot fail
  return status;
}

std::int32_t lan10g_get_mac_addr_vf(lan10g_hw* hw, std::uint8_t* addr) {
  std::copy(std::begin(hw->mac.permanent_addr), std::end(hw->mac.permanent_addr), addr);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_setup_mac_link_vf(lan10g_hw*, std::uint32_t, bool) { return LAN10G_SUCCESS; }

// The VF's own offsets, untranslated: an adapter that reaches the VF
// through its parent translates every access once, with the VF's own
// number; translating here as well (with number 0) would reach VF 0's or
// the parent's registers.
std::int32_t lan10g_stop_adapter_vf(lan10g_hw* hw) {
  hw->is_stopped = 1;
  lan10g_write_reg(hw, LAN10G_VFEIMC, kInterruptsAll);
  (void)lan10g_read_reg(hw, LAN10G_VFEICR);  // reading clears the causes
  for (std::uint32_t i = 0; i < hw->mac.tx_queue_count; ++i) lan10g_write_reg(hw, LAN10G_VFTXDCTL(i), kTxQueueFlush);
  for (std::uint32_t i = 0; i < hw->mac.rx_queue_count; ++i) {
    lan10g_write_reg(hw, LAN10G_VFRXDCTL(i), lan10g_read_reg(hw, LAN10G_VFRXDCTL(i)) & ~kRxQueueEnable);
  }
  lan10g_write_flush(hw);
  lan10g_msec_delay(kStopSettleMs);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_reset_hw_vf(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  (void)lan10g_stop_adapter(hw);  // the VF's stop cannot fail
  LAN10G_DIAG("%s: Issuing a function level reset to MAC\n");
  if (hw->mac.reduced_platform == 0) {
    // The VF's own control register, untranslated as in the stop above.
    lan10g_write_reg(hw, LAN10G_VFCTRL, lan10g_read_reg(hw, LAN10G_VFCTRL) | LAN10G_VFCTRL_RST);
    lan10g_write_flush(hw);
  }
  lan10g_msec_delay(kResetSettleMs);

  // The check after the last wait does not count: all waits used is a failure.
  std::uint32_t waits = 0;
  while (parent_resetting(hw) && waits < lan10g_polls.vf_reset_waits) {
    lan10g_usec_delay(kResetPollUs);
    ++waits;
  }
  if (waits == lan10g_polls.vf_reset_waits) return LAN10G_ERR_RESET_FAILED;

  hw->mbx.poll_limit = lan10g_polls.vf_mailbox;
  std::uint32_t message[kResetReplyWords] = {LAN10G_VF_RESET};
  // A request the parent never acknowledged still leaves its answer to be
  // waited for below.
  (void)write_posted(hw, message, 1);
  lan10g_msec_delay(kResetReplyMs);
  const std::int32_t status = read_posted(hw, message, kResetReplyWords);
  if (status != LAN10G_SUCCESS) return status;
  // Compared whole, clear-to-send included; a refusal still carries the address.
  if (message[0] != (LAN10G_VF_RESET | LAN10G_VT_MSGTYPE_ACK) &&
      message[0] != (LAN10G_VF_RESET | LAN10G_VT_MSGTYPE_NACK)) {
    return LAN10G_ERR_INVALID_MAC_ADDR;
  }
  get_address(hw->mac.permanent_addr, &message[1]);
  hw->mac.mc_hash_select = message[3];
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_set_rar_vf(lan10g_hw* hw, std::uint32_t, std::uint8_t* addr, std::uint32_t, std::uint32_t) {
  if (addr == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint32_t message[kAddressWords] = {LAN10G_VF_SET_MAC_ADDR};
  put_address(&message[1], addr);
  const std::int32_t status = exchange(hw, message, kAddressWords, kAddressWords);
  if (status == LAN10G_SUCCESS && refused(message[0], LAN10G_VF_SET_MAC_ADDR)) {
    // The VF goes on with the address it was given, and the caller learns
    // that the one it asked for was not taken.
    (void)lan10g_get_mac_addr(hw, hw->mac.current_addr);
    return LAN10G_ERR_VF_ADDR_REFUSED;
  }
  return status;
}

std::int32_t lan10g_set_uc_addr_vf(lan10g_hw* hw, std::uint32_t index, std::uint8_t* addr) {
  std::uint32_t message[kAddressWords] = {LAN10G_VF_SET_UC_ADDR | index << LAN10G_VT_MSGINFO_SHIFT};
  if (addr != nullptr) put_address(&message[1], addr);
  const std::int32_t status = exchange(hw, message, kAddressWords, kAddressWords);
  if (status == LAN10G_SUCCESS && refused(message[0], LAN10G_VF_SET_UC_ADDR)) return LAN10G_ERR_VF_ADDR_REFUSED;
  return status;
}

std::int32_t lan10g_update_mc_addr_list_vf(lan10g_hw* hw, std::uint8_t* list, std::uint32_t count,
                                           lan10g_addr_iterator next, bool) {
  LAN10G_DIAG("%s: MC Addr Count = %d\n", static_cast<int>(count));
  const std::uint32_t taken = std::min(count, LAN10G_VF_MAX_MULTICAST);
  if (taken != 0 && next == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint32_t message[LAN10G_VFMAILBOX_SIZE] = {LAN10G_VF_SET_MULTICAST | taken << LAN10G_VT_MSGINFO_SHIFT};
  // 16-bit entries from word 1 on, two to a word, the first in the low half.
  for (std::uint32_t i = 0; i < taken; ++i) {
    std::uint32_t pool = 0;
    const std::uint32_t hash = lan10g_mta_vector(hw, next(hw, &list, &pool));
    LAN10G_DIAG("%s: Hash value = 0x%03X\n", hash);
    message[1 + i / 2] |= (hash & 0xFFFF) << (16 * (i % 2));
  }
  return write_posted(hw, message, LAN10G_VFMAILBOX_SIZE);
}

std::int32_t lan10g_set_vfta_vf(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t, bool vlan_on) {
  std::uint32_t message[kValueWords] = {LAN10G_VF_SET_VLAN | std::uint32_t{vlan_on} << LAN10G_VT_MSGINFO_SHIFT, vlan};
  const std::int32_t status = exchange(hw, message, kValueWords, 1);
  if (status != LAN10G_SUCCESS) return status;
  if ((message[0] & LAN10G_VT_MSGTYPE_ACK) != 0) return LAN10G_SUCCESS;
  // A refusal is a failure, not the refusal bit passed on as a positive status.
  return (message[0] & LAN10G_VT_MSGTYPE_NACK) != 0 ? LAN10G_ERR_VF_ADDR_REFUSED : LAN10G_SUCCESS;
}

std::int32_t lan10g_check_mac_link_vf(lan10g_hw* hw, std::uint32_t* speed, bool* link_up, bool) {
  lan10g_mac_part& mac = hw->mac;
  std::int32_t status = LAN10G_SUCCESS;
  if (parent_resetting(hw) || hw->mbx.poll_limit == 0) mac.link_status_stale = 1;
  if (mac.link_status_stale != 0) {
    const std::uint32_t links = lan10g_read_reg(hw, LAN10G_VFLINKS);
    std::uint32_t word = 0;
    if ((links & LAN10G_VFLINKS_UP) != 0) {
      constexpr std::uint32_t kSpeeds[] = {0, LAN10G_SPEED_100_FULL, LAN10G_SPEED_1GB_FULL, LAN10G_SPEED_10GB_FULL};
      const std::uint32_t seen = kSpeeds[(links >> LAN10G_VFLINKS_SPEED_SHIFT) & 0x3];
      if (seen != 0) *speed = seen;
      if (lan10g_read_mbx(hw, &word, 1, 0) == LAN10G_SUCCESS) {
        if ((word & LAN10G_VT_MSGTYPE_CTS) != 0) {
          // Clear to send without a poll limit: the VF was never reset.
          if (hw->mbx.poll_limit == 0) {
            status = kLinkNotConfirmed;
          } else {
            mac.link_status_stale = 0;
          }
        } else if ((word & LAN10G_VT_MSGTYPE_NACK) != 0) {
          status = kLinkNotConfirmed;
        }
      }
    }
  }
  *link_up = mac.link_status_stale == 0;
  return status;
}

// ---- requests -----------------------------------------------------------------------

std::int32_t lan10g_post_and_read_vf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words) {
  std::uint32_t answer[LAN10G_VFMAILBOX_SIZE] = {};
  std::int32_t status = write_posted(hw, message, words);
  // The answer buffer holds one mailbox: a longer count is cut to it.
  if (status == LAN10G_SUCCESS) status = read_posted(hw, answer, std::min(words, LAN10G_VFMAILBOX_SIZE));
  return status;
}

std::int32_t lan10g_post_msg5_vf(lan10g_hw* hw, std::uint16_t value) {
  std::uint32_t message[kValueWords] = {LAN10G_VF_POST_VALUE, value};
  return lan10g_post_and_read_vf(hw, message, kValueWords);
}

std::int32_t lan10g_negotiate_value_vf(lan10g_hw* hw, std::uint32_t value) {
  std::uint32_t message[kNegotiateWords] = {LAN10G_VF_NEGOTIATE, value};
  const std::int32_t status = exchange(hw, message, kNegotiateWords, kNegotiateWords);
  if (status != LAN10G_SUCCESS) return status;
  if ((message[0] & ~LAN10G_VT_MSGTYPE_CTS) != (LAN10G_VF_NEGOTIATE | LAN10G_VT_MSGTYPE_ACK)) {
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  hw->negotiated_value = value;
  return LAN10G_SUCCESS;
}

// ---- register map ---------------------------------------------------------------------
namespace {

// One register of the VF's window: VF n's copy sits at `parent` + `per_vf` × n.
struct vf_register_row {
  std::uint32_t vf;
  std::uint32_t parent;
  std::uint32_t per_vf;
};

constexpr vf_register_row kVfRegisters[] = {
    {.vf = 0x0000, .parent = 0x0300, .per_vf = 4},    // control
    {.vf = 0x0008, .parent = 0x0008, .per_vf = 0},    // status
    {.vf = 0x0010, .parent = 0x42A4, .per_vf = 0},    // link: the port's
    {.vf = 0x0048, .parent = 0x0048, .per_vf = 0},    // free-running timer
    {.vf = 0x02FC, .parent = 0x4C00, .per_vf = 4},    // mailbox control
    {.vf = 0x3190, .parent = 0x3190, .per_vf = 0},
    {.vf = 0x0100, .parent = 0x0B00, .per_vf = 4},  // interrupt cause
    {.vf = 0x0104, .parent = 0x0C00, .per_vf = 4},
    {.vf = 0x0108, .parent = 0x0D00, .per_vf = 4},
    {.vf = 0x010C, .parent = 0x0E00, .per_vf = 4},  // interrupt mask clear
    {.vf = 0x0110, .parent = 0x0F00, .per_vf = 4},
    {.vf = 0x0114, .parent = 0x4D00, .per_vf = 4},
    {.vf = 0x0140, .parent = 0x4E00, .per_vf = 4},
    {.vf = 0x0300, .parent = 0xEA00, .per_vf = 4},
    {.vf = 0x101C, .parent = 0x101C, .per_vf = 64},
    {.vf = 0x201C, .parent = 0x8300, .per_vf = 4},
    {.vf = 0x1020, .parent = 0x1020, .per_vf = 64},
    {.vf = 0x1024, .parent = 0xD020, .per_vf = 64},
    {.vf = 0x2020, .parent = 0x8400, .per_vf = 8},
    {.vf = 0x2024, .parent = 0x8404, .per_vf = 8},
    {.vf = 0x1034, .parent = 0xD01C, .per_vf = 64},
};

// A VF's four queues: register r of VF queue i (at `vf` + 64i + r) is
// register r of parent queue q = 4n + i, at `parent` + 64q, or for q of
// `split` and above at `parent_high` + 64(q - `split`).
struct vf_queue_block {
  std::uint32_t vf;
  std::uint32_t parent;
  std::uint32_t split;
  std::uint32_t parent_high;
  std::uint32_t low[9];  // the registers of a queue the map knows
  std::uint32_t low_count;
};

constexpr std::uint32_t kVfQueues = 4;
constexpr std::uint32_t kQueueStride = 64;
constexpr std::uint32_t kNoSplit = 0xFFFFFFFF;

constexpr vf_queue_block kVfQueueBlocks[] = {
    {.vf = 0x1000,
     .parent = 0x1000,
     .split = 64,
     .parent_high = 0xD000,
     .low = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x28},
     .low_count = 8},  // receive
    {.vf = 0x2000,
     .parent = 0x6000,
     .split = kNoSplit,
     .parent_high = 0,
     .low = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x18, 0x28, 0x38, 0x3C},
     .low_count = 9},  // transmit
};

}  // namespace

std::uint32_t lan10g_map_vf_register(std::uint32_t offset, std::uint32_t vf) {
  // A number past the last VF has no registers in the parent's window.
  if (vf >= LAN10G_MAX_VFS) return offset;
  // All sixteen mailbox words: a message longer than four would otherwise
  // reach the parent's own registers behind the fourth.
  if (offset >= LAN10G_VFMBMEM && offset < LAN10G_VFMBMEM + 4 * LAN10G_VFMAILBOX_SIZE && offset % 4 == 0) {
    return LAN10G_PFMBMEM(vf) + (offset - LAN10G_VFMBMEM);
  }
  for (const vf_register_row& row : kVfRegisters) {
    if (row.vf == offset) return row.parent + row.per_vf * vf;
  }
  for (const vf_queue_block& block : kVfQueueBlocks) {
    if (offset < block.vf || offset >= block.vf + kVfQueues * kQueueStride) continue;
    const std::uint32_t queue = kVfQueues * vf + (offset - block.vf) / kQueueStride;
    const std::uint32_t low = (offset - block.vf) % kQueueStride;
    const std::uint32_t* const end = block.low + block.low_count;
    if (std::find(block.low, end, low) == end) continue;
    if (queue >= block.split) return block.parent_high + kQueueStride * (queue - block.split) + low;
    return block.parent + kQueueStride * queue + low;
  }
  return offset;
}
