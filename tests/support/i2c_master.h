// A bit-banging I2C master of the tests' own on a register's line bits
// (sim/devices/blocks/i2c/i2c_bit_bang.h), to drive a model's I2C lines as
// software would without the library's code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "sim/devices/blocks/i2c/i2c_bit_bang.h"

namespace test {

// A master of the test's own on the register bits: it lets go of the data
// line for a one (by the let-go bit, or a 1 where the register has none) and
// drives it low for a zero, and changes data only while the clock is low.
class I2cMaster {
 public:
  explicit I2cMaster(std::function<void(std::uint32_t)> write, std::function<std::uint32_t()> read,
                     const sim::I2cLineBits& bits = {})
      : write_(std::move(write)), read_(std::move(read)), bits_(bits) {}

  void Drive(bool clock, bool data) {
    const std::uint32_t let_go = bits_.data_release != 0 ? bits_.data_release : bits_.data_out;
    write_(bits_.enable | (clock ? bits_.clock_out : 0) | (data ? let_go : 0));
  }
  bool Data() { return (read_() & bits_.data_in) != 0; }
  bool Clock() { return (read_() & bits_.clock_in) != 0; }
  // Lets go of the clock; while a device holds it low, `wait` (when set)
  // lets a microsecond pass, up to a thousand.
  void High(bool data) {
    Drive(true, data);
    for (int i = 0; wait && i < 1000 && !Clock(); ++i) {
      wait();
      ++waited_us;
    }
  }
  void Start() {
    Drive(false, true);
    High(true);
    Drive(true, false);
    Drive(false, false);
  }
  void Stop() {
    Drive(false, false);
    High(false);
    Drive(true, true);
  }
  // The level on the line while the clock is high.
  bool Bit(bool out) {
    Drive(false, out);
    High(out);
    const bool seen = Data();
    Drive(false, out);
    return seen;
  }
  // True: acknowledged.
  bool Send(std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) Bit(((byte >> bit) & 1) != 0);
    return !Bit(true);
  }
  std::uint8_t Receive(bool acknowledge) {
    std::uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = static_cast<std::uint8_t>(byte << 1 | (Bit(true) ? 1 : 0));
    Bit(!acknowledge);
    return byte;
  }
  // The byte at `offset` of the device at address byte `device` (offset,
  // repeated start, one byte); none when something did not acknowledge.
  std::optional<std::uint8_t> ReadAt(std::uint8_t device, std::uint8_t offset) {
    Start();
    std::optional<std::uint8_t> byte;
    if (Send(device) && Send(offset)) {
      Start();
      if (Send(static_cast<std::uint8_t>(device | 1))) byte = Receive(false);
    }
    Stop();
    return byte;
  }
  // True: every byte acknowledged.
  bool WriteAt(std::uint8_t device, std::uint8_t offset, std::uint8_t value) {
    Start();
    const bool done = Send(device) && Send(offset) && Send(value);
    Stop();
    return done;
  }

  std::function<void()> wait;
  std::uint64_t waited_us = 0;

 private:
  std::function<void(std::uint32_t)> write_;
  std::function<std::uint32_t()> read_;
  sim::I2cLineBits bits_;
};

}  // namespace test
