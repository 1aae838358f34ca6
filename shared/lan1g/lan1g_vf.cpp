// The virtual function's chip file: parameters, the function-level reset
// with the PF's handshake, the mailbox-driven link check and the requests
// the function makes of its PF.
#include "lan1g_vf.h"

#include "lan1g_api.h"
#include "lan1g_link_generic.h"
#include "lan1g_mbx.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kCtrlFunctionReset = 0x04000000;  // device control
constexpr std::uint32_t kStatusLinkUp = 0x00000002;

constexpr std::uint32_t kResetPollUs = 5;
constexpr std::uint32_t kResetReplyMs = 10;
constexpr std::uint16_t kAddressWords = 3;  // kind, then the six bytes
constexpr std::uint16_t kValueWords = 2;    // kind, then a 16-bit value

constexpr std::uint32_t kMulticastRegisters = 128;

// The posted slots may be empty in a table a test or another chip file
// filled: an empty slot answers as the generic layer does for one.
[[nodiscard]] std::int32_t write_posted(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size) {
  const auto slot = hw->mbx.ops.write_posted;
  return slot != nullptr ? slot(hw, message, size, 0) : LAN1G_ERR_MBX;
}

[[nodiscard]] std::int32_t read_posted(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size) {
  const auto slot = hw->mbx.ops.read_posted;
  return slot != nullptr ? slot(hw, message, size, 0) : LAN1G_ERR_MBX;
}

[[nodiscard]] bool pf_reset_seen(lan1g_hw* hw) {
  const auto slot = hw->mbx.ops.check_for_rst;
  return slot != nullptr && slot(hw, 0) == LAN1G_SUCCESS;
}

// The six bytes of an address in words, byte 0 lowest.
void put_address(std::uint32_t* words, const std::uint8_t* address) {
  words[0] = address[0] | address[1] << 8 | address[2] << 16 | static_cast<std::uint32_t>(address[3]) << 24;
  words[1] = address[4] | static_cast<std::uint32_t>(address[5]) << 8;
}

void get_address(std::uint8_t* address, const std::uint32_t* words) {
  for (int i = 0; i < 4; ++i) address[i] = static_cast<std::uint8_t>(words[0] >> (8 * i));
  address[4] = static_cast<std::uint8_t>(words[1]);
  address[5] = static_cast<std::uint8_t>(words[1] >> 8);
}

// The MAC slot has no status; the request's status stays the function's.
void update_mc_addr_list_slot(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count) {
  (void)lan1g_update_mc_addr_list_vf(hw, addresses, count);
}

}  // namespace

// ---- the hand-off and parameters --------------------------------------------------------

void lan1g_init_function_pointers_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_vf;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_vf;
  hw->phy.ops.init_params = lan1g_init_phy_params_vf;
  hw->mbx.ops.init_params = lan1g_init_mbx_params_vf;
}

std::int32_t lan1g_init_mac_params_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_info& mac = hw->mac;
  hw->phy.media_type = lan1g_media_type_unknown;
  mac.adaptive_ifs = false;
  mac.arc_subsystem_valid = false;
  mac.asf_firmware_present = false;
  mac.mta_reg_count = kMulticastRegisters;
  mac.rar_entry_count = 1;

  lan1g_mac_ops& ops = mac.ops;
  ops.init_params = lan1g_init_mac_params_vf;
  ops.check_for_link = lan1g_check_for_link_vf;
  ops.get_bus_info = lan1g_get_bus_info_pcie_vf;
  ops.get_link_up_info = lan1g_get_link_up_info_vf;
  ops.update_mc_addr_list = update_mc_addr_list_slot;
  ops.reset_hw = lan1g_reset_hw_vf;
  ops.init_hw = lan1g_init_hw_vf;
  ops.setup_link = lan1g_setup_link_vf;
  ops.rar_set = lan1g_rar_set_vf;
  ops.read_mac_addr = lan1g_read_mac_addr_vf;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->nvm.type = lan1g_nvm_none;
  hw->nvm.ops.acquire = lan1g_acquire_vf;
  hw->nvm.ops.release = lan1g_release_vf;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->phy.type = lan1g_phy_vf;
  hw->phy.ops.acquire = lan1g_acquire_vf;
  hw->phy.ops.release = lan1g_release_vf;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_acquire_vf(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_ERR_PHY;
}

