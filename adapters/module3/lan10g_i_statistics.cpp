// The statistics: the controller's counters clear when read, so every read
// adds them into the context's 200 64-bit counters, which GetStatistics
// hands out whole. The first generation keeps some at other offsets, reads
// only the high dword of its octet counters, and counts its missed packets
// inside two of its packet counters, which the reads here take back out.
#include <cstring>

#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_i_statistics.h"

namespace {

constexpr std::uint32_t kCrcErrors = 0x4000;
constexpr std::uint32_t kPacketsReceived = 0x40D0;
constexpr std::uint32_t kPacketsTransmitted = 0x40D4;

// The missed packets of class i at 0x3FA0 + 4i: counters 5 + i, and on
// dorran their sum in counter 4.
constexpr std::uint32_t kMissed = 0x3FA0;
constexpr std::uint32_t kMissedFirst = 5;
constexpr std::uint32_t kMissedTotal = 4;
constexpr std::uint32_t kClasses = 8;
constexpr std::uint32_t kQueues = 16;
// Dorran's counters that include the missed packets.
constexpr std::uint32_t kHoldingMissed[] = {58, 60};

// `count` counters from `counter` on, counter k + n from `low` + n `stride`
// (with `high` + n `stride` as its upper dword where there is one). Dorran
// reads `dorran` + n `dorran_stride` instead where that is set, a 32-bit
// value alone: its octet counters give their high dword only.
struct CounterRead {
  std::uint8_t counter;
  std::uint16_t low;
  std::uint16_t high = 0;  // 0: a 32-bit counter
  std::uint8_t count = 1;
  std::uint8_t stride = 4;
  std::uint16_t dorran = 0;  // 0: as the others
  std::uint8_t dorran_stride = 4;
};

// Counters 0, 80 and 81 are the frame path's (UpdateTotalPacketCounts and
// GetCrcErrorCount) and the missed packets are read apart. Dorran's
// receive-flow-control counter 17 sits beside counter 19's at 0xCF60: 0x3F60
// was just read to clear for counter 16, and a second read of it would only
// ever add 0.
constexpr CounterRead kReads[] = {
    {.counter = 1, .low = 0x4004},
    {.counter = 2, .low = 0x4008},
    {.counter = 3, .low = 0x4010},
    {.counter = 13, .low = 0x4034},
    {.counter = 14, .low = 0x4038},
    {.counter = 15, .low = 0x4040},
    {.counter = 16, .low = 0x3F60},
    {.counter = 17, .low = 0x41A4, .dorran = 0xCF60},
    {.counter = 18, .low = 0x3F68},
    {.counter = 19, .low = 0x41A8, .dorran = 0xCF68},
    {.counter = 20, .low = 0x3F00, .count = kClasses},
    {.counter = 28, .low = 0x4140, .count = kClasses, .dorran = 0xCF00},
    {.counter = 36, .low = 0x3F20, .count = kClasses},
    {.counter = 44, .low = 0x4160, .count = kClasses, .dorran = 0xCF20},
    {.counter = 52, .low = 0x405C, .count = 10},
    {.counter = 62, .low = 0x4088, .high = 0x408C, .dorran = 0x408C},
    {.counter = 63, .low = 0x4090, .high = 0x4094, .dorran = 0x4094},
    {.counter = 64, .low = 0x3FC0, .count = kClasses},
    {.counter = 72, .low = 0x40A4, .count = 6},
    {.counter = 78, .low = 0xCF90},
    {.counter = 79, .low = 0x40C0, .high = 0x40C4, .dorran = 0x40C4},
    {.counter = 82, .low = 0x40D8, .count = 8},
    {.counter = 90, .low = 0x4120},
    {.counter = 91, .low = 0x1030, .count = kQueues, .stride = 0x40},
    {.counter = 107, .low = 0x6030, .count = kQueues, .stride = 0x40},
    {.counter = 123, .low = 0x1034, .count = kQueues, .stride = 0x40},
    {.counter = 139, .low = 0x8700, .count = kQueues, .stride = 8, .dorran = 0x6034, .dorran_stride = 0x40},
};

// The integrated copper PHY's counters (MDIO device 3): counter 194 a
// 32-bit pair, 195 a 21-bit one.
constexpr std::uint32_t kPhyCounterDevice = 3;
constexpr std::uint32_t kPhyCounterA = 194;
constexpr std::uint32_t kPhyCounterB = 195;

std::uint64_t* Counters(HwlAdapter* adapter) { return Lan10gContext(adapter)->Statistics; }

bool IsOpen(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan10gContext(adapter) != nullptr;
}

void Accumulate(HwlAdapter* adapter, bool dorran) {
  std::uint64_t* counters = Counters(adapter);
  for (const CounterRead& read : kReads) {
    for (std::uint32_t n = 0; n < read.count; ++n) {
      std::uint64_t value = 0;
      if (dorran && read.dorran != 0) {
        value = HwlReadRegister32(adapter, read.dorran + n * read.dorran_stride);
      } else {
        value = HwlReadRegister32(adapter, read.low + n * read.stride);
        if (read.high != 0) value |= std::uint64_t{HwlReadRegister32(adapter, read.high + n * read.stride)} << 32;
      }
      counters[read.counter + n] += value;
    }
  }
}

// Adds each class's missed packets to counters 5 + i; their sum.
std::uint64_t AccumulateMissed(HwlAdapter* adapter) {
  std::uint64_t* counters = Counters(adapter);
  std::uint64_t missed = 0;
  for (std::uint32_t i = 0; i < kClasses; ++i) {
    const std::uint32_t value = HwlReadRegister32(adapter, kMissed + 4 * i);
    counters[kMissedFirst + i] += value;
    missed += value;
  }
  return missed;
}

std::uint16_t PhyCounter(lan10g_hw* hw, std::uint32_t reg) {
  std::uint16_t value = 0;
  (void)lan10g_read_phy_reg(hw, reg, kPhyCounterDevice, &value);  // a failed read adds what it left
  return value;
}

void AccumulatePhyCounters(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (!Lan10gIsTessal(adapter->MacType) || hw->mac.reduced_platform != 0) return;
  std::uint64_t* counters = Counters(adapter);
  const std::uint32_t a_low = PhyCounter(hw, 0xE820);
  const std::uint32_t a_high = PhyCounter(hw, 0xE821);
  counters[kPhyCounterA] += a_low | a_high << 16;
  const std::uint32_t b_low = PhyCounter(hw, 0xE810);
  const std::uint32_t b_high = PhyCounter(hw, 0xE811) & 0x1Fu;
  counters[kPhyCounterB] += b_low | b_high << 16;
}

// Both variants refuse a short buffer before anything is read, a missing
// one too.
HWL_STATUS CheckBuffer(const void* buffer, std::uint32_t size) {
  if (size < LAN10G_STATISTICS_BYTES) return HwlStatus(kHwlNotEnoughSpace);
  if (buffer == nullptr) return 1;
  return HWL_SUCCESS;
}

void CountFramePath(HwlAdapter* adapter) {
  (void)_HwlLan10gUpdateTotalPacketCounts(adapter, 1, 1);  // answers 0 for an open adapter
  (void)_HwlLan10gGetCrcErrorCount(adapter);               // only the count it keeps is wanted
}

HWL_STATUS CopyOut(HwlAdapter* adapter, void* buffer) {
  std::memcpy(buffer, Counters(adapter), LAN10G_STATISTICS_BYTES);
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlLan10gGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  const HWL_STATUS refused = CheckBuffer(buffer, size);
  if (refused != HWL_SUCCESS) return refused;
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  CountFramePath(adapter);
  (void)AccumulateMissed(adapter);  // counted per class only
  Accumulate(adapter, false);
  AccumulatePhyCounters(adapter);
  return CopyOut(adapter, buffer);
}

HWL_STATUS _HwlLan10gDorranGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  const HWL_STATUS refused = CheckBuffer(buffer, size);
  if (refused != HWL_SUCCESS) return refused;
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  CountFramePath(adapter);
  const std::uint64_t missed = AccumulateMissed(adapter);
  std::uint64_t* counters = Counters(adapter);
  counters[kMissedTotal] += missed;
  Accumulate(adapter, true);
  for (const std::uint32_t counter : kHoldingMissed) {
    if (counters[counter] >= missed) counters[counter] -= missed;
  }
  return CopyOut(adapter, buffer);
}

HWL_STATUS _HwlLan10gResetStatistics(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)lan10g_clear_hw_cntrs(Lan10gHw(adapter));  // reads to clear; nothing to answer
  std::memset(Counters(adapter), 0, LAN10G_STATISTICS_BYTES);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit, std::uint8_t receive) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint64_t* counters = Counters(adapter);
  if (transmit == 1) counters[LAN10G_STAT_TX_PACKETS] += HwlReadRegister32(adapter, kPacketsTransmitted);
  if (receive == 1) counters[LAN10G_STAT_RX_PACKETS] += HwlReadRegister32(adapter, kPacketsReceived);
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10gGetCrcErrorCount(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return 0;
  std::uint64_t* counters = Counters(adapter);
  counters[LAN10G_STAT_CRC_ERRORS] += HwlReadRegister32(adapter, kCrcErrors);
  return static_cast<std::uint32_t>(counters[LAN10G_STAT_CRC_ERRORS]);
}
