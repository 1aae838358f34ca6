// What the families' benchmarks on a sample machine (machines/<name>.toml)
// share: the machine loaded afresh with the library connected, its
// controllers of one model, and the real time to open every one of them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hwl.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace bench {

class SampleMachine {
 public:
  explicit SampleMachine(const std::string& name) : loaded_(test::LoadSampleMachine(*machine_, name).empty()) {
    driver_ = std::make_unique<test::HwlDriverConnection>(*machine_, true);
  }
  // The connection goes first, the machine last.
  ~SampleMachine() {
    driver_.reset();
    use_.reset();
    machine_.reset();
  }
  SampleMachine(const SampleMachine&) = delete;
  SampleMachine& operator=(const SampleMachine&) = delete;

  bool loaded() const { return loaded_; }
  sim::Machine& machine() const { return *machine_; }
  // The controllers of `Model`, in the machine's order.
  template <typename Model>
  std::vector<Model*> Controllers() const {
    std::vector<Model*> found;
    for (const auto& model : machine_->adapters()) {
      if (auto* nic = dynamic_cast<Model*>(model.get())) found.push_back(nic);
    }
    return found;
  }

 private:
  std::unique_ptr<sim::Machine> machine_ = std::make_unique<sim::Machine>();
  std::unique_ptr<sim::ScopedMachine> use_ = std::make_unique<sim::ScopedMachine>(*machine_);
  bool loaded_;
  std::unique_ptr<test::HwlDriverConnection> driver_;
};

// Real time to open every controller of `Model` on machines/<name> with
// `flags`, on a machine loaded afresh off the clock each time; the releases
// are off the clock too.
template <typename Model>
void OpenEveryController(benchmark::State& state, const std::string& name, std::uint32_t flags) {
  std::size_t opened = 0;
  std::size_t controllers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SampleMachine sample(name);
    if (!sample.loaded()) {
      state.SkipWithError(("machines/" + name + " did not load").c_str());
      return;
    }
    const std::vector<Model*> nics = sample.Controllers<Model>();
    std::vector<HwlAdapter*> adapters;
    state.ResumeTiming();
    for (Model* nic : nics) adapters.push_back(test::OpenAdapterAt(nic->location, flags));
    state.PauseTiming();
    controllers = nics.size();
    opened = 0;
    for (HwlAdapter* adapter : adapters) {
      if (adapter == nullptr) continue;
      ++opened;
      (void)HwlReleaseAdapter(adapter);  // always 0
    }
    state.ResumeTiming();
  }
  state.counters["controllers"] = static_cast<double>(controllers);
  state.counters["opened"] = static_cast<double>(opened);
}

// Frames through an adapter started in a loopback, `one_frame(adapter,
// frame, received)` sending one of `frame_bytes` out and taking it back:
// the first settles the rings, the second is counted access by access on
// `nic`'s register log, then the timed loop. The adapter is released; a
// frame that does not come back (or `ok` false, a start that failed) skips.
template <typename Model, typename OneFrame>
void MeasureLoopedFrames(benchmark::State& state, Model& nic, HwlAdapter* adapter, bool ok,
                         std::uint32_t frame_bytes, OneFrame one_frame) {
  std::vector<std::uint8_t> frame(frame_bytes);
  for (std::uint32_t i = 0; i < frame_bytes; ++i) frame[i] = static_cast<std::uint8_t>(i < 6 ? 0xFF : i);
  std::vector<std::uint8_t> received(2048);
  nic.SetLogging(false);
  ok = ok && one_frame(adapter, frame, received);
  std::size_t accesses = 0;
  if (ok) {
    nic.registers.log.logging = true;
    const std::size_t before = nic.log().size();
    ok = one_frame(adapter, frame, received);
    accesses = nic.log().size() - before;
    nic.SetLogging(false);
  }
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (!ok || !one_frame(adapter, frame, received)) {
      ok = false;
      break;
    }
    ++frames;
  }
  (void)HwlReleaseAdapter(adapter);  // always 0
  if (!ok) {
    state.SkipWithError("a frame did not come back");
    return;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["register accesses/frame"] = static_cast<double>(accesses);
}

}  // namespace bench
