// The ordered record of what software did to a model (register accesses,
// part cycles, driver requests, firmware commands), with the switch that
// stops it growing in long runs. Tests read it like a container; only the
// model appends.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace sim {

template <class Entry>
class EventLog {
 public:
  using value_type = Entry;
  using iterator = typename std::vector<Entry>::const_iterator;
  using const_iterator = iterator;
  using size_type = std::size_t;

  // Off: nothing is appended; what is there stays (counters kept elsewhere go on).
  bool logging = true;

  void push_back(Entry entry) {
    if (logging) entries_.push_back(std::move(entry));
  }
  template <class... Args>
  void emplace_back(Args&&... args) {
    if (logging) entries_.emplace_back(std::forward<Args>(args)...);
  }
  void clear() { entries_.clear(); }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& operator[](std::size_t index) const { return entries_[index]; }
  const Entry& at(std::size_t index) const { return entries_.at(index); }
  const Entry& back() const { return entries_.back(); }
  const std::vector<Entry>& entries() const { return entries_; }
  operator const std::vector<Entry>&() const { return entries_; }  // NOLINT: reads as the entries it holds

  friend bool operator==(const EventLog& log, const std::vector<Entry>& entries) { return log.entries_ == entries; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace sim
