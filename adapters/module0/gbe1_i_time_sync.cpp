// The gigabit module's IEEE 1588 clock: time stamping on and off, the
// system time and its adjustments, latched stamps, the periodic target time
// and the time-sync register test.
#include <cstdint>

#include "gbe1_i_time_sync.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"
#include "hwl_wide_i.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kDeviceControl = 0x0000;
constexpr std::uint32_t kSdpValueBit = 0x40000;  // device control bit 18: the pin's level
constexpr std::uint32_t kPinConfiguration = 0x003C;
constexpr std::uint32_t kPinDrive = 0x100;
constexpr std::uint32_t kEtherTypeFilter0 = 0x5CB0;
constexpr std::uint32_t kMessageSelect = 0x5F50;
constexpr std::uint32_t kSystemTimeLow = 0xB600;
constexpr std::uint32_t kSystemTimeHigh = 0xB604;
constexpr std::uint32_t kIncrement = 0xB608;
constexpr std::uint32_t kAdjustLow = 0xB60C;
constexpr std::uint32_t kAdjustHigh = 0xB610;
constexpr std::uint32_t kTxControl = 0xB614;
constexpr std::uint32_t kTxStampLow = 0xB618;
constexpr std::uint32_t kTxStampHigh = 0xB61C;
constexpr std::uint32_t kRxControl = 0xB620;
constexpr std::uint32_t kRxStampLow = 0xB624;
constexpr std::uint32_t kRxStampHigh = 0xB628;
constexpr std::uint32_t kRxAttributes = 0xB630;
constexpr std::uint32_t kMessageFilter = 0xB634;
constexpr std::uint32_t kAuxControl = 0xB640;
constexpr std::uint32_t kTargetLow = 0xB644;
constexpr std::uint32_t kTargetHigh = 0xB648;
constexpr std::uint32_t kSystemTimeLatch = 0xB6F8;

constexpr std::uint32_t kStampValid = 0x1;
constexpr std::uint32_t kStampEnable = 0x10;
constexpr std::uint32_t kTargetArmed = 0x1;
constexpr std::uint32_t kTimeWriteHold = 0x80000000;
constexpr std::uint32_t kSignBit = 0x80000000;
constexpr std::uint32_t kMagnitude31 = 0x7FFFFFFF;
constexpr std::uint32_t kPeriodOne = 0x01000000;  // increment period field 1
constexpr std::uint32_t kIncrementMax = 0xFFFFFF;
constexpr std::uint64_t kFennickAdjustLimit = 999'999'900;  // larger steps rewrite the time
constexpr std::uint32_t kFennickAdjustMask = 0x3FFFFFFF;
constexpr std::uint32_t kMissLimit = 100;
constexpr HWL_DEBUG_MASK kTimeSyncTrace = 0x100000;

constexpr std::uint32_t kPtpEtherType = 0x88F7;
constexpr std::uint32_t kEtherTypeFilterPtp = 0xC4000000 | kPtpEtherType;
constexpr std::uint32_t kMessageFilterFirst = 0x01000000 | kPtpEtherType;

HwlTimeSyncConfiguration& Configuration(HwlAdapter* adapter) { return adapter->TimeSyncConfiguration; }

void StoreTimeUnit(HwlAdapter* adapter, const HwlScaledTime& unit) {
  Configuration(adapter).Period.Mantissa = unit.Mantissa;
  Configuration(adapter).Period.Exponent = unit.Exponent;
}

HWL_STATUS ReadStamp(HwlAdapter* adapter, std::uint32_t control, std::uint32_t low, std::uint32_t high,
                     std::uint64_t* stamp) {
  if ((ReadMac(adapter, control) & kStampValid) == 0) {
    if (stamp != nullptr) *stamp = 0;
    return HwlStatus(kHwlNoTimestampFound);
  }
  const std::uint32_t low_word = ReadMac(adapter, low);
  const std::uint32_t high_word = ReadMac(adapter, high);  // releases the latch
  if (stamp != nullptr) *stamp = HwlJoinWords(low_word, high_word);
  return HWL_SUCCESS;
}

