// A 32-bit register read and write through the library, on a register-file
// device: in MapToUser mode (the mapped path: one seam access) and in driver
// mode (the driver path: one kernel-driver request per access).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "hwl_internal.h"
#include "hwlioctllib.h"
#include "os/files.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::uint64_t kBase = 0xFEC00000;
constexpr std::uint32_t kWindow = 0x1000;
constexpr std::uint32_t kControl = 0x00;
constexpr std::uint32_t kData = 0x08;

constexpr sim::Register kRegisters[] = {
    {.name = "CONTROL", .offset = kControl, .width = 4, .self_clearing = 0x80000000},
    {.name = "STATUS", .offset = 0x04, .width = 4, .reset = 0x1, .read_only = 0xFF, .write_one_clears = 0xFF00},
    {.name = "DATA", .offset = kData, .width = 4, .reset = 0x600DF00D},
};

// The library started with its driver connected, one window mapped.
struct LibraryDevice {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  sim::RegisterFile file{machine.clock, kWindow, kRegisters};
  HWL_DEVICE_ADDRESS base = 0;

  explicit LibraryDevice(bool map_to_user) {
    // The benchmark polls one register without end: the watchdog must not stop it.
    machine.clock.spin_bound_ns = std::numeric_limits<std::uint64_t>::max();
    machine.memory.Add(file.At(kBase));
    machine.hwl_driver().present = true;
    gHwlProcessId = 1;
    gHwlMapToUserSetting = map_to_user ? 1 : 0;
    gHwlMapToUserMode = map_to_user;
    HwlDriverHandle() = os::CreateFileA("\\\\.\\HWL", 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                                        os::FILE_ATTRIBUTE_READONLY, nullptr);
    if (HwlMapPhysicalMemory(&base, kBase, &kWindow) != HWL_SUCCESS) std::abort();  // nothing to measure
  }
  ~LibraryDevice() {
    (void)HwlUnmapPhysicalMemory(base, kBase, kWindow);  // the run is over either way
    os::CloseHandle(HwlDriverHandle());
    HwlDriverHandle() = os::INVALID_HANDLE_VALUE;
  }
  // The logs grow with every access; they are emptied off the clock.
  void Trim(benchmark::State& state) {
    if (file.log.size() < (1u << 16)) return;
    state.PauseTiming();
    file.log.clear();
    machine.memory.log.clear();
    machine.hwl_driver().log.clear();
    state.ResumeTiming();
  }
};

void LibraryRegisterRead32(benchmark::State& state) {
  LibraryDevice device(state.range(0) != 0);
  if (device.base == 0) state.SkipWithError("the window could not be mapped");
  for (auto _ : state) {
    benchmark::DoNotOptimize(HwlReadMmio32(device.base + kData));
    device.Trim(state);
  }
  state.SetLabel(state.range(0) != 0 ? "mapped path" : "driver path");
}
BENCHMARK(LibraryRegisterRead32)->Arg(1)->Arg(0);

void LibraryRegisterWrite32(benchmark::State& state) {
  LibraryDevice device(state.range(0) != 0);
  if (device.base == 0) state.SkipWithError("the window could not be mapped");
  std::uint32_t value = 0;
  for (auto _ : state) {
    HwlWriteMmio32(device.base + kControl, ++value & 0xFFFF);
    device.Trim(state);
  }
  state.SetLabel(state.range(0) != 0 ? "mapped path" : "driver path");
}
BENCHMARK(LibraryRegisterWrite32)->Arg(1)->Arg(0);

// A microsecond's busy wait in the driver (what bit-banged NVM and PHY
// traffic asks between edges), with the machine's records kept, as in a
// test, and without, as in a program or a fuzz run.
void LibraryDelay(benchmark::State& state) {
  LibraryDevice device(true);
  device.machine.KeepRecords(state.range(0) != 0);
  for (auto _ : state) {
    HwlDelayMicroseconds(1);
    if (device.machine.hwl_driver().log.size() >= (1u << 16)) {
      state.PauseTiming();
      device.machine.hwl_driver().log.clear();
      device.machine.hwl_driver().delays.clear();
      state.ResumeTiming();
    }
  }
  state.SetLabel(state.range(0) != 0 ? "records kept" : "no records");
}
BENCHMARK(LibraryDelay)->Arg(1)->Arg(0);

}  // namespace
