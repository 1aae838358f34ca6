// Where an adapter's register entries go: a register file of the test's
// own, a memory BAR mapped through the library, or a range of I/O ports.
#pragma once

#include <cstdint>
#include <functional>

#include "hwl_internal.h"
#include "sim/devices/blocks/register_file.h"

namespace test {

class RegisterWindow {
 public:
  RegisterWindow() = default;  // reaches nothing: every access is refused
  // Any offset reaches the file (its bytes of no register read 0); while
  // `log` is off the file keeps no record of the accesses.
  explicit RegisterWindow(sim::RegisterFile& file) : kind_(Kind::kFile), file_(&file) {}
  // `bytes` of device memory at `base` (a mapping the library made).
  static RegisterWindow Memory(HWL_DEVICE_ADDRESS base, std::uint32_t bytes);
  // `bytes` of I/O ports from `base`.
  static RegisterWindow Ports(std::uint32_t base, std::uint32_t bytes);

  // An access of `width` bytes (1, 2 or 4); false, with nothing reached,
  // when the window is empty or the access does not fit in it.
  bool Read(std::uint32_t offset, int width, std::uint32_t* value);
  bool Write(std::uint32_t offset, int width, std::uint32_t value);

  bool empty() const { return kind_ == Kind::kNone; }

  // The offset a caller gives, as the window's own (a MAC whose registers
  // sit elsewhere in an older layout); null: the same.
  std::function<std::uint32_t(std::uint32_t)> translate;
  // Accesses that reached the window.
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  bool log = true;

 private:
  enum class Kind { kNone, kFile, kMemory, kPorts };
  bool Reach(std::uint32_t offset, int width, std::uint32_t* own) const;

  Kind kind_ = Kind::kNone;
  sim::RegisterFile* file_ = nullptr;
  std::uintptr_t base_ = 0;
  std::uint32_t bytes_ = 0;
};

}  // namespace test
