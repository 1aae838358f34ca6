// The machine's clock: scheduled events, the quantum that time reads and
// device accesses cost, polls with a time-out, and the spin watchdog.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "os/mmio.h"
#include "os/system.h"
#include "sim/machine.h"

namespace {

using sim::kMicrosecond;
using sim::kMillisecond;

TEST(Clock, EventsFireInTimeOrderTiesInTheOrderScheduled) {
  const struct Case {
    const char* name;
    std::uint64_t start;  // where the clock stands when the events are scheduled
    std::vector<std::pair<std::uint64_t, const char*>> events;
    std::vector<std::size_t> cancelled;  // indexes into events
    std::uint64_t advance_to;
    std::string fired;  // name@time of each event, in firing order
    std::size_t left;   // still scheduled afterwards
  } kCases[] = {
      {"time order, not the order scheduled", 0, {{30, "c"}, {10, "a"}, {20, "b"}}, {}, 100, "a@10 b@20 c@30 ", 0},
      {"ties in the order scheduled", 0, {{10, "x"}, {10, "y"}, {5, "w"}, {10, "z"}}, {}, 10, "w@5 x@10 y@10 z@10 ", 0},
      {"only what is due", 0, {{10, "a"}, {50, "b"}}, {}, 20, "a@10 ", 1},
      {"a cancelled event never fires", 0, {{10, "a"}, {20, "b"}, {30, "c"}}, {1}, 100, "a@10 c@30 ", 0},
      {"a time already past fires at the next advance", 100, {{50, "late"}, {100, "now"}}, {}, 100,
       "late@100 now@100 ", 0},
  };
  for (const Case& c : kCases) {
    sim::Clock clock;
    clock.AdvanceTo(c.start);
    std::string fired;
    std::vector<sim::Clock::EventId> ids;
    for (const auto& [time, name] : c.events) {
      ids.push_back(clock.At(time, [&clock, &fired, name = name] {
        fired += std::string(name) + "@" + std::to_string(clock.Now()) + " ";
      }));
    }
    for (std::size_t index : c.cancelled) EXPECT_TRUE(clock.Cancel(ids[index])) << c.name;
    clock.AdvanceTo(c.advance_to);
    EXPECT_EQ(fired, c.fired) << c.name;
    EXPECT_EQ(clock.Now(), c.advance_to) << c.name;
    EXPECT_EQ(clock.scheduled(), c.left) << c.name;
  }
}

TEST(Clock, EventsScheduledByEventsFireInTheSameAdvanceAndTimeNeverGoesBack) {
  sim::Clock clock;
  std::string fired;
  const auto first = clock.At(10, [&] {
    fired += "first ";
    clock.At(15, [&] { fired += "chained@" + std::to_string(clock.Now()) + " "; });
    clock.At(40, [&] { fired += "too late "; });
  });
  clock.AdvanceTo(20);
  EXPECT_EQ(fired, "first chained@15 ");
  EXPECT_FALSE(clock.Cancel(first)) << "an event that fired cannot be cancelled";
  EXPECT_EQ(clock.NextEvent(), 40u);
  clock.AdvanceTo(5);
  EXPECT_EQ(clock.Now(), 20u);
}

TEST(Clock, TimeReadsAndDeviceAccessesCostAQuantum) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  const std::uint64_t quantum = machine.clock.quantum_ns;
  ASSERT_TRUE(machine.memory.AddRam(0x1000, 0x1000));
  volatile void* word = reinterpret_cast<volatile void*>(machine.memory.Map(0x1000, 0x1000));
  const struct {
    const char* name;
    std::function<void()> access;
  } kAccesses[] = {
      {"GetTickCount", [] { os::GetTickCount(); }},
      {"QueryPerformanceCounter",
       [] {
         os::LONGLONG count;
         os::QueryPerformanceCounter(&count);
       }},
      {"MmioRead32", [word] { os::MmioRead32(word); }},
      {"MmioWrite16", [word] { os::MmioWrite16(word, 1); }},
  };
  for (const auto& a : kAccesses) {
    const std::uint64_t before = machine.clock.Now();
    a.access();
    EXPECT_EQ(machine.clock.Now() - before, quantum) << a.name;
  }

