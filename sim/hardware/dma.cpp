// DMA blocks: host memory entered in the physical address map.
#include "sim/hardware/dma.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace sim {
namespace {

constexpr std::uint64_t kPage = 4096;

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

std::optional<DmaBlock> DmaPool::Allocate(std::size_t size, std::size_t alignment) {
  bool fails = fail_all || (fail_above && size > *fail_above) || size == 0 || (alignment & (alignment - 1)) != 0;
  if (fail_nth > 0 && --fail_nth == 0) fails = true;
  const std::uint64_t align = std::max<std::uint64_t>(alignment, kPage);
  const std::uint64_t span = AlignUp(size, kPage);
  // First fit, a guard page after every block.
  std::uint64_t place = AlignUp(window_base, align);
  for (const auto& [physical, block] : blocks_) {
    if (place + span + kPage <= physical) break;
    place = std::max(place, AlignUp(physical + AlignUp(block.size, kPage) + kPage, align));
  }
  if (fails || place + span > window_base + window_size) {
    ++refused;
    return std::nullopt;
  }
  const std::size_t host_alignment = static_cast<std::size_t>(std::min<std::uint64_t>(align, kPage));
  void* host = ::operator new(size, std::align_val_t{host_alignment});
  std::memset(host, 0, size);
  MemoryRegion region;
  region.base = place;
  region.size = size;
  region.host = static_cast<std::uint8_t*>(host);
  if (!memory_.Add(std::move(region))) {  // something else claimed the window's addresses
    ::operator delete(host, std::align_val_t{host_alignment});
    ++refused;
    return std::nullopt;
  }
  blocks_.emplace(place, Block{host, size, host_alignment});
  by_host_.emplace(reinterpret_cast<std::uintptr_t>(host), HostSpan{place, size});
  return DmaBlock{host, place, size};
}

bool DmaPool::Free(void* host) {
  const auto found =
      std::find_if(blocks_.begin(), blocks_.end(), [host](const auto& entry) { return entry.second.host == host; });
  if (host == nullptr || found == blocks_.end()) return false;
  memory_.Remove(found->first);
  by_host_.erase(reinterpret_cast<std::uintptr_t>(host));
  ::operator delete(found->second.host, std::align_val_t{found->second.alignment});
  blocks_.erase(found);
  return true;
}

std::optional<std::uint64_t> DmaPool::PhysicalOf(const void* host, std::size_t bytes) const {
  const auto at = reinterpret_cast<std::uintptr_t>(host);
  // Blocks never share host bytes: only the last one starting at or below `at` can hold it.
  auto after = by_host_.upper_bound(at);
  if (after == by_host_.begin()) return std::nullopt;
  const auto& [start, span] = *std::prev(after);
  if (at - start < span.size && bytes <= span.size - (at - start)) return span.physical + (at - start);
  return std::nullopt;
}

DmaPool::~DmaPool() {
  while (!blocks_.empty()) Free(blocks_.begin()->second.host);
}

}  // namespace sim
