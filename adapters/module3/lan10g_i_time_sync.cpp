// The 10-gigabit module's IEEE 1588 time synchronisation: stamping on and
// off, the system time, its increment and adjustment, the two stamp units
// and their test. Time values come from callers and are untrusted: every
// product and sum is done wide or checked, then clamped to its field.
#include "lan10g_i_time_sync.h"

#include <cstdint>
#include <optional>

#include "hwl_defaults.h"
#include "hwl_features.h"
#include "hwl_status.h"
#include "hwl_wide_i.h"
#include "lan10g_context.h"
#include "lan10g_mac_codes.h"

namespace {

// The unit the module's test calls "Tx" (slots 237 and 239) and the one it
// calls "Rx" (238 and 240).
struct StampUnit {
  std::uint32_t control, low, high;
};
constexpr StampUnit kTransmitUnit{.control = 0x8C00, .low = 0x8C04, .high = 0x8C08};
constexpr StampUnit kReceiveUnit{.control = 0x5188, .low = 0x51E8, .high = 0x51A4};

constexpr std::uint32_t kReceiveAttributes = 0x51A8;  // bits 16-31: the value slot 241 reads
constexpr std::uint32_t kSystemTimeLow = 0x8C0C;
constexpr std::uint32_t kSystemTimeHigh = 0x8C10;
constexpr std::uint32_t kIncrement = 0x8C14;
constexpr std::uint32_t kAdjustLow = 0x8C18;
constexpr std::uint32_t kAdjustHigh = 0x8C1C;
constexpr std::uint32_t kTimeControl = 0x8C20;  // orvik: bit 31 holds the clock
constexpr std::uint32_t kEtherTypeFilter0 = 0x5128;
constexpr std::uint32_t kMessageSelect = 0x5120;

constexpr std::uint32_t kStampValid = 0x1;
constexpr std::uint32_t kStampEnable = 0x10;
constexpr std::uint32_t kClockHold = 0x80000000;
constexpr std::uint32_t kSignBit = 0x80000000;
constexpr std::uint32_t kIncrementWritten = 0x1000000;  // bit 24: the module's own write
constexpr std::uint32_t kIncrementMax = 0xFFFFFF;
constexpr std::uint32_t kPtpFilter = 0xC00088F7;  // enabled, with stamping, EtherType 0x88F7
constexpr std::uint32_t kFirstMode = 0x100;       // mode word 0 stamps this message kind
constexpr std::uint64_t kOneWordLimit = 0x8000000;  // orvik: larger steps rewrite the time
constexpr std::uint32_t kOneWordMagnitude = 0x3FFFFFFF;
// The two-word adjustment keeps bit 31 of its high word for the sign.
constexpr std::uint64_t kTwoWordLargest = 0x7FFFFFFFFFFFFFFF;
constexpr HWL_DEBUG_MASK kTimeSyncTrace = 0x100000;

// The clock's own period: 16 at exponent 2.
constexpr HwlScaledTime kDefaultPeriod{.Mantissa = 16, .Exponent = 2, .Reserved = 0};

std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) { return HwlReadRegister32(adapter, offset); }
void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // the clock's registers read back what they took
}
void SetBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits, bool on) {
  const std::uint32_t value = Read(adapter, offset);
  Write(adapter, offset, on ? value | bits : value & ~bits);
}

bool HasTimeSync(HwlAdapter* adapter) {
  return Lan10gContext(adapter) != nullptr && Lan10gIsVelnikOrLater(adapter->MacType);
}

HWL_STATUS ReadStamp(HwlAdapter* adapter, const StampUnit& unit, std::uint64_t* stamp) {
  if ((Read(adapter, unit.control) & kStampValid) == 0) {
    if (stamp != nullptr) *stamp = 0;
    return HwlStatus(kHwlNoTimestampFound);
  }
  const std::uint32_t low = Read(adapter, unit.low);
  const std::uint32_t high = Read(adapter, unit.high);  // releases the latch
  if (stamp != nullptr) *stamp = HwlJoinWords(low, high);
  return HWL_SUCCESS;
}

HWL_STATUS CheckStamp(HwlAdapter* adapter, const StampUnit& unit) {
  if ((Read(adapter, unit.control) & kStampValid) == 0) return HwlStatus(kHwlNoTimestampFound);
  (void)Read(adapter, unit.low);
  (void)Read(adapter, unit.high);  // the read is what frees the unit for the next frame
  return HWL_SUCCESS;
}

// `value` x 1000^steps, or none past 128 bits.
std::optional<HwlWide> ScaleBy1000(HwlWide value, std::uint64_t steps) {
  for (; steps > 0 && (value.High | value.Low) != 0; --steps) {
    const HwlWide low = HwlWideMultiply(value.Low, 1000);
    const HwlWide high = HwlWideMultiply(value.High, 1000);
    const std::uint64_t top = high.Low + low.High;
    if (high.High != 0 || top < high.Low) return std::nullopt;
    value = {.High = top, .Low = low.Low};
  }
  return value;
}

