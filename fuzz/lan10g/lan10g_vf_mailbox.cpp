// The 10-gigabit mailbox and what travels over it: messages of any length
// and content both ways through the parent's end (to and from a VF of any
// number) and through a VF's own end; the VF operations (reset, address,
// secondary address, VLAN, value, negotiation, multicast, link) under any
// answers; the VF register map; and a bypass controller's replies.
//
// Input: the settings byte (bits 0-1 the parent's MAC type: velnik, tessal,
// orvik, dorran; bit 2 the VF writes its own function reset; bits 3-4 the
// bypass call: none, an exchange, a setting, an EEPROM byte; bit 5 the
// bypass pins are tessal's, else velnik's), the VF number of the parent's
// end (64 and above refused), the word counts of the parent's write and
// read and of the VF's write and read (0-255 each), a byte of the VF
// operations to run (bit 0 reset, 1 address, 2 secondary address, 3 VLAN,
// 4 negotiation, 5 link, 6 value, 7 multicast), the number of multicast
// addresses, the offset to map (a little-endian dword) and the bypass
// command (another). The rest is a stream: every read of a mailbox word or
// of a cause, reset-event or link register takes the next four bytes, of a
// mailbox control register or the pins the next one, 0 once it runs out.
//
// No access leaves the two ends' registers (and the VF's stop registers and
// the pins); an overlong message is refused with no access; a read fills
// at most 16 words of the caller's buffer and nothing around it; a
// message written is the caller's words. The reset takes the address and
// hash select exactly from an accepted or refused answer and otherwise
// leaves them as they were; an address request puts the current address
// back exactly on a refusal; a refused address, secondary address or VLAN is -34 and
// never a positive status; a negotiation keeps its value exactly on
// acceptance; a link is confirmed only by a clear-to-send word with a poll
// limit; a multicast message holds at most 30 hashes. Every mapped offset
// is the one given or inside the parent's window; a VF past 63 maps
// nothing. A bypass reply is the bits the pins gave under the command's
// page. Every status is its routine's.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan10g_context.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_bypass.h"
#include "shared/lan10g/lan10g_mbx.h"
#include "shared/lan10g/lan10g_osdep.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_vf.h"
#include "shared/lan10g/lan10g_velnik_link.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 16;
constexpr std::uint32_t kWords = 16;
constexpr std::uint32_t kParentWindow = 0x20000;
constexpr std::uint32_t kGuard = 0x5AA5F00F;
constexpr std::size_t kGuardWords = 4;
constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::uint16_t kVfDevice = 0x5300;

constexpr std::uint32_t kVfWords = 0x200;
constexpr std::uint32_t kPfWords = 0x13000;
constexpr std::uint32_t kVfStopRegisters[] = {LAN10G_VFCTRL, LAN10G_VFLINKS, LAN10G_VFEICR, LAN10G_VFEIMC,
                                              LAN10G_VFRXDCTL(0), LAN10G_VFTXDCTL(0)};

struct Bench {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::uint32_t accesses = 0;
  std::array<std::uint32_t, kWords> vf_read{}, vf_written{};
  std::array<std::uint32_t, kWords> pf_read{}, pf_written{};
  std::uint32_t vf_sends = 0;  // messages signalled on the VF's end
  std::uint32_t links = 0;     // the VF's link register as last read
  std::uint32_t data_in = 0;   // the bypass pin the controller drives
  std::uint32_t pin_bits = 0;  // the last 32 levels of that pin read

  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint32_t Dword() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{Byte()} << (8 * i);
    return value;
  }
};

Bench* gBench = nullptr;

