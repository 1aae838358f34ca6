// Memory a device keeps as plain little-endian bytes (an MSI-X table):
// reads and writes of any width, no side effect. Bytes past the end read 0
// and take no write.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/hardware/device_access.h"

namespace sim {

class PlainWindow {
 public:
  // Every byte `fill` to begin with (an erased flash: 0xFF).
  explicit PlainWindow(std::uint64_t size, std::uint8_t fill = 0) : bytes_(size, fill) {}
  PlainWindow(const PlainWindow&) = delete;
  PlainWindow& operator=(const PlainWindow&) = delete;

  std::uint64_t Read(std::uint64_t offset, int width) const;
  void Write(std::uint64_t offset, std::uint64_t value, int width);
  // A BAR's access to this window, which must outlive it.
  DeviceAccess Access();
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sim
