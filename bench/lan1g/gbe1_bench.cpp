// The gigabit module on the sample machine (machines/gigabit.toml): the
// real time to open every adapter it describes, and the device register
// accesses of one statistics read on a trevant (MAC code 64) and of one
// link-state query on a copper adapter, as the models' access logs count
// them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_osdep.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "bench/sample_machine_bench.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kOpenFlags = 0xB0000000;  // claimed, NVM set-up, transmit/receive use

constexpr const char* kMachine = "gigabit.toml";

std::uint16_t DeviceId(const bench::SampleMachine& sample, const sim::Lan1g* nic) {
  return static_cast<std::uint16_t>(sample.machine().pci().ConfigRead(nic->location, 0x02, 2));
}

// The adapter on the function at `key` (bus << 8 | device << 3 | function),
// or null when it does not open.
HwlAdapter* Open(std::uint32_t key) { return test::OpenAdapterAt(key, kOpenFlags); }

void OpenSampleMachine(benchmark::State& state) { bench::OpenEveryController<sim::Lan1g>(state, kMachine, kOpenFlags); }
BENCHMARK(OpenSampleMachine)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string ToHex(std::uint16_t value);

// Register accesses of one call on the first adapter of the first of
// `types` that the machine has and that opens.
template <typename Call>
void CountAccesses(benchmark::State& state, bool (*wanted)(const sim::Lan1g&),
                   std::initializer_list<lan1g_mac_type> types, Call call) {
  bench::SampleMachine sample(kMachine);
  HwlAdapter* adapter = nullptr;
  sim::Lan1g* nic = nullptr;
  for (const lan1g_mac_type type : types) {
    for (sim::Lan1g* candidate : sample.Controllers<sim::Lan1g>()) {
      const lan1g_device_id_entry* id = lan1g_find_device_id(DeviceId(sample, candidate));
      if (id == nullptr || id->type != type || !wanted(*candidate)) continue;
      adapter = Open(candidate->location);
      if (adapter != nullptr) {
        nic = candidate;
        state.SetLabel("device 0x" + ToHex(DeviceId(sample, candidate)));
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

// The sample machine's trevant, or its tamsin when it has none.
sim::Lan1g* Trevant(bench::SampleMachine& sample) {
  for (const lan1g_mac_type type : {lan1g_trevant, lan1g_tamsin}) {
    for (sim::Lan1g* candidate : sample.Controllers<sim::Lan1g>()) {
      const lan1g_device_id_entry* id = lan1g_find_device_id(DeviceId(sample, candidate));
      if (id != nullptr && id->type == type) return candidate;
    }
  }
  return nullptr;
}

// Register accesses per second of real time: one open and release of the
// trevant (or tamsin) again and again, and one statistics read on it again
// and again, the models' access logs counting the accesses (what the
// simulated register path costs where a module spends it).
void AccessRate(benchmark::State& state, bool open) {
  bench::SampleMachine sample(kMachine);
  sim::Lan1g* nic = Trevant(sample);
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
      sample.machine().memory.log.clear();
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

// One clock edge of a bit-banged NVM word as the shared code drives it (a
// read of the NVM control register, the write of it, the flush, a
// microsecond's wait), on the trevant (or tamsin), with no records kept, as
// in a program or a fuzz run: the library's whole road from the shared code
// to the mapped register and to the driver's wait, and the machine's.
void BitBangEdge(benchmark::State& state) {
  bench::SampleMachine sample(kMachine);
  sample.machine().KeepRecords(false);
  sim::Lan1g* nic = Trevant(sample);
  HwlAdapter* adapter = nic != nullptr ? Open(nic->location) : nullptr;
  if (adapter == nullptr) {
    state.SkipWithError("no trevant or tamsin opened");
    return;
  }
  lan1g_hw* hw = Gbe1Hw(adapter);
  for (auto _ : state) {
    lan1g_write_reg(hw, LAN1G_EECD, lan1g_read_reg(hw, LAN1G_EECD));
    lan1g_write_flush(hw);
    lan1g_usec_delay(1);
  }
  state.counters["edges"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  (void)HwlReleaseAdapter(adapter);
}
BENCHMARK(BitBangEdge);

}  // namespace