void lan1g_release_vf(lan1g_hw*) { LAN1G_TRACE_ENTER(); }

// ---- MAC operations ---------------------------------------------------------------------

std::int32_t lan1g_setup_link_vf(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_bus_info_pcie_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->bus.type = lan1g_bus_type_reserved;
  hw->bus.speed = lan1g_bus_speed_2500;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_link_up_info_vf(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  lan1g_speed_and_duplex_of_status(lan1g_read_reg(hw, LAN1G_STATUS), speed, duplex, __func__);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_reset_hw_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  LAN1G_DIAG("%s: Issuing a function level reset to MAC\n");
  const std::uint32_t control = lan1g_read_reg(hw, LAN1G_CTRL);
  lan1g_write_reg(hw, LAN1G_CTRL, control | kCtrlFunctionReset);

  // The PF shows it has seen the reset before it answers anything.
  std::uint32_t polls = 0;
  while (!pf_reset_seen(hw)) {
    if (++polls == lan1g_polls.vf_reset) return LAN1G_ERR_MAC_INIT;
    lan1g_usec_delay(kResetPollUs);
  }

  hw->mbx.timeout = lan1g_polls.vf_reset_reply;
  std::uint32_t message[kAddressWords] = {LAN1G_VF_RESET, 0, 0};
  // A request the PF never acknowledged leaves no time-out for the read,
  // which then fails.
  (void)write_posted(hw, message, 1);
  lan1g_msec_delay(kResetReplyMs);
  const std::int32_t status = read_posted(hw, message, kAddressWords);
  if (status != LAN1G_SUCCESS) return status;
  if (message[0] != (LAN1G_VF_RESET | LAN1G_VT_MSGTYPE_ACK)) return LAN1G_ERR_MAC_INIT;
  get_address(hw->mac.perm_addr, &message[1]);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_hw_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  (void)lan1g_rar_set_vf(hw, hw->mac.addr, 0);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_link_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_info& mac = hw->mac;
  // A PF reset, or a PF that stopped answering, means the link must be
  // confirmed again.
  if (pf_reset_seen(hw) || hw->mbx.timeout == 0) mac.get_link_status = true;
  if (!mac.get_link_status) return LAN1G_SUCCESS;
  if ((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusLinkUp) == 0) return LAN1G_SUCCESS;

  const auto read = hw->mbx.ops.read;
  std::uint32_t word = 0;
  if (read == nullptr || read(hw, &word, 1, 0) != LAN1G_SUCCESS) return LAN1G_SUCCESS;
  if ((word & LAN1G_VT_MSGTYPE_CTS) == 0) {
    return (word & LAN1G_VT_MSGTYPE_NACK) != 0 ? LAN1G_ERR_MAC_INIT : LAN1G_SUCCESS;
  }
  if (hw->mbx.timeout == 0) return LAN1G_ERR_MAC_INIT;
  mac.get_link_status = false;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_rar_set_vf(lan1g_hw* hw, std::uint8_t* address, std::uint32_t) {
  LAN1G_TRACE_ENTER();
  std::uint32_t message[kAddressWords] = {LAN1G_VF_SET_MAC_ADDR, 0, 0};
  put_address(&message[1], address);
  std::int32_t status = write_posted(hw, message, kAddressWords);
  if (status == LAN1G_SUCCESS) status = read_posted(hw, message, kAddressWords);
  message[0] &= ~LAN1G_VT_MSGTYPE_CTS;
  if (status == LAN1G_SUCCESS && message[0] == (LAN1G_VF_SET_MAC_ADDR | LAN1G_VT_MSGTYPE_NACK)) {
    (void)lan1g_read_mac_addr_vf(hw);
  }
  return status;
}

std::int32_t lan1g_read_mac_addr_vf(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (int i = 0; i < 6; ++i) hw->mac.addr[i] = hw->mac.perm_addr[i];
  return LAN1G_SUCCESS;
}

std::uint32_t lan1g_hash_mc_addr_vf(lan1g_hw* hw, const std::uint8_t* address) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t mask = std::uint32_t{hw->mac.mta_reg_count} * 32 - 1;
  // The shift that leaves the mask's top eight bits; a table other than
  // the function's own 128 words must not shift past a byte either way.
  std::uint32_t shift = 0;
  while (shift < 8 && (mask >> shift) > 0xFF) ++shift;
  return mask & (address[4] >> (8 - shift) | static_cast<std::uint32_t>(address[5]) << shift);
}

std::int32_t lan1g_update_mc_addr_list_vf(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count) {
  LAN1G_TRACE_ENTER();
  LAN1G_DIAG("%s: MC Addr Count = %d\n", count);
  if (addresses == nullptr && count != 0) return LAN1G_ERR_MAC_INIT;
  std::uint32_t message[LAN1G_VFMAILBOX_SIZE] = {};
  message[0] = LAN1G_VF_SET_MULTICAST;
  if (count > LAN1G_VF_MAX_MULTICAST) {
    count = LAN1G_VF_MAX_MULTICAST;
    message[0] |= LAN1G_VF_SET_MULTICAST_OVERFLOW;
  }
  message[0] |= count << LAN1G_VT_MSGINFO_SHIFT;
  // Two 16-bit hashes to a word, the first in the low half.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t hash = lan1g_hash_mc_addr_vf(hw, addresses + 6 * i);
    LAN1G_DIAG("%s: Hash value = 0x%03X\n", hash);
    message[1 + i / 2] |= (hash & 0xFFF) << (16 * (i % 2));
  }
  return lan1g_write_msg_read_ack(hw, message, LAN1G_VFMAILBOX_SIZE);
}

