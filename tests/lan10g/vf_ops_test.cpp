// The VF operation set at register level: a VF's own registers with its end
// of a mailbox, and a scripted parent driver on the other end. The set-up,
// the stop and reset on the VF's own offsets, the reset's failures, the
// requests and their refusals, the link rule and the register map.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mac_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_mbx.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_vf.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

using Address = std::array<std::uint8_t, 6>;
using MailboxWords = std::vector<std::uint32_t>;

constexpr std::uint32_t kVfUnderTest = 2;
constexpr Address kParentGives = {0x02, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
constexpr Address kEarlier = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
constexpr sim::MailboxVfRegisters kVfMailbox{.control = 0x2FC, .memory = 0x200};

// The VF's registers the set touches: control, status, link, interrupt
// cause (cleared by reading) and mask clear, its four queues' control words.
std::vector<sim::Register> VfRegisters() {
  std::vector<sim::Register> table;
  const auto add = [&](std::uint32_t offset, std::uint64_t read_clears = 0) {
    table.push_back({.name = "vf register", .offset = offset, .width = 4, .read_clears = read_clears});
  };
  for (const std::uint32_t offset : {LAN10G_VFCTRL, LAN10G_STATUS, LAN10G_VFLINKS, LAN10G_VFEIMC}) add(offset);
  add(LAN10G_VFEICR, 0xFFFFFFFF);
  for (std::uint32_t i = 0; i < 4; ++i) {
    add(LAN10G_VFRXDCTL(i));
    add(LAN10G_VFTXDCTL(i));
  }
  sim::AddMailboxVfRows(kVfMailbox, [&](const sim::Register& row) { table.push_back(row); });
  return table;
}

std::uint8_t* NextAddress(lan10g_hw*, std::uint8_t** position, std::uint32_t* pool) {
  std::uint8_t* const addr = *position;
  *position += 6;
  *pool = 0;
  return addr;
}

class Lan10gVfOps : public Lan10gMacTest {
 protected:
  Lan10gVfOps() {
    mac_ = std::make_unique<sim::RegisterFile>(machine_.clock, 0x4000, VfRegisters());
    mailbox_.AttachVf(kVfUnderTest, *mac_, kVfMailbox);
    State().window = test::RegisterWindow(*mac_);
    NewContext(0x5300);
    EXPECT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    hw_.mbx.ops.init_mbx_params(&hw_);
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    Forget();
  }
  ~Lan10gVfOps() override { sim::Mailbox::DetachVf(*mac_, kVfMailbox); }

  void Forget() {
    mac_->log.clear();
    mailbox_.ClearLog();
    ClearTrace();
    start_ = machine_.clock.Now();
  }
  // As after a reset: the parent answers anything, the posted operations
  // poll a few times.
  void Ready() {
    parent_.script.refuse_before_reset = false;
    hw_.mbx.poll_limit = 5;
  }
  void Answer(std::uint16_t kind, sim::MailboxAnswer answer, MailboxWords reply = {}) {
    parent_.script.answers.push_back({.kind = kind, .answer = answer, .reply = std::move(reply)});
  }
  // The VF's messages, each cut to `words` words.
  std::vector<MailboxWords> Sent(std::size_t words) const {
    std::vector<MailboxWords> sent;
    for (const sim::MailboxMessage& m : mailbox_.log()) {
      if (m.from_vf) sent.emplace_back(m.words.begin(), m.words.begin() + static_cast<std::ptrdiff_t>(words));
    }
    return sent;
  }
  std::size_t AccessesOf(std::uint32_t offset) const {
    std::size_t count = 0;
    for (const sim::RegisterAccess& a : mac_->log) count += a.offset == offset;
    return count;
  }
  std::uint64_t ElapsedUs() const { return (machine_.clock.Now() - start_) / sim::kMicrosecond; }
  static MailboxWords ResetReply(std::uint32_t word0, std::uint32_t hash_select) {
    const Address& a = kParentGives;
    return {word0, a[0] | a[1] << 8 | a[2] << 16 | static_cast<std::uint32_t>(a[3]) << 24,
            a[4] | static_cast<std::uint32_t>(a[5]) << 8, hash_select};
  }
  void SetPermanent(const Address& a) { std::copy(a.begin(), a.end(), hw_.mac.permanent_addr); }

  sim::Mailbox mailbox_{machine_.clock, 4};
  sim::MailboxResponder parent_{machine_.clock, mailbox_, {.address = kParentGives}};
  std::uint64_t start_ = 0;
};

// ---- set-up ----------------------------------------------------------------------------

TEST_F(Lan10gVfOps, EveryVfTypeGetsTheSetElevenSlotsAndNoOther) {
  for (const std::uint16_t id : {0x5300, 0x5500, 0x5700}) {
    SCOPED_TRACE(id);
    NewContext(id);
    // Slots a VF has no use for are emptied even when something filled them.
    hw_.mac.ops.clear_hw_cntrs = hw_.mac.ops.enable_mc = hw_.mac.ops.disable_mc = hw_.mac.ops.clear_vfta =
        lan10g_start_hw_vf;
    hw_.mac.ops.get_bus_info = hw_.mac.ops.init_rx_addrs = lan10g_start_hw_vf;
    hw_.mac.ops.get_media_type = [](lan10g_hw*) { return lan10g_media_copper; };
    hw_.mac.ops.get_link_capabilities = [](lan10g_hw*, std::uint32_t*, bool*) { return 0; };
    ASSERT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    const lan10g_mac_ops& mac = hw_.mac.ops;
    EXPECT_EQ(mac.init_hw, lan10g_init_hw_vf);
    EXPECT_EQ(mac.reset_hw, lan10g_reset_hw_vf);
    EXPECT_EQ(mac.start_hw, lan10g_start_hw_vf);
    EXPECT_EQ(mac.get_mac_addr, lan10g_get_mac_addr_vf);
    EXPECT_EQ(mac.stop_adapter, lan10g_stop_adapter_vf);
    EXPECT_EQ(mac.setup_link, lan10g_setup_mac_link_vf);
    EXPECT_EQ(mac.check_link, lan10g_check_mac_link_vf);
    EXPECT_EQ(mac.set_rar, lan10g_set_rar_vf);
    EXPECT_EQ(mac.set_uc_addr, lan10g_set_uc_addr_vf);
    EXPECT_EQ(mac.update_mc_addr_list, lan10g_update_mc_addr_list_vf);
    EXPECT_EQ(mac.set_vfta, lan10g_set_vfta_vf);
    int filled = 0;
    for (std::size_t at = 0; at < sizeof mac; at += sizeof(void (*)())) {
      void (*slot)() = nullptr;
      std::memcpy(&slot, reinterpret_cast<const char*>(&mac) + at, sizeof slot);
      filled += slot != nullptr;
    }
    EXPECT_EQ(filled, 11);
    EXPECT_EQ(hw_.mac.tx_queue_count, 1u);
    EXPECT_EQ(hw_.mac.rx_queue_count, 1u);
    EXPECT_EQ(hw_.mac.reduced_platform, 1);
    EXPECT_EQ(hw_.mbx.ops.init_mbx_params, lan10g_init_mbx_params_vf);
    EXPECT_EQ(hw_.phy.ops.identify_phy, nullptr);
    EXPECT_EQ(hw_.eeprom.ops.read_eeprom, nullptr);
    EXPECT_EQ(lan10g_clear_hw_cntrs(&hw_), LAN10G_NOT_IMPLEMENTED);
  }
  EXPECT_TRUE(Mac().log.empty());
}

TEST_F(Lan10gVfOps, StartInitAndAddressNeedNoRegister) {
  SetPermanent(kParentGives);
  hw_.is_stopped = 1;
  EXPECT_EQ(lan10g_init_hw(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.is_stopped, 0);
  EXPECT_EQ(Address(std::to_array(hw_.mac.current_addr)), kParentGives);
  EXPECT_EQ(lan10g_setup_link(&hw_, LAN10G_SPEED_10GB_FULL, true), LAN10G_SUCCESS);
  EXPECT_TRUE(Mac().log.empty());
}

// ---- stop and reset ----------------------------------------------------------------------

// The VF's own offsets, not their places in the parent's window (which the
// adapter's access finds with the VF's number).
TEST_F(Lan10gVfOps, StopUsesTheVfsOwnOffsets) {
  Mac().Set(LAN10G_VFRXDCTL(0), 0x02000101);
  Mac().Set(LAN10G_VFEICR, 0x5);
  EXPECT_EQ(lan10g_stop_adapter(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.is_stopped, 1);
  EXPECT_EQ(Accesses(), (Lines{Write(0x10C, 7), Read(0x100), Write(0x2028, 0x04000000), Read(0x1028),
                               Write(0x1028, 0x101), Read(0x8)}));
  EXPECT_EQ(Value(LAN10G_VFEICR), 0u);
  EXPECT_GE(ElapsedUs(), 2000u);
  EXPECT_LT(ElapsedUs(), 2005u);
}

TEST_F(Lan10gVfOps, ResetTakesAddressAndHashSelectFromTheParent) {
  Answer(LAN10G_VF_RESET, sim::MailboxAnswer::kAck, ResetReply(0x80000001, 2));
  Ready();
  hw_.mbx.poll_limit = 0;  // the reset raises it
  HwlSetDebugMask(LAN10G_TRACE_DIAG | LAN10G_TRACE_ENTRY);
  ASSERT_EQ(lan10g_reset_hw(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Address(std::to_array(hw_.mac.permanent_addr)), kParentGives);
  EXPECT_EQ(hw_.mac.mc_hash_select, 2u);
  EXPECT_EQ(hw_.mbx.poll_limit, 2000u);
  EXPECT_EQ(Sent(1), (std::vector<MailboxWords>{{LAN10G_VF_RESET}}));
  // Reduced platform: no function reset write; stop, 50 ms, the answer 10 ms after the request.
  EXPECT_EQ(AccessesOf(LAN10G_VFCTRL), 0u);
  EXPECT_GE(ElapsedUs(), 62000u);
  EXPECT_LT(ElapsedUs(), 64000u);
  const Lines trace = Trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0], "00010000 Entering lan10g_reset_hw_vf\n");
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "00000040 lan10g_reset_hw_vf: Issuing a function level reset to MAC\n"),
            trace.end());

  // Not reduced: the function reset bit in the VF's own control register.
  hw_.mac.reduced_platform = 0;
  Forget();
  ASSERT_EQ(lan10g_reset_hw_vf(&hw_), LAN10G_SUCCESS);
  const Lines accesses = Accesses();
  ASSERT_GE(accesses.size(), 9u);
  // After the stop's six accesses.
  EXPECT_EQ(Lines(accesses.begin() + 6, accesses.begin() + 9), (Lines{Read(0x0), Write(0x0, 0x04000000), Read(0x8)}));
}

