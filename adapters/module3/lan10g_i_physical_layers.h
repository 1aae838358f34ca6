// What lan10g_i_physical_layers.cpp offers the operation table: the
// physical layer read from and forced into the MAC's auto-negotiation
// control, and the layers each MAC supports.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

std::uint32_t _HwlLan10gGetPhysicalLayer(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gSetPhysicalLayer(HwlAdapter* adapter, std::uint32_t code);
[[nodiscard]] HWL_STATUS _HwlLan10gGetSupportedPhysicalLayers(HwlAdapter* adapter, std::uint32_t* codes,
                                                              std::uint32_t* count);