std::uint64_t SystemTime(HwlAdapter* adapter) {
  std::uint64_t time = 0;
  (void)HwlGbe1GetSystemTime(adapter, &time);  // always answers 0
  return time;
}

}  // namespace

void _HwlGbe1SetDefaultTimeSyncConfiguration(HwlAdapter* adapter) {
  HwlTimeSyncConfiguration& config = Configuration(adapter);
  config = HwlTimeSyncConfiguration{};
  config.Period.Mantissa = 1;
  config.Period.Exponent = Gbe1IsLaterServer(Gbe1MacCode(adapter)) ? 2 : 0;
}

HWL_STATUS _HwlGbe1SetupTimeSync(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!Gbe1HasTimeSync(code)) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  if (load_defaults != 0) _HwlGbe1SetDefaultTimeSyncConfiguration(adapter);
  if (enable == 0) {
    WriteMac(adapter, kTxControl, ReadMac(adapter, kTxControl) & ~kStampEnable);
    WriteMac(adapter, kRxControl, ReadMac(adapter, kRxControl) & ~kStampEnable);
    (void)ReadMac(adapter, kRxStampHigh);  // releases a latched stamp
    (void)ReadMac(adapter, kTxStampHigh);  // releases a latched stamp
    return HWL_SUCCESS;
  }
  WriteMac(adapter, kTxControl, kStampEnable);
  WriteMac(adapter, kRxControl, kStampEnable);
  const HwlTimeSyncConfiguration& config = Configuration(adapter);
  const std::uint64_t unit = config.Period.Mantissa;
  const auto exponent = static_cast<std::uint32_t>(config.Period.Exponent);
  const bool pin = config.PinFlag != 0;
  if (!Gbe1IsLaterServer(code)) {
    (void)HwlGbe1SetTimeResolution(adapter, HwlLowWord(unit), HwlHighWord(unit), exponent, 0);  // always answers 0
    if (code == GBE1_CODE_CALBRIN) _HwlGbe1InitTargetTime(adapter, pin);
  } else {
    // always answers 0
    (void)HwlGbe1SetTimeResolutionNative(adapter, HwlLowWord(unit), HwlHighWord(unit), exponent, 0);
    _HwlGbe1InitTargetTime(adapter, pin);
  }
  const bool first = config.Mode == 0;
  if (Gbe1IsCalbrinOrLater(code)) {
    WriteMac(adapter, kEtherTypeFilter0, kEtherTypeFilterPtp);
    WriteMac(adapter, kMessageSelect, first ? 0x100 : 0);
  } else {
    const std::uint32_t filter = first ? kMessageFilterFirst : kPtpEtherType;
    WriteMac(adapter, kMessageFilter, filter);
    if (code == GBE1_CODE_RALVO) WriteMac(adapter, kMessageFilter, filter);
  }
  // Stale latches from before the set-up go.
  for (const std::uint32_t offset : {kRxStampHigh, kTxStampHigh, kRxAttributes, kTxControl, kRxControl, kRxControl}) {
    (void)ReadMac(adapter, offset);  // the read is what clears them
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetSystemTime(HwlAdapter* adapter, std::uint64_t* time) {
  if (Gbe1IsLaterServer(Gbe1MacCode(adapter))) (void)ReadMac(adapter, kSystemTimeLatch);  // latches the time
  const std::uint32_t low = ReadMac(adapter, kSystemTimeLow);
  const std::uint32_t high = ReadMac(adapter, kSystemTimeHigh);
  if (time != nullptr) *time = HwlJoinWords(low, high);
  return HWL_SUCCESS;
}

void _HwlGbe1WriteSystemTime(HwlAdapter* adapter, std::uint64_t time) {
  const std::uint32_t aux = ReadMac(adapter, kAuxControl);
  WriteMac(adapter, kAuxControl, aux | kTimeWriteHold);
  WriteMac(adapter, kSystemTimeLow, HwlLowWord(time));
  WriteMac(adapter, kSystemTimeHigh, HwlHighWord(time));
  WriteMac(adapter, kAuxControl, aux);
}

HWL_STATUS HwlGbe1ReadTxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp) {
  return ReadStamp(adapter, kTxControl, kTxStampLow, kTxStampHigh, stamp);
}

