// Threads on virtual time: the same interleaving and times on every run,
// locks that exclude, threads that end and are counted, deadlocks reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/system.h"
#include "os/threads.h"
#include "sim/machine.h"

namespace {

// What the threads of one scenario did, and when.
struct Trace {
  std::string text;
  void Note(const char* what) {
    text += std::string(what) + "@" + std::to_string(sim::Current().clock.NowMicroseconds()) + " ";
  }
};

struct Shared {
  Trace trace;
  os::Handle first = nullptr;
  os::Handle second = nullptr;
};

os::Handle Start(os::ThreadStartRoutine routine, void* parameter) {
  const os::Handle thread = os::CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  return thread;
}

void Join(os::Handle thread) {
  EXPECT_EQ(os::WaitForSingleObject(thread, os::INFINITE), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::CloseHandle(thread));
}

void PingPong(Shared& s) {
  s.first = os::CreateEventA(nullptr, os::FALSE, os::FALSE, nullptr);
  s.second = os::CreateEventA(nullptr, os::FALSE, os::FALSE, nullptr);
  const os::Handle ponger = Start(
      +[](void* p) -> os::DWORD {
        auto& s = *static_cast<Shared*>(p);
        for (int i = 0; i < 3; ++i) {
          os::WaitForSingleObject(s.first, os::INFINITE);
          s.trace.Note("pong");
          os::Sleep(5);
          os::SetEvent(s.second);
        }
        return 0;
      },
      &s);
  for (int i = 0; i < 3; ++i) {
    os::Sleep(2);
    s.trace.Note("ping");
    os::SetEvent(s.first);
    os::WaitForSingleObject(s.second, os::INFINITE);
  }
  s.trace.Note("done");
  Join(ponger);
  os::CloseHandle(s.first);
  os::CloseHandle(s.second);
}

os::DWORD SleepTenThenNote(void* p) {
  os::Sleep(10);
  static_cast<Shared*>(p)->trace.Note("ten");
  return 0;
}

void SameWakeTimeGoesInCreationOrder(Shared& s) {
  const os::Handle a = Start(SleepTenThenNote, &s);
  const os::Handle b = Start(
      +[](void* p) -> os::DWORD {
        os::Sleep(5);
        static_cast<Shared*>(p)->trace.Note("five");
        os::Sleep(5);
        static_cast<Shared*>(p)->trace.Note("five+five");
        return 0;
      },
      &s);
  const os::Handle c = Start(SleepTenThenNote, &s);
  Join(a);
  Join(b);
  Join(c);
}

os::DWORD WaitFirstThenNote(void* p) {
  auto& s = *static_cast<Shared*>(p);
  os::WaitForSingleObject(s.first, os::INFINITE);
  s.trace.Note("woke");
  return 0;
}

void WakeWaiters(Shared& s, bool manual_reset) {
  s.first = os::CreateEventA(nullptr, manual_reset, os::FALSE, nullptr);
  const os::Handle a = Start(WaitFirstThenNote, &s);
  const os::Handle b = Start(WaitFirstThenNote, &s);
  os::Sleep(1);
  s.trace.Note("set");
  os::SetEvent(s.first);
  os::Sleep(1);
  if (!manual_reset) {
    s.trace.Note("set");
    os::SetEvent(s.first);
  }
  Join(a);
  Join(b);
  os::CloseHandle(s.first);
}

TEST(Threads, EveryRunInterleavesAlikeAtTheSameTimes) {
  const struct Case {
    const char* name;
    std::function<void(Shared&)> scenario;
    std::string trace;
  } kCases[] = {
      {"two threads sleep and signal each other", PingPong,
       "ping@2000 pong@2000 ping@9000 pong@9000 ping@16000 pong@16000 done@21000 "},
      {"threads that wake at the same time run in creation order", SameWakeTimeGoesInCreationOrder,
       "five@5000 ten@10000 five+five@10000 ten@10000 "},
      {"an auto-reset event wakes one waiter, the first to wait", [](Shared& s) { WakeWaiters(s, false); },
       "set@1000 woke@1000 set@2000 woke@2000 "},
      {"a manual-reset event wakes every waiter", [](Shared& s) { WakeWaiters(s, true); },
       "set@1000 woke@1000 woke@1000 "},
  };
  for (const Case& c : kCases) {
    for (int run = 0; run < 5; ++run) {
      sim::Machine machine;
      sim::ScopedMachine use(machine);
      Shared shared;
      c.scenario(shared);
      EXPECT_EQ(shared.trace.text, c.trace) << c.name << ", run " << run;
      EXPECT_EQ(machine.threads.live(), 1) << c.name;
      EXPECT_TRUE(machine.handles.open.empty()) << c.name;
    }
  }
}

// A sleep while no other thread is ready or waits takes no hand-over, and
// must still end as one would: at its deadline, past every event due by then
// (those the events schedule too) in time order, none later, with its polls
// counted again from the sleep.
TEST(Threads, ASleepAloneEndsAtItsDeadlineAfterTheEventsDueByThen) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  std::string fired;
  const std::uint64_t start = machine.clock.Now();
  const auto note = [&](const char* what) {
    return [&fired, &machine, what, start] {
      fired += std::string(what) + "@" + std::to_string((machine.clock.Now() - start) / sim::kMicrosecond) + " ";
    };
  };
  machine.clock.At(start + 30 * sim::kMicrosecond, note("late"));
  machine.clock.At(start + 10 * sim::kMicrosecond, note("at-deadline"));
  machine.clock.At(start + 2 * sim::kMicrosecond, [&] {
    note("first")();
    machine.clock.At(start + 4 * sim::kMicrosecond, note("chained"));
  });
  machine.threads.SleepUntil(start + 10 * sim::kMicrosecond, "a delay");
  EXPECT_EQ(fired, "first@2 chained@4 at-deadline@10 ");
  EXPECT_EQ(machine.clock.Now(), start + 10 * sim::kMicrosecond);
  EXPECT_EQ(machine.clock.scheduled(), 1u);

