// The PF/VF mailbox as both sides' registers show it (ownership, messages,
// acknowledgements, interrupt cause, reset events, the PF resetting) at
// offsets its user chose, the scripted PF that answers a VF and the
// scripted VF that answers a PF.
#include "sim/devices/blocks/mailbox/mailbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"
#include "sim/machine.h"

namespace {

using sim::kMicrosecond;

// The gigabit server layout, four VFs; VFs 0 and 2 have register files of their own.
constexpr sim::MailboxPfRegisters kPfRegisters{
    .control = 0xC00, .memory = 0x800, .interrupt_cause = 0xC80, .reset_event = 0xC88};
constexpr sim::MailboxVfRegisters kVfRegisters{.control = 0xC40, .memory = 0x800};

std::vector<sim::Register> PfRows(const sim::MailboxPfRegisters& layout, std::uint32_t vfs) {
  std::vector<sim::Register> rows;
  sim::AddMailboxPfRows(layout, vfs, [&rows](const sim::Register& r) { rows.push_back(r); });
  return rows;
}
std::vector<sim::Register> VfRows() {
  std::vector<sim::Register> rows;
  sim::AddMailboxVfRows(kVfRegisters, [&rows](const sim::Register& r) { rows.push_back(r); });
  return rows;
}

struct MailboxBench {
  sim::Machine machine;
  std::vector<sim::Register> pf_rows = PfRows(kPfRegisters, 4);
  std::vector<sim::Register> vf_rows = VfRows();
  sim::RegisterFile pf{machine.clock, 0x1000, pf_rows};
  sim::RegisterFile vf0{machine.clock, 0x1000, vf_rows};
  sim::RegisterFile vf2{machine.clock, 0x1000, vf_rows};
  sim::Mailbox mailbox{machine.clock, 4};

  MailboxBench() {
    mailbox.AttachPf(pf, kPfRegisters);
    mailbox.AttachVf(0, vf0, kVfRegisters);
    mailbox.AttachVf(2, vf2, kVfRegisters);
  }
  std::uint32_t Read(sim::RegisterFile& file, std::uint32_t offset) {
    return static_cast<std::uint32_t>(file.Read(offset, 4));
  }
  void After(std::uint64_t us) { machine.clock.AdvanceTo(machine.clock.Now() + us * kMicrosecond); }
};

TEST(SimMailbox, OwnershipAndMessagesBetweenTheTwoSides) {
  MailboxBench b;
  // The PF takes VF 2's buffer; the VF cannot while it holds it.
  b.pf.Write(0xC08, sim::mailbox::kPfOwns, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC08), sim::mailbox::kPfOwns);
  b.vf2.Write(0xC40, sim::mailbox::kVfOwns, 4);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kVfSeesPfOwns);
  EXPECT_EQ(b.mailbox.counters().lock_refusals, 1u);
  // Its words are the VF's, at 64 bytes per VF; sending gives the buffer back.
  b.pf.Write(0x880, 0x11, 4);
  b.pf.Write(0x8BC, 0x22, 4);
  b.pf.Write(0xC08, sim::mailbox::kPfSend, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC08), 0u);
  EXPECT_EQ(b.Read(b.vf2, 0x800), 0x11u);
  EXPECT_EQ(b.Read(b.vf2, 0x83C), 0x22u);
  // The VF's read shows the message once; VF 0 sees nothing.
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfSent);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), 0u);
  EXPECT_EQ(b.Read(b.vf0, 0xC40), 0u);
  // The VF acknowledges: bit 16 + 2 of the PF's cause, a 1 written clears it.
  b.vf2.Write(0xC40, sim::mailbox::kVfAck, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC80), 0x40000u);

  // The VF sends: it takes the buffer, writes, signals (and lets go).
  b.vf2.Write(0xC40, sim::mailbox::kVfOwns, 4);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kVfOwns);
  EXPECT_EQ(b.Read(b.pf, 0xC08), sim::mailbox::kPfSeesVfOwns);
  b.pf.Write(0xC08, sim::mailbox::kPfOwns, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC08), sim::mailbox::kPfSeesVfOwns);
  b.vf2.Write(0x804, 0xABCD, 4);
  b.vf2.Write(0xC40, sim::mailbox::kVfSend, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC80), 0x40004u);
  EXPECT_EQ(b.Read(b.pf, 0x884), 0xABCDu);
  b.pf.Write(0xC80, 0x40000, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC80), 0x4u);
  b.pf.Write(0xC08, sim::mailbox::kPfAck, 4);
  b.pf.Write(0xC80, 0x4, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC80), 0u);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfAcked);

  const sim::MailboxCounters& c = b.mailbox.counters();
  EXPECT_EQ(c.lock_refusals, 2u);
  EXPECT_EQ(c.unowned_writes, 0u);
  EXPECT_EQ(c.pf_messages, 1u);
  EXPECT_EQ(c.vf_messages, 1u);
  ASSERT_EQ(b.mailbox.log().size(), 2u);
  EXPECT_FALSE(b.mailbox.log()[0].from_vf);
  EXPECT_EQ(b.mailbox.log()[0].words[15], 0x22u);
  EXPECT_TRUE(b.mailbox.log()[1].from_vf);
  EXPECT_EQ(b.mailbox.log()[1].vf, 2u);
  EXPECT_EQ(b.mailbox.log()[1].words[1], 0xABCDu);
  // Words written without the buffer are counted.
  b.vf0.Write(0x800, 1, 4);
  b.pf.Write(0x800, 2, 4);
  EXPECT_EQ(c.unowned_writes, 2u);
}

