// A word-addressed serial EEPROM as an adapter sees it: the part decodes only
// the address bits its size needs, so word N answers word N mod its size.
// It may be write-protected, and it keeps the ordered log of accesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/core/event_log.h"

namespace sim {

class Eeprom {
 public:
  struct Access {
    bool write;
    std::uint32_t index;  // as addressed, before the part drops the high bits
    std::uint16_t value;  // read or written
    bool ok;
  };

  Eeprom() = default;
  explicit Eeprom(std::vector<std::uint16_t> contents) : words(std::move(contents)) {}
  Eeprom(std::size_t size, std::uint16_t fill) : words(size, fill) {}

  // False for a part of no words.
  bool Read(std::uint32_t index, std::uint16_t* value);
  // False on a write-protected part, which keeps its word.
  bool Write(std::uint32_t index, std::uint16_t value);

  std::size_t Size() const { return words.size(); }
  std::size_t Reads() const;
  std::size_t Writes() const;

  std::vector<std::uint16_t> words;
  bool read_only = false;
  EventLog<Access> log;
};

}  // namespace sim
