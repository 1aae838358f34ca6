// An OTP behind a controller's registers: one data register per 4-byte
// unit, one lock register per lock block (bit 0 the lock bit), a control
// register and a protection register (bit 0: protection enabled).
// Programming is possible only while the control register holds the unlock
// value: a write to a data register sets the written bits of its unit
// (a locked block takes nothing), a 1 written to a lock register sets that
// lock bit for good. The control register reads as status: bit 0 set and
// bit 2 clear when the OTP is ready, bit 0 clear and bit 2 set for some
// reads after each programming. The units themselves are the owner's (a
// controller keeps them where its other engines read them too).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/devices/blocks/register_file.h"

namespace sim {

struct OtpLayout {
  std::uint32_t data;        // the first unit's register; unit i at data + 4 i
  std::uint32_t units;
  std::uint32_t locks;       // lock block i at locks + 4 i
  std::uint32_t lock_units;  // units per lock bit
  std::uint32_t control;
  std::uint32_t protection;
  std::uint32_t unlock;  // the control value that allows programming
};

struct OtpFaults {
  bool writes_lost = false;  // programming runs (busy, then ready) and changes no bit
  bool never_ready = false;  // the control register never reads ready
};

class OtpController {
 public:
  // The owner's units: `read` gives unit i, `program` sets bits in it.
  using ReadUnit = std::function<std::uint32_t(std::uint32_t unit)>;
  using ProgramUnit = std::function<void(std::uint32_t unit, std::uint32_t bits)>;

  // Hooks the registers of `layout` in `file` (which has rows for them);
  // the file must outlive this.
  OtpController(RegisterFile& file, const OtpLayout& layout, ReadUnit read, ProgramUnit program);

  bool unlocked() const { return unlocked_; }
  std::uint32_t lock_count() const { return static_cast<std::uint32_t>(locks.size()); }

  // Lock bits by block; a test may set them up.
  std::vector<bool> locks;
  bool protection = false;
  // Control-register reads that see the OTP busy after each programming write.
  std::uint32_t busy_reads = 1;
  OtpFaults faults;

  // Observations: programming writes carried out (also lost ones), and
  // writes of data or lock registers while locked, which change nothing.
  std::uint32_t programmed = 0;
  std::uint32_t refused = 0;

 private:
  void DataWritten(std::uint32_t unit, std::uint32_t bits);
  void LockWritten(std::uint32_t block, std::uint32_t bits);
  bool StartProgramming();

  OtpLayout layout_;
  ReadUnit read_;
  ProgramUnit program_;
  bool unlocked_ = false;
  std::uint32_t busy_left_ = 0;
};

}  // namespace sim
