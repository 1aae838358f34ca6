// The serial interconnect between a MAC and its PHY side: 32 registers of
// 16 bits that software reaches through one control/status register of the
// MAC (bits 0-15 data, 16-20 register, a read-enable bit). A write without
// read enable writes the register; a read command leaves the register's
// value in the data bits for the next read. Registers are plain stores
// with reset values; the model that owns the block hooks the ones whose
// reads or writes mean something to it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

// Where the control/status register is and how its bits are laid out.
struct InterconnectControl {
  std::uint32_t offset;                    // in the owner's register file
  std::uint32_t read_enable = 0x00200000;  // a read command; without it, a write
  std::uint32_t register_shift = 16;       // five register bits from here
  std::uint32_t data_mask = 0xFFFF;        // bits 0-15
};

struct InterconnectDefault {
  std::uint8_t reg;
  std::uint16_t value;
};

// One command as software gave it.
struct InterconnectAccess {
  bool write = false;
  std::uint8_t reg = 0;
  std::uint16_t value = 0;  // written, or answered
  friend bool operator==(const InterconnectAccess&, const InterconnectAccess&) = default;
};

class MacPhyInterconnect {
 public:
  static constexpr std::uint8_t kRegisters = 32;
  // What a read answers: given the stored value, the model's value (the
  // store keeps what it had).
  using ReadHook = std::function<std::uint16_t(std::uint8_t reg, std::uint16_t stored)>;
  // Runs after a write stored `value`.
  using WriteHook = std::function<void(std::uint8_t reg, std::uint16_t value)>;

  // Hooks the control register's writes and reads in `file`, which must
  // outlive this (as must the clock). Registers not in `defaults` reset to 0.
  MacPhyInterconnect(Clock& clock, RegisterFile& file, const InterconnectControl& control,
                     std::span<const InterconnectDefault> defaults = {});
  MacPhyInterconnect(const MacPhyInterconnect&) = delete;
  MacPhyInterconnect& operator=(const MacPhyInterconnect&) = delete;

  void OnRead(std::uint8_t reg, ReadHook hook);
  void OnWrite(std::uint8_t reg, WriteHook hook);

  // The model's side, without hooks or log (registers wrap at 32).
  std::uint16_t Value(std::uint8_t reg) const { return registers_[reg % kRegisters]; }
  void Set(std::uint8_t reg, std::uint16_t value) { registers_[reg % kRegisters] = value; }
  // Every register back to its reset value; a read's answer not yet in the
  // data bits is dropped.
  void Reset();

  // A read's data reaches the data bits this long after the command; until
  // then they read what they held (0: at the command).
  std::uint64_t answer_ns = 0;

  const EventLog<InterconnectAccess>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void SetLogging(bool on) { log_.logging = on; }
  std::uint64_t reads() const { return reads_; }
  std::uint64_t writes() const { return writes_; }

 private:
  void Command(std::uint32_t written);

  Clock& clock_;
  RegisterFile& file_;
  InterconnectControl control_;
  std::array<std::uint16_t, kRegisters> defaults_{};
  std::array<std::uint16_t, kRegisters> registers_{};
  std::array<ReadHook, kRegisters> read_hooks_;
  std::array<WriteHook, kRegisters> write_hooks_;
  // A read's answer waiting for its time.
  bool answer_pending_ = false;
  std::uint16_t answer_ = 0;
  std::uint64_t answer_at_ = 0;
  EventLog<InterconnectAccess> log_;
  std::uint64_t reads_ = 0;
  std::uint64_t writes_ = 0;
};

}  // namespace sim
