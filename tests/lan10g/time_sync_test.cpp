// The 10-gigabit module's IEEE 1588 operations on velnik and orvik (and
// dorran, which has none): the set-up's enable and disable sequences, the
// increment from the configured period, the increment's steering and the
// time's adjustment with untrusted values, the two stamp units and the
// time-sync test.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_time_sync.h"
#include "hwl.h"
#include "hwl_features.h"
#include "sim/devices/blocks/time_sync/time_sync.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kTxControl = 0x8C00, kTxLow = 0x8C04, kTxHigh = 0x8C08;
constexpr std::uint32_t kRxControl = 0x5188, kRxHigh = 0x51A4;
constexpr std::uint32_t kTimeLow = 0x8C0C, kTimeHigh = 0x8C10, kIncrement = 0x8C14;
constexpr std::uint32_t kAdjustLow = 0x8C18, kAdjustHigh = 0x8C1C, kTimeControl = 0x8C20;
constexpr std::uint32_t kEtherTypeFilter0 = 0x5128, kMessageSelect = 0x5120;
constexpr std::uint32_t kWritten = 0x1000000;  // increment bit 24
constexpr HWL_DEBUG_MASK kTimeSyncTrace = 0x100000;

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t High(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

struct Access {
  bool write;
  std::uint32_t offset;
  std::uint32_t value;  // of writes; 0 for reads
  bool operator==(const Access&) const = default;
};
Access W(std::uint32_t offset, std::uint32_t value) { return {true, offset, value}; }
Access R(std::uint32_t offset) { return {false, offset, 0}; }

// A 1588 event frame to the port's own address.
std::vector<std::uint8_t> PtpFrame() {
  std::vector<std::uint8_t> frame(64, 0);
  frame[12] = 0x88;
  frame[13] = 0xF7;
  frame[14 + 30] = 0x12;  // sequence ID
  frame[14 + 31] = 0x34;
  return frame;
}

class Lan10gTimeSync : public Lan10gControllerTest {
 protected:
  void Start(std::uint16_t device_id) {
    Fit(device_id);
    Open();
    HwlSetDebugMask(kTimeSyncTrace);
    nic_->registers.log.clear();
  }
  std::vector<Access> Accesses() const {
    std::vector<Access> accesses;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      accesses.push_back({a.write, a.offset, a.write ? static_cast<std::uint32_t>(a.value) : 0});
    }
    return accesses;
  }
  std::vector<Access> Writes() const {
    std::vector<Access> writes;
    for (const Access& a : Accesses()) {
      if (a.write) writes.push_back(a);
    }
    return writes;
  }
  void SetPeriod(std::uint64_t mantissa, std::int32_t exponent, std::uint32_t mode = 0) {
    HwlTimeSyncConfiguration record{};
    record.Mode = mode;
    record.Period = {.Mantissa = mantissa, .Exponent = exponent, .Reserved = 0};
    ASSERT_EQ(HwlSetTimeSyncConfiguration(adapter_, &record), HWL_SUCCESS);
  }
  std::uint64_t Time() {
    std::uint64_t time = 0;
    EXPECT_EQ(HwlGetSystemTime(adapter_, &time), HWL_SUCCESS);
    return time;
  }
};

