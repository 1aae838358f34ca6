// Virtual functions of the sample velnik (machines/tengig.toml, bus 4): the
// virtual time enabling 64 takes (on the velnik with its model's largest
// count, 63 VFs, one pool staying the parent's), and the device register
// accesses of one frame from VF 1 through the parent's MAC loopback into
// VF 1's queue and back to the program, as the parent's access log counts
// them (a VF's registers are reached through its parent's window).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/lan10g/tengig_sample.h"
#include "bench/sample_machine_bench.h"
#include "hwl_internal.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/hardware/sriov.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace {

constexpr std::uint32_t kVelnikBus = 4;
constexpr std::uint32_t kAskedVfs = 64;
constexpr std::uint32_t kModelVfs = 63;  // the model keeps one pool for the parent
constexpr std::uint32_t kSampleVfs = 8;  // as the sample offers them
constexpr std::uint32_t kVf = 1;         // the sample's scripted software answers it
constexpr std::uint32_t kEnabledVfs = 4;
constexpr std::uint32_t kOwned = 0x80000000;
constexpr std::uint32_t kInitHardware = 0x7F000000;
constexpr std::uint32_t kMacLoopback = 1;
constexpr std::uint32_t kFrameBytes = 60;
constexpr std::uint32_t kTimeoutMs = 10;

// The sample machine with the velnik offering `total_vfs` VFs in place of
// its eight, the library connected.
class VelnikSample {
 public:
  explicit VelnikSample(std::uint32_t total_vfs) {
    const std::string path = test::TestDataPath("../machines/tengig.toml");
    std::ifstream file(path);
    std::stringstream read;
    read << file.rdbuf();
    std::string text = read.str();
    const std::string eight = "sriov = {total_vfs = 8";
    const std::size_t at = text.find(eight);  // the velnik's, the first
    if (at == std::string::npos) {
      error = "machines/tengig.toml: the velnik offers no VFs";
      return;
    }
    text.replace(at, eight.size(), "sriov = {total_vfs = " + std::to_string(total_vfs));
    if (!machine->LoadDescription(text, path).empty()) {
      error = "machines/tengig.toml did not load";
      return;
    }
    machine->KeepRecords(false);
    driver = std::make_unique<test::HwlDriverConnection>(*machine, true);
    nic = machine->adapter<sim::Lan10g>(sim::Pci::Key(kVelnikBus, 0, 0));
    pf = test::OpenAdapterAt(sim::Pci::Key(kVelnikBus, 0, 0), 0);
    if (nic == nullptr || pf == nullptr) error = "the velnik did not open";
  }
  ~VelnikSample() {
    if (pf != nullptr) (void)HwlReleaseAdapter(pf);  // always 0
    driver.reset();
    use.reset();
    machine.reset();
  }
  VelnikSample(const VelnikSample&) = delete;
  VelnikSample& operator=(const VelnikSample&) = delete;

  std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>();
  std::unique_ptr<sim::ScopedMachine> use = std::make_unique<sim::ScopedMachine>(*machine);
  std::unique_ptr<test::HwlDriverConnection> driver;
  sim::Lan10g* nic = nullptr;
  HwlAdapter* pf = nullptr;
  std::string error;
};

void EnableSixtyFourVfs(benchmark::State& state) {
  double virtual_ms = 0;
  std::uint32_t listed = 0;
  std::size_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VelnikSample sample(kModelVfs);
    if (!sample.error.empty()) {
      state.SkipWithError(sample.error.c_str());
      return;
    }
    const std::uint64_t before = sample.machine->clock.Now();
    state.ResumeTiming();
    const HWL_STATUS status = HwlEnableVirtualDevices(sample.pf, kAskedVfs, 1);
    state.PauseTiming();
    virtual_ms = static_cast<double>(sample.machine->clock.Now() - before) / sim::kMillisecond;
    listed = 0;
    // Without an array the listing gives the count alone.
    if (status != HWL_SUCCESS || HwlGetVirtualDeviceLocations(sample.pf, nullptr, &listed) != HWL_NOT_ENOUGH_SPACE) {
      state.SkipWithError("enabling failed");
      return;
    }
    const sim::Sriov* sriov = sample.nic->sriov();
    made = sriov == nullptr ? 0
                            : static_cast<std::size_t>(std::count_if(sriov->vfs().begin(), sriov->vfs().end(),
                                                                     [](const auto& vf) { return vf.has_value(); }));
    state.ResumeTiming();
  }
  state.counters["virtual ms"] = virtual_ms;
  state.counters["VFs counted"] = listed;
  state.counters["VF functions made"] = static_cast<double>(made);
}
BENCHMARK(EnableSixtyFourVfs)->Unit(benchmark::kMillisecond)->Iterations(3);

