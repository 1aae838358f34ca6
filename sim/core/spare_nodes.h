// The nodes of entries a map gives back, kept for its next entries: the
// machine's ledgers (DMA blocks, address regions, driver ranges, heap
// blocks) take and give back hundreds of entries per adapter reset or device
// look-up, and a heap block per entry costs more than the rest of the step
// in the sanitizer tree.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace sim {

template <typename Map>
class SpareNodes {
 public:
  explicit SpareNodes(std::size_t most) : most_(most) {}

  // map[key] = value, in a kept node where there is one.
  template <typename Key, typename Value>
  void Put(Map& map, Key&& key, Value&& value) {
    if (nodes_.empty()) {
      map.insert_or_assign(std::forward<Key>(key), std::forward<Value>(value));
      return;
    }
    typename Map::node_type node = std::move(nodes_.back());
    nodes_.pop_back();
    node.key() = std::forward<Key>(key);
    node.mapped() = std::forward<Value>(value);
    auto placed = map.insert(std::move(node));
    if (!placed.inserted) {
      placed.position->second = std::move(placed.node.mapped());
      nodes_.push_back(std::move(placed.node));
    }
  }

  // Removes the entry at `at`; its node is kept, emptied (nothing of the
  // entry outlives it), while fewer than the most are.
  void Take(Map& map, typename Map::iterator at) {
    typename Map::node_type node = map.extract(at);
    if (nodes_.size() >= most_) return;
    node.mapped() = typename Map::mapped_type{};
    nodes_.push_back(std::move(node));
  }

 private:
  std::size_t most_;
  std::vector<typename Map::node_type> nodes_;
};

}  // namespace sim
