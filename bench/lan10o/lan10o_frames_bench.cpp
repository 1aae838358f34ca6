// The lan10o module on the sample machine (machines/lan10o.toml): the direct
// register accesses (the board's access log) and the virtual microseconds of
// one 60-byte frame sent with HwlTransmitData and of its echo taken with
// HwlReceiveData, on the first function opened with 0x88000000 and started;
// and the real time of the pair.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10o/lan10o.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr const char* kLan10oMachine = "lan10o.toml";
constexpr std::uint32_t kOpenFlags = 0x88000000;
constexpr std::uint32_t kFrameBytes = 60;

void Lan10oFrameEachWay(benchmark::State& state) {
  bench::SampleMachine sample(kLan10oMachine);
  const auto nics = sample.Controllers<sim::Lan10o>();
  if (!sample.loaded() || nics.empty()) {
    state.SkipWithError("no lan10o board on machines/lan10o.toml");
    return;
  }
  sim::Lan10o* nic = nics.front();
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kOpenFlags);
  if (adapter == nullptr || HwlStartAdapter(adapter) != HWL_SUCCESS) {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // always 0
    state.SkipWithError("the adapter did not start");
    return;
  }
  nic->SetLogging(true);
  std::vector<std::uint8_t> frame(kFrameBytes, 0xFF);
  std::vector<std::uint8_t> back(kFrameBytes);
  std::size_t sent_accesses = 0;
  std::size_t received_accesses = 0;
  std::uint64_t sent_ns = 0;
  std::uint64_t received_ns = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    const std::uint64_t start = sample.machine().clock.Now();
    HWL_STATUS status = HwlTransmitData(adapter, frame.data(), kFrameBytes, nullptr);
    const std::size_t between = nic->log().size();
    const std::uint64_t middle = sample.machine().clock.Now();
    std::uint32_t length = kFrameBytes;
    if (status == HWL_SUCCESS) status = HwlReceiveData(adapter, back.data(), &length, nullptr);
    if (status != HWL_SUCCESS) {
      state.SkipWithError("the frame did not go both ways");
      break;
    }
    sent_accesses = between - before;
    received_accesses = nic->log().size() - between;
    sent_ns = middle - start;
    received_ns = sample.machine().clock.Now() - middle;
  }
  (void)HwlReleaseAdapter(adapter);  // always 0
  state.counters["accesses sent"] = static_cast<double>(sent_accesses);
  state.counters["accesses received"] = static_cast<double>(received_accesses);
  state.counters["virtual us sent"] = static_cast<double>(sent_ns) / 1e3;
  state.counters["virtual us received"] = static_cast<double>(received_ns) / 1e3;
}

BENCHMARK(Lan10oFrameEachWay)->Iterations(40);

}  // namespace
