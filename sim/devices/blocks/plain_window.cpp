#include "sim/devices/blocks/plain_window.h"

namespace sim {

std::uint64_t PlainWindow::Read(std::uint64_t offset, int width) const {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
    value = value << 8 | (at < bytes_.size() ? bytes_[at] : 0);
  }
  return value;
}

void PlainWindow::Write(std::uint64_t offset, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
    if (at < bytes_.size()) bytes_[at] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

DeviceAccess PlainWindow::Access() {
  DeviceAccess access;
  access.read = [this](std::uint64_t offset, int width) { return Read(offset, width); };
  access.write = [this](std::uint64_t offset, std::uint64_t value, int width) { Write(offset, value, width); };
  return access;
}

}  // namespace sim
