#include "sim/devices/flash_parts/spi_lines.h"

namespace sim {

SpiLines::SpiLines(RegisterFile& file, SpiPart& part, const SpiLineBits& bits) : part_(part), bits_(bits) {
  const std::uint64_t lines = file.Value(bits.control_register);
  select_ = (lines & bits.select) != 0;
  clock_ = (lines & bits.clock) != 0;
  part.SetChipSelect(select_);
  part.SetClock(clock_);
  file.OnWrite(bits.control_register, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    const bool select = (written & bits_.select) != 0;
    const bool clock = (written & bits_.clock) != 0;
    if (select != select_) part_.SetChipSelect(select);
    select_ = select;
    if (clock != clock_) part_.SetClock(clock);
    clock_ = clock;
  });
  file.OnWrite(bits.data_register, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    part_.SetDataIn((written & bits_.to_part) != 0);
  });
  file.OnRead(bits.data_register, [this](RegisterFile& file, std::uint32_t offset) {
    if (part_.DataOut()) {
      file.SetBits(offset, bits_.from_part);
    } else {
      file.ClearBits(offset, bits_.from_part);
    }
  });
}

}  // namespace sim
