// What the 10-gigabit benchmarks on the sample machine (machines/tengig.toml)
// share: the first controller of a generation.
#pragma once

#include "bench/sample_machine_bench.h"
#include "sim/devices/lan10g/lan10g.h"

namespace bench {

inline constexpr const char* kTengigMachine = "tengig.toml";

// The machine's first controller of `personality` (null when it has none).
inline sim::Lan10g* FirstLan10g(const SampleMachine& sample, sim::Lan10gPersonality personality) {
  for (sim::Lan10g* nic : sample.Controllers<sim::Lan10g>()) {
    if (nic->personality == personality) return nic;
  }
  return nullptr;
}

// The machine's first controller of `personality` opened with InitFlags 0,
// the machine keeping no records; null, the benchmark skipped with the
// reason, when there is none or it does not open.
inline HwlAdapter* OpenFirstLan10g(benchmark::State& state, const SampleMachine& sample,
                                   sim::Lan10gPersonality personality, sim::Lan10g** nic) {
  *nic = FirstLan10g(sample, personality);
  if (!sample.loaded() || *nic == nullptr) {
    state.SkipWithError("no such controller on machines/tengig.toml");
    return nullptr;
  }
  sample.machine().KeepRecords(false);
  HwlAdapter* adapter = test::OpenAdapterAt((*nic)->location, 0);
  if (adapter == nullptr) state.SkipWithError("the adapter did not open");
  return adapter;
}

}  // namespace bench
