// The virtual function's chip file against the VF model and a scripted PF
// on the far side of its mailbox: set-up, the reset handshake and its
// failures, the address, multicast, VLAN, frame-length and promiscuous
// requests, and the link check the PF's words drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_mbx.h"
#include "shared/lan1g/lan1g_vf.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/lan1g/lan1g_vf.h"

namespace lan1g_test {
namespace {

constexpr std::uint32_t kVf = 1;
constexpr std::array<std::uint8_t, 6> kPfAddress = {0x02, 0x7A, 0x1C, 0x00, 0x12, 0x10};
using Address = std::array<std::uint8_t, 6>;
using MailboxWords = std::vector<std::uint32_t>;

// VF 1 of a PF whose software is the scripted responder; the record is the
// VF's after the shared code's set-up for a tamsin VF.
class Lan1gVf : public Lan1gAdapterTest {
 protected:
  Lan1gVf() {
    vf_.Plug(mailbox_, kVf);
    UseRegisters(vf_.registers);
    hw_.device_id = 0x1210;
    EXPECT_EQ(lan1g_setup_init_funcs(&hw_, true), LAN1G_SUCCESS);
  }

  // Resets the function; the PF has answered it and is clear to send.
  void ResetHandshake() {
    ASSERT_EQ(lan1g_reset_hw(&hw_), LAN1G_SUCCESS);
    ASSERT_TRUE(pf_.ClearToSend(kVf));
    Clear();
  }
  void Clear() {
    vf_.registers.log.clear();
    mailbox_.ClearLog();
  }
  // What the VF sent, word 0 first, as many words as asked.
  MailboxWords Sent(std::size_t index, std::size_t words) const {
    MailboxWords sent;
    std::size_t seen = 0;
    for (const sim::MailboxMessage& m : mailbox_.log()) {
      if (!m.from_vf || seen++ != index) continue;
      sent.assign(m.words.begin(), m.words.begin() + static_cast<std::ptrdiff_t>(words));
    }
    return sent;
  }
  std::uint64_t VfMessages() const { return mailbox_.counters().vf_messages; }
  std::size_t Logged() const {
    return static_cast<std::size_t>(std::count_if(mailbox_.log().begin(), mailbox_.log().end(),
                                                   [](const sim::MailboxMessage& m) { return m.from_vf; }));
  }
  std::size_t ControlReads() const {
    std::size_t reads = 0;
    for (const sim::RegisterAccess& a : vf_.registers.log) reads += !a.write && a.offset == 0xC40;
    return reads;
  }
  void Answer(std::uint16_t kind, sim::MailboxAnswer answer, MailboxWords reply = {}) {
    pf_.script.answers.push_back({.kind = kind, .answer = answer, .reply = std::move(reply)});
  }

