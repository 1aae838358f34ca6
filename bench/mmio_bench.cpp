// A 32-bit register read and write through a mapping onto a register-file
// device: the path every register access of the library takes in the
// simulated machine (seam, mapping, physical memory, device, log).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

#include "os/mmio.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/machine.h"

namespace {

constexpr std::uint64_t kBase = 0xFEB00000;
constexpr std::uint32_t kData = 0x08;
constexpr std::uint32_t kControl = 0x00;

constexpr sim::Register kRegisters[] = {
    {.name = "CONTROL", .offset = kControl, .width = 4, .self_clearing = 0x80000000},
    {.name = "STATUS", .offset = 0x04, .width = 4, .reset = 0x1, .read_only = 0xFF, .write_one_clears = 0xFF00},
    {.name = "DATA", .offset = kData, .width = 4, .reset = 0x600DF00D},
    {.name = "CAUSE", .offset = 0x0C, .width = 4, .read_clears = 0xFFFFFFFF},
};

struct MappedDevice {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  sim::RegisterFile file{machine.clock, 0x1000, kRegisters};
  std::uintptr_t page = 0;

  MappedDevice() {
    // The benchmark polls one register without end: the watchdog must not stop it.
    machine.clock.spin_bound_ns = std::numeric_limits<std::uint64_t>::max();
    machine.memory.Add(file.At(kBase));
    page = machine.memory.Map(kBase, 0x1000);
  }
  ~MappedDevice() { machine.memory.Unmap(page); }
  void KeepRecords(bool keep) {
    machine.KeepRecords(keep);
    file.log.logging = keep;
  }
  volatile void* Register(std::uint32_t offset) const { return reinterpret_cast<volatile void*>(page + offset); }
  // The access logs grow with every access; they are emptied off the clock.
  void Trim(benchmark::State& state) {
    if (file.log.size() < (1u << 16)) return;
    state.PauseTiming();
    file.log.clear();
    machine.memory.log.clear();
    state.ResumeTiming();
  }
};

// With the machine's records kept, as in a test, and without, as in a
// program or a fuzz run.
void MappedRegisterRead32(benchmark::State& state) {
  MappedDevice device;
  device.KeepRecords(state.range(0) != 0);
  volatile void* data = device.Register(kData);
  for (auto _ : state) {
    benchmark::DoNotOptimize(os::MmioRead32(data));
    device.Trim(state);
  }
  state.SetLabel(state.range(0) != 0 ? "records kept" : "no records");
}
BENCHMARK(MappedRegisterRead32)->Arg(1)->Arg(0);

void MappedRegisterWrite32(benchmark::State& state) {
  MappedDevice device;
  device.KeepRecords(state.range(0) != 0);
  volatile void* control = device.Register(kControl);
  std::uint32_t value = 0;
  for (auto _ : state) {
    os::MmioWrite32(control, ++value & 0xFFFF);
    device.Trim(state);
  }
  state.SetLabel(state.range(0) != 0 ? "records kept" : "no records");
}
BENCHMARK(MappedRegisterWrite32)->Arg(1)->Arg(0);

}  // namespace
