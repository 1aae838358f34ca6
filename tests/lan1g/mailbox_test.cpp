// Both sides of the PF/VF mailbox against the simulated mailbox block: the
// generic layer's size limits, the VF's kept indications and its posted
// exchange with a scripted PF, the PF's checks and transfers, and the PF
// refusing mailbox IDs that would reach other registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_mbx.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"

namespace lan1g_test {
namespace {

constexpr std::uint32_t kVfs = 16;
constexpr sim::MailboxPfRegisters kPfLayout{
    .control = 0xC00, .memory = 0x800, .memory_stride = 64, .interrupt_cause = 0xC80, .reset_event = 0xC88};
constexpr sim::MailboxVfRegisters kVfLayout{.control = 0xC40, .memory = 0x800};

std::vector<sim::Register> Rows(bool pf) {
  std::vector<sim::Register> rows;
  const auto add = [&rows](const sim::Register& r) { rows.push_back(r); };
  if (pf) {
    sim::AddMailboxPfRows(kPfLayout, kVfs, add);
  } else {
    sim::AddMailboxVfRows(kVfLayout, add);
  }
  return rows;
}

// The register accesses of a file as "W C40=4" and "R 800", in order.
std::vector<std::string> Accesses(const sim::RegisterFile& file) {
  std::vector<std::string> out;
  for (const sim::RegisterAccess& a : file.log) {
    char text[32];
    if (a.write) {
      std::snprintf(text, sizeof text, "W %X=%X", a.offset, static_cast<unsigned>(a.value));
    } else {
      std::snprintf(text, sizeof text, "R %X", a.offset);
    }
    out.emplace_back(text);
  }
  return out;
}
using Lines = std::vector<std::string>;

// A PF with sixteen VFs; VFs 1 and 3 have their own register files. The
// record starts as VF 1's function with its mailbox parameters.
class Lan1gMailbox : public Lan1gAdapterTest {
 protected:
  Lan1gMailbox() {
    mailbox_.AttachPf(pf_, kPfLayout);
    mailbox_.AttachVf(1, vf1_, kVfLayout);
    mailbox_.AttachVf(3, vf3_, kVfLayout);
    AsVf(vf1_);
    EXPECT_EQ(lan1g_init_mbx_params_vf(&hw_), LAN1G_SUCCESS);
  }
  void AsVf(sim::RegisterFile& file) {
    hw_.mac.type = lan1g_calbrin_vf;
    UseRegisters(file);
  }
  void AsPf() {
    pf_hw_.back = adapter_;
    pf_hw_.hw_addr = 0x1000;
    pf_hw_.mac.type = lan1g_calbrin;
    UseRegisters(pf_);
  }
  void ClearLogs() {
    pf_.log.clear();
    vf1_.log.clear();
    vf3_.log.clear();
    mailbox_.ClearLog();
  }

  std::vector<sim::Register> pf_rows_ = Rows(true);
  std::vector<sim::Register> vf_rows_ = Rows(false);
  sim::RegisterFile pf_{machine_.clock, 0x1000, pf_rows_};
  sim::RegisterFile vf1_{machine_.clock, 0x1000, vf_rows_};
  sim::RegisterFile vf3_{machine_.clock, 0x1000, vf_rows_};
  sim::Mailbox mailbox_{machine_.clock, kVfs};
  lan1g_hw pf_hw_{};
};

TEST_F(Lan1gMailbox, GenericLayerClipsReadsAndRefusesLongWritesUntouched) {
  std::vector<std::uint32_t> words(20);
  for (std::uint32_t i = 0; i < 16; ++i) words[i] = 0x100 + i;
  mailbox_.SetWords(1, words);
  std::vector<std::uint32_t> read(20, 0xEEEEEEEE);
  ASSERT_EQ(lan1g_read_mbx(&hw_, read.data(), 20, 0), LAN1G_SUCCESS);
  EXPECT_EQ(read[15], 0x10Fu);
  EXPECT_EQ(read[16], 0xEEEEEEEEu);
  Lines expected{"W C40=4", "R C40"};
  for (std::uint32_t i = 0; i < 16; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "R %X", 0x800 + 4 * i);
    expected.emplace_back(line);
  }
  expected.emplace_back("W C40=2");
  EXPECT_EQ(Accesses(vf1_), expected);

