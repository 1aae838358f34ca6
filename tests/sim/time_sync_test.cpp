// The generic IEEE 1588 clock on a small family of its own: time in both
// increment formats, writes and adjustments, stamps latching on 1588 frames
// only and released by their high word, and the target comparator.
#include "sim/devices/blocks/time_sync/time_sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Registers a word apart from 0: time 0/4, latch 8, increment 0xC, adjust
// 0x10/0x14, transmit 0x18-0x20, receive 0x24-0x2C, attributes 0x30,
// auxiliary control 0x34, target 0x38/0x3C.
constexpr sim::TimeSyncRegisters kRegisters{
    .system_low = 0x00, .system_high = 0x04, .system_latch = 0x08, .increment = 0x0C, .adjust_low = 0x10,
    .adjust_high = 0x14, .tx_control = 0x18, .tx_low = 0x1C, .tx_high = 0x20, .rx_control = 0x24, .rx_low = 0x28,
    .rx_high = 0x2C, .rx_attributes = 0x30, .aux_control = 0x34, .target_low = 0x38, .target_high = 0x3C};

std::vector<sim::Register> Rows() {
  std::vector<sim::Register> rows;
  for (std::uint32_t offset = 0; offset <= 0x3C; offset += 4) rows.push_back({.name = "T", .offset = offset, .width = 4});
  return rows;
}

std::vector<std::uint8_t> Frame(std::uint16_t type, bool tagged = false) {
  std::vector<std::uint8_t> frame(64, 0);
  std::size_t at = 12;
  if (tagged) {
    frame[12] = 0x81;
    at = 16;
  }
  frame[at] = static_cast<std::uint8_t>(type >> 8);
  frame[at + 1] = static_cast<std::uint8_t>(type);
  frame[at + 2] = 0x3;                        // message type
  frame[at + 2 + 30] = 0x12;                  // sequence ID
  frame[at + 2 + 31] = 0x34;
  return frame;
}

struct Bench {
  explicit Bench(sim::TimeIncrementFormat format, sim::TimeAdjustFormat adjust = sim::TimeAdjustFormat::kTwoWords)
      : time(clock, registers, {.registers = kRegisters, .increment = format, .adjust = adjust, .tick_ns = 8}) {}
  std::uint64_t Read64(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t l = registers.Read(low, 4);
    return registers.Read(high, 4) << 32 | l;
  }
  sim::Clock clock;
  sim::RegisterFile registers{clock, 0x40, Rows()};
  sim::TimeSyncClock time;
};

TEST(TimeSyncClock, AdvancesByEitherIncrementFormat) {
  Bench early(sim::TimeIncrementFormat::kPeriodAndIncrement);
  early.registers.Write(0x0C, 0x02000005, 4);  // 5 every two 8 ns ticks
  early.clock.AdvanceTo(1600);
  EXPECT_EQ(early.Read64(0x00, 0x04), 500u);
  early.registers.Write(0x0C, 0, 4);  // period 0 stops it
  early.clock.AdvanceTo(3200);
  EXPECT_EQ(early.Read64(0x00, 0x04), 500u);

  Bench later(sim::TimeIncrementFormat::kSignedFraction);
  later.clock.AdvanceTo(8000);
  EXPECT_EQ(later.time.SystemTime(), 8000u) << "nanoseconds at the nominal rate";
  later.registers.Write(0x0C, 0x80000000 | 0x40000000, 4);  // a quarter nanosecond less per tick
  later.clock.AdvanceTo(16000);
  EXPECT_EQ(later.time.SystemTime(), 8000u + 8000 - 250);
  later.registers.Read(0x08, 4);  // the latch snapshots both words
  EXPECT_EQ(later.registers.Value(0x00), 15750u);
}