  // Polls after the sleep count from it: two runs of polling, each short of
  // the spin bound, with a sleep between them, never trip the watchdog.
  machine.clock.spin_bound_ns = 200 * sim::kMicrosecond;
  for (int round = 0; round < 2; ++round) {
    const std::uint64_t from = machine.clock.Now();
    while (machine.clock.Now() - from < 150 * sim::kMicrosecond) os::GetTickCount();
    machine.threads.SleepUntil(machine.clock.Now() + sim::kMicrosecond, "a delay");
  }
  EXPECT_EQ(fired, "first@2 chained@4 at-deadline@10 late@30 ");
}

// A lock as the library takes one: compare-exchange until it turns 0 into 1.
struct Counting {
  bool locked = true;
  volatile os::LONG lock = 0;
  int inside = 0;
  int most_inside = 0;
  int counter = 0;
};

os::DWORD CountUnderTheLock(void* p) {
  auto& s = *static_cast<Counting*>(p);
  for (int i = 0; i < 40; ++i) {
    if (s.locked) {
      while (os::InterlockedCompareExchange(&s.lock, 1, 0) != 0) {
      }
    }
    s.most_inside = std::max(s.most_inside, ++s.inside);
    const int seen = s.counter;
    os::GetTickCount();  // a poll point: another thread may run here
    s.counter = seen + 1;
    --s.inside;
    if (s.locked) s.lock = 0;
  }
  return 0;
}

TEST(Threads, ASpinLockExcludes) {
  const struct Case {
    bool locked;
    int most_inside;
    bool every_count_kept;
  } kCases[] = {
      {true, 1, true},
      {false, 3, false},  // the same threads without the lock lose counts
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    Counting shared;
    shared.locked = c.locked;
    std::vector<os::Handle> threads;
    for (int i = 0; i < 3; ++i) threads.push_back(Start(CountUnderTheLock, &shared));
    for (os::Handle thread : threads) Join(thread);
    EXPECT_EQ(shared.most_inside, c.most_inside) << "locked " << c.locked;
    EXPECT_EQ(shared.counter == 3 * 40, c.every_count_kept) << "locked " << c.locked << ": " << shared.counter;
    EXPECT_EQ(machine.threads.live(), 1);
  }
}

TEST(Threads, APollingThreadLetsAReadyThreadRun) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  volatile os::LONG flag = 0;
  const os::Handle setter = Start(
      +[](void* p) -> os::DWORD {
        os::Sleep(5);
        *static_cast<volatile os::LONG*>(p) = 1;
        return 0;
      },
      const_cast<os::LONG*>(&flag));
  // The main thread never waits: the setter runs when its sleep is over.
  const os::DWORD start = os::GetTickCount();
  while (flag == 0 && os::GetTickCount() - start < 1000) {
  }
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(os::GetTickCount() - start, 5u);
  Join(setter);
}

struct Blocked {
  os::Handle never = nullptr;
  int unwound = 0;
  bool woke = false;
};

struct Unwinds {
  int* count;
  ~Unwinds() { ++*count; }
};

