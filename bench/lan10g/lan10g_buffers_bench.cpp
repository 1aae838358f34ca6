// The 10-gigabit packet buffer on the sample machine (machines/tengig.toml):
// one dump of each generation's whole packet buffer, dword by dword through
// HwlReadPacketBuffer32, with the real time it takes and the virtual time
// it takes on the simulated machine.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/hwl_driver_connection.h"

namespace {

void DumpPacketBuffer(benchmark::State& state, sim::Lan10gPersonality personality) {
  double virtual_ms = 0;
  double dwords = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::SampleMachine sample(bench::kTengigMachine);
    sim::Lan10g* nic = nullptr;
    HwlAdapter* adapter = bench::OpenFirstLan10g(state, sample, personality, &nic);
    if (adapter == nullptr) return;
    const std::uint32_t size = HwlGetPacketBufferSize(adapter) / 4;
    const std::uint64_t started = sample.machine().clock.Now();
    state.ResumeTiming();
    HWL_STATUS status = HWL_SUCCESS;
    for (std::uint32_t dword = 0; dword < size && status == HWL_SUCCESS; ++dword) {
      std::uint32_t value = 0;
      status = HwlReadPacketBuffer32(adapter, dword, &value);
      benchmark::DoNotOptimize(value);
    }
    state.PauseTiming();
    virtual_ms = static_cast<double>(sample.machine().clock.Now() - started) / sim::kMillisecond;
    dwords = size;
    (void)HwlReleaseAdapter(adapter);  // always 0
    if (status != HWL_SUCCESS) state.SkipWithError("a read failed");
    state.ResumeTiming();
  }
  state.counters["virtual ms"] = virtual_ms;
  state.counters["dwords"] = dwords;
}
BENCHMARK_CAPTURE(DumpPacketBuffer, dorran, sim::Lan10gPersonality::kDorran)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(DumpPacketBuffer, tessal, sim::Lan10gPersonality::kTessal)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
