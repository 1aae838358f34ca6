// The 40-gigabit module's IEEE 1588 operations: the enable and disable
// sequences, the feature switch that runs them, a looped-back 1588 frame
// whose stamps read, the arithmetic of the adjustment, the increment and
// the clock period on untrusted values (a table on the time slots, the
// clock stopped), the transmit latches by their status bits, and stuck
// latches that never answer a stale stamp.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_time_sync.h"
#include "hwl.h"
#include "hwl_features.h"
#include "support/lan40g_controller.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint64_t kTop = ~std::uint64_t{0};
constexpr std::uint64_t kIncrementMax = 0x3FFFFFFFFF;

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t High(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

struct Access {
  bool write;
  std::uint32_t offset;
  std::uint32_t value;  // of writes; 0 for reads
  bool operator==(const Access&) const = default;
};
void PrintTo(const Access& a, std::ostream* os) {
  *os << (a.write ? "W(0x" : "R(0x") << std::hex << a.offset;
  if (a.write) *os << ", 0x" << a.value;
  *os << ")";
}
Access W(std::uint32_t offset, std::uint32_t value) { return {true, offset, value}; }
Access R(std::uint32_t offset) { return {false, offset, 0}; }

// A 1588 event frame (EtherType 0x88F7) to everyone.
std::vector<std::uint8_t> PtpFrame() {
  std::vector<std::uint8_t> frame(60, 0);
  for (std::size_t i = 0; i < 6; ++i) frame[i] = 0xFF;
  frame[6] = 0x02;
  frame[12] = 0x88;
  frame[13] = 0xF7;
  return frame;
}

class Lan40gTimeSync : public Lan40gControllerTest {
 protected:
  // A controller whose clock stands still (increment 0) unless asked.
  void Start(std::uint64_t increment = 0, std::uint32_t flags = kToolsFlags) {
    Fit(kPhysicalFunction, {}, sim::Lan40gTimings{.time_increment = increment});
    Open(flags);
    nic_->registers.log.logging = true;
    nic_->registers.log.clear();
  }
  // The accesses of the clock's registers since the last call, the log emptied.
  std::vector<Access> TakeAccesses() {
    std::vector<Access> accesses;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.offset >= 0x1E4000 || (a.offset >= 0x85000 && a.offset < 0x85200)) {
        accesses.push_back({a.write, a.offset, a.write ? static_cast<std::uint32_t>(a.value) : 0});
      }
    }
    nic_->registers.log.clear();
    return accesses;
  }
  std::vector<Access> TakeWrites() {
    std::vector<Access> writes;
    for (const Access& a : TakeAccesses()) {
      if (a.write) writes.push_back(a);
    }
    return writes;
  }
  void SetPeriod(std::uint64_t mantissa, std::int32_t exponent) {
    ASSERT_EQ(HwlSetTimeSyncPeriod(adapter_, {.Mantissa = mantissa, .Exponent = exponent, .Reserved = 0}), HWL_SUCCESS);
  }
  HwlScaledTime Period() {
    HwlScaledTime period{};
    EXPECT_EQ(HwlGetTimeSyncPeriod(adapter_, &period), HWL_SUCCESS);
    return period;
  }
  void SetIncrement(std::uint32_t low, std::uint32_t high) {
    nic_->registers.Set(sim::lan40g::kTimeIncrementLow, low);
    nic_->registers.Set(sim::lan40g::kTimeIncrementHigh, high);
  }
  void LatchTx() { nic_->time_sync().Transmitted(PtpFrame()); }
  void LatchRx() { nic_->time_sync().Received(PtpFrame()); }
  void EnableStamps() {
    nic_->registers.Set(sim::lan40g::kRxStampEnable, sim::lan40g::kStampEnable);
    nic_->registers.Set(sim::lan40g::kTxStampEnable, sim::lan40g::kStampEnable);
  }
};

