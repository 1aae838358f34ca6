// The adapter's pool of transmit buffers.
#pragma once

#include <cstdint>

#include "hwl.h"

struct HwlAdapter;

// One DMA buffer of the pool; free exactly while its reference count is 0.
struct HwlTransmitBuffer {
  std::uint64_t PhysicalAddress;
  HWL_DEVICE_ADDRESS VirtualAddress;
  std::uint32_t ReferenceCount;
  std::uint32_t Owner;  // queue + 1 of the queue that took it, 0 when none
};

// The adapter's pool of transmit buffers shared by its queues.
struct HwlTransmitBufferPool {
  HwlTransmitBuffer* Records;  // null while the pool is empty
  std::uint32_t Count;
  std::uint32_t Next;  // round-robin
  std::uint32_t BufferSize;
  HWL_SPIN_LOCK Lock;  // taking, referencing and releasing
  void* BlastBlock;    // the burst-transmit set-up's block (library heap); freed with the pool
  std::uint32_t Capacity;  // records the array holds; Count may be fewer
};

// Internal: the modules' own operations call these with a validated handle.
[[nodiscard]] HWL_STATUS _HwlAllocateTransmitBuffers(HwlAdapter* handle, std::uint32_t count, std::uint32_t bytes,
                                                     std::uint32_t alignment);
[[nodiscard]] HWL_STATUS _HwlFreeTransmitBuffers(HwlAdapter* handle);
// Empties the pool as the release does, but leaves every buffer allocated
// for good: a ring the hardware may still read names them. They go with the
// driver's handle.
void _HwlLeaveTransmitBuffers(HwlAdapter* handle);
// The index taken for `queue`, or -1 when every buffer is in use.
std::int32_t _HwlGetNextTransmitBuffer(HwlAdapter* handle, std::uint32_t queue);
// 0, or 1 when the index is out of range or `queue` does not own the buffer.
[[nodiscard]] HWL_STATUS _HwlReferenceTransmitBuffer(HwlAdapter* handle, std::uint32_t index, std::uint32_t queue);
// Drops one reference of *index (then -1): 0; 1 when refused or already free.
[[nodiscard]] HWL_STATUS _HwlReleaseTransmitBuffer(HwlAdapter* handle, std::int32_t* index, std::uint32_t queue);
// Every buffer free again; 0xC86A2003 for an empty pool.
[[nodiscard]] HWL_STATUS _HwlResetTransmitBuffers(HwlAdapter* handle);
std::uint32_t _HwlCountFreeTransmitBuffers(HwlAdapter* handle);
// Default of GetTransmitResourceCount: the fewer of free descriptors and buffers.
[[nodiscard]] HWL_STATUS _HwlGenericGetTransmitResourceCount(HwlAdapter* handle, std::uint32_t queue,
                                                             std::uint32_t* count);

// Null for an invalid handle, an empty pool or an index not below the count.
HwlTransmitBuffer* HwlGetTransmitBufferRecord(HwlAdapter* handle, std::uint32_t index);
HwlTransmitBufferPool* HwlGetTransmitBufferPool(HwlAdapter* handle);
