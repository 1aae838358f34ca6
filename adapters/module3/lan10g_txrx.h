// The 10-gigabit module's transmit and receive queue records, as the queue
// getters copy them to a caller. The layout is part of the interface: the
// sizes are those of the 32-bit build.
#pragma once

#include <cstdint>

// One transmit queue.
struct Lan10gTxQueue {
  std::uint64_t RingPhysical;
  void* Ring;                        // null while not allocated
  std::uint32_t DescriptorCount;     // 16-byte descriptors, a multiple of 8
  std::uint32_t NextToUse;           // the descriptor software fills next
  std::uint32_t FreeCount;           // the last free count computed
  std::uint32_t HeadRegister;
  std::uint32_t TailRegister;
  std::uint64_t HeadWritebackPhysical;
  std::uint32_t* HeadWriteback;      // a 4-byte DMA word; null while not allocated
  std::uint32_t DescriptorType;      // 0 legacy, 1 advanced
  std::int32_t* BufferIndex;         // per descriptor: the pool buffer, -1 none
};

// One receive queue.
struct Lan10gRxQueue {
  std::uint64_t RingPhysical;
  void* Ring;                        // null while not allocated
  std::uint8_t* Shadow;              // 16 bytes per descriptor: the descriptor as last received
  std::uint32_t DescriptorCount;     // a multiple of 8
  std::uint32_t NextToClean;         // the descriptor software reads next
  std::uint32_t ReadyCount;          // the last filled count computed
  std::uint64_t* BufferPhysical;
  void** Buffers;
  std::uint32_t BufferCount;         // equal to the descriptor count
  std::uint32_t HeadRegister;
  std::uint32_t TailRegister;
  std::uint32_t DescriptorType;      // 0 legacy, 1 advanced
};

static_assert(sizeof(Lan10gTxQueue) == 52);
static_assert(sizeof(Lan10gRxQueue) == 52);
