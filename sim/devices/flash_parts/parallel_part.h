// A byte-wide parallel flash part in a flash window. It knows the unlocked
// command sequences (AAh and 55h at the two command addresses, then the
// command), the older single-write commands (40h program, 20h 20h erase,
// their verify commands and FFh reset), or both, as its row says. A program
// or erase that runs shows bit 6 toggling on successive reads until it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/hardware/device_access.h"

namespace sim {

struct ParallelPartRow {
  std::uint8_t maker;
  std::uint8_t device;
  std::uint32_t size;
  // Address bits the part decodes for its command addresses: 0x7FF takes
  // 0x555 and 0x5555 alike, 0x7FFF only 0x5555.
  std::uint32_t command_mask;
  bool unlocked_commands;  // AAh/55h sequences: ID, A0h program, chip and block erase
  bool single_commands;    // 40h program, 20h 20h erase, C0h and A0h verify, FFh reset
  std::uint32_t block_size;   // erased by AAh 55h 80h AAh 55h 30h at a block address; 0: none
  std::uint32_t buffer_page;  // A0h loads a page of this many bytes; 0: A0h programs one byte
};

// The common part of this ID (maker byte high, device low) and size: the
// unlocked command set at 0x5555/0x2AAA, no block erase, byte programs.
ParallelPartRow CommonParallelPartRow(std::uint16_t id, std::uint32_t size);

// One access through the window, in order.
struct ParallelPartAccess {
  std::uint32_t offset;
  std::uint8_t value;
  bool write;
  bool operator==(const ParallelPartAccess&) const = default;
};

struct ParallelPartFaults {
  bool never_completes = false;        // a program or erase, once started, toggles for ever
  std::optional<std::uint32_t> stuck;  // this byte keeps its contents through erases
};

class ParallelPart {
 public:
  // A blank part (all 0xFF) that toggles for `busy_reads` reads after each
  // unlocked program or erase.
  ParallelPart(const ParallelPartRow& row, std::uint32_t busy_reads = 0);

  std::uint8_t Read(std::uint32_t offset);
  void Write(std::uint32_t offset, std::uint8_t value);
  // An access of `width` bytes, little-endian, through a window that
  // repeats the part over its size.
  std::uint64_t ReadMirrored(std::uint64_t offset, int width);
  void WriteMirrored(std::uint64_t offset, std::uint64_t value, int width);
  // The part as a memory BAR of its own, repeated over the BAR, and that
  // BAR's size: a power of two, 64 KB at least.
  DeviceAccess MirroredWindow();
  std::uint64_t MirroredWindowBytes() const;

  std::vector<std::uint8_t>& memory() { return memory_; }
  const ParallelPartRow& row() const { return row_; }
  bool busy() const { return busy_; }

  ParallelPartFaults faults;
  EventLog<ParallelPartAccess> log;  // `log.logging` off: it stays as it is (long runs)
  // What the part did, in order: "program 0x0010=0x5A", "chip erase",
  // "block erase 0x10000", "erase", "id mode", "read mode".
  std::vector<std::string> operations;

 private:
  enum class Mode { kRead, kId, kProgram, kSingleProgram, kSingleErase, kPage };
  bool At(std::uint32_t offset, std::uint32_t command) const;
  void Program(std::uint32_t offset, std::uint8_t value);
  void Erase(std::uint32_t base, std::uint32_t size, const std::string& what);
  void StartBusy();
  void CommitPage();

  ParallelPartRow row_;
  std::uint32_t busy_reads_;
  std::vector<std::uint8_t> memory_;
  Mode mode_ = Mode::kRead;
  int unlock_ = 0;          // bus cycles of an unlocked sequence seen so far
  bool erase_setup_ = false;  // 80h seen: the next unlocked command erases
  bool busy_ = false;
  std::uint32_t busy_left_ = 0;
  bool toggle_ = false;
  std::uint8_t busy_value_ = 0;  // bit 7 during a program: the complement of the data
  std::vector<std::pair<std::uint32_t, std::uint8_t>> page_;
};

}  // namespace sim
