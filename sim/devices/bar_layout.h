// Where an adapter kind wants firmware to leave its BARs. The BARs
// themselves (their sizes, 64-bit or not, prefetchable or not) are what the
// kind's model declares on its function; the layout gives the places the
// kind has for them. The description's placer (sim/description/
// bar_placement.h) puts every BAR without a place it fits in a window by
// its type.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

// A BAR's place in its adapter's slot: `room` bytes from `offset` (room 0:
// none).
struct BarSlotPlace {
  std::uint64_t offset = 0;
  std::uint64_t room = 0;
};

struct BarLayout {
  // Each adapter of the kind takes a slot of this many bytes (a power of
  // two) from the window of slots at 0xF0000000, one after the other; 0:
  // no slot, every memory BAR goes to a window by its type.
  std::uint64_t slot_bytes = 0;
  std::array<BarSlotPlace, 6> places{};
  // BAR registers with a place that the model leaves undeclared are
  // written with the place's address all the same.
  bool fill_unclaimed = false;
  // Each adapter of the kind takes this many ports from the window of
  // ports at 0xE000, where its I/O BAR goes when it fits; 0: I/O BARs go to
  // that window by their size.
  std::uint32_t port_bytes = 0;
};

}  // namespace sim
