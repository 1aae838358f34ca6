// DMA memory: blocks of host memory that the program uses through ordinary
// pointers and that device models reach by physical address, as regions of
// the machine's physical memory.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/core/spare_nodes.h"
#include "sim/hardware/memory.h"


namespace sim {

struct DmaBlock {
  void* host = nullptr;
  std::uint64_t physical = 0;
  std::size_t size = 0;
};

class DmaPool {
 public:
  explicit DmaPool(PhysicalMemory& memory) : memory_(memory) {}
  DmaPool(const DmaPool&) = delete;
  DmaPool& operator=(const DmaPool&) = delete;
  ~DmaPool();  // gives back what is left, and the blocks kept for reuse

  // Where blocks are placed: above 4 GiB by default, so that an address cut
  // to 32 bits reaches nothing.
  std::uint64_t window_base = std::uint64_t{1} << 32;
  std::uint64_t window_size = std::uint64_t{1} << 30;

  // Faults: an allocation fails when any of them says so.
  bool fail_all = false;
  std::optional<std::size_t> fail_above;  // requests for more bytes than this fail
  int fail_nth = 0;                       // nonzero: the nth request from now fails (1: the next one)

  // A zero-filled block whose physical address is a multiple of `alignment`
  // (a power of two; pages at least). Blocks lie a page apart, so a device
  // that runs off the end of one reaches nothing. Nothing for an empty
  // request, a fault, or a full window.
  std::optional<DmaBlock> Allocate(std::size_t size, std::size_t alignment = 0);
  // False when `host` is not the start of a live block.
  bool Free(void* host);
  // The physical address of `bytes` host bytes from `host` that lie within
  // one live block.
  std::optional<std::uint64_t> PhysicalOf(const void* host, std::size_t bytes = 1) const;
  std::size_t live() const { return blocks_.size(); }
  int refused = 0;  // allocations that failed
  // Freed host blocks kept for the next request of their size and
  // alignment; no access to them is allowed while they wait.
  std::size_t parked() const { return parked_count_; }

 private:
  struct Block {
    void* host;
    std::size_t size;
    std::size_t alignment;
  };
  PhysicalMemory& memory_;
  std::map<std::uint64_t, Block> blocks_;  // by physical address
  // The same blocks by host address, which every access through a host
  // pointer looks up (a ring's descriptors and buffers are many blocks).
  struct HostSpan {
    std::uint64_t physical;
    std::size_t size;
  };
  std::map<std::uintptr_t, HostSpan> by_host_;
  // A reset gives back and takes again the same few hundred blocks: their
  // host memory and map nodes are kept for it rather than going back to
  // the allocator (whose every call is costly in the sanitizer tree). Host
  // blocks are kept by size and alignment, poisoned while they wait, so a
  // use after free is still caught.
  struct Shape {
    std::size_t size;
    std::size_t alignment;
    auto operator<=>(const Shape&) const = default;
  };
  std::map<Shape, std::vector<void*>> parked_;
  std::size_t parked_count_ = 0;
  std::size_t parked_bytes_ = 0;
  SpareNodes<decltype(blocks_)> spare_blocks_{1024};
  SpareNodes<decltype(by_host_)> spare_hosts_{1024};
  void* TakeHost(std::size_t size, std::size_t alignment);
  void GiveBackHost(void* host, std::size_t size, std::size_t alignment);
  // The block the last look-up found: a fill resolves one block chunk by chunk.
  mutable std::map<std::uintptr_t, HostSpan>::const_iterator last_found_ = by_host_.end();
  // The last block of the run from the window's start in which no gap can
  // hold a block (each under a page and its guard page), for the window base
  // it was found under: first fit looks past it, as an adapter's rings and
  // buffers fill the window from its start a block at a time. None: the run
  // is not known.
  std::optional<std::uint64_t> packed_last_;
  std::uint64_t packed_base_ = 0;
  void ExtendPacked();
};

}  // namespace sim