// Enabling stamps both units, sets the increment, the 1588 EtherType
// filter and message kind, then reads the stale latches away; disabling
// clears the enables and reads the latches. Orvik also lets its clock run
// and stops it again.
TEST_F(Lan10gTimeSync, EnableAndDisableSequences) {
  for (const std::uint16_t device : {kVelnik, kOrvik}) {
    SCOPED_TRACE(device);
    const bool orvik = device == kOrvik;
    Start(device);
    if (orvik) nic_->registers.Set(kTimeControl, 0x80000001);
    ASSERT_EQ(_HwlLan10gSetupTimeSync(adapter_, true, true), HWL_SUCCESS);
    std::vector<Access> on = {W(kTxControl, 0x10), W(kRxControl, 0x10), W(kIncrement, kWritten | 16'000'000)};
    if (orvik) on.insert(on.end(), {R(kTimeControl), W(kTimeControl, 0x1)});
    on.insert(on.end(), {W(kEtherTypeFilter0, 0xC00088F7), W(kMessageSelect, 0x100), R(kRxHigh), R(kTxHigh),
                         R(kTxControl), R(kRxControl), R(kRxControl)});
    EXPECT_EQ(Accesses(), on);
    EXPECT_EQ(adapter_->TimeSyncConfiguration.Period.Mantissa, 1u) << "the defaults were set";

    // Mode word 1 stamps every message kind; the record's period stays.
    SetPeriod(1, 2, 1);
    nic_->registers.log.clear();
    ASSERT_EQ(_HwlLan10gSetupTimeSync(adapter_, false, true), HWL_SUCCESS);
    EXPECT_EQ(Writes()[2], W(kIncrement, kWritten | 16));
    EXPECT_EQ(Writes().back(), W(kMessageSelect, 0));

    nic_->registers.Set(kTxControl, 0x13);
    nic_->registers.Set(kRxControl, 0x33);
    nic_->registers.log.clear();
    ASSERT_EQ(_HwlLan10gSetupTimeSync(adapter_, false, false), HWL_SUCCESS);
    std::vector<Access> off = {R(kTxControl), W(kTxControl, 0x3), R(kRxControl), W(kRxControl, 0x23),
                               R(kRxHigh), R(kTxHigh)};
    if (orvik) off.insert(off.end(), {R(kTimeControl), W(kTimeControl, 0x80000001)});
    EXPECT_EQ(Accesses(), off);
  }

  Start(kDorran);
  EXPECT_EQ(_HwlLan10gSetupTimeSync(adapter_, true, true), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(Accesses(), std::vector<Access>{});
  std::uint64_t time = 0;
  EXPECT_EQ(HwlGetSystemTime(adapter_, &time), status::kNotImplemented) << "dorran keeps no clock";
}

// The clock's period (16 at exponent 2) over the configured one gives the
// increment; a period of 0 or one longer than the clock's runs at 1 and
// takes the clock's as the adapter's. Periods so fine that the ratio leaves
// 24 bits, or that scaling them to one exponent leaves 64, saturate the
// field rather than wrap into its neighbours.
TEST_F(Lan10gTimeSync, IncrementFromThePeriod) {
  struct Case {
    std::uint64_t mantissa;
    std::int32_t exponent;
    std::uint32_t increment;
    bool clock_period_taken;
  };
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {.mantissa = 1, .exponent = 2, .increment = 16, .clock_period_taken = false},
      {.mantissa = 16, .exponent = 2, .increment = 1, .clock_period_taken = false},
      {.mantissa = 5, .exponent = 2, .increment = 3, .clock_period_taken = false},
      {.mantissa = 1, .exponent = 0, .increment = 16'000'000, .clock_period_taken = false},
      {.mantissa = 0, .exponent = 2, .increment = 1, .clock_period_taken = true},
      {.mantissa = 17, .exponent = 2, .increment = 1, .clock_period_taken = true},
      {.mantissa = 1, .exponent = 3, .increment = 1, .clock_period_taken = true},
      {.mantissa = kMax, .exponent = 40, .increment = 1, .clock_period_taken = true},
      {.mantissa = 1, .exponent = -1, .increment = 0xFFFFFF, .clock_period_taken = false},
      {.mantissa = 1, .exponent = -20, .increment = 0xFFFFFF, .clock_period_taken = false},
      {.mantissa = kMax, .exponent = -5, .increment = 867, .clock_period_taken = false},
      {.mantissa = kMax, .exponent = -6, .increment = 867'361, .clock_period_taken = false},
      {.mantissa = kMax, .exponent = -7, .increment = 0xFFFFFF, .clock_period_taken = false},
      {.mantissa = 1'000'000'000'000'000'000, .exponent = -5, .increment = 16'000, .clock_period_taken = false},
  };
  Start(kVelnik);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mantissa << " at " << c.exponent);
    SetPeriod(c.mantissa, c.exponent);
    nic_->registers.log.clear();
    ASSERT_EQ(_HwlLan10gSetupTimeSync(adapter_, false, true), HWL_SUCCESS);
    EXPECT_EQ(Writes()[2], W(kIncrement, kWritten | c.increment));
    const HwlScaledTime period = adapter_->TimeSyncConfiguration.Period;
    if (c.clock_period_taken) {
      EXPECT_EQ(period.Mantissa, 16u);
      EXPECT_EQ(period.Exponent, 2);
    } else {
      EXPECT_EQ(period.Mantissa, c.mantissa);
      EXPECT_EQ(period.Exponent, c.exponent);
    }
  }
}

