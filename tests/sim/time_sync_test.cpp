// The generic IEEE 1588 clock on small families of its own: time in each
// increment format, writes and adjustments, stamps latching on 1588 frames
// only and released by their high word, several transmit latches behind a
// status register, stuck latches, and the target comparator.
#include "sim/devices/blocks/time_sync/time_sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Registers a word apart from 0: time 0/4, latch 8, increment 0xC, adjust
// 0x10/0x14, transmit 0x18-0x20, receive 0x24-0x2C, attributes 0x30,
// auxiliary control 0x34, target 0x38/0x3C.
constexpr sim::TimeSyncRegisters kTimeSyncRegisters{.system_low = 0x00,
                                                    .system_high = 0x04,
                                                    .system_latch = 0x08,
                                                    .increment = 0x0C,
                                                    .adjust_low = 0x10,
                                                    .adjust_high = 0x14,
                                                    .tx_control = 0x18,
                                                    .tx_low = 0x1C,
                                                    .tx_high = 0x20,
                                                    .rx_control = 0x24,
                                                    .rx_low = 0x28,
                                                    .rx_high = 0x2C,
                                                    .rx_attributes = 0x30,
                                                    .aux_control = 0x34,
                                                    .target_low = 0x38,
                                                    .target_high = 0x3C};

std::vector<sim::Register> Rows() {
  std::vector<sim::Register> rows;
  for (std::uint32_t offset = 0; offset <= 0x3C; offset += 4) rows.push_back({.name = "T", .offset = offset, .width = 4});
  return rows;
}

