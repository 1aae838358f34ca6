// Bits software and firmware share a resource by: software takes one by
// writing 1 and gives it back by writing 0; firmware may hold it for
// itself, and a faulty one may refuse it to software. The model says where
// the bits are and where the switches are kept (read at each write and at
// each `Apply`).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/devices/blocks/register_file.h"

namespace sim {

struct SemaphoreBit {
  std::uint32_t offset;
  std::uint64_t bit;
  // Firmware holds it and it reads set: software can neither clear it nor
  // tell it from its own.
  const bool* held_set = nullptr;
  // Firmware holds it and it reads clear: software cannot set it.
  const bool* held_clear = nullptr;
  // A fault: a 1 software writes never reads back (firmware takes no part
  // at `Apply`).
  const bool* refused = nullptr;
};

class Semaphores {
 public:
  // Hooks the writes of the bits' registers in `file`, which must outlive
  // this, as must the switches.
  Semaphores(RegisterFile& file, std::vector<SemaphoreBit> bits);
  Semaphores(const Semaphores&) = delete;
  Semaphores& operator=(const Semaphores&) = delete;

  // Puts firmware's holds into the registers: a hold taken sets (or clears)
  // its bit, a hold given up since the last `Apply` clears it.
  void Apply();

 private:
  static bool On(const bool* a_switch) { return a_switch != nullptr && *a_switch; }

  RegisterFile& file_;
  std::vector<SemaphoreBit> bits_;
  std::vector<bool> held_;  // `held_set` as last applied
};

}  // namespace sim