  sim::Mailbox mailbox_{machine_.clock, 16};
  sim::MailboxResponder pf_{machine_.clock, mailbox_, {.address = kPfAddress}};
  sim::Lan1gVf vf_{machine_.clock};
};

TEST_F(Lan1gVf, SetUpFillsTheTablesForBothVfTypes) {
  for (const std::uint16_t id : {0x1200, 0x1210}) {
    SCOPED_TRACE(id);
    hw_ = {};
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
    hw_.device_id = id;
    hw_.mac.adaptive_ifs = hw_.mac.arc_subsystem_valid = hw_.mac.asf_firmware_present = true;
    hw_.phy.media_type = lan1g_media_type_copper;
    HwlSetDebugMask(LAN1G_TRACE_ENTRY);
    ClearTrace();
    ASSERT_EQ(lan1g_setup_init_funcs(&hw_, true), LAN1G_SUCCESS);
    const std::vector<std::string> trace = Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "00010000 Entering lan1g_init_function_pointers_vf\n"),
              trace.end());
    const lan1g_mac_ops& mac = hw_.mac.ops;
    EXPECT_EQ(mac.init_params, lan1g_init_mac_params_vf);
    EXPECT_EQ(mac.check_for_link, lan1g_check_for_link_vf);
    EXPECT_EQ(mac.get_bus_info, lan1g_get_bus_info_pcie_vf);
    EXPECT_EQ(mac.get_link_up_info, lan1g_get_link_up_info_vf);
    EXPECT_NE(mac.update_mc_addr_list, nullptr);
    EXPECT_EQ(mac.reset_hw, lan1g_reset_hw_vf);
    EXPECT_EQ(mac.init_hw, lan1g_init_hw_vf);
    EXPECT_EQ(mac.setup_link, lan1g_setup_link_vf);
    EXPECT_EQ(mac.rar_set, lan1g_rar_set_vf);
    EXPECT_EQ(mac.read_mac_addr, lan1g_read_mac_addr_vf);
    EXPECT_EQ(hw_.phy.ops.init_params, lan1g_init_phy_params_vf);
    EXPECT_EQ(hw_.nvm.ops.init_params, lan1g_init_nvm_params_vf);
    for (const auto acquire : {hw_.phy.ops.acquire, hw_.nvm.ops.acquire}) EXPECT_EQ(acquire, lan1g_acquire_vf);
    for (const auto release : {hw_.phy.ops.release, hw_.nvm.ops.release}) EXPECT_EQ(release, lan1g_release_vf);
    EXPECT_EQ(lan1g_acquire_vf(&hw_), LAN1G_ERR_PHY);
    EXPECT_EQ(hw_.phy.type, lan1g_phy_vf);
    EXPECT_EQ(hw_.nvm.type, lan1g_nvm_none);
    EXPECT_EQ(hw_.phy.media_type, lan1g_media_type_unknown);
    EXPECT_FALSE(hw_.mac.adaptive_ifs || hw_.mac.arc_subsystem_valid || hw_.mac.asf_firmware_present);
    EXPECT_EQ(hw_.mac.mta_reg_count, 128u);
    EXPECT_EQ(hw_.mac.rar_entry_count, 1u);
    // The VF mailbox with the generic table's posted operations, no time-out yet.
    EXPECT_EQ(hw_.mbx.ops.init_params, lan1g_init_mbx_params_vf);
    EXPECT_EQ(hw_.mbx.ops.read, lan1g_read_mbx_vf);
    EXPECT_EQ(hw_.mbx.ops.read_posted, lan1g_read_posted_mbx);
    EXPECT_EQ(hw_.mbx.ops.write_posted, lan1g_write_posted_mbx);
    EXPECT_EQ(hw_.mbx.ops.check_for_rst, lan1g_check_for_rst_vf);
    EXPECT_EQ(hw_.mbx.timeout, 0u);
    EXPECT_EQ(hw_.mbx.usec_delay, 500u);
    EXPECT_EQ(hw_.mbx.size, 16u);
    EXPECT_EQ(lan1g_get_bus_info(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.bus.type, lan1g_bus_type_reserved);
    EXPECT_EQ(hw_.bus.speed, lan1g_bus_speed_2500);
    EXPECT_EQ(lan1g_setup_link(&hw_), LAN1G_SUCCESS);
  }
  EXPECT_TRUE(vf_.registers.log.empty());
}

// The function-level reset, the PF's reset indication, the reset request
// and the reply with the address, 10 ms later.
TEST_F(Lan1gVf, ResetTakesTheAddressFromThePfReply) {
  const std::uint64_t start = machine_.clock.Now();
  ASSERT_EQ(lan1g_reset_hw(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Address(std::to_array(hw_.mac.perm_addr)), kPfAddress);
  EXPECT_EQ(hw_.mbx.timeout, 2000u);
  EXPECT_EQ(vf_.function_resets, 1u);
  ASSERT_FALSE(vf_.registers.log.empty());
  EXPECT_EQ(vf_.registers.log[0].offset, 0x0u);
  EXPECT_FALSE(vf_.registers.log[0].write);
  EXPECT_EQ(vf_.registers.log[1].value & 0x04000000, 0x04000000u);
  EXPECT_EQ(VfMessages(), 1u);
  EXPECT_EQ(Sent(0, 1), MailboxWords{1});
  EXPECT_GE(machine_.clock.Now() - start, 10 * sim::kMillisecond);
  EXPECT_LT(machine_.clock.Now() - start, 12 * sim::kMillisecond);
  // The address goes to `addr` only when software asks for it.
  EXPECT_EQ(Address(std::to_array(hw_.mac.addr)), Address{});
  ASSERT_EQ(lan1g_read_mac_addr(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Address(std::to_array(hw_.mac.addr)), kPfAddress);
}

struct ResetCase {
  const char* name;
  void (*script)(sim::MailboxPfScript&);
  std::int32_t status;
  std::uint64_t messages;   // the VF sent
  std::size_t control_reads;  // 0: not counted
};

TEST_F(Lan1gVf, ResetFailures) {
  const ResetCase cases[] = {
      // Nothing is sent to a PF that never showed it saw the reset: 200
      // looks at the control register, 5 µs apart.
      {"silent PF", [](sim::MailboxPfScript& s) { s.silent = true; }, LAN1G_ERR_MAC_INIT, 0, 200},
      {"acknowledged and refused",
       [](sim::MailboxPfScript& s) { s.answers = {{1, sim::MailboxAnswer::kAck, {0xC0000001, 0x11111111, 0x2222}}}; },
       LAN1G_ERR_MAC_INIT, 1, 0},
      {"refused", [](sim::MailboxPfScript& s) { s.answers = {{1, sim::MailboxAnswer::kRefuse}}; }, LAN1G_ERR_MAC_INIT, 1, 0},
      {"another kind's reply", [](sim::MailboxPfScript& s) { s.answers = {{1, sim::MailboxAnswer::kAck, {0x80000002, 1, 2}}}; },
       LAN1G_ERR_MAC_INIT, 1, 0},
      // Reset done, then no answer: the unacknowledged request leaves no
      // time-out, and the read fails at once.
      {"request never answered", [](sim::MailboxPfScript& s) { s.answers = {{1, sim::MailboxAnswer::kSilent}}; }, LAN1G_ERR_MBX, 1, 0},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    pf_.script = {.address = kPfAddress};
    c.script(pf_.script);
    std::fill(std::begin(hw_.mac.perm_addr), std::end(hw_.mac.perm_addr), 0xEE);
    const std::uint64_t messages = VfMessages();
    const std::uint64_t start = machine_.clock.Now();
    Clear();
    EXPECT_EQ(lan1g_reset_hw(&hw_), c.status);
    EXPECT_EQ(VfMessages() - messages, c.messages);
    EXPECT_EQ(hw_.mac.perm_addr[0], 0xEE);
    EXPECT_EQ(hw_.mac.perm_addr[5], 0xEE);
    if (c.control_reads != 0) {
      EXPECT_EQ(ControlReads(), c.control_reads);
      EXPECT_GE(machine_.clock.Now() - start, 199 * 5 * sim::kMicrosecond);
      EXPECT_LT(machine_.clock.Now() - start, 1500 * sim::kMicrosecond);
    }
    // Let a late answer land before the next case.
    machine_.clock.AdvanceTo(machine_.clock.Now() + sim::kMillisecond);
  }
}

struct AddressCase {
  const char* name;
  sim::MailboxAnswer answer;
  std::int32_t status;
  bool restored;
};

// A refused address puts `addr` back to the one the PF gave.
TEST_F(Lan1gVf, AddressRequestAndRefusal) {
  ResetHandshake();
  const Address wanted = {0x02, 0x00, 0x00, 0xAB, 0xCD, 0xEF};
  const AddressCase cases[] = {
      {"acknowledged", sim::MailboxAnswer::kAck, LAN1G_SUCCESS, false},
      {"refused (clear to send with it)", sim::MailboxAnswer::kRefuse, LAN1G_SUCCESS, true},
      {"never answered", sim::MailboxAnswer::kSilent, LAN1G_ERR_MBX, false},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    pf_.script.answers = {{.kind = 2, .answer = c.answer}};
    // Initialisation asks for `addr`, and cannot fail.
    hw_.mbx.timeout = 2000;
    std::copy(wanted.begin(), wanted.end(), hw_.mac.addr);
    const std::size_t logged = Logged();
    EXPECT_EQ(lan1g_init_hw(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Logged() - logged, 1u);
    EXPECT_EQ(Sent(logged, 3), (MailboxWords{0x2, 0xAB00'0002, 0xEFCD}));
    EXPECT_EQ(Address(std::to_array(hw_.mac.addr)), c.restored ? kPfAddress : wanted);
    // The same asked directly, with the exchange's status.
    hw_.mbx.timeout = 2000;
    std::copy(wanted.begin(), wanted.end(), hw_.mac.addr);
    std::uint8_t address[6];
    std::copy(wanted.begin(), wanted.end(), address);
    EXPECT_EQ(lan1g_rar_set_vf(&hw_, address, 7), c.status);
    EXPECT_EQ(Address(std::to_array(hw_.mac.addr)), c.restored ? kPfAddress : wanted);
  }
}

TEST_F(Lan1gVf, MulticastHashes) {
  struct HashCase {
    Address address;
    std::uint16_t registers;
    std::uint32_t hash;
  };
  const HashCase cases[] = {
      {{0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB}, 128, 0xFB0},
      {{0x01, 0x00, 0x5E, 0x00, 0xF0, 0x00}, 128, 0x00F},
      {{0x33, 0x33, 0x00, 0x00, 0xFF, 0xFF}, 128, 0xFFF},
      {{0x01, 0x00, 0x5E, 0x00, 0x80, 0x01}, 256, 0x030},  // shift 5
      // Tables the shift cannot fit (fewer than eight words, none) stay in a byte.
      {{0x01, 0x00, 0x5E, 0x00, 0xFF, 0xFF}, 1, 0x01F},
      {{0x01, 0x00, 0x5E, 0x00, 0x12, 0x34}, 0, 0x3412},
  };
  for (const HashCase& c : cases) {
    SCOPED_TRACE(c.registers);
    hw_.mac.mta_reg_count = c.registers;
    EXPECT_EQ(lan1g_hash_mc_addr_vf(&hw_, c.address.data()), c.hash);
  }
}

// 31 addresses: 30 hashes, count 30 and the overflow bit; a short list as it is.
TEST_F(Lan1gVf, MulticastListIsCutToThirtyHashes) {
  ResetHandshake();
  std::vector<std::uint8_t> list;
  for (std::uint8_t i = 0; i < 31; ++i) {
    const std::uint8_t address[6] = {0x01, 0x00, 0x5E, 0x00, static_cast<std::uint8_t>(i << 4), i};
    list.insert(list.end(), address, address + 6);
  }
  EXPECT_EQ(lan1g_update_mc_addr_list_vf(&hw_, list.data(), 31), LAN1G_SUCCESS);
  MailboxWords expected(16, 0);
  expected[0] = 0x00800003 | 30 << 16;
  for (std::uint32_t i = 0; i < 30; ++i) expected[1 + i / 2] |= (i << 4 | (i & 0xF)) << (16 * (i % 2));
  EXPECT_EQ(Sent(0, 16), expected);

  // Through the slot the module calls, two addresses.
  lan1g_update_mc_addr_list(&hw_, list.data() + 6 * 0x0F, 2);
  EXPECT_EQ(Sent(1, 3), (MailboxWords{0x00020003, 0x010000FF, 0}));
  // No list to hash: nothing is sent.
  EXPECT_EQ(lan1g_update_mc_addr_list_vf(&hw_, nullptr, 3), LAN1G_ERR_MAC_INIT);
  EXPECT_EQ(Logged(), 2u);
}

TEST_F(Lan1gVf, VlanFrameLengthAndPromiscuousRequests) {
  ResetHandshake();
  EXPECT_EQ(lan1g_vfta_set_vf(&hw_, 100, 1), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_vfta_set_vf(&hw_, 4095, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_rlpml_set_vf(&hw_, 9018), LAN1G_SUCCESS);
  EXPECT_EQ(Sent(0, 2), (MailboxWords{0x10004, 100}));
  EXPECT_EQ(Sent(1, 2), (MailboxWords{0x4, 4095}));
  EXPECT_EQ(Sent(2, 2), (MailboxWords{0x5, 9018}));
  for (std::uint32_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(lan1g_promisc_set_vf(&hw_, mode), LAN1G_SUCCESS);
    EXPECT_EQ(Sent(3 + mode, 1), MailboxWords{0x6 | mode << 16});
  }
  const std::uint64_t sent = VfMessages();
  EXPECT_EQ(lan1g_promisc_set_vf(&hw_, 4), LAN1G_ERR_MAC_INIT);
  EXPECT_EQ(VfMessages(), sent);
  // A refusal of promiscuous mode is a failure; of the others, the PF's say.
  Answer(6, sim::MailboxAnswer::kRefuse);
  Answer(4, sim::MailboxAnswer::kRefuse);
  EXPECT_EQ(lan1g_promisc_set_vf(&hw_, 1), LAN1G_ERR_MAC_INIT);
  EXPECT_EQ(lan1g_vfta_set_vf(&hw_, 5, 1), LAN1G_SUCCESS);
}

// A PF that stops answering costs one time-out; after it every request
// fails at once, and a time-out of 1 looks once and never waits.
TEST_F(Lan1gVf, SilentPfCostsOneTimeOut) {
  ResetHandshake();
  pf_.script.silent = true;
  const std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(lan1g_rlpml_set_vf(&hw_, 1522), LAN1G_ERR_MBX);
  EXPECT_GE(machine_.clock.Now() - start, 1999 * 500 * sim::kMicrosecond);
  EXPECT_EQ(hw_.mbx.timeout, 0u);
  const std::uint64_t after = machine_.clock.Now();
  EXPECT_EQ(lan1g_vfta_set_vf(&hw_, 1, 1), LAN1G_ERR_MBX);
  EXPECT_LT(machine_.clock.Now() - after, 10 * sim::kMicrosecond) << "no message, no wait";

  hw_.mbx.timeout = 1;
  Clear();
  std::uint32_t word = 5;
  EXPECT_EQ(lan1g_write_msg_read_ack(&hw_, &word, 1), LAN1G_ERR_MBX);
  // The lock, the two pending checks, then one look for the acknowledgement.
  EXPECT_EQ(ControlReads(), 4u);
  EXPECT_LT(machine_.clock.Now() - after, 50 * sim::kMicrosecond);
  EXPECT_EQ(hw_.mbx.timeout, 0u);
}

struct LinkCase {
  const char* name;
  std::uint32_t timeout;
  bool get_link_status;
  bool pf_reset;
  bool link_up;
  std::uint32_t word;  // in the mailbox when the VF looks
  std::int32_t status;
  bool get_link_status_after;
  bool word_read;
};

TEST_F(Lan1gVf, LinkCheckFollowsThePfsWords) {
  ResetHandshake();
  pf_.script.silent = true;  // the words are the test's
  const LinkCase cases[] = {
      {"link as last found", 2000, false, false, true, 0x20000000, LAN1G_SUCCESS, false, false},
      {"confirmed by clear to send", 2000, true, false, true, 0xA0000002, LAN1G_SUCCESS, false, true},
      {"PF reset asks again", 2000, false, true, true, 0x20000000, LAN1G_SUCCESS, false, true},
      {"PF reset, link down", 2000, false, true, false, 0x20000000, LAN1G_SUCCESS, true, false},
      {"no clear to send yet", 2000, true, false, true, 0x80000002, LAN1G_SUCCESS, true, true},
      {"refused", 2000, true, false, true, 0x40000002, LAN1G_ERR_MAC_INIT, true, true},
      {"PF that timed out, ready word", 0, false, false, true, 0x20000000, LAN1G_ERR_MAC_INIT, true, true},
      {"PF that timed out, link down", 0, false, false, false, 0x20000000, LAN1G_SUCCESS, true, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mbx.timeout = c.timeout;
    hw_.mac.get_link_status = c.get_link_status;
    vf_.link = sim::Lan1gVfLink{.up = c.link_up};
    const MailboxWords word{c.word};
    mailbox_.SetWords(kVf, word);
    if (c.pf_reset) mailbox_.PfResetDone(kVf);
    const std::uint64_t acks = mailbox_.counters().vf_acks;
    EXPECT_EQ(lan1g_check_for_link(&hw_), c.status);
    EXPECT_EQ(hw_.mac.get_link_status, c.get_link_status_after);
    EXPECT_EQ(mailbox_.counters().vf_acks - acks, c.word_read ? 1u : 0u);
  }
}

TEST_F(Lan1gVf, SpeedAndDuplexFromStatus) {
  struct SpeedCase {
    sim::Lan1gVfLink link;
    std::uint16_t speed;
    std::uint16_t duplex;
    const char* trace;
  };
  const SpeedCase cases[] = {
      {{.speed = 1000, .full_duplex = true}, 1000, 2, "1000 Mbs, |Full Duplex\n"},
      {{.speed = 100, .full_duplex = false}, 100, 1, "100 Mbs, |Half Duplex\n"},
      {{.speed = 10, .full_duplex = true}, 10, 2, "10 Mbs, |Full Duplex\n"},
  };
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.speed);
    vf_.link = c.link;
    ClearTrace();
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    EXPECT_EQ(lan1g_get_speed_and_duplex(&hw_, &speed, &duplex), LAN1G_SUCCESS);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
    const std::string text(c.trace);
    const std::string first = text.substr(0, text.find('|'));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"00000040 lan1g_get_link_up_info_vf: " + first,
                                                 "00000040 lan1g_get_link_up_info_vf: " + text.substr(first.size() + 1)}));
  }
}

}  // namespace
}  // namespace lan1g_test