TEST(SimMailbox, ResetsOfAVfAndOfThePf) {
  MailboxBench b;
  b.vf2.Write(0xC40, sim::mailbox::kVfOwns | sim::mailbox::kVfSend, 4);
  b.pf.Write(0xC08, sim::mailbox::kPfSend, 4);
  b.mailbox.ResetVf(2);
  // Its buffer, its message and what waited for it go; the event stays till cleared.
  EXPECT_EQ(b.Read(b.vf2, 0xC40), 0u);
  EXPECT_EQ(b.Read(b.pf, 0xC80), 0u);
  EXPECT_EQ(b.Read(b.pf, 0xC88), 0x4u);
  b.mailbox.ResetVf(0);
  b.pf.Write(0xC88, 0x4, 4);
  EXPECT_EQ(b.Read(b.pf, 0xC88), 0x1u);

  // Every VF sees the PF resetting while it does, then reset done once.
  b.mailbox.PfResetting(true);
  EXPECT_EQ(b.Read(b.vf0, 0xC40), sim::mailbox::kPfResetting);
  EXPECT_EQ(b.Read(b.vf0, 0xC40), sim::mailbox::kPfResetting);
  b.mailbox.PfResetting(false);
  EXPECT_EQ(b.Read(b.vf0, 0xC40), sim::mailbox::kPfResetDone);
  EXPECT_EQ(b.Read(b.vf0, 0xC40), 0u);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfResetDone);

  b.vf0.Write(0x800, 7, 4);
  b.mailbox.Reset();
  EXPECT_EQ(b.Read(b.pf, 0x800), 0u);
  EXPECT_EQ(b.Read(b.pf, 0xC88), 0u);
}

// A 10-gigabit-like layout: 40 VFs, 16 per interrupt cause register and 32
// per reset event register.
TEST(SimMailbox, OffsetsAndRegisterSplitAreTheUsers) {
  // A model's constexpr table can hold the rows.
  constexpr auto kTable = [] {
    std::array<sim::Register, 2 * 17 + 2> rows{};
    std::size_t n = 0;
    sim::AddMailboxPfRows(kPfRegisters, 2, [&](const sim::Register& r) { rows[n++] = r; });
    return rows;
  }();
  static_assert(kTable[17].offset == 0xC04 && kTable[18].offset == 0x840 && kTable[35].offset == 0xC88);

  sim::Machine machine;
  constexpr sim::MailboxPfRegisters kWide{
      .control = 0x4B00, .memory = 0x4C00, .memory_stride = 64, .interrupt_cause = 0x0700, .reset_event = 0x0600};
  const std::vector<sim::Register> rows = PfRows(kWide, 40);
  EXPECT_EQ(rows.size(), 40u * 17 + 3 + 2);
  sim::RegisterFile pf{machine.clock, 0x6000, rows};
  const std::vector<sim::Register> vf_rows = VfRows();
  sim::RegisterFile vf{machine.clock, 0x1000, vf_rows};
  sim::Mailbox mailbox{machine.clock, 40};
  mailbox.AttachPf(pf, kWide);
  mailbox.AttachVf(33, vf, kVfRegisters);
  vf.Write(0xC40, sim::mailbox::kVfSend, 4);
  EXPECT_EQ(pf.Read(0x0708, 4), 0x2u);  // VF 33: register 2, bit 1
  vf.Write(0xC40, sim::mailbox::kVfAck, 4);
  EXPECT_EQ(pf.Read(0x0708, 4), 0x20002u);
  mailbox.ResetVf(33);
  EXPECT_EQ(pf.Read(0x0604, 4), 0x2u);
  pf.Write(0x4C00 + 64 * 33 + 4, 0x55, 4);
  EXPECT_EQ(vf.Read(0x804, 4), 0x55u);
  pf.Write(0x4B00 + 4 * 33, sim::mailbox::kPfSend, 4);
  EXPECT_EQ(vf.Read(0xC40, 4), sim::mailbox::kPfSent);
}