// Enabling sets bit 31 of the receive enable, then of the transmit one,
// keeping their other bits; disabling clears both and reads the latched
// stamps out, so they are free again. A reset first puts the default clock
// period back. Every road answers 0.
TEST_F(Lan40gTimeSync, EnableAndDisableSequences) {
  Start();
  nic_->registers.Set(sim::lan40g::kRxStampEnable, 0x5);
  nic_->registers.Set(sim::lan40g::kTxStampEnable, 0x6);
  (void)TakeAccesses();
  EXPECT_EQ(_HwlLan40gEnableTimeSync(adapter_, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(TakeAccesses(),
            (std::vector<Access>{R(sim::lan40g::kRxStampEnable), W(sim::lan40g::kRxStampEnable, 0x80000005),
                                 R(sim::lan40g::kTxStampEnable), W(sim::lan40g::kTxStampEnable, 0x80000006)}));

  LatchTx();
  LatchRx();
  SetPeriod(2000, 1);
  EXPECT_EQ(_HwlLan40gEnableTimeSync(adapter_, 0, 0), HWL_SUCCESS);
  // The checks read each latched stamp (the high word releases it) and
  // the status again.
  EXPECT_EQ(TakeAccesses(),
            (std::vector<Access>{
                R(sim::lan40g::kRxStampEnable), W(sim::lan40g::kRxStampEnable, 0x5), R(sim::lan40g::kTxStampEnable),
                W(sim::lan40g::kTxStampEnable, 0x6), R(sim::lan40g::kRxStampStatus), R(sim::lan40g::kRxStampLow),
                R(sim::lan40g::kRxStampHigh), R(sim::lan40g::kRxStampStatus), R(sim::lan40g::kTxStampStatus),
                R(sim::lan40g::TxStampLow(0)), R(sim::lan40g::TxStampHigh(0)), R(sim::lan40g::kTxStampStatus)}));
  EXPECT_EQ(Register(sim::lan40g::kRxStampStatus), 0u) << "read out";
  EXPECT_EQ(Register(sim::lan40g::kTxStampStatus), 0u);
  EXPECT_EQ(Period().Mantissa, 2000u) << "no reset asked";

  EXPECT_EQ(_HwlLan40gEnableTimeSync(adapter_, 1, 1), HWL_SUCCESS);
  EXPECT_EQ(Period().Mantissa, 1600u);
  EXPECT_EQ(Period().Exponent, 1);
  EXPECT_EQ(Register(sim::lan40g::kRxStampEnable) & sim::lan40g::kStampEnable, sim::lan40g::kStampEnable);
  EXPECT_EQ(Register(sim::lan40g::kTxStampEnable) & sim::lan40g::kStampEnable, sim::lan40g::kStampEnable);
}

// The feature switch: 0x10000 on sets bit 31 of the receive enable, then
// of the transmit one; off clears both and reads the latched stamps out.
TEST_F(Lan40gTimeSync, TheTimeSyncFeatureSwitchesStamping) {
  Start(0, kLanFlags);  // the open that owns the LAN function offers the feature
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, 0x10000), HWL_SUCCESS);
  EXPECT_EQ(TakeWrites(), (std::vector<Access>{W(sim::lan40g::kRxStampEnable, sim::lan40g::kStampEnable),
                                               W(sim::lan40g::kTxStampEnable, sim::lan40g::kStampEnable)}));
  LatchTx();
  LatchRx();
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(TakeWrites(), (std::vector<Access>{W(sim::lan40g::kRxStampEnable, 0), W(sim::lan40g::kTxStampEnable, 0)}));
  EXPECT_EQ(Register(sim::lan40g::kRxStampStatus), 0u) << "read out";
  EXPECT_EQ(Register(sim::lan40g::kTxStampStatus), 0u);
}

