// The port's counters, and the main VSI's promiscuous modes and VLAN
// filters. The counters run on from power-up and wrap at their width (48
// or 32 bits): each is kept as its distance from the raw value at the last
// reset.
#include "lan40g_txrx_statistics.h"

#include <cstring>

#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kFilterTrace = 0x8;

constexpr std::uint32_t kPortRegister = 0x1C0480;
constexpr std::uint32_t kPortBits = 0x3;
constexpr std::uint32_t kPortStride = 8;
constexpr std::uint32_t kHighOffset = 4;  // a 48-bit counter's upper bits

// `count` counters from `counter` on, counter + n at `reg` + n 0x20.
struct CounterRow {
  std::uint8_t counter;
  std::uint32_t reg;
  std::uint8_t count = 1;
  bool wide = false;  // 48 bits in a register pair
};
constexpr std::uint32_t kRowStride = 0x20;

// Updated by UpdateTotalPacketCounts' first and second groups.
constexpr CounterRow kFirstGroup[] = {
    {.counter = 8, .reg = 0x300680, .wide = true},
    {.counter = 9, .reg = 0x3009C0, .count = 3, .wide = true},
    {.counter = 12, .reg = 0x375400},
    {.counter = 75, .reg = 0x3006A0, .count = 6, .wide = true},
};
constexpr CounterRow kSecondGroup[] = {
    {.counter = 1, .reg = 0x3005A0, .count = 3, .wide = true},
    {.counter = 4, .reg = 0x300600},
    {.counter = 65, .reg = 0x300480, .count = 6, .wide = true},
};
constexpr std::uint8_t kCrcCounter = 15;
constexpr std::uint32_t kCrcRegister = 0x300080;
// Every other counter with a register; 0, 5-7, 13, 14 and 82 have none.
constexpr CounterRow kOthers[] = {
    {.counter = kCrcCounter, .reg = kCrcRegister},
    {.counter = 16, .reg = 0x3000E0},
    {.counter = 17, .reg = 0x3000C0},
    {.counter = 18, .reg = 0x300020},
    {.counter = 19, .reg = 0x300040},
    {.counter = 20, .reg = 0x3000A0},
    {.counter = 21, .reg = 0x300140, .count = 18},
    {.counter = 39, .reg = 0x300980},
    {.counter = 40, .reg = 0x3009A0},
    {.counter = 41, .reg = 0x300780, .count = 16},
    {.counter = 57, .reg = 0x300380, .count = 8},
    {.counter = 71, .reg = 0x300100},
    {.counter = 72, .reg = 0x300560},
    {.counter = 73, .reg = 0x300120},
    {.counter = 74, .reg = 0x300580},
    {.counter = 81, .reg = 0x300060},
};

// One 8-byte element of the VLAN filter commands.
struct VlanElement {
  std::uint16_t vlan;
  std::uint8_t flags;
  std::uint8_t reserved[5];
};
static_assert(sizeof(VlanElement) == 8);
constexpr std::uint8_t kVlanFlags = 1;
constexpr std::uint16_t kFilteredVlans = 128;  // ids 1-127 are added

bool IsOpen(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan40gContext(adapter) != nullptr;
}

template <std::size_t N>
void UpdateRows(HwlAdapter* adapter, const CounterRow (&rows)[N], std::uint32_t port) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  for (const CounterRow& row : rows) {
    for (std::uint32_t n = 0; n < row.count; ++n) {
      const std::uint32_t reg = row.reg + n * kRowStride + port * kPortStride;
      const std::uint32_t k = row.counter + n;
      _HwlLan40gUpdateCounter(adapter, reg, row.wide ? reg + kHighOffset : 0, &context->Statistics[k],
                              &context->StatisticsSnapshot[k]);
    }
  }
}

}  // namespace

std::uint32_t _HwlLan40gReadPortNumber(HwlAdapter* adapter) {
  return HwlReadRegister32(adapter, kPortRegister) & kPortBits;
}

