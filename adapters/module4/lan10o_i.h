// The lan10o module's open, its operation table and the small slots:
// register set address, module number and the fixed answers.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

[[nodiscard]] HWL_STATUS _HwlLan10oInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device,
                                                     HwlAdapter** handle, std::uint32_t init_flags);
[[nodiscard]] HWL_STATUS _HwlLan10oFillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags);
HWL_DEVICE_ADDRESS _HwlLan10oGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
std::int32_t _HwlLan10oGetModuleNumber(HwlAdapter* adapter);
// Bodies the table does not store (nothing reaches them).
std::uint32_t _HwlLan10oGetMaximumPacketSize(HwlAdapter* adapter);
std::uint32_t _HwlLan10oGetMsixBarSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oNotImplemented(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oNotImplementedOnQueue(HwlAdapter* adapter, std::uint32_t queue);
