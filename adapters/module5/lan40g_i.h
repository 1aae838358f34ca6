// What lan40g_i.cpp offers: the open of a physical function, which the
// module's registry record names, and the operation table's filler.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

[[nodiscard]] HWL_STATUS _HwlLan40gInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device,
                                                     HwlAdapter** handle, std::uint32_t init_flags);
HWL_STATUS _HwlLan40gFillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags);
std::int32_t _HwlLan40gGetModuleNumber(HwlAdapter* adapter);
std::uint32_t _HwlLan40gGetNvmType(HwlAdapter* adapter);
