#include "sim/devices/blocks/pin_lines.h"

namespace sim {

PinTarget::PinTarget(bool select_active_high, std::optional<Levels> start) : select_active_high_(select_active_high) {
  if (start) {
    select_ = start->select;
    clock_ = start->clock;
  }
}

void PinTarget::SetChipSelect(bool high) {
  if (select_ && *select_ == high) return;
  select_ = high;
  Select(high == select_active_high_);
}

void PinTarget::SetClock(bool high) {
  const bool edge = clock_ && *clock_ != high;
  clock_ = high;
  if (!edge) return;
  if (high) {
    ClockRise(data_in_);
  } else {
    ClockFall();
  }
}

void PinTarget::SetLines(bool select, bool clock, bool data_in) {
  SetDataIn(data_in);
  SetChipSelect(select);
  SetClock(clock);
}

void SpiByteShifter::Restart() { *this = SpiByteShifter{}; }

std::optional<std::uint8_t> SpiByteShifter::Rise(bool data_in) {
  if (answering_) return std::nullopt;
  shift_ = static_cast<std::uint8_t>(shift_ << 1 | (data_in ? 1 : 0));
  if (++bits_ < 8) return std::nullopt;
  bits_ = 0;
  return shift_;
}

RegisterLines::RegisterLines(RegisterFile& file, PinTarget& part, const RegisterLineBits& bits)
    : part_(part), bits_(bits) {
  const std::uint64_t lines = file.Value(bits.control_register);
  if (Open(file)) {
    part.SetChipSelect((lines & bits.select) != 0);
    part.SetClock((lines & bits.clock) != 0);
  }
  const bool shared = bits.control_register == bits.data_register;
  file.OnWrite(bits.control_register, [this, shared](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    if (!Open(file)) return;
    if (shared) part_.SetDataIn((written & bits_.to_part) != 0);
    part_.SetChipSelect((written & bits_.select) != 0);
    part_.SetClock((written & bits_.clock) != 0);
  });
  if (!shared) {
    file.OnWrite(bits.data_register, [this](RegisterFile& file, std::uint32_t, std::uint64_t written) {
      if (Open(file)) part_.SetDataIn((written & bits_.to_part) != 0);
    });
  }
  file.OnRead(bits.data_register, [this](RegisterFile& file, std::uint32_t offset) {
    if (Open(file) && part_.DataOut()) {
      file.SetBits(offset, bits_.from_part);
    } else {
      file.ClearBits(offset, bits_.from_part);
    }
  });
}

}  // namespace sim
