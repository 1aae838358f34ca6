// The IEEE 1588 clock through the generic API, on the simulated controller's
// clock: stamps of frames in MAC loopback, the system time against virtual
// time, resolution and increment fields, adjustments, the periodic target
// and the register test's tolerated misses.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kTimeSyncFeature = 0x10000;
constexpr std::uint32_t kIncrement = 0xB608;
constexpr std::uint32_t kAdjustLow = 0xB60C;
constexpr std::uint32_t kAdjustHigh = 0xB610;
constexpr std::uint32_t kTxStampControl = 0xB614;
constexpr std::uint32_t kRxStampControl = 0xB620;
constexpr std::uint32_t kAuxControl = 0xB640;

std::uint32_t Low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t High(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }

class Gbe1TimeSync : public Gbe1Test {
 protected:
  // Opened for the transmit/receive path with time stamping on.
  void OpenClock(std::uint32_t code, bool enable = true) {
    Fit(DeviceIdOfCode(code));
    nic_->copper = true;
    FitPhy(0x01410C20);
    Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);
    if (enable) Enable();
  }
  void Enable() {
    ASSERT_EQ(HwlSetEnabledFeatures(adapter_, HwlGetEnabledFeatures(adapter_) | kTimeSyncFeature), HWL_SUCCESS);
  }
  HWL_STATUS SendPtp() {
    std::vector<std::uint8_t> frame(90, 0);
    std::fill(frame.begin(), frame.begin() + 6, std::uint8_t{0xFF});
    frame[12] = 0x88;
    frame[13] = 0xF7;
    return HwlTransmitDataAndWait(adapter_, frame.data(), static_cast<std::uint32_t>(frame.size()), 2, nullptr);
  }
  std::uint64_t Now() {
    std::uint64_t time = 0;
    EXPECT_EQ(HwlGetSystemTime(adapter_, &time), HWL_SUCCESS);
    return time;
  }
};

constexpr std::uint32_t kClockCodes[] = {31, 52, 62, 64, 65, 67, 68, 69};

TEST_F(Gbe1TimeSync, LoopedFrameLatchesBothStampsUntilRead) {
  for (const std::uint32_t code : kClockCodes) {
    SCOPED_TRACE(code);
    OpenClock(code, false);
    StartInMacLoopback();
    Enable();
    EXPECT_EQ(HwlIsTxTimestampValid(adapter_), status::kNoTimestampFound) << "nothing sent yet";
    const std::uint64_t before = Now();
    ASSERT_EQ(SendPtp(), HWL_SUCCESS);
    EXPECT_EQ(HwlIsTxTimestampValid(adapter_), HWL_SUCCESS);
    std::uint64_t tx = 0;
    std::uint64_t rx = 0;
    EXPECT_EQ(HwlReadTxTimestamp(adapter_, &tx), HWL_SUCCESS);
    EXPECT_GT(tx, before);
    EXPECT_EQ(HwlIsRxTimestampValid(adapter_), HWL_SUCCESS);
    EXPECT_EQ(HwlReadRxTimestamp(adapter_, &rx), HWL_SUCCESS);
    EXPECT_GE(rx, tx) << "received after it was sent";
    // Reading released both.
    tx = rx = 1;
    EXPECT_EQ(HwlReadTxTimestamp(adapter_, &tx), status::kNoTimestampFound);
    EXPECT_EQ(HwlReadRxTimestamp(adapter_, &rx), status::kNoTimestampFound);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(rx, 0u);
    // Off again: a frame latches nothing.
    ASSERT_EQ(HwlSetEnabledFeatures(adapter_, HwlGetEnabledFeatures(adapter_) & ~kTimeSyncFeature), HWL_SUCCESS);
    ASSERT_EQ(SendPtp(), HWL_SUCCESS);
    EXPECT_EQ(HwlIsTxTimestampValid(adapter_), status::kNoTimestampFound);
    Close();
  }
}

TEST_F(Gbe1TimeSync, OtherFramesLatchNothing) {
  OpenClock(62, false);
  StartInMacLoopback();
  Enable();
  std::vector<std::uint8_t> frame(60, 0x5A);
  std::fill(frame.begin(), frame.begin() + 6, std::uint8_t{0xFF});
  ASSERT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), 60, 2, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlIsTxTimestampValid(adapter_), status::kNoTimestampFound);
  EXPECT_EQ(HwlIsRxTimestampValid(adapter_), status::kNoTimestampFound);
}

