// The machine's one clock: virtual time in nanoseconds and the events
// scheduled on it (device effects, request completions). Time moves in two
// ways only: the running thread is charged a quantum for each time read or
// device access, and when every thread waits the clock jumps to the earliest
// wake-up (sim/core/threads.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace sim {

class Threads;

constexpr std::uint64_t kMicrosecond = 1000;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;

// What a thread polled: the call, and the register, address or handle it
// named (zero when none).
struct PollPoint {
  const char* call = nullptr;
  std::uint64_t address = 0;
};

// A thread's polling since it last waited, as the spin watchdog judges it.
struct Spin {
  static constexpr std::size_t kRecent = 8;
  std::uint32_t thread_id = 1;
  std::uint64_t since = 0;    // when the thread last waited
  std::uint32_t repeats = 0;  // charges in a row at points charged recently
  PollPoint last;
  PollPoint recent[kRecent];
  std::size_t next_recent = 0;

  void Waited(std::uint64_t now) {
    since = now;
    repeats = 0;
  }
};

class Clock {
 public:
  using Event = std::function<void()>;
  using EventId = std::uint64_t;

  std::uint64_t Now() const { return now_; }
  std::uint64_t NowMicroseconds() const { return now_ / kMicrosecond; }

  // Schedules an event; a time already past fires at the next advance. Events
  // fire in time order, ties in the order they were scheduled, on whichever
  // thread moves the clock: an event changes state and signals, it never waits.
  EventId At(std::uint64_t time, Event event);
  // False when the event already fired or was cancelled.
  bool Cancel(EventId id);
  // Moves to `time` (never back), firing every event due by then. Every
  // charge moves the clock, and mostly nothing is due: one compare.
  void AdvanceTo(std::uint64_t time) {
    if (!events_.empty() && events_.begin()->first.first <= time) FireDue(time);
    if (time > now_) now_ = time;
  }
  std::optional<std::uint64_t> NextEvent() const {
    if (events_.empty()) return std::nullopt;
    return events_.begin()->first.first;
  }
  std::size_t scheduled() const { return events_.size(); }

  // The running thread did a time read, a device access or another poll: it
  // costs a quantum of virtual time. A thread that keeps polling the same few
  // points pays more per step the longer it goes on (the quantum doubles
  // every kRepeatsPerDoubling repeats, up to the longest quantum), so a poll
  // with a time-out ends in few steps; one that polls beyond the spin bound
  // without waiting ends the run, naming the last point polled.
  void Charge(const char* call, std::uint64_t address = 0);
  // The same in line, for the seams that every register access and delay
  // passes through (sim/core/threads.h defines it: the hand-over needs the
  // threads).
  inline void ChargeInLine(const char* call, std::uint64_t address);

  static constexpr std::uint32_t kRepeatsPerDoubling = 256;
  std::uint64_t quantum_ns = 100;
  std::uint64_t longest_quantum_ns = kMillisecond;
  std::uint64_t spin_bound_ns = 600 * kSecond;

 private:
  friend class Threads;
  std::uint64_t QuantumFor(const Spin& spin) const;
  void FireDue(std::uint64_t time);
  [[noreturn]] void Watchdog(const Spin& spin) const;

  std::uint64_t now_ = 0;
  EventId next_id_ = 1;
  std::map<std::pair<std::uint64_t, EventId>, Event> events_;
  std::map<EventId, std::uint64_t> times_;
  Spin own_spin_;
  Spin* spin_ = &own_spin_;      // the running thread's
  Threads* threads_ = nullptr;  // told after each charge, to hand over to a ready thread
  bool firing_ = false;         // an event runs: no hand-over inside it
};

}  // namespace sim
