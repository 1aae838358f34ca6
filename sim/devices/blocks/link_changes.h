// A port's link going down or coming back at set moments of virtual time,
// as a description schedules them to try software against a flapping
// link. The model says what a change does to its own link; the schedule
// only keeps the events and drops those still pending when it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sim/core/clock.h"

namespace sim {

struct LinkChange {
  std::uint64_t at_us = 0;  // virtual time from the machine's start
  bool up = false;
  friend bool operator==(const LinkChange&, const LinkChange&) = default;
};

class LinkChangeSchedule {
 public:
  explicit LinkChangeSchedule(Clock& clock) : clock_(clock) {}
  ~LinkChangeSchedule() { Clear(); }
  LinkChangeSchedule(const LinkChangeSchedule&) = delete;
  LinkChangeSchedule& operator=(const LinkChangeSchedule&) = delete;

  // Each change calls `apply` with the link's new state at its time (a time
  // already past at the next advance), in the order given; replaces any
  // schedule set before.
  void Set(std::span<const LinkChange> changes, std::function<void(bool up)> apply);
  void Clear();

 private:
  Clock& clock_;
  std::function<void(bool)> apply_;
  std::vector<Clock::EventId> pending_;  // 0: fired
};

}  // namespace sim
