// The per-queue records the open allocates, one zero-filled record per queue
// the function owns; the ring operations keep their state here.
#pragma once

#include <cstdint>

struct Lan40gTxQueue {
  std::uint32_t DescriptorCount;  // 0: no ring
};

struct Lan40gRxQueue {
  std::uint32_t DescriptorCount;  // 0: no ring
};
