// The virtual clock, its scheduled events and the spin watchdog.
#include "sim/core/clock.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "sim/core/threads.h"

namespace sim {

Clock::EventId Clock::At(std::uint64_t time, Event event) {
  const EventId id = next_id_++;
  events_.emplace(std::make_pair(time, id), std::move(event));
  times_.emplace(id, time);
  return id;
}

bool Clock::Cancel(EventId id) {
  const auto found = times_.find(id);
  if (found == times_.end()) return false;
  events_.erase({found->second, id});
  times_.erase(found);
  return true;
}

void Clock::FireDue(std::uint64_t time) {
  while (!events_.empty() && events_.begin()->first.first <= time) {
    auto due = events_.extract(events_.begin());
    times_.erase(due.key().second);
    if (due.key().first > now_) now_ = due.key().first;
    // The event may schedule or cancel others; it is off the list already.
    const bool outer = !firing_;
    firing_ = true;
    due.mapped()();
    if (outer) firing_ = false;
  }
}

// A poll that never waits pays this on every step: a shift, not a loop.
std::uint64_t Clock::QuantumFor(const Spin& spin) const {
  const std::uint32_t doublings = spin.repeats / kRepeatsPerDoubling;
  if (quantum_ns == 0 || quantum_ns >= longest_quantum_ns) return quantum_ns;
  // Doubled past the top bit, it is past the longest too.
  if (doublings >= static_cast<std::uint32_t>(std::countl_zero(quantum_ns))) return longest_quantum_ns;
  return std::min(quantum_ns << doublings, longest_quantum_ns);
}

void Clock::Charge(const char* call, std::uint64_t address) { ChargeInLine(call, address); }

void Clock::Watchdog(const Spin& spin) const {
  std::fflush(stdout);
  char point[64] = "";
  if (spin.last.address != 0) {
    std::snprintf(point, sizeof(point), " 0x%llX", static_cast<unsigned long long>(spin.last.address));
  }
  std::fprintf(stderr,
               "quilmet: simulated machine: spin watchdog: thread %u polled for %llu ms of virtual time without "
               "waiting; last polled: %s%s\n",
               static_cast<unsigned>(spin.thread_id), static_cast<unsigned long long>((now_ - spin.since) / kMillisecond),
               spin.last.call != nullptr ? spin.last.call : "?", point);
  std::abort();
}

}  // namespace sim