bool InWords(std::uint32_t offset, std::uint32_t base, std::uint32_t span) {
  return offset >= base && offset < base + span && offset % 4 == 0;
}
bool IsCause(std::uint32_t offset) { return InWords(offset, LAN10G_PFMBICR(0), 16); }
bool IsResetEvent(std::uint32_t offset) {
  return offset == LAN10G_VFLRE_VELNIK_LOW || offset == LAN10G_VFLRE_VELNIK_HIGH ||
         InWords(offset, LAN10G_VFLRE_CLEAR(0), 8);
}

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  Bench& b = *gBench;
  ++b.accesses;
  *value = 0;
  if (InWords(offset, kVfWords, 4 * kWords)) {
    *value = b.vf_read[(offset - kVfWords) / 4] = b.Dword();
  } else if (InWords(offset, kPfWords, 64 * LAN10G_MAX_VFS)) {
    *value = b.pf_read[(offset - kPfWords) % 64 / 4] = b.Dword();
  } else if (offset == LAN10G_VFMAILBOX || InWords(offset, LAN10G_PFMAILBOX(0), 4 * LAN10G_MAX_VFS)) {
    *value = b.Byte();
  } else if (IsCause(offset) || IsResetEvent(offset)) {
    *value = b.Dword();
  } else if (offset == LAN10G_VFLINKS) {
    *value = b.links = b.Dword();
  } else if (offset == LAN10G_ESDP) {
    *value = b.Byte();
    b.pin_bits = b.pin_bits << 1 | ((*value & b.data_in) != 0 ? 1u : 0u);
  } else {
    Check(offset == LAN10G_STATUS || std::find(std::begin(kVfStopRegisters), std::end(kVfStopRegisters), offset) !=
                                         std::end(kVfStopRegisters),
          "a read outside the mailbox, the VF and the pins");
  }
  return 0;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Bench& b = *gBench;
  ++b.accesses;
  if (InWords(offset, kVfWords, 4 * kWords)) {
    b.vf_written[(offset - kVfWords) / 4] = value;
  } else if (InWords(offset, kPfWords, 64 * LAN10G_MAX_VFS)) {
    b.pf_written[(offset - kPfWords) % 64 / 4] = value;
  } else if (offset == LAN10G_VFMAILBOX) {
    Check(value == LAN10G_VFMAILBOX_REQ || value == LAN10G_VFMAILBOX_ACK || value == LAN10G_VFMAILBOX_VFU,
          "VF mailbox control: not a bit of the VF's");
    b.vf_sends += value == LAN10G_VFMAILBOX_REQ;
  } else if (InWords(offset, LAN10G_PFMAILBOX(0), 4 * LAN10G_MAX_VFS)) {
    Check(value == LAN10G_PFMAILBOX_STS || value == LAN10G_PFMAILBOX_ACK || value == LAN10G_PFMAILBOX_PFU,
          "parent mailbox control: not a bit of the parent's");
  } else if (IsCause(offset)) {
  } else if (IsResetEvent(offset)) {
    Check(InWords(offset, LAN10G_VFLRE_CLEAR(0), 8), "a reset event cleared where it is only shown");
  } else {
    Check(offset == LAN10G_ESDP || std::find(std::begin(kVfStopRegisters), std::end(kVfStopRegisters), offset) !=
                                       std::end(kVfStopRegisters),
          "a write outside the mailbox, the VF and the pins");
  }
  return 0;
}

// A message of `words` words; its content is the header's, not the stream's.
std::vector<std::uint32_t> Message(std::size_t words, std::uint32_t seed) {
  std::vector<std::uint32_t> message(words);
  for (std::size_t i = 0; i < words; ++i) message[i] = seed * 0x9E3779B9u + static_cast<std::uint32_t>(i);
  return message;
}

// A write through the dispatcher: refused with no access when too long; a
// success wrote the caller's words.
void CheckWrite(lan10g_hw* hw, Bench& b, std::uint16_t words, std::uint16_t vf, bool parent) {
  std::vector<std::uint32_t> message = Message(words, vf + 1u);
  const std::uint32_t accesses = b.accesses;
  auto& written = parent ? b.pf_written : b.vf_written;
  written.fill(kGuard);
  const std::int32_t status = lan10g_write_mbx(hw, message.data(), words, vf);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_MBX, "write: the status");
  if (words > kWords || (parent && vf >= LAN10G_MAX_VFS)) {
    Check(status == LAN10G_ERR_MBX && b.accesses == accesses, "write: an overlong message or no VF touched something");
  }
  if (status == LAN10G_SUCCESS) {
    for (std::uint32_t i = 0; i < words; ++i) Check(written[i] == message[i], "write: not the caller's words");
  }
}

// A read into a buffer of exactly `words` words between guards.
void CheckRead(lan10g_hw* hw, Bench& b, std::uint16_t words, std::uint16_t vf, bool parent) {
  std::vector<std::uint32_t> buffer(words + 2 * kGuardWords, kGuard);
  const std::int32_t status = lan10g_read_mbx(hw, buffer.data() + kGuardWords, words, vf);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_MBX, "read: the status");
  const std::size_t filled = std::min<std::size_t>(words, kWords);
  const auto& read = parent ? b.pf_read : b.vf_read;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const bool inside = i >= kGuardWords && i < kGuardWords + filled;
    if (inside && status == LAN10G_SUCCESS) {
      Check(buffer[i] == read[i - kGuardWords], "read: not the words the mailbox held");
    } else {
      Check(buffer[i] == kGuard, "read: a word outside the 16 the mailbox holds");
    }
  }
}