// The clock's period over the wanted one, both brought to one exponent, or
// none when the clock's is the smaller (or the wanted one is 0). Done in
// 128 bits: scaling by 1000 per exponent step wraps 64 bits within seven.
std::optional<std::uint64_t> PeriodRatio(const HwlScaledTime& period) {
  if (period.Mantissa == 0) return std::nullopt;
  const std::int64_t difference = std::int64_t{kDefaultPeriod.Exponent} - period.Exponent;
  if (difference >= 0) {
    const std::optional<HwlWide> clock =
        ScaleBy1000({.High = 0, .Low = kDefaultPeriod.Mantissa}, static_cast<std::uint64_t>(difference));
    if (!clock) return kIncrementMax;  // far beyond any 64-bit period
    if (clock->High == 0 && clock->Low < period.Mantissa) return std::nullopt;
    return HwlWideDivideClamped(*clock, period.Mantissa, kIncrementMax);
  }
  const std::optional<HwlWide> wanted =
      ScaleBy1000({.High = 0, .Low = period.Mantissa}, static_cast<std::uint64_t>(-difference));
  if (!wanted || wanted->High != 0 || wanted->Low > kDefaultPeriod.Mantissa) return std::nullopt;
  return kDefaultPeriod.Mantissa / wanted->Low;
}

void SetTimeIncrementFromPeriod(HwlAdapter* adapter, const HwlScaledTime& period) {
  std::uint64_t increment = 1;
  if (const std::optional<std::uint64_t> ratio = PeriodRatio(period)) {
    increment = *ratio;
  } else {
    (void)HwlSetTimeSyncPeriod(adapter, kDefaultPeriod);  // the handle is valid
  }
  // The field takes 24 bits: a finer period runs the clock as fast as it can.
  if (increment < 1) increment = 1;
  if (increment > kIncrementMax) increment = kIncrementMax;
  Write(adapter, kIncrement, kIncrementWritten | static_cast<std::uint32_t>(increment));
}

std::uint64_t SystemTime(HwlAdapter* adapter) {
  std::uint64_t time = 0;
  (void)_HwlLan10gGetSystemTime(adapter, &time);  // always answers 0
  return time;
}

void SetSystemTime(HwlAdapter* adapter, std::uint64_t time) {
  const std::uint32_t control = Read(adapter, kTimeControl);
  Write(adapter, kTimeControl, control | kClockHold);
  Write(adapter, kSystemTimeLow, HwlLowWord(time));
  Write(adapter, kSystemTimeHigh, HwlHighWord(time));
  Write(adapter, kTimeControl, control);
}

}  // namespace

HWL_STATUS _HwlLan10gSetDefaultTimeSyncConfiguration(HwlAdapter* adapter) {
  HwlTimeSyncConfiguration record{};
  record.Period.Mantissa = 1;
  return HwlSetTimeSyncConfiguration(adapter, &record);
}

