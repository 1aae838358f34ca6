// IEEE 1588 time synchronisation on the registers. Time values come from
// callers and the latch registers from the device: both are untrusted, so
// every sum and product is done wide and clamped to its field, and a latch
// that does not let go of its stamp is not taken for a new one.
#include "lan40g_i_time_sync.h"

#include <cstdint>

#include "hwl_features.h"
#include "hwl_status.h"
#include "hwl_wide_i.h"

namespace {

constexpr std::uint32_t kTimeSyncPeriod = 1600;  // the clock period the increment computations read
constexpr std::int32_t kTimeSyncExponent = 1;

constexpr std::uint32_t kSystemTimeLow = 0x1E4100;
constexpr std::uint32_t kSystemTimeHigh = 0x1E4120;
constexpr std::uint32_t kIncrementLow = 0x1E4040;
constexpr std::uint32_t kIncrementHigh = 0x1E4060;
constexpr std::uint32_t kAdjust = 0x1E4280;
constexpr std::uint32_t kRxEnable = 0x1E4200;
constexpr std::uint32_t kTxEnable = 0x85020;
constexpr std::uint32_t kRxStatus = 0x1E4220;
constexpr std::uint32_t kRxStampLow = 0x1E41C0;
constexpr std::uint32_t kRxStampHigh = 0x1E41E0;
constexpr std::uint32_t kTxStatus = 0x85140;
constexpr std::uint32_t kTxStampLow = 0x850C0;  // + 32 per latch
constexpr std::uint32_t kTxStampHigh = 0x85040;
constexpr std::uint32_t kTxLatchStride = 32;
constexpr std::uint32_t kTxLatches = 4;

constexpr std::uint32_t kTimeSyncOn = 0x80000000;
constexpr std::uint32_t kRxStampValid = 0x10;
constexpr std::uint32_t kSubtract = 0x80000000;
constexpr std::uint64_t kAdjustLargest = 0x7FFFFFFF;   // larger steps rewrite the time
constexpr std::uint64_t kIncrementMax = 0x3FFFFFFFFF;  // 32 bits low, 6 high
constexpr std::uint64_t kTimeMax = ~std::uint64_t{0};

std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) { return HwlReadRegister32(adapter, offset); }
void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // the clock's registers read back what they took
}
void SetBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits, bool on) {
  const std::uint32_t value = Read(adapter, offset);
  Write(adapter, offset, on ? value | bits : value & ~bits);
}

void WriteIncrement(HwlAdapter* adapter, std::uint64_t increment) {
  Write(adapter, kIncrementLow, HwlLowWord(increment));
  Write(adapter, kIncrementHigh, HwlHighWord(increment));
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kTimeMax - b ? kTimeMax : a + b; }

// period + period / 2 without wrapping: the top of the window a new period
// may lie in, and the increment's cap.
std::uint64_t HalfAbove(std::uint64_t period) { return SaturatingAdd(period, period / 2); }

// A latch whose valid bit outlives the read that releases it, its value
// unchanged, is stuck and holds a stale stamp: it is not answered as a new
// one. (A new frame latched in the meantime brings a new value, and stays
// latched for the next read.)

// The receive stamp, or "No timestamp found" with `stamp` 0 (when given).
HWL_STATUS TakeRxStamp(HwlAdapter* adapter, std::uint64_t* stamp) {
  if (stamp != nullptr) *stamp = 0;
  if ((Read(adapter, kRxStatus) & kRxStampValid) == 0) return HwlStatus(kHwlNoTimestampFound);
  const std::uint32_t low = Read(adapter, kRxStampLow);
  const std::uint32_t high = Read(adapter, kRxStampHigh);  // releases the latch
  if ((Read(adapter, kRxStatus) & kRxStampValid) != 0 && Read(adapter, kRxStampLow) == low) {
    return HwlStatus(kHwlNoTimestampFound);
  }
  if (stamp != nullptr) *stamp = HwlJoinWords(low, high);
  return HWL_SUCCESS;
}

// Every latched transmit stamp is read (which releases it); the highest
// latch's is the answer, of those that were not stuck.
HWL_STATUS TakeTxStamps(HwlAdapter* adapter, std::uint64_t* stamp) {
  if (stamp != nullptr) *stamp = 0;
  const std::uint32_t status = Read(adapter, kTxStatus);
  std::uint32_t lows[kTxLatches] = {};
  std::uint32_t highs[kTxLatches] = {};
  std::uint32_t read = 0;
  for (std::uint32_t n = 0; n < kTxLatches; ++n) {
    if ((status & (1u << n)) == 0) continue;
    lows[n] = Read(adapter, kTxStampLow + kTxLatchStride * n);
    highs[n] = Read(adapter, kTxStampHigh + kTxLatchStride * n);  // releases the latch
    read |= 1u << n;
  }
  if (read == 0) return HwlStatus(kHwlNoTimestampFound);
  std::uint32_t fresh = read;
  const std::uint32_t still = Read(adapter, kTxStatus) & read;
  for (std::uint32_t n = 0; n < kTxLatches; ++n) {
    if ((still & (1u << n)) != 0 && Read(adapter, kTxStampLow + kTxLatchStride * n) == lows[n]) fresh &= ~(1u << n);
  }
  if (fresh == 0) return HwlStatus(kHwlNoTimestampFound);
  std::uint32_t highest = kTxLatches - 1;
  while ((fresh & (1u << highest)) == 0) --highest;
  if (stamp != nullptr) *stamp = HwlJoinWords(lows[highest], highs[highest]);
  return HWL_SUCCESS;
}

