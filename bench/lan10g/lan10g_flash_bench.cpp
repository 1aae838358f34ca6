// The 10-gigabit flash on the sample machine (machines/tengig.toml): one
// write of the tessal's whole 1 MB combined image through
// HwlWriteFlashImage (each module into the free area, its pointer swapped),
// with the real time it takes and the virtual time it takes on the
// simulated machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace {

void TessalWriteFlashImage1MB(benchmark::State& state) {
  std::ifstream file(test::TestDataPath("../machines/tengig/tessal-combo.bin"), std::ios::binary);
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (image.size() != 0x100000) {
    state.SkipWithError("machines/tengig/tessal-combo.bin is not a 1 MB image");
    return;
  }
  double virtual_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::SampleMachine sample(bench::kTengigMachine);
    sim::Lan10g* nic = bench::FirstLan10g(sample, sim::Lan10gPersonality::kTessal);
    if (!sample.loaded() || nic == nullptr) {
      state.SkipWithError("no tessal on machines/tengig.toml");
      return;
    }
    sample.machine().KeepRecords(false);
    HwlAdapter* adapter = test::OpenAdapterAt(nic->location, HWL_INIT_EEPROM | HWL_INIT_FLASH);
    if (adapter == nullptr) {
      state.SkipWithError("the tessal did not open");
      return;
    }
    const std::uint64_t started = sample.machine().clock.Now();
    state.ResumeTiming();
    const HWL_STATUS status = HwlWriteFlashImage(adapter, image.data(), static_cast<std::uint32_t>(image.size()), nullptr);
    state.PauseTiming();
    virtual_ms = static_cast<double>(sample.machine().clock.Now() - started) / sim::kMillisecond;
    (void)HwlReleaseAdapter(adapter);  // always 0
    if (status != HWL_SUCCESS) state.SkipWithError("the write failed");
    state.ResumeTiming();
  }
  state.counters["virtual ms"] = virtual_ms;
}
BENCHMARK(TessalWriteFlashImage1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
