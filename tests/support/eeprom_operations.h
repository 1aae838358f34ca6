// A module's EEPROM entries (read, write, size) served from one EEPROM model,
// the way a module over a serial part answers them: a word at or beyond the
// adapter's EEPROM size (once known) is refused as out of range and a write
// the part refuses is a write failure. One binding at a time.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"
#include "sim/devices/eeprom/eeprom.h"

namespace test {

class EepromOperations {
 public:
  // Fills the three entries of `operations` (a test module's, before the
  // adapter opens) and binds them to `eeprom` until destroyed.
  EepromOperations(sim::Eeprom& eeprom, HwlAdapterOperations& operations);
  ~EepromOperations();
  EepromOperations(const EepromOperations&) = delete;
  EepromOperations& operator=(const EepromOperations&) = delete;

  std::uint32_t size_words = 0;  // what the size entry answers; 0: the model's size
  bool range_checked = true;     // refuse words not below the adapter's EEPROM size
  std::uint32_t size_calls = 0;

  sim::Eeprom& eeprom;
};

}  // namespace test
