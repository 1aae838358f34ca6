// An ordered map of address regions that never overlap: physical memory's
// regions, port ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sim/core/spare_nodes.h"

namespace sim {

// Regions (anything with a base and a size) by base address, none
// overlapping another, within addresses 0 to `last`.
template <typename Region>
class RangeMap {
 public:
  explicit RangeMap(std::uint64_t last) : last_(last) {}

  // False, adding nothing, for an empty region, one past `last`, or one that
  // overlaps a region already there.
  bool Add(Region region) {
    if (region.size == 0 || region.base > last_ || region.size - 1 > last_ - region.base) return false;
    const auto next = ranges_.lower_bound(region.base);
    if (next != ranges_.end() && next->first - region.base < region.size) return false;
    if (next != ranges_.begin()) {
      const Region& before = std::prev(next)->second;
      if (region.base - before.base < before.size) return false;
    }
    const std::uint64_t base = region.base;
    spare_.Put(ranges_, base, std::move(region));
    return true;
  }
  bool Remove(std::uint64_t base) {
    const auto found = ranges_.find(base);
    if (found == ranges_.end()) return false;
    spare_.Take(ranges_, found);
    return true;
  }
  // The region that holds every one of `bytes` addresses from `address`, or null.
  Region* Holding(std::uint64_t address, std::uint64_t bytes) { return Lookup(*this, address, bytes); }
  const Region* Holding(std::uint64_t address, std::uint64_t bytes) const { return Lookup(*this, address, bytes); }
  // The bases of the regions that share an address with [base, base + size).
  std::vector<std::uint64_t> Overlapping(std::uint64_t base, std::uint64_t size) const {
    std::vector<std::uint64_t> bases;
    if (size == 0) return bases;
    auto at = ranges_.upper_bound(base);
    if (at != ranges_.begin() && base - std::prev(at)->first < std::prev(at)->second.size) {
      bases.push_back(std::prev(at)->first);
    }
    for (; at != ranges_.end() && at->first - base < size; ++at) bases.push_back(at->first);
    return bases;
  }
  // The base of the first region above `address`, if any.
  std::optional<std::uint64_t> Next(std::uint64_t address) const {
    const auto after = ranges_.upper_bound(address);
    if (after == ranges_.end()) return std::nullopt;
    return after->first;
  }
  std::size_t size() const { return ranges_.size(); }

 private:
  template <typename Self>
  static auto* Lookup(Self& self, std::uint64_t address, std::uint64_t bytes) {
    auto after = self.ranges_.upper_bound(address);
    decltype(&after->second) found = nullptr;
    if (after == self.ranges_.begin()) return found;
    auto& region = std::prev(after)->second;
    const std::uint64_t offset = address - region.base;
    if (offset < region.size && bytes <= region.size - offset) found = &region;
    return found;
  }

  using Map = std::map<std::uint64_t, Region>;

  std::uint64_t last_;
  Map ranges_;
  // The nodes of regions removed, for the next ones: an adapter's reset
  // gives back and takes again a few hundred DMA blocks, each a region.
  SpareNodes<Map> spare_{1024};
};

}  // namespace sim
