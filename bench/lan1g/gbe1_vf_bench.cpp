// Virtual functions of the sample machine's code-62 controller
// (machines/gigabit.toml, bus 17): the virtual time enabling all 15 takes,
// and the device register accesses of one statistics read on a VF, on the
// VF's window and on its PF's, as the models' access logs count them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace {

constexpr std::uint32_t kPfBus = 17;
constexpr std::uint32_t kVfs = 15;

struct SamplePf {
  std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>();
  std::unique_ptr<sim::ScopedMachine> use = std::make_unique<sim::ScopedMachine>(*machine);
  std::unique_ptr<test::HwlDriverConnection> driver;
  HwlAdapter* pf = nullptr;
  std::string error;

  SamplePf() {
    const std::string path = test::TestDataPath("../machines/gigabit.toml");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().empty() || !machine->LoadDescription(text.str(), path).empty()) {
      error = "machines/gigabit.toml did not load";
      return;
    }
    driver = std::make_unique<test::HwlDriverConnection>(*machine, true);
    HWL_DEVICE_LOCATION plain{};
    plain.packed = kPfBus;
    HWL_DEVICE_LOCATION location{};
    if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS ||
        HwlInitializeAdapter(location, nullptr, &pf, 0) != HWL_SUCCESS) {
      error = "the code-62 controller did not open";
    }
  }
  ~SamplePf() {
    if (pf != nullptr) (void)HwlReleaseAdapter(pf);
    driver.reset();
    use.reset();
    machine.reset();
  }
};

void EnableFifteenVfs(benchmark::State& state) {
  double virtual_us = 0;
  std::uint32_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SamplePf sample;
    if (!sample.error.empty()) {
      state.SkipWithError(sample.error.c_str());
      return;
    }
    const std::uint64_t before = sample.machine->clock.Now();
    state.ResumeTiming();
    const HWL_STATUS status = HwlEnableVirtualDevices(sample.pf, kVfs, 1);
    state.PauseTiming();
    virtual_us = static_cast<double>(sample.machine->clock.Now() - before) / sim::kMicrosecond;
    listed = 0;
    // Without an array the listing gives the count alone.
    if (status != HWL_SUCCESS || HwlGetVirtualDeviceLocations(sample.pf, nullptr, &listed) != HWL_NOT_ENOUGH_SPACE) {
      state.SkipWithError("enabling failed");
    }
    state.ResumeTiming();
  }
  state.counters["virtual us"] = virtual_us;
  state.counters["VFs listed"] = listed;
}
BENCHMARK(EnableFifteenVfs)->Unit(benchmark::kMillisecond)->Iterations(3);

void StatisticsOnVf(benchmark::State& state) {
  SamplePf sample;
  if (!sample.error.empty()) {
    state.SkipWithError(sample.error.c_str());
    return;
  }
  HWL_DEVICE_LOCATION locations[kVfs] = {};
  std::uint32_t count = kVfs;
  HWL_DEVICE device{};
  HwlAdapter* vf = nullptr;
  if (HwlEnableVirtualDevices(sample.pf, 1, 1) != HWL_SUCCESS ||
      HwlGetVirtualDeviceLocations(sample.pf, locations, &count) != HWL_SUCCESS || count == 0 ||
      HwlGetDeviceInformation(locations[0], &device) != HWL_SUCCESS ||
      HwlInitializeAdapter(locations[0], &device, &vf, 0) != HWL_SUCCESS) {
    if (vf != nullptr) (void)HwlReleaseAdapter(vf);
    state.SkipWithError("VF 0 did not open");
    return;
  }
  auto* vf_model = sample.machine->adapter<sim::Lan1gVf>(
      sim::Pci::Key(locations[0].packed & 0xFF, (locations[0].packed >> 8) & 0x1F, (locations[0].packed >> 13) & 0x7));
  // The PF the VF opened behind it is the bus-17 controller.
  auto* pf_model = sample.machine->adapter<sim::Lan1g>(sim::Pci::Key(kPfBus, 0, 0));
  if (vf_model == nullptr || pf_model == nullptr) {
    (void)HwlReleaseAdapter(vf);
    state.SkipWithError("no VF model");
    return;
  }
  HwlGbe1Statistics block{};
  std::size_t vf_accesses = 0;
  std::size_t pf_accesses = 0;
  for (auto _ : state) {
    const std::size_t vf_before = vf_model->log().size();
    const std::size_t pf_before = pf_model->log().size();
    if (HwlGetStatistics(vf, &block, sizeof(block)) != HWL_SUCCESS) {
      state.SkipWithError("the statistics read failed");
      break;
    }
    vf_accesses = vf_model->log().size() - vf_before;
    pf_accesses = pf_model->log().size() - pf_before;
  }
  state.counters["VF register accesses"] = static_cast<double>(vf_accesses);
  state.counters["PF register accesses"] = static_cast<double>(pf_accesses);
  (void)HwlReleaseAdapter(vf);
}
BENCHMARK(StatisticsOnVf)->Iterations(1);

}  // namespace
