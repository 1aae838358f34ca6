// The adapter's pool of transmit buffers.
#pragma once

#include <cstdint>

#include "hwl.h"

// The adapter's pool of transmit buffers shared by its queues.
struct HwlTransmitBufferPool {
  void* Records;
  std::uint32_t Count;
  std::uint32_t Next;  // round-robin
  std::uint32_t BufferSize;
  HWL_SPIN_LOCK Lock;
};
