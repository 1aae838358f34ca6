// What lan40g_i_features.cpp offers: the enabled-feature switch, wake-up
// filters, FCoE receive filtering, the small fixed answers, and a copy of
// one page of the LAN host memory cache for diagnostics.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

[[nodiscard]] HWL_STATUS _HwlLan40gSetEnabledFeatures(HwlAdapter* adapter, std::uint32_t mask);
[[nodiscard]] HWL_STATUS _HwlLan40gSetWakeUpFilters(HwlAdapter* adapter, std::uint32_t filters);
[[nodiscard]] HWL_STATUS _HwlLan40gClearWakeUpStatus(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gGetWakeUpStatus(HwlAdapter* adapter, std::uint32_t* status);
[[nodiscard]] HWL_STATUS _HwlLan40gEnableRxFcoeFiltering(HwlAdapter* adapter, std::uint8_t enable);
std::uint32_t _HwlLan40gGetFilterCount(HwlAdapter* adapter, std::uint32_t kind);
std::uint32_t _HwlLan40gGetVmdqPoolMask(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gSetupBcn(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t filter,
                                            std::uint16_t value, std::uint32_t word);
[[nodiscard]] HWL_STATUS _HwlLan40gSetDcbMode(HwlAdapter* adapter, std::uint8_t mode, std::uint32_t word);
// Asks the MAC type and answers false.
HWL_STATUS _HwlLan40gQueryMacType(HwlAdapter* adapter);

// One page of the LAN host memory cache, as _HwlLan40gGetHmcPageInfo fills it.
constexpr std::uint32_t LAN40G_HMC_PAGE_DIRECT = 1;
constexpr std::uint32_t LAN40G_HMC_PAGE_PAGED = 2;
struct Lan40gHmcPageRequest {
  void* Buffer;
  std::uint32_t SdIndex;   // out
  std::uint32_t PdIndex;   // out
  std::uint32_t SdCount;   // out: the segment table's entries
  std::uint32_t PageKind;  // out: LAN40G_HMC_PAGE_DIRECT, _PAGED, or 0 for no valid page
  std::uint32_t BufferSize;
  std::uint64_t PageSize;  // out
  std::uint32_t Reserved;
  std::uint8_t Valid;  // out
};
// Page `pd_index` of segment `sd_index` (a direct segment's one page for
// any PD index below 512): 0 with Valid 0 when there is no valid page; a
// valid page is copied into the buffer when it fits (its size at most
// BufferSize), else 0xC86A0002 with the page described.
[[nodiscard]] HWL_STATUS _HwlLan40gGetHmcPageInfo(HwlAdapter* adapter, std::uint32_t sd_index,
                                                  std::uint32_t pd_index, Lan40gHmcPageRequest* request);