  // The counter's frequency is what it counts in.
  os::LONGLONG frequency = 0, start = 0, end = 0;
  ASSERT_TRUE(os::QueryPerformanceFrequency(&frequency));
  os::QueryPerformanceCounter(&start);
  os::Sleep(1500);
  os::QueryPerformanceCounter(&end);
  EXPECT_EQ((end - start) * 1000 / frequency, 1500);
  machine.memory.Unmap(reinterpret_cast<std::uintptr_t>(word));
}

// A status register whose busy bit clears some time after GO is written:
// the clearing is an event scheduled on the clock.
struct BusyDevice {
  static constexpr std::uint64_t kBase = 0xFED40000;
  static constexpr std::uint64_t kStatus = 0x10;
  static constexpr std::uint64_t kGo = 0x14;
  sim::Machine& machine;
  std::optional<std::uint64_t> clears_after_ns;  // none: never
  bool busy = false;
  std::uintptr_t page = 0;

  BusyDevice(sim::Machine& m, std::optional<std::uint64_t> clears_after) : machine(m), clears_after_ns(clears_after) {
    sim::MemoryRegion region;
    region.base = kBase;
    region.size = 0x1000;
    region.read = [this](std::uint64_t offset, int) { return offset == kStatus && busy ? 1u : 0u; };
    region.write = [this](std::uint64_t offset, std::uint32_t, int) {
      if (offset != kGo) return;
      busy = true;
      if (clears_after_ns) machine.clock.At(machine.clock.Now() + *clears_after_ns, [this] { busy = false; });
    };
    machine.memory.Add(std::move(region));
    page = machine.memory.Map(kBase, 0x1000);
  }
  ~BusyDevice() { machine.memory.Unmap(page); }
  volatile void* Register(std::uint64_t offset) const { return reinterpret_cast<volatile void*>(page + offset); }
};

TEST(Clock, APollWithATimeOutEnds) {
  const struct Case {
    const char* name;
    std::optional<std::uint64_t> clears_after;
    bool counter;  // times the poll by the performance counter, else by the tick count
    bool done;
    std::uint64_t least_ns, most_ns;  // elapsed
  } kCases[] = {
      {"busy clears 30 us after go", 30 * kMicrosecond, false, true, 30 * kMicrosecond, 31 * kMicrosecond},
      {"busy never clears: the tick count ends the poll", std::nullopt, false, false, 2000 * kMillisecond,
       2002 * kMillisecond},
      {"busy never clears: the counter ends the poll", std::nullopt, true, false, 2000 * kMillisecond,
       2002 * kMillisecond},
      {"busy clears after a second, long into the poll", 1000 * kMillisecond, true, true, 1000 * kMillisecond,
       1002 * kMillisecond},
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    BusyDevice device(machine, c.clears_after);
    const auto now_ms = [&c]() -> std::uint64_t {
      if (!c.counter) return os::GetTickCount();
      os::LONGLONG count = 0, frequency = 1;
      os::QueryPerformanceCounter(&count);
      os::QueryPerformanceFrequency(&frequency);
      return static_cast<std::uint64_t>(count) * 1000 / static_cast<std::uint64_t>(frequency);
    };
    const std::uint64_t start_ns = machine.clock.Now();
    os::MmioWrite32(device.Register(BusyDevice::kGo), 1);
    const std::uint64_t start = now_ms();
    int polls = 0;
    bool done = false;
    while (!done && now_ms() - start < 2000) {
      done = (os::MmioRead32(device.Register(BusyDevice::kStatus)) & 1) == 0;
      ++polls;
    }
    const std::uint64_t elapsed = machine.clock.Now() - start_ns;
    EXPECT_EQ(done, c.done) << c.name;
    EXPECT_GE(elapsed, c.least_ns) << c.name;
    EXPECT_LE(elapsed, c.most_ns) << c.name;
    EXPECT_LT(polls, 10000) << c.name << ": a long poll pays more per step";
  }
}

