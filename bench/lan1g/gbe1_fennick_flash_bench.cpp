// The fennick flash (MAC code 68) through the generic API on an open 1 MB
// FLSW flash: the real time of a whole-image write (device erase, then the
// data 64 dwords a command) and of its verification (byte by byte), with
// the virtual time each takes on the simulated machine and the register
// accesses per byte, as the model's access log counts them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_flash_fennick_image.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_fennick_flash.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kFlashBytes = 0x100000;
constexpr std::uint16_t kFennick = 0x11E0;
constexpr std::uint32_t kBus = 6;
constexpr std::uint32_t kWindow = 0xF0000000;

struct FennickMachine {
  std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>();
  std::unique_ptr<sim::ScopedMachine> use = std::make_unique<sim::ScopedMachine>(*machine);
  std::unique_ptr<test::HwlDriverConnection> driver = std::make_unique<test::HwlDriverConnection>(*machine, true);
  std::unique_ptr<sim::Lan1g> nic;
  HwlAdapter* adapter = nullptr;

  FennickMachine() {
    sim::PciFunction& function = machine->pci().Add(kBus, 0, 0, LAN1G_VENDOR_ID, kFennick);
    nic = std::make_unique<sim::Lan1g>(machine->clock, sim::Lan1gPersonalityFor(kFennick), kFennick);
    nic->firmware.firmware_semaphore = 0x8000;
    nic->Attach(function, 2);
    const std::uint32_t key = sim::Pci::Key(kBus, 0, 0);
    machine->pci().ConfigWrite(key, 0x10, kWindow, 4);
    machine->pci().ConfigWrite(key, 0x14, kWindow + 0x80000, 4);
    machine->pci().ConfigWrite(key, 0x18, 0xE000, 4);
    machine->pci().ConfigWrite(key, 0x04, 0x0007, 2);
    std::vector<std::uint16_t> shadow(2048, 0x5A5A);
    shadow[0] = 0x1B00;
    shadow[1] = 0x3A21;
    shadow[2] = 0x5D4C;
    nic->UseFlash(shadow);
    nic->UseFennickFlash({.size = kFlashBytes});
    nic->SetLogging(false);
    HWL_DEVICE_LOCATION plain{};
    plain.packed = kBus;
    HWL_DEVICE_LOCATION location{};
    if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) return;
    if (HwlInitializeAdapter(location, nullptr, &adapter, GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH) !=
        HWL_SUCCESS) {
      adapter = nullptr;
      return;
    }
    HwlFlashInfo& record = adapter->FlashInfo;
    record.FlashId = 0xEF40;
    record.FlashSize = kFlashBytes;
    record.SerialFlashSize = kFlashBytes;
    record.FlswControlRegister = 0x12048;
    record.FlswDataRegister = 0x1204C;
    record.FlswCountRegister = 0x12050;
    _HwlFennickSetupFlashOperations(adapter);
  }
  ~FennickMachine() {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);
    driver.reset();
    use.reset();
    nic.reset();
    machine.reset();
  }
};

std::vector<std::uint8_t> Image() {
  std::vector<std::uint8_t> image(kFlashBytes);
  for (std::uint32_t i = 0; i < kFlashBytes; ++i) image[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  image[0] = 0x00;  // the adapter's address, which the write keeps
  image[1] = 0x1B;
  image[2] = 0x21;
  image[3] = 0x3A;
  image[4] = 0x4C;
  image[5] = 0x5D;
  return image;
}

// The access log counts only while it logs; the counter does not.
std::uint64_t Accesses(sim::Lan1g& nic) { return nic.registers.log.size(); }

void FennickWrite1MB(benchmark::State& state) {
  const std::vector<std::uint8_t> image = Image();
  double virtual_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FennickMachine fennick;
    if (fennick.adapter == nullptr) {
      state.SkipWithError("the fennick did not open");
      return;
    }
    const std::uint64_t started = fennick.machine->clock.Now();
    state.ResumeTiming();
    const HWL_STATUS status = HwlWriteFlashImage(fennick.adapter, image.data(), kFlashBytes, nullptr);
    state.PauseTiming();
    if (status != HWL_SUCCESS) state.SkipWithError("the write failed");
    virtual_ms = static_cast<double>(fennick.machine->clock.Now() - started) / sim::kMillisecond;
    state.ResumeTiming();
  }
  state.counters["virtual ms"] = virtual_ms;
}
BENCHMARK(FennickWrite1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void FennickVerify1MB(benchmark::State& state) {
  const std::vector<std::uint8_t> image = Image();
  FennickMachine fennick;
  if (fennick.adapter == nullptr || HwlWriteFlashImage(fennick.adapter, image.data(), kFlashBytes, nullptr) != 0) {
    state.SkipWithError("the fennick was not written");
    return;
  }
  double virtual_ms = 0;
  double per_byte = 0;
  for (auto _ : state) {
    const std::uint64_t started = fennick.machine->clock.Now();
    fennick.nic->registers.log.logging = true;
    fennick.nic->registers.log.clear();
    std::uint32_t failing = 0;
    if (HwlVerifyFlash(fennick.adapter, 0, image.data(), kFlashBytes, &failing, nullptr) != HWL_SUCCESS) {
      state.SkipWithError("the verification failed");
    }
    per_byte = static_cast<double>(Accesses(*fennick.nic)) / kFlashBytes;
    fennick.nic->registers.log.logging = false;
    fennick.nic->registers.log.clear();
    virtual_ms = static_cast<double>(fennick.machine->clock.Now() - started) / sim::kMillisecond;
  }
  state.counters["virtual ms"] = virtual_ms;
  state.counters["register accesses per byte"] = per_byte;
}
BENCHMARK(FennickVerify1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
