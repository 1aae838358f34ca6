// Parts on bit-banged serial lines (chip select, clock, data in, data out),
// as a controller's register bits drive them: the edge decoder every such
// part is built on, the SPI byte shifter, and the wiring of the lines to
// bits of device registers.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/devices/blocks/register_file.h"

namespace sim {

// A part on the lines. Software drives levels; the part sees only what
// changes: chip select becoming active or inactive in the part's own sense,
// and clock edges, a rising one with the data-in level it samples. When one
// write moves several lines, data in settles first, then chip select, then
// the clock, so a part selected by a write takes that write's clock edge and
// a part released by it ignores it.
class PinTarget {
 public:
  struct Levels {
    bool select;
    bool clock;
  };
  // `start`: the levels the part assumes before software drives any; none:
  // the first select level software drives selects or releases it whatever
  // it is, and its first clock level is no edge.
  PinTarget(bool select_active_high, std::optional<Levels> start);
  virtual ~PinTarget() = default;
  PinTarget(const PinTarget&) = delete;
  PinTarget& operator=(const PinTarget&) = delete;

  void SetChipSelect(bool high);
  void SetClock(bool high);
  void SetDataIn(bool high) { data_in_ = high; }
  void SetLines(bool select, bool clock, bool data_in);
  // The data-out line as software reads it (a look may count as a poll).
  virtual bool DataOut() = 0;

 protected:
  virtual void Select(bool active) = 0;
  virtual void ClockRise(bool data_in) = 0;
  virtual void ClockFall() = 0;

 private:
  bool select_active_high_;
  std::optional<bool> select_;
  std::optional<bool> clock_;
  bool data_in_ = false;
};

// The byte side of an SPI part: bits in on rising edges, most significant
// first; once the part answers, its bits go out on falling edges, so the
// first answer bit is on the line as soon as the last command bit is in.
// While answering, bits in are not taken. The line is released (high)
// while nothing drives it.
class SpiByteShifter {
 public:
  // A new chip-select cycle, or its end: nothing shifted, the line released.
  void Restart();
  // A rising edge: the byte it completes, if any.
  std::optional<std::uint8_t> Rise(bool data_in);
  // From the next falling edge on, answer bits go out.
  void Answer() { answering_ = true; }
  // A falling edge: while answering, the next answer bit; at each byte
  // boundary `next(index)` gives answer byte `index`.
  template <class NextByte>
  void Fall(NextByte next) {
    if (!answering_) return;
    if (out_bits_ % 8 == 0) byte_out_ = next(out_bits_ / 8);
    data_out_ = ((byte_out_ >> (7 - out_bits_ % 8)) & 1) != 0;
    ++out_bits_;
  }

  bool data_out() const { return data_out_; }
  bool answering() const { return answering_; }
  int partial_bits() const { return bits_; }  // bits of a byte not complete
  std::uint32_t answer_bytes_started() const { return (out_bits_ + 7) / 8; }
  std::uint32_t answer_bytes_whole() const { return out_bits_ / 8; }

 private:
  std::uint8_t shift_ = 0;
  int bits_ = 0;
  bool answering_ = false;
  std::uint32_t out_bits_ = 0;
  std::uint8_t byte_out_ = 0;
  bool data_out_ = true;
};

// The lines as bits of two device registers (they may be one): clock and
// chip select in the control register, the data lines in the data register.
// Writes pass the levels on, chip select first; the bit from the part is
// read-only and follows the part at each read of the data register.
struct RegisterLineBits {
  std::uint32_t control_register;
  std::uint32_t clock;
  std::uint32_t select;
  std::uint32_t data_register;
  std::uint32_t to_part;
  std::uint32_t from_part;
  // A bit of the control register without which the lines reach nothing
  // (the controller's grant): writes leave the part alone and the bit from
  // it reads 0. None: always reached.
  std::uint32_t gate = 0;
};

// The common layout in one register: bit 0 the clock, 1 chip select, 2 the
// data to the part, 3 the data from it.
inline RegisterLineBits OneRegisterLineBits(std::uint32_t control_register) {
  return {.control_register = control_register,
          .clock = 0x01,
          .select = 0x02,
          .data_register = control_register,
          .to_part = 0x04,
          .from_part = 0x08};
}

class RegisterLines {
 public:
  // Hooks the registers of `file` to `part` and drives the part with their
  // levels now; both must outlive this.
  RegisterLines(RegisterFile& file, PinTarget& part, const RegisterLineBits& bits);
  RegisterLines(const RegisterLines&) = delete;
  RegisterLines& operator=(const RegisterLines&) = delete;

 private:
  bool Open(const RegisterFile& file) const {
    return bits_.gate == 0 || (file.Value(bits_.control_register) & bits_.gate) != 0;
  }

  PinTarget& part_;
  RegisterLineBits bits_;
};

}  // namespace sim