// new = increment +/- |adjustment| x increment / reference, kept within
// 1..0xFFFFFF; words come low first. Products past 64 bits and the most
// negative adjustment saturate instead of wrapping back to small steps.
TEST_F(Lan10gTimeSync, SetTimeIncrementSteersWithinTheField) {
  struct Case {
    const char* name;
    std::uint32_t increment;
    std::uint64_t reference;
    std::int64_t adjustment;
    std::uint32_t written;
  };
  const Case cases[] = {
      {"minus the reference: 0 is raised to 1", 16, 1000, -1000, 1},
      {"faster", 16, 1000, 500, 24},
      {"slower", 16, 1000, -250, 12},
      {"no change", 16, 1000, 0, 16},
      {"words low first", 16, 0x100000000, 0x100000000, 32},
      {"past the field", 0xFFFFF0, 1, 100, 0xFFFFFF},
      {"far below 1", 16, 1, -1000, 1},
      {"a product past 64 bits", 16, 1, 0x4000000000000000, 0xFFFFFF},
      {"the most negative adjustment", 16, 3, std::numeric_limits<std::int64_t>::min(), 1},
      {"the largest adjustment over the largest reference", 0xFFFFFF, ~0ull, std::numeric_limits<std::int64_t>::max(),
       0xFFFFFF},
  };
  Start(kVelnik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nic_->registers.Set(kIncrement, kWritten | c.increment);
    nic_->registers.log.clear();
    const auto adjustment = static_cast<std::uint64_t>(c.adjustment);
    EXPECT_EQ(HwlSetTimeIncrement(adapter_, Low(c.reference), High(c.reference), Low(adjustment), High(adjustment)),
              HWL_SUCCESS);
    EXPECT_EQ(Writes(), std::vector<Access>{W(kIncrement, kWritten | c.written)});
  }
  nic_->registers.log.clear();
  EXPECT_EQ(HwlSetTimeIncrement(adapter_, 0, 0, 5, 0), HWL_INVALID_PARAMETER) << "reference 0";
  EXPECT_EQ(Writes(), std::vector<Access>{});
}

// Velnik writes |delta| over two words, the sign in the high word's bit 31
// (the most negative delta saturates: its magnitude does not fit beside
// the sign). Orvik steps small deltas through one word and rewrites the
// time, held, for large ones, stopping at the clock's ends.
TEST_F(Lan10gTimeSync, AdjustSystemTime) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t delta;
    std::vector<Access> writes;
  };
  const Case velnik[] = {
      {-5, {W(kAdjustLow, 5), W(kAdjustHigh, 0x80000000)}},
      {0x100000002, {W(kAdjustLow, 2), W(kAdjustHigh, 1)}},
      {0, {W(kAdjustLow, 0), W(kAdjustHigh, 0)}},
      {kMin, {W(kAdjustLow, 0xFFFFFFFF), W(kAdjustHigh, 0xFFFFFFFF)}},
  };
  Start(kVelnik);
  for (const Case& c : velnik) {
    SCOPED_TRACE(c.delta);
    nic_->registers.log.clear();
    const auto delta = static_cast<std::uint64_t>(c.delta);
    EXPECT_EQ(HwlAdjustSystemTime(adapter_, Low(delta), High(delta)), HWL_SUCCESS);
    EXPECT_EQ(Writes(), c.writes);
  }

  const Case orvik[] = {
      {-5, {W(kAdjustLow, 0x80000005)}},
      {0x7FFFFFF, {W(kAdjustLow, 0x7FFFFFF)}},
      {0, {}},
  };
  Start(kOrvik);
  for (const Case& c : orvik) {
    SCOPED_TRACE(c.delta);
    nic_->registers.log.clear();
    const auto delta = static_cast<std::uint64_t>(c.delta);
    EXPECT_EQ(HwlAdjustSystemTime(adapter_, Low(delta), High(delta)), HWL_SUCCESS);
    EXPECT_EQ(Writes(), c.writes);
  }

  // The clock stands still (no increment): the rewrite is exact.
  struct Rewrite {
    std::uint64_t now;
    std::int64_t delta;
    std::uint64_t after;
  };
  const Rewrite rewrites[] = {
      {.now = 0x100000000, .delta = 0x8000000, .after = 0x108000000},
      {.now = 0x100000000, .delta = -0x8000000, .after = 0xF8000000},
      {.now = 5, .delta = kMin, .after = 0},
      {.now = ~0ull - 5, .delta = std::numeric_limits<std::int64_t>::max(), .after = ~0ull},
  };
  for (const Rewrite& r : rewrites) {
    SCOPED_TRACE(r.delta);
    nic_->registers.Write(kTimeLow, Low(r.now), 4);
    nic_->registers.Write(kTimeHigh, High(r.now), 4);
    nic_->registers.Set(kTimeControl, 0x1);
    nic_->registers.log.clear();
    const auto delta = static_cast<std::uint64_t>(r.delta);
    EXPECT_EQ(HwlAdjustSystemTime(adapter_, Low(delta), High(delta)), HWL_SUCCESS);
    EXPECT_EQ(Writes(), (std::vector<Access>{W(kTimeControl, 0x80000001), W(kTimeLow, Low(r.after)),
                                             W(kTimeHigh, High(r.after)), W(kTimeControl, 0x1)}));
    EXPECT_EQ(Time(), r.after);
  }
}

