// What lan10g_flash_modules.cpp offers the rest of the module and its
// tests: tessal's and orvik's flash modules (where each lies in the flash
// and in a combined image, and how big it is), the NVM type and the flash
// size the NVM configuration allows.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

// Library module numbers.
constexpr std::uint32_t LAN10G_FLASH_MODULE_SHADOW_RAM = 0;
constexpr std::uint32_t LAN10G_FLASH_MODULE_OPTION_ROM = 7;
constexpr std::uint32_t LAN10G_FLASH_MODULE_FIRMWARE = 9;
constexpr std::uint32_t LAN10G_FLASH_MODULE_FIRMWARE_2 = 10;
constexpr std::uint32_t LAN10G_FLASH_MODULE_FREE_AREA = 13;
// Orvik: the free area's size in 4 KB units.
constexpr std::uint32_t LAN10G_ORVIK_FREE_AREA_SIZE_WORD = 0x41;

bool _HwlLan10gIsFlashModuleSupported(HwlAdapter* adapter, std::uint32_t module);
HWL_STATUS _HwlLan10gGetFlashModuleSize(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* size);
// The shadow-RAM word that points at the module; 0 for the shadow RAM
// itself and for modules that are not supported.
std::uint32_t _HwlLan10gFlashModulePointerWord(HwlAdapter* adapter, std::uint32_t module);
// The module's byte offset in the flash, from the device's pointer word.
HWL_STATUS _HwlLan10gGetFlashModuleOffset(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* offset);
// Points `module_pointer` (a const std::uint8_t**) at the module inside
// `image`, which is never written.
HWL_STATUS _HwlTessalGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                             std::uint32_t length, void* module_pointer, std::uint32_t* size);
HWL_STATUS _HwlOrvikGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                            std::uint32_t length, void* module_pointer, std::uint32_t* size);
HWL_STATUS _HwlLan10gGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                             std::uint32_t length, void* module_pointer, std::uint32_t* size);
HWL_STATUS _HwlLan10gReadFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset, void* buffer,
                                     std::uint32_t length);
// Orvik: 0 flash behind FLSW, 1 flash, 2 none.
std::uint32_t _HwlOrvikGetNvmType(HwlAdapter* adapter);
// The largest flash the NVM configuration allows, in bytes.
std::uint32_t _HwlLan10gFlashSizeLimit(HwlAdapter* adapter);
