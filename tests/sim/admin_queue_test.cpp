// The command queue with events on one register set: commands answered in
// place (descriptor, buffer, head) at once or after the write-back time,
// handlers, unknown opcodes, events into lent slots, and what software gets
// wrong (rings off, heads past the ring, addresses nowhere, buffers past
// their flags' promise) and the fault switches.
#include "sim/devices/blocks/admin_queue/admin_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "support/admin_ring.h"

namespace {

class SimAdminQueue : public ::testing::Test, protected admin_ring::Rig {};

TEST_F(SimAdminQueue, ATailWriteAnswersEachCommandInPlaceAndMovesTheHead) {
  queue.Handle(0x0001, [](sim::AdminCommand& c) {
    c.set_u32(24, 0x00010004);
    c.set_u32(28, 0x00000001);
    return std::uint16_t{0};
  });
  // Fills its buffer and says how much of it.
  queue.Handle(0x000A, [](sim::AdminCommand& c) {
    EXPECT_TRUE(c.buffer_out);
    for (std::size_t i = 0; i < c.buffer.size(); ++i) c.buffer[i] = static_cast<std::uint8_t>(0xA0 + i);
    c.set_u16(4, 40);
    c.set_u32(20, 3);
    return std::uint16_t{0};
  });
  // Reads its buffer; what it leaves there must not reach software.
  std::vector<std::uint8_t> seen;
  queue.Handle(0x0250, [&](sim::AdminCommand& c) {
    EXPECT_FALSE(c.buffer_out);
    seen = c.buffer;
    c.buffer.assign(c.buffer.size(), 0xEE);
    return std::uint16_t{0x0105};
  });
  Post(0, 0x0001, admin_ring::kDefault);
  Post(1, 0x000A, admin_ring::kDefault | admin_ring::kBuffer, 64);
  Post(2, 0x0250, admin_ring::kDefault | admin_ring::kBuffer | admin_ring::kRead, 16);
  std::memset(Buffer(1), 0x55, 0x100);
  for (int i = 0; i < 16; ++i) Buffer(2)[i] = static_cast<std::uint8_t>(i);
  clock.AdvanceTo(7 * sim::kMicrosecond);
  W(admin_ring::kSendTail, 3);

  EXPECT_EQ(R(admin_ring::kSendHead), 3u);
  const std::uint8_t* d = Slot(send, 0);
  EXPECT_EQ(admin_ring::U16(d, 0), admin_ring::kDefault | admin_ring::kDone | admin_ring::kComplete);
  EXPECT_EQ(admin_ring::U16(d, 2), 0x0001);
  EXPECT_EQ(admin_ring::U16(d, 6), 0);
  EXPECT_EQ(admin_ring::U32(d, 8), 0xC0C0C0C0u) << "the cookie comes back as given";
  EXPECT_EQ(admin_ring::U32(d, 16), 0x11112222u);
  EXPECT_EQ(admin_ring::U32(d, 24), 0x00010004u);
  EXPECT_EQ(admin_ring::U32(d, 28), 1u);

  d = Slot(send, 1);
  EXPECT_EQ(admin_ring::U16(d, 0),
            admin_ring::kDefault | admin_ring::kBuffer | admin_ring::kDone | admin_ring::kComplete);
  EXPECT_EQ(admin_ring::U16(d, 4), 40);
  EXPECT_EQ(admin_ring::U32(d, 20), 3u);
  EXPECT_EQ(admin_ring::U32(d, 28), static_cast<std::uint32_t>(BufferAddress(1)));
  EXPECT_EQ(Buffer(1)[0], 0xA0);
  EXPECT_EQ(Buffer(1)[63], 0xA0 + 63);
  EXPECT_EQ(Buffer(1)[64], 0x55) << "nothing past the data length software gave";

  d = Slot(send, 2);
  EXPECT_EQ(admin_ring::U16(d, 6), 0x0105);
  EXPECT_EQ(admin_ring::U16(d, 4), 16);
  EXPECT_EQ(seen, std::vector<std::uint8_t>(Buffer(2), Buffer(2) + 16));
  EXPECT_EQ(Buffer(2)[0], 0) << "a buffer the firmware only read is not written back";

  ASSERT_EQ(queue.log.size(), 3u);
  EXPECT_EQ(queue.log[1].opcode, 0x000A);
  EXPECT_EQ(queue.log[1].flags, admin_ring::kDefault | admin_ring::kBuffer);
  EXPECT_EQ(queue.log[1].datalen, 64);
  EXPECT_EQ(queue.log[1].buffer, std::vector<std::uint8_t>(64, 0x55)) << "the buffer as software gave it";
  EXPECT_EQ(queue.log[2].params[0], 0x22);
  EXPECT_EQ(queue.log[2].time, 7 * sim::kMicrosecond);
  EXPECT_EQ(queue.counters.commands, 3u);

  // The ring wraps: commands at 3..7 and 0 are taken on one tail write.
  for (std::uint32_t slot : {3u, 4u, 5u, 6u, 7u, 0u}) Post(slot, 0x0001, admin_ring::kDefault);
  W(admin_ring::kSendTail, 1);
  EXPECT_EQ(R(admin_ring::kSendHead), 1u);
  EXPECT_EQ(admin_ring::U16(Slot(send, 7), 0), admin_ring::kDefault | admin_ring::kDone | admin_ring::kComplete);
  EXPECT_EQ(queue.counters.commands, 9u);

  queue.logging = false;
  Post(1, 0x0001, admin_ring::kDefault);
  W(admin_ring::kSendTail, 2);
  EXPECT_EQ(R(admin_ring::kSendHead), 2u);
  EXPECT_EQ(queue.log.size(), 9u) << "no log while logging is off";
}

TEST_F(SimAdminQueue, UnknownOpcodesAndForcedCodesAreAnsweredWithoutTheHandler) {
  int ran = 0;
  queue.Handle(0x0106, [&](sim::AdminCommand&) {
    ++ran;
    return std::uint16_t{0};
  });
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::function<void()> arrange;
    std::uint16_t retval;
    int ran;
    std::uint64_t unknown;
  };
  const Case cases[] = {
      {"handled", 0x0106, [] {}, 0, 1, 0},
      {"no handler", 0x0777, [] {}, 0x0002, 0, 1},
      {"no handler, own code", 0x0778, [&] { queue.unknown_retval = 0x0009; }, 0x0009, 0, 1},
      {"forced over the handler", 0x0106, [&] { queue.faults.retval[0x0106] = 0x0105; }, 0x0105, 0, 0},
      {"forced where none is", 0x0779, [&] { queue.faults.retval[0x0779] = 0x000C; }, 0x000C, 0, 0},
  };
  std::uint32_t slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue.faults = {};
    queue.unknown_retval = 0x0002;
    ran = 0;
    const std::uint64_t unknown = queue.counters.unknown;
    c.arrange();
    Post(slot, c.opcode, admin_ring::kDefault);
    slot = (slot + 1) % kEntries;
    W(admin_ring::kSendTail, slot);
    EXPECT_EQ(R(admin_ring::kSendHead), slot);
    const std::uint8_t* d = Slot(send, (slot + kEntries - 1) % kEntries);
    EXPECT_EQ(admin_ring::U16(d, 6), c.retval);
    EXPECT_EQ(admin_ring::U16(d, 0) & (admin_ring::kDone | admin_ring::kComplete),
              admin_ring::kDone | admin_ring::kComplete);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(queue.counters.unknown - unknown, c.unknown);
  }
  EXPECT_EQ(queue.log.size(), std::size(cases)) << "every command is logged, known or not";
}

