// The parallel flash of the 100-megabit boards: finding it (its own BAR, or
// the expansion-ROM BAR on mini-PCI and LOM boards), identifying and mapping
// it, and the write enable bits of the CSR's flash control byte.
#pragma once

#include <cstdint>

#include "fe100_context.h"

// Identification writes at 0x5555, so the window covers that byte.
constexpr std::uint32_t FE100_FLASH_ID_WINDOW = 0x5556;
constexpr std::uint32_t FE100_FLASH_WINDOW = 0x10000;

[[nodiscard]] HWL_STATUS _HwlFe100DetectFlash(HwlAdapter* adapter, const HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS _HwlFe100MapAndIdFlash(HwlAdapter* adapter);
void _HwlFe100UnmapFlash(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100EnableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100DisableFlashWrites(HwlAdapter* adapter);
