// The gigabit module on the sample machine (machines/gigabit.toml): the
// real time to open every adapter it describes, and the device register
// accesses of one statistics read on a trevant (MAC code 64) and of one
// link-state query on a copper adapter, as the models' access logs count
// them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace {

constexpr std::uint32_t kOpenFlags = 0xB0000000;  // claimed, NVM set-up, transmit/receive use

struct SampleMachine {
  std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>();
  std::unique_ptr<sim::ScopedMachine> use = std::make_unique<sim::ScopedMachine>(*machine);
  std::unique_ptr<test::HwlDriverConnection> driver;
  bool loaded = false;

  SampleMachine() {
    const std::string path = test::TestDataPath("../machines/gigabit.toml");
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

  std::vector<sim::Lan1g*> Controllers() const {
    std::vector<sim::Lan1g*> found;
    for (const auto& model : machine->adapters()) {
      if (auto* nic = dynamic_cast<sim::Lan1g*>(model.get())) found.push_back(nic);
    }
    return found;
  }
  std::uint16_t DeviceId(const sim::Lan1g* nic) const {
    return static_cast<std::uint16_t>(machine->pci().ConfigRead(nic->location, 0x02, 2));
  }
};

// The adapter on the function at `key` (bus << 8 | device << 3 | function),
// or null when it does not open.
HwlAdapter* Open(std::uint32_t key) {
  HWL_DEVICE_LOCATION plain{};
  plain.packed = (key >> 8) | ((key >> 3) & 0x1F) << 8 | (key & 0x7) << 13;
  HWL_DEVICE_LOCATION location{};
  if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) return nullptr;
  HwlAdapter* adapter = nullptr;
  if (HwlInitializeAdapter(location, nullptr, &adapter, kOpenFlags) != HWL_SUCCESS) {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // a failed open keeps its entry
    return nullptr;
  }
  return adapter;
}

void OpenSampleMachine(benchmark::State& state) {
  std::size_t opened = 0;
  std::size_t controllers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SampleMachine sample;
    if (!sample.loaded) {
      state.SkipWithError("machines/gigabit.toml did not load");
      return;
    }
    const std::vector<sim::Lan1g*> nics = sample.Controllers();
    std::vector<HwlAdapter*> adapters;
    state.ResumeTiming();
    for (sim::Lan1g* nic : nics) adapters.push_back(Open(nic->location));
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
BENCHMARK(OpenSampleMachine)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string ToHex(std::uint16_t value);

// Register accesses of one call on the first adapter of the first of
// `types` that the machine has and that opens.
template <typename Call>
void CountAccesses(benchmark::State& state, bool (*wanted)(const sim::Lan1g&),
                   std::initializer_list<lan1g_mac_type> types, Call call) {
  SampleMachine sample;
  HwlAdapter* adapter = nullptr;
  sim::Lan1g* nic = nullptr;
  for (const lan1g_mac_type type : types) {
    for (sim::Lan1g* candidate : sample.Controllers()) {
      const lan1g_device_id_entry* id = lan1g_find_device_id(sample.DeviceId(candidate));
      if (id == nullptr || id->type != type || !wanted(*candidate)) continue;
      adapter = Open(candidate->location);
      if (adapter != nullptr) {
        nic = candidate;
        state.SetLabel("device 0x" + ToHex(sample.DeviceId(candidate)));
        break;
      }
    }
    if (adapter != nullptr) break;
  }
  if (adapter == nullptr) {
    state.SkipWithError("no such adapter opened");
    return;
  }
  (void)call(adapter);  // the first call settles what opening left (a pending link change)
  std::size_t accesses = 0;
  std::size_t phy_commands = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    const std::size_t mdi_before = nic->mdi_commands.size();
    if (call(adapter) != HWL_SUCCESS) {
      state.SkipWithError("the call failed");
      break;
    }
    accesses = nic->log().size() - before;
    phy_commands = nic->mdi_commands.size() - mdi_before;
  }
  state.counters["register accesses"] = static_cast<double>(accesses);
  state.counters["PHY commands"] = static_cast<double>(phy_commands);
  (void)HwlReleaseAdapter(adapter);
}

std::string ToHex(std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

bool Any(const sim::Lan1g&) { return true; }
bool Copper(const sim::Lan1g& nic) { return nic.copper; }

void StatisticsOnTrevant(benchmark::State& state) {
  // A tamsin (code 65) reads the same counters where the machine has no trevant.
  CountAccesses(state, Any, {lan1g_trevant, lan1g_tamsin}, [](HwlAdapter* adapter) {
    std::uint64_t totals[84] = {};
    return HwlGetStatistics(adapter, totals, sizeof(totals));
  });
}
BENCHMARK(StatisticsOnTrevant)->Iterations(1);

void CopperLinkState(benchmark::State& state) {
  CountAccesses(state, Copper, {lan1g_lomrey}, [](HwlAdapter* adapter) {
    HwlLinkState link{};
    link.Size = sizeof(link);
    return HwlGetLinkState(adapter, &link);
  });
}
BENCHMARK(CopperLinkState)->Iterations(1);

// Register accesses per second of real time: one open and release of the
// trevant (or tamsin) again and again, and one statistics read on it again
// and again, the models' access logs counting the accesses (what the
// simulated register path costs where a module spends it).
void AccessRate(benchmark::State& state, bool open) {
  SampleMachine sample;
  sim::Lan1g* nic = nullptr;
  for (const lan1g_mac_type type : {lan1g_trevant, lan1g_tamsin}) {
    for (sim::Lan1g* candidate : sample.Controllers()) {
      const lan1g_device_id_entry* id = lan1g_find_device_id(sample.DeviceId(candidate));
      if (nic == nullptr && id != nullptr && id->type == type) nic = candidate;
    }
  }
  HwlAdapter* adapter = nic != nullptr ? Open(nic->location) : nullptr;
  if (adapter == nullptr) {
    state.SkipWithError("no trevant or tamsin opened");
    return;
  }
  std::uint64_t totals[84] = {};
  (void)HwlGetStatistics(adapter, totals, sizeof(totals));  // what opening left settles
  std::size_t accesses = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    if (open) {
      (void)HwlReleaseAdapter(adapter);
      adapter = Open(nic->location);
    } else {
      (void)HwlGetStatistics(adapter, totals, sizeof(totals));
    }
    accesses += nic->log().size() - before;
    if (adapter == nullptr) {
      state.SkipWithError("the adapter did not open again");
      return;
    }
    // The logs grow with every access, as in a test; they are emptied off the clock.
    if (nic->log().size() >= (1u << 14)) {
      state.PauseTiming();
      sample.machine->memory.log.clear();
      nic->registers.log.clear();
      state.ResumeTiming();
    }
  }
  state.counters["accesses"] = benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate);
  (void)HwlReleaseAdapter(adapter);
}
void AccessRateOfOpen(benchmark::State& state) { AccessRate(state, true); }
void AccessRateOfStatistics(benchmark::State& state) { AccessRate(state, false); }
BENCHMARK(AccessRateOfOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(AccessRateOfStatistics)->Unit(benchmark::kMillisecond);

}  // namespace
