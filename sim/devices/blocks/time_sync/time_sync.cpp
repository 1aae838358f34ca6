// The generic IEEE 1588 clock: time kept as a base value and the virtual
// time it was taken at, so that reads see it advance with no events.
#include "sim/devices/blocks/time_sync/time_sync.h"

#include <cstdint>
#include <span>

namespace sim {
namespace {

constexpr std::uint32_t kSign = 0x80000000;
constexpr std::uint32_t kMagnitude31 = 0x7FFFFFFF;
constexpr std::uint32_t kOneWordMagnitude = 0x3FFFFFFF;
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
  file_.OnWrite(r.increment, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    SetTime(SystemTime());  // what ran so far ran at the old rate
    increment_ = static_cast<std::uint32_t>(written);
  });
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
    file_.OnWrite(r.adjust_low, [adjust](RegisterFile&, std::uint32_t, std::uint64_t written) {
      const auto word = static_cast<std::uint32_t>(written);
      adjust(word & kOneWordMagnitude, (word & kSign) != 0);
    });
  }
  // The valid bits are the clock's: writes keep them.
  file_.OnWrite(r.tx_control, [this](RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
    f.Set(offset, (written & ~std::uint64_t{kValid}) | (tx_valid_ ? kValid : 0));
  });
  file_.OnWrite(r.rx_control, [this](RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
    f.Set(offset, (written & ~std::uint64_t{kValid}) | (rx_valid_ ? kValid : 0));
  });
  file_.OnRead(r.tx_high, [this](RegisterFile& f, std::uint32_t) {
    tx_valid_ = false;
    f.ClearBits(family_.registers.tx_control, kValid);
  });
  file_.OnRead(r.rx_high, [this](RegisterFile& f, std::uint32_t) {
    rx_valid_ = false;
    f.ClearBits(family_.registers.rx_control, kValid);
  });
  if (r.aux_control && r.target_low && r.target_high) {
    file_.OnRead(*r.aux_control, [this](RegisterFile&, std::uint32_t) { CheckTarget(); });
  }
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
  bool& valid = transmit ? tx_valid_ : rx_valid_;
  if ((file_.Value(control) & kValid) == 0) valid = false;  // a reset of the registers releases it too
  if ((file_.Value(control) & kEnable) == 0 || valid) return;
  const std::uint64_t now = SystemTime();
  file_.Set(transmit ? r.tx_low : r.rx_low, Low(now));
  file_.Set(transmit ? r.tx_high : r.rx_high, High(now));
  valid = true;
  file_.SetBits(control, kValid);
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
