// The lan10o module on the sample machine (machines/lan10o.toml): the direct
// register accesses (the board's access log, indirect ones included, as each
// passes through a window) and the virtual milliseconds of one
// HwlStartAdapter of the first function opened with 0x88000000, from the
// open to the started adapter; and the real time of that start.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10o/lan10o.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr const char* kLan10oMachine = "lan10o.toml";
constexpr std::uint32_t kOpenFlags = 0x88000000;

void Lan10oStartAdapter(benchmark::State& state) {
  std::size_t accesses = 0;
  std::uint64_t virtual_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::SampleMachine sample(kLan10oMachine);
    const auto nics = sample.Controllers<sim::Lan10o>();
    if (!sample.loaded() || nics.empty()) {
      state.SkipWithError("no lan10o board on machines/lan10o.toml");
      return;
    }
    sim::Lan10o* nic = nics.front();
    HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kOpenFlags);
    if (adapter == nullptr) {
      state.SkipWithError("the adapter did not open");
      return;
    }
    nic->SetLogging(true);
    const std::size_t before = nic->log().size();
    const std::uint64_t start = sample.machine().clock.Now();
    state.ResumeTiming();
    const HWL_STATUS status = HwlStartAdapter(adapter);
    state.PauseTiming();
    accesses = nic->log().size() - before;
    virtual_ns = sample.machine().clock.Now() - start;
    (void)HwlReleaseAdapter(adapter);  // always 0
    if (status != HWL_SUCCESS) {
      state.SkipWithError("the adapter did not start");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["register accesses"] = static_cast<double>(accesses);
  state.counters["virtual ms"] = static_cast<double>(virtual_ns) / 1e6;
}

BENCHMARK(Lan10oStartAdapter)->Iterations(3);

}  // namespace
