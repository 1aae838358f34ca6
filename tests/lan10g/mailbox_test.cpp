// The mailbox between the parent and its virtual functions at register
// level: the dispatchers' size rules and empty slots, polling, the posted
// operations, both ends' register sequences and kept indications, the
// parent's reset events per generation, and the two initialisers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_mbx.h"

namespace lan10g_test {
namespace {

// The VFs whose parent-side mailboxes the register file holds.
constexpr std::uint16_t kVfs[] = {0, 1, 3, 20, 40, 63};

class Lan10gMailbox : public ChipTest {
 protected:
  Lan10gMailbox() { UseMailbox(lan10g_mac_velnik); }

  // A register file of both ends' mailbox registers (with `locked_out` VF
  // never granting the parent's lock), a context of `type` with the
  // parent's end, or the VF's for a VF type; the log and trace empty.
  void UseMailbox(lan10g_mac_type type, int locked_out = -1) {
    std::vector<sim::Register> table;
    const auto add = [&](std::uint32_t offset, std::uint64_t read_only = 0, std::uint64_t read_clears = 0,
                         std::uint64_t write_one_clears = 0) {
      table.push_back({.name = "mailbox register",
                       .offset = offset,
                       .width = 4,
                       .read_only = read_only,
                       .read_clears = read_clears,
                       .write_one_clears = write_one_clears});
    };
    for (const std::uint16_t vf : kVfs) {
      add(LAN10G_PFMAILBOX(vf), vf == locked_out ? LAN10G_PFMAILBOX_PFU : 0);
      for (std::uint32_t w = 0; w < LAN10G_VFMAILBOX_SIZE; ++w) add(LAN10G_PFMBMEM(vf) + 4 * w);
    }
    for (std::uint32_t i = 0; i < 4; ++i) add(LAN10G_PFMBICR(i), 0, 0, 0xFFFFFFFF);
    for (std::uint32_t i = 0; i < 2; ++i) add(LAN10G_VFLRE_CLEAR(i), 0, 0, 0xFFFFFFFF);
    add(LAN10G_VFLRE_VELNIK_LOW);
    add(LAN10G_VFLRE_VELNIK_HIGH);
    add(LAN10G_VFMAILBOX, locked_out >= 0 ? LAN10G_VFMAILBOX_VFU : 0, LAN10G_VFMAILBOX_R2C_BITS);
    for (std::uint32_t w = 0; w < LAN10G_VFMAILBOX_SIZE; ++w) add(LAN10G_VFMBMEM + 4 * w);
    semaphores_.reset();
    mac_ = std::make_unique<sim::RegisterFile>(machine_.clock, 0x20000, table);
    State().window = test::RegisterWindow(*mac_);
    NewContext(0x5200);
    hw_.mac.type = type;
    if (IsVf()) {
      lan10g_init_mbx_params_vf(&hw_);
    } else {
      lan10g_init_mbx_params_pf(&hw_);
    }
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    Forget();
  }
  bool IsVf() const {
    return hw_.mac.type == lan10g_mac_velnik_vf || hw_.mac.type == lan10g_mac_tessal_vf ||
           hw_.mac.type == lan10g_mac_orvik_vf;
  }
  void Forget() {
    mac_->log.clear();
    ClearTrace();
    start_ = machine_.clock.Now();
  }
  static Lines Diag(const std::string& text) { return {"00000040 " + text}; }
};

// ---- dispatchers and polling ----------------------------------------------------------------

TEST_F(Lan10gMailbox, WriteRefusesMoreThanTheCapacityAndReadCutsToIt) {
  std::array<std::uint32_t, 20> message{};
  for (std::uint32_t i = 0; i < message.size(); ++i) message[i] = 0x100 + i;

  EXPECT_EQ(lan10g_write_mbx(&hw_, message.data(), 17, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(Trace(), Diag("lan10g_write_mbx: Invalid mailbox message size 17"));
  EXPECT_TRUE(Mac().log.empty());

  Forget();
  ASSERT_EQ(lan10g_write_mbx(&hw_, message.data(), 16, 1), LAN10G_SUCCESS);
  EXPECT_TRUE(Trace().empty());
  for (std::uint32_t w = 0; w < 16; ++w) EXPECT_EQ(Value(LAN10G_PFMBMEM(1) + 4 * w), 0x100 + w);
  EXPECT_EQ(AccessesOf(LAN10G_PFMBMEM(2)), 0u) << "nothing past VF 1's words";

  std::array<std::uint32_t, 20> read{};
  read.fill(0xAAAAAAAA);
  ASSERT_EQ(lan10g_read_mbx(&hw_, read.data(), 20, 1), LAN10G_SUCCESS);
  for (std::uint32_t w = 0; w < 16; ++w) EXPECT_EQ(read[w], 0x100 + w);
  for (std::uint32_t w = 16; w < 20; ++w) EXPECT_EQ(read[w], 0xAAAAAAAAu);
}

TEST_F(Lan10gMailbox, EmptySlotsAnswerMailboxErrorWithoutAnAccess) {
  std::uint32_t message[2] = {1, 2};
  hw_.mbx.ops = {};
  hw_.mbx.poll_limit = 5;
  // An empty write slot sent nothing: it no longer answers success.
  EXPECT_EQ(lan10g_write_mbx(&hw_, message, 2, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_read_mbx(&hw_, message, 2, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_check_for_msg(&hw_, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_check_for_ack(&hw_, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_check_for_rst(&hw_, 1), LAN10G_ERR_MBX);
  // An empty check slot sees no message, whatever the poll limit.
  EXPECT_EQ(lan10g_poll_for_msg(&hw_, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_poll_for_ack(&hw_, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_read_posted_mbx(&hw_, message, 2, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_write_posted_mbx(&hw_, message, 2, 1), LAN10G_ERR_MBX);
  hw_.mbx.ops.read_mbx = lan10g_read_mbx_pf;
  EXPECT_EQ(lan10g_read_posted_mbx(&hw_, message, 2, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(message[0], 1u);
  EXPECT_TRUE(Mac().log.empty());
  EXPECT_TRUE(Trace().empty());
}

int g_checks = 0;
int g_answer_on = 0;  // the check that finds the flag; 0: none does
std::int32_t CountingCheck(lan10g_hw*, std::uint16_t) {
  return ++g_checks == g_answer_on ? LAN10G_SUCCESS : LAN10G_ERR_MBX;
}

TEST_F(Lan10gMailbox, PollsChecksUpToTheLimitWaitingBetweenThem) {
  using Poll = std::int32_t (*)(lan10g_hw*, std::uint16_t);
  const struct Case {
    const char* name;
    Poll poll;
    std::uint32_t limit;
    int answer_on;
    std::int32_t status;
    int checks;
    std::uint64_t waited_us;
    Lines trace;
  } cases[] = {
      {"limit 0: no check, no line", lan10g_poll_for_msg, 0, 1, LAN10G_ERR_MBX, 0, 0, {}},
      {"message on the third check", lan10g_poll_for_msg, 5, 3, LAN10G_SUCCESS, 3, 20, {}},
      {"message on the last check", lan10g_poll_for_msg, 3, 3, LAN10G_SUCCESS, 3, 20, {}},
      {"no message", lan10g_poll_for_msg, 3, 0, LAN10G_ERR_MBX, 3, 20,
       Diag("lan10g_poll_for_msg: Polling for VF7 mailbox message timedout")},
      {"no acknowledgement", lan10g_poll_for_ack, 2, 0, LAN10G_ERR_MBX, 2, 10,
       Diag("lan10g_poll_for_ack: Polling for VF7 mailbox ack timedout")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mbx.ops.check_for_msg = hw_.mbx.ops.check_for_ack = CountingCheck;
    hw_.mbx.poll_limit = c.limit;
    hw_.mbx.poll_delay_us = 10;
    g_checks = 0;
    g_answer_on = c.answer_on;
    Forget();
    EXPECT_EQ(c.poll(&hw_, 7), c.status);
    EXPECT_EQ(g_checks, c.checks);
    EXPECT_EQ(ElapsedUs(), c.waited_us);
    EXPECT_EQ(Trace(), c.trace);
  }
}

// ---- the parent's end ----------------------------------------------------------------------

TEST_F(Lan10gMailbox, ParentWriteClearsStaleIndicationsThenSends) {
  // VF 20: cause register 1, bits 4 and 20; a stale message and acknowledgement pending.
  Mac().Set(LAN10G_PFMBICR(1), 0x00100010);
  std::uint32_t message[2] = {0x11, 0x22};
  ASSERT_EQ(lan10g_write_mbx(&hw_, message, 2, 20), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(0x4B50, 8), Read(0x4B50), Read(0x714), Write(0x714, 0x10), Read(0x714),
                               Write(0x714, 0x100000), Write(0x13500, 0x11), Write(0x13504, 0x22),
                               Write(0x4B50, 1)}));
  EXPECT_EQ(Value(LAN10G_PFMBICR(1)), 0u);
  EXPECT_EQ(hw_.mbx.sent, 1u);
  EXPECT_EQ(hw_.mbx.requests, 1u);
  EXPECT_EQ(hw_.mbx.acked, 1u);

  // Nothing pending: the checks read and leave the cause alone.
  Forget();
  ASSERT_EQ(lan10g_write_mbx(&hw_, message, 1, 0), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(0x4B00, 8), Read(0x4B00), Read(0x710), Read(0x710), Write(0x13000, 0x11),
                               Write(0x4B00, 1)}));
  EXPECT_EQ(hw_.mbx.requests, 1u);
  EXPECT_EQ(hw_.mbx.acked, 1u);
}

TEST_F(Lan10gMailbox, ParentReadTakesTheLockReadsAndAcknowledges) {
  Mac().Set(LAN10G_PFMBMEM(63), 0x80000001);
  Mac().Set(LAN10G_PFMBMEM(63) + 4, 0x1234);
  std::uint32_t message[2] = {};
  ASSERT_EQ(lan10g_read_mbx(&hw_, message, 2, 63), LAN10G_SUCCESS);
  EXPECT_EQ(message[0], 0x80000001u);
  EXPECT_EQ(message[1], 0x1234u);
  EXPECT_EQ(Accesses(), (Lines{Write(0x4BFC, 8), Read(0x4BFC), Read(0x13FC0), Read(0x13FC4), Write(0x4BFC, 2)}));
  EXPECT_EQ(hw_.mbx.received, 1u);
}

TEST_F(Lan10gMailbox, ParentLockRefusedTouchesNoWords) {
  UseMailbox(lan10g_mac_velnik, 3);
  std::uint32_t message[2] = {0x55, 0x66};
  EXPECT_EQ(lan10g_write_mbx(&hw_, message, 2, 3), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_read_mbx(&hw_, message, 2, 3), LAN10G_ERR_MBX);
  EXPECT_EQ(Accesses(), (Lines{Write(0x4B0C, 8), Read(0x4B0C), Write(0x4B0C, 8), Read(0x4B0C)}));
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_obtain_mbx_lock_pf: Failed to obtain mailbox lock for VF3",
                            "00000040 lan10g_obtain_mbx_lock_pf: Failed to obtain mailbox lock for VF3"}));
  EXPECT_EQ(message[0], 0x55u);
  EXPECT_EQ(hw_.mbx.sent + hw_.mbx.received, 0u);
}

TEST_F(Lan10gMailbox, ParentRefusesVfNumbersPastTheLastWithoutAnAccess) {
  std::uint32_t message[1] = {7};
  for (const std::uint16_t vf : {std::uint16_t{64}, std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE(vf);
    EXPECT_EQ(lan10g_write_mbx(&hw_, message, 1, vf), LAN10G_ERR_MBX);
    EXPECT_EQ(lan10g_read_mbx(&hw_, message, 1, vf), LAN10G_ERR_MBX);
    EXPECT_EQ(lan10g_check_for_msg(&hw_, vf), LAN10G_ERR_MBX);
    EXPECT_EQ(lan10g_check_for_ack(&hw_, vf), LAN10G_ERR_MBX);
    EXPECT_EQ(lan10g_check_for_rst(&hw_, vf), LAN10G_ERR_MBX);
  }
  EXPECT_EQ(message[0], 7u);
  EXPECT_TRUE(Mac().log.empty());
}

TEST_F(Lan10gMailbox, ParentEndsPassMoreThanSixteenWordsToNoOtherVf) {
  // The posted operations hand the caller's count to the ends unchecked.
  std::array<std::uint32_t, 20> message{};
  message.fill(0x77);
  EXPECT_EQ(lan10g_write_mbx_pf(&hw_, message.data(), 17, 0), LAN10G_ERR_MBX);
  EXPECT_TRUE(Mac().log.empty());
  Mac().Set(LAN10G_PFMBMEM(1), 0x99);  // VF 1's first word, right after VF 0's last
  ASSERT_EQ(lan10g_read_mbx_pf(&hw_, message.data(), 20, 0), LAN10G_SUCCESS);
  EXPECT_EQ(message[15], 0u);
  EXPECT_EQ(message[16], 0x77u);
  EXPECT_EQ(AccessesOf(LAN10G_PFMBMEM(1)), 0u);
}

TEST_F(Lan10gMailbox, ParentResetCheckReadsEachGenerationsEventRegister) {
  const struct Case {
    const char* name;
    lan10g_mac_type type;
    std::uint16_t vf;
    std::uint32_t shown;  // where the event is read; 0: nowhere
    std::uint32_t bit;
    std::uint32_t cleared_at;
  } cases[] = {
      {"velnik, VF 40", lan10g_mac_velnik, 40, 0x1C0, 1u << 8, 0x704},
      {"velnik, VF 3", lan10g_mac_velnik, 3, 0x600, 1u << 3, 0x700},
      {"tessal, VF 40", lan10g_mac_tessal, 40, 0x704, 1u << 8, 0x704},
      {"orvik, VF 63", lan10g_mac_orvik, 63, 0x704, 1u << 31, 0x704},
      {"dorran has none", lan10g_mac_dorran, 40, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseMailbox(lan10g_mac_velnik);
    hw_.mac.type = c.type;  // the parent's end on every type
    // Nothing pending: one read, no clear.
    EXPECT_EQ(lan10g_check_for_rst(&hw_, c.vf), LAN10G_ERR_MBX);
    EXPECT_EQ(Accesses(), c.shown != 0 ? Lines{Read(c.shown)} : Lines{});
    if (c.shown == 0) continue;
    Forget();
    Mac().Set(c.shown, c.bit);
    EXPECT_EQ(lan10g_check_for_rst(&hw_, c.vf), LAN10G_SUCCESS);
    EXPECT_EQ(Accesses(), (Lines{Read(c.shown), Write(c.cleared_at, c.bit)}));
    EXPECT_EQ(hw_.mbx.resets, 1u);
  }
}

// ---- the VF's end ------------------------------------------------------------------------------

TEST_F(Lan10gMailbox, VfKeepsReadClearedIndicationsUntilEachIsChecked) {
  UseMailbox(lan10g_mac_tessal_vf);
  // The parent sent and acknowledged; one read clears both in the register.
  Mac().Set(LAN10G_VFMAILBOX, LAN10G_VFMAILBOX_PFSTS | LAN10G_VFMAILBOX_PFACK);
  EXPECT_EQ(lan10g_check_for_msg(&hw_, 9), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_VFMAILBOX), 0u);
  EXPECT_EQ(lan10g_check_for_msg(&hw_, 9), LAN10G_ERR_MBX) << "the kept message bit was consumed";
  EXPECT_EQ(lan10g_check_for_ack(&hw_, 9), LAN10G_SUCCESS) << "the acknowledgement was kept";
  EXPECT_EQ(lan10g_check_for_ack(&hw_, 9), LAN10G_ERR_MBX);
  EXPECT_EQ(hw_.mbx.requests, 1u);
  EXPECT_EQ(hw_.mbx.acked, 1u);

  // Reset done (bit 7) is kept after the read that cleared it, for one check.
  Mac().Set(LAN10G_VFMAILBOX, LAN10G_VFMAILBOX_RSTD);
  (void)lan10g_read_vf_mailbox_status(&hw_);
  EXPECT_EQ(hw_.mbx.vf_status_bits, LAN10G_VFMAILBOX_RSTD);
  EXPECT_EQ(lan10g_check_for_rst(&hw_, 0), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_check_for_rst(&hw_, 0), LAN10G_ERR_MBX);
  // Resetting (bit 6) is not kept: it shows while the register holds it.
  Mac().Set(LAN10G_VFMAILBOX, LAN10G_VFMAILBOX_RSTI);
  EXPECT_EQ(lan10g_check_for_rst(&hw_, 0), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.mbx.vf_status_bits, 0u);
  Mac().Set(LAN10G_VFMAILBOX, 0);
  EXPECT_EQ(lan10g_check_for_rst(&hw_, 0), LAN10G_ERR_MBX);
  EXPECT_EQ(hw_.mbx.resets, 2u);
}

TEST_F(Lan10gMailbox, VfWriteAndReadSequences) {
  UseMailbox(lan10g_mac_velnik_vf);
  Mac().Set(LAN10G_VFMAILBOX, LAN10G_VFMAILBOX_PFACK);  // stale
  std::uint32_t message[2] = {0x3, 0x4};
  ASSERT_EQ(lan10g_write_mbx(&hw_, message, 2, 12), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(0x2FC, 4), Read(0x2FC), Read(0x2FC), Read(0x2FC), Write(0x200, 3),
                               Write(0x204, 4), Write(0x2FC, 1)}));
  EXPECT_EQ(hw_.mbx.vf_status_bits, 0u) << "the stale acknowledgement was consumed";
  EXPECT_EQ(hw_.mbx.sent, 1u);

  Forget();
  Mac().Set(LAN10G_VFMBMEM, 0x80000003);
  std::uint32_t reply[1] = {};
  ASSERT_EQ(lan10g_read_mbx(&hw_, reply, 1, 12), LAN10G_SUCCESS);
  EXPECT_EQ(reply[0], 0x80000003u);
  EXPECT_EQ(Accesses(), (Lines{Write(0x2FC, 4), Read(0x2FC), Read(0x200), Write(0x2FC, 2)}));
  EXPECT_EQ(hw_.mbx.received, 1u);

  UseMailbox(lan10g_mac_velnik_vf, 0);  // the VF's lock never granted
  EXPECT_EQ(lan10g_write_mbx(&hw_, message, 2, 0), LAN10G_ERR_MBX);
  EXPECT_EQ(Accesses(), (Lines{Write(0x2FC, 4), Read(0x2FC)}));
  EXPECT_TRUE(Trace().empty());
}

// ---- posted operations -----------------------------------------------------------------------

TEST_F(Lan10gMailbox, PostedOperationsWaitForTheOtherSide) {
  std::uint32_t message[2] = {0x6, 0x7};
  // Poll limit 0 after the initialiser: nothing is sent, nothing read.
  EXPECT_EQ(lan10g_write_posted_mbx(&hw_, message, 2, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(lan10g_read_posted_mbx(&hw_, message, 2, 1), LAN10G_ERR_MBX);
  EXPECT_TRUE(Mac().log.empty());
  EXPECT_EQ(message[0], 0x6u);

  // The VF acknowledges as the message is sent: one round trip's accesses.
  hw_.mbx.poll_limit = 3;
  hw_.mbx.poll_delay_us = 100;
  Mac().OnWrite(LAN10G_PFMAILBOX(1), [](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
    if ((written & LAN10G_PFMAILBOX_STS) != 0) file.SetBits(LAN10G_PFMBICR(0), 0x20000);
  });
  ASSERT_EQ(lan10g_write_posted_mbx(&hw_, message, 2, 1), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(0x4B04, 8), Read(0x4B04), Read(0x710), Read(0x710), Write(0x13040, 6),
                               Write(0x13044, 7), Write(0x4B04, 1), Read(0x710), Write(0x710, 0x20000)}));
  EXPECT_EQ(ElapsedUs(), 0u);

  // A message that never comes: the buffer stays as it was.
  Forget();
  std::uint32_t reply[2] = {0xAA, 0xBB};
  EXPECT_EQ(lan10g_read_posted_mbx(&hw_, reply, 2, 1), LAN10G_ERR_MBX);
  EXPECT_EQ(reply[0], 0xAAu);
  EXPECT_EQ(ElapsedUs(), 200u);
  EXPECT_EQ(Trace(), Diag("lan10g_poll_for_msg: Polling for VF1 mailbox message timedout"));

  // One that does: read after the poll.
  Forget();
  Mac().Set(LAN10G_PFMBMEM(1), 0x80000006);
  Mac().SetBits(LAN10G_PFMBICR(0), 0x2);
  ASSERT_EQ(lan10g_read_posted_mbx(&hw_, reply, 1, 1), LAN10G_SUCCESS);
  EXPECT_EQ(reply[0], 0x80000006u);
  EXPECT_EQ(reply[1], 0xBBu);
}

// ---- initialisers ------------------------------------------------------------------------------

TEST_F(Lan10gMailbox, InitialisersFillTheirEndsWithNoPollLimit) {
  for (const lan10g_mac_type type : {lan10g_mac_velnik, lan10g_mac_tessal, lan10g_mac_orvik}) {
    SCOPED_TRACE(type);
    NewContext();
    hw_.mac.type = type;
    hw_.mbx.sent = hw_.mbx.received = hw_.mbx.acked = hw_.mbx.requests = hw_.mbx.resets = 9;
    hw_.mbx.poll_limit = 2000;
    hw_.mbx.ops.init_mbx_params = lan10g_init_mbx_params_pf;
    lan10g_init_mbx_params_pf(&hw_);
    const lan10g_mbx_ops expected{lan10g_init_mbx_params_pf, lan10g_read_mbx_pf,      lan10g_write_mbx_pf,
                                  lan10g_read_posted_mbx,    lan10g_write_posted_mbx, lan10g_check_for_msg_pf,
                                  lan10g_check_for_ack_pf,   lan10g_check_for_rst_pf};
    EXPECT_EQ(std::memcmp(&hw_.mbx.ops, &expected, sizeof expected), 0);
    EXPECT_EQ(hw_.mbx.poll_limit, 0u);
    EXPECT_EQ(hw_.mbx.poll_delay_us, 0u);
    EXPECT_EQ(hw_.mbx.capacity_words, 16u);
    EXPECT_EQ(hw_.mbx.sent + hw_.mbx.received + hw_.mbx.acked + hw_.mbx.requests + hw_.mbx.resets, 0u);
  }
  for (const lan10g_mac_type type : {lan10g_mac_unknown, lan10g_mac_dorran, lan10g_mac_velnik_vf,
                                     lan10g_mac_tessal_vf, lan10g_mac_orvik_vf}) {
    SCOPED_TRACE(type);
    NewContext();
    hw_.mac.type = type;
    hw_.mbx.sent = 9;
    lan10g_init_mbx_params_pf(&hw_);
    const lan10g_mbx_ops empty{};
    EXPECT_EQ(std::memcmp(&hw_.mbx.ops, &empty, sizeof empty), 0);
    EXPECT_EQ(hw_.mbx.sent, 9u);
    EXPECT_EQ(hw_.mbx.capacity_words, 0u);
  }

  NewContext();
  hw_.mbx.poll_limit = 2000;
  hw_.mbx.resets = 4;
  lan10g_init_mbx_params_vf(&hw_);
  const lan10g_mbx_ops vf{nullptr,
                          lan10g_read_mbx_vf,
                          lan10g_write_mbx_vf,
                          lan10g_read_posted_mbx,
                          lan10g_write_posted_mbx,
                          lan10g_check_for_msg_vf,
                          lan10g_check_for_ack_vf,
                          lan10g_check_for_rst_vf};
  EXPECT_EQ(std::memcmp(&hw_.mbx.ops, &vf, sizeof vf), 0);
  EXPECT_EQ(hw_.mbx.poll_limit, 0u);
  EXPECT_EQ(hw_.mbx.poll_delay_us, 500u);
  EXPECT_EQ(hw_.mbx.capacity_words, 16u);
  EXPECT_EQ(hw_.mbx.resets, 0u);

  NewContext();
  lan10g_init_mbx_ops_generic(&hw_);
  const lan10g_mbx_ops generic{nullptr, nullptr, nullptr, lan10g_read_posted_mbx, lan10g_write_posted_mbx,
                               nullptr, nullptr, nullptr};
  EXPECT_EQ(std::memcmp(&hw_.mbx.ops, &generic, sizeof generic), 0);
}

}  // namespace
}  // namespace lan10g_test
