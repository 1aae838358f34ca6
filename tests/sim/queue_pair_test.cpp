// The queue-pair block on small rings in DMA memory: a work queue taking
// entries by valid bit and pass polarity up to the doorbell, each to its
// opcode's handler, with its position written back and its runs delayed;
// completion and event queues written with their polarity, in layouts of
// several sizes and valid-bit places, event credits; and the faults:
// addresses no memory holds, doorbells past the ring, lost entries. Then
// work-request execution: multi-slot entries walked by valid bit at a wake,
// a receive queue's next entry, data between segment lists, arming.
#include "sim/devices/blocks/queue_pair/queue_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "sim/hardware/dma.h"

namespace {

constexpr std::uint32_t kDoorbell = 0x10;

class SimQueuePair : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.memory = &physical;
    ring = *dma.Allocate(4096, 4096);
    word = *dma.Allocate(8);
    queue.Handle(0x07, [this](const sim::WorkEntry& e) { ran.push_back({e.slot, e.opcode, e.qword(0)}); });
    queue.Handle(0x21, [this](const sim::WorkEntry& e) { ran.push_back({e.slot, e.opcode, e.qword(0)}); });
    queue.unknown = [this](const sim::WorkEntry& e) { unknown.push_back(e.opcode); };
    queue.HookDoorbell(registers, kDoorbell);
  }

  std::uint8_t* Slot(std::uint32_t slot, std::uint32_t bytes = 64) {
    return static_cast<std::uint8_t*>(ring.host) + std::size_t{slot} * bytes;
  }
  std::uint64_t Qword(std::uint32_t slot, std::uint32_t offset, std::uint32_t bytes = 64) {
    std::uint64_t value;
    std::memcpy(&value, Slot(slot, bytes) + offset, 8);
    return value;
  }
  // A 64-byte WQE: its body in quadword 0, opcode in bits 32-37 of quadword 24, valid bit 63.
  void Write(std::uint32_t slot, std::uint32_t opcode, bool valid, std::uint64_t body) {
    std::memset(Slot(slot), 0, 64);
    std::memcpy(Slot(slot), &body, 8);
    const std::uint64_t header = std::uint64_t{opcode} << 32 | std::uint64_t{valid} << 63;
    std::memcpy(Slot(slot) + 24, &header, 8);
  }
  void Doorbell(std::uint32_t producer) { registers.Write(kDoorbell, producer, 4); }

  struct Ran {
    std::uint32_t slot, opcode;
    std::uint64_t body;
    bool operator==(const Ran&) const = default;
  };

  sim::Clock clock;
  sim::PhysicalMemory physical;
  sim::DmaPool dma{physical};
  const std::vector<sim::Register> rows{{.name = "DOORBELL", .offset = kDoorbell, .width = 4}};
  sim::RegisterFile registers{clock, 0x100, rows};
  sim::QueueMemory memory;
  sim::WorkQueue queue{memory, sim::OpcodeField{}};
  sim::DmaBlock ring, word;
  std::vector<Ran> ran;
  std::vector<std::uint32_t> unknown;
};

