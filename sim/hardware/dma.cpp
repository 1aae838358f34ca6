// DMA blocks: host memory entered in the physical address map.
#include "sim/hardware/dma.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "sim/core/poison.h"

namespace sim {
namespace {

constexpr std::uint64_t kPage = 4096;
// Kept for reuse, at most: more than an adapter's reset takes again.
constexpr std::size_t kMostParkedBytes = std::size_t{16} << 20;

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// The end of a block's pages.
template <typename Entry>
std::uint64_t PagesEnd(const Entry& entry) {
  return entry.first + AlignUp(entry.second.size, kPage);
}

}  // namespace

// A block needs a page and a guard page: none fits before a first block
// under two pages into the window, nor between blocks under three pages
// apart (a block starts at least a guard page past the one before).
void DmaPool::ExtendPacked() {
  if (packed_base_ != window_base) packed_last_.reset();
  packed_base_ = window_base;
  auto last = packed_last_ ? blocks_.find(*packed_last_) : blocks_.end();
  for (auto it = last == blocks_.end() ? blocks_.begin() : std::next(last); it != blocks_.end(); last = it++) {
    const bool packed =
        last == blocks_.end() ? it->first < window_base + 2 * kPage : it->first < PagesEnd(*last) + 3 * kPage;
    if (!packed) break;
    packed_last_ = it->first;
  }
}

std::optional<DmaBlock> DmaPool::Allocate(std::size_t size, std::size_t alignment) {
  bool fails = fail_all || (fail_above && size > *fail_above) || size == 0 || (alignment & (alignment - 1)) != 0;
  if (fail_nth > 0 && --fail_nth == 0) fails = true;
  const std::uint64_t align = std::max<std::uint64_t>(alignment, kPage);
  const std::uint64_t span = AlignUp(size, kPage);
  // First fit, a guard page after every block; past the packed run, where
  // nothing fits.
  std::uint64_t place = AlignUp(window_base, align);
  auto from = blocks_.begin();
  if (packed_last_ && packed_base_ == window_base) {
    const auto last = blocks_.find(*packed_last_);
    place = std::max(place, AlignUp(PagesEnd(*last) + kPage, align));
    from = std::next(last);
  }
  for (auto it = from; it != blocks_.end(); ++it) {
    if (place + span + kPage <= it->first) break;
    place = std::max(place, AlignUp(PagesEnd(*it) + kPage, align));
  }
  if (fails || place + span > window_base + window_size) {
    ++refused;
    return std::nullopt;
  }
  const std::size_t host_alignment = static_cast<std::size_t>(std::min<std::uint64_t>(align, kPage));
  void* host = TakeHost(size, host_alignment);
  std::memset(host, 0, size);
  MemoryRegion region;
  region.base = place;
  region.size = size;
  region.host = static_cast<std::uint8_t*>(host);
  if (!memory_.Add(std::move(region))) {  // something else claimed the window's addresses
    GiveBackHost(host, size, host_alignment);
    ++refused;
    return std::nullopt;
  }
  spare_blocks_.Put(blocks_, place, Block{host, size, host_alignment});
  spare_hosts_.Put(by_host_, reinterpret_cast<std::uintptr_t>(host), HostSpan{place, size});
  ExtendPacked();
  return DmaBlock{host, place, size};
}

void* DmaPool::TakeHost(std::size_t size, std::size_t alignment) {
  const auto kept = parked_.find(Shape{size, alignment});
  if (kept == parked_.end() || kept->second.empty()) return ::operator new (size, std::align_val_t{alignment});
  void* host = kept->second.back();
  kept->second.pop_back();
  --parked_count_;
  parked_bytes_ -= size;
  Unpoison(host, size);
  return host;
}

void DmaPool::GiveBackHost(void* host, std::size_t size, std::size_t alignment) {
  if (parked_bytes_ + size > kMostParkedBytes) {
    ::operator delete (host, std::align_val_t{alignment});
    return;
  }
  Poison(host, size);
  parked_[Shape{size, alignment}].push_back(host);
  ++parked_count_;
  parked_bytes_ += size;
}

bool DmaPool::Free(void* host) {
  const auto named = by_host_.find(reinterpret_cast<std::uintptr_t>(host));
  if (host == nullptr || named == by_host_.end()) return false;
  const auto found = blocks_.find(named->second.physical);
  if (packed_last_ && found->first <= *packed_last_) packed_last_.reset();  // a gap opens in the run
  memory_.Remove(found->first);
  GiveBackHost(found->second.host, found->second.size, found->second.alignment);
  spare_blocks_.Take(blocks_, found);
  spare_hosts_.Take(by_host_, named);
  last_found_ = by_host_.end();
  return true;
}

std::optional<std::uint64_t> DmaPool::PhysicalOf(const void* host, std::size_t bytes) const {
  const auto at = reinterpret_cast<std::uintptr_t>(host);
  const auto within = [at, bytes](const auto& entry) -> std::optional<std::uint64_t> {
    const auto& [start, block] = entry;
    if (at >= start && at - start < block.size && bytes <= block.size - (at - start)) {
      return block.physical + (at - start);
    }
    return std::nullopt;
  };
  if (last_found_ != by_host_.end()) {
    if (const auto physical = within(*last_found_)) return physical;
  }
  // Blocks never overlap in host memory: only the last one starting at or
  // below the address can hold it.
  const auto after = by_host_.upper_bound(at);
  if (after == by_host_.begin()) return std::nullopt;
  const auto found = std::prev(after);
  const auto physical = within(*found);
  if (physical) last_found_ = found;
  return physical;
}

DmaPool::~DmaPool() {
  while (!blocks_.empty()) Free(blocks_.begin()->second.host);
  for (auto& [shape, hosts] : parked_) {
    for (void* host : hosts) {
      Unpoison(host, shape.size);
      ::operator delete (host, std::align_val_t{shape.alignment});
    }
  }
}

}  // namespace sim
