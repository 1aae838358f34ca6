// A generic IEEE 1588 clock: a 64-bit system time advancing on virtual
// time by the family's increment format, transmit and receive stamps that
// latch on 1588 event frames and are released by reading their high word
// (one receive stamp, one or more transmit latches with a valid bit each),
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
  // The whole register, and `increment_high`'s bits `increment_high_mask`
  // above it, added per tick: nanoseconds of a 64-bit time.
  kWide,
};

enum class TimeAdjustFormat : std::uint8_t {
  kTwoWords,  // low and high words; applied when the high word (sign bit 31) is written
  kOneWord,   // the low word alone, applied once per write: `one_word_magnitude`, sign bit 31
};

struct TimeSyncRegisters {
  std::uint32_t system_low, system_high;
  std::optional<std::uint32_t> system_latch;  // a read snapshots the time, as reading system_low does
  std::uint32_t increment;
  std::uint32_t adjust_low, adjust_high;
  // Control: the valid bits (the clock's; latch n's is `tx_valid` << n)
  // and, unless the direction has an enable register of its own, the
  // enable bit. Transmit latch n's words are tx_low/tx_high + n x stride.
  std::uint32_t tx_control, tx_low, tx_high;
  std::uint32_t rx_control, rx_low, rx_high;
  std::optional<std::uint32_t> rx_attributes;  // bits 16-31 sequence ID, bits 0-3 message type
  // Bit 0 target armed, cleared when the time reaches the target; a family
  // without a target comparator has none of the three.
  std::optional<std::uint32_t> aux_control;
  std::optional<std::uint32_t> target_low, target_high;
  // Where each direction's enable bit sits when not in its control register.
  std::optional<std::uint32_t> tx_enable = std::nullopt, rx_enable = std::nullopt;
  // The upper word of a kWide increment.
  std::optional<std::uint32_t> increment_high = std::nullopt;
};

struct TimeSyncFamily {
  TimeSyncRegisters registers;
  TimeIncrementFormat increment = TimeIncrementFormat::kPeriodAndIncrement;
  TimeAdjustFormat adjust = TimeAdjustFormat::kTwoWords;
  std::uint64_t tick_ns = 8;
  std::uint32_t enable_bit = 0x10;  // in the enable register, else in the control register
  std::uint32_t rx_valid = 0x1;     // the receive stamp's valid bit
  std::uint32_t tx_valid = 0x1;     // transmit latch 0's; latch n's is this << n
  std::uint32_t tx_latches = 1;     // at most 32
  std::uint32_t tx_latch_stride = 0;
  std::uint32_t one_word_magnitude = 0x3FFFFFFF;  // kOneWord's amount bits
  std::uint32_t increment_high_mask = 0;          // kWide's bits of `increment_high`
};

// Latches that do not let go: reading a stuck latch's high word releases
// nothing, so it keeps the first stamp it took, its valid bit set, and no
// later frame changes it.
struct TimeSyncFaults {
  std::uint32_t stuck_tx = 0;  // bit n: transmit latch n
  bool stuck_rx = false;
};

class TimeSyncClock {
 public:
  static constexpr std::uint16_t kEtherType = 0x88F7;
  static constexpr std::uint32_t kValid = 0x1;
  static constexpr std::uint32_t kEnable = 0x10;
  static constexpr std::uint32_t kTargetArmed = 0x1;

  // Hooks the family's registers (which must be rows of `file`). The time
  // starts at 0 and stands until an increment is written (or loaded by
  // RegistersReset).
  TimeSyncClock(Clock& clock, RegisterFile& file, TimeSyncFamily family);

  std::uint64_t SystemTime() const;
  // A frame leaving or arriving: a 1588 one latches its stamp, while its
  // direction is enabled, into the direction's first free latch.
  void Transmitted(std::span<const std::uint8_t> frame) { Latch(frame, true); }
  void Received(std::span<const std::uint8_t> frame) { Latch(frame, false); }
  // The family's registers went back to their reset values: the latches
  // are free and the time runs on at the increment they now hold.
  void RegistersReset();
  // The time from now on, as software's write of both words sets it.
  void SetTime(std::uint64_t time);

  TimeSyncFaults faults;

 private:
  void Latch(std::span<const std::uint8_t> frame, bool transmit);
  void LoadIncrement();
  std::uint32_t Latches(bool transmit) const;
  std::uint32_t ValidBit(bool transmit, std::uint32_t latch) const;
  std::uint32_t ValidMask(bool transmit) const;
  std::uint32_t HeldBits(bool transmit) const;
  std::uint32_t Held(bool transmit);
  void Release(bool transmit, std::uint32_t latch);
  void Snapshot();
  void CheckTarget();

  Clock& clock_;
  RegisterFile& file_;
  TimeSyncFamily family_;
  std::uint64_t base_time_ = 0;  // the system time at base_ns_
  std::uint64_t base_ns_ = 0;
  std::uint64_t increment_ = 0;
  // Per latch (bit n), whether it holds a stamp not yet released.
  std::uint32_t tx_held_ = 0;
  std::uint32_t rx_held_ = 0;
};

}  // namespace sim
