// An SPI part's four lines as bits of two device registers: clock and chip
// select in one, the data lines in the other. Only a level that changes is
// an edge the part sees; when one write moves both control lines, chip
// select goes first, so a part selected by it takes that write's clock edge
// and a part released by it ignores it. The bit from the part is read-only
// and follows the part at each read of the data register.
#pragma once

#include <cstdint>

#include "sim/devices/flash_parts/spi_part.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

struct SpiLineBits {
  std::uint32_t control_register;
  std::uint32_t clock;
  std::uint32_t select;
  std::uint32_t data_register;
  std::uint32_t to_part;
  std::uint32_t from_part;
};

class SpiLines {
 public:
  // Hooks the two registers of `file` to `part`; both must outlive this.
  SpiLines(RegisterFile& file, SpiPart& part, const SpiLineBits& bits);
  SpiLines(const SpiLines&) = delete;
  SpiLines& operator=(const SpiLines&) = delete;

 private:
  SpiPart& part_;
  SpiLineBits bits_;
  bool select_ = true;
  bool clock_ = false;
};

}  // namespace sim