HWL_STATUS _HwlLan10gSetupTimeSync(HwlAdapter* adapter, bool set_defaults, bool enable) {
  if (!HasTimeSync(adapter)) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  const bool orvik = Lan10gIsOrvikOrLater(adapter->MacType);
  if (set_defaults) (void)_HwlLan10gSetDefaultTimeSyncConfiguration(adapter);  // the handle is valid
  if (!enable) {
    SetBits(adapter, kTransmitUnit.control, kStampEnable, false);
    SetBits(adapter, kReceiveUnit.control, kStampEnable, false);
    (void)Read(adapter, kReceiveUnit.high);  // releases a latched stamp
    (void)Read(adapter, kTransmitUnit.high);
    if (orvik) SetBits(adapter, kTimeControl, kClockHold, true);
    return HWL_SUCCESS;
  }
  Write(adapter, kTransmitUnit.control, kStampEnable);
  Write(adapter, kReceiveUnit.control, kStampEnable);
  const HwlTimeSyncConfiguration& record = adapter->TimeSyncConfiguration;
  SetTimeIncrementFromPeriod(adapter, record.Period);
  if (orvik) SetBits(adapter, kTimeControl, kClockHold, false);
  Write(adapter, kEtherTypeFilter0, kPtpFilter);
  Write(adapter, kMessageSelect, record.Mode == 0 ? kFirstMode : 0);
  // Stamps latched before the set-up go.
  for (const std::uint32_t offset :
       {kReceiveUnit.high, kTransmitUnit.high, kTransmitUnit.control, kReceiveUnit.control, kReceiveUnit.control}) {
    (void)Read(adapter, offset);  // the read is what clears them
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetSystemTime(HwlAdapter* adapter, std::uint64_t* time) {
  const std::uint32_t low = Read(adapter, kSystemTimeLow);  // takes the time the high word then gives
  const std::uint32_t high = Read(adapter, kSystemTimeHigh);
  if (time != nullptr) *time = HwlJoinWords(low, high);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gReadTxTimestamp(HwlAdapter* adapter, std::uint64_t* timestamp) {
  return ReadStamp(adapter, kTransmitUnit, timestamp);
}
HWL_STATUS _HwlLan10gReadRxTimestamp(HwlAdapter* adapter, std::uint64_t* timestamp) {
  return ReadStamp(adapter, kReceiveUnit, timestamp);
}
HWL_STATUS _HwlLan10gIsTxTimestampValid(HwlAdapter* adapter) { return CheckStamp(adapter, kTransmitUnit); }
HWL_STATUS _HwlLan10gIsRxTimestampValid(HwlAdapter* adapter) { return CheckStamp(adapter, kReceiveUnit); }

HWL_STATUS _HwlLan10gGetTimeSyncValue(HwlAdapter* adapter, std::uint64_t* value) {
  const std::uint32_t attributes = Read(adapter, kReceiveAttributes);
  if (value != nullptr) *value = attributes >> 16;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetTimeIncrement(HwlAdapter* adapter, std::uint32_t reference_low, std::uint32_t reference_high,
                                      std::uint32_t adjustment_low, std::uint32_t adjustment_high) {
  const std::uint64_t reference = HwlJoinWords(reference_low, reference_high);
  if (reference == 0) return HWL_INVALID_PARAMETER;
  const auto adjustment = static_cast<std::int64_t>(HwlJoinWords(adjustment_low, adjustment_high));
  const std::uint32_t increment = Read(adapter, kIncrement) & kIncrementMax;
  const std::uint64_t next = HwlSteerIncrement(increment, reference, adjustment, kIncrementMax);
  return HwlWriteMacRegister32(adapter, kIncrement, static_cast<std::uint32_t>(next) | kIncrementWritten);
}

HWL_STATUS _HwlLan10gAdjustSystemTime(HwlAdapter* adapter, std::uint32_t delta_low, std::uint32_t delta_high) {
  const auto delta = static_cast<std::int64_t>(HwlJoinWords(delta_low, delta_high));
  const std::uint64_t magnitude = HwlMagnitude(delta);
  const bool negative = delta < 0;
  if (Lan10gIsOrvikOrLater(adapter->MacType)) {
    if (magnitude < kOneWordLimit) {
      const std::uint32_t value = (HwlLowWord(magnitude) & kOneWordMagnitude) | (negative ? kSignBit : 0);
      if (value != 0) Write(adapter, kAdjustLow, value);
      return HWL_SUCCESS;
    }
    // The clock stops at its ends rather than wrapping round.
    const std::uint64_t now = SystemTime(adapter);
    std::uint64_t time = 0;
    if (negative) {
      time = magnitude > now ? 0 : now - magnitude;
    } else {
      time = magnitude > UINT64_MAX - now ? UINT64_MAX : now + magnitude;
    }
    SetSystemTime(adapter, time);
    return HWL_SUCCESS;
  }
  const std::uint64_t step = magnitude > kTwoWordLargest ? kTwoWordLargest : magnitude;
  Write(adapter, kAdjustLow, HwlLowWord(step));
  Write(adapter, kAdjustHigh, HwlHighWord(step) | (negative ? kSignBit : 0));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gTestTimeSync(HwlAdapter* adapter) {
  const HWL_STATUS failed = HwlStatus(kHwlTheRegisterTestForSomeValueFailed);
  const std::uint32_t rx = Read(adapter, kReceiveUnit.control);
  if ((rx & kStampValid) == 0) {
    HwlDebugPrint(kTimeSyncTrace, "Valid Bit not set for Rx: %08X\n", rx);
    return failed;
  }
  const std::uint32_t tx = Read(adapter, kTransmitUnit.control);
  if ((tx & kStampValid) == 0) {
    HwlDebugPrint(kTimeSyncTrace, "Valid Bit not set for Tx: %08X\n", tx);
    return failed;
  }
  const std::uint32_t rx_high = Read(adapter, kReceiveUnit.high);
  const std::uint32_t rx_low = Read(adapter, kReceiveUnit.low);
  if (rx_high == 0 && rx_low == 0) {
    HwlDebugPrint(kTimeSyncTrace, "Timestamp is 0 for Rx: %08X'%08X\n", rx_high, rx_low);
    return failed;
  }
  const std::uint32_t tx_high = Read(adapter, kTransmitUnit.high);
  const std::uint32_t tx_low = Read(adapter, kTransmitUnit.low);
  if (tx_high == 0 && tx_low == 0) {
    HwlDebugPrint(kTimeSyncTrace, "Timestamp is 0 for Tx: %08X'%08X\n", tx_high, tx_low);
    return failed;
  }
  return HWL_SUCCESS;
}