// Slots 237 and 239 read the transmit unit (0x8C00), 238 and 240 the
// receive unit (0x5188); a stamp read, or found valid, is released. The
// test fails at its earliest step until both units hold a stamp.
TEST_F(Lan10gTimeSync, StampUnitsAndTheirTest) {
  Start(kTessal);
  ASSERT_EQ(_HwlLan10gSetupTimeSync(adapter_, true, true), HWL_SUCCESS);
  sim::TimeSyncClock& clock = *nic_->time_sync();
  nic_->registers.Write(kIncrement, 0, 4);  // the clock stands still: stamps are the time written
  (void)TakeTrace();
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed);
  std::vector<std::string> trace = TakeTrace();
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("Valid Bit not set for Rx: 00000010"), std::string::npos) << trace.back();

  nic_->registers.Write(kTimeLow, 0x1000, 4);
  nic_->registers.Write(kTimeHigh, 0x2, 4);
  clock.Received(PtpFrame());
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed);
  trace = TakeTrace();
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("Valid Bit not set for Tx: 00000010"), std::string::npos) << trace.back();
  std::uint64_t value = 0;
  EXPECT_EQ(HwlGetTimeSyncValue(adapter_, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1234u);

  // Each slot on its own unit.
  std::uint64_t stamp = 7;
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), status::kNoTimestampFound);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(HwlIsTxTimestampValid(adapter_), status::kNoTimestampFound);
  EXPECT_EQ(HwlIsRxTimestampValid(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlReadRxTimestamp(adapter_, &stamp), status::kNoTimestampFound) << "the check released it";

  nic_->registers.Write(kTimeLow, 0x3000, 4);
  clock.Transmitted(PtpFrame());
  clock.Received(PtpFrame());
  nic_->registers.log.clear();
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), HWL_SUCCESS);
  EXPECT_EQ(stamp, 0x200003000u);
  EXPECT_EQ(Accesses(), (std::vector<Access>{R(kTxControl), R(kTxLow), R(kTxHigh)}));
  EXPECT_EQ(HwlReadTxTimestamp(adapter_, &stamp), status::kNoTimestampFound);
  EXPECT_EQ(HwlReadRxTimestamp(adapter_, nullptr), HWL_SUCCESS) << "no out: the stamp still goes";
  EXPECT_EQ(HwlIsRxTimestampValid(adapter_), status::kNoTimestampFound);

  clock.Transmitted(PtpFrame());
  clock.Received(PtpFrame());
  (void)TakeTrace();
  EXPECT_EQ(HwlTestTimeSync(adapter_), HWL_SUCCESS);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

// A time of 0 in either unit fails the test at its own step.
TEST_F(Lan10gTimeSync, TestFailsOnAZeroStamp) {
  Start(kVelnik);
  ASSERT_EQ(_HwlLan10gSetupTimeSync(adapter_, true, true), HWL_SUCCESS);
  sim::TimeSyncClock& clock = *nic_->time_sync();
  nic_->registers.Write(kIncrement, 0, 4);  // the clock stands at 0
  nic_->registers.Write(kTimeLow, 0, 4);
  nic_->registers.Write(kTimeHigh, 0, 4);
  clock.Received(PtpFrame());
  clock.Transmitted(PtpFrame());
  (void)TakeTrace();
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed);
  std::vector<std::string> trace = TakeTrace();
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("Timestamp is 0 for Rx: 00000000'00000000"), std::string::npos) << trace.back();

  nic_->registers.Write(kTimeLow, 9, 4);
  clock.Received(PtpFrame());  // the receive unit was released; the transmit one still holds 0
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed);
  trace = TakeTrace();
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("Timestamp is 0 for Tx: 00000000'00000000"), std::string::npos) << trace.back();
}

// The time is the two words, low first (reading it takes the time), and
// follows virtual time at the increment: 16 per 8 ns tick since the
// increment was written.
TEST_F(Lan10gTimeSync, SystemTimeFollowsVirtualTime) {
  Start(kVelnik);
  SetPeriod(1, 2);
  ASSERT_EQ(_HwlLan10gSetupTimeSync(adapter_, false, true), HWL_SUCCESS);
  std::uint64_t written_at = 0;
  for (const sim::RegisterAccess& a : nic_->registers.log) {
    if (a.write && a.offset == kIncrement) written_at = a.time;
  }
  nic_->registers.log.clear();
  const std::uint64_t before = Time();
  machine_.clock.AdvanceTo(machine_.clock.Now() + 8000);
  const std::uint64_t after = Time();
  EXPECT_EQ(Accesses(), (std::vector<Access>{R(kTimeLow), R(kTimeHigh), R(kTimeLow), R(kTimeHigh)}));
  const sim::RegisterLog& log = nic_->registers.log;
  ASSERT_EQ(log.size(), 4u);
  const auto ticks = [written_at](std::uint64_t at) { return (at - written_at) / 8; };
  EXPECT_EQ(after - before, (ticks(log[2].time) - ticks(log[0].time)) * 16);
  EXPECT_GE(after - before, 16'000u);
}

}  // namespace
}  // namespace lan10g_test
