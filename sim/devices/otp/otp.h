// One-time-programmable memory: programming can only set bits, and each
// block's lock bit only goes from 0 to 1; a locked block takes no more
// writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/event_log.h"

namespace sim {

class Otp {
 public:
  // `bytes` of memory in 4-byte units, one lock bit per `lock_block` bytes.
  explicit Otp(std::uint32_t bytes = 256, std::uint32_t lock_block = 8);

  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  std::uint32_t lock_block() const { return lock_block_; }

  // The unit at `offset` (a multiple of 4 inside the memory); false otherwise.
  bool Read32(std::uint32_t offset, std::uint32_t* value);
  // Sets the value's bits in the unit; a locked block or a bad offset
  // changes nothing and answers false.
  bool Write32(std::uint32_t offset, std::uint32_t value);
  // The lock bit of the block holding byte `offset`.
  bool ReadLock(std::uint32_t offset, std::uint8_t* bit);
  // Setting is for good; clearing a set bit is refused.
  bool WriteLock(std::uint32_t offset, std::uint8_t bit);

  // Direct set-up for tests, outside the rules.
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::vector<std::uint8_t>& locks() { return locks_; }

  bool available = true;          // the memory answers at all
  EventLog<std::string> log;  // "read 0x00", "write 0x04=0x000000FF", "lock 0x08", ...

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> locks_;
  std::uint32_t lock_block_;
};

}  // namespace sim
