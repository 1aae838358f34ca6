// The lan10o module's statistics. Each total takes one port register (or a
// low and high pair) of the function's block; the receive and transmit
// totals take every register of their group too. The registers clear when
// read, so each is read once per refresh and added everywhere it counts.
#include "lan10o_txrx_statistics.h"

#include <cstring>

#include "hwl_status.h"
#include "lan10o_i_registers.h"

namespace {

enum class Group : std::uint8_t { kReceive, kTransmit, kOnRead };

struct Source {
  std::uint32_t low;
  std::uint32_t high;  // 0: none
  Lan10oTotal total;
  Group group;
};

// clang-format off
// In the order each group reads them.
constexpr Source kSources[] = {
    {.low = 0x2108, .high = 0x210C, .total = LAN10O_TOTAL_TX_2108, .group = Group::kTransmit},
    {.low = 0x2118, .high = 0,      .total = LAN10O_TOTAL_TX_2118, .group = Group::kTransmit},
    {.low = 0x2138, .high = 0,      .total = LAN10O_TOTAL_TX_2138, .group = Group::kTransmit},
    {.low = 0x2144, .high = 0x2148, .total = LAN10O_TOTAL_RX_2144, .group = Group::kReceive},
    {.low = 0x2154, .high = 0,      .total = LAN10O_TOTAL_RX_2154, .group = Group::kReceive},
    {.low = 0x217C, .high = 0,      .total = LAN10O_TOTAL_RX_217C, .group = Group::kReceive},
    {.low = 0x2180, .high = 0,      .total = LAN10O_TOTAL_RX_2180, .group = Group::kReceive},
    {.low = 0x2184, .high = 0,      .total = LAN10O_TOTAL_RX_2184, .group = Group::kReceive},
    {.low = 0x2188, .high = 0,      .total = LAN10O_TOTAL_RX_2188, .group = Group::kReceive},
    {.low = 0x2110, .high = 0,      .total = LAN10O_TOTAL_2110,    .group = Group::kOnRead},
    {.low = 0x2114, .high = 0,      .total = LAN10O_TOTAL_2114,    .group = Group::kOnRead},
    {.low = 0x214C, .high = 0,      .total = LAN10O_TOTAL_214C,    .group = Group::kOnRead},
    {.low = 0x2150, .high = 0,      .total = LAN10O_TOTAL_2150,    .group = Group::kOnRead},
    {.low = 0x2174, .high = 0,      .total = LAN10O_TOTAL_2174,    .group = Group::kOnRead},
    {.low = 0x2178, .high = 0,      .total = LAN10O_TOTAL_2178,    .group = Group::kOnRead},
    {.low = 0x213C, .high = 0x2140, .total = LAN10O_TOTAL_213C,    .group = Group::kOnRead},
    {.low = 0x2100, .high = 0x2104, .total = LAN10O_TOTAL_2100,    .group = Group::kOnRead},
};

// What a reset reads to clear the port's counters, in the port's order
// (0x2144 twice); then the registers that order leaves out, so no total
// carries counts from before the reset into the next refresh.
constexpr std::uint32_t kResetReads[] = {
    0x2110, 0x2114, 0x214C, 0x2150, 0x213C, 0x2140, 0x2100, 0x2104, 0x2108, 0x210C, 0x2118,
    0x2138, 0x2144, 0x2144, 0x2154, 0x217C, 0x2180, 0x2184, 0x2188, 0x2148, 0x2174, 0x2178,
};
// clang-format on

bool IsOpen(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

std::uint32_t ReadPort(HwlAdapter* adapter, std::uint32_t reg) {
  return _HwlLan10oReadIndirect(adapter, Lan10oPortRegister(Lan10oCtx(adapter), reg));
}

void Accumulate(HwlAdapter* adapter, Group group) {
  Lan10oContext* context = Lan10oCtx(adapter);
  for (const Source& source : kSources) {
    if (source.group != group) continue;
    std::uint64_t value = ReadPort(adapter, source.low);
    if (source.high != 0) value += std::uint64_t{ReadPort(adapter, source.high)} << 32;
    context->totals[source.total] += value;
    if (group == Group::kReceive) context->totals[LAN10O_TOTAL_RECEIVE] += value;
    if (group == Group::kTransmit) context->totals[LAN10O_TOTAL_TRANSMIT] += value;
  }
}

}  // namespace

static_assert(sizeof(Lan10oContext::totals) == LAN10O_STATISTICS_BYTES);

HWL_STATUS _HwlLan10oResetStatistics(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  for (const std::uint32_t reg : kResetReads) (void)ReadPort(adapter, reg);  // read to clear
  std::memset(Lan10oCtx(adapter)->totals, 0, LAN10O_STATISTICS_BYTES);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit, std::uint8_t receive) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (transmit != 0) Accumulate(adapter, Group::kTransmit);
  if (receive != 0) Accumulate(adapter, Group::kReceive);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  if (size < LAN10O_STATISTICS_BYTES) return HwlStatus(kHwlNotEnoughSpace);
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (buffer == nullptr) return HWL_INVALID_PARAMETER;
  (void)_HwlLan10oUpdateTotalPacketCounts(adapter, 1, 1);  // the handle is valid
  Accumulate(adapter, Group::kOnRead);
  std::memcpy(buffer, Lan10oCtx(adapter)->totals, LAN10O_STATISTICS_BYTES);
  return HWL_SUCCESS;
}