  ClearLogs();
  EXPECT_EQ(lan1g_write_mbx(&hw_, words.data(), 17, 0), LAN1G_ERR_MBX);
  EXPECT_TRUE(vf1_.log.empty());
  // Straight through the slot (as the posted operations call it) too.
  EXPECT_EQ(hw_.mbx.ops.write(&hw_, words.data(), 17, 0), LAN1G_ERR_MBX);
  EXPECT_TRUE(vf1_.log.empty());
  read.assign(20, 0xEEEEEEEE);
  ASSERT_EQ(hw_.mbx.ops.read(&hw_, read.data(), 20, 0), LAN1G_SUCCESS);
  EXPECT_EQ(read[16], 0xEEEEEEEEu);
  EXPECT_EQ(lan1g_write_mbx(&hw_, words.data(), 16, 0), LAN1G_SUCCESS);
  EXPECT_EQ(mailbox_.log().back().words[15], 0x10Fu);

  // Empty slots: reads and checks fail, a write does nothing.
  hw_.mbx.ops = {};
  ClearLogs();
  EXPECT_EQ(lan1g_read_mbx(&hw_, read.data(), 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_write_mbx(&hw_, words.data(), 1, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_msg(&hw_, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_check_for_ack(&hw_, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_check_for_rst(&hw_, 0), LAN1G_ERR_MBX);
  EXPECT_TRUE(vf1_.log.empty());
}

TEST_F(Lan1gMailbox, VfTransfersInRegisterOrder) {
  std::uint32_t message[2] = {0x2, 0x11223344};
  ASSERT_EQ(lan1g_write_mbx(&hw_, message, 2, 0), LAN1G_SUCCESS);
  // Lock, the two pending checks, the words, the request.
  EXPECT_EQ(Accesses(vf1_), (Lines{"W C40=4", "R C40", "R C40", "R C40", "W 800=2", "W 804=11223344", "W C40=1"}));
  EXPECT_EQ(mailbox_.log().back().words[1], 0x11223344u);
  EXPECT_TRUE(mailbox_.log().back().from_vf);
  EXPECT_EQ(mailbox_.InterruptCause(0), 0x2u);

  const std::uint32_t reply[] = {0x80000002, 0x55};
  ASSERT_TRUE(mailbox_.PfSend(1, reply));
  ClearLogs();
  std::uint32_t read[2] = {};
  ASSERT_EQ(lan1g_read_mbx(&hw_, read, 2, 0), LAN1G_SUCCESS);
  EXPECT_EQ(Accesses(vf1_), (Lines{"W C40=4", "R C40", "R 800", "R 804", "W C40=2"}));
  EXPECT_EQ(read[0], 0x80000002u);
  EXPECT_EQ(read[1], 0x55u);
  EXPECT_EQ(mailbox_.InterruptCause(0), 0x20002u);
  EXPECT_EQ(hw_.mbx.stats.msgs_tx, 1u);
  EXPECT_EQ(hw_.mbx.stats.msgs_rx, 1u);

  // The PF holds the buffer: nothing moves.
  pf_.Write(0xC04, 0x08, 4);
  ClearLogs();
  EXPECT_EQ(lan1g_write_mbx(&hw_, message, 2, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_read_mbx(&hw_, read, 2, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(Accesses(vf1_), (Lines{"W C40=4", "R C40", "W C40=4", "R C40"}));
  EXPECT_EQ(hw_.mbx.stats.msgs_tx, 1u);
  EXPECT_EQ(hw_.mbx.stats.msgs_rx, 1u);
}

// The control register's indications clear when read; the record keeps
// each one a read showed until it is tested.
TEST_F(Lan1gMailbox, VfIndicationsAreKeptUntilTested) {
  const std::uint32_t word = 0x20000000;
  ASSERT_TRUE(mailbox_.PfSend(1, {&word, 1}));
  mailbox_.PfAcknowledge(1);
  EXPECT_EQ(lan1g_check_for_ack(&hw_, 0), LAN1G_SUCCESS);  // the read shows both
  EXPECT_EQ(mailbox_.VfControl(1), 0u);
  EXPECT_EQ(lan1g_check_for_ack(&hw_, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_check_for_msg(&hw_, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_msg(&hw_, 0), LAN1G_ERR_MBX);

  // Reset done is kept like them; the PF resetting shows while it lasts.
  mailbox_.PfResetting(true);
  EXPECT_EQ(lan1g_check_for_rst(&hw_, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_rst(&hw_, 0), LAN1G_SUCCESS);
  mailbox_.PfResetting(false);
  EXPECT_EQ(lan1g_read_vf_mailbox_control(&hw_), 0x80u);
  EXPECT_EQ(lan1g_check_for_msg(&hw_, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_check_for_rst(&hw_, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_rst(&hw_, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(hw_.mbx.stats.acks, 1u);
  EXPECT_EQ(hw_.mbx.stats.reqs, 1u);
  EXPECT_EQ(hw_.mbx.stats.rsts, 3u);
}

// A reset VF asks the scripted PF for its address through the posted
// operations, and waits for nothing when the PF is silent.
TEST_F(Lan1gMailbox, VfPostedExchangeWithThePf) {
  sim::MailboxResponder pf{machine_.clock, mailbox_, {.address = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}}};
  mailbox_.ResetVf(1);
  // Posted operations need a time-out first.
  std::uint32_t message[3] = {1, 0, 0};
  EXPECT_EQ(hw_.mbx.ops.write_posted(&hw_, message, 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(mailbox_.counters().vf_messages, 0u);
  hw_.mbx.timeout = 2000;
  const std::uint64_t start = machine_.clock.Now();
  ASSERT_EQ(hw_.mbx.ops.write_posted(&hw_, message, 1, 0), LAN1G_SUCCESS);
  ASSERT_EQ(hw_.mbx.ops.read_posted(&hw_, message, 3, 0), LAN1G_SUCCESS);
  EXPECT_EQ(message[0], 0x80000001u);
  EXPECT_EQ(message[1], 0xCCBBAA02u);
  EXPECT_EQ(message[2], 0xEEDDu);
  // The PF answered 100 µs after the request; one 500 µs round was waited.
  EXPECT_GE(machine_.clock.Now() - start, 500 * sim::kMicrosecond);
  EXPECT_LT(machine_.clock.Now() - start, 1000 * sim::kMicrosecond);
  EXPECT_EQ(mailbox_.InterruptCause(0), 0x20000u) << "the reply was acknowledged";

  // A silent PF with a time-out of 1: the check runs once, nothing waits.
  pf.script.silent = true;
  hw_.mbx.timeout = 1;
  ClearLogs();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(hw_.mbx.ops.read_posted(&hw_, message, 3, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(Accesses(vf1_), (Lines{"R C40"}));
  EXPECT_LT(machine_.clock.Now() - before, 10 * sim::kMicrosecond);
  EXPECT_EQ(hw_.mbx.timeout, 0u);
  // With the full time-out the request goes out and no acknowledgement comes.
  hw_.mbx.timeout = 2000;
  ClearLogs();
  EXPECT_EQ(hw_.mbx.ops.write_posted(&hw_, message, 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(mailbox_.counters().vf_messages, 2u);
  EXPECT_GE(machine_.clock.Now() - before, 1999 * 500 * sim::kMicrosecond);
  EXPECT_EQ(hw_.mbx.timeout, 0u);
}

TEST_F(Lan1gMailbox, PfParametersOnlyForControllersWithVirtualFunctions) {
  for (std::int32_t type = lan1g_pellam; type <= lan1g_wrenby; ++type) {
    SCOPED_TRACE(type);
    lan1g_hw hw{};
    hw.mac.type = static_cast<lan1g_mac_type>(type);
    lan1g_init_mbx_ops_generic(&hw);
    hw.mbx.stats.reqs = 9;
    hw.mbx.usec_delay = 7;
    EXPECT_EQ(lan1g_init_mbx_params_pf(&hw), LAN1G_SUCCESS);
    const bool pf = type == lan1g_calbrin || type == lan1g_tamsin || type == lan1g_wexley;
    EXPECT_EQ(hw.mbx.ops.read, pf ? lan1g_read_mbx_pf : lan1g_null_mbx_transact);
    EXPECT_EQ(hw.mbx.ops.write, pf ? lan1g_write_mbx_pf : lan1g_null_mbx_transact);
    EXPECT_EQ(hw.mbx.ops.check_for_msg, pf ? lan1g_check_for_msg_pf : lan1g_null_mbx_check_for_flag);
    EXPECT_EQ(hw.mbx.ops.check_for_ack, pf ? lan1g_check_for_ack_pf : lan1g_null_mbx_check_for_flag);
    EXPECT_EQ(hw.mbx.ops.check_for_rst, pf ? lan1g_check_for_rst_pf : lan1g_null_mbx_check_for_flag);
    EXPECT_EQ(hw.mbx.ops.read_posted, lan1g_read_posted_mbx);
    EXPECT_EQ(hw.mbx.size, pf ? 16u : 0u);
    EXPECT_EQ(hw.mbx.usec_delay, pf ? 0u : 7u);
    EXPECT_EQ(hw.mbx.stats.reqs, pf ? 0u : 9u);
  }
  lan1g_hw vf{};
  EXPECT_EQ(lan1g_init_mbx_params_vf(&vf), LAN1G_SUCCESS);
  EXPECT_EQ(vf.mbx.usec_delay, 500u);
  EXPECT_EQ(vf.mbx.size, 16u);
  EXPECT_EQ(vf.mbx.timeout, 0u);
  EXPECT_EQ(vf.mbx.ops.check_for_rst, lan1g_check_for_rst_vf);
  EXPECT_EQ(vf.mbx.ops.write_posted, lan1g_write_posted_mbx);
}

// The PF's and VF 3's shared code through the one mailbox.
TEST_F(Lan1gMailbox, PfAndVfTalk) {
  AsVf(vf3_);
  std::uint32_t request[2] = {0x3, 0xBEEF};
  ASSERT_EQ(lan1g_write_mbx(&hw_, request, 2, 0), LAN1G_SUCCESS);
  AsVf(vf1_);
  ASSERT_EQ(lan1g_write_mbx(&hw_, request, 1, 0), LAN1G_SUCCESS);

  AsPf();
  ASSERT_EQ(lan1g_init_mbx_params_pf(&pf_hw_), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_msg(&pf_hw_, 2), LAN1G_ERR_MBX);
  ClearLogs();
  EXPECT_EQ(lan1g_check_for_msg(&pf_hw_, 3), LAN1G_SUCCESS);
  // Only VF 3's bit is cleared.
  EXPECT_EQ(Accesses(pf_), (Lines{"R C80", "W C80=8"}));
  EXPECT_EQ(mailbox_.InterruptCause(0), 0x2u);
  ClearLogs();
  std::uint32_t got[2] = {};
  ASSERT_EQ(lan1g_read_mbx(&pf_hw_, got, 2, 3), LAN1G_SUCCESS);
  EXPECT_EQ(Accesses(pf_), (Lines{"W C0C=8", "R C0C", "R 8C0", "R 8C4", "W C0C=2"}));
  EXPECT_EQ(got[1], 0xBEEFu);

  std::uint32_t reply[3] = {0xA0000003, 1, 2};
  ClearLogs();
  ASSERT_EQ(lan1g_write_mbx(&pf_hw_, reply, 3, 3), LAN1G_SUCCESS);
  EXPECT_EQ(Accesses(pf_), (Lines{"W C0C=8", "R C0C", "R C80", "R C80", "W 8C0=A0000003", "W 8C4=1", "W 8C8=2",
                                  "W C0C=1"}));
  EXPECT_EQ(pf_hw_.mbx.stats.msgs_tx, 1u);
  EXPECT_EQ(pf_hw_.mbx.stats.msgs_rx, 1u);

  AsVf(vf3_);
  EXPECT_EQ(lan1g_check_for_ack(&hw_, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_msg(&hw_, 0), LAN1G_SUCCESS);
  ASSERT_EQ(lan1g_read_mbx(&hw_, got, 2, 0), LAN1G_SUCCESS);
  EXPECT_EQ(got[0], 0xA0000003u);

  AsPf();
  EXPECT_EQ(lan1g_check_for_ack(&pf_hw_, 3), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_ack(&pf_hw_, 3), LAN1G_ERR_MBX);
  // A VF reset: its bit alone is cleared.
  mailbox_.ResetVf(3);
  mailbox_.ResetVf(5);
  EXPECT_EQ(lan1g_check_for_rst(&pf_hw_, 3), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_check_for_rst(&pf_hw_, 3), LAN1G_ERR_MBX);
  EXPECT_EQ(mailbox_.ResetEvents(0), 0x20u);
  // The VF holds its buffer: the PF's transfers stop before a word moves.
  AsVf(vf1_);
  ASSERT_EQ(lan1g_obtain_mbx_lock_vf(&hw_), LAN1G_SUCCESS);
  AsPf();
  ClearLogs();
  EXPECT_EQ(lan1g_write_mbx(&pf_hw_, reply, 3, 1), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_read_mbx(&pf_hw_, got, 2, 1), LAN1G_ERR_MBX);
  EXPECT_EQ(Accesses(pf_), (Lines{"W C04=8", "R C04", "W C04=8", "R C04"}));
  EXPECT_EQ(pf_hw_.mbx.stats.reqs, 1u);
  EXPECT_EQ(pf_hw_.mbx.stats.acks, 1u);
  EXPECT_EQ(pf_hw_.mbx.stats.rsts, 1u);
}

TEST_F(Lan1gMailbox, OnlyTheGenericLayerTraces) {
  HwlSetDebugMask(LAN1G_TRACE_ENTRY);
  ClearTrace();
  std::uint32_t word = 0;
  EXPECT_EQ(lan1g_check_for_msg(&hw_, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_write_mbx(&hw_, &word, 1, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_read_mbx(&hw_, &word, 1, 0), LAN1G_SUCCESS);
  EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan1g_check_for_msg\n", "00010000 Entering lan1g_write_mbx\n",
                            "00010000 Entering lan1g_read_mbx\n"}));
}

// VF 16's words would be the PF's control registers, its control register
// the VF's, and its bits past the cause register's halves: every PF
// operation refuses such an ID without an access.
TEST_F(Lan1gMailbox, PfRefusesMailboxIdsBeyondItsVfs) {
  AsPf();
  ASSERT_EQ(lan1g_init_mbx_params_pf(&pf_hw_), LAN1G_SUCCESS);
  pf_hw_.mbx.timeout = 5;
  mailbox_.ResetVf(0);
  for (std::uint16_t id : {16, 17, 31, 32, 0xFFFF}) {
    SCOPED_TRACE(id);
    ClearLogs();
    std::uint32_t words[2] = {0x12345678, 0x9ABCDEF0};
    EXPECT_EQ(lan1g_check_for_msg(&pf_hw_, id), LAN1G_ERR_MBX);
    EXPECT_EQ(lan1g_check_for_ack(&pf_hw_, id), LAN1G_ERR_MBX);
    EXPECT_EQ(lan1g_check_for_rst(&pf_hw_, id), LAN1G_ERR_MBX);
    EXPECT_EQ(lan1g_obtain_mbx_lock_pf(&pf_hw_, id), LAN1G_ERR_MBX);
    EXPECT_EQ(lan1g_write_mbx(&pf_hw_, words, 2, id), LAN1G_ERR_MBX);
    EXPECT_EQ(lan1g_read_mbx(&pf_hw_, words, 2, id), LAN1G_ERR_MBX);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_TRUE(pf_.log.empty());
    EXPECT_EQ(pf_hw_.mbx.stats.msgs_tx + pf_hw_.mbx.stats.msgs_rx + pf_hw_.mbx.stats.rsts, 0u);
  }
  // The highest VF the registers hold is still reached.
  EXPECT_EQ(lan1g_obtain_mbx_lock_pf(&pf_hw_, 15), LAN1G_SUCCESS);
  EXPECT_EQ(Accesses(pf_), (Lines{"W C3C=8", "R C3C"}));
}

}  // namespace
}  // namespace lan1g_test