TEST_F(Lan10gVfOps, ResetFailuresKeepTheAddress) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.vf_mailbox = 3;
  const struct Case {
    const char* name;
    MailboxWords reply;  // empty: the parent never answers
    std::int32_t status;
    bool address_taken;
  } cases[] = {
      {"accepted", ResetReply(0x80000001, 1), LAN10G_SUCCESS, true},
      {"refused, still taken", ResetReply(0x40000001, 1), LAN10G_SUCCESS, true},
      {"clear to send is not part of the answer", ResetReply(0xA0000001, 1), LAN10G_ERR_INVALID_MAC_ADDR, false},
      {"another kind", ResetReply(0x80000002, 1), LAN10G_ERR_INVALID_MAC_ADDR, false},
      {"neither flag", ResetReply(0x00000001, 1), LAN10G_ERR_INVALID_MAC_ADDR, false},
      {"silent parent", {}, LAN10G_ERR_MBX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parent_.script.answers.clear();
    Answer(LAN10G_VF_RESET, c.reply.empty() ? sim::MailboxAnswer::kSilent : sim::MailboxAnswer::kAck, c.reply);
    SetPermanent(kEarlier);
    hw_.mac.mc_hash_select = 0;
    EXPECT_EQ(lan10g_reset_hw_vf(&hw_), c.status);
    EXPECT_EQ(Address(std::to_array(hw_.mac.permanent_addr)), c.address_taken ? kParentGives : kEarlier);
    EXPECT_EQ(hw_.mac.mc_hash_select, c.address_taken ? 1u : 0u);
    EXPECT_EQ(hw_.mbx.poll_limit, 3u);
  }
}