void _HwlLan40gUpdateCounter(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t high_reg, std::uint64_t* counter,
                             const std::uint64_t* snapshot) {
  if (counter == nullptr) return;
  std::uint64_t value = HwlReadRegister32(adapter, reg);
  if (high_reg != 0) value |= std::uint64_t{HwlReadRegister32(adapter, high_reg)} << 32;
  // A counter that wrapped since the snapshot is still its distance from it.
  const std::uint64_t width = high_reg != 0 ? 0xFFFFFFFFFFFFull : 0xFFFFFFFFull;
  *counter = (value - (snapshot != nullptr ? *snapshot : 0)) & width;
}

HWL_STATUS _HwlLan40gUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t first, std::uint8_t second) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t port = _HwlLan40gReadPortNumber(adapter);
  if (first != 0) UpdateRows(adapter, kFirstGroup, port);
  if (second != 0) UpdateRows(adapter, kSecondGroup, port);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  if (size < LAN40G_STATISTICS_BYTES) return HwlStatus(kHwlNotEnoughSpace);
  if (buffer == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)_HwlLan40gUpdateTotalPacketCounts(adapter, 1,
                                          1);  // answers 0 for an open adapter
  UpdateRows(adapter, kOthers, _HwlLan40gReadPortNumber(adapter));
  std::memcpy(buffer, Lan40gContext(adapter)->Statistics, LAN40G_STATISTICS_BYTES);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gResetStatistics(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  std::memset(context->Statistics, 0, LAN40G_STATISTICS_BYTES);
  std::memset(context->StatisticsSnapshot, 0, LAN40G_STATISTICS_BYTES);
  // Against a zero snapshot every counter reads its raw value.
  (void)_HwlLan40gGetStatistics(adapter, context->StatisticsSnapshot,
                                LAN40G_STATISTICS_BYTES);  // 0 here
  std::memset(context->Statistics, 0, LAN40G_STATISTICS_BYTES);
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan40gGetCrcErrorCount(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return 0;
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  // The register runs on: the count is its distance from the last reset,
  // as GetStatistics keeps it, never the register added again per call.
  const std::uint32_t reg = kCrcRegister + _HwlLan40gReadPortNumber(adapter) * kPortStride;
  _HwlLan40gUpdateCounter(adapter, reg, 0, &context->Statistics[kCrcCounter],
                          &context->StatisticsSnapshot[kCrcCounter]);
  return static_cast<std::uint32_t>(context->Statistics[kCrcCounter]);
}

// ---- filters
// ---------------------------------------------------------------------------------

HWL_STATUS _HwlLan40gSetPromiscuousModes(HwlAdapter* adapter, std::uint32_t modes) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (lan40g_aq_set_broadcast(hw, 0, (modes & 0x4) != 0, nullptr) != 0 ||
      lan40g_aq_set_promiscuous(hw, 0, (modes & 0x2) != 0, (modes & 0x1) != 0, nullptr) != 0) {
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSetVlanFiltering(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  const auto seid = static_cast<std::uint16_t>(context->MainVsiSeid);
  VlanElement untagged{.vlan = 0, .flags = kVlanFlags, .reserved = {}};
  if (lan40g_aq_remove_vlan(&context->Hw, seid, &untagged, 1, nullptr) != 0) {
    HwlDebugPrint(kFilterTrace, "Unable to disable VLAN tagging\n");
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  context->VlanFiltering = 0;
  if (enable == 0) return HWL_SUCCESS;
  VlanElement tagged[kFilteredVlans - 1] = {};
  for (std::uint16_t vlan = 1; vlan < kFilteredVlans; ++vlan) tagged[vlan - 1] = {vlan, kVlanFlags, {}};
  if (lan40g_aq_add_vlan(&context->Hw, seid, tagged, kFilteredVlans - 1, nullptr) != 0) {
    HwlDebugPrint(kFilterTrace, "Unable to enable VLAN tagging\n");
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  context->VlanFiltering = 1;
  return HWL_SUCCESS;
}

bool _HwlLan40gGetVlanFilter(HwlAdapter* adapter, std::uint32_t vlan) {
  if (!IsOpen(adapter)) return false;
  return vlan < kFilteredVlans && Lan40gContext(adapter)->VlanFiltering != 0;
}