// Owned and started, in MAC loopback with stamping on, the adapter sends a
// 1588 frame to itself: both stamps read, the same time, once.
TEST_F(Lan40gTimeSync, ALoopedFramesStampsRead) {
  Start(3, kLanFlags);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  std::uint32_t mac = 0;
  ASSERT_EQ(HwlReadMacRegister32(adapter_, sim::lan40g::kMacConfig, &mac), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, sim::lan40g::kMacConfig,
                                  (mac | sim::lan40g::kMacLoopback) & ~sim::lan40g::kMacLoopbackOff),
            HWL_SUCCESS);
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, HwlGetEnabledFeatures(adapter_) | 0x10000), HWL_SUCCESS);
  std::uint64_t before = 0;
  ASSERT_EQ(HwlGetSystemTime(adapter_, &before), HWL_SUCCESS);

  std::vector<std::uint8_t> frame = PtpFrame();
  ASSERT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), static_cast<std::uint32_t>(frame.size()), 100, nullptr),
            HWL_SUCCESS);
  std::vector<std::uint8_t> back(128);
  auto length = static_cast<std::uint32_t>(back.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter_, back.data(), &length, &flags), HWL_SUCCESS);
  EXPECT_EQ(length, frame.size());

  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &sent), HWL_SUCCESS);
  EXPECT_EQ(HwlReadRxTimestamp(adapter_, &received), HWL_SUCCESS);
  EXPECT_GE(sent, before) << "the clock runs at 3 ns every 3 ns";
  EXPECT_EQ(received, sent) << "looped at the MAC at once";
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &sent), status::kNoTimestampFound) << "read out";
  EXPECT_EQ(HwlReadRxTimestamp(adapter_, &received), status::kNoTimestampFound);
}

