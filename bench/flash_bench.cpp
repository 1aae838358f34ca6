// A whole-image write and verify of a 1 MB SPI part, as the generic flash
// writer does it: through a flash window that programs the byte written to
// it, and on the bit-banged lines (256-byte page programs) when the window
// takes no writes. Reported per image byte: the device register accesses,
// the accesses through the window, and the virtual time the waits took.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_flash_i.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/flash_adapter.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kImageBytes = 0x100000;

// A 1 MB part with 4 KB sectors, 64 KB blocks and 256-byte pages that
// answers the identity of a table row of its size.
const sim::SpiPartRow kPart = {
    {0x1F, 0x45, 0x01}, std::nullopt, std::nullopt, std::nullopt, kImageBytes, 0x1000, 0x10000, 256,
    0xC7, 0x20, 0xD8, true, false, false};

std::vector<std::uint8_t> Image() {
  std::vector<std::uint8_t> image(kImageBytes);
  std::uint32_t state = 0x2545F491;
  for (std::uint8_t& byte : image) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return image;
}

// An adapter record with the part behind its lines and its window; the
// machine keeps no logs, so a long run stays small.
struct Rig {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  test::HwlDriverConnection driver{machine, true};
  HwlAdapter* adapter = nullptr;
  sim::SpiPart part{kPart};
  std::optional<test::FlashAdapter> flash;

  explicit Rig(bool window_programs) {
    HWL_DEVICE_LOCATION location{};
    if (_HwlAllocateAdapterHandle(&location, &adapter) != HWL_SUCCESS) return;
    flash.emplace(machine, adapter);
    flash->ConnectLines(part);
    flash->MapWindow(part, window_programs);
    flash->UseSerialOperations();
    adapter->Operations.VerifyFlash = _HwlGenericVerifyFlash;
    flash->window.log = false;
    part.log.logging = false;
    machine.memory.log.logging = false;
    machine.hwl_driver().SetLogging(false);
  }
  ~Rig() {
    flash.reset();
    if (adapter != nullptr) _HwlFreeAdapterHandle(adapter);
  }
};

void WriteAndVerifyImage(benchmark::State& state) {
  const bool window_programs = state.range(0) != 0;
  const std::vector<std::uint8_t> image = Image();
  Rig rig(window_programs);
  if (rig.adapter == nullptr || _HwlIdentifySerialFlash(rig.adapter) != HWL_SUCCESS) {
    state.SkipWithError("the part was not identified");
    return;
  }
  std::uint64_t registers = 0;
  std::uint64_t window = 0;
  std::uint64_t microseconds = 0;
  for (auto _ : state) {
    const std::uint64_t registers_before = rig.flash->window.reads + rig.flash->window.writes;
    const std::uint64_t window_before = rig.flash->window_reads + rig.flash->window_writes;
    const std::uint64_t time_before = rig.machine.clock.Now();
    if (HwlWriteFlashImage(rig.adapter, image.data(), kImageBytes, nullptr) != HWL_SUCCESS) {
      state.SkipWithError("the image write failed");
      return;
    }
    std::uint32_t mismatch = 0;
    if (HwlVerifyFlash(rig.adapter, 0, image.data(), kImageBytes, &mismatch, nullptr) != HWL_SUCCESS) {
      state.SkipWithError("the image did not verify");
      return;
    }
    registers += rig.flash->window.reads + rig.flash->window.writes - registers_before;
    window += rig.flash->window_reads + rig.flash->window_writes - window_before;
    microseconds += (rig.machine.clock.Now() - time_before) / 1000;
  }
  const double bytes = static_cast<double>(state.iterations()) * kImageBytes;
  state.counters["register accesses/byte"] = static_cast<double>(registers) / bytes;
  state.counters["window accesses/byte"] = static_cast<double>(window) / bytes;
  state.counters["virtual us/byte"] = static_cast<double>(microseconds) / bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetLabel(window_programs ? "through the window" : "page programs on the lines");
}
BENCHMARK(WriteAndVerifyImage)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
