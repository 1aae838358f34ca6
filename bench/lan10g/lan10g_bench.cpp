// The 10-gigabit module on the sample machine (machines/tengig.toml): the
// device register accesses of one open and release of each generation's
// first controller, with InitFlags 0 and with 0x80000000, as the model's
// access log counts them, and the real time to open every controller the
// machine describes.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/hwl_driver_connection.h"

namespace {

// Register accesses of one open and release of the first controller of
// `personality`.
void OpenAndRelease(benchmark::State& state, sim::Lan10gPersonality personality, std::uint32_t flags) {
  bench::SampleMachine sample(bench::kTengigMachine);
  sim::Lan10g* nic = bench::FirstLan10g(sample, personality);
  if (!sample.loaded() || nic == nullptr) {
    state.SkipWithError("no such controller on machines/tengig.toml");
    return;
  }
  std::size_t accesses = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    HwlAdapter* adapter = test::OpenAdapterAt(nic->location, flags);
    if (adapter == nullptr) {
      state.SkipWithError("the adapter did not open");
      return;
    }
    (void)HwlReleaseAdapter(adapter);  // always 0
    accesses = nic->log().size() - before;
  }
  state.counters["register accesses"] = static_cast<double>(accesses);
}

BENCHMARK_CAPTURE(OpenAndRelease, dorran_flags_0, sim::Lan10gPersonality::kDorran, 0u)->Iterations(1);
BENCHMARK_CAPTURE(OpenAndRelease, dorran_flags_80000000, sim::Lan10gPersonality::kDorran, 0x80000000u)->Iterations(1);
BENCHMARK_CAPTURE(OpenAndRelease, velnik_flags_0, sim::Lan10gPersonality::kVelnik, 0u)->Iterations(1);
BENCHMARK_CAPTURE(OpenAndRelease, velnik_flags_80000000, sim::Lan10gPersonality::kVelnik, 0x80000000u)->Iterations(1);
BENCHMARK_CAPTURE(OpenAndRelease, tessal_flags_0, sim::Lan10gPersonality::kTessal, 0u)->Iterations(1);
BENCHMARK_CAPTURE(OpenAndRelease, tessal_flags_80000000, sim::Lan10gPersonality::kTessal, 0x80000000u)->Iterations(1);
BENCHMARK_CAPTURE(OpenAndRelease, orvik_flags_0, sim::Lan10gPersonality::kOrvik, 0u)->Iterations(1);
BENCHMARK_CAPTURE(OpenAndRelease, orvik_flags_80000000, sim::Lan10gPersonality::kOrvik, 0x80000000u)->Iterations(1);

// Real time to open every controller of the sample machine (InitFlags 0).
void OpenTengigSampleMachine(benchmark::State& state) { bench::OpenEveryController<sim::Lan10g>(state, bench::kTengigMachine, 0); }
BENCHMARK(OpenTengigSampleMachine)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