TEST(TimeSyncClock, WritesAndAdjustments) {
  Bench two(sim::TimeIncrementFormat::kSignedFraction);
  two.registers.Write(0x00, 0x10, 4);
  two.registers.Write(0x04, 0x1, 4);
  EXPECT_EQ(two.time.SystemTime(), 0x100000010u);
  two.registers.Write(0x10, 0x10, 4);
  two.registers.Write(0x14, 0x80000000, 4);  // minus 16, applied with the high word
  EXPECT_EQ(two.time.SystemTime(), 0x100000000u);

  Bench one(sim::TimeIncrementFormat::kSignedFraction, sim::TimeAdjustFormat::kOneWord);
  one.registers.Write(0x10, 1000, 4);
  EXPECT_EQ(one.time.SystemTime(), 1000u);
  one.registers.Write(0x10, 0x80000000 | 400, 4);
  EXPECT_EQ(one.time.SystemTime(), 600u);
}

TEST(TimeSyncClock, StampsLatchOnlyOn1588FramesUntilReleased) {
  Bench b(sim::TimeIncrementFormat::kSignedFraction);
  b.time.Transmitted(Frame(0x88F7));
  EXPECT_EQ(b.registers.Value(0x18) & 1, 0u) << "not enabled";
  b.registers.Write(0x18, 0x10, 4);
  b.registers.Write(0x24, 0x10, 4);
  b.time.Transmitted(Frame(0x0800));
  EXPECT_EQ(b.registers.Value(0x18) & 1, 0u) << "not a 1588 frame";
  b.clock.AdvanceTo(800);
  b.time.Transmitted(Frame(0x88F7));
  b.clock.AdvanceTo(1600);
  b.time.Transmitted(Frame(0x88F7));  // held: the first stamp stays
  b.time.Received(Frame(0x88F7, true));
  EXPECT_EQ(b.registers.Value(0x18), 0x11u);
  b.registers.Write(0x18, 0x10, 4);
  EXPECT_EQ(b.registers.Value(0x18), 0x11u) << "a write keeps the valid bit";
  EXPECT_EQ(b.registers.Value(0x24), 0x11u);
  EXPECT_EQ(b.registers.Value(0x30), 0x12340003u);
  EXPECT_EQ(b.Read64(0x1C, 0x20), 800u);
  EXPECT_EQ(b.registers.Value(0x18), 0x10u) << "reading the high word released it";
  EXPECT_EQ(b.Read64(0x28, 0x2C), 1600u);
  EXPECT_EQ(b.registers.Value(0x24), 0x10u);
  b.time.Received(std::vector<std::uint8_t>(8, 0));  // too short to carry a type: ignored
  EXPECT_EQ(b.registers.Value(0x24), 0x10u);
}

TEST(TimeSyncClock, TargetDisarmsWhenReached) {
  Bench b(sim::TimeIncrementFormat::kSignedFraction);
  b.registers.Write(0x38, 1000, 4);
  b.registers.Write(0x34, 1, 4);
  b.clock.AdvanceTo(500);
  EXPECT_EQ(b.registers.Read(0x34, 4) & 1, 1u);
  b.clock.AdvanceTo(1000);
  EXPECT_EQ(b.registers.Read(0x34, 4) & 1, 0u);
}

// A family with no comparator (nor latch, nor attributes) hooks only the
// registers it has: the word where a comparator would sit stays storage.
TEST(TimeSyncClock, FamilyWithoutTargetComparator) {
  sim::TimeSyncRegisters registers = kRegisters;
  registers.system_latch.reset();
  registers.rx_attributes.reset();
  registers.aux_control.reset();
  registers.target_low.reset();
  registers.target_high.reset();
  sim::Clock clock;
  sim::RegisterFile file{clock, 0x40, Rows()};
  sim::TimeSyncClock time(clock, file,
                          {.registers = registers, .adjust = sim::TimeAdjustFormat::kOneWord, .tick_ns = 8});
  file.Write(0x0C, 0x01000010, 4);  // 16 every 8 ns tick
  file.Write(0x38, 100, 4);
  file.Write(0x34, 1, 4);
  clock.AdvanceTo(800);
  EXPECT_EQ(file.Read(0x34, 4), 1u);
  file.Write(0x10, 0x80000000 | 600, 4);  // one word: minus 600
  EXPECT_EQ(time.SystemTime(), 1000u);
  file.Write(0x24, 0x10, 4);
  time.Received(Frame(0x88F7));
  EXPECT_EQ(file.Value(0x30), 0u) << "no attributes to fill";
  EXPECT_EQ(file.Read(0x28, 4), 1000u);
}

}  // namespace