// Full length once: 200 waits of 5 us, the check after the last one included.
TEST_F(Lan10gVfOps, ResetIndicationHeldThroughEveryWaitFails) {
  mailbox_.PfResetting(true);
  SetPermanent(kEarlier);
  EXPECT_EQ(lan10g_reset_hw_vf(&hw_), LAN10G_ERR_RESET_FAILED);
  EXPECT_EQ(hw_.mbx.resets, 201u);
  // Register accesses take a little virtual time of their own.
  EXPECT_GE(ElapsedUs(), 2000u + 50000u + 200u * 5u);
  EXPECT_LT(ElapsedUs(), 2000u + 50000u + 200u * 5u + 100u);
  EXPECT_TRUE(Sent(1).empty());
  EXPECT_EQ(hw_.mbx.poll_limit, 0u);
  EXPECT_EQ(Address(std::to_array(hw_.mac.permanent_addr)), kEarlier);

  // Gone after a few waits: the reset goes on.
  mailbox_.PfResetting(false);
  Forget();
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.vf_mailbox = 3;
  Answer(LAN10G_VF_RESET, sim::MailboxAnswer::kAck, ResetReply(0x80000001, 0));
  EXPECT_EQ(lan10g_reset_hw_vf(&hw_), LAN10G_SUCCESS);
}

