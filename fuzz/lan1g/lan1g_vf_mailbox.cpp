// The virtual function's chip file against a PF that answers anything: the
// function-level reset with its handshake, the address request, the
// multicast list, promiscuous mode and the link checks, over any sequence
// of mailbox control bits and reply words.
//
// Input: one byte of settings (bit 0 status shows link up; bits 1-3 the
// promiscuous mode asked, 4-7 being none; bits 4-6 the number of link
// checks), one byte of multicast addresses to send (0-255), then the PF's
// side: every read of the VF's mailbox control register takes the next
// byte, every read of a mailbox word the next four (little-endian); both
// read 0 once the input has run out.
//
// No access leaves the function's registers (control, status, mailbox
// control and the 16 words) and nothing is written before the PF showed
// the reset. The reset succeeds exactly on an acknowledged reset reply
// and then takes the address from it, else leaves perm_addr; an address
// request puts addr back exactly on a refusal; a multicast message holds
// at most 30 hashes, each the address's; promiscuous mode fails on a reply
// without acknowledgement and sends nothing for a mode it does not know; a
// link check confirms the link only from a clear-to-send word with a
// time-out left. Every status is its routine's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan1g_context.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_vf.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kMailboxControl = 0x0C40;
constexpr std::uint32_t kWords = 0x0800;
constexpr std::uint32_t kWordCount = 16;
constexpr std::size_t kHeader = 2;
constexpr std::uint8_t kUntouched = 0xEE;

constexpr std::uint32_t kReady = 0x20000000;
constexpr std::uint32_t kRefused = 0x40000000;
constexpr std::uint32_t kAcknowledged = 0x80000000;

struct Bench {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  bool link_up = false;
  bool reset_shown = false;  // a control read showed the PF's reset
  std::uint32_t control = 0;
  std::array<std::uint32_t, kWordCount> read{};     // the last word read at each index
  std::array<std::uint32_t, kWordCount> written{};  // the last word written at each index
  std::uint32_t words_written = 0;
  std::uint32_t sends = 0;  // message bits written to the mailbox control

  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
};

Bench* gBench = nullptr;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  Bench& bench = *gBench;
  if (offset == kControl) {
    *value = bench.control;
  } else if (offset == kStatus) {
    *value = bench.link_up ? 0x83 : 0;
  } else if (offset == kMailboxControl) {
    *value = bench.Byte();
    if ((*value & 0xC0) != 0) bench.reset_shown = true;
  } else {
    fuzz::Check(offset >= kWords && offset < kWords + 4 * kWordCount && offset % 4 == 0, "a read outside the VF");
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t{bench.Byte()} << (8 * i);
    bench.read[(offset - kWords) / 4] = word;
    *value = word;
  }
  return 0;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Bench& bench = *gBench;
  if (offset == kControl) {
    bench.control = value & ~0x04000000u;
  } else if (offset == kMailboxControl) {
    fuzz::Check(value == 0x01 || value == 0x02 || value == 0x04, "mailbox control: not a bit of the VF's");
    bench.sends += value == 0x01;
  } else {
    fuzz::Check(offset >= kWords && offset < kWords + 4 * kWordCount && offset % 4 == 0, "a write outside the VF");
    fuzz::Check(bench.reset_shown, "a message before the PF showed the reset");
    bench.written[(offset - kWords) / 4] = value;
    ++bench.words_written;
  }
  return 0;
}

void CheckReset(lan1g_hw* hw, Bench& bench) {
  std::memset(hw->mac.perm_addr, kUntouched, sizeof hw->mac.perm_addr);
  const std::uint32_t sends = bench.sends;
  const std::int32_t status = lan1g_reset_hw(hw);
  fuzz::Check(status == 0 || status == LAN1G_ERR_MAC_INIT || status == LAN1G_ERR_MBX, "reset: the status");
  const bool sent = bench.sends != sends;
  if (sent) fuzz::Check(bench.written[0] == 1, "reset: not the reset request");
  std::uint8_t address[6];
  std::memset(address, kUntouched, sizeof address);
  if (status == 0) {
    fuzz::Check(bench.read[0] == 0x80000001, "reset: success without an acknowledged reply");
    for (int i = 0; i < 4; ++i) address[i] = static_cast<std::uint8_t>(bench.read[1] >> (8 * i));
    address[4] = static_cast<std::uint8_t>(bench.read[2]);
    address[5] = static_cast<std::uint8_t>(bench.read[2] >> 8);
  }
  fuzz::Check(std::memcmp(hw->mac.perm_addr, address, sizeof address) == 0, "reset: perm_addr");
  // After the request -5 is the reply's verdict alone.
  if (status == LAN1G_ERR_MAC_INIT && sent) fuzz::Check(bench.read[0] != 0x80000001, "reset: an acknowledged reply refused");
}