// `mantissa` x 1000^steps fits 64 bits.
bool ScalesWithin64Bits(std::uint64_t mantissa, std::int64_t steps) {
  for (; steps > 0 && mantissa != 0; --steps) {
    if (mantissa > kTimeMax / 1000) return false;
    mantissa *= 1000;
  }
  return true;
}

}  // namespace

void _HwlLan40gInitTimeSyncDefaults(HwlAdapter* adapter) {
  HwlTimeSyncConfiguration record{};
  record.Period.Mantissa = kTimeSyncPeriod;
  record.Period.Exponent = kTimeSyncExponent;
  (void)HwlSetTimeSyncConfiguration(adapter, &record);  // best effort: the feature keeps what it had
}

HWL_STATUS _HwlLan40gEnableTimeSync(HwlAdapter* adapter, std::uint8_t reset, std::uint8_t enable) {
  if (reset != 0) _HwlLan40gInitTimeSyncDefaults(adapter);
  const bool on = enable != 0;
  SetBits(adapter, kRxEnable, kTimeSyncOn, on);
  SetBits(adapter, kTxEnable, kTimeSyncOn, on);
  if (!on) {
    // Read for their side effect: the stamps latched so far are released.
    (void)HwlIsRxTimestampValid(adapter);
    (void)HwlIsTxTimestampValid(adapter);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetSystemTime(HwlAdapter* adapter, std::uint64_t* time) {
  const std::uint32_t low = Read(adapter, kSystemTimeLow);
  const std::uint32_t high = Read(adapter, kSystemTimeHigh);
  if (time != nullptr) *time = HwlJoinWords(low, high);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReadRxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp) { return TakeRxStamp(adapter, stamp); }
HWL_STATUS _HwlLan40gIsRxTimestampValid(HwlAdapter* adapter) { return TakeRxStamp(adapter, nullptr); }
HWL_STATUS _HwlLan40gReadTxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp) { return TakeTxStamps(adapter, stamp); }
HWL_STATUS _HwlLan40gIsTxTimestampValid(HwlAdapter* adapter) { return TakeTxStamps(adapter, nullptr); }

HWL_STATUS _HwlLan40gAdjustSystemTime(HwlAdapter* adapter, std::uint32_t delta_low, std::uint32_t delta_high) {
  const auto delta = static_cast<std::int64_t>(HwlJoinWords(delta_low, delta_high));
  const std::uint64_t magnitude = HwlMagnitude(delta);  // the most negative delta too
  if (magnitude > kAdjustLargest) {
    std::uint64_t time = 0;
    (void)HwlGetSystemTime(adapter, &time);  // always answers 0
    // The time stops at its ends rather than wrap to the far one.
    if (delta < 0) {
      time = magnitude > time ? 0 : time - magnitude;
    } else {
      time = SaturatingAdd(time, magnitude);
    }
    Write(adapter, kSystemTimeLow, HwlLowWord(time));
    Write(adapter, kSystemTimeHigh, HwlHighWord(time));
    return HWL_SUCCESS;
  }
  const std::uint32_t word = HwlLowWord(magnitude) | (delta < 0 ? kSubtract : 0);
  if (word != 0) Write(adapter, kAdjust, word);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSetTimeIncrement(HwlAdapter* adapter, std::uint32_t divisor_low, std::uint32_t divisor_high,
                                      std::uint32_t amount_low, std::uint32_t amount_high) {
  const std::uint64_t divisor = HwlJoinWords(divisor_low, divisor_high);
  if (divisor == 0) return HWL_SUCCESS;
  const std::uint32_t low = Read(adapter, kIncrementLow);
  const std::uint32_t high = Read(adapter, kIncrementHigh);
  const std::uint64_t current = HwlJoinWords(low, high) & kIncrementMax;
  std::uint64_t increment = SaturatingAdd(current, HwlJoinWords(amount_low, amount_high) / divisor);
  const std::uint64_t cap = HalfAbove(adapter->TimeSyncConfiguration.Period.Mantissa);
  if (increment > cap) increment = cap;
  if (increment > kIncrementMax) increment = kIncrementMax;
  WriteIncrement(adapter, increment);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSetTargetTimePeriod(HwlAdapter* adapter, std::uint32_t value_low, std::uint32_t value_high,
                                         std::uint32_t exponent, std::uint32_t /*unused*/) {
  const HwlScaledTime& configured = adapter->TimeSyncConfiguration.Period;
  HwlScaledTime scratch = configured;
  HwlScaledTime wanted{
      .Mantissa = HwlJoinWords(value_low, value_high), .Exponent = static_cast<std::int32_t>(exponent), .Reserved = 0};
  // A value that leaves 64 bits at the configured exponent is no period near it.
  if (!ScalesWithin64Bits(wanted.Mantissa, std::int64_t{wanted.Exponent} - configured.Exponent)) return 1;
  (void)HwlNormalizeTimeValues(&scratch, &wanted);  // both are given
  const std::uint64_t v = wanted.Mantissa;
  const std::uint64_t period = configured.Mantissa;
  if (wanted.Exponent != configured.Exponent || v < period - period / 2 || v > HalfAbove(period)) return 1;
  WriteIncrement(adapter, HwlWideDivideClamped(HwlWideMultiply(v, 2), 1000, kIncrementMax));
  return HWL_SUCCESS;
}
