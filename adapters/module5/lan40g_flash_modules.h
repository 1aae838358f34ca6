// What lan40g_flash_modules.cpp offers: the flash by module, through the
// firmware's NVM commands (read, erase, update in 4 KB pieces), modules in a
// combined image, and the whole image written module by module.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

bool _HwlLan40gIsFlashModuleSupported(HwlAdapter* adapter, std::uint32_t module);
[[nodiscard]] HWL_STATUS _HwlLan40gGetFlashModuleSize(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* size);
// The module's pointer word in the shadow RAM; false for a module without one.
bool _HwlLan40gGetModulePointerWord(std::uint32_t module, std::uint8_t* word);
// The module's byte offset in the flash, from its pointer word.
[[nodiscard]] HWL_STATUS _HwlLan40gGetFlashModuleOffset(HwlAdapter* adapter, std::uint32_t module,
                                                        std::uint32_t* offset);
[[nodiscard]] HWL_STATUS _HwlLan40gReadFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                                   void* buffer, std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlLan40gEraseFlashModule(HwlAdapter* adapter, std::uint32_t module);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, const void* data,
                                                    std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlLan40gUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                                     void* data, std::uint32_t length);
// `module_address` is a `const std::uint8_t**` as the slot passes it.
[[nodiscard]] HWL_STATUS _HwlLan40gGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module,
                                                           const void* image, std::uint32_t length,
                                                           void* module_address, std::uint32_t* size);
// Modules 0 to 11 (the second variant: 1 to 11) from a combined image.
[[nodiscard]] HWL_STATUS _HwlLan40gWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                         std::uint32_t length, HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteSharedFlashImageWithoutModule0(HwlAdapter* adapter,
                                                                       const std::uint8_t* image,
                                                                       std::uint32_t length,
                                                                       HwlProgressCallback progress);