// VF 1 opened and started for frames, its parent's MAC looping them back;
// null when a step fails.
HwlAdapter* OpenLoopedVf(HwlAdapter* pf) {
  HWL_DEVICE_LOCATION locations[kEnabledVfs] = {};
  std::uint32_t count = kEnabledVfs;
  HWL_DEVICE device{};
  HwlAdapter* vf = nullptr;
  if (HwlEnableVirtualDevices(pf, kEnabledVfs, 1) != HWL_SUCCESS ||
      HwlGetVirtualDeviceLocations(pf, locations, &count) != HWL_SUCCESS || count <= kVf ||
      HwlGetDeviceInformation(locations[kVf], &device) != HWL_SUCCESS ||
      HwlInitializeAdapter(locations[kVf], &device, &vf, kOwned | kInitHardware) != HWL_SUCCESS) {
    if (vf != nullptr) (void)HwlReleaseAdapter(vf);  // always 0
    return nullptr;
  }
  HwlAdapter* parent = vf->ParentAdapter;
  HwlLinkSettings settings{};
  HwlLinkState link{};
  bool ready = HwlStartAdapter(vf) == HWL_SUCCESS && HwlGetLinkSettings(parent, &settings) == HWL_SUCCESS;
  if (ready) {
    settings.LoopbackMode = kMacLoopback;
    ready = HwlResetLink(parent, &settings, &link) == HWL_SUCCESS && HwlSetTransmitUnit(vf, 1) == HWL_SUCCESS &&
            HwlSetReceiveUnit(vf, 1) == HWL_SUCCESS;
  }
  if (!ready) {
    (void)HwlReleaseAdapter(vf);  // always 0
    return nullptr;
  }
  return vf;
}

// One frame to the VF's own address and back: the transmit waits for the
// device, the receive must give the same bytes back.
bool OneFrame(HwlAdapter* vf, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& received) {
  if (HwlTransmitDataAndWaitOnQueue(vf, 0, frame.data(), kFrameBytes, kTimeoutMs, nullptr) != HWL_SUCCESS) {
    return false;
  }
  auto length = static_cast<std::uint32_t>(received.size());
  std::uint32_t flags = 0;
  if (HwlReceiveDataOnQueue(vf, 0, received.data(), &length, &flags) != HWL_SUCCESS) return false;
  return length == kFrameBytes && std::equal(frame.begin(), frame.begin() + kFrameBytes, received.begin());
}

void VfFrameRoundTrip(benchmark::State& state) {
  VelnikSample sample(kSampleVfs);
  if (!sample.error.empty()) {
    state.SkipWithError(sample.error.c_str());
    return;
  }
  HwlAdapter* vf = OpenLoopedVf(sample.pf);
  if (vf == nullptr) {
    state.SkipWithError("VF 1 did not open, start and loop back");
    return;
  }
  std::vector<std::uint8_t> frame(kFrameBytes);
  bool ok = HwlReadAdapterMacAddress(vf, frame.data()) == HWL_SUCCESS;  // to itself
  for (std::uint32_t i = 6; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> received(2048);
  // The first frame settles the rings; the second is counted access by access.
  ok = ok && OneFrame(vf, frame, received);
  std::size_t accesses = 0;
  if (ok) {
    sample.nic->registers.log.logging = true;
    const std::size_t before = sample.nic->log().size();
    ok = OneFrame(vf, frame, received);
    accesses = sample.nic->log().size() - before;
    sample.nic->SetLogging(false);
  }
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (!ok || !OneFrame(vf, frame, received)) {
      ok = false;
      break;
    }
    ++frames;
  }
  (void)HwlReleaseAdapter(vf);  // always 0
  if (!ok) {
    state.SkipWithError("a frame did not come back");
    return;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["register accesses/frame"] = static_cast<double>(accesses);
}
BENCHMARK(VfFrameRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