void GetAddress(std::uint8_t* addr, std::uint32_t low, std::uint32_t high) {
  for (int i = 0; i < 4; ++i) addr[i] = static_cast<std::uint8_t>(low >> (8 * i));
  addr[4] = static_cast<std::uint8_t>(high);
  addr[5] = static_cast<std::uint8_t>(high >> 8);
}

void CheckReset(lan10g_hw* hw, Bench& b) {
  std::memset(hw->mac.permanent_addr, kUntouched, sizeof hw->mac.permanent_addr);
  hw->mac.mc_hash_select = 0xEEEE;
  const std::uint32_t sends = b.vf_sends;
  const std::int32_t status = lan10g_reset_hw(hw);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_RESET_FAILED || status == LAN10G_ERR_INVALID_MAC_ADDR ||
            status == LAN10G_ERR_MBX,
        "reset: the status");
  if (b.vf_sends != sends) Check(b.vf_written[0] == LAN10G_VF_RESET, "reset: not the reset request");
  std::uint8_t address[6];
  std::memset(address, kUntouched, sizeof address);
  std::uint32_t hash_select = 0xEEEE;
  if (status == LAN10G_SUCCESS) {
    Check(b.vf_read[0] == 0x80000001 || b.vf_read[0] == 0x40000001, "reset: success on another answer");
    GetAddress(address, b.vf_read[1], b.vf_read[2]);
    hash_select = b.vf_read[3];
  }
  Check(std::memcmp(hw->mac.permanent_addr, address, sizeof address) == 0, "reset: the permanent address");
  Check(hw->mac.mc_hash_select == hash_select, "reset: the hash select");
}

void CheckAddress(lan10g_hw* hw, Bench& b) {
  std::uint8_t wanted[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(hw->mac.current_addr, wanted, sizeof wanted);
  b.vf_read[0] = 0;
  const std::int32_t status = lan10g_set_rar(hw, 0, wanted, 0, 0);
  const bool refused = status != LAN10G_ERR_MBX && (b.vf_read[0] & ~LAN10G_VT_MSGTYPE_CTS) ==
                                                     (LAN10G_VF_SET_MAC_ADDR | LAN10G_VT_MSGTYPE_NACK);
  Check(status == LAN10G_ERR_MBX || status == (refused ? LAN10G_ERR_VF_ADDR_REFUSED : LAN10G_SUCCESS),
        "address: the status");
  Check(std::memcmp(hw->mac.current_addr, refused ? hw->mac.permanent_addr : wanted, sizeof wanted) == 0,
        "address: the current address after the answer");
}

void CheckSecondary(lan10g_hw* hw, Bench& b) {
  std::uint8_t wanted[6] = {0x02, 0x66, 0x77, 0x88, 0x99, 0xAA};
  b.vf_read[0] = 0;
  const std::int32_t status = lan10g_set_uc_addr_vf(hw, 3, wanted);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_VF_ADDR_REFUSED || status == LAN10G_ERR_MBX,
        "secondary address: the status");
  if (status != LAN10G_ERR_MBX) {
    const bool refused =
        (b.vf_read[0] & ~LAN10G_VT_MSGTYPE_CTS) == (LAN10G_VF_SET_UC_ADDR | LAN10G_VT_MSGTYPE_NACK);
    Check(refused == (status == LAN10G_ERR_VF_ADDR_REFUSED), "secondary address: -34 exactly on a refusal");
  }
}

void CheckVlan(lan10g_hw* hw, Bench& b) {
  b.vf_read[0] = 0;
  const std::int32_t status = lan10g_set_vfta(hw, 100, 0, true);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_VF_ADDR_REFUSED || status == LAN10G_ERR_MBX,
        "VLAN: the status");
  if (status == LAN10G_ERR_VF_ADDR_REFUSED) {
    Check((b.vf_read[0] & (LAN10G_VT_MSGTYPE_ACK | LAN10G_VT_MSGTYPE_NACK)) == LAN10G_VT_MSGTYPE_NACK,
          "VLAN: -34 without a refusal");
  }
}