HWL_STATUS HwlGbe1ReadRxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp) {
  return ReadStamp(adapter, kRxControl, kRxStampLow, kRxStampHigh, stamp);
}

HWL_STATUS HwlGbe1IsTxTimestampValid(HwlAdapter* adapter) {
  return (ReadMac(adapter, kTxControl) & kStampValid) != 0 ? HWL_SUCCESS : HwlStatus(kHwlNoTimestampFound);
}

HWL_STATUS HwlGbe1IsRxTimestampValid(HwlAdapter* adapter) {
  return (ReadMac(adapter, kRxControl) & kStampValid) != 0 ? HWL_SUCCESS : HwlStatus(kHwlNoTimestampFound);
}

HWL_STATUS HwlGbe1GetTimeSyncValue(HwlAdapter* adapter, std::uint64_t* value) {
  const std::uint32_t attributes = ReadMac(adapter, kRxAttributes);
  if (value != nullptr) *value = attributes >> 16;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1AdjustTimeIncrement(HwlAdapter* adapter, std::uint32_t base_low, std::uint32_t base_high,
                                      std::uint32_t adjustment_low, std::uint32_t adjustment_high) {
  const std::uint64_t base = HwlJoinWords(base_low, base_high);
  if (base == 0) return HWL_SUCCESS;
  const auto adjustment = static_cast<std::int64_t>(HwlJoinWords(adjustment_low, adjustment_high));
  const std::uint32_t increment = ReadMac(adapter, kIncrement) & kIncrementMax;
  const std::uint64_t next = HwlSteerIncrement(increment, base, adjustment, kIncrementMax);
  WriteMac(adapter, kIncrement, kPeriodOne | static_cast<std::uint32_t>(next));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1AdjustTimeIncrementSigned(HwlAdapter* adapter, std::uint32_t base_low, std::uint32_t base_high,
                                            std::uint32_t adjustment_low, std::uint32_t adjustment_high) {
  const std::uint64_t base = HwlJoinWords(base_low, base_high);
  if (base == 0) return 1;
  const auto adjustment = static_cast<std::int64_t>(HwlJoinWords(adjustment_low, adjustment_high));
  const std::uint32_t current_word = ReadMac(adapter, kIncrement);
  const std::int64_t magnitude = current_word & kMagnitude31;
  const std::int64_t current = (current_word & kSignBit) != 0 ? -magnitude : magnitude;
  // (adjustment x 8) << 32 is |adjustment| << 35; any step beyond twice the
  // field saturates the sum anyway.
  const std::uint64_t scaled = HwlMagnitude(adjustment);
  const HwlWide numerator{.High = scaled >> 29, .Low = scaled << 35};
  const auto step = static_cast<std::int64_t>(HwlWideDivideClamped(numerator, base, std::uint64_t{kMagnitude31} * 2));
  std::int64_t next = adjustment < 0 ? current - step : current + step;
  if (next > kMagnitude31) next = kMagnitude31;
  if (next < -std::int64_t{kMagnitude31}) next = -std::int64_t{kMagnitude31};
  const std::uint32_t word = next < 0 ? static_cast<std::uint32_t>(-next) | kSignBit : static_cast<std::uint32_t>(next);
  return HwlWriteMacRegister32(adapter, kIncrement, word);
}

HWL_STATUS HwlGbe1UpdateTargetTime(HwlAdapter* adapter) {
  const std::uint64_t period = Configuration(adapter).PinDelay;
  if (period == 0) return 1;
  const std::uint32_t aux = ReadMac(adapter, kAuxControl);
  const std::uint64_t now = SystemTime(adapter);
  bool rearm = (aux & kTargetArmed) == 0;
  if (!rearm) {
    const std::uint32_t target_low = ReadMac(adapter, kTargetLow);
    const std::uint32_t target_high = ReadMac(adapter, kTargetHigh);
    const std::uint64_t target = HwlJoinWords(target_low, target_high);
    HwlDebugPrint(kTimeSyncTrace, "SystemTime   %08X'%08X\n", HwlHighWord(now), HwlLowWord(now));
    HwlDebugPrint(kTimeSyncTrace, "TargetTime   %08X'%08X\n", target_high, target_low);
    rearm = target < now || target - now > period;
  }
  if (!rearm) return HWL_SUCCESS;
  HwlDebugPrint(kTimeSyncTrace, "Reset\n");
  const std::uint64_t next = (now / period + 1) * period;  // wraps at the top of the clock, as the clock does
  const bool odd = ((next / period) & 1) != 0;
  const bool pin_high = (ReadMac(adapter, kDeviceControl) & kSdpValueBit) != 0;
  if (odd == pin_high) {
    WriteMac(adapter, kTargetLow, HwlLowWord(next));
    WriteMac(adapter, kTargetHigh, HwlHighWord(next));
    WriteMac(adapter, kAuxControl, ReadMac(adapter, kAuxControl) | kTargetArmed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetTimeResolution(HwlAdapter* adapter, std::uint32_t unit_low, std::uint32_t unit_high,
                                    std::uint32_t exponent, std::uint32_t /*unused*/) {
  HwlScaledTime reference{.Mantissa = 16, .Exponent = 2, .Reserved = 0};
  HwlScaledTime wanted{
      .Mantissa = HwlJoinWords(unit_low, unit_high), .Exponent = static_cast<std::int32_t>(exponent), .Reserved = 0};
  (void)HwlNormalizeTimeValues(&reference, &wanted);  // both are given
  if (wanted.Mantissa == 0 || reference.Mantissa < wanted.Mantissa) {
    StoreTimeUnit(adapter, HwlScaledTime{.Mantissa = 16, .Exponent = 2, .Reserved = 0});
    WriteMac(adapter, kIncrement, kPeriodOne | 1);
    return HWL_SUCCESS;
  }
  // A unit so fine that the ratio leaves the increment field runs as fast as the field allows.
  std::uint64_t ratio = reference.Mantissa / wanted.Mantissa;
  if (ratio > kIncrementMax) ratio = kIncrementMax;
  WriteMac(adapter, kIncrement, kPeriodOne | static_cast<std::uint32_t>(ratio));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetTimeResolutionNative(HwlAdapter* adapter, std::uint32_t unit_low, std::uint32_t unit_high,
                                          std::uint32_t exponent, std::uint32_t /*unused*/) {
  HwlScaledTime reference{.Mantissa = 1, .Exponent = 2, .Reserved = 0};
  HwlScaledTime wanted{
      .Mantissa = HwlJoinWords(unit_low, unit_high), .Exponent = static_cast<std::int32_t>(exponent), .Reserved = 0};
  (void)HwlNormalizeTimeValues(&reference, &wanted);  // both are given
  if (reference.Mantissa != wanted.Mantissa || reference.Exponent != wanted.Exponent) {
    StoreTimeUnit(adapter, HwlScaledTime{.Mantissa = 1, .Exponent = 2, .Reserved = 0});
  }
  WriteMac(adapter, kIncrement, 0);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1AdjustSystemTime(HwlAdapter* adapter, std::uint32_t delta_low, std::uint32_t delta_high) {
  const auto delta = static_cast<std::int64_t>(HwlJoinWords(delta_low, delta_high));
  std::uint64_t magnitude = HwlMagnitude(delta);
  // The high word keeps bit 31 for the sign.
  constexpr std::uint64_t kLargest = (std::uint64_t{kMagnitude31} << 32) | 0xFFFFFFFF;
  if (magnitude > kLargest) magnitude = kLargest;
  WriteMac(adapter, kAdjustLow, HwlLowWord(magnitude));
  WriteMac(adapter, kAdjustHigh, HwlHighWord(magnitude) | (delta < 0 ? kSignBit : 0));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1AdjustSystemTimeFennick(HwlAdapter* adapter, std::uint32_t delta_low, std::uint32_t delta_high) {
  const std::uint64_t raw = HwlJoinWords(delta_low, delta_high);
  const auto delta = static_cast<std::int64_t>(raw);
  const std::uint64_t magnitude = HwlMagnitude(delta);
  if (magnitude > kFennickAdjustLimit) {
    _HwlGbe1WriteSystemTime(adapter, SystemTime(adapter) + raw);  // two's complement: adds a negative delta too
    return HWL_SUCCESS;
  }
  const std::uint32_t value = (HwlLowWord(magnitude) & kFennickAdjustMask) | (delta < 0 ? kSignBit : 0);
  if (value != 0) WriteMac(adapter, kAdjustLow, value);
  return HWL_SUCCESS;
}

void _HwlGbe1InitTargetTime(HwlAdapter* adapter, bool pin) {
  WriteMac(adapter, kPinConfiguration, pin ? kPinDrive : 0);
  WriteMac(adapter, kTargetLow, 0);
  WriteMac(adapter, kTargetHigh, 0);
  WriteMac(adapter, kAuxControl, ReadMac(adapter, kAuxControl) & ~kTimeWriteHold);
}

HWL_STATUS HwlGbe1TestTimeSync(HwlAdapter* adapter) {
  HWL_STATUS result = HWL_SUCCESS;
  bool tolerated = false;
  std::uint32_t& misses = Gbe1Context(adapter)->time_sync_misses;
  const auto fail = [&result] { result = HwlStatus(kHwlTheRegisterTestForSomeValueFailed); };
  [&] {
    const std::uint32_t rx = ReadMac(adapter, kRxControl);
    if ((rx & kStampValid) == 0) {
      HwlDebugPrint(kTimeSyncTrace, "Valid Bit not set for Rx 0x%X\n", rx);
      fail();
      return;
    }
    HwlDebugPrint(kTimeSyncTrace, "TSYNCRXCTL set to Rx 0x%X\n", rx);
    const std::uint32_t tx = ReadMac(adapter, kTxControl);
    if ((tx & kStampValid) == 0) {
      HwlDebugPrint(kTimeSyncTrace, "Valid Bit not set for Tx %d\n", tx);
      if (Gbe1MacCode(adapter) == GBE1_CODE_CALBRIN &&
          Gbe1Hw(adapter)->phy.media_type == lan1g_media_type_internal_serdes) {
        tolerated = true;
        ++misses;
      } else {
        fail();
        return;
      }
    }
    const std::uint32_t rx_high = ReadMac(adapter, kRxStampHigh);
    const std::uint32_t rx_low = ReadMac(adapter, kRxStampLow);
    if (rx_high == 0 && rx_low == 0) {
      HwlDebugPrint(kTimeSyncTrace, "Timestamp is 0 for Rx %d %d\n", rx_high, rx_low);
      fail();
      return;
    }
    const std::uint32_t tx_high = ReadMac(adapter, kTxStampHigh);
    const std::uint32_t tx_low = ReadMac(adapter, kTxStampLow);
    if (tx_high == 0 && tx_low == 0) {
      HwlDebugPrint(kTimeSyncTrace, "Timestamp is 0 for Tx %d %d\n", tx_high, tx_low);
      if (!tolerated) fail();
    }
  }();
  if (tolerated) {
    if (misses >= kMissLimit) fail();
  } else {
    misses = 0;
  }
  return result;
}