// The scripted PF: reset done after a VF reset, the reset reply with the
// address, then acknowledgements that are clear to send.
TEST(SimMailbox, ScriptedPfAnswersAResetVf) {
  MailboxBench b;
  sim::MailboxResponder pf{b.machine.clock, b.mailbox,
                           {.address = {0x02, 0x1B, 0x21, 0x33, 0x44, 0x55}, .reset_done_us = 20, .answer_us = 100}};
  b.mailbox.ResetVf(2);
  b.After(19);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), 0u);
  b.After(1);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfResetDone);

  // Before the reset request is answered everything else is refused.
  const auto send = [&b](std::uint32_t word0) {
    b.vf2.Write(0xC40, sim::mailbox::kVfOwns, 4);
    b.vf2.Write(0x800, word0, 4);
    b.vf2.Write(0xC40, sim::mailbox::kVfSend, 4);
  };
  send(3);
  b.After(99);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), 0u);
  b.After(1);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfAcked | sim::mailbox::kPfSent);
  EXPECT_EQ(b.Read(b.vf2, 0x800), 0x40000003u);
  EXPECT_FALSE(pf.ClearToSend(2));

  send(1);
  b.After(100);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfAcked | sim::mailbox::kPfSent);
  EXPECT_EQ(b.Read(b.vf2, 0x800), 0x80000001u);
  EXPECT_EQ(b.Read(b.vf2, 0x804), 0x33211B02u);
  EXPECT_EQ(b.Read(b.vf2, 0x808), 0x5544u);
  EXPECT_TRUE(pf.ClearToSend(2));
  // The message was taken: the PF's cause shows no message from VF 2.
  EXPECT_EQ(b.Read(b.pf, 0xC80), 0u);

  send(2);
  b.After(100);
  EXPECT_EQ(b.Read(b.vf2, 0x800), 0xA0000002u);
  // A PF reset takes clear to send away until the next reset request.
  pf.ResetPf(500);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfSent | sim::mailbox::kPfAcked | sim::mailbox::kPfResetting);
  b.After(500);
  EXPECT_EQ(b.Read(b.vf2, 0xC40), sim::mailbox::kPfResetDone);
  send(2);
  b.After(100);
  EXPECT_EQ(b.Read(b.vf2, 0x800), 0x40000002u);
  EXPECT_EQ(b.machine.clock.scheduled(), 0u);
}

