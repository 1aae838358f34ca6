// The early 10-gigabit module's statistics. Every register is read once per
// update (the controller clears it on read) and its value goes to both
// arrays; a high word is added shifted, which sums to (high << 32) | low.
#include "xge10_i_statistics.h"

#include <array>
#include <cstring>

#include "hwl_status.h"
#include "lan10x_hw.h"
#include "xge10_i_registers.h"

namespace {

struct StatisticsRegister {
  std::uint32_t offset;
  std::uint8_t combined;  // index of the combined counter
  std::uint8_t shift;     // 32 for the high word of a pair
};

// The registers in raw-accumulator order.
constexpr std::array<StatisticsRegister, XGE10_RAW_STATISTICS> BuildTable() {
  std::array<StatisticsRegister, XGE10_RAW_STATISTICS> table{};
  std::uint32_t raw = 0;
  std::uint8_t combined = 0;
  auto pairs = [&](std::uint32_t base) {
    for (std::uint32_t k = 0; k < 9; ++k, ++combined) {
      table[raw++] = {base + 8 * k, combined, 0};
      table[raw++] = {base + 8 * k + 4, combined, 32};
    }
  };
  auto singles = [&](std::uint32_t first, std::uint32_t last, std::uint32_t step) {
    for (std::uint32_t offset = first; offset <= last; offset += step) table[raw++] = {offset, combined++, 0};
  };
  pairs(0x2000);
  singles(0x2048, 0x2080, 8);
  pairs(0x2100);
  singles(0x2148, 0x2150, 8);
  singles(0x2170, 0x21D8, 8);
  return table;
}

constexpr auto kRegisters = BuildTable();
static_assert(kRegisters[59].offset == 0x21D8 && kRegisters[59].combined == XGE10_STATISTICS - 1);

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

void Accumulate(HwlAdapter* adapter, std::uint32_t raw) {
  Xge10Context* context = Xge10Ctx(adapter);
  const std::uint64_t value = _HwlXge10Read32(adapter, kRegisters[raw].offset);
  context->raw_statistics[raw] += value;
  context->statistics[kRegisters[raw].combined] += value << kRegisters[raw].shift;
}

// Raw indexes of the registers read before the rest.
constexpr std::uint32_t kReceivedLow = 0;
constexpr std::uint32_t kTransmittedLow = 26;
constexpr std::uint32_t kCrcErrors = 22;
static_assert(kRegisters[kReceivedLow].offset == 0x2000 && kRegisters[kTransmittedLow].offset == 0x2100 &&
              kRegisters[kCrcErrors].offset == 0x2068 && kRegisters[kCrcErrors].combined == XGE10_STAT_CRC_ERRORS &&
              kRegisters[kTransmittedLow].combined == XGE10_STAT_TRANSMITTED);

}  // namespace

HWL_STATUS _HwlXge10UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit, std::uint8_t receive) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (transmit == 1) {
    Accumulate(adapter, kTransmittedLow);
    Accumulate(adapter, kTransmittedLow + 1);
  }
  if (receive == 1) {
    Accumulate(adapter, kReceivedLow);
    Accumulate(adapter, kReceivedLow + 1);
  }
  return HWL_SUCCESS;
}

std::uint32_t _HwlXge10GetCrcErrorCount(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return 0;
  Accumulate(adapter, kCrcErrors);
  return static_cast<std::uint32_t>(Xge10Ctx(adapter)->statistics[XGE10_STAT_CRC_ERRORS]);
}

HWL_STATUS _HwlXge10GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)_HwlXge10UpdateTotalPacketCounts(adapter, 1, 1);  // 0 for a valid handle
  (void)_HwlXge10GetCrcErrorCount(adapter);
  for (std::uint32_t raw = kReceivedLow + 2; raw < XGE10_RAW_STATISTICS; ++raw) {
    if (raw != kCrcErrors && raw != kTransmittedLow && raw != kTransmittedLow + 1) Accumulate(adapter, raw);
  }
  if (buffer == nullptr) return 1;
  const Xge10Context* context = Xge10Ctx(adapter);
  if (size == sizeof(context->statistics)) {
    std::memcpy(buffer, context->statistics, size);
  } else if (size == sizeof(context->raw_statistics)) {
    std::memcpy(buffer, context->raw_statistics, size);
  } else {
    return HwlStatus(kHwlNotEnoughSpace);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10ResetStatistics(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Xge10Context* context = Xge10Ctx(adapter);
  // The shared code skips the clearing reads while its adapter-stopped flag
  // is set, which it stays after any stop; counts left in the controller
  // would then reappear in the next update.
  lan10x_hw& hw = context->hw;
  const std::uint8_t stopped = hw.adapter_stopped;
  hw.adapter_stopped = 0;
  lan10x_clear_hw_cntrs(&hw);
  hw.adapter_stopped = stopped;
  std::memset(context->raw_statistics, 0, sizeof(context->raw_statistics));
  std::memset(context->statistics, 0, sizeof(context->statistics));
  return HWL_SUCCESS;
}