TEST_F(SimQueuePair, AWorkQueueTakesEntriesOfThePassPolarityUpToTheDoorbellAndFlipsAtTheWrap) {
  queue.Place({.base = ring.physical, .count = 4}, {});
  queue.position_writeback = word.physical;
  std::vector<std::uint32_t> moved;
  queue.moved = [&moved](std::uint32_t position) { moved.push_back(position); };

  Write(0, 0x07, true, 0xA0);
  Write(1, 0x21, true, 0xA1);
  Write(2, 0x07, true, 0xA2);  // written, not yet rung
  Doorbell(2);
  EXPECT_EQ(ran, (std::vector<Ran>{{0, 0x07, 0xA0}, {1, 0x21, 0xA1}}));
  EXPECT_EQ(moved, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(*static_cast<std::uint32_t*>(word.host), 2u) << "the position written back";

  // Slot 3 still holds the last pass's valid bit: the walk stops there until it is written.
  Write(3, 0x07, false, 0xA3);
  Doorbell(0);
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(queue.position(), 3u);
  Write(3, 0x2A, true, 0xA3);  // an opcode without a handler: counted, passed
  Doorbell(0);
  EXPECT_EQ(unknown, (std::vector<std::uint32_t>{0x2A}));
  EXPECT_EQ(queue.position(), 0u);
  EXPECT_FALSE(queue.polarity()) << "the second pass takes valid = 0";

  Write(0, 0x07, true, 0xB0);  // the first pass's bit: old
  Doorbell(1);
  EXPECT_EQ(ran.size(), 3u);
  Write(0, 0x07, false, 0xB0);
  Doorbell(1);
  ASSERT_EQ(ran.size(), 4u);
  EXPECT_EQ(ran.back(), (Ran{0, 0x07, 0xB0}));
  EXPECT_EQ(memory.counters.executed, 4u);
  EXPECT_EQ(memory.counters.unknown, 1u);
}

TEST_F(SimQueuePair, TheLayoutPlacesTheValidBitTheFirstPolarityAndTheOpcode) {
  // 32-byte entries, valid bit 0 of quadword 8 with the first pass at 0, opcode in quadword 0's low byte.
  sim::WorkQueue other(memory, {.offset = 0, .shift = 0, .mask = 0xFF});
  other.Handle(0x5, [this](const sim::WorkEntry& e) { ran.push_back({e.slot, e.opcode, e.qword(16)}); });
  other.Place({.base = ring.physical, .count = 2},
              {.bytes = 32, .valid_offset = 8, .valid_bit = 0, .first_polarity = false});
  const std::uint64_t entry[4] = {0x5, 0x2, 0x77, 0};  // bit 1 set, bit 0 clear: valid on the first pass
  std::memcpy(Slot(0, 32), entry, 32);
  other.Ring(1);
  std::memcpy(Slot(1, 32), entry, 32);
  other.Ring(0);  // the producer wraps
  EXPECT_EQ(ran, (std::vector<Ran>{{0, 0x5, 0x77}, {1, 0x5, 0x77}}));
  EXPECT_TRUE(other.polarity());

  // Layouts the block cannot hold leave no ring.
  for (const sim::QueueEntryLayout bad : {sim::QueueEntryLayout{.bytes = 12}, sim::QueueEntryLayout{.bytes = 512},
                                          sim::QueueEntryLayout{.bytes = 16, .valid_offset = 16}}) {
    other.Place({.base = ring.physical, .count = 2}, bad);
    EXPECT_FALSE(other.placed());
  }
  EXPECT_EQ(memory.counters.ring_faults, 3u);
}

TEST_F(SimQueuePair, ADelayedRunTakesTheDoorbellsThatCameMeanwhile) {
  queue.clock = &clock;
  queue.delay_ns = 10 * sim::kMicrosecond;
  queue.Place({.base = ring.physical, .count = 8}, {});
  Write(0, 0x07, true, 1);
  Write(1, 0x07, true, 2);
  Doorbell(1);
  clock.AdvanceTo(5 * sim::kMicrosecond);
  Doorbell(2);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(queue.pending());
  clock.AdvanceTo(10 * sim::kMicrosecond);
  EXPECT_EQ(ran.size(), 2u) << "one run, 10 us after the first doorbell";

  Write(2, 0x07, true, 3);
  Doorbell(3);
  queue.Remove();  // the run to come goes with the ring
  clock.AdvanceTo(40 * sim::kMicrosecond);
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_FALSE(queue.pending());
}

TEST_F(SimQueuePair, FaultsAreCountedAndNothingIsFollowed) {
  queue.Place({.base = ring.physical, .count = 4}, {});
  Write(0, 0x07, true, 1);
  Doorbell(4);  // past a ring of 4
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(memory.counters.ring_faults, 1u);

  queue.stalled = true;
  Doorbell(1);
  EXPECT_TRUE(ran.empty());
  queue.stalled = false;
  queue.Run();  // the stalled doorbell's entries, when the engine comes back
  EXPECT_EQ(ran.size(), 1u);

  queue.Place({.base = 0x1000, .count = 4}, {});  // a ring nowhere
  Doorbell(1);
  EXPECT_EQ(memory.counters.dma_faults, 1u);
  EXPECT_EQ(queue.position(), 0u) << "the fetch fails, nothing moves";

  // A handler that removes its own ring ends the walk.
  queue.Place({.base = ring.physical, .count = 4}, {});
  queue.Handle(0x07, [this](const sim::WorkEntry&) { queue.Remove(); });
  Write(0, 0x07, true, 1);
  Write(1, 0x07, true, 2);
  Doorbell(2);
  EXPECT_FALSE(queue.placed());
  EXPECT_EQ(memory.counters.executed, 2u);
}

TEST_F(SimQueuePair, CompletionAndEventQueuesWriteTheirEntriesWithThePassPolarity) {
  struct Case {
    const char* name;
    sim::QueueEntryLayout layout;
  } const kCases[] = {
      {"32-byte completions, valid in quadword 24", {.bytes = 32, .valid_offset = 24, .valid_bit = 63}},
      {"8-byte events", {.bytes = 8, .valid_offset = 0, .valid_bit = 63}},
      {"16-byte events, valid in quadword 8", {.bytes = 16, .valid_offset = 8, .valid_bit = 63}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::memset(ring.host, 0xEE, 4096);
    sim::CompletionQueue cq(memory);
    cq.Place({.base = ring.physical, .count = 2}, c.layout);
    std::vector<std::uint8_t> entry(c.layout.bytes, 0);
    entry[0] = 0x11;
    entry[c.layout.valid_offset + 7] = 0x80;  // the composer's valid bit is replaced
    for (std::uint32_t i = 0; i < 3; ++i) {
      entry[c.layout.valid_offset] = static_cast<std::uint8_t>(i + 1);
      ASSERT_TRUE(cq.Post(entry));
    }
    const std::uint64_t valid = Qword(1, c.layout.valid_offset, c.layout.bytes);
    EXPECT_EQ(valid >> 63, 1u) << "first pass";
    EXPECT_EQ(Qword(0, c.layout.valid_offset, c.layout.bytes) >> 63, 0u) << "second pass";
    EXPECT_EQ(Qword(0, c.layout.valid_offset, c.layout.bytes) & 0xFF, 3u);
    EXPECT_EQ(Slot(0, c.layout.bytes)[0], c.layout.valid_offset == 0 ? 3 : 0x11);
    EXPECT_EQ(Slot(2, c.layout.bytes)[0], 0xEE) << "nothing past the ring";
    EXPECT_EQ(cq.position(), 1u);
  }
}

TEST_F(SimQueuePair, EventQueuesWriteOnlyWhileSoftwareHasGivenEntriesBack) {
  sim::CompletionQueue eq(memory);
  eq.Place({.base = ring.physical, .count = 2}, {.bytes = 16, .valid_offset = 8}, true);
  const std::uint8_t entry[16] = {1};
  EXPECT_TRUE(eq.Post(entry));
  EXPECT_TRUE(eq.Post(entry));
  EXPECT_FALSE(eq.Post(entry)) << "no credit left";
  eq.GiveBack(5);
  EXPECT_EQ(eq.credits(), 2u) << "never more than the ring holds";
  eq.lose = 1;
  EXPECT_FALSE(eq.Post(entry));
  EXPECT_TRUE(eq.Post(entry));
  EXPECT_EQ(memory.counters.lost, 2u);
  EXPECT_EQ(memory.counters.posted, 3u);

  eq.Remove();
  EXPECT_FALSE(eq.Post(entry));
  eq.Place({.base = 0x1000, .count = 2}, {.bytes = 16, .valid_offset = 8});  // nowhere: counted, not moved
  EXPECT_FALSE(eq.Post(entry));
  EXPECT_EQ(eq.position(), 0u);
  EXPECT_EQ(memory.counters.dma_faults, 1u);
}

TEST_F(SimQueuePair, WithoutPolarityEntriesAreSetValidOrHaveNoValidBitAndSoftwareGivesCqCredits) {
  // Set-valid completions: every pass writes the bit set; software clears what it consumed.
  sim::CompletionQueue cq(memory);
  cq.Place({.base = ring.physical, .count = 2}, {.bytes = 16, .valid_offset = 8, .valid = sim::ValidRule::kSet}, true);
  cq.SetCredits(0);
  const std::uint8_t entry[16] = {1};
  EXPECT_FALSE(cq.Post(entry)) << "no credit until software gives some";
  cq.SetCredits(9);
  EXPECT_EQ(cq.credits(), 2u);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(cq.Post(entry));
  cq.GiveBack(1);
  ASSERT_TRUE(cq.Post(entry));
  EXPECT_EQ(Qword(0, 8, 16) >> 63, 1u) << "the wrap keeps the bit set";
  EXPECT_TRUE(cq.polarity());

  // Work entries without a valid bit: the doorbell alone says what is there, pass after pass.
  queue.Place({.base = ring.physical, .count = 2}, {.valid = sim::ValidRule::kNone});
  Write(0, 0x07, false, 0xB0);
  Write(1, 0x21, true, 0xB1);
  Doorbell(1);
  Doorbell(0);
  Doorbell(1);
  EXPECT_EQ(ran, (std::vector<Ran>{{0, 0x07, 0xB0}, {1, 0x21, 0xB1}, {0, 0x07, 0xB0}}));
  EXPECT_TRUE(queue.Take().has_value()) << "a receive entry is there whatever its bits";
}

}  // namespace

// Work-request execution: entries of several slots walked by valid bit
// alone, a receive queue's next entry, data between segment lists.
TEST_F(SimQueuePair, AWakeWalksByValidBitAloneAndAnEntryTakesTheSlotsItsFamilySays) {
  queue.Place({.base = ring.physical, .count = 8}, {.bytes = 32});
  queue.position_writeback = word.physical;
  // Quadword 0's low bits: the slots an entry takes.
  queue.span = [](const sim::WorkEntry& first) { return static_cast<std::uint32_t>(first.qword(0) & 0xF); };
  std::vector<std::uint32_t> slots;
  std::vector<std::uint64_t> second;
  queue.Handle(0x07, [&](const sim::WorkEntry& e) {
    slots.push_back(e.slot << 8 | e.slots);
    second.push_back(e.qword(32));  // the next slot's quadword 0, for an entry of two
  });
  const auto write = [this](std::uint32_t slot, std::uint64_t body, bool valid) {
    std::memset(Slot(slot, 32), 0, 32);
    std::memcpy(Slot(slot, 32), &body, 8);
    const std::uint64_t header = std::uint64_t{0x07} << 32 | std::uint64_t{valid} << 63;
    std::memcpy(Slot(slot, 32) + 24, &header, 8);
  };
  write(0, 1, true);
  write(1, 2, true);
  write(2, 0xBB, false);  // the second slot of slot 1's entry: its valid bit is not looked at
  write(3, 1, true);
  write(4, 1, false);  // not written on this pass
  queue.Wake();
  EXPECT_EQ(slots, (std::vector<std::uint32_t>{0x001, 0x102, 0x301}));
  EXPECT_EQ(second[1], 0xBBu);
  EXPECT_EQ(queue.position(), 4u);
  EXPECT_EQ(*static_cast<std::uint32_t*>(word.host), 4u);

  // An entry running past the ring's end stops the walk where it is.
  write(4, 1, true);
  write(5, 4, true);
  queue.Wake();
  EXPECT_EQ(queue.position(), 5u);
  EXPECT_EQ(memory.counters.ring_faults, 1u);
  EXPECT_EQ(slots.size(), 4u);

  // Without a wake nothing runs; an entry the handler does not take is
  // counted, and a stalled queue takes the wake and runs nothing.
  write(5, 1, true);
  queue.stalled = true;
  queue.Wake();
  EXPECT_EQ(queue.position(), 5u);
  queue.stalled = false;
  queue.Wake();
  EXPECT_EQ(queue.position(), 6u);
}

TEST_F(SimQueuePair, TakeHandsOutTheNextEntrySoftwareWroteOnThisPass) {
  queue.Place({.base = ring.physical, .count = 2}, {});
  EXPECT_FALSE(queue.Take().has_value()) << "nothing written";
  Write(0, 0x07, true, 0xA0);
  Write(1, 0x07, true, 0xA1);
  std::optional<sim::WorkEntry> taken = queue.Take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->slot, 0u);
  EXPECT_EQ(taken->qword(0), 0xA0u);
  EXPECT_EQ(queue.Take()->qword(0), 0xA1u);
  EXPECT_FALSE(queue.polarity()) << "the wrap flipped the pass";
  EXPECT_FALSE(queue.Take().has_value()) << "slot 0 still holds the first pass's entry";
  Write(0, 0x07, false, 0xA2);
  EXPECT_EQ(queue.Take()->qword(0), 0xA2u);
  EXPECT_TRUE(ran.empty()) << "taking runs no handler";
}

