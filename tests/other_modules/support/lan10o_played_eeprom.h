// A lan10o register window played by the test, with the EEPROM word
// controller over an image: a command written to 0x20 stays busy (bit 16 for
// a read, bit 17 for a write) for `busy_reads` reads of 0x20, or for ever,
// (or while it names `stuck_word`), and takes effect when it clears; 0x24
// carries the word. Every other
// register keeps what is written. For the EEPROM's word rules and the fuzz
// target, where the test decides what the part holds and how it answers.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/hardware/device_access.h"

namespace test {

struct Lan10oPlayedEeprom {
  static constexpr std::uint32_t kCommand = 0x20;
  static constexpr std::uint32_t kData = 0x24;
  static constexpr std::uint32_t kRead = 1u << 16;
  static constexpr std::uint32_t kWrite = 1u << 17;

  std::vector<std::uint16_t> words = std::vector<std::uint16_t>(1024, 0xFFFF);
  std::uint32_t busy_reads = 0;                                  // reads of 0x20 that still show the command busy
  bool never = false;                                            // the command never ends
  std::int64_t stuck_word = -1;                                  // a command on this word never ends
  std::vector<std::pair<std::uint32_t, std::uint16_t>> written;  // words stored, in order
  std::uint32_t reads = 0;                                       // words read
  std::uint32_t past_image = 0;                                  // commands on a word the image lacks
  std::uint32_t accesses = 0;                                    // reads and writes of the window
  std::array<std::uint32_t, 1024> registers{};

  sim::DeviceAccess Access() {
    return sim::DeviceAccess{
        .read = [this](std::uint64_t offset, int width) { return Read(offset, width); },
        .write = [this](std::uint64_t offset, std::uint64_t value, int width) { Write(offset, value, width); },
        .peek = {}};
  }

 private:
  std::uint64_t Read(std::uint64_t offset, int width) {
    ++accesses;
    const std::uint32_t index = static_cast<std::uint32_t>(offset / 4) % registers.size();
    if (index * 4 == kCommand && (registers[index] & (kRead | kWrite)) != 0 && !never &&
        (registers[index] & 0xFFFF) != stuck_word) {
      if (left_ > 0) {
        --left_;
      } else {
        Finish();
      }
    }
    const std::uint64_t value = registers[index] >> (8 * (offset % 4));
    return width >= 4 ? value : value & ((std::uint64_t{1} << (8 * width)) - 1);
  }
  void Write(std::uint64_t offset, std::uint64_t value, int width) {
    ++accesses;
    const std::uint32_t index = static_cast<std::uint32_t>(offset / 4) % registers.size();
    if (width != 4 || offset % 4 != 0) return;  // the module writes whole registers
    registers[index] = static_cast<std::uint32_t>(value);
    if (index * 4 == kCommand) {
      left_ = busy_reads;
      if ((value >> 16 & ~std::uint64_t{3}) != 0) ++past_image;  // a word the command field cannot hold
    }
  }
  void Finish() {
    std::uint32_t& command = registers[kCommand / 4];
    const std::uint32_t word = command & 0xFFFF;
    if (word >= words.size()) {
      ++past_image;
    } else {
      if ((command & kRead) != 0) {
        registers[kData / 4] = words[word];
        ++reads;
      } else {
        words[word] = static_cast<std::uint16_t>(registers[kData / 4]);
        written.emplace_back(word, words[word]);
      }
    }
    command &= ~(kRead | kWrite);
  }

  std::uint32_t left_ = 0;
};

}  // namespace test