TEST(Clock, APollsStepDoublesEveryStretchOfRepeatsUpToTheLongest) {
  const struct Case {
    std::uint64_t quantum_ns, longest_ns;
    std::uint32_t repeat;  // the measured charge is this repeat of one point
    std::uint64_t step_ns;
  } kCases[] = {
      {100, kMillisecond, 1, 100},
      {100, kMillisecond, 255, 100},
      {100, kMillisecond, 256, 200},
      {100, kMillisecond, 3 * 256 + 17, 800},
      {100, kMillisecond, 13 * 256, 100u << 13},
      {100, kMillisecond, 14 * 256, kMillisecond},               // past the longest: the longest
      {100, kMillisecond, 70 * 256, kMillisecond},               // doubled past the top bit
      {3, 7, 2 * 256, 7},                                        // not a power of two apart
      {5 * kMillisecond, kMillisecond, 1024, 5 * kMillisecond},  // the plain quantum is the least
      {0, kMillisecond, 1024, 0},
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    machine.clock.quantum_ns = c.quantum_ns;
    machine.clock.longest_quantum_ns = c.longest_ns;
    machine.clock.Charge("poll", 0x10);  // a new point: no repeat
    for (std::uint32_t i = 1; i < c.repeat; ++i) machine.clock.Charge("poll", 0x10);
    const std::uint64_t before = machine.clock.Now();
    machine.clock.Charge("poll", 0x10);
    EXPECT_EQ(machine.clock.Now() - before, c.step_ns) << c.quantum_ns << "/" << c.repeat;
  }
}

TEST(Clock, ProgressIsChargedThePlainQuantum) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  // Many accesses to ever new places are work, not a poll: no step costs more.
  constexpr std::uint32_t kWords = 20000;
  ASSERT_TRUE(machine.memory.AddRam(0x100000, 4 * kWords));
  const std::uintptr_t words = machine.memory.Map(0x100000, 4 * kWords);
  const std::uint64_t before = machine.clock.Now();
  for (std::uint32_t i = 0; i < kWords; ++i) os::MmioRead32(reinterpret_cast<volatile void*>(words + 4 * i));
  EXPECT_EQ(machine.clock.Now() - before, kWords * machine.clock.quantum_ns);
  machine.memory.Unmap(words);
}

TEST(ClockDeathTest, TheWatchdogNamesWhatWasPolled) {
  const struct Case {
    const char* name;
    std::uint64_t bound_ns;
    std::function<void(BusyDevice&)> spin;
    const char* message;
  } kCases[] = {
      {"a register that never clears, default bound", sim::Clock{}.spin_bound_ns,
       [](BusyDevice& d) {
         os::MmioWrite32(d.Register(BusyDevice::kGo), 1);
         while (os::MmioRead32(d.Register(BusyDevice::kStatus)) & 1) {
         }
       },
       "spin watchdog: thread 1 polled for 600[0-9][0-9][0-9] ms of virtual time without waiting; last polled: "
       "MmioRead32 0xFED40010"},
      {"a clock read without end", 5 * sim::kSecond,
       [](BusyDevice&) {
         for (;;) os::GetTickCount();
       },
       "thread 1 polled for 500[0-9] ms .*last polled: GetTickCount\n"},
  };
  for (const Case& c : kCases) {
    // Made outside the dying child, so that this process removes its folder.
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    machine.clock.spin_bound_ns = c.bound_ns;
    BusyDevice device(machine, std::nullopt);
    EXPECT_DEATH(
        {
          os::Sleep(1);  // a wait: the bound counts from here
          c.spin(device);
        },
        c.message)
        << c.name;
  }
}

}  // namespace
