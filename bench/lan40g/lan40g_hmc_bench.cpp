// The 40-gigabit shared code's packing of one transmit queue context: the
// 57 fields of a host record written, each by a read-modify-write of its own
// bytes, into a context in device-visible memory, as the queue set-up does
// once per queue.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "hwl_internal.h"
#include "shared/lan40g/lan40g_lan_hmc.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr std::uint32_t kContextBytes = 128;

void Lan40gTransmitContextPack(benchmark::State& state) {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  machine.KeepRecords(false);
  test::HwlDriverConnection driver{machine, true};
  HWL_DEVICE_LOCATION location{};
  HwlAdapter* adapter = nullptr;
  if (_HwlAllocateAdapterHandle(&location, &adapter) != HWL_SUCCESS) {
    state.SkipWithError("no adapter record");
    return;
  }
  lan40g_hw hw{};
  hw.adapter = adapter;
  lan40g_dma_block context{};
  if (lan40g_alloc_dma_memory(&hw, &context, 0, kContextBytes, kContextBytes) != LAN40G_SUCCESS) {
    state.SkipWithError("no device-visible memory");
    _HwlFreeAdapterHandle(adapter);
    return;
  }
  // A record as the queue set-up fills it.
  lan40g_hmc_obj_txq record{};
  record.new_context = 1;
  record.base = 0x123456780ull / 128;
  record.qlen = 512;
  record.head_wb_ena = 1;
  record.head_wb_addr = 0x123457000ull;
  record.rdylist = 0x2A;
  record.bit_28 = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lan40g_set_hmc_context(context.va, lan40g_hmc_txq_ce_info, &record));
  }
  (void)lan40g_free_dma_memory(&hw, &context);
  _HwlFreeAdapterHandle(adapter);
}
BENCHMARK(Lan40gTransmitContextPack);

}  // namespace