// Below code 64 the clock adds its increment every 16 ns: at the default
// unit (1 fs) that is 16 000 000 a tick, at 1 ns 16 a tick. From 64 up it
// counts nanoseconds whatever the unit.
TEST_F(Gbe1TimeSync, SystemTimeFollowsVirtualTime) {
  struct Case {
    std::uint32_t code;
    std::uint64_t unit_ns;  // 0: the default unit
    std::uint64_t per_ms;
  };
  constexpr std::uint64_t kFemtoseconds = 1'000'000'000'000;
  constexpr std::uint64_t kNanoseconds = 1'000'000;
  const Case cases[] = {
      {31, 0, kFemtoseconds}, {52, 0, kFemtoseconds}, {62, 0, kFemtoseconds}, {62, 1, kNanoseconds},
      {64, 0, kNanoseconds},  {68, 0, kNanoseconds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " unit " << c.unit_ns);
    OpenClock(c.code);
    if (c.unit_ns != 0) ASSERT_EQ(HwlSetTimeResolution(adapter_, Low(c.unit_ns), High(c.unit_ns), 2, 0), HWL_SUCCESS);
    const std::uint64_t first = Now();
    HwlDelayMilliseconds(1);
    const std::uint64_t second = Now();
    EXPECT_GE(second - first, c.per_ms);
    EXPECT_LT(second - first, c.per_ms + c.per_ms / 100);
    Close();
  }
}

TEST_F(Gbe1TimeSync, ResolutionSetsTheIncrement) {
  struct Case {
    std::uint64_t magnitude;
    std::uint32_t exponent;
    std::uint32_t increment;
    std::uint64_t stored;  // the unit kept afterwards, at exponent `stored_exponent`
    std::int32_t stored_exponent;
  };
  const Case cases[] = {
      {16, 2, 0x01000001, 16, 2},          // the reference itself
      {1, 0, 0x01F42400, 1, 0},            // 16 000 000 units a tick
      {17, 2, 0x01000001, 16, 2},          // coarser than the clock: the reference
      {0, 0, 0x01000001, 16, 2},           // no unit
      {1, 0xFFFFFFFE, 0x01FFFFFF, 1, -2},  // finer than the field holds: as fast as it goes
  };
  OpenClock(62);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitude);
    HwlScaledTime unit{.Mantissa = c.magnitude, .Exponent = static_cast<std::int32_t>(c.exponent), .Reserved = 0};
    ASSERT_EQ(HwlSetTimeSyncPeriod(adapter_, unit), HWL_SUCCESS);
    EXPECT_EQ(HwlSetTimeResolution(adapter_, Low(c.magnitude), High(c.magnitude), c.exponent, 0), HWL_SUCCESS);
    EXPECT_EQ(Register(kIncrement), c.increment);
    HwlScaledTime kept{};
    ASSERT_EQ(HwlGetTimeSyncPeriod(adapter_, &kept), HWL_SUCCESS);
    EXPECT_EQ(kept.Mantissa, c.stored);
    EXPECT_EQ(kept.Exponent, c.stored_exponent);
  }
  Close();
  OpenClock(64);  // the native clock keeps its own unit
  EXPECT_EQ(HwlSetTimeResolution(adapter_, 5, 0, 0, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kIncrement), 0u);
  HwlScaledTime kept{};
  ASSERT_EQ(HwlGetTimeSyncPeriod(adapter_, &kept), HWL_SUCCESS);
  EXPECT_EQ(kept.Mantissa, 1u);
  EXPECT_EQ(kept.Exponent, 2);
}

// Adjustments as large as the words carry stay inside the increment field:
// never 0, never past 0xFFFFFF, and never wrapped by the scaling.
TEST_F(Gbe1TimeSync, IncrementAdjustmentsStayInTheField) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::uint32_t code;
    std::uint32_t start;
    std::uint64_t base;
    std::int64_t adjustment;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {62, 0x01000010, 100, 50, 0x01000018},                // +50%
      {62, 0x01000010, 100, -50, 0x01000008},               // -50%
      {62, 0x01000010, 1, kMax, 0x01FFFFFF},                // would wrap the product
      {62, 0x01000010, 1, -1000, 0x01000001},               // would go below 1
      {62, 0x01000010, 1, kMin, 0x01000001},                // the most negative adjustment
      {62, 0x01000010, 0, 5, 0x01000010},                   // base 0: nothing
      {64, 0, 1'000'000'000, 1000, 34359},                  // 8 x 1000 ppb of a 2^32 fraction
      {64, 0, 1'000'000'000, -1000, 0x80000000 | 34359},    // the same, slower
      {64, 0, 1, kMax, 0x7FFFFFFF},                         // the widest step saturates
      {64, 0, 1, kMin, 0xFFFFFFFF},                         // and the most negative one
      {64, 0x80000010, 1'000'000'000, 1000, 34359 - 0x10},  // from a negative value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.base << " " << c.adjustment);
    OpenClock(c.code);
    nic_->registers.Set(kIncrement, c.start);
    const auto adjustment = static_cast<std::uint64_t>(c.adjustment);
    EXPECT_EQ(HwlSetTimeIncrement(adapter_, Low(c.base), High(c.base), Low(adjustment), High(adjustment)),
              c.code >= 64 && c.base == 0 ? 1u : HWL_SUCCESS);
    EXPECT_EQ(Register(kIncrement), c.expected);
    Close();
  }
  OpenClock(64);
  EXPECT_EQ(HwlSetTimeIncrement(adapter_, 0, 0, 5, 0), 1u) << "base 0";
}

TEST_F(Gbe1TimeSync, SystemTimeAdjustments) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::uint32_t code;
    std::int64_t delta;
    std::uint32_t low;
    std::uint32_t high;  // not written on 68 and up
  };
  const Case cases[] = {
      {62, 5, 5, 0},
      {62, -5, 5, 0x80000000},
      {62, kMin, 0xFFFFFFFF, 0xFFFFFFFF},  // the magnitude past the sign bit saturates
      {68, 999'999'900, 999'999'900, 0},   // the largest through the register
      {68, -999'999'900, 0x80000000 | 999'999'900, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.delta);
    OpenClock(c.code);
    const auto delta = static_cast<std::uint64_t>(c.delta);
    EXPECT_EQ(HwlAdjustSystemTime(adapter_, Low(delta), High(delta)), HWL_SUCCESS);
    EXPECT_EQ(Register(kAdjustLow), c.low);
    EXPECT_EQ(Register(kAdjustHigh), c.high);
    Close();
  }
  // Past the register's reach the time is rewritten instead.
  OpenClock(68);
  const std::uint64_t before = Now();
  const std::uint64_t delta = 5'000'000'000;
  EXPECT_EQ(HwlAdjustSystemTime(adapter_, Low(delta), High(delta)), HWL_SUCCESS);
  EXPECT_EQ(Register(kAdjustLow), 0u);
  const std::uint64_t after = Now();
  EXPECT_GE(after - before, delta);
  EXPECT_LT(after - before, delta + 1'000'000);
  EXPECT_EQ(Register(kAuxControl) & 0x80000000, 0u) << "the hold is let go";
}

