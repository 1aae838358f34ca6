// Threads on virtual time and the events they wait on.
#include "sim/core/threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "os/threads.h"

namespace sim {
namespace {

// Thrown at a hand-over point of a thread that is being ended from outside;
// its start routine's frames unwind and the thread ends.
struct Ending {};

}  // namespace

EventObject* FindEvent(const Handles& handles, void* handle) {
  return dynamic_cast<EventObject*>(handles.Find(handle));
}

ThreadObject* FindThread(const Handles& handles, void* handle) {
  return dynamic_cast<ThreadObject*>(handles.Find(handle));
}

void Threads::SignalEventAndNotify(void* handle) {
  // Most requests complete with no event: no handle to look up.
  if (handle != nullptr) {
    if (EventObject* event = FindEvent(handles_, handle)) event->signalled = true;
  }
  Notify();
}

Threads::Threads(Clock& clock, Handles& handles, os::DWORD& last_error, bool& redirection_disabled)
    : clock_(clock), handles_(handles), last_error_(last_error), redirection_disabled_(redirection_disabled) {
  auto main = std::make_unique<SimThread>();
  main->id = 1;
  main->spin.thread_id = main->id;
  main->state = SimThread::State::kRunning;
  running_ = main.get();
  all_.push_back(std::move(main));
  clock_.spin_ = &running_->spin;
  clock_.threads_ = this;
}

Threads::~Threads() {
  EndAll();
  clock_.spin_ = &clock_.own_spin_;
  clock_.threads_ = nullptr;
}

int Threads::live() const {
  return static_cast<int>(std::count_if(all_.begin(), all_.end(), [](const std::unique_ptr<SimThread>& t) {
    return t->state != SimThread::State::kEnded;
  }));
}

os::Handle Threads::Create(os::ThreadStartRoutine start, void* parameter, os::DWORD* id) {
  Reap();
  auto record = std::make_unique<SimThread>();
  SimThread* thread = record.get();
  thread->order = all_.size();
  thread->id = static_cast<std::uint32_t>(thread->order + 1);
  thread->spin.thread_id = thread->id;
  thread->spin.since = clock_.Now();
  thread->state = SimThread::State::kReady;
  all_.push_back(std::move(record));
  ready_.push_back(thread);
  thread->real = std::thread([this, thread, start, parameter] { Run(*thread, start, parameter); });
  auto object = std::make_unique<ThreadObject>();
  object->thread = thread;
  if (id != nullptr) *id = thread->id;
  return handles_.Add(std::move(object));
}

void Threads::Run(SimThread& self, os::ThreadStartRoutine start, void* parameter) {
  {
    std::unique_lock<std::mutex> lock(baton_);
    self.turn.wait(lock, [&] { return running_ == &self; });
  }
  last_error_ = self.last_error;
  redirection_disabled_ = self.redirection_disabled;
  os::DWORD code = self.termination_code;
  if (!self.terminating) {
    try {
      code = start(parameter);
    } catch (const Ending&) {
      code = self.termination_code;
    }
  }
  self.state = SimThread::State::kEnded;
  self.exit_code = code;
  Notify();
  HandOver(self, true);
}

void Threads::End(const std::vector<SimThread*>& targets, os::DWORD exit_code) {
  SimThread& me = *running_;
  bool self = false;
  // The others run next, in the order given, each only to unwind.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    SimThread* target = *it;
    if (target == &me) {
      self = true;
      continue;
    }
    if (target->state == SimThread::State::kEnded || target->terminating) continue;
    target->terminating = true;
    target->termination_code = exit_code;
    Unwait(target);
    target->state = SimThread::State::kReady;
    ready_.push_front(target);
  }
  const std::function<bool()> ended = [&targets, &me] {
    return std::all_of(targets.begin(), targets.end(),
                       [&me](const SimThread* t) { return t == &me || t->state == SimThread::State::kEnded; });
  };
  if (!ended()) Wait(ended, std::nullopt, "TerminateThread", nullptr);
  if (self && !me.terminating && me.order != 0) {
    me.terminating = true;
    me.termination_code = exit_code;
    throw Ending{};
  }
}

void Threads::EndAll() {
  std::vector<SimThread*> others;
  for (const auto& thread : all_) {
    if (thread.get() != running_ && thread->state != SimThread::State::kEnded) others.push_back(thread.get());
  }
  if (!others.empty()) End(others, 0);
  Reap();
}

void Threads::Reap() {
  for (const auto& thread : all_) {
    if (thread->state == SimThread::State::kEnded && thread->real.joinable()) thread->real.join();
  }
}