void CheckNegotiation(lan10g_hw* hw, Bench& b) {
  hw->negotiated_value = 0xDEAD;
  b.vf_read[0] = 0;
  const std::int32_t status = lan10g_negotiate_value_vf(hw, 0x1234);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_INVALID_ARGUMENT || status == LAN10G_ERR_MBX,
        "negotiation: the status");
  if (status != LAN10G_ERR_MBX) {
    const bool accepted = (b.vf_read[0] & ~LAN10G_VT_MSGTYPE_CTS) == 0x80000008;
    Check(accepted == (status == LAN10G_SUCCESS), "negotiation: accepted on another answer");
  }
  Check(hw->negotiated_value == (status == LAN10G_SUCCESS ? 0x1234u : 0xDEADu), "negotiation: the value kept");
}

void CheckLink(lan10g_hw* hw, Bench& b) {
  b.vf_read[0] = 0;
  b.links = 0;
  std::uint32_t speed = 0xFF;
  bool up = false;
  const std::int32_t status = lan10g_check_link(hw, &speed, &up, false);
  Check(status == LAN10G_SUCCESS || status == -1, "link: the status");
  Check(up == (hw->mac.link_status_stale == 0), "link: up is not stale");
  Check(speed == 0xFF || speed == LAN10G_SPEED_100_FULL || speed == LAN10G_SPEED_1GB_FULL ||
            speed == LAN10G_SPEED_10GB_FULL,
        "link: not a speed");
  if (up) {
    Check((b.links & LAN10G_VFLINKS_UP) != 0 && (b.vf_read[0] & LAN10G_VT_MSGTYPE_CTS) != 0 &&
              hw->mbx.poll_limit != 0,
          "link: confirmed without link, clear-to-send or poll limit");
  }
}

void CheckValue(lan10g_hw* hw, Bench& b) {
  const std::uint32_t sends = b.vf_sends;
  const std::int32_t status = lan10g_post_msg5_vf(hw, 0xBEEF);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_MBX, "value: the status");
  if (b.vf_sends != sends) {
    Check(b.vf_written[0] == LAN10G_VF_POST_VALUE && b.vf_written[1] == 0xBEEF, "value: not the request");
  }
}

std::uint8_t* NextAddress(lan10g_hw*, std::uint8_t** position, std::uint32_t* pool) {
  std::uint8_t* const addr = *position;
  *position += 6;
  *pool = 0;
  return addr;
}

void CheckMulticast(lan10g_hw* hw, Bench& b, std::uint32_t count) {
  std::vector<std::uint8_t> list(6 * count);
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::uint32_t sends = b.vf_sends;
  b.vf_written.fill(kGuard);
  const std::int32_t status = lan10g_update_mc_addr_list(hw, list.data(), count, NextAddress, true);
  Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_MBX, "multicast: the status");
  if (b.vf_sends == sends) return;
  const std::uint32_t sent = std::min(count, LAN10G_VF_MAX_MULTICAST);
  Check(b.vf_written[0] == (LAN10G_VF_SET_MULTICAST | sent << 16), "multicast: word 0");
  for (std::uint32_t i = sent; i < LAN10G_VF_MAX_MULTICAST; ++i) {
    Check((b.vf_written[1 + i / 2] >> (16 * (i % 2)) & 0xFFFF) == 0, "multicast: an entry past the count");
  }
  for (std::uint32_t i = 0; i < sent; ++i) {
    Check((b.vf_written[1 + i / 2] >> (16 * (i % 2)) & 0xF000) == 0, "multicast: a hash of more than 12 bits");
  }
}

void CheckMap(std::uint32_t offset, std::uint32_t vf) {
  for (const std::uint32_t given : {offset, offset & 0x3FFC}) {
    const std::uint32_t mapped = lan10g_map_vf_register(given, vf % LAN10G_MAX_VFS);
    Check(mapped == given || mapped < kParentWindow, "map: outside the parent's window");
    Check(lan10g_map_vf_register(given, LAN10G_MAX_VFS + vf) == given, "map: a VF past 63 mapped");
  }
}