TEST_F(Gbe1TimeSync, TargetTimeArmsOnAPeriodBoundary) {
  OpenClock(64);
  EXPECT_EQ(HwlUpdateTargetTime(adapter_), 1u) << "no period";
  HwlTimeSyncConfiguration config{};
  ASSERT_EQ(HwlGetTimeSyncConfiguration(adapter_, &config), HWL_SUCCESS);
  config.PinDelay = 1'000'000;
  ASSERT_EQ(HwlSetTimeSyncConfiguration(adapter_, &config), HWL_SUCCESS);
  // The pin's level decides which boundary; one of two calls a period apart arms.
  for (int i = 0; i < 2 && (Register(kAuxControl) & 1) == 0; ++i) {
    EXPECT_EQ(HwlUpdateTargetTime(adapter_), HWL_SUCCESS);
    if ((Register(kAuxControl) & 1) == 0) HwlDelayMilliseconds(1);
  }
  ASSERT_EQ(Register(kAuxControl) & 1, 1u);
  const std::uint64_t target = std::uint64_t{Register(0xB648)} << 32 | Register(0xB644);
  EXPECT_EQ(target % config.PinDelay, 0u);
  EXPECT_GT(target, Now());
  // Armed and within a period: left alone.
  EXPECT_EQ(HwlUpdateTargetTime(adapter_), HWL_SUCCESS);
  EXPECT_EQ(std::uint64_t{Register(0xB648)} << 32 | Register(0xB644), target);
}

// Code 62 on SerDes media tolerates a missing transmit stamp 99 times in a
// row; the count is the adapter's own, and a good test starts it again.
TEST_F(Gbe1TimeSync, RegisterTestToleratesNinetyNineMisses) {
  OpenClock(62);
  const auto received_only = [this] {
    nic_->registers.Set(kRxStampControl, 0x11);
    nic_->registers.Set(0xB624, 0x1234);
    nic_->registers.Set(kTxStampControl, 0x10);
  };
  received_only();
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed) << "copper: no tolerance";
  Gbe1Hw(adapter_)->phy.media_type = lan1g_media_type_internal_serdes;
  for (int i = 1; i < 100; ++i) {
    received_only();
    ASSERT_EQ(HwlTestTimeSync(adapter_), HWL_SUCCESS) << "miss " << i;
  }
  received_only();
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed) << "the 100th";
  // A test with both stamps starts the count again.
  received_only();
  nic_->registers.Set(kTxStampControl, 0x11);
  nic_->registers.Set(0xB618, 0x99);
  EXPECT_EQ(HwlTestTimeSync(adapter_), HWL_SUCCESS);
  received_only();
  EXPECT_EQ(HwlTestTimeSync(adapter_), HWL_SUCCESS);
  // Another adapter's count is its own.
  for (int i = 2; i < 100; ++i) {
    received_only();
    ASSERT_EQ(HwlTestTimeSync(adapter_), HWL_SUCCESS);
  }
  Close();
  OpenClock(62);
  Gbe1Hw(adapter_)->phy.media_type = lan1g_media_type_internal_serdes;
  received_only();
  EXPECT_EQ(HwlTestTimeSync(adapter_), HWL_SUCCESS);
  // No receive stamp fails at once.
  nic_->registers.Set(kRxStampControl, 0x10);
  EXPECT_EQ(HwlTestTimeSync(adapter_), status::kTheRegisterTestForSomeValueFailed);
}

}  // namespace
}  // namespace gbe1_test