void CheckAddress(lan1g_hw* hw, Bench& bench) {
  std::uint8_t wanted[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(hw->mac.addr, wanted, sizeof wanted);
  bench.read[0] = 0;
  const std::uint32_t sends = bench.sends;
  const std::int32_t status = lan1g_rar_set_vf(hw, wanted, 0);
  fuzz::Check(status == 0 || status == LAN1G_ERR_MBX, "address: the status");
  if (bench.sends != sends) {
    fuzz::Check(bench.written[0] == 2 && bench.written[1] == 0x33221102 && bench.written[2] == 0x5544,
                "address: not the request");
  }
  const bool refused = status == 0 && (bench.read[0] & ~kReady) == (2 | kRefused);
  fuzz::Check(std::memcmp(hw->mac.addr, refused ? hw->mac.perm_addr : wanted, sizeof wanted) == 0,
              "address: addr after the reply");
}

std::uint32_t Hash(const std::uint8_t* address) { return (address[4] >> 4 | address[5] << 4) & 0xFFF; }

void CheckMulticast(lan1g_hw* hw, Bench& bench, std::uint32_t count) {
  std::vector<std::uint8_t> list(6 * count);
  for (std::uint32_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::uint32_t sends = bench.sends;
  const std::uint32_t words = bench.words_written;
  const std::int32_t status = lan1g_update_mc_addr_list_vf(hw, list.data(), count);
  fuzz::Check(status == 0 || status == LAN1G_ERR_MBX, "multicast: the status");
  if (bench.sends == sends) return;
  fuzz::Check(bench.words_written - words == kWordCount, "multicast: not 16 words");
  const std::uint32_t sent = count > 30 ? 30 : count;
  fuzz::Check(bench.written[0] == (3 | sent << 16 | (count > 30 ? 0x800000u : 0)), "multicast: word 0");
  for (std::uint32_t i = 0; i < 30; ++i) {
    const std::uint32_t entry = bench.written[1 + i / 2] >> (16 * (i % 2)) & 0xFFFF;
    fuzz::Check(entry == (i < sent ? Hash(&list[6 * i]) : 0), "multicast: a hash");
  }
}

void CheckPromiscuous(lan1g_hw* hw, Bench& bench, std::uint32_t mode) {
  const std::uint32_t sends = bench.sends;
  bench.read[0] = 0;
  const std::int32_t status = lan1g_promisc_set_vf(hw, mode);
  if (mode > 3) {
    fuzz::Check(status == LAN1G_ERR_MAC_INIT && bench.sends == sends, "promiscuous: an unknown mode sent");
    return;
  }
  fuzz::Check(status == 0 || status == LAN1G_ERR_MAC_INIT || status == LAN1G_ERR_MBX, "promiscuous: the status");
  if (bench.sends != sends) fuzz::Check(bench.written[0] == (6 | mode << 16), "promiscuous: not the request");
  if (status == 0) fuzz::Check((bench.read[0] & kAcknowledged) != 0, "promiscuous: success without acknowledgement");
}

void CheckLink(lan1g_hw* hw, Bench& bench) {
  bench.read[0] = 0;
  const bool before = hw->mac.get_link_status;
  const std::int32_t status = lan1g_check_for_link(hw);
  fuzz::Check(status == 0 || status == LAN1G_ERR_MAC_INIT, "link: the status");
  if (before && !hw->mac.get_link_status) {
    fuzz::Check(status == 0 && bench.link_up && (bench.read[0] & kReady) != 0 && hw->mbx.timeout != 0,
                "link: confirmed without a clear-to-send word");
  }
  if (status == LAN1G_ERR_MAC_INIT) fuzz::Check(hw->mac.get_link_status, "link: a failure that cleared the flag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.KeepRecords(false);

  Bench bench;
  bench.data = data;
  bench.size = size;
  bench.at = kHeader;
  bench.link_up = (data[0] & 0x01) != 0;
  gBench = &bench;
  {
    fuzz::Lan1gContext context(ReadRegister, WriteRegister);
    lan1g_hw* const hw = context.hw();
    hw->device_id = 0x1210;
    fuzz::Check(lan1g_setup_init_funcs(hw, true) == 0, "set-up");
    CheckReset(hw, bench);
    CheckAddress(hw, bench);
    CheckMulticast(hw, bench, data[1]);
    CheckPromiscuous(hw, bench, (data[0] >> 1) & 0x7);
    hw->mac.get_link_status = true;
    for (std::uint32_t i = 0; i < ((data[0] >> 4) & 0x7); ++i) CheckLink(hw, bench);
  }
  gBench = nullptr;
  fuzz::Check(machine.allocations.live.empty(), "a heap block is left");
  return 0;
}
