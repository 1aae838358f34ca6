// Descriptor rings in the simulated machine's host memory, as a test drives
// them: the four words of a slot, and a frame posted into a transmit slot.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/hardware/dma.h"

namespace host_ring {

inline std::uint32_t* Slot(const sim::DmaBlock& ring, std::uint32_t slot) {
  return static_cast<std::uint32_t*>(ring.host) + 4 * slot;
}

// Copies `frame` into a buffer of its own and points transmit slot `slot`
// at it, with `command` over the frame's length in word 2.
inline void PostFrame(sim::DmaPool& dma, const sim::DmaBlock& ring, std::uint32_t slot,
                      const std::vector<std::uint8_t>& frame, std::uint32_t command) {
  const sim::DmaBlock data = *dma.Allocate(frame.size());
  std::memcpy(data.host, frame.data(), frame.size());
  std::uint32_t* d = Slot(ring, slot);
  d[0] = static_cast<std::uint32_t>(data.physical);
  d[1] = static_cast<std::uint32_t>(data.physical >> 32);
  d[2] = command | static_cast<std::uint32_t>(frame.size());
  d[3] = 0;
}

}  // namespace host_ring
