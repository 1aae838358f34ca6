// What the generic entry point adds to an operation: HwlReadMacRegister32
// (handle check, argument check, call, disabled trace) against calling the
// adapter's operation straight from its table, on an operation that
// answers at once. The handle sits in the first or the last table entry.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hwl_internal.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kOffset = 0x5400;

HWL_STATUS ReadAtOnce(HwlAdapter*, std::uint32_t, std::uint32_t* value) {
  *value = 0x600DF00D;
  return 0;
}

// Records taken straight from the handle table (no module, no driver), the
// last one with the read operation.
struct Adapters {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  std::vector<HwlAdapter*> taken;

  explicit Adapters(std::uint32_t count) {
    HWL_DEVICE_LOCATION location{};
    for (std::uint32_t i = 0; i < count; ++i) {
      HwlAdapter* adapter = nullptr;
      if (_HwlAllocateAdapterHandle(&location, &adapter) != HWL_SUCCESS) break;
      taken.push_back(adapter);
    }
    if (!taken.empty()) taken.back()->Operations.ReadMacRegister32 = ReadAtOnce;
  }
  ~Adapters() {
    for (HwlAdapter* adapter : taken) _HwlFreeAdapterHandle(adapter);
  }
  HwlAdapter* Last() const { return taken.empty() ? nullptr : taken.back(); }
};

void ReadMacRegister32ThroughEntryPoint(benchmark::State& state) {
  Adapters adapters(static_cast<std::uint32_t>(state.range(0)));
  HwlAdapter* adapter = adapters.Last();
  if (adapter == nullptr) state.SkipWithError("no adapter record");
  std::uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HwlReadMacRegister32(adapter, kOffset, &value));
  }
  state.SetLabel(state.range(0) == 1 ? "handle in entry 0" : "handle in entry 127");
}
BENCHMARK(ReadMacRegister32ThroughEntryPoint)->Arg(1)->Arg(HWL_MAX_ADAPTERS);

void ReadMacRegister32ThroughTable(benchmark::State& state) {
  Adapters adapters(1);
  HwlAdapter* adapter = adapters.Last();
  if (adapter == nullptr) state.SkipWithError("no adapter record");
  std::uint32_t value = 0;
  for (auto _ : state) {
    auto read = adapter->Operations.ReadMacRegister32;
    benchmark::DoNotOptimize(read);  // read from the table every time, as a caller would
    benchmark::DoNotOptimize(read(adapter, kOffset, &value));
  }
}
BENCHMARK(ReadMacRegister32ThroughTable);

}  // namespace
