// The gigabit module's test frames in MAC loopback on one simulated
// controller per generation (codes 20, 60 and 64): frames per second of a
// transmit-and-wait followed by the receive of the same frame, and the
// device register accesses each such frame costs, as the model's access
// log counts them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "lan1g/support/gbe1_controller.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kBus = 6;
constexpr std::uint32_t kWindow = 0xF0000000;
constexpr std::uint32_t kPorts = 0xE000;
constexpr std::uint32_t kOpenFlags = GBE1_INIT_CLAIMED | GBE1_INIT_TXRX;
constexpr std::uint32_t kFrameBytes = 60;
constexpr std::uint32_t kTimeoutMs = 10;

constexpr std::uint32_t kReceiveControl = 0x0100;
constexpr std::uint32_t kTransmitControl = 0x0400;
// Receive on, every unicast, multicast and broadcast frame taken, MAC loopback.
constexpr std::uint32_t kReceiveBits = 0x2 | 0x8 | 0x10 | 0x8000 | 0x40;
constexpr std::uint32_t kTransmitEnable = 0x2;

// One controller of a MAC code, opened and started for frames, its MAC
// looping them back.
struct LoopedController {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  test::HwlDriverConnection driver{machine, true};
  std::unique_ptr<sim::Lan1g> nic;
  HwlAdapter* adapter = nullptr;

  explicit LoopedController(std::uint32_t code) {
    const std::uint16_t device_id = test::DeviceIdOfCode(code);
    sim::PciFunction& function = machine.pci().Add(kBus, 0, 0, LAN1G_VENDOR_ID, device_id);
    function.Set(0x2C, 0x00017A1C, 4);
    nic = std::make_unique<sim::Lan1g>(machine.clock, sim::Lan1gPersonalityFor(device_id), device_id);
    nic->Attach(function, 2);
    const std::uint32_t key = sim::Pci::Key(kBus, 0, 0);
    machine.pci().ConfigWrite(key, 0x10, kWindow, 4);
    machine.pci().ConfigWrite(key, 0x14, kWindow + 0x80000, 4);
    machine.pci().ConfigWrite(key, 0x18, kPorts, 4);
    machine.pci().ConfigWrite(key, 0x04, 0x0007, 2);
    nic->UseMicrowire(test::NvmImage(), 6);
    HWL_DEVICE_LOCATION plain{};
    plain.packed = kBus;
    HWL_DEVICE_LOCATION location{};
    if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) return;
    if (HwlInitializeAdapter(location, nullptr, &adapter, kOpenFlags) != HWL_SUCCESS ||
        HwlStartAdapter(adapter) != HWL_SUCCESS || HwlSetCurrentTxQueue(adapter, 0) != HWL_SUCCESS) {
      Close();
      return;
    }
    std::uint32_t rctl = 0;
    std::uint32_t tctl = 0;
    if (HwlReadMacRegister32(adapter, kReceiveControl, &rctl) != HWL_SUCCESS ||
        HwlReadMacRegister32(adapter, kTransmitControl, &tctl) != HWL_SUCCESS ||
        HwlWriteMacRegister32(adapter, kReceiveControl, (rctl & ~0xC0u) | kReceiveBits) != HWL_SUCCESS ||
        HwlWriteMacRegister32(adapter, kTransmitControl, tctl | kTransmitEnable) != HWL_SUCCESS) {
      Close();
    }
  }
  ~LoopedController() { Close(); }
  LoopedController(const LoopedController&) = delete;
  LoopedController& operator=(const LoopedController&) = delete;

  void Close() {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);
    adapter = nullptr;
  }
};

// One frame out and back: the transmit waits for the device, the receive
// must give the same bytes back.
bool OneFrame(HwlAdapter* adapter, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& received) {
  if (HwlTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), kFrameBytes, kTimeoutMs, nullptr) != HWL_SUCCESS) {
    return false;
  }
  std::uint32_t length = static_cast<std::uint32_t>(received.size());
  std::uint32_t flags = 0;
  if (HwlReceiveDataOnQueue(adapter, 0, received.data(), &length, &flags) != HWL_SUCCESS) return false;
  return length == kFrameBytes && (flags & 1) != 0 &&
         std::equal(frame.begin(), frame.begin() + kFrameBytes, received.begin());
}

void FramesInMacLoopback(benchmark::State& state) {
  LoopedController controller(static_cast<std::uint32_t>(state.range(0)));
  if (controller.adapter == nullptr) {
    state.SkipWithError("the controller did not open and start");
    return;
  }
  std::vector<std::uint8_t> frame(kFrameBytes);
  for (std::uint32_t i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(i < 6 ? 0xFF : i);
  std::vector<std::uint8_t> received(2048);
  // The first frame settles the rings; the second is counted access by access.
  if (!OneFrame(controller.adapter, frame, received)) {
    state.SkipWithError("no frame came back: the rings or the loopback are missing");
    return;
  }
  sim::RegisterLog& log = controller.nic->registers.log;
  log.logging = true;
  const std::size_t before = log.size();
  if (!OneFrame(controller.adapter, frame, received)) {
    state.SkipWithError("the counted frame did not come back");
    return;
  }
  const std::size_t accesses = log.size() - before;
  log.logging = false;
  controller.nic->SetLogging(false);
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (!OneFrame(controller.adapter, frame, received)) {
      state.SkipWithError("a frame did not come back");
      break;
    }
    ++frames;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["register accesses/frame"] = static_cast<double>(accesses);
}
BENCHMARK(FramesInMacLoopback)->Arg(20)->Arg(60)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
