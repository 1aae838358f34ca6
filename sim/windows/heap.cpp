// HeapAlloc and HeapFree: plain blocks of the host's heap, counted on the
// machine so that a test can see what was asked for and what is left.
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "os/memory.h"
#include "sim/machine.h"

namespace os {
namespace {

using Ledger = std::map<const void*, std::size_t>;

// The ledger's nodes of blocks given back, for the next ones: a device
// look-up takes and frees a hundred blocks, and a node each time costs as
// much again as the block in the sanitizer tree.
std::vector<Ledger::node_type>& SpareNodes() {
  thread_local std::vector<Ledger::node_type> spare;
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
  std::vector<Ledger::node_type>& spare = SpareNodes();
  if (spare.empty()) {
    heap.live.emplace(block, bytes);
  } else {
    Ledger::node_type node = std::move(spare.back());
    spare.pop_back();
    node.key() = block;
    node.mapped() = bytes;
    heap.live.insert(std::move(node));
  }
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
  constexpr std::size_t kMostSpare = 256;
  Ledger::node_type node = heap.live.extract(found);
  if (SpareNodes().size() < kMostSpare) SpareNodes().push_back(std::move(node));
  std::free(block);
  return TRUE;
}

}  // namespace os