// ---- requests to the PF -----------------------------------------------------------------

std::int32_t lan1g_write_msg_read_ack(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = write_posted(hw, message, size);
  if (status == LAN1G_SUCCESS) {
    std::uint32_t reply[LAN1G_VFMAILBOX_SIZE] = {};
    status = read_posted(hw, reply, LAN1G_VFMAILBOX_SIZE);
  }
  return status;
}

std::int32_t lan1g_vfta_set_vf(lan1g_hw* hw, std::uint16_t vid, std::uint8_t add) {
  LAN1G_TRACE_ENTER();
  std::uint32_t message[kValueWords] = {LAN1G_VF_SET_VLAN | (add != 0 ? LAN1G_VF_SET_VLAN_ADD : 0u), vid};
  return lan1g_write_msg_read_ack(hw, message, kValueWords);
}

std::int32_t lan1g_rlpml_set_vf(lan1g_hw* hw, std::uint16_t max_size) {
  LAN1G_TRACE_ENTER();
  std::uint32_t message[kValueWords] = {LAN1G_VF_SET_LPE, max_size};
  return lan1g_write_msg_read_ack(hw, message, kValueWords);
}

std::int32_t lan1g_promisc_set_vf(lan1g_hw* hw, std::uint32_t mode) {
  LAN1G_TRACE_ENTER();
  constexpr std::uint32_t kModes[] = {
      0,
      LAN1G_VF_SET_PROMISC_UNICAST,
      LAN1G_VF_SET_PROMISC_MULTICAST,
      LAN1G_VF_SET_PROMISC_UNICAST | LAN1G_VF_SET_PROMISC_MULTICAST,
  };
  if (mode >= sizeof kModes / sizeof kModes[0]) return LAN1G_ERR_MAC_INIT;
  std::uint32_t word = LAN1G_VF_SET_PROMISC | kModes[mode];
  std::int32_t status = write_posted(hw, &word, 1);
  if (status == LAN1G_SUCCESS) status = read_posted(hw, &word, 1);
  if (status == LAN1G_SUCCESS && (word & LAN1G_VT_MSGTYPE_ACK) == 0) status = LAN1G_ERR_MAC_INIT;
  return status;
}
