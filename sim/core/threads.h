// Threads on virtual time. Every simulated thread, the program's main thread
// included, runs on a real thread, but only the one holding the baton runs;
// it passes the baton when it waits (a sleep, a wait with or without a
// time-out, a synchronous device request) or, after a charged poll, when
// another thread is ready. Time jumps only when every thread waits: to the
// earliest time-out or scheduled event. Ready threads run first in, first
// out; threads that wake at the same time go in creation order; waiters on
// one signal are served in the order they began to wait. So a run
// interleaves the same way, at the same virtual times, every time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "os/threads.h"
#include "sim/core/clock.h"
#include "sim/core/handles.h"

namespace sim {

// The one event kind: set by SetEvent and by completed device requests.
struct EventObject : KernelObject {
  bool manual_reset = false;
  bool signalled = false;
};

EventObject* FindEvent(const Handles& handles, void* handle);

struct SimThread {
  enum class State { kReady, kRunning, kWaiting, kEnded };
  std::uint32_t id = 0;
  std::size_t order = 0;  // creation order; 0 is the main thread
  State state = State::kReady;
  os::DWORD exit_code = os::STILL_ACTIVE;
  bool terminating = false;  // ended from outside: it unwinds at its next hand-over
  os::DWORD termination_code = 0;

  // The wait it is in.
  const std::function<bool()>* condition = nullptr;  // may take the signal it waits for
  std::optional<std::uint64_t> deadline;
  const char* call = nullptr;
  void* object = nullptr;
  bool satisfied = false;

  Spin spin;
  // The machine's per-thread state, kept while another thread runs.
  os::DWORD last_error = 0;
  bool redirection_disabled = false;

  std::condition_variable turn;
  std::thread real;  // none for the main thread
};

// A thread's handle.
struct ThreadObject : KernelObject {
  SimThread* thread = nullptr;
};

ThreadObject* FindThread(const Handles& handles, void* handle);

class Threads {
 public:
  // Threads on `clock`, their handles in `handles`; the machine's per-thread
  // state (the last error, file-system redirection) is swapped in as each
  // thread runs.
  Threads(Clock& clock, Handles& handles, os::DWORD& last_error, bool& redirection_disabled);
  ~Threads();
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

  bool creation_fails = false;  // fault: CreateThread refuses

  // Observations.
  int created() const { return static_cast<int>(all_.size()) - 1; }
  int live() const;  // threads that have not ended, the main thread included
  std::uint32_t current_id() const { return running_->id; }

  // A thread running start(parameter), ready to run at the next hand-over.
  os::Handle Create(os::ThreadStartRoutine start, void* parameter, os::DWORD* id);
  // Ends threads from outside and waits until they have unwound; the
  // running thread ending itself unwinds at once.
  void End(const std::vector<SimThread*>& targets, os::DWORD exit_code);
  // Ends every thread but the running one, as process exit does.
  void EndAll();

  // Blocks the running thread until `condition` holds or `deadline` passes;
  // true when the condition held. A condition that holds at once, or a
  // deadline already past, makes the call a poll (charged) instead of a wait.
  // An empty condition waits for the deadline only.
  bool Wait(const std::function<bool()>& condition, std::optional<std::uint64_t> deadline, const char* call,
            void* object);
  // A wait for the deadline only (a driver's delay, once per clock edge of a
  // bit-banged part): the empty condition is made once, not per sleep.
  // The common case, alone on the machine with no event due by then, is a
  // move of the clock, in line (the wait below does the same). Always in
  // line: a fuzz target's instrumented copy would otherwise serve the
  // machine's own callers, with its hooks, at every delay.
  [[gnu::always_inline]] void SleepUntil(std::uint64_t time, const char* call) {
    if (ready_.empty() && waiting_.empty() && !running_->terminating && time > clock_.Now()) {
      if (const std::optional<std::uint64_t> event = clock_.NextEvent(); !event || *event > time) {
        clock_.AdvanceTo(time);
        running_->spin.Waited(clock_.Now());
        return;
      }
    }
    Wait(kNoCondition, time, call, nullptr);
  }
  // Something was signalled: waiters whose condition now holds become ready.
  void Notify();
  // Sets the event behind a handle (if it is one) and wakes its waiters.
  // Most requests complete with no event while no thread waits: in line.
  void SignalEvent(void* handle) {
    if (handle == nullptr && waiting_.empty()) return;
    SignalEventAndNotify(handle);
  }
  // After a charge: passes the baton when another thread is ready. Every
  // access is charged, and mostly no other thread is ready or due: in line.
  void AfterCharge() {
    if (ready_.empty() && (!earliest_deadline_ || clock_.Now() < *earliest_deadline_)) return;
    PassAfterCharge();
  }

 private:
  static inline const std::function<bool()> kNoCondition;
  void SignalEventAndNotify(void* handle);
  void PassAfterCharge();
  void Run(SimThread& self, os::ThreadStartRoutine start, void* parameter);
  void HandOver(SimThread& me, bool ended);
  void SwitchTo(SimThread& me, SimThread& next, bool ended);
  void WakeDue();
  void Unwait(SimThread* thread);
  void RecomputeEarliest();
  void Reap();
  [[noreturn]] void Deadlock(const char* why) const;

  Clock& clock_;
  Handles& handles_;
  os::DWORD& last_error_;
  bool& redirection_disabled_;
  std::vector<std::unique_ptr<SimThread>> all_;  // in creation order
  SimThread* running_ = nullptr;
  std::deque<SimThread*> ready_;
  std::vector<SimThread*> waiting_;  // in the order they began to wait
  std::optional<std::uint64_t> earliest_deadline_;
  std::mutex baton_;
};

[[gnu::always_inline]] inline void Clock::ChargeInLine(const char* call, std::uint64_t address) {
  Spin& spin = *spin_;
  bool repeat = false;
  for (const PollPoint& point : spin.recent) {
    if (point.call == call && point.address == address) {
      repeat = true;
      break;
    }
  }
  if (repeat) {
    ++spin.repeats;
  } else {
    // A new point is progress, not a poll: the step costs the plain quantum again.
    spin.repeats = 0;
    spin.recent[spin.next_recent] = {call, address};
    spin.next_recent = (spin.next_recent + 1) % Spin::kRecent;
  }
  spin.last = {call, address};
  // Below the first doubling the quantum is the plain one.
  AdvanceTo(now_ + (spin.repeats < kRepeatsPerDoubling ? quantum_ns : QuantumFor(spin)));
  if (now_ - spin.since > spin_bound_ns) Watchdog(spin);
  if (threads_ != nullptr && !firing_) threads_->AfterCharge();
}

}  // namespace sim