// Full length once: the parent acknowledges nothing and sends nothing, 2000
// checks 500 us apart for each.
TEST_F(Lan10gVfOps, SilentParentTimesOutAtFullLength) {
  parent_.script.silent = true;
  EXPECT_EQ(lan10g_reset_hw_vf(&hw_), LAN10G_ERR_MBX);
  EXPECT_GE(ElapsedUs(), 2000u + 50000u + 1999u * 500u + 10000u + 1999u * 500u);
  EXPECT_LT(ElapsedUs(), 2000u + 50000u + 2000u * 500u + 10000u + 2000u * 500u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_reset_hw_vf: Issuing a function level reset to MAC\n",
                            "00000040 lan10g_poll_for_ack: Polling for VF0 mailbox ack timedout",
                            "00000040 lan10g_poll_for_msg: Polling for VF0 mailbox message timedout"}));
}

// ---- requests --------------------------------------------------------------------------

TEST_F(Lan10gVfOps, AddressRequestsAndTheirRefusals) {
  Ready();
  SetPermanent(kParentGives);
  Address wanted = kEarlier;

  // The MAC address: a refusal is -34, and puts the current address back
  // to the permanent one.
  std::copy(wanted.begin(), wanted.end(), hw_.mac.current_addr);
  EXPECT_EQ(lan10g_set_rar(&hw_, 5, wanted.data(), 3, 0x80000000), LAN10G_SUCCESS);
  EXPECT_EQ(Address(std::to_array(hw_.mac.current_addr)), kEarlier);
  Answer(LAN10G_VF_SET_MAC_ADDR, sim::MailboxAnswer::kRefuse);
  EXPECT_EQ(lan10g_set_rar(&hw_, 5, wanted.data(), 3, 0x80000000), LAN10G_ERR_VF_ADDR_REFUSED);
  EXPECT_EQ(Address(std::to_array(hw_.mac.current_addr)), kParentGives);
  // No address: nothing to ask for.
  EXPECT_EQ(lan10g_set_rar(&hw_, 0, nullptr, 0, 0), LAN10G_ERR_INVALID_ARGUMENT);

  // A secondary address: refused is -34; none sends zeros.
  EXPECT_EQ(lan10g_set_uc_addr_vf(&hw_, 2, wanted.data()), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_set_uc_addr_vf(&hw_, 1, nullptr), LAN10G_SUCCESS);
  Answer(LAN10G_VF_SET_UC_ADDR, sim::MailboxAnswer::kRefuse);
  EXPECT_EQ(lan10g_set_uc_addr_vf(&hw_, 2, wanted.data()), LAN10G_ERR_VF_ADDR_REFUSED);

  EXPECT_EQ(Sent(3), (std::vector<MailboxWords>{{0x2, 0xCCBBAA02, 0xEEDD},
                                                {0x2, 0xCCBBAA02, 0xEEDD},
                                                {0x20006, 0xCCBBAA02, 0xEEDD},
                                                {0x10006, 0, 0},
                                                {0x20006, 0xCCBBAA02, 0xEEDD}}));
}

