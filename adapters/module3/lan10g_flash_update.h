// What lan10g_flash_update.cpp offers the rest of the module and its tests:
// one flash module rewritten on tessal (through the free area, whose
// pointer word then changes places with the module's) and on orvik (handed
// to the firmware, which authenticates it), and the combined-image writes
// built on them.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

// `size` bytes of `data` put into the module at `offset`; a write that does
// not start the module at 0 rewrites the whole module with the rest of it
// as the flash holds it.
HWL_STATUS _HwlTessalUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                       const void* data, std::uint32_t size);
HWL_STATUS _HwlOrvikUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                      const void* data, std::uint32_t size);
// The whole of a module from `data`.
HWL_STATUS _HwlTessalWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, const std::uint8_t* data,
                                      std::uint32_t size);
HWL_STATUS _HwlOrvikWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, const std::uint8_t* data,
                                     std::uint32_t size);
// Modules 1 to 11 of a combined image, each one the image holds.
HWL_STATUS _HwlTessalWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                     HwlProgressCallback progress);
HWL_STATUS _HwlOrvikWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                    HwlProgressCallback progress);
// The modules, then the image's valid shadow-RAM bank as an EEPROM image.
HWL_STATUS _HwlTessalWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                           HwlProgressCallback progress);
HWL_STATUS _HwlOrvikWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                          HwlProgressCallback progress);