std::vector<std::uint8_t> TypedFrame(std::uint16_t type, bool tagged = false) {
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

struct TimeSyncBench {
  explicit TimeSyncBench(sim::TimeIncrementFormat format,
                         sim::TimeAdjustFormat adjust = sim::TimeAdjustFormat::kTwoWords)
      : time(clock, registers, {.registers = kTimeSyncRegisters, .increment = format, .adjust = adjust, .tick_ns = 8}) {
  }
  std::uint64_t Read64(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t l = registers.Read(low, 4);
    return registers.Read(high, 4) << 32 | l;
  }
  sim::Clock clock;
  sim::RegisterFile registers{clock, 0x40, Rows()};
  sim::TimeSyncClock time;
};

TEST(TimeSyncClock, AdvancesByEitherIncrementFormat) {
  TimeSyncBench early(sim::TimeIncrementFormat::kPeriodAndIncrement);
  early.registers.Write(0x0C, 0x02000005, 4);  // 5 every two 8 ns ticks
  early.clock.AdvanceTo(1600);
  EXPECT_EQ(early.Read64(0x00, 0x04), 500u);
  early.registers.Write(0x0C, 0, 4);  // period 0 stops it
  early.clock.AdvanceTo(3200);
  EXPECT_EQ(early.Read64(0x00, 0x04), 500u);

  TimeSyncBench later(sim::TimeIncrementFormat::kSignedFraction);
  later.clock.AdvanceTo(8000);
  EXPECT_EQ(later.time.SystemTime(), 8000u) << "nanoseconds at the nominal rate";
  later.registers.Write(0x0C, 0x80000000 | 0x40000000, 4);  // a quarter nanosecond less per tick
  later.clock.AdvanceTo(16000);
  EXPECT_EQ(later.time.SystemTime(), 8000u + 8000 - 250);
  later.registers.Read(0x08, 4);  // the latch snapshots both words
  EXPECT_EQ(later.registers.Value(0x00), 15750u);
}

TEST(TimeSyncClock, WritesAndAdjustments) {
  TimeSyncBench two(sim::TimeIncrementFormat::kSignedFraction);
  two.registers.Write(0x00, 0x10, 4);
  two.registers.Write(0x04, 0x1, 4);
  EXPECT_EQ(two.time.SystemTime(), 0x100000010u);
  two.registers.Write(0x10, 0x10, 4);
  two.registers.Write(0x14, 0x80000000, 4);  // minus 16, applied with the high word
  EXPECT_EQ(two.time.SystemTime(), 0x100000000u);

  TimeSyncBench one(sim::TimeIncrementFormat::kSignedFraction, sim::TimeAdjustFormat::kOneWord);
  one.registers.Write(0x10, 1000, 4);
  EXPECT_EQ(one.time.SystemTime(), 1000u);
  one.registers.Write(0x10, 0x80000000 | 400, 4);
  EXPECT_EQ(one.time.SystemTime(), 600u);
}

TEST(TimeSyncClock, StampsLatchOnlyOn1588FramesUntilReleased) {
  TimeSyncBench b(sim::TimeIncrementFormat::kSignedFraction);
  b.time.Transmitted(TypedFrame(0x88F7));
  EXPECT_EQ(b.registers.Value(0x18) & 1, 0u) << "not enabled";
  b.registers.Write(0x18, 0x10, 4);
  b.registers.Write(0x24, 0x10, 4);
  b.time.Transmitted(TypedFrame(0x0800));
  EXPECT_EQ(b.registers.Value(0x18) & 1, 0u) << "not a 1588 frame";
  b.clock.AdvanceTo(800);
  b.time.Transmitted(TypedFrame(0x88F7));
  b.clock.AdvanceTo(1600);
  b.time.Transmitted(TypedFrame(0x88F7));  // held: the first stamp stays
  b.time.Received(TypedFrame(0x88F7, true));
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
  TimeSyncBench b(sim::TimeIncrementFormat::kSignedFraction);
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
  sim::TimeSyncRegisters registers = kTimeSyncRegisters;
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
  time.Received(TypedFrame(0x88F7));
  EXPECT_EQ(file.Value(0x30), 0u) << "no attributes to fill";
  EXPECT_EQ(file.Read(0x28, 4), 1000u);
}

// A family with the enables in registers of their own (bit 31), status
// registers of valid bits (receive bit 4, transmit latch n bit n), four
// transmit latches 8 bytes apart, a 38-bit increment over two registers
// and a one-word adjustment of 31 bits: time 0/4, increment 0xC (low) and
// 0x40 (bits 0-5 high), adjust 0x10, transmit status 0x18, receive status
// 0x24 with its stamp 0x28/0x2C, latch n 0x44 + 8n / 0x48 + 8n, enables
// 0x64 (transmit) and 0x68 (receive).
constexpr std::uint32_t kTxStatus = 0x18, kRxStatus = 0x24, kTxEnable = 0x64, kRxEnable = 0x68;
constexpr std::uint32_t kOn = 0x80000000;
constexpr std::uint32_t LatchLow(std::uint32_t n) { return 0x44 + 8 * n; }
constexpr std::uint32_t LatchHigh(std::uint32_t n) { return 0x48 + 8 * n; }

struct LatchBench {
  LatchBench()
      : time(clock, registers,
             {.registers = {.system_low = 0x00, .system_high = 0x04, .system_latch = std::nullopt, .increment = 0x0C,
                            .adjust_low = 0x10, .adjust_high = 0x10, .tx_control = kTxStatus, .tx_low = LatchLow(0),
                            .tx_high = LatchHigh(0), .rx_control = kRxStatus, .rx_low = 0x28, .rx_high = 0x2C,
                            .rx_attributes = std::nullopt, .aux_control = std::nullopt, .target_low = std::nullopt,
                            .target_high = std::nullopt, .tx_enable = kTxEnable, .rx_enable = kRxEnable,
                            .increment_high = 0x40},
              .increment = sim::TimeIncrementFormat::kWide,
              .adjust = sim::TimeAdjustFormat::kOneWord,
              .tick_ns = 3,
              .enable_bit = kOn,
              .rx_valid = 0x10,
              .tx_valid = 0x1,
              .tx_latches = 4,
              .tx_latch_stride = 8,
              .one_word_magnitude = 0x7FFFFFFF,
              .increment_high_mask = 0x3F}) {}
  static std::vector<sim::Register> Rows() {
    std::vector<sim::Register> rows;
    for (std::uint32_t offset = 0; offset <= 0x68; offset += 4) rows.push_back({.name = "T", .offset = offset, .width = 4});
    return rows;
  }
  std::uint64_t Read64(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t l = registers.Read(low, 4);
    return registers.Read(high, 4) << 32 | l;
  }
  // A 1588 frame sent at `ns`.
  void SendAt(std::uint64_t ns) {
    clock.AdvanceTo(ns);
    time.Transmitted(TypedFrame(0x88F7));
  }
  sim::Clock clock;
  sim::RegisterFile registers{clock, 0x6C, Rows()};
  sim::TimeSyncClock time;
};

TEST(TimeSyncClock, FramesFillTheFirstFreeTransmitLatch) {
  LatchBench b;
  b.registers.Write(0x0C, 3, 4);  // 3 ns every 3 ns: the time is the virtual clock's
  b.registers.Write(kTxStatus, 0x10, 4);
  b.SendAt(15);
  EXPECT_EQ(b.registers.Value(kTxStatus), 0x10u) << "the enable is bit 31 of its own register";
  b.registers.Write(kTxEnable, kOn, 4);
  for (const std::uint64_t ns : {30, 60, 90, 120, 150}) b.SendAt(ns);
  EXPECT_EQ(b.registers.Value(kTxStatus), 0x1Fu) << "four latched; the fifth frame found none free";
  b.registers.Write(kTxStatus, 0, 4);
  EXPECT_EQ(b.registers.Value(kTxStatus), 0xFu) << "a write keeps the valid bits";
  EXPECT_EQ(b.Read64(LatchLow(1), LatchHigh(1)), 60u);
  EXPECT_EQ(b.registers.Value(kTxStatus), 0xDu) << "reading latch 1's high word released it alone";
  b.SendAt(180);
  EXPECT_EQ(b.registers.Value(kTxStatus), 0xFu);
  EXPECT_EQ(b.Read64(LatchLow(1), LatchHigh(1)), 180u) << "into the first free latch";
  EXPECT_EQ(b.Read64(LatchLow(3), LatchHigh(3)), 120u);
  b.registers.Set(kTxStatus, 0);  // the registers' reset frees every latch
  b.SendAt(210);
  EXPECT_EQ(b.registers.Value(kTxStatus), 0x1u);
  EXPECT_EQ(b.Read64(LatchLow(0), LatchHigh(0)), 210u);

  b.time.Received(TypedFrame(0x88F7));
  EXPECT_EQ(b.registers.Value(kRxStatus), 0u) << "receive not enabled";
  b.registers.Write(kRxEnable, kOn, 4);
  b.time.Received(TypedFrame(0x88F7));
  EXPECT_EQ(b.registers.Value(kRxStatus), 0x10u) << "its valid bit is bit 4";
  EXPECT_EQ(b.Read64(0x28, 0x2C), 210u);
  EXPECT_EQ(b.registers.Value(kRxStatus), 0u);
}

TEST(TimeSyncClock, WideIncrementAndThirtyOneBitAdjustment) {
  LatchBench b;
  b.registers.Write(0x40, 0xC1, 4);  // bits 0-5: 1 above the low word; the rest is not the increment's
  b.clock.AdvanceTo(6);
  EXPECT_EQ(b.time.SystemTime(), 2 * (std::uint64_t{1} << 32));
  b.registers.Write(0x0C, 5, 4);
  b.clock.AdvanceTo(9);
  EXPECT_EQ(b.time.SystemTime(), 3 * (std::uint64_t{1} << 32) + 5);
  b.registers.Write(0x40, 0, 4);
  b.registers.Write(0x10, 0x7FFFFFFF, 4);
  EXPECT_EQ(b.time.SystemTime(), 3 * (std::uint64_t{1} << 32) + 5 + 0x7FFFFFFF) << "all 31 bits, once";
  b.clock.AdvanceTo(12);
  b.registers.Write(0x10, 0x80000000 | 5, 4);
  EXPECT_EQ(b.time.SystemTime(), 3 * (std::uint64_t{1} << 32) + 0x7FFFFFFF + 5);

  // A reset puts the increment back; the clock takes it from there.
  b.registers.Set(0x0C, 1);
  b.time.RegistersReset();
  const std::uint64_t at_reset = b.time.SystemTime();
  b.clock.AdvanceTo(18);
  EXPECT_EQ(b.time.SystemTime(), at_reset + 2);
}

TEST(TimeSyncClock, StuckLatchesKeepTheirFirstStamp) {
  LatchBench b;
  b.registers.Write(0x0C, 3, 4);
  b.registers.Write(kTxEnable, kOn, 4);
  b.registers.Write(kRxEnable, kOn, 4);
  b.time.faults = {.stuck_tx = 0x1, .stuck_rx = true};
  b.SendAt(30);
  b.time.Received(TypedFrame(0x88F7));
  EXPECT_EQ(b.Read64(LatchLow(0), LatchHigh(0)), 30u);
  EXPECT_EQ(b.Read64(0x28, 0x2C), 30u);
  b.SendAt(60);
  b.time.Received(TypedFrame(0x88F7));
  EXPECT_EQ(b.registers.Value(kTxStatus), 0x3u) << "latch 0 held on; the frame went to latch 1";
  EXPECT_EQ(b.Read64(LatchLow(0), LatchHigh(0)), 30u);
  EXPECT_EQ(b.Read64(LatchLow(1), LatchHigh(1)), 60u);
  EXPECT_EQ(b.registers.Value(kTxStatus), 0x1u) << "latch 1 lets go";
  EXPECT_EQ(b.registers.Value(kRxStatus), 0x10u);
  EXPECT_EQ(b.Read64(0x28, 0x2C), 30u) << "the receive stamp never changes";
}

}  // namespace
