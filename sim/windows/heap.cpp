// HeapAlloc and HeapFree: plain blocks of the host's heap, counted on the
// machine so that a test can see what was asked for and what is left.
#include <cstdlib>

#include "os/memory.h"
#include "sim/machine.h"

namespace os {

void* HeapAlloc(std::size_t bytes) {
  sim::Allocations& heap = sim::Current().allocations;
  ++heap.request_count;
  if (heap.keep_requests) heap.requests.push_back(bytes);
  bool fails = heap.fail_all || (heap.fail_above && bytes > *heap.fail_above);
  if (heap.fail_nth > 0 && --heap.fail_nth == 0) fails = true;
  // A zero-byte request still gets a block of its own, as the system's does.
  void* block = fails ? nullptr : std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    ++heap.refused;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap.live.emplace(block, bytes);
  return block;
}

BOOL HeapFree(void* block) {
  if (block == nullptr) return TRUE;
  sim::Allocations& heap = sim::Current().allocations;
  if (heap.live.erase(block) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::free(block);
  return TRUE;
}

}  // namespace os