TEST_F(SimAdminQueue, WriteBacksComeAfterTheirTimeAndAResetOrNewRingDropsThem) {
  queue.writeback_us = 1000;
  queue.Handle(0x0001, [](sim::AdminCommand&) { return std::uint16_t{0}; });
  Post(0, 0x0001, admin_ring::kDefault);
  Post(1, 0x0001, admin_ring::kDefault);
  W(admin_ring::kSendTail, 2);
  EXPECT_EQ(R(admin_ring::kSendHead), 0u);
  EXPECT_EQ(admin_ring::U16(Slot(send, 0), 0), admin_ring::kDefault) << "nothing written back yet";
  EXPECT_EQ(queue.pending(), 2u);
  EXPECT_EQ(queue.log.size(), 2u) << "taken at the tail write";

  // A second tail write before the answers takes only what is new.
  Post(2, 0x0001, admin_ring::kDefault);
  clock.AdvanceTo(500 * sim::kMicrosecond);
  W(admin_ring::kSendTail, 3);
  EXPECT_EQ(queue.log.size(), 3u);
  clock.AdvanceTo(999 * sim::kMicrosecond);
  EXPECT_EQ(R(admin_ring::kSendHead), 0u);
  clock.AdvanceTo(1000 * sim::kMicrosecond);
  EXPECT_EQ(R(admin_ring::kSendHead), 2u);
  EXPECT_EQ(admin_ring::U16(Slot(send, 1), 0), admin_ring::kDefault | admin_ring::kDone | admin_ring::kComplete);
  clock.AdvanceTo(1500 * sim::kMicrosecond);
  EXPECT_EQ(R(admin_ring::kSendHead), 3u);
  EXPECT_EQ(queue.pending(), 0u);

  struct Case {
    const char* name;
    std::function<void()> drop;
  };
  const Case cases[] = {
      {"device reset", [&] { queue.Reset(); }},
      {"ring turned off", [&] { W(admin_ring::kSendLength, 0); }},
      {"ring programmed again", [&] { Program(admin_ring::kSendBaseLow, send); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    W(admin_ring::kSendLength, admin_ring::kEnable | kEntries);
    file.Set(admin_ring::kSendHead, 0);
    W(admin_ring::kSendTail, 0);
    Post(0, 0x0001, admin_ring::kDefault);
    W(admin_ring::kSendTail, 1);
    ASSERT_EQ(queue.pending(), 1u);
    c.drop();
    EXPECT_EQ(queue.pending(), 0u);
    clock.AdvanceTo(clock.Now() + 2 * sim::kMillisecond);
    EXPECT_EQ(R(admin_ring::kSendHead), 0u);
    EXPECT_EQ(admin_ring::U16(Slot(send, 0), 0), admin_ring::kDefault);
  }
  // Once programmed again, the ring answers from its head.
  W(admin_ring::kSendLength, admin_ring::kEnable | kEntries);
  W(admin_ring::kSendTail, 1);
  clock.AdvanceTo(clock.Now() + sim::kMillisecond);
  EXPECT_EQ(R(admin_ring::kSendHead), 1u);
}

TEST_F(SimAdminQueue, ACommandNeverWrittenBackHoldsTheHeadUntilALaterOnePassesIt) {
  queue.Handle(0x0001, [](sim::AdminCommand&) { return std::uint16_t{0}; });
  queue.faults.writeback_never = true;
  Post(0, 0x0001, admin_ring::kDefault);
  W(admin_ring::kSendTail, 1);
  EXPECT_EQ(R(admin_ring::kSendHead), 0u);
  EXPECT_EQ(admin_ring::U16(Slot(send, 0), 0), admin_ring::kDefault);
  EXPECT_EQ(queue.log.size(), 1u);
  EXPECT_EQ(queue.counters.unanswered, 1u);

  queue.faults.writeback_never = false;
  W(admin_ring::kSendTail, 1);
  EXPECT_EQ(R(admin_ring::kSendHead), 0u) << "a taken command is not taken again";
  Post(1, 0x0001, admin_ring::kDefault);
  W(admin_ring::kSendTail, 2);
  EXPECT_EQ(R(admin_ring::kSendHead), 2u);
  EXPECT_EQ(admin_ring::U16(Slot(send, 0), 0), admin_ring::kDefault) << "the first is still unanswered";
  EXPECT_EQ(admin_ring::U16(Slot(send, 1), 0), admin_ring::kDefault | admin_ring::kDone | admin_ring::kComplete);
}

TEST_F(SimAdminQueue, TheBufferGoesBackNoFurtherThanSoftwareLentItWhateverTheLengthSays) {
  // The handler grows the buffer and claims more than was lent; the lying
  // fault claims more still.
  queue.Handle(0x0200, [](sim::AdminCommand& c) {
    c.buffer.assign(200, 0x77);
    c.set_u16(4, 200);
    return std::uint16_t{0};
  });
  std::memset(Buffer(0), 0x11, 0x200);
  Post(0, 0x0200, admin_ring::kDefault | admin_ring::kBuffer, 100);
  W(admin_ring::kSendTail, 1);
  EXPECT_EQ(admin_ring::U16(Slot(send, 0), 4), 200);
  EXPECT_EQ(Buffer(0)[99], 0x77);
  EXPECT_EQ(Buffer(0)[100], 0x11);

  queue.faults.datalen = 0xFFFF;
  Post(1, 0x0200, admin_ring::kDefault | admin_ring::kBuffer, 100);
  std::memset(Buffer(1), 0x11, 0x200);
  W(admin_ring::kSendTail, 2);
  EXPECT_EQ(admin_ring::U16(Slot(send, 1), 4), 0xFFFF);
  EXPECT_EQ(Buffer(1)[100], 0x11);
}

TEST_F(SimAdminQueue, SoftwaresFaultsAreCountedAndNeverFollowed) {
  int ran = 0;
  queue.Handle(0x0001, [&](sim::AdminCommand&) {
    ++ran;
    return std::uint16_t{0};
  });
  const std::uint64_t nowhere = std::uint64_t{0x7} << 40;
  struct Case {
    const char* name;
    std::function<void()> arrange;  // then the tail goes to 1
    std::uint32_t head;             // after the tail write
    int ran;
    std::uint16_t retval;           // of slot 0, when answered
    std::uint64_t dma_faults, ring_faults, bad_commands;
  };
  const Case cases[] = {
      {"ring off", [&] { W(admin_ring::kSendLength, kEntries); }, 0, 0, 0, 0, 0, 0},
      {"no entries", [&] { W(admin_ring::kSendLength, admin_ring::kEnable | 0x400); }, 0, 0, 0, 0, 0, 0},
      {"ring nowhere", [&] { W(admin_ring::kSendBaseHigh, 0x700); }, 0, 0, 0, 1, 0, 0},
      {"head past the ring", [&] { file.Set(admin_ring::kSendHead, kEntries); }, kEntries, 0, 0, 0, 1, 0},
      {"buffer nowhere", [&] { Post(0, 0x0001, admin_ring::kDefault | admin_ring::kBuffer, 16, nowhere); }, 1, 0,
       0x000E, 1, 0, 1},
      {"long buffer not flagged large", [&] { Post(0, 0x0001, admin_ring::kDefault | admin_ring::kBuffer, 513); }, 1, 0,
       0x000E, 0, 0, 1},
      {"long buffer flagged large",
       [&] { Post(0, 0x0001, admin_ring::kDefault | admin_ring::kBuffer | admin_ring::kLarge, 513); }, 1, 1, 0, 0, 0,
       0},
      {"512 bytes unflagged", [&] { Post(0, 0x0001, admin_ring::kDefault | admin_ring::kBuffer, 512); }, 1, 1, 0, 0, 0,
       0},
      {"length without a buffer", [&] { Post(0, 0x0001, admin_ring::kDefault, 4000); }, 1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue.counters = {};
    queue.log.clear();
    ran = 0;
    Program(admin_ring::kSendBaseLow, send);
    W(admin_ring::kSendLength, admin_ring::kEnable | kEntries);
    file.Set(admin_ring::kSendHead, 0);
    file.Set(admin_ring::kSendTail, 0);
    Post(0, 0x0001, admin_ring::kDefault);
    std::memset(Buffer(0), 0x5A, 0x1000);
    c.arrange();
    W(admin_ring::kSendTail, 1);
    EXPECT_EQ(R(admin_ring::kSendHead), c.head);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(queue.counters.dma_faults, c.dma_faults);
    EXPECT_EQ(queue.counters.ring_faults, c.ring_faults);
    EXPECT_EQ(queue.counters.bad_commands, c.bad_commands);
    if (c.head == 1) {
      EXPECT_EQ(admin_ring::U16(Slot(send, 0), 6), c.retval);
      EXPECT_EQ(Buffer(0)[0], 0x5A) << "a refused command's buffer is not written";
    } else {
      EXPECT_EQ(admin_ring::U16(Slot(send, 0), 0) & admin_ring::kDone, 0) << "nothing taken";
      EXPECT_TRUE(queue.log.empty());
    }
  }
  queue.memory = nullptr;  // no memory at all: every access a fault
  queue.counters = {};
  W(admin_ring::kSendLength, admin_ring::kEnable | kEntries);
  file.Set(admin_ring::kSendHead, 0);
  W(admin_ring::kSendTail, 1);
  EXPECT_EQ(queue.counters.dma_faults, 1u);
  EXPECT_FALSE(queue.PostEvent(0x0001, 0, {}));
}

TEST_F(SimAdminQueue, EventsFillTheLentSlotsFromTheHeadCutToTheirBuffers) {
  Lend(64);
  std::vector<std::uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const std::array<std::uint8_t, 4> params{1, 2, 3, 4};
  std::memset(Buffer(0), 0xCC, 0x100);
  ASSERT_TRUE(queue.PostEvent(0x0703, 0x0000, bytes, params));
  EXPECT_EQ(R(admin_ring::kReceiveHead), 1u);
  const std::uint8_t* d = Slot(receive, 0);
  EXPECT_EQ(admin_ring::U16(d, 0), admin_ring::kBuffer) << "the slot's flags, no more";
  EXPECT_EQ(admin_ring::U16(d, 2), 0x0703);
  EXPECT_EQ(admin_ring::U16(d, 4), 64) << "cut to the slot's buffer";
  EXPECT_EQ(admin_ring::U32(d, 16), 0x04030201u);
  EXPECT_EQ(admin_ring::U32(d, 28), static_cast<std::uint32_t>(BufferAddress(0))) << "params past those given stay";
  EXPECT_EQ(Buffer(0)[63], 63);
  EXPECT_EQ(Buffer(0)[64], 0xCC);

  // A short one; then the faults.
  ASSERT_TRUE(queue.PostEvent(0x0001, 0x0003, std::vector<std::uint8_t>(10, 0xAB)));
  EXPECT_EQ(admin_ring::U16(Slot(receive, 1), 4), 10);
  EXPECT_EQ(admin_ring::U16(Slot(receive, 1), 6), 3);
  queue.faults.event_datalen = 4000;
  queue.faults.event_error = true;
  ASSERT_TRUE(queue.PostEvent(0x0001, 0x0005, std::vector<std::uint8_t>(10, 0xAB)));
  EXPECT_EQ(admin_ring::U16(Slot(receive, 2), 4), 4000);
  EXPECT_EQ(admin_ring::U16(Slot(receive, 2), 0), admin_ring::kBuffer | admin_ring::kError);
  EXPECT_EQ(Buffer(2)[10], 0) << "the lie is in the descriptor only";
  queue.faults = {};

  // Up to the slot before the tail, then lost until software lends more.
  for (int i = 3; i < 7; ++i) ASSERT_TRUE(queue.PostEvent(0x0001, 0, {}));
  EXPECT_EQ(R(admin_ring::kReceiveHead), 7u);
  EXPECT_FALSE(queue.PostEvent(0x0001, 0, {}));
  EXPECT_EQ(queue.counters.events_lost, 1u);
  W(admin_ring::kReceiveTail, 0);
  EXPECT_TRUE(queue.PostEvent(0x0001, 0, {}));
  EXPECT_EQ(R(admin_ring::kReceiveHead), 0u);
  EXPECT_EQ(queue.counters.events, 8u);
}

TEST_F(SimAdminQueue, EventSlotsSoftwareGotWrongTakeNothingPastTheirPromise) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool posted;
    std::uint16_t written;
    std::uint64_t dma_faults, ring_faults, bad;
  };
  const Case cases[] = {
      {"large slot not flagged", [&] { Lend(2000); }, true, 512, 0, 0, 1},
      {"large slot flagged", [&] { Lend(2000, admin_ring::kBuffer | admin_ring::kLarge); }, true, 1000, 0, 0, 0},
      {"slot without a buffer", [&] { Lend(2000, 0); }, true, 0, 0, 0, 0},
      {"ring off",
       [&] {
         Lend(64);
         W(admin_ring::kReceiveLength, kEntries);
       },
       false, 0, 0, 0, 0},
      {"nothing lent",
       [&] {
         Lend(64);
         W(admin_ring::kReceiveTail, 0);
       },
       false, 0, 0, 0, 0},
      {"tail past the ring",
       [&] {
         Lend(64);
         W(admin_ring::kReceiveTail, kEntries);
       },
       false, 0, 0, 1, 0},
      {"ring nowhere",
       [&] {
         Lend(64);
         W(admin_ring::kReceiveBaseHigh, 0x700);
       },
       false, 0, 1, 0, 0},
      {"buffer nowhere",
       [&] {
         Lend(64);
         admin_ring::Put32(Slot(receive, 0), 24, 0x700);
       },
       false, 0, 1, 0, 0},
  };
  const std::vector<std::uint8_t> bytes(1000, 0x42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue.counters = {};
    Program(admin_ring::kReceiveBaseLow, receive);
    W(admin_ring::kReceiveLength, admin_ring::kEnable | kEntries);
    file.Set(admin_ring::kReceiveHead, 0);
    std::memset(Buffer(0), 0, 0x1000);
    c.arrange();
    EXPECT_EQ(queue.PostEvent(0x0001, 0, bytes), c.posted);
    EXPECT_EQ(R(admin_ring::kReceiveHead), c.posted ? 1u : 0u);
    EXPECT_EQ(queue.counters.events_lost, c.posted ? 0u : 1u);
    EXPECT_EQ(queue.counters.dma_faults, c.dma_faults);
    EXPECT_EQ(queue.counters.ring_faults, c.ring_faults);
    EXPECT_EQ(queue.counters.bad_commands, c.bad);
    if (c.posted) {
      EXPECT_EQ(admin_ring::U16(Slot(receive, 0), 4), c.written);
      EXPECT_EQ(Buffer(0)[c.written], 0) << "nothing past what was written";
      if (c.written != 0) EXPECT_EQ(Buffer(0)[c.written - 1], 0x42);
    }
  }
}

TEST_F(SimAdminQueue, RunningWantsBothRingsEnabled) {
  EXPECT_TRUE(queue.Running());
  W(admin_ring::kReceiveLength, kEntries);
  EXPECT_FALSE(queue.Running());
  W(admin_ring::kReceiveLength, admin_ring::kEnable | kEntries);
  W(admin_ring::kSendLength, 0);
  EXPECT_FALSE(queue.Running());
}

}  // namespace