TEST_F(Lan10gVfOps, VlanAndValueRequests) {
  Ready();
  EXPECT_EQ(lan10g_set_vfta(&hw_, 100, 7, true), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_set_vfta(&hw_, 100, 7, false), LAN10G_SUCCESS);
  // A refusal is -34, not the refusal bit as a positive status.
  Answer(LAN10G_VF_SET_VLAN, sim::MailboxAnswer::kRefuse);
  EXPECT_EQ(lan10g_set_vfta(&hw_, 200, 0, true), LAN10G_ERR_VF_ADDR_REFUSED);
  EXPECT_EQ(lan10g_post_msg5_vf(&hw_, 0x2400), LAN10G_SUCCESS);
  EXPECT_EQ(Sent(2), (std::vector<MailboxWords>{{0x10004, 100}, {0x4, 100}, {0x10004, 200}, {0x5, 0x2400}}));

  // No answer to the VLAN request: the mailbox failure.
  parent_.script.answers.clear();
  Answer(LAN10G_VF_SET_VLAN, sim::MailboxAnswer::kSilent);
  EXPECT_EQ(lan10g_set_vfta(&hw_, 300, 0, true), LAN10G_ERR_MBX);
}

TEST_F(Lan10gVfOps, NegotiationTakesOnlyAnExactAcceptance) {
  Ready();
  const struct Case {
    std::uint32_t answer;
    std::int32_t status;
  } cases[] = {
      {0x80000008, LAN10G_SUCCESS},
      {0xA0000008, LAN10G_SUCCESS},  // clear to send does not count
      {0x40000008, LAN10G_ERR_INVALID_ARGUMENT},
      {0xC0000008, LAN10G_ERR_INVALID_ARGUMENT},
      {0x80010008, LAN10G_ERR_INVALID_ARGUMENT},
  };
  std::uint32_t value = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    parent_.script.answers.clear();
    Answer(LAN10G_VF_NEGOTIATE, sim::MailboxAnswer::kAck, {c.answer, 0, 0});
    hw_.negotiated_value = 1;
    EXPECT_EQ(lan10g_negotiate_value_vf(&hw_, ++value), c.status);
    EXPECT_EQ(hw_.negotiated_value, c.status == LAN10G_SUCCESS ? value : 1u);
  }
  EXPECT_EQ(Sent(3).back(), (MailboxWords{LAN10G_VF_NEGOTIATE, value, 0}));
}

TEST_F(Lan10gVfOps, MulticastSendsAtMostThirtyHashes) {
  Ready();
  hw_.mac.mc_hash_select = 3;  // byte 4, then the low nibble of byte 5
  std::vector<std::uint8_t> list;
  for (std::uint8_t i = 0; i < 40; ++i) list.insert(list.end(), {0x01, 0x00, 0x5E, 0x00, i, 0x1A});
  ASSERT_EQ(lan10g_update_mc_addr_list(&hw_, list.data(), 40, NextAddress, true), LAN10G_SUCCESS);
  MailboxWords expected = {LAN10G_VF_SET_MULTICAST | 30u << 16};
  for (std::uint32_t i = 0; i < 30; i += 2) expected.push_back((0xA00 + i) | (0xA00 + i + 1) << 16);
  EXPECT_EQ(Sent(16), (std::vector<MailboxWords>{expected}));
  const Lines trace = Trace();
  ASSERT_EQ(trace.size(), 31u);
  EXPECT_EQ(trace[0], "00000040 lan10g_update_mc_addr_list_vf: MC Addr Count = 40\n");
  EXPECT_EQ(trace[30], "00000040 lan10g_update_mc_addr_list_vf: Hash value = 0xA1D\n");

  std::uint32_t none = 0;
  EXPECT_EQ(lan10g_update_mc_addr_list_vf(&hw_, nullptr, 0, nullptr, false), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_update_mc_addr_list_vf(&hw_, reinterpret_cast<std::uint8_t*>(&none), 1, nullptr, false),
            LAN10G_ERR_INVALID_ARGUMENT);
}

// ---- link ----------------------------------------------------------------------------------

