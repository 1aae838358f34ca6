// The early 10-gigabit shared code's Microwire EEPROM on the sample machine
// (machines/xge10.toml): the register accesses and the virtual time of one
// word read by bit-bang (`lan10x_read_eeprom`) on the first controller, as
// the model's access log and the machine's clock count them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapters/module2/xge10_context.h"
#include "bench/sample_machine_bench.h"
#include "shared/lan10x/lan10x_hw.h"
#include "sim/devices/xge10/xge10.h"

namespace {

constexpr std::uint32_t kWord = 10;  // the initialisation word of every image

void Lan10xReadEepromWord(benchmark::State& state) {
  bench::SampleMachine sample("xge10.toml");
  const std::vector<sim::Xge10*> nics = sample.Controllers<sim::Xge10>();
  if (!sample.loaded() || nics.empty()) {
    state.SkipWithError("no controller on machines/xge10.toml");
    return;
  }
  sim::Xge10& nic = *nics.front();
  HwlAdapter* adapter = test::OpenAdapterAt(nic.location, 0);
  Xge10Context* context = Xge10Ctx(adapter);
  if (context == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  std::size_t accesses = 0;
  std::uint64_t nanoseconds = 0;
  std::size_t reads = 0;
  bool right = true;
  for (auto _ : state) {
    const std::size_t before = nic.log().size();
    const std::uint64_t started = sample.machine().clock.Now();
    right = right && lan10x_read_eeprom(&context->hw, kWord) == nic.eeprom().Word(kWord);
    nanoseconds += sample.machine().clock.Now() - started;
    accesses += nic.log().size() - before;
    ++reads;
  }
  (void)HwlReleaseAdapter(adapter);  // always 0
  if (!right) {
    state.SkipWithError("a read did not give the word");
    return;
  }
  state.counters["register accesses per read"] = static_cast<double>(accesses) / static_cast<double>(reads);
  state.counters["virtual ms per read"] =
      static_cast<double>(nanoseconds) / static_cast<double>(reads) / static_cast<double>(sim::kMillisecond);
}

BENCHMARK(Lan10xReadEepromWord)->Iterations(100);

}  // namespace
