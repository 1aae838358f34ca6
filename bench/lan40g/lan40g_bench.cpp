// The 40-gigabit module on the sample machine (machines/fortygig.toml): the
// device register accesses and the virtual time of one open and release of
// the first function, with the NVM flag (the tools' admin queue) and with
// 0x80000000, as the model's access log and the machine's clock count them;
// the real time of one admin command (the firmware's versions) through the
// generic API; the admin commands and register accesses of one read of 2048
// shadow-RAM words; and the virtual and real time of one 4 KB flash module
// update on the function with a flash; and the register accesses and real
// time of one 60-byte frame sent and waited for, then received, in MAC
// loopback on queue 0 of the first function opened with 0x80000000.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr const char* kFortygigMachine = "fortygig.toml";

sim::Lan40g* FirstLan40g(benchmark::State& state, const bench::SampleMachine& sample) {
  const auto nics = sample.Controllers<sim::Lan40g>();
  if (!sample.loaded() || nics.empty()) {
    state.SkipWithError("no 40-gigabit controller on machines/fortygig.toml");
    return nullptr;
  }
  return nics.front();
}

// Register accesses and virtual milliseconds of one open and release.
void Lan40gOpenAndRelease(benchmark::State& state, std::uint32_t flags) {
  bench::SampleMachine sample(kFortygigMachine);
  sim::Lan40g* nic = FirstLan40g(state, sample);
  if (nic == nullptr) return;
  nic->SetLogging(true);
  std::size_t accesses = 0;
  std::uint64_t virtual_ns = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    const std::uint64_t start = sample.machine().clock.Now();
    HwlAdapter* adapter = test::OpenAdapterAt(nic->location, flags);
    if (adapter == nullptr) {
      state.SkipWithError("the adapter did not open");
      return;
    }
    accesses = nic->log().size() - before;
    virtual_ns = sample.machine().clock.Now() - start;
    (void)HwlReleaseAdapter(adapter);  // always 0
  }
  state.counters["register accesses"] = static_cast<double>(accesses);
  state.counters["virtual ms"] = static_cast<double>(virtual_ns) / 1e6;
}

BENCHMARK_CAPTURE(Lan40gOpenAndRelease, flags_20000000, 0x20000000u)->Iterations(1);
BENCHMARK_CAPTURE(Lan40gOpenAndRelease, flags_80000000, 0x80000000u)->Iterations(1);

// Real time of one admin command: the firmware's versions (opcode 0x0001)
// sent and written back through HwlSendAdminQueueCommand.
void Lan40gAdminCommand(benchmark::State& state) {
  bench::SampleMachine sample(kFortygigMachine);
  sim::Lan40g* nic = FirstLan40g(state, sample);
  if (nic == nullptr) return;
  sample.machine().KeepRecords(false);
  nic->SetLogging(false);
  nic->alternate_queue().logging = false;
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, 0x20000000);
  if (adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  for (auto _ : state) {
    std::uint8_t descriptor[32] = {};
    descriptor[2] = 0x01;
    if (HwlSendAdminQueueCommand(adapter, descriptor, sizeof(descriptor), nullptr, 0, 0) != HWL_SUCCESS) {
      state.SkipWithError("the command failed");
      break;
    }
  }
  (void)HwlReleaseAdapter(adapter);  // always 0
}
BENCHMARK(Lan40gAdminCommand)->Unit(benchmark::kMicrosecond);

// Admin commands and register accesses of one 2048-word read of the shadow
// RAM through HwlReadEepromBuffer.
void Lan40gReadEepromBuffer(benchmark::State& state) {
  bench::SampleMachine sample(kFortygigMachine);
  sim::Lan40g* nic = FirstLan40g(state, sample);
  if (nic == nullptr) return;
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, 0x20000000);
  if (adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  nic->SetLogging(true);
  nic->alternate_queue().logging = false;
  std::vector<std::uint16_t> words(2048);
  std::size_t accesses = 0;
  std::uint64_t commands = 0;
  for (auto _ : state) {
    const std::size_t before = nic->log().size();
    const std::uint64_t commands_before = nic->alternate_queue().counters.commands;
    if (HwlReadEepromBuffer(adapter, 0, static_cast<std::uint32_t>(words.size()), words.data()) != HWL_SUCCESS) {
      state.SkipWithError("the read failed");
      break;
    }
    accesses = nic->log().size() - before;
    commands = nic->alternate_queue().counters.commands - commands_before;
  }
  nic->SetLogging(false);
  (void)HwlReleaseAdapter(adapter);  // always 0
  state.counters["admin commands"] = static_cast<double>(commands);
  state.counters["register accesses"] = static_cast<double>(accesses);
}
BENCHMARK(Lan40gReadEepromBuffer)->Iterations(1);

