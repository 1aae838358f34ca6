// The generic IEEE 1588 clock: time kept as a base value and the virtual
// time it was taken at, so that reads see it advance with no events.
#include "sim/devices/blocks/time_sync/time_sync.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace sim {
namespace {

constexpr std::uint32_t kSign = 0x80000000;
constexpr std::uint32_t kMagnitude31 = 0x7FFFFFFF;
constexpr std::uint16_t kVlanType = 0x8100;

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t High(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

}  // namespace

TimeSyncClock::TimeSyncClock(Clock& clock, RegisterFile& file, TimeSyncFamily family)
    : clock_(clock), file_(file), family_(family), base_ns_(clock.Now()) {
  const TimeSyncRegisters& r = family_.registers;
  const auto snapshot = [this](RegisterFile&, std::uint32_t) { Snapshot(); };
  file_.OnRead(r.system_low, snapshot);
  if (r.system_latch) file_.OnRead(*r.system_latch, snapshot);
  const auto write_time = [this](RegisterFile& f, std::uint32_t, std::uint64_t) {
    const TimeSyncRegisters& regs = family_.registers;
    SetTime(f.Value(regs.system_high) << 32 | f.Value(regs.system_low));
  };
  file_.OnWrite(r.system_low, write_time);
  file_.OnWrite(r.system_high, write_time);
  const auto write_increment = [this](RegisterFile&, std::uint32_t, std::uint64_t) {
    SetTime(SystemTime());  // what ran so far ran at the old rate
    LoadIncrement();
  };
  file_.OnWrite(r.increment, write_increment);
  if (family_.increment == TimeIncrementFormat::kWide && r.increment_high) {
    file_.OnWrite(*r.increment_high, write_increment);
  }
  const auto adjust = [this](std::uint64_t magnitude, bool negative) {
    const std::uint64_t now = SystemTime();
    SetTime(negative ? now - magnitude : now + magnitude);
  };
  if (family_.adjust == TimeAdjustFormat::kTwoWords) {
    file_.OnWrite(r.adjust_high, [this, adjust](RegisterFile& f, std::uint32_t, std::uint64_t written) {
      const auto high = static_cast<std::uint32_t>(written);
      adjust(std::uint64_t{high & kMagnitude31} << 32 | f.Value(family_.registers.adjust_low), (high & kSign) != 0);
    });
  } else {
    file_.OnWrite(r.adjust_low, [this, adjust](RegisterFile&, std::uint32_t, std::uint64_t written) {
      const auto word = static_cast<std::uint32_t>(written);
      adjust(word & family_.one_word_magnitude, (word & kSign) != 0);
    });
  }
  // The valid bits are the clock's: writes keep them.
  for (const bool transmit : {true, false}) {
    file_.OnWrite(transmit ? r.tx_control : r.rx_control,
                  [this, transmit](RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
                    f.Set(offset, (written & ~std::uint64_t{ValidMask(transmit)}) | HeldBits(transmit));
                  });
  }
  for (std::uint32_t n = 0; n < Latches(true); ++n) {
    file_.OnRead(r.tx_high + n * family_.tx_latch_stride,
                 [this, n](RegisterFile&, std::uint32_t) { Release(true, n); });
  }
  file_.OnRead(r.rx_high, [this](RegisterFile&, std::uint32_t) { Release(false, 0); });
  if (r.aux_control && r.target_low && r.target_high) {
    file_.OnRead(*r.aux_control, [this](RegisterFile&, std::uint32_t) { CheckTarget(); });
  }
}

void TimeSyncClock::RegistersReset() {
  tx_held_ = 0;
  rx_held_ = 0;
  SetTime(SystemTime());
  LoadIncrement();
}

void TimeSyncClock::LoadIncrement() {
  const TimeSyncRegisters& r = family_.registers;
  increment_ = file_.Value(r.increment) & 0xFFFFFFFF;
  if (family_.increment == TimeIncrementFormat::kWide && r.increment_high) {
    increment_ |= (file_.Value(*r.increment_high) & family_.increment_high_mask) << 32;
  }
}

std::uint32_t TimeSyncClock::ValidBit(bool transmit, std::uint32_t latch) const {
  return transmit ? family_.tx_valid << latch : family_.rx_valid;
}

std::uint32_t TimeSyncClock::ValidMask(bool transmit) const {
  std::uint32_t mask = 0;
  for (std::uint32_t n = 0; n < Latches(transmit); ++n) mask |= ValidBit(transmit, n);
  return mask;
}

std::uint32_t TimeSyncClock::HeldBits(bool transmit) const {
  const std::uint32_t held = transmit ? tx_held_ : rx_held_;
  std::uint32_t bits = 0;
  for (std::uint32_t n = 0; n < Latches(transmit); ++n) {
    if ((held >> n & 1) != 0) bits |= ValidBit(transmit, n);
  }
  return bits;
}

std::uint32_t TimeSyncClock::Latches(bool transmit) const {
  return transmit ? std::min<std::uint32_t>(family_.tx_latches, 32) : 1;
}

// A latch whose valid bit is gone (a reset of the registers) is free too.
std::uint32_t TimeSyncClock::Held(bool transmit) {
  const TimeSyncRegisters& r = family_.registers;
  const std::uint64_t control = file_.Value(transmit ? r.tx_control : r.rx_control);
  std::uint32_t& held = transmit ? tx_held_ : rx_held_;
  for (std::uint32_t n = 0; n < Latches(transmit); ++n) {
    if ((control & ValidBit(transmit, n)) == 0) held &= ~(1u << n);
  }
  return held;
}

void TimeSyncClock::Release(bool transmit, std::uint32_t latch) {
  if (transmit ? (faults.stuck_tx >> latch & 1) != 0 : faults.stuck_rx) return;
  (transmit ? tx_held_ : rx_held_) &= ~(1u << latch);
  const TimeSyncRegisters& r = family_.registers;
  file_.ClearBits(transmit ? r.tx_control : r.rx_control, ValidBit(transmit, latch));
}

std::uint64_t TimeSyncClock::SystemTime() const {
  const std::uint64_t elapsed = clock_.Now() - base_ns_;
  const std::uint64_t tick = family_.tick_ns == 0 ? 1 : family_.tick_ns;
  if (family_.increment == TimeIncrementFormat::kPeriodAndIncrement) {
    const std::uint32_t period = increment_ >> 24;
    if (period == 0) return base_time_;
    return base_time_ + elapsed / (tick * period) * (increment_ & 0xFFFFFF);
  }
  const std::uint64_t ticks = elapsed / tick;
  if (family_.increment == TimeIncrementFormat::kWide) return base_time_ + ticks * increment_;
  const std::uint64_t magnitude = increment_ & kMagnitude31;
  // ticks x magnitude / 2^32 without a 128-bit product.
  const std::uint64_t fraction = (ticks >> 32) * magnitude + ((ticks & 0xFFFFFFFF) * magnitude >> 32);
  const std::uint64_t nominal = base_time_ + ticks * tick;
  return (increment_ & kSign) != 0 ? nominal - fraction : nominal + fraction;
}

void TimeSyncClock::SetTime(std::uint64_t time) {
  base_time_ = time;
  base_ns_ = clock_.Now();
}

void TimeSyncClock::Snapshot() {
  const std::uint64_t now = SystemTime();
  file_.Set(family_.registers.system_low, Low(now));
  file_.Set(family_.registers.system_high, High(now));
}

void TimeSyncClock::CheckTarget() {
  const TimeSyncRegisters& r = family_.registers;
  if ((file_.Value(*r.aux_control) & kTargetArmed) == 0) return;
  const std::uint64_t target = file_.Value(*r.target_high) << 32 | file_.Value(*r.target_low);
  if (SystemTime() >= target) file_.ClearBits(*r.aux_control, kTargetArmed);
}

void TimeSyncClock::Latch(std::span<const std::uint8_t> frame, bool transmit) {
  if (frame.size() < 14) return;
  std::size_t type_at = 12;
  if ((frame[12] << 8 | frame[13]) == kVlanType && frame.size() >= 18) type_at = 16;
  if ((frame[type_at] << 8 | frame[type_at + 1]) != kEtherType) return;
  const TimeSyncRegisters& r = family_.registers;
  const std::uint32_t control = transmit ? r.tx_control : r.rx_control;
  const std::uint32_t enable = (transmit ? r.tx_enable : r.rx_enable).value_or(control);
  if ((file_.Value(enable) & family_.enable_bit) == 0) return;
  const std::uint32_t held = Held(transmit);
  std::uint32_t latch = 0;
  while (latch < Latches(transmit) && (held >> latch & 1) != 0) ++latch;
  if (latch == Latches(transmit)) return;  // every latch holds a stamp not yet read
  const std::uint64_t now = SystemTime();
  const std::uint32_t step = transmit ? latch * family_.tx_latch_stride : 0;
  file_.Set((transmit ? r.tx_low : r.rx_low) + step, Low(now));
  file_.Set((transmit ? r.tx_high : r.rx_high) + step, High(now));
  (transmit ? tx_held_ : rx_held_) |= 1u << latch;
  file_.SetBits(control, ValidBit(transmit, latch));
  if (!transmit && r.rx_attributes) {
    // The 1588 header follows the type: message type in the first byte's
    // low half, the sequence ID at bytes 30-31.
    const std::size_t header = type_at + 2;
    const std::uint32_t message = frame.size() > header ? frame[header] & 0xFu : 0;
    const std::uint32_t sequence =
        frame.size() >= header + 32 ? static_cast<std::uint32_t>(frame[header + 30] << 8 | frame[header + 31]) : 0;
    file_.Set(*r.rx_attributes, sequence << 16 | message);
  }
}

}  // namespace sim
