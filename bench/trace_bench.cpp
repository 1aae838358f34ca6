// A trace call whose category meets neither mask: the cost every disabled
// trace line of the library pays (two ANDs, no formatting, no lock).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "hwl_internal.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

void TraceLineMaskedOff(benchmark::State& state) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  HwlResetTraceState();
  HwlSetDebugMask(0x4000);
  HwlSetDebugFileMask(0x40000);
  std::uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HwlDebugPrint(0x80, "PHY register %x reads %08x\n", value & 0x1F, value));
    ++value;
  }
  if (!machine.process.debugger_output.empty()) state.SkipWithError("a disabled line went out");
  HwlResetTraceState();
}
BENCHMARK(TraceLineMaskedOff);

}  // namespace
