// The parallel flash behind memory BAR 1: identifying the part, choosing and
// mapping its window, and the flash-address slot.
#pragma once

#include <cstdint>

#include "xge10_context.h"

// Identification writes its commands at 0x5555, so the window reaches that byte.
constexpr std::uint32_t XGE10_FLASH_ID_WINDOW = 0x5556;
constexpr std::uint32_t XGE10_FLASH_DEFAULT_WINDOW = 0x10000;

// The window EEPROM word 15 bits 9-10 ask for (64, 128, 256 or 512 KB);
// a word from an image whose checksum does not hold is not trusted: 64 KB.
constexpr std::uint32_t _HwlXge10FlashWindowBytes(bool checksum_holds, std::uint16_t word15) {
  return checksum_holds ? XGE10_FLASH_DEFAULT_WINDOW << ((word15 >> 9) & 0x3) : XGE10_FLASH_DEFAULT_WINDOW;
}

// Identifies the part and maps the smaller of the part and the window; the
// flash record keeps what was mapped (size and ID 0 when nothing was).
[[nodiscard]] HWL_STATUS _HwlXge10MapFlash(HwlAdapter* adapter);
void _HwlXge10UnmapFlash(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10GetFlashAddress(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping,
                                                  std::uint64_t* physical);
