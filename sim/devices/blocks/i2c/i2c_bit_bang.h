// The two-wire bus driven bit by bit from register bits: software sets the
// clock and data outputs (each open drain, with a bit that lets go of the
// line) and reads both lines back. The devices of an `I2cBus` sit on the
// lines: after a start condition the first byte is the address byte (bit 0
// set: a read), a write's next byte is the byte offset and the bytes after
// it data for offset, offset + 1, ...; a read answers bytes from the offset
// last written, one per master acknowledge, until the master does not
// acknowledge. Bits move on rising clock edges; a device changes the data
// line only while the clock is low; a data edge while the clock is high is
// a start (falling) or a stop (rising). A register may lack the enable and
// let-go bits: its outputs then drive the lines directly, open drain (a 1
// lets go).
#pragma once

#include <cstdint>
#include <optional>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

// Where the lines sit in the register (one bit each); the defaults are a
// gigabit server controller's I2C parameters register. Enable and the two
// let-go bits are optional: 0, the register has none.
struct I2cLineBits {
  std::uint32_t offset = 0x102C;
  std::uint32_t enable = 1u << 8;  // clear: both outputs let go of their lines
  std::uint32_t clock_out = 1u << 9;
  std::uint32_t data_out = 1u << 10;
  std::uint32_t data_release = 1u << 11;   // set: the data output lets go of the line
  std::uint32_t data_in = 1u << 12;        // read only: the data line
  std::uint32_t clock_release = 1u << 13;  // set: the clock output holds the level it last drove
  std::uint32_t clock_in = 1u << 14;       // read only: the clock line
};

struct I2cLineFaults {
  bool no_acknowledge = false;     // no device acknowledges any byte
  bool clock_held_low = false;     // a device keeps the clock line low
  std::optional<bool> data_stuck;  // the data line stays at this level
  // A device stretches the clock: after the ninth clock of each byte it
  // acknowledged (or was acknowledged for) it holds the line low this many
  // microseconds more. Needs the lines' clock.
  std::uint64_t clock_stretch_us = 0;
};

// One byte a device took or gave.
struct I2cLineTransfer {
  bool write;
  std::uint8_t address;  // 7-bit
  std::uint8_t offset;
  std::uint8_t data;
  bool operator==(const I2cLineTransfer&) const = default;
};

class I2cBitBang {
 public:
  // `clock` (which must outlive this) times a stretched clock; without
  // one nothing stretches.
  explicit I2cBitBang(I2cBus& bus, const I2cLineBits& bits = {}, const Clock* clock = nullptr)
      : bus_(bus), bits_(bits), time_(clock) {
    Reset();
  }
  I2cBitBang(const I2cBitBang&) = delete;
  I2cBitBang& operator=(const I2cBitBang&) = delete;

  // Software wrote the register, which now holds `value`: the lines move.
  void Written(std::uint32_t value);
  // `value` with the input bits showing the lines, as software reads it.
  std::uint32_t Read(std::uint32_t value) const;
  // For a model with nothing else on the register: its writes and reads
  // come here. `file` must outlive this.
  void Wire(RegisterFile& file);
  // Lines let go, no transfer under way (a device reset).
  void Reset();
  // The register's value with both outputs letting go of their lines.
  std::uint32_t released() const;

  bool clock() const;
  bool data() const;
  const I2cLineBits& bits() const { return bits_; }

  I2cLineFaults faults;
  EventLog<I2cLineTransfer> transfers;
  std::uint32_t starts = 0;  // repeated ones included
  std::uint32_t stops = 0;
  std::uint32_t unanswered = 0;  // address bytes nothing acknowledged

 private:
  enum class State { kIdle, kAddress, kOffset, kWriteData, kReadData, kIgnore };
  bool MasterClock() const;
  bool MasterData() const;
  bool Stretching() const;
  void StretchEnded();
  void Start();
  void Rise(bool data);
  void Fall();
  void ByteReceived();
  void LoadReadByte();

  I2cBus& bus_;
  I2cLineBits bits_;
  const Clock* time_;
  std::uint64_t stretch_until_ = 0;  // virtual nanoseconds
  std::uint32_t value_ = 0;
  bool clock_latch_ = true;
  bool clock_ = true;  // the lines as last seen
  bool data_ = true;
  bool device_data_ = true;  // what the device drives (true: nothing)
  State state_ = State::kIdle;
  int bit_ = 0;  // bits of the byte so far; 8 and 9: the acknowledge clock
  std::uint8_t shift_ = 0;
  std::uint8_t address_ = 0;
  std::uint8_t offset_ = 0;
  bool reading_ = false;
  bool acknowledged_ = false;
};

}  // namespace sim
