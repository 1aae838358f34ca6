// Device windows: the callbacks behind a range of addresses.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

// A device's side of a window of addresses (a memory region, a port range, a
// BAR): reads and writes of 1, 2, 4 or 8 bytes at offsets from its start.
struct DeviceAccess {
  std::function<std::uint64_t(std::uint64_t offset, int width)> read;
  std::function<void(std::uint64_t offset, std::uint64_t value, int width)> write;
  // The machine's own look at the device (an MSI-X table entry): no side
  // effect, no log. Empty: `read` serves.
  std::function<std::uint64_t(std::uint64_t offset, int width)> peek;
};

// Every bit of a `width`-byte value.
constexpr std::uint64_t WidthMask(int width) {
  return width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
}

}  // namespace sim
