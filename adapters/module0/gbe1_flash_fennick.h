// What gbe1_flash_fennick.cpp offers the rest of the gigabit module: the
// fennick flash's modules and firmware update.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Module numbers of the fennick flash.
constexpr std::uint32_t GBE1_FLASH_MODULE_SHADOW_RAM = 0;
constexpr std::uint32_t GBE1_FLASH_MODULE_OPTION_ROM = 7;
constexpr std::uint32_t GBE1_FLASH_MODULE_FIRMWARE = 9;
constexpr std::uint32_t GBE1_FLASH_MODULE_FREE_AREA = 13;
bool _HwlFennickIsFlashModuleSupported(HwlAdapter* adapter, std::uint32_t module);
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleSize(HwlAdapter* adapter, std::uint32_t module,
                                                       std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleSizeFromBuffer(HwlAdapter* adapter, std::uint32_t module,
                                                                 const void* image, std::uint32_t length,
                                                                 std::uint32_t* size);
// The byte offset of a module in the flash, from the shadow RAM's pointers.
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleOffset(HwlAdapter* adapter, std::uint32_t module,
                                                         std::uint32_t* offset);
// The same from an image's words.
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleOffsetFromBuffer(std::uint32_t module, const std::uint8_t* image,
                                                                   std::uint32_t length, std::uint32_t* offset);
[[nodiscard]] HWL_STATUS _HwlFennickReadFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                                    void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlFennickUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module,
                                                      std::uint32_t offset, void* image, std::uint32_t length);
// `module_pointer` receives a `const std::uint8_t*` into the image.
[[nodiscard]] HWL_STATUS _HwlFennickGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module,
                                                            const void* image, std::uint32_t length,
                                                            void* module_pointer, std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlFennickWriteFlashModule(HwlAdapter* adapter, std::uint32_t module,
                                                     std::uint32_t flash_offset, const std::uint8_t* data,
                                                     std::uint32_t size);
// The firmware update's waits on register 0x12108, in milliseconds.
constexpr std::uint32_t GBE1_FIRMWARE_UPDATE_POLL_MS = 200;
constexpr std::uint32_t GBE1_FIRMWARE_UPDATE_TIMEOUT_MS = 5000;
