// An idle poll step: one time read on a machine where nothing else runs,
// the step that every poll loop with a time-out repeats.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

#include "os/system.h"
#include "sim/machine.h"

namespace {

// The benchmark polls without end: the spin watchdog must not stop it.
struct IdleMachine {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  IdleMachine() { machine.clock.spin_bound_ns = std::numeric_limits<std::uint64_t>::max(); }
};

void IdlePollTickCount(benchmark::State& state) {
  IdleMachine idle;
  for (auto _ : state) benchmark::DoNotOptimize(os::GetTickCount());
}
BENCHMARK(IdlePollTickCount);

void IdlePollPerformanceCounter(benchmark::State& state) {
  IdleMachine idle;
  os::LONGLONG count = 0;
  for (auto _ : state) {
    os::QueryPerformanceCounter(&count);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(IdlePollPerformanceCounter);

}  // namespace
