// IEEE 1588 time on the sample machine's first velnik (machines/tengig.toml):
// the device register accesses of one system-time read with time sync on,
// as the model's access log counts them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kTimeSync = 0x10000;

void ReadSystemTime(benchmark::State& state) {
  bench::SampleMachine sample(bench::kTengigMachine);
  sim::Lan10g* nic = bench::FirstLan10g(sample, sim::Lan10gPersonality::kVelnik);
  if (!sample.loaded() || nic == nullptr) {
    state.SkipWithError("no velnik on machines/tengig.toml");
    return;
  }
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, 0x80000000);
  if (adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  if (HwlSetEnabledFeatures(adapter, HwlGetEnabledFeatures(adapter) | kTimeSync) != HWL_SUCCESS) {
    (void)HwlReleaseAdapter(adapter);  // always 0
    state.SkipWithError("time sync did not switch on");
    return;
  }
  std::size_t accesses = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    std::uint64_t time = 0;
    if (HwlGetSystemTime(adapter, &time) != HWL_SUCCESS) {
      state.SkipWithError("the system time was not read");
      break;
    }
    benchmark::DoNotOptimize(time);
    accesses = nic->log().size() - before;
  }
  state.counters["register accesses"] = static_cast<double>(accesses);
  (void)HwlReleaseAdapter(adapter);  // always 0
}
BENCHMARK(ReadSystemTime)->Iterations(1);

}  // namespace
