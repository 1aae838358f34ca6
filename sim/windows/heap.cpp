// HeapAlloc and HeapFree: plain blocks of the host's heap, counted on the
// machine so that a test can see what was asked for and what is left.
#include <cstdlib>
#include <map>

#include "os/memory.h"
#include "sim/core/spare_nodes.h"
#include "sim/machine.h"

namespace os {
namespace {

using Ledger = std::map<const void*, std::size_t>;

// The ledger's nodes of blocks given back, for the next ones: a device
// look-up takes and frees a hundred blocks, and a node each time costs as
// much again as the block in the sanitizer tree.
sim::SpareNodes<Ledger>& Spare() {
  thread_local sim::SpareNodes<Ledger> spare{256};
  return spare;
}

}  // namespace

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
  Spare().Put(heap.live, static_cast<const void*>(block), bytes);
  return block;
}

BOOL HeapFree(void* block) {
  if (block == nullptr) return TRUE;
  sim::Allocations& heap = sim::Current().allocations;
  const auto found = heap.live.find(block);
  if (found == heap.live.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Spare().Take(heap.live, found);
  std::free(block);
  return TRUE;
}

}  // namespace os
