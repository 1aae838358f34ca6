// Bits software and firmware share a resource by: software takes one by
// writing 1, or, for a bit taken by reading, with a read that finds it clear
// (the read returns it clear and leaves it set); either way it gives it back
// by writing 0. Firmware may hold a bit for itself, a faulty one may refuse
// it to software, and a holder that went away may have left it set. The
// model says where the bits are and where the switches are kept (read at
// each access of the bits' registers and at each `Apply`).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

struct SemaphoreBit {
  std::uint32_t offset;
  std::uint64_t bit;
  // Software takes it with a read that finds it clear, not with a write of 1.
  bool taken_by_read = false;
  // Firmware holds it and it reads set: software can neither clear it nor
  // tell it from its own.
  const bool* held_set = nullptr;
  // Firmware holds it and it reads clear: software cannot set it.
  const bool* held_clear = nullptr;
  // A fault: a 1 software writes never reads back, a read never takes it
  // (firmware takes no part at `Apply`).
  const bool* refused = nullptr;
  // A fault: a holder that went away left it set. The `Apply` that finds the
  // switch turned on sets it; it reads set until software writes it clear.
  const bool* left_set = nullptr;
};

// What the block itself did to a bit (software's plain writes are in the
// register file's log).
enum class SemaphoreChange {
  kTakenByRead,       // a read found it clear and took it
  kFirmwareTook,      // a firmware hold began (the bit set, or clear, for it)
  kFirmwareGaveBack,  // a firmware hold ended
  kLeftSet,           // the left-set fault set it
};

struct SemaphoreEvent {
  std::uint32_t offset;
  std::uint64_t bit;
  SemaphoreChange change;
  std::uint64_t time;  // virtual nanoseconds
  bool operator==(const SemaphoreEvent&) const = default;
};

class Semaphores {
 public:
  // Hooks the reads and writes of the bits' registers in `file`, which must
  // outlive this, as must the switches; other write hooks of those registers
  // stay.
  Semaphores(RegisterFile& file, std::vector<SemaphoreBit> bits);
  Semaphores(const Semaphores&) = delete;
  Semaphores& operator=(const Semaphores&) = delete;

  // Puts firmware's holds and the faults into the registers: a hold taken
  // sets (or clears) its bit, a hold given up since the last `Apply` clears
  // it, a left-set fault turned on sets it.
  void Apply();

  EventLog<SemaphoreEvent> log;

 private:
  static bool On(const bool* a_switch) { return a_switch != nullptr && *a_switch; }
  void Note(const SemaphoreBit& bit, SemaphoreChange change);

  struct Applied {
    bool held_set = false;
    bool held_clear = false;
    bool left_set = false;
  };

  RegisterFile& file_;
  std::vector<SemaphoreBit> bits_;
  std::vector<Applied> applied_;  // the switches as last applied
};

}  // namespace sim
