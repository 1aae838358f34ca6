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

}  // namespace bench