TEST_F(Lan10gVfOps, LinkIsAskedAgainOnlyWhenStale) {
  constexpr std::uint32_t kKept = 0x1234;
  const struct Case {
    const char* name;
    bool stale;
    bool parent_reset;  // the parent shows a reset
    std::uint32_t poll_limit;
    std::uint32_t links;
    std::uint32_t word;  // the mailbox's word 0
    std::int32_t status;
    bool up;
    std::uint32_t speed;
    bool word_read;
  } cases[] = {
      {"fresh: nothing read", false, false, 2000, 0, 0, LAN10G_SUCCESS, true, kKept, false},
      {"parent reset makes it stale", false, true, 2000, 0, 0, LAN10G_SUCCESS, false, kKept, false},
      {"no poll limit makes it stale", false, false, 0, 0, 0, LAN10G_SUCCESS, false, kKept, false},
      {"link down", true, false, 2000, 0x30000000, 0x20000000, LAN10G_SUCCESS, false, kKept, false},
      {"up at 10 Gb/s, clear to send", true, false, 2000, 0x70000000, 0x20000000, LAN10G_SUCCESS, true, 0x80, true},
      {"up at 1 Gb/s, never reset", true, false, 0, 0x60000000, 0x20000000, -1, false, 0x20, true},
      {"up at 100 Mb/s, refused", true, false, 2000, 0x50000000, 0x40000000, -1, false, 0x08, true},
      {"speed 0 leaves the output, no flag", true, false, 2000, 0x40000000, 0x80000000, LAN10G_SUCCESS, false,
       kKept, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mac.link_status_stale = c.stale;
    hw_.mbx.poll_limit = c.poll_limit;
    if (c.parent_reset) mailbox_.PfResetDone(kVfUnderTest);
    Mac().Set(LAN10G_VFLINKS, c.links);
    mailbox_.SetWords(kVfUnderTest, std::array<std::uint32_t, 1>{c.word});
    Forget();
    std::uint32_t speed = kKept;
    bool up = !c.up;
    EXPECT_EQ(lan10g_check_link(&hw_, &speed, &up, true), c.status);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(AccessesOf(0x200), c.word_read ? 1u : 0u);
  }
}

// ---- register map -------------------------------------------------------------------------

TEST_F(Lan10gVfOps, RegisterMapIntoTheParentsWindow) {
  const struct Case {
    std::uint32_t offset;
    std::uint32_t vf;
    std::uint32_t parent;
  } cases[] = {
      {0x0000, 5, 0x0314},          {0x0008, 63, 0x0008},  {0x0010, 9, 0x42A4},   {0x0048, 1, 0x0048},
      {0x02FC, 1, 0x4C04},          {0x020C, 2, 0x1308C},  {0x3190, 7, 0x3190},   {0x0100, 3, 0x0B0C},
      {0x010C, 0, 0x0E00},          {0x0114, 2, 0x4D08},   {0x0140, 1, 0x4E04},   {0x0300, 4, 0xEA10},
      {0x101C, 2, 0x109C},          {0x201C, 2, 0x8308},   {0x1024, 2, 0xD0A0},   {0x2024, 3, 0x841C},
      {0x1034, 1, 0xD05C},          {0x1080, 20, 0xD480},  {0x2018, 3, 0x6318},   {0x10E8, 15, 0x1FE8},
      {0x1000, 16, 0xD000},         {0x20FC, 63, 0x9FFC},  {0x2028, 0, 0x6028},
      // Every mailbox word, not only the first four.
      {0x0200, 0, 0x13000},         {0x0210, 1, 0x13050},  {0x023C, 3, 0x130FC},  {0x0240, 1, 0x0240},
      // Named by no rule: unchanged.
      {0x1100, 3, 0x1100},          {0x103C, 0, 0x103C},   {0x2014, 0, 0x2014},   {0x0204 + 2, 1, 0x0206},
      // No VF past 63.
      {0x0000, 64, 0x0000},         {0x1080, 0xFFFF, 0x1080},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lan10g_map_vf_register(c.offset, c.vf), c.parent) << std::hex << c.offset << " VF " << std::dec << c.vf;
  }
}

}  // namespace
}  // namespace lan10g_test
