// The platform flash region of a chipset-integrated gigabit controller
// (MAC types 19-24): the NVM image in one of two banks behind the chipset's
// flash controller, whose page the controller offers as memory BAR 1.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"

namespace sim {

struct Lan1gFlashRegion {
  std::uint32_t base_sector = 1;   // 4 KB sectors; the region register's fields
  std::uint32_t limit_sector = 2;  // a limit below the base is kept as given (a fault)
  std::uint32_t valid_bank = 0;    // 0 or 1; 2: neither bank carries the valid signature
  std::uint8_t erase_block = 1;    // 0: 256 bytes, 1: 4 KB, 2: 8 KB, 3: 64 KB
  // The NVM words, placed at the start of the valid bank (bank 0 when none
  // is) with word 0x13's signature bits made valid (or, for none, cleared);
  // the rest of the flash erased.
  std::vector<std::uint16_t> words;
};

constexpr std::uint32_t kLan1gFlashNvmWords = 2048;
constexpr std::uint32_t kLan1gFlashPageBytes = 160;  // the controller's page
constexpr std::uint64_t kLan1gFlashBarBytes = 0x1000;

ChipsetSpiSetup Lan1gChipsetFlashSetup(const Lan1gFlashRegion& region);

}  // namespace sim
