// The gigabit module's transmit and receive queue records, as the queue
// getters copy them to a caller. The layout is part of the interface: the
// sizes are those of the 32-bit build.
#pragma once

#include <cstdint>

// One transmit queue.
struct Gbe1TxQueue {
  std::uint64_t ring_physical;
  void* ring;
  std::uint32_t descriptor_count;  // a multiple of 8
  std::uint32_t next_descriptor;   // the slot the next post takes; the tail follows it
  std::uint32_t free_descriptors;  // the last free count computed
  std::uint32_t head_register;
  std::uint32_t tail_register;
  std::uint64_t head_writeback_physical;
  std::uint32_t* head_writeback;  // a 4-byte DMA word, generations 3 and 4
  std::uint32_t descriptor_type;  // 0 legacy, 1 extended or advanced
  std::int32_t* buffer_index;     // per descriptor slot: the pool buffer, -1 none
};
static_assert(sizeof(Gbe1TxQueue) == 52);

// One receive queue.
struct Gbe1RxQueue {
  std::uint64_t ring_physical;
  void* ring;
  std::uint8_t* descriptor_shadow;  // 16 bytes per slot: the last descriptor received there
  std::uint32_t descriptor_count;   // a multiple of 8
  std::uint32_t next_descriptor;    // the slot examined for the next frame
  std::uint32_t ready_count;        // the last ready count computed
  std::uint64_t* buffer_physical;
  void** buffer;
  std::uint32_t buffer_count;  // equal to the descriptor count
  std::uint32_t head_register;
  std::uint32_t tail_register;
  std::uint32_t descriptor_type;  // 0 legacy, 1 extended or advanced
};
static_assert(sizeof(Gbe1RxQueue) == 52);
