// What lan10g_i_offload_filters.cpp offers the rest of the 10-gigabit
// module: five-tuple, flow-director, BCN, FCoE and manageability filters,
// double VLAN and the wake-up registers.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Filters of `kind` the MAC has: 0 EtherType, 1 five-tuple, 2 flow director.
std::uint32_t _HwlLan10gGetFilterCount(HwlAdapter* adapter, std::uint32_t kind);
[[nodiscard]] HWL_STATUS _HwlLan10gSetupTupleFilters(HwlAdapter* adapter, bool enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetDefaultTupleFilters(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gSetupFlowDirectorFilters(HwlAdapter* adapter, bool enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetupBcn(HwlAdapter* adapter, bool enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetupBcnFilter(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t filter,
                                                  std::uint16_t ether_type, std::uint32_t enable);
[[nodiscard]] HWL_STATUS HwlLan10gEnableRxFcoeFiltering(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10gTestFcoe(HwlAdapter* adapter, std::uint32_t legacy);
// `requested` is the requested feature mask: its lowest of bits 28-30 picks
// the filter.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupManageabilityFilters(HwlAdapter* adapter, std::uint32_t requested,
                                                             bool enable);
// Where the filter of feature bit number `bit` (28, 29 or 30) lives: its two registers and the
// bit positions of its fields (one, or three for bit 30); each out may be null.
[[nodiscard]] HWL_STATUS _HwlLan10gGetManageabilityFilter(HwlAdapter* adapter, std::uint32_t bit,
                                                          std::uint32_t* first, std::uint32_t* second,
                                                          std::uint32_t* first_position,
                                                          std::uint32_t* second_position,
                                                          std::uint32_t* third_position);
[[nodiscard]] HWL_STATUS _HwlLan10gSetManageabilityFilter(HwlAdapter* adapter, std::uint32_t first,
                                                          std::uint32_t second);
[[nodiscard]] HWL_STATUS _HwlLan10gSetDoubleVlan(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetWakeUpFilters(HwlAdapter* adapter, std::uint32_t filters);
[[nodiscard]] HWL_STATUS _HwlLan10gClearWakeUpStatus(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gGetWakeUpStatus(HwlAdapter* adapter, std::uint32_t* status);
