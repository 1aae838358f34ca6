// What lan40g_i_altram.cpp offers: the firmware's alternate RAM.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

constexpr std::uint32_t LAN40G_ALT_RAM_DWORDS = 2048;

[[nodiscard]] HWL_STATUS _HwlLan40gReadAltRam32(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteAltRam32(HwlAdapter* adapter, std::uint32_t address, std::uint32_t value);
// `dwords` counts 32-bit words.
[[nodiscard]] HWL_STATUS _HwlLan40gReadAltRam(HwlAdapter* adapter, std::uint32_t address, std::uint32_t dwords,
                                              void* buffer);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteAltRam(HwlAdapter* adapter, std::uint32_t address, std::uint32_t dwords,
                                               void* buffer);
[[nodiscard]] HWL_STATUS _HwlLan40gGetAltRamSize(HwlAdapter* adapter, std::uint32_t* size);