os::DWORD WaitForNever(void* p) {
  auto& s = *static_cast<Blocked*>(p);
  Unwinds guard{&s.unwound};
  os::SetLastError(77);  // each thread has its own
  os::WaitForSingleObject(s.never, os::INFINITE);
  s.woke = true;
  return 1;
}

TEST(Threads, EndedThreadsReportTheirExitCodeAndAreCounted) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  Blocked blocked;
  blocked.never = os::CreateEventA(nullptr, os::TRUE, os::FALSE, nullptr);
  os::DWORD id = 0;
  const os::Handle thread = os::CreateThread(nullptr, 0, WaitForNever, &blocked, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(id, 2u);
  os::SetLastError(5);
  EXPECT_EQ(os::WaitForSingleObject(thread, 30), os::WAIT_TIMEOUT);
  EXPECT_EQ(machine.clock.NowMicroseconds(), 30000u);
  EXPECT_EQ(os::GetLastError(), 5u);
  os::DWORD code = 0;
  ASSERT_TRUE(os::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, os::STILL_ACTIVE);
  EXPECT_EQ(machine.threads.live(), 2);

  EXPECT_TRUE(os::TerminateThread(thread, 42));
  EXPECT_EQ(blocked.unwound, 1) << "the thread's frames unwound";
  EXPECT_FALSE(blocked.woke);
  ASSERT_TRUE(os::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(os::WaitForSingleObject(thread, 0), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::TerminateThread(thread, 9)) << "an ended thread keeps its exit code";
  ASSERT_TRUE(os::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(machine.threads.live(), 1);
  EXPECT_EQ(machine.threads.created(), 1);
  EXPECT_TRUE(os::CloseHandle(thread));
  EXPECT_TRUE(os::CloseHandle(blocked.never));
  EXPECT_EQ(os::WaitForSingleObject(thread, 0), os::WAIT_FAILED);
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
}

TEST(Threads, ThreadsStillRunningEndWithTheMachine) {
  Blocked blocked;
  {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    blocked.never = os::CreateEventA(nullptr, os::TRUE, os::FALSE, nullptr);
    const os::Handle thread = Start(WaitForNever, &blocked);
    os::Sleep(1);
    os::CloseHandle(thread);
  }
  EXPECT_EQ(blocked.unwound, 1);
  EXPECT_FALSE(blocked.woke);
}

TEST(Threads, CreationRefusals) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  const struct {
    const char* name;
    os::ThreadStartRoutine start;
    os::DWORD flags;
    bool fails;
    os::DWORD error;
  } kCases[] = {
      {"no start routine", nullptr, 0, false, os::ERROR_INVALID_PARAMETER},
      {"created suspended", SleepTenThenNote, 4, false, os::ERROR_INVALID_PARAMETER},
      {"the system refuses", SleepTenThenNote, 0, true, os::ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& c : kCases) {
    machine.threads.creation_fails = c.fails;
    EXPECT_EQ(os::CreateThread(nullptr, 0, c.start, nullptr, c.flags, nullptr), nullptr) << c.name;
    EXPECT_EQ(os::GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(machine.threads.created(), 0);
}

// A device effect that repeats every second for ever.
void Tick(sim::Clock& clock) {
  clock.At(clock.Now() + sim::kSecond, [&clock] { Tick(clock); });
}

TEST(ThreadsDeathTest, ADeadlockNamesTheWaits) {
  const struct Case {
    const char* name;
    std::function<void()> run;
    const char* message;
  } kCases[] = {
      {"two threads wait for events nobody sets",
       [] {
         Shared s;
         s.first = os::CreateEventA(nullptr, os::FALSE, os::FALSE, nullptr);
         s.second = os::CreateEventA(nullptr, os::FALSE, os::FALSE, nullptr);
         Start(WaitFirstThenNote, &s);
         os::Sleep(3);
         os::WaitForSingleObject(s.second, os::INFINITE);
       },
       "deadlock at 3000 us: every thread waits and nothing is scheduled that could wake one:\n"
       "  thread 2 waits in WaitForSingleObject on 0x[0-9a-f]+ without a time-out\n"
       "  thread 1 waits in WaitForSingleObject on 0x[0-9a-f]+ without a time-out\n"},
      {"events keep firing but wake nobody",
       [] {
         Tick(sim::Current().clock);
         os::Sleep(os::INFINITE);
       },
       "deadlock at 60[0-9]{7} us: every thread waits and the scheduled events wake none:\n"
       "  thread 1 waits in Sleep without a time-out\n"},
  };
  for (const Case& c : kCases) {
    // Made outside the dying child, so that this process removes its folder.
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    EXPECT_DEATH(c.run(), c.message) << c.name;
  }
}

}  // namespace
