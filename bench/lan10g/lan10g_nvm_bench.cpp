// The 10-gigabit module's NVM on the sample machine (machines/tengig.toml):
// the device register accesses of one HwlReadEeprom16 on each generation's
// first controller, as the model's access log counts them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "adapters/module3/lan10g_context.h"
#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kWord = 0x10;  // a plain word of every image

// Register accesses of one read of a word of the first controller of
// `personality`, opened with the NVM.
void ReadEepromWord(benchmark::State& state, sim::Lan10gPersonality personality) {
  bench::SampleMachine sample(bench::kTengigMachine);
  sim::Lan10g* nic = bench::FirstLan10g(sample, personality);
  if (!sample.loaded() || nic == nullptr) {
    state.SkipWithError("no such controller on machines/tengig.toml");
    return;
  }
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, LAN10G_INIT_NVM);
  if (adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  std::uint16_t value = 0;
  // The first read may find what the adapter caches (the EEPROM's size).
  if (HwlReadEeprom16(adapter, kWord, &value) != HWL_SUCCESS) {
    state.SkipWithError("the word could not be read");
    (void)HwlReleaseAdapter(adapter);
    return;
  }
  std::size_t accesses = 0;
  std::size_t reads = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    benchmark::DoNotOptimize(HwlReadEeprom16(adapter, kWord, &value));
    accesses += nic->log().size() - before;
    ++reads;
  }
  (void)HwlReleaseAdapter(adapter);  // always 0
  state.counters["register accesses per read"] = static_cast<double>(accesses) / static_cast<double>(reads);
}

BENCHMARK_CAPTURE(ReadEepromWord, dorran, sim::Lan10gPersonality::kDorran)->Iterations(100);
BENCHMARK_CAPTURE(ReadEepromWord, velnik, sim::Lan10gPersonality::kVelnik)->Iterations(100);
BENCHMARK_CAPTURE(ReadEepromWord, tessal, sim::Lan10gPersonality::kTessal)->Iterations(100);
BENCHMARK_CAPTURE(ReadEepromWord, orvik, sim::Lan10gPersonality::kOrvik)->Iterations(100);

}  // namespace