bool Threads::Wait(const std::function<bool()>& condition, std::optional<std::uint64_t> deadline, const char* call,
                   void* object) {
  SimThread& me = *running_;
  const auto point = reinterpret_cast<std::uintptr_t>(object);
  if (condition && condition()) {
    clock_.Charge(call, point);
    return true;
  }
  if (me.terminating || (deadline && *deadline <= clock_.Now())) {
    clock_.Charge(call, point);
    return false;
  }
  if (!condition && deadline && ready_.empty() && waiting_.empty()) {
    // A plain sleep while no other thread is ready or waits (a driver's
    // delay, once per clock edge of a bit-banged part): the hand-over would
    // move the clock to the deadline through the events due by then and
    // give the baton straight back, as this does. An event that makes a
    // thread ready leaves the rest to the hand-over below.
    while (ready_.empty()) {
      const std::optional<std::uint64_t> event = clock_.NextEvent();
      if (!event || *event > *deadline) {
        clock_.AdvanceTo(*deadline);
        me.spin.Waited(clock_.Now());
        return false;
      }
      clock_.AdvanceTo(*event);
    }
  }
  me.state = SimThread::State::kWaiting;
  me.condition = condition ? &condition : nullptr;
  me.deadline = deadline;
  me.call = call;
  me.object = object;
  me.satisfied = false;
  waiting_.push_back(&me);
  RecomputeEarliest();
  HandOver(me, false);
  me.condition = nullptr;
  me.spin.Waited(clock_.Now());
  return me.satisfied;
}

void Threads::Notify() {
  bool woke = false;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    SimThread* thread = *it;
    if (thread->condition == nullptr || !(*thread->condition)()) {
      ++it;
      continue;
    }
    thread->satisfied = true;
    thread->state = SimThread::State::kReady;
    it = waiting_.erase(it);
    ready_.push_back(thread);
    woke = true;
  }
  if (woke) RecomputeEarliest();
}

void Threads::PassAfterCharge() {
  SimThread& me = *running_;
  if (me.terminating) return;
  WakeDue();
  if (ready_.empty()) return;
  me.state = SimThread::State::kReady;
  ready_.push_back(&me);
  HandOver(me, false);
}

void Threads::WakeDue() {
  if (!earliest_deadline_ || *earliest_deadline_ > clock_.Now()) return;
  const auto wake = [this](SimThread* thread) {
    Unwait(thread);
    // A condition that holds at the deadline still counts.
    thread->satisfied = thread->condition != nullptr && (*thread->condition)();
    thread->state = SimThread::State::kReady;
    ready_.push_back(thread);
  };
  // Most often one thread sleeps alone and wakes alone: no list to build.
  if (waiting_.size() == 1) {
    wake(waiting_.front());
    return;
  }
  std::vector<SimThread*> due;
  for (SimThread* thread : waiting_) {
    if (thread->deadline && *thread->deadline <= clock_.Now()) due.push_back(thread);
  }
  std::sort(due.begin(), due.end(), [](const SimThread* a, const SimThread* b) {
    return *a->deadline != *b->deadline ? *a->deadline < *b->deadline : a->order < b->order;
  });
  for (SimThread* thread : due) wake(thread);
}

void Threads::Unwait(SimThread* thread) {
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), thread), waiting_.end());
  ready_.erase(std::remove(ready_.begin(), ready_.end(), thread), ready_.end());
  RecomputeEarliest();
}

void Threads::RecomputeEarliest() {
  earliest_deadline_.reset();
  for (const SimThread* thread : waiting_) {
    if (thread->deadline && (!earliest_deadline_ || *thread->deadline < *earliest_deadline_)) {
      earliest_deadline_ = thread->deadline;
    }
  }
}

void Threads::HandOver(SimThread& me, bool ended) {
  const std::uint64_t start = clock_.Now();
  WakeDue();
  while (ready_.empty()) {
    // Every thread waits: the clock jumps to the earliest wake-up.
    std::optional<std::uint64_t> next = earliest_deadline_;
    const bool timed = next.has_value();
    if (const auto event = clock_.NextEvent(); event && (!next || *event < *next)) next = event;
    if (!next) Deadlock("nothing is scheduled that could wake one");
    if (!timed && *next > start && *next - start > clock_.spin_bound_ns) Deadlock("the scheduled events wake none");
    clock_.AdvanceTo(*next);
    WakeDue();
  }
  SimThread& next = *ready_.front();
  ready_.pop_front();
  SwitchTo(me, next, ended);
}

void Threads::SwitchTo(SimThread& me, SimThread& next, bool ended) {
  next.state = SimThread::State::kRunning;
  if (&next == &me) return;
  me.last_error = last_error_;
  me.redirection_disabled = redirection_disabled_;
  std::unique_lock<std::mutex> lock(baton_);
  running_ = &next;
  clock_.spin_ = &next.spin;
  next.turn.notify_one();
  if (ended) return;  // the real thread returns and is joined later
  me.turn.wait(lock, [&] { return running_ == &me; });
  lock.unlock();
  last_error_ = me.last_error;
  redirection_disabled_ = me.redirection_disabled;
  if (me.terminating) throw Ending{};
}

void Threads::Deadlock(const char* why) const {
  std::fflush(stdout);
  std::fprintf(stderr, "quilmet: simulated machine: deadlock at %llu us: every thread waits and %s:\n",
               static_cast<unsigned long long>(clock_.NowMicroseconds()), why);
  for (const SimThread* thread : waiting_) {
    std::fprintf(stderr, "  thread %u waits in %s", static_cast<unsigned>(thread->id), thread->call);
    if (thread->object != nullptr) std::fprintf(stderr, " on %p", thread->object);
    if (thread->deadline) {
      std::fprintf(stderr, " until %llu us\n", static_cast<unsigned long long>(*thread->deadline / kMicrosecond));
    } else {
      std::fprintf(stderr, " without a time-out\n");
    }
  }
  std::abort();
}

}  // namespace sim
