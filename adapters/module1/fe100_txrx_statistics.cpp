// The 100-megabit module's statistics. The dump words are the controller's:
// they are added as they come, and a dump whose completion word never shows
// leaves the totals as they were. Without a dump area there is nothing to dump.
#include "fe100_txrx_statistics.h"

#include <cstring>

#include "fe100_i_command.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kStatisticsTrace = 0x800;
constexpr std::uint32_t kDumpAlignment = 4;

bool IsValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// Dump and reset the controller's counters into the totals.
HWL_STATUS Refresh(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  if (!context->started) return HwlStatus(kHwlAdapterStartRequiredForThisOperation);
  if (context->statistics == 0) return HWL_SUCCESS;
  const HWL_STATUS status = _HwlFe100IssueCsrCommand(adapter, FE100_CU_DUMP_RESET, 0);
  if (status != HWL_SUCCESS) return HWL_SUCCESS;  // no dump asked for: the totals stand, as for a lost dump
  HwlDelayMilliseconds(20);
  std::uint32_t dump[FE100_DUMPED_COUNTERS + 1] = {};
  HwlCopyFromMappedMemory(dump, context->statistics, sizeof(dump));
  if (dump[FE100_DUMPED_COUNTERS] != FE100_DUMP_DONE) return HWL_SUCCESS;
  const std::uint32_t cleared = 0;
  HwlCopyToMappedMemory(context->statistics + FE100_DUMP_DONE_OFFSET, &cleared, sizeof(cleared));
  for (std::uint32_t i = 0; i < FE100_DUMPED_COUNTERS; ++i) context->totals[i] += dump[i];
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlFe100GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const HWL_STATUS status = Refresh(adapter);
  if (buffer == nullptr) return 1;
  if (size < FE100_STATISTICS_BYTES) return HwlStatus(kHwlNotEnoughSpace);
  std::memcpy(buffer, Fe100Ctx(adapter)->totals, FE100_STATISTICS_BYTES);
  return status;
}

HWL_STATUS _HwlFe100UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t, std::uint8_t) {
  (void)Refresh(adapter);  // a stopped adapter keeps its totals
  return HWL_SUCCESS;
}

std::uint32_t _HwlFe100GetCrcErrorCount(HwlAdapter* adapter) {
  (void)Refresh(adapter);  // likewise
  const Fe100Context* context = Fe100Ctx(adapter);
  return static_cast<std::uint32_t>(context->totals[FE100_TOTAL_CRC_ERRORS_A]) +
         static_cast<std::uint32_t>(context->totals[FE100_TOTAL_CRC_ERRORS_B]);
}

HWL_STATUS _HwlFe100ResetStatistics(HwlAdapter* adapter) {
  (void)HwlUpdateTotalPacketCounts(adapter, 0, 0);  // dumps and resets the controller's counters; never fails
  Fe100Context* context = Fe100Ctx(adapter);
  std::memset(context->totals, 0, sizeof(context->totals));
  if (context->statistics != 0) HwlFillMappedMemory(context->statistics, 0, FE100_DUMP_CLEARED_BYTES);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100AllocateStatsMemory(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->statistics != 0) return HWL_SUCCESS;
  std::uint64_t physical = 0;
  const HWL_DEVICE_ADDRESS area =
      HwlAllocateDeviceDmaMemory(adapter, FE100_STATISTICS_BYTES, kDumpAlignment, &physical, __FILE__, __LINE__);
  HwlDebugPrint(kStatisticsTrace, "Allocated stats memory at 0x%08x'%08x\n", static_cast<std::uint32_t>(physical >> 32),
                static_cast<std::uint32_t>(physical));
  if (area == 0 || physical >= 0x100000000ull || physical == 0xFFFFFFFFull) {
    HwlDebugPrint(kStatisticsTrace, "Stats memory either out of range for adapter or failed to allocate\n");
    if (area != 0) HwlFreeDeviceDmaMemory(adapter, area, __FILE__, __LINE__);
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  context->statistics = area;
  context->statistics_physical = physical;
  HwlDebugPrint(kStatisticsTrace, "Issuing CSR command giving HW stats memory address\n");
  return _HwlFe100IssueCsrCommand(adapter, FE100_CU_DUMP_ADDRESS, static_cast<std::uint32_t>(physical));
}

void _HwlFe100LoadDumpAddress(HwlAdapter* adapter) {
  const Fe100Context* context = Fe100Ctx(adapter);
  if (context->statistics == 0) return;
  // A command byte that never clears leaves the dumps lost, which the totals survive.
  (void)_HwlFe100IssueCsrCommand(adapter, FE100_CU_DUMP_ADDRESS,
                                 static_cast<std::uint32_t>(context->statistics_physical));
}

void _HwlFe100FreeStatsMemory(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  HwlDebugPrint(kStatisticsTrace, "Freeing statistics memory\n");
  if (context->statistics != 0) HwlFreeDeviceDmaMemory(adapter, context->statistics, __FILE__, __LINE__);
  context->statistics = 0;
  context->statistics_physical = 0;
}