TEST_F(SimQueuePair, DataMovesBetweenSegmentListsAsFarAsBothReachAndStopsAtAnAddressNoMemoryHolds) {
  const sim::DmaBlock from = *dma.Allocate(64);
  const sim::DmaBlock to = *dma.Allocate(64);
  for (int i = 0; i < 64; ++i) static_cast<std::uint8_t*>(from.host)[i] = static_cast<std::uint8_t>(i + 1);
  std::memset(to.host, 0, 64);
  const auto* target = static_cast<const std::uint8_t*>(to.host);
  bool faulted = true;
  // 10 + 20 bytes into 5 + 40: the source runs out first.
  const sim::DataSegment sources[] = {{from.physical, 10}, {from.physical + 32, 20}};
  const sim::DataSegment targets[] = {{to.physical + 50, 5}, {to.physical, 40}};
  EXPECT_EQ(memory.Move(sources, targets, &faulted), 30u);
  EXPECT_FALSE(faulted);
  EXPECT_EQ(target[50], 1);
  EXPECT_EQ(target[54], 5);
  EXPECT_EQ(target[0], 6);
  EXPECT_EQ(target[4], 10);
  EXPECT_EQ(target[5], 33) << "the second source segment";
  EXPECT_EQ(target[24], 52);
  EXPECT_EQ(target[25], 0);
  EXPECT_EQ(memory.counters.bytes_moved, 30u);

  // A target nowhere: counted, nothing followed there.
  const sim::DataSegment nowhere[] = {{to.physical, 4}, {0xF0000000, 8}};
  EXPECT_EQ(memory.Move(sources, nowhere, &faulted), 4u);
  EXPECT_TRUE(faulted);
  EXPECT_EQ(memory.counters.dma_faults, 1u);

  const std::uint8_t bytes[] = {0xEE, 0xEF, 0xF0};
  EXPECT_EQ(memory.Scatter(bytes, targets, &faulted), 3u);
  EXPECT_FALSE(faulted);
  EXPECT_EQ(target[52], 0xF0);

  // Lengths add in 64 bits.
  const sim::DataSegment long_list[] = {{0, 0xFFFFFFFF}, {0, 0xFFFFFFFF}};
  EXPECT_EQ(sim::TotalLength(long_list), 0x1FFFFFFFEull);
}

TEST_F(SimQueuePair, AnArmedCompletionQueueNotifiesOnceAtItsNextEntry) {
  sim::CompletionQueue completions(memory);
  completions.Place({.base = ring.physical, .count = 4}, {.bytes = 32});
  int notified = 0;
  completions.notify = [&notified] { ++notified; };
  const std::uint8_t entry[32] = {};
  ASSERT_TRUE(completions.Post(entry));
  EXPECT_EQ(notified, 0) << "not armed";
  completions.armed = true;
  completions.lose = 1;
  EXPECT_FALSE(completions.Post(entry));
  EXPECT_EQ(notified, 0) << "a lost entry notifies nothing";
  ASSERT_TRUE(completions.Post(entry));
  ASSERT_TRUE(completions.Post(entry));
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(completions.armed);
}