// Virtual and real time of one update of a 4 KB flash module (module 1,
// from offset 0: erased, then written by the firmware) on the sample
// machine's function with a flash.
void Lan40gUpdateFlashModule(benchmark::State& state) {
  bench::SampleMachine sample(kFortygigMachine);
  sim::Lan40g* nic = nullptr;
  for (sim::Lan40g* each : sample.Controllers<sim::Lan40g>()) {
    if (each->flash() != nullptr && nic == nullptr) nic = each;
  }
  if (nic == nullptr) {
    state.SkipWithError("no 40-gigabit controller with a flash on machines/fortygig.toml");
    return;
  }
  sample.machine().KeepRecords(false);
  nic->SetLogging(false);
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, 0x60000000);
  if (adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  std::vector<std::uint8_t> module(4096, 0x5A);
  std::uint64_t virtual_ns = 0;
  for (auto _ : state) {
    const std::uint64_t start = sample.machine().clock.Now();
    if (HwlUpdateFlashModule(adapter, 1, module.data(), static_cast<std::uint32_t>(module.size())) != HWL_SUCCESS) {
      state.SkipWithError("the update failed");
      break;
    }
    virtual_ns = sample.machine().clock.Now() - start;
  }
  (void)HwlReleaseAdapter(adapter);  // always 0
  state.counters["virtual ms"] = static_cast<double>(virtual_ns) / 1e6;
}
BENCHMARK(Lan40gUpdateFlashModule)->Unit(benchmark::kMillisecond);

// One 60-byte frame out on queue 0 and back: the transmit waits for the
// device, the receive must give the same bytes back.
bool OneLoopedFrame(HwlAdapter* adapter, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& received) {
  constexpr std::uint32_t kPolls = 100;
  const auto bytes = static_cast<std::uint32_t>(frame.size());
  if (HwlTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), bytes, kPolls, nullptr) != HWL_SUCCESS) return false;
  auto length = static_cast<std::uint32_t>(received.size());
  std::uint32_t flags = 0;
  if (HwlReceiveDataOnQueue(adapter, 0, received.data(), &length, &flags) != HWL_SUCCESS) return false;
  return length == bytes && flags == 1 && std::equal(frame.begin(), frame.end(), received.begin());
}

// Register accesses of one looped-back frame, counted on the second (the
// first settles the rings), and the frames per second of real time.
void Lan40gFramesInMacLoopback(benchmark::State& state) {
  constexpr std::uint32_t kMacConfiguration = 0x1E2000;
  constexpr std::uint32_t kMacLoopback = 1u << 15;
  constexpr std::uint32_t kMacLoopbackOff = 1u << 19;
  bench::SampleMachine sample(kFortygigMachine);
  sim::Lan40g* nic = FirstLan40g(state, sample);
  if (nic == nullptr) return;
  sample.machine().KeepRecords(false);
  nic->SetLogging(false);
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, 0x80000000);
  if (adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  std::uint32_t mac = 0;
  bool ok = HwlStartAdapter(adapter) == HWL_SUCCESS &&
            HwlReadMacRegister32(adapter, kMacConfiguration, &mac) == HWL_SUCCESS;
  ok = ok && HwlWriteMacRegister32(adapter, kMacConfiguration, (mac | kMacLoopback) & ~kMacLoopbackOff) == HWL_SUCCESS;
  bench::MeasureLoopedFrames(state, *nic, adapter, ok, 60, OneLoopedFrame);
}
BENCHMARK(Lan40gFramesInMacLoopback)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
