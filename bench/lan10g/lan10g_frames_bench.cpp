// The 10-gigabit module's test frames in MAC loopback on the sample machine
// (machines/tengig.toml), on the first controller of each generation, with
// legacy and with advanced descriptors: frames per second of a
// transmit-and-wait followed by the receive of the same frame, and the
// device register accesses each such frame costs, as the model's access
// log counts them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kOwned = 0x80000000;
constexpr std::uint32_t kMacLoopback = 1;
constexpr std::uint32_t kFrameBytes = 60;
constexpr std::uint32_t kTimeoutMs = 10;

// Opens and starts the controller for frames, `advanced` descriptors on
// both sides, its MAC looping them back; null when any step fails.
HwlAdapter* StartLooped(const sim::Lan10g& nic, bool advanced) {
  HwlAdapter* adapter = test::OpenAdapterAt(nic.location, kOwned);
  if (adapter == nullptr) return nullptr;
  const std::uint32_t type = advanced ? 1 : 0;
  HwlLinkSettings settings{};
  HwlLinkState state{};
  bool ready = HwlStartAdapter(adapter) == HWL_SUCCESS && HwlSetRxDescriptorType(adapter, type) == HWL_SUCCESS &&
               HwlSetTxDescriptorType(adapter, type) == HWL_SUCCESS &&
               HwlGetLinkSettings(adapter, &settings) == HWL_SUCCESS;
  if (ready) {
    settings.LoopbackMode = kMacLoopback;
    ready = HwlResetLink(adapter, &settings, &state) == HWL_SUCCESS && state.LoopbackMode == kMacLoopback &&
            HwlSetTransmitUnit(adapter, 1) == HWL_SUCCESS && HwlSetReceiveUnit(adapter, 1) == HWL_SUCCESS;
  }
  if (!ready) {
    (void)HwlReleaseAdapter(adapter);  // always 0
    return nullptr;
  }
  return adapter;
}

// One frame out and back: the transmit waits for the device, the receive
// must give the same bytes back.
bool OneFrame(HwlAdapter* adapter, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& received) {
  if (HwlTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), kFrameBytes, kTimeoutMs, nullptr) != HWL_SUCCESS) {
    return false;
  }
  auto length = static_cast<std::uint32_t>(received.size());
  std::uint32_t flags = 0;
  if (HwlReceiveDataOnQueue(adapter, 0, received.data(), &length, &flags) != HWL_SUCCESS) return false;
  return length == kFrameBytes && (flags & 1) != 0 &&
         std::equal(frame.begin(), frame.begin() + kFrameBytes, received.begin());
}

void Lan10gFramesInMacLoopback(benchmark::State& state, sim::Lan10gPersonality personality, bool advanced) {
  bench::SampleMachine sample(bench::kTengigMachine);
  sim::Lan10g* nic = bench::FirstLan10g(sample, personality);
  if (!sample.loaded() || nic == nullptr) {
    state.SkipWithError("no such controller on machines/tengig.toml");
    return;
  }
  HwlAdapter* adapter = StartLooped(*nic, advanced);
  if (adapter == nullptr) {
    state.SkipWithError("the controller did not open, start and loop back");
    return;
  }
  bench::MeasureLoopedFrames(state, *nic, adapter, true, kFrameBytes, OneFrame);
}

BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, dorran_legacy, sim::Lan10gPersonality::kDorran, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, dorran_advanced, sim::Lan10gPersonality::kDorran, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, velnik_legacy, sim::Lan10gPersonality::kVelnik, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, velnik_advanced, sim::Lan10gPersonality::kVelnik, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, tessal_legacy, sim::Lan10gPersonality::kTessal, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, tessal_advanced, sim::Lan10gPersonality::kTessal, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, orvik_legacy, sim::Lan10gPersonality::kOrvik, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Lan10gFramesInMacLoopback, orvik_advanced, sim::Lan10gPersonality::kOrvik, true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