void CheckBypass(lan10g_hw* hw, Bench& b, std::uint32_t call, bool tessal, std::uint32_t command) {
  hw->mac.type = tessal ? lan10g_mac_tessal : lan10g_mac_velnik;
  b.data_in = lan10g_bypass_pins_of(hw->mac.type)->data_in;
  if (call == 1) {
    std::uint32_t reply = 0;
    Check(lan10g_bypass_rw_generic(hw, command, &reply) == LAN10G_SUCCESS, "bypass exchange: the status");
    Check(reply == ((b.pin_bits & ~LAN10G_BYPASS_PAGE_MASK) | (command & LAN10G_BYPASS_PAGE_MASK)),
          "bypass exchange: not the bits the pin gave");
  } else if (call == 2) {
    const std::int32_t status = lan10g_bypass_set_generic(hw, command, command >> 16, command & 0xFFFF);
    Check(status == LAN10G_SUCCESS || status == LAN10G_ERR_BYPASS, "bypass setting: the status");
    if (status == LAN10G_ERR_BYPASS) Check((command & LAN10G_BYPASS_PAGE_MASK) == 0, "bypass setting: not page 0");
  } else if (call == 3) {
    std::uint8_t value = 0;
    Check(lan10g_bypass_rd_eep_generic(hw, command, &value) == LAN10G_SUCCESS, "bypass byte: the status");
    Check(value == (b.pin_bits & 0xFF), "bypass byte: not the reply's low byte");
  }
}

constexpr lan10g_mac_type kParents[] = {lan10g_mac_velnik, lan10g_mac_tessal, lan10g_mac_orvik, lan10g_mac_dorran};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static fuzz::Lan10gContext* const context = [] {
    auto* made = new fuzz::Lan10gContext(ReadRegister, WriteRegister);
    run->Keep();
    return made;
  }();
  run->BeginInput();
  const fuzz::Lan10gPollsRestore restore;
  lan10g_polls.vf_mailbox = 3;
  lan10g_polls.vf_reset_waits = 3;

  const std::uint8_t settings = data[0];
  const std::uint16_t pf_vf = data[1];
  const std::uint8_t operations = data[6];
  std::uint32_t offset = 0, command = 0;
  for (int i = 0; i < 4; ++i) {
    offset |= std::uint32_t{data[8 + i]} << (8 * i);
    command |= std::uint32_t{data[12 + i]} << (8 * i);
  }

  Bench bench;
  bench.data = data;
  bench.size = size;
  bench.at = kHeader;
  gBench = &bench;

  lan10g_hw* const hw = context->hw();
  HwlAdapter* const adapter = hw->adapter;

  // The parent's end.
  *hw = {};
  hw->adapter = adapter;
  hw->vendor_id = LAN10G_VENDOR_ID;
  hw->mac.type = kParents[settings & 0x3];
  // A type without VFs keeps an empty table: every call refused.
  lan10g_init_mbx_params_pf(hw);
  CheckWrite(hw, bench, data[2], pf_vf, true);
  CheckRead(hw, bench, data[3], pf_vf, true);
  const std::int32_t reset_seen = lan10g_check_for_rst(hw, pf_vf);
  Check(reset_seen == LAN10G_SUCCESS || reset_seen == LAN10G_ERR_MBX, "parent reset check: the status");

  // A VF's end, set up as the module does.
  *hw = {};
  hw->adapter = adapter;
  hw->vendor_id = LAN10G_VENDOR_ID;
  hw->device_id = kVfDevice;
  Check(lan10g_init_shared_code(hw) == LAN10G_SUCCESS, "VF set-up");
  hw->mbx.ops.init_mbx_params(hw);
  if ((settings & 0x04) != 0) hw->mac.reduced_platform = 0;
  CheckWrite(hw, bench, data[4], 0, false);
  CheckRead(hw, bench, data[5], 0, false);
  if ((operations & 0x01) != 0) CheckReset(hw, bench);
  hw->mbx.poll_limit = lan10g_polls.vf_mailbox;  // as after a reset, whatever it gave
  if ((operations & 0x02) != 0) CheckAddress(hw, bench);
  if ((operations & 0x04) != 0) CheckSecondary(hw, bench);
  if ((operations & 0x08) != 0) CheckVlan(hw, bench);
  if ((operations & 0x10) != 0) CheckNegotiation(hw, bench);
  if ((operations & 0x20) != 0) {
    hw->mac.link_status_stale = 1;
    CheckLink(hw, bench);
  }
  if ((operations & 0x40) != 0) CheckValue(hw, bench);
  if ((operations & 0x80) != 0) CheckMulticast(hw, bench, data[7]);

  CheckMap(offset, pf_vf);
  CheckBypass(hw, bench, (settings >> 3) & 0x3, (settings & 0x20) != 0, command);

  gBench = nullptr;
  run->CheckNothingLeftOnRun();
  return 0;
}
