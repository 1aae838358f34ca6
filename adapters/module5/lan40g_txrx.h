// The 40-gigabit module's transmit and receive queue records, as the queue
// getters copy them to a caller. The layout is part of the interface: the
// sizes are those of the 32-bit build. The rings, receive buffers and head
// word are device addresses, the kernel's tokens in driver mode: they are
// reached only through the core's mapped-memory calls, never in place.
#pragma once

#include <cstdint>

// One transmit queue.
struct Lan40gTxQueue {
  std::uint64_t ring_physical;
  void* ring;                      // count × 16 bytes of device-visible memory
  std::uint8_t* staging;           // count × 16 bytes: the descriptors LoadPackets prepares
  std::uint32_t descriptor_count;  // 0: no ring
  std::uint32_t reserved_0;        // 0 after set-up
  std::uint32_t next_to_use;       // the slot the next descriptor takes; also the software tail
  std::uint32_t free_descriptors;  // the last free count computed
  std::uint32_t reserved_1[2];     // 0 after set-up
  std::int32_t* buffer_index;      // per slot: the pool buffer it carries, -1 none
  std::uint64_t head_writeback_physical;
  std::uint32_t* head_writeback;  // the 4-byte word the hardware writes its head into
};
static_assert(sizeof(Lan40gTxQueue) == 56);

// One receive queue.
struct Lan40gRxQueue {
  std::uint64_t ring_physical;
  void* ring;                      // count × 16 bytes of device-visible memory
  std::uint8_t* shadow;            // count × 16 bytes: the descriptors as last received
  std::uint32_t descriptor_count;  // in 16-byte units; 0: no ring
  std::uint32_t next_to_receive;
  std::uint32_t ready_count;       // the last count of completed descriptors
  std::uint64_t* buffer_physical;  // one per buffer
  void** buffer;                   // one per buffer
  std::uint32_t buffer_count;      // equal to the descriptor count
  std::uint32_t reserved;
  std::uint32_t tail;             // the last value written to the tail register
  std::uint32_t descriptor_type;  // 0: 16-byte descriptors, 1: 32-byte
};
static_assert(sizeof(Lan40gRxQueue) == 52);