// The arithmetic through the time slots on untrusted values, the clock
// stopped at a known time with a known increment and a known configured
// period (exponent 1): what each call writes to the clock's registers, and
// its answer.
TEST_F(Lan40gTimeSync, TimeArithmeticOnTheSlots) {
  enum class Slot { kAdjust, kIncrement, kPeriod };
  struct Call {
    Slot slot;
    std::uint64_t first;   // the delta, the divisor, the period's value
    std::uint64_t second;  // the amount, the period's exponent
  };
  struct Case {
    const char* name;
    std::uint64_t time;
    std::uint64_t increment;  // 0x1E4040, and 0x1E4060 from bit 32 (all 32 bits of it)
    std::uint64_t period;
    Call call;
    HWL_STATUS status;
    std::vector<Access> writes;
  };
  constexpr std::uint64_t T = 0x123400000000;
  const auto minus = [](std::uint64_t magnitude) { return std::uint64_t{0} - magnitude; };
  const auto adjust = [](std::uint64_t delta) { return Call{Slot::kAdjust, delta, 0}; };
  const auto increment = [](std::uint64_t divisor, std::uint64_t amount) {
    return Call{Slot::kIncrement, divisor, amount};
  };
  const auto period = [](std::uint64_t value, std::uint64_t exponent) { return Call{Slot::kPeriod, value, exponent}; };
  const auto increment_writes = [](std::uint64_t value) {
    return std::vector<Access>{W(sim::lan40g::kTimeIncrementLow, Low(value)),
                               W(sim::lan40g::kTimeIncrementHigh, High(value))};
  };
  const auto time_writes = [](std::uint64_t value) {
    return std::vector<Access>{W(sim::lan40g::kSystemTimeLow, Low(value)),
                               W(sim::lan40g::kSystemTimeHigh, High(value))};
  };
  const Case kCases[] = {
      // The adjustment: within 31 bits one word, the sign in bit 31; beyond, the time rewritten.
      {"adjust -5", T, 3, 1600, adjust(minus(5)), 0, {W(sim::lan40g::kTimeAdjust, 0x80000005)}},
      {"adjust 0 writes nothing", T, 3, 1600, adjust(0), 0, {}},
      {"adjust +0x7FFFFFFF, one word", T, 3, 1600, adjust(0x7FFFFFFF), 0, {W(sim::lan40g::kTimeAdjust, 0x7FFFFFFF)}},
      {"adjust -0x7FFFFFFF, one word",
       T,
       3,
       1600,
       adjust(minus(0x7FFFFFFF)),
       0,
       {W(sim::lan40g::kTimeAdjust, 0xFFFFFFFF)}},
      {"adjust +0x80000000 rewrites the time", T, 3, 1600, adjust(0x80000000), 0, time_writes(T + 0x80000000)},
      {"adjust -0x80000000 rewrites the time", T, 3, 1600, adjust(minus(0x80000000)), 0, time_writes(T - 0x80000000)},
      {"the most negative delta stops the time at 0", 5, 3, 1600, adjust(minus(kTop / 2 + 1)), 0, time_writes(0)},
      {"past the top the time stops there", kTop - 10, 3, 1600, adjust(1ull << 40), 0, time_writes(kTop)},

      // The increment grows by amount / divisor, capped at 1.5 x the period and at its 38 bits.
      {"increment: divisor 0 writes nothing", T, 3, 1600, increment(0, 100), 0, {}},
      {"increment 3 + 100 / 1", T, 3, 1600, increment(1, 100), 0, increment_writes(103)},
      {"increment 3 + 4796 / 2 capped at 2400", T, 3, 1600, increment(2, 4796), 0, increment_writes(2400)},
      {"increment 3 + 4793 / 2 just under the cap", T, 3, 1600, increment(2, 4793), 0, increment_writes(2399)},
      {"the high register's bits past 5 are not the increment's", T, 0xFFFFFFC000000003, 1600, increment(1, 1), 0,
       increment_writes(4)},
      {"a sum past 64 bits saturates, then takes the field's 38", T, kIncrementMax, kTop, increment(1, kTop), 0,
       increment_writes(kIncrementMax)},

      // The period: within configured -/+ configured / 2, bounds included, v x 2 / 1000 is the increment.
      {"period (1600, 1)", T, 0, 1600, period(1600, 1), 0, increment_writes(3)},
      {"period (800, 1), the lower bound", T, 0, 1600, period(800, 1), 0, increment_writes(1)},
      {"period (2400, 1), the upper bound", T, 0, 1600, period(2400, 1), 0, increment_writes(4)},
      {"period (799, 1) is too short", T, 0, 1600, period(799, 1), 1, {}},
      {"period (2401, 1) is too long", T, 0, 1600, period(2401, 1), 1, {}},
      {"period (2, 2) is (2000, 1)", T, 0, 1600, period(2, 2), 0, increment_writes(4)},
      {"period (1600000, 0): another exponent", T, 0, 1600, period(1600000, 0), 1, {}},
      // 18446744073709553 x 1000 wraps 64 bits to 1384, inside the window.
      {"period too large to normalise", T, 0, 1600, period(18446744073709553, 2), 1, {}},
      {"period at the top of a huge configured one: the field's 38 bits", T, 0, kTop, period(kTop, 1), 0,
       increment_writes(kIncrementMax)},
  };
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetPeriod(c.period, 1);
    SetIncrement(Low(c.increment), High(c.increment));
    nic_->time_sync().SetTime(c.time);
    (void)TakeAccesses();
    const std::uint64_t first = c.call.first;
    const std::uint64_t second = c.call.second;
    HWL_STATUS status = 0;
    switch (c.call.slot) {
      case Slot::kAdjust:
        status = HwlAdjustSystemTime(adapter_, Low(first), High(first));
        break;
      case Slot::kIncrement:
        status = HwlSetTimeIncrement(adapter_, Low(first), High(first), Low(second), High(second));
        break;
      case Slot::kPeriod:
        status = HwlSetTimeResolution(adapter_, Low(first), High(first), Low(second), 0);
        break;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(TakeWrites(), c.writes);
  }
}

