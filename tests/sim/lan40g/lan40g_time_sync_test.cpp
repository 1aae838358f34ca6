// The 40-gigabit model's IEEE 1588 clock on its registers: the time at the
// increment's pace, the one-word adjustment, the enables, the receive stamp
// and the four transmit latches behind their status bits, stuck latches,
// resets, and the kind's `time` key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lan40g/lan40g_description.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"

namespace {

using lan40g_sim_test::ExpectRefusedKeys;
using lan40g_sim_test::Lan40gEntry;
using lan40g_sim_test::RefusedKeys;

using sim::Lan40g;

// A 1588 frame (EtherType 0x88F7) to everyone.
std::vector<std::uint8_t> PtpFrame() {
  std::vector<std::uint8_t> frame(60, 0);
  for (int i = 0; i < 6; ++i) frame[i] = 0xFF;
  frame[12] = 0x88;
  frame[13] = 0xF7;
  return frame;
}

class SimLan40gTimeSync : public testing::Test {
 protected:
  void SetUp() override { nic_.SetLogging(false); }

  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic_.registers.Write(offset, value, 4); }
  std::uint64_t Read64(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t l = Read(low);
    return std::uint64_t{Read(high)} << 32 | l;
  }
  std::uint64_t Time() { return Read64(sim::lan40g::kSystemTimeLow, sim::lan40g::kSystemTimeHigh); }
  void WaitUntil(std::uint64_t ns) { clock_.AdvanceTo(ns); }

  sim::Clock clock_;
  Lan40g nic_{clock_};
};

// Out of reset the increment is 3: the time keeps the virtual clock's pace.
// A 38-bit increment changes the pace from then on; an adjustment applies
// once per write; a reset puts the increment back and keeps the time.
TEST_F(SimLan40gTimeSync, TheTimeRunsAtTheIncrementAndAdjustsOnce) {
  EXPECT_EQ(Read(sim::lan40g::kTimeIncrementLow), 3u);
  WaitUntil(3000);
  EXPECT_EQ(Time(), 3000u);
  Write(sim::lan40g::kTimeIncrementHigh, 1);
  Write(sim::lan40g::kTimeIncrementLow, 0);
  WaitUntil(3003);
  EXPECT_EQ(Time(), 3000 + (std::uint64_t{1} << 32)) << "the high register's bits are bits 32-37";
  Write(sim::lan40g::kTimeIncrementHigh, 0);
  Write(sim::lan40g::kTimeIncrementLow, 6);
  Write(sim::lan40g::kTimeAdjust, 0x80000000 | 1000);
  EXPECT_EQ(Time(), 2000 + (std::uint64_t{1} << 32)) << "applied once";
  WaitUntil(3006);
  EXPECT_EQ(Time(), 2006 + (std::uint64_t{1} << 32));
  Write(sim::lan40g::kSystemTimeHigh, 0);
  Write(sim::lan40g::kSystemTimeLow, 500);
  Write(sim::lan40g::kTimeAdjust, 0x7FFFFFFF);
  EXPECT_EQ(Time(), 500u + 0x7FFFFFFF);

  Write(sim::lan40g::kResetTrigger, sim::lan40g::kGlobalReset);
  EXPECT_EQ(Read(sim::lan40g::kTimeIncrementLow), 3u);
  WaitUntil(3009);
  EXPECT_EQ(Time(), 500u + 0x7FFFFFFF + 3) << "the time does not go back";
}

