// The 10-gigabit module on the sample machine (machines/tengig.toml): the
// device register accesses of one open and release of each generation's
// first controller, with InitFlags 0 and with 0x80000000, as the model's
// access log counts them, and the real time to open every controller the
// machine describes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace {

struct SampleMachine {
  std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>();
  std::unique_ptr<sim::ScopedMachine> use = std::make_unique<sim::ScopedMachine>(*machine);
  std::unique_ptr<test::HwlDriverConnection> driver;
  bool loaded = false;

  SampleMachine() {
    const std::string path = test::TestDataPath("../machines/tengig.toml");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    loaded = !text.str().empty() && machine->LoadDescription(text.str(), path).empty();
    driver = std::make_unique<test::HwlDriverConnection>(*machine, true);
  }
  ~SampleMachine() {
    driver.reset();
    use.reset();
    machine.reset();
  }

  // The physical functions' controllers (a virtual function's model is another).
  std::vector<sim::Lan10g*> Controllers() const {
    std::vector<sim::Lan10g*> found;
    for (const auto& model : machine->adapters()) {
      if (auto* nic = dynamic_cast<sim::Lan10g*>(model.get())) found.push_back(nic);
    }
    return found;
  }
};

// The adapter on the function at `key` (bus << 8 | device << 3 | function),
// or null when it does not open.
HwlAdapter* Open(std::uint32_t key, std::uint32_t flags) {
  HWL_DEVICE_LOCATION plain{};
  plain.packed = (key >> 8) | ((key >> 3) & 0x1F) << 8 | (key & 0x7) << 13;
  HWL_DEVICE_LOCATION location{};
  if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) return nullptr;
  HwlAdapter* adapter = nullptr;
  if (HwlInitializeAdapter(location, nullptr, &adapter, flags) != HWL_SUCCESS) {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // a failed open keeps its entry
    return nullptr;
  }
  return adapter;
}

// Register accesses of one open and release of the first controller of
// `personality`.
void OpenAndRelease(benchmark::State& state, sim::Lan10gPersonality personality, std::uint32_t flags) {
  SampleMachine sample;
  sim::Lan10g* nic = nullptr;
  for (sim::Lan10g* candidate : sample.Controllers()) {
    if (nic == nullptr && candidate->personality == personality) nic = candidate;
  }
  if (!sample.loaded || nic == nullptr) {
    state.SkipWithError("no such controller on machines/tengig.toml");
    return;
  }
  std::size_t accesses = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    HwlAdapter* adapter = Open(nic->location, flags);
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

// Real time to open every controller of the sample machine (InitFlags 0),
// on a machine loaded afresh off the clock each time.
void OpenTengigSampleMachine(benchmark::State& state) {
  std::size_t opened = 0;
  std::size_t controllers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SampleMachine sample;
    if (!sample.loaded) {
      state.SkipWithError("machines/tengig.toml did not load");
      return;
    }
    const std::vector<sim::Lan10g*> nics = sample.Controllers();
    std::vector<HwlAdapter*> adapters;
    state.ResumeTiming();
    for (sim::Lan10g* nic : nics) adapters.push_back(Open(nic->location, 0));
    state.PauseTiming();
    controllers = nics.size();
    opened = 0;
    for (HwlAdapter* adapter : adapters) {
      if (adapter == nullptr) continue;
      ++opened;
      (void)HwlReleaseAdapter(adapter);  // the figure is the open's
    }
    state.ResumeTiming();
  }
  state.counters["controllers"] = static_cast<double>(controllers);
  state.counters["opened"] = static_cast<double>(opened);
}
BENCHMARK(OpenTengigSampleMachine)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