// The transmit status names the latches to read, 0 to 3 in turn, low word
// first; the highest one read is the answer. Nothing latched, either way:
// "No timestamp found" with 0 out.
TEST_F(Lan40gTimeSync, StampsByTheirStatusBits) {
  Start();
  for (std::uint32_t n = 0; n < sim::lan40g::kTxLatches; ++n) {
    nic_->registers.Set(sim::lan40g::TxStampLow(n), 0x100 + n);
    nic_->registers.Set(sim::lan40g::TxStampHigh(n), 0x10 + n);
  }
  nic_->registers.Set(sim::lan40g::kTxStampStatus, 0x5);
  std::uint64_t stamp = 0;
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), HWL_SUCCESS);
  EXPECT_EQ(stamp, 0x0000001200000102u) << "latch 2's";
  const std::vector<Access> accesses = TakeAccesses();
  ASSERT_GE(accesses.size(), 5u);
  EXPECT_EQ(std::vector<Access>(accesses.begin(), accesses.begin() + 5),
            (std::vector<Access>{R(sim::lan40g::kTxStampStatus), R(sim::lan40g::TxStampLow(0)),
                                 R(sim::lan40g::TxStampHigh(0)), R(sim::lan40g::TxStampLow(2)),
                                 R(sim::lan40g::TxStampHigh(2))}));
  EXPECT_EQ(Register(sim::lan40g::kTxStampStatus), 0u) << "both read out";

  stamp = 0xDEAD;
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), status::kNoTimestampFound);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(HwlIsTxTimestampValid(adapter_), status::kNoTimestampFound);
  stamp = 0xDEAD;
  EXPECT_EQ(HwlReadRxTimestamp(adapter_, &stamp), status::kNoTimestampFound);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(HwlIsRxTimestampValid(adapter_), status::kNoTimestampFound);

  nic_->registers.Set(sim::lan40g::kRxStampStatus, sim::lan40g::kRxStampValid);
  nic_->registers.Set(sim::lan40g::kRxStampLow, 0x55);
  nic_->registers.Set(sim::lan40g::kRxStampHigh, 0x66);
  EXPECT_EQ(HwlReadRxTimestamp(adapter_, &stamp), HWL_SUCCESS);
  EXPECT_EQ(stamp, 0x0000006600000055u);
  EXPECT_EQ(Register(sim::lan40g::kRxStampStatus), 0u);
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, nullptr), status::kNoTimestampFound) << "no output asked: no fault";
}

// A latch that never lets go keeps its status bit and its value: it is not
// a new stamp, so it answers "No timestamp found", never the stale value,
// while a fresh latch beside it still answers.
TEST_F(Lan40gTimeSync, StuckLatchesAnswerNoTimestamp) {
  Start(3);
  EnableStamps();
  nic_->time_sync().faults = {.stuck_tx = 0x5, .stuck_rx = true};
  machine_.clock.AdvanceTo(machine_.clock.Now() + 300);
  LatchTx();  // latch 0, stuck
  LatchRx();
  std::uint64_t stamp = 0xDEAD;
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), status::kNoTimestampFound);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(HwlIsTxTimestampValid(adapter_), status::kNoTimestampFound);
  stamp = 0xDEAD;
  EXPECT_EQ(HwlReadRxTimestamp(adapter_, &stamp), status::kNoTimestampFound);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(HwlIsRxTimestampValid(adapter_), status::kNoTimestampFound);

  machine_.clock.AdvanceTo(machine_.clock.Now() + 300);
  LatchTx();  // latch 1, fresh
  const std::uint64_t fresh = nic_->time_sync().SystemTime();
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), HWL_SUCCESS);
  EXPECT_EQ(stamp, fresh) << "latch 1's; latch 0 is stale";
  machine_.clock.AdvanceTo(machine_.clock.Now() + 300);
  LatchTx();  // latch 1 again
  const std::uint64_t second = nic_->time_sync().SystemTime();
  machine_.clock.AdvanceTo(machine_.clock.Now() + 300);
  LatchTx();  // latch 2, stuck
  ASSERT_EQ(Register(sim::lan40g::kTxStampStatus), 0x7u);
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), HWL_SUCCESS);
  EXPECT_EQ(stamp, second) << "latch 1's, not the stale latch 2 above it";
}

}  // namespace
}  // namespace lan40g_test
