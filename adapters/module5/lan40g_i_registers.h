// What lan40g_i_registers.cpp offers: the register window and the MSI-X
// window.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

HWL_DEVICE_ADDRESS _HwlLan40gGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
[[nodiscard]] HWL_STATUS _HwlLan40gReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
std::uint32_t _HwlLan40gGetMsixBarSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gReadMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value);
