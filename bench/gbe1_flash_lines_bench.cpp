// The gigabit module's SPI flash on FLA's bit-banged lines: the register
// accesses per byte of a read and of a page program, as the model's access
// log counts them, and the real time they take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hwl_flash_i.h"
#include "hwl_internal.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kOpenFlags = 0x70000000;  // claimed, NVM set-up, flash
constexpr std::uint32_t kBytes = 1024;

// One dunvick with a 64 KB SPI part, opened.
struct FlashMachine {
  std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>();
  std::unique_ptr<sim::ScopedMachine> use = std::make_unique<sim::ScopedMachine>(*machine);
  std::unique_ptr<test::HwlDriverConnection> driver;
  sim::Lan1g* nic = nullptr;
  HwlAdapter* adapter = nullptr;

  FlashMachine() {
    const std::string text =
        "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x10D0\n"
        "nvm = { kind = \"microwire\" }\nflash = { kind = \"spi\", part = 0xEF30 }\n";
    if (!machine->LoadDescription(text, "flash.toml").empty()) return;
    driver = std::make_unique<test::HwlDriverConnection>(*machine, true);
    nic = machine->adapter<sim::Lan1g>(sim::Pci::Key(3, 0, 0));
    HWL_DEVICE_LOCATION plain{};
    plain.packed = 3;
    HWL_DEVICE_LOCATION location{};
    if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) return;
    if (HwlInitializeAdapter(location, nullptr, &adapter, kOpenFlags) != HWL_SUCCESS) adapter = nullptr;
    std::uint16_t id = 0;
    if (adapter != nullptr) (void)HwlGetFlashId(adapter, &id);  // identifies the part
  }
  ~FlashMachine() {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);
    driver.reset();
    use.reset();
    machine.reset();
  }
  std::size_t FlaAccesses() const {
    std::size_t count = 0;
    for (const sim::RegisterAccess& access : nic->registers.log) count += access.offset == 0x1C ? 1 : 0;
    return count;
  }
};

void FlaLinesRead(benchmark::State& state) {
  FlashMachine flash;
  if (flash.adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  std::vector<std::uint8_t> buffer(kBytes);
  double per_byte = 0;
  for (auto _ : state) {
    flash.nic->registers.log.clear();
    (void)_HwlSerialFlashReadBuffer(flash.adapter, kBytes, buffer.data());  // the log shows what it did
    per_byte = static_cast<double>(flash.FlaAccesses()) / kBytes;
  }
  state.counters["FLA accesses per byte"] = per_byte;
}
BENCHMARK(FlaLinesRead)->Unit(benchmark::kMillisecond)->Iterations(1);

void FlaLinesPageProgram(benchmark::State& state) {
  FlashMachine flash;
  if (flash.adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  const std::vector<std::uint8_t> data(kBytes, 0x5A);
  double per_byte = 0;
  for (auto _ : state) {
    std::fill(flash.nic->spi_flash()->memory().begin(), flash.nic->spi_flash()->memory().end(), 0xFF);
    flash.nic->registers.log.clear();
    (void)_HwlAtmelSerialFlashWriteImage(flash.adapter, data.data(), kBytes, 0, nullptr);
    per_byte = static_cast<double>(flash.FlaAccesses()) / kBytes;
  }
  state.counters["FLA accesses per byte"] = per_byte;
}
BENCHMARK(FlaLinesPageProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
