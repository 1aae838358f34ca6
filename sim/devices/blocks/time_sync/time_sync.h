// A generic IEEE 1588 clock: a 64-bit system time advancing on virtual
// time by the family's increment format, transmit and receive stamps that
// latch on 1588 event frames and are released by reading their high word,
// a time adjustment, and a target-time comparator with its auxiliary
// control. The family gives the register offsets and the formats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

enum class TimeIncrementFormat : std::uint8_t {
  kPeriodAndIncrement,  // bits 24-31 ticks per step, bits 0-23 added per step
  kSignedFraction,      // tick_ns per tick, plus (sign bit 31, magnitude bits 0-30) / 2^32 ns per tick
};

enum class TimeAdjustFormat : std::uint8_t {
  kTwoWords,  // low and high words; applied when the high word (sign bit 31) is written
  kOneWord,   // the low word alone: magnitude bits 0-29, sign bit 31
};

struct TimeSyncRegisters {
  std::uint32_t system_low, system_high;
  std::optional<std::uint32_t> system_latch;  // a read snapshots the time, as reading system_low does
  std::uint32_t increment;
  std::uint32_t adjust_low, adjust_high;
  std::uint32_t tx_control, tx_low, tx_high;  // control: bit 0 valid (read-only), bit 4 enable
  std::uint32_t rx_control, rx_low, rx_high;
  std::optional<std::uint32_t> rx_attributes;  // bits 16-31 sequence ID, bits 0-3 message type
  // Bit 0 target armed, cleared when the time reaches the target; a family
  // without a target comparator has none of the three.
  std::optional<std::uint32_t> aux_control;
  std::optional<std::uint32_t> target_low, target_high;
};

struct TimeSyncFamily {
  TimeSyncRegisters registers;
  TimeIncrementFormat increment = TimeIncrementFormat::kPeriodAndIncrement;
  TimeAdjustFormat adjust = TimeAdjustFormat::kTwoWords;
  std::uint64_t tick_ns = 8;
};

class TimeSyncClock {
 public:
  static constexpr std::uint16_t kEtherType = 0x88F7;
  static constexpr std::uint32_t kValid = 0x1;
  static constexpr std::uint32_t kEnable = 0x10;
  static constexpr std::uint32_t kTargetArmed = 0x1;

  // Hooks the family's registers (which must be rows of `file`).
  TimeSyncClock(Clock& clock, RegisterFile& file, TimeSyncFamily family);

  std::uint64_t SystemTime() const;
  // A frame leaving or arriving: latches its direction's stamp when that is
  // enabled and free and the frame is a 1588 one.
  void Transmitted(std::span<const std::uint8_t> frame) { Latch(frame, true); }
  void Received(std::span<const std::uint8_t> frame) { Latch(frame, false); }

 private:
  void Latch(std::span<const std::uint8_t> frame, bool transmit);
  void SetTime(std::uint64_t time);  // from now on
  void Snapshot();
  void CheckTarget();

  Clock& clock_;
  RegisterFile& file_;
  TimeSyncFamily family_;
  std::uint64_t base_time_ = 0;  // the system time at base_ns_
  std::uint64_t base_ns_ = 0;
  std::uint32_t increment_ = 0;
  bool tx_valid_ = false;
  bool rx_valid_ = false;
};

}  // namespace sim