TEST(SimMailbox, ScriptedPfByKindSilenceAndItsOwnMessages) {
  const struct Case {
    const char* name;
    sim::MailboxPfScript script;
    std::uint32_t request;
    std::uint32_t control;  // the VF's control after the answer time
    std::uint32_t word0;
  } kCases[] = {
      {"acknowledged", {}, 5, sim::mailbox::kPfAcked | sim::mailbox::kPfSent, 0x80000005},
      {"refused",
       {.answers = {{.kind = 2, .answer = sim::MailboxAnswer::kRefuse}}},
       2,
       sim::mailbox::kPfAcked | sim::mailbox::kPfSent,
       0x40000002},
      {"silent kind", {.answers = {{.kind = 6, .answer = sim::MailboxAnswer::kSilent}}}, 6, 0, 6},
      {"a reply as scripted",
       {.answers = {{.kind = 1, .reply = {0xC0000001}}}},
       1,
       sim::mailbox::kPfAcked | sim::mailbox::kPfSent,
       0xC0000001},
      {"silent PF", {.silent = true}, 5, 0, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MailboxBench b;
    sim::MailboxResponder pf{b.machine.clock, b.mailbox, c.script};
    pf.script.refuse_before_reset = false;
    b.mailbox.ResetVf(0);
    b.After(20);
    EXPECT_EQ(b.Read(b.vf0, 0xC40), c.script.silent ? 0u : sim::mailbox::kPfResetDone);
    b.vf0.Write(0xC40, sim::mailbox::kVfOwns, 4);
    b.vf0.Write(0x800, c.request, 4);
    b.vf0.Write(0xC40, sim::mailbox::kVfSend, 4);
    b.After(100);
    EXPECT_EQ(b.Read(b.vf0, 0xC40), c.control);
    EXPECT_EQ(b.Read(b.vf0, 0x800), c.word0);
    // A message not taken stays in the PF's cause.
    EXPECT_EQ(b.Read(b.pf, 0xC80), c.control == 0 ? 1u : 0u);
  }

  // The PF's own message waits while the VF holds the buffer.
  MailboxBench b;
  sim::MailboxResponder pf{b.machine.clock, b.mailbox};
  b.vf0.Write(0xC40, sim::mailbox::kVfOwns, 4);
  pf.Post(0, {0x20000000});
  b.After(49);
  EXPECT_EQ(b.Read(b.vf0, 0xC40), sim::mailbox::kVfOwns);
  b.vf0.Write(0xC40, 0, 4);
  b.After(1);
  EXPECT_EQ(b.Read(b.vf0, 0xC40), sim::mailbox::kPfSent);
  EXPECT_EQ(b.Read(b.vf0, 0x800), 0x20000000u);
}

// The 10-gigabit layout: 64 VFs, the reset events also read elsewhere
// (VFs 0-31 at 0x600, 32-63 at 0x1C0) and cleared where the gigabit layout
// reads them, and each VF's control shown in the PF's window too.
struct WideBench {
  static constexpr sim::MailboxPfRegisters kPfRegisters{
      .control = 0x4B00,
      .memory = 0x13000,
      .memory_stride = 64,
      .interrupt_cause = 0x710,
      .reset_event = 0x700,
      .reset_event_reads = std::array<std::uint32_t, 2>{0x600, 0x1C0}};
  static constexpr sim::MailboxVfRegisters kVfRegisters{.control = 0x2FC, .memory = 0x200};
  static std::vector<sim::Register> Rows() {
    std::vector<sim::Register> rows = PfRows(kPfRegisters, 64);
    for (std::uint32_t n = 0; n < 64; ++n) rows.push_back({.name = "VF view", .offset = 0x4C00 + 4 * n, .width = 4});
    return rows;
  }
  static std::vector<sim::Register> VfRows() {
    std::vector<sim::Register> rows;
    sim::AddMailboxVfRows(kVfRegisters, [&rows](const sim::Register& r) { rows.push_back(r); });
    return rows;
  }
  sim::Machine machine;
  std::vector<sim::Register> pf_rows = Rows();
  std::vector<sim::Register> vf_rows = VfRows();
  sim::RegisterFile pf{machine.clock, 0x20000, pf_rows};
  sim::RegisterFile vf3{machine.clock, 0x1000, vf_rows};
  sim::Mailbox mailbox{machine.clock, 64};

  WideBench() {
    mailbox.AttachPf(pf, kPfRegisters);
    mailbox.AttachVf(3, vf3, kVfRegisters);
    for (std::uint32_t n = 0; n < 64; ++n) mailbox.AttachVfControl(n, pf, 0x4C00 + 4 * n);
  }
  std::uint32_t Read(sim::RegisterFile& file, std::uint32_t offset) {
    return static_cast<std::uint32_t>(file.Read(offset, 4));
  }
  void After(std::uint64_t us) { machine.clock.AdvanceTo(machine.clock.Now() + us * kMicrosecond); }
  void Send(std::uint32_t vf, std::vector<std::uint32_t> words) {
    pf.Write(0x4B00 + 4 * vf, sim::mailbox::kPfOwns, 4);
    for (std::size_t i = 0; i < words.size(); ++i) pf.Write(0x13000 + 64 * vf + 4 * i, words[i], 4);
    pf.Write(0x4B00 + 4 * vf, sim::mailbox::kPfSend, 4);
  }
};

TEST(SimMailbox, ResetEventsReadApartFromWhereTheyClear) {
  WideBench b;
  for (std::uint32_t vf : {3u, 31u, 40u, 63u}) b.mailbox.ResetVf(vf);
  EXPECT_EQ(b.Read(b.pf, 0x600), 0x80000008u);
  EXPECT_EQ(b.Read(b.pf, 0x1C0), 0x80000100u);  // VF 40: bit 8
  EXPECT_EQ(b.Read(b.pf, 0x704), 0x80000100u);
  // Writes where they read clear nothing; at 0x700 + 4 (n / 32) they do.
  b.pf.Write(0x1C0, 0x100, 4);
  EXPECT_EQ(b.Read(b.pf, 0x1C0), 0x80000100u);
  b.pf.Write(0x704, 0x100, 4);
  EXPECT_EQ(b.Read(b.pf, 0x1C0), 0x80000000u);
  b.pf.Write(0x700, 0x8, 4);
  EXPECT_EQ(b.Read(b.pf, 0x600), 0x80000000u);
  // A VF's control read through the PF's window is the VF's own: it takes
  // the lock, and its read-to-clear bits go for both views.
  b.pf.Write(0x4C0C, sim::mailbox::kVfOwns, 4);
  EXPECT_EQ(b.Read(b.vf3, 0x2FC), sim::mailbox::kVfOwns);
  EXPECT_EQ(b.Read(b.pf, 0x4B0C), sim::mailbox::kPfSeesVfOwns);
  b.pf.Write(0x4C0C, sim::mailbox::kVfSend, 4);
  EXPECT_EQ(b.Read(b.pf, 0x710), 0x8u);
  b.Send(3, {0x1234});
  EXPECT_EQ(b.Read(b.pf, 0x4C0C), sim::mailbox::kPfSent);
  EXPECT_EQ(b.Read(b.vf3, 0x2FC), 0u);
  EXPECT_EQ(b.Read(b.vf3, 0x200), 0x1234u);
}

// The scripted VF, by what the script says for the PF's message.
TEST(SimMailbox, ScriptedVfAnswersThePf) {
  const struct Case {
    const char* name;
    std::vector<sim::MailboxVfKindAnswer> answers;
    std::uint32_t cause;  // 0x710 after the answer time: bit 3 a message, bit 19 an acknowledgement
    std::uint32_t word0;  // what the words then hold
  } kCases[] = {
      {"acknowledged", {}, 0x80000, 0x105},
      {"answered", {{.kind = 0x105, .answer = sim::MailboxVfAnswer::kReply, .reply = {0x80000105, 7}}}, 0x80008, 0x80000105},
      {"any kind", {{.kind = 9}, {.kind = std::nullopt, .answer = sim::MailboxVfAnswer::kReply, .reply = {0x42}}}, 0x80008, 0x42},
      {"silent", {{.kind = 0x105, .answer = sim::MailboxVfAnswer::kSilent}}, 0, 0x105},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WideBench b;
    sim::MailboxVfResponder vf{b.machine.clock, b.mailbox, {.vfs = {3}, .answer_us = 100, .answers = c.answers}};
    b.Send(3, {0x105, 0xAB});
    b.Send(5, {0x105});  // not a VF it plays
    b.After(99);
    EXPECT_EQ(b.Read(b.pf, 0x710), 0u);
    b.After(1);
    EXPECT_EQ(b.Read(b.pf, 0x710), c.cause);
    EXPECT_EQ(b.Read(b.pf, 0x13000 + 64 * 3), c.word0);
    ASSERT_EQ(vf.taken().size(), c.cause == 0 ? 0u : 1u);
    if (c.cause != 0) EXPECT_EQ(vf.taken()[0].words[1], 0xABu);
    // A message it took shows no longer in the VF's control.
    EXPECT_EQ(b.Read(b.vf3, 0x2FC) & sim::mailbox::kPfSent, c.cause == 0 ? sim::mailbox::kPfSent : 0u);
    EXPECT_EQ(b.Read(b.pf, 0x4C14), sim::mailbox::kPfSent);
  }

  // A VF that keeps its buffer: the PF never gets the lock; its own message
  // waits for the PF to let go; its reset shows in the PF's events.
  WideBench b;
  sim::MailboxVfResponder vf{b.machine.clock, b.mailbox};
  EXPECT_TRUE(vf.Hold(3, true));
  b.pf.Write(0x4B0C, sim::mailbox::kPfOwns, 4);
  EXPECT_EQ(b.Read(b.pf, 0x4B0C), sim::mailbox::kPfSeesVfOwns);
  EXPECT_FALSE(vf.Hold(3, false));
  b.pf.Write(0x4B0C, sim::mailbox::kPfOwns, 4);
  vf.Send(3, {0x77});
  b.After(50);
  EXPECT_EQ(b.Read(b.pf, 0x710), 0u);
  b.pf.Write(0x4B0C, 0, 4);
  b.After(50);
  EXPECT_EQ(b.Read(b.pf, 0x710), 0x8u);
  EXPECT_EQ(b.Read(b.pf, 0x130C0), 0x77u);
  vf.Reset(40);
  EXPECT_EQ(b.Read(b.pf, 0x1C0), 0x100u);
  EXPECT_EQ(b.machine.clock.scheduled(), 0u);
}

// The scripted PF as the 10-gigabit VFs need it: a four-word reset reply
// (the address and the hash type, accepted or refused), a request taken
// without a reply, a reset that never ends, buffers never let go, and VFs
// it leaves to others.
TEST(SimMailbox, ScriptedPfForFourWordResetReplies) {
  const auto request = [](WideBench& b, std::uint32_t word0) {
    b.vf3.Write(0x2FC, sim::mailbox::kVfOwns, 4);
    b.vf3.Write(0x200, word0, 4);
    b.vf3.Write(0x2FC, sim::mailbox::kVfSend, 4);
    b.After(100);
  };
  for (const sim::MailboxAnswer answer : {sim::MailboxAnswer::kAck, sim::MailboxAnswer::kRefuse}) {
    WideBench b;
    sim::MailboxResponder pf{b.machine.clock, b.mailbox,
                             {.address = {0x02, 0x7A, 0x1C, 0x00, 0x03, 0x01},
                              .hash_type = 2,
                              .answers = {{.kind = 1, .answer = answer}, {.kind = 3, .answer = sim::MailboxAnswer::kTake}}}};
    request(b, 1);
    EXPECT_EQ(b.Read(b.vf3, 0x2FC), sim::mailbox::kPfAcked | sim::mailbox::kPfSent);
    EXPECT_EQ(b.Read(b.vf3, 0x200), answer == sim::MailboxAnswer::kAck ? 0x80000001u : 0x40000001u);
    EXPECT_EQ(b.Read(b.vf3, 0x204), 0x001C7A02u);
    EXPECT_EQ(b.Read(b.vf3, 0x208), 0x0103u);
    EXPECT_EQ(b.Read(b.vf3, 0x20C), 2u);
    request(b, 3);
    EXPECT_EQ(b.Read(b.vf3, 0x2FC), sim::mailbox::kPfAcked);
    EXPECT_EQ(b.Read(b.vf3, 0x200), 3u);
  }

  WideBench b;
  sim::MailboxResponder pf{b.machine.clock, b.mailbox, {.vfs = {3}}};
  // A VF it does not play is left alone.
  b.mailbox.ResetVf(5);
  b.pf.Write(0x4C14, sim::mailbox::kVfOwns, 4);
  b.pf.Write(0x4C14, sim::mailbox::kVfSend, 4);
  b.After(1000);
  EXPECT_EQ(b.Read(b.pf, 0x710), 0x20u);
  EXPECT_EQ(b.Read(b.pf, 0x4C14), 0u);
  pf.HoldBuffers(true);
  b.vf3.Write(0x2FC, sim::mailbox::kVfOwns, 4);
  EXPECT_EQ(b.Read(b.vf3, 0x2FC), sim::mailbox::kVfSeesPfOwns);
  EXPECT_EQ(b.Read(b.pf, 0x4B14), 0u);
  pf.HoldBuffers(false);
  pf.ResetPf(std::nullopt);
  b.After(1000000);
  EXPECT_EQ(b.Read(b.vf3, 0x2FC), sim::mailbox::kPfResetting);
  EXPECT_EQ(b.Read(b.vf3, 0x2FC), sim::mailbox::kPfResetting);
  EXPECT_EQ(b.machine.clock.scheduled(), 0u);
}

}  // namespace
