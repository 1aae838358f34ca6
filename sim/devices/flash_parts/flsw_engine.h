// A controller's FLSW engine: a serial flash reached through three
// registers. The control register takes a command (bits 27-24: 0 read,
// 1 write, 2 erase of the 4 KB sector holding the address, 3 erase of the
// whole device) with a 24-bit
// flash address and answers bit 28 when it accepted it; it reads bits 30-29
// as 10b when the engine is ready and 01b while it works (where a layout
// puts them: another family's engine has its done, busy and error bits
// elsewhere). The count register
// holds the bytes of the next read or write (at most 4095). Each read of the
// data register gives the next dword of a read (little-endian; fewer bytes
// of a short count are in the low bytes); each write stores the next dword
// of a write, programming it (bits only clear). A read or write whose
// count is 0 or above 4095, or whose bytes do not all lie in the flash, is
// not accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/core/event_log.h"

namespace sim {

namespace flsw {
constexpr std::uint32_t kAddressMask = 0x00FFFFFF;
constexpr std::uint32_t kCommandShift = 24;
constexpr std::uint32_t kCommandMask = 0x0F000000;
constexpr std::uint32_t kAccepted = 1u << 28;
constexpr std::uint32_t kBusy = 1u << 29;
constexpr std::uint32_t kDone = 1u << 30;
constexpr std::uint32_t kRead = 0;
constexpr std::uint32_t kWrite = 1;
constexpr std::uint32_t kErase = 2;
constexpr std::uint32_t kEraseDevice = 3;
constexpr std::uint32_t kSectorBytes = 0x1000;
constexpr std::uint32_t kLargestCount = 4095;
}  // namespace flsw

// Where the control register shows the engine's state, and what a write
// does to the memory.
struct FlswLayout {
  std::uint32_t accepted = flsw::kAccepted;
  std::uint32_t busy = flsw::kBusy;  // while the engine works
  std::uint32_t done = flsw::kDone;  // while it is ready
  std::uint32_t error = 0;           // the last command failed (0: the layout has no such bit)
  // A write stores its bytes as they are (an NVM behind the engine) rather
  // than programming them (clearing bits only).
  bool stores = false;
};
// The gigabit family's: bit 28 accepted, 29 busy, 30 ready; writes program.
constexpr FlswLayout kFlswGigabitLayout{};

// One command written to the control register.
struct FlswCommand {
  std::uint32_t command;  // bits 27-24 of what was written
  std::uint32_t address;
  std::uint32_t count;  // the count register when it was written
  bool accepted;
  bool operator==(const FlswCommand&) const = default;
};

struct FlswFaults {
  bool rejects = false;                // no command is accepted
  bool never_ready = false;            // the engine stays busy after its next command
  std::optional<std::uint32_t> stuck;  // this byte keeps its contents through erases
  bool writes_lost = false;            // writes are taken and end, but the flash keeps what it held
  bool error = false;                  // each command taken ends with the layout's error bit set
};

class FlswEngine {
 public:
  // A blank flash (all 0xFF) of `size` bytes that stays busy for
  // `busy_reads` reads of the control register after each command and each
  // data-register access. `storage`, when given, is an earlier flash's
  // memory to hold it in (a run that makes a flash per case saves the fresh
  // pages of megabytes); what it held does not matter, unless `storage_blank`
  // says it is blank already and as large as the flash, which saves erasing
  // megabytes again.
  explicit FlswEngine(std::uint32_t size, std::uint32_t busy_reads = 0, const FlswLayout& layout = kFlswGigabitLayout,
                      std::vector<std::uint8_t> storage = {}, bool storage_blank = false);

  std::uint32_t ReadControl();
  void WriteControl(std::uint32_t value);
  std::uint32_t ReadData();
  void WriteData(std::uint32_t value);
  std::uint32_t ReadCount() const { return count_; }
  void WriteCount(std::uint32_t value) { count_ = value; }

  std::vector<std::uint8_t>& memory() { return memory_; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(memory_.size()); }

  FlswFaults faults;
  // A transfer's data-register accesses leave the engine busy too, as each
  // command does; off, only commands do (a long transfer then costs one
  // control read a dword while its waits still see the engine busy).
  bool busy_after_data = true;
  // Runs for each byte a write carries, as software wrote it (a model whose
  // NVM or RAM the engine's writes reach too takes it there: a shadow RAM in
  // front of a flash holds what was written, whatever bits the flash keeps).
  std::function<void(std::uint32_t address, std::uint8_t byte)> written;
  EventLog<FlswCommand> commands;
  // Data-register accesses of reads and writes, in dwords, and erased sectors.
  std::uint64_t data_reads = 0;
  std::uint64_t data_writes = 0;
  std::vector<std::uint32_t> erased;  // sector addresses, in order
  std::uint32_t device_erases = 0;
  std::uint64_t control_reads = 0;
  // Data-register accesses while no transfer of their direction runs: reads
  // answer 0, writes are dropped.
  std::uint64_t stray_data_accesses = 0;

 private:
  void StartBusy();
  bool Takes(std::uint32_t command, std::uint32_t address) const;
  void Advance(std::uint32_t bytes);  // past bytes moved by a data access

  std::vector<std::uint8_t> memory_;
  FlswLayout layout_;
  std::uint32_t busy_reads_;
  std::uint32_t busy_left_ = 0;
  bool stuck_busy_ = false;
  std::uint32_t control_ = 0;
  std::uint32_t count_ = 0;
  // The transfer in progress.
  std::uint32_t command_ = 0;
  std::uint32_t next_ = 0;   // next flash address
  std::uint32_t left_ = 0;   // bytes still to move
  bool transferring_ = false;
};

}  // namespace sim
