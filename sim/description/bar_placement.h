// Where firmware leaves the BARs of the adapters a description places, as
// each kind's layout (sim/devices/bar_layout.h) wants them. Memory BARs go
// to the kind's slot where the layout gives them a place they fit, else to
// a window by their type: a 64-bit prefetchable BAR above 4 GiB (both
// halves written), any other below 4 GiB. Each window hands out naturally
// aligned addresses from its start in the order the adapters are placed,
// so no two BARs overlap; a BAR no window has room for stays unassigned (0).
#pragma once

#include <cstdint>

#include "sim/devices/bar_layout.h"
#include "sim/hardware/pci.h"

namespace sim::description {

class BarPlacer {
 public:
  // The windows, and where each ends.
  static constexpr std::uint64_t kSlots = 0xF0000000;
  static constexpr std::uint64_t kSlotsEnd = 0xFE000000;
  // A platform's 32-bit window: from the 2 GB where memory (and the
  // firmware tables at its top) ends to the configuration window at
  // 0xE0000000, room for 24 of the largest functions' 64 MB.
  static constexpr std::uint64_t kWindow32 = 0x80000000;
  static constexpr std::uint64_t kWindow32End = 0xE0000000;
  static constexpr std::uint64_t kWindow64 = std::uint64_t{0x10} << 32;  // 64 GiB, above DMA memory
  static constexpr std::uint64_t kWindow64End = std::uint64_t{1} << 48;
  static constexpr std::uint32_t kPorts = 0xE000;
  static constexpr std::uint32_t kPortsEnd = 0x10000;

  explicit BarPlacer(Pci& pci) : pci_(pci) {}

  // Writes the BAR registers of the function at `key` (its BARs declared)
  // where `layout` and the windows put them; decoding stays as the command
  // register says.
  void Place(std::uint32_t key, const PciFunction& function, const BarLayout& layout);

 private:
  struct Window {
    std::uint64_t next;
    std::uint64_t end;
    // The next naturally aligned `bytes` (a power of two), or 0 when full.
    std::uint64_t Take(std::uint64_t bytes);
  };
  Pci& pci_;
  Window slots_{kSlots, kSlotsEnd};
  Window window32_{kWindow32, kWindow32End};
  Window window64_{kWindow64, kWindow64End};
  Window ports_{kPorts, kPortsEnd};
};

}  // namespace sim::description