// A 1588 frame latches while bit 31 of its direction's enable is set: the
// receive stamp with bit 4 of its status, transmit stamps into the first
// free of four latches (0x850C0 + 32n / 0x85040 + 32n) with bit n; reading
// a high word releases that stamp, and a reset every one.
TEST_F(SimLan40gTimeSync, StampsLatchBehindTheirEnablesAndStatusBits) {
  nic_.time_sync().Transmitted(PtpFrame());
  nic_.time_sync().Received(PtpFrame());
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0u);
  EXPECT_EQ(Read(sim::lan40g::kRxStampStatus), 0u);
  Write(sim::lan40g::kRxStampEnable, sim::lan40g::kStampEnable);
  Write(sim::lan40g::kTxStampEnable, sim::lan40g::kStampEnable);
  for (const std::uint64_t ns : {300, 600, 900}) {
    WaitUntil(ns);
    nic_.time_sync().Transmitted(PtpFrame());
  }
  nic_.time_sync().Received(PtpFrame());
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0x7u);
  EXPECT_EQ(Read(sim::lan40g::kRxStampStatus), sim::lan40g::kRxStampValid);
  EXPECT_EQ(Read64(sim::lan40g::TxStampLow(2), sim::lan40g::TxStampHigh(2)), 900u);
  EXPECT_EQ(Read64(sim::lan40g::TxStampLow(0), sim::lan40g::TxStampHigh(0)), 300u);
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0x2u);
  EXPECT_EQ(Read64(sim::lan40g::kRxStampLow, sim::lan40g::kRxStampHigh), 900u);
  EXPECT_EQ(Read(sim::lan40g::kRxStampStatus), 0u);
  WaitUntil(1200);
  nic_.time_sync().Transmitted(PtpFrame());
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0x3u) << "latch 0 was the first free";
  EXPECT_EQ(Read64(sim::lan40g::TxStampLow(0), sim::lan40g::TxStampHigh(0)), 1200u);

  Write(sim::lan40g::kResetTrigger, sim::lan40g::kCoreReset);
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0u);
  EXPECT_EQ(Read(sim::lan40g::kTxStampEnable), 0u) << "stamping is off after a reset";
}

// A stuck latch keeps its first stamp and its status bit whatever reads it.
TEST_F(SimLan40gTimeSync, AStuckLatchNeverLetsGo) {
  nic_.time_sync().faults = {.stuck_tx = 0x4, .stuck_rx = true};
  Write(sim::lan40g::kRxStampEnable, sim::lan40g::kStampEnable);
  Write(sim::lan40g::kTxStampEnable, sim::lan40g::kStampEnable);
  for (const std::uint64_t ns : {300, 600, 900}) {
    WaitUntil(ns);
    nic_.time_sync().Transmitted(PtpFrame());
    nic_.time_sync().Received(PtpFrame());
  }
  for (std::uint32_t n = 0; n < 3; ++n) (void)Read(sim::lan40g::TxStampHigh(n));
  (void)Read(sim::lan40g::kRxStampHigh);
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0x4u);
  EXPECT_EQ(Read(sim::lan40g::kRxStampStatus), sim::lan40g::kRxStampValid);
  WaitUntil(1200);
  nic_.time_sync().Transmitted(PtpFrame());
  nic_.time_sync().Received(PtpFrame());
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0x5u) << "the next frame took latch 0";
  EXPECT_EQ(Read64(sim::lan40g::TxStampLow(2), sim::lan40g::TxStampHigh(2)), 900u);
  EXPECT_EQ(Read64(sim::lan40g::kRxStampLow, sim::lan40g::kRxStampHigh), 300u);
}

// `time` gives the clock's start and increment and sticks every latch.
TEST(SimLan40gTimeSyncKind, TimeKey) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                Lan40gEntry(2, 0, "time = {start = 0x100000000, increment = 0x1000000006, stuck = true}\n"), "m.toml"),
            "");
  Lan40g& nic = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 0));
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kTimeIncrementLow, 4), 6u);
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kTimeIncrementHigh, 4), 0x10u);
  EXPECT_EQ(nic.time_sync().SystemTime(), 0x100000000u);
  EXPECT_EQ(nic.time_sync().faults.stuck_tx, 0xFu);
  EXPECT_TRUE(nic.time_sync().faults.stuck_rx);

  const RefusedKeys kCases[] = {
      {"time = {increment = 0x4000000000}\n", "adapter[0].time.increment"},
      {"time = {start = -1}\n", "adapter[0].time.start"},
      {"time = {stuck = 1}\n", "adapter[0].time.stuck"},
      {"time = {tick_ns = 8}\n", "'adapter[0].time.tick_ns': unknown key"},
  };
  ExpectRefusedKeys(kCases);
}

}  // namespace
