// IPsec on the sample machine's first velnik (machines/tengig.toml): one
// programming of a full SA table (1024 SAs on 128 addresses, the tables
// cleared first; each command done at the second poll, the model's
// default), with the register accesses it makes and the real and virtual
// time it takes. Not a test: a test never programs every SA.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kIpsec = 0x8000;

// Counts the accesses to the security engines' registers (all the
// programming reaches).
struct AccessCount {
  std::uint64_t accesses = 0;
  void Watch(sim::RegisterFile& file) {
    for (std::uint32_t offset = 0x8800; offset <= 0x8F30; offset += 4) {
      if (!file.Holds(offset)) continue;
      file.AlsoOnRead(offset, [this](sim::RegisterFile&, std::uint32_t) { ++accesses; });
      file.AlsoOnWrite(offset, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t) { ++accesses; });
    }
  }
};

// SA i: address 10.0.0.(i mod 128), SPI i + 1, encrypting.
std::vector<HwlIpsecSa> FullTable(std::uint32_t count) {
  std::vector<HwlIpsecSa> table(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memset(table[i].Key, 0x11 + (i & 0x7F), sizeof(table[i].Key));
    table[i].Salt = 0x5A170000u | i;
    table[i].Settings[0] = 0x0A000000u | (i % 128);
    table[i].Settings[1] = i + 1;
    table[i].Settings[2] = 2;
  }
  return table;
}

void ProgramEverySa(benchmark::State& state) {
  double virtual_ms = 0;
  double accesses = 0;
  double sas = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::SampleMachine sample(bench::kTengigMachine);
    sim::Lan10g* nic = nullptr;
    HwlAdapter* adapter = bench::OpenFirstLan10g(state, sample, sim::Lan10gPersonality::kVelnik, &nic);
    if (adapter == nullptr) return;
    std::vector<HwlIpsecSa> table = FullTable(HwlGetIpsecSaCount(adapter));
    HwlIpsecConfiguration ipsec{};
    ipsec.SaTable = table.data();
    ipsec.Settings[0] = 1;
    ipsec.Settings[1] = 1;
    ipsec.Settings[2] = 1;  // clear the tables first
    HWL_STATUS status = HwlSetIpsecConfiguration(adapter, &ipsec);
    AccessCount count;
    count.Watch(nic->registers);
    const std::uint64_t started = sample.machine().clock.Now();
    state.ResumeTiming();
    if (status == HWL_SUCCESS) status = HwlSetEnabledFeatures(adapter, HwlGetEnabledFeatures(adapter) | kIpsec);
    state.PauseTiming();
    virtual_ms = static_cast<double>(sample.machine().clock.Now() - started) / sim::kMillisecond;
    accesses = static_cast<double>(count.accesses);
    sas = static_cast<double>(table.size());
    (void)HwlReleaseAdapter(adapter);  // always 0
    if (status != HWL_SUCCESS) state.SkipWithError("the programming failed");
    state.ResumeTiming();
  }
  state.counters["virtual ms"] = virtual_ms;
  state.counters["register accesses"] = accesses;
  state.counters["SAs"] = sas;
}
BENCHMARK(ProgramEverySa)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
