// What gbe1_flash_sorrel.cpp offers the rest of the gigabit module: the
// protected sorrel flash's identification.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Called while the flash is mapped for identification; the size and ID
// outputs are what the caller stores in the flash record.
[[nodiscard]] HWL_STATUS _HwlGbe1GetConfiguredSorrelFlashIdAndSize(HwlAdapter* adapter, std::uint32_t* size,
                                                                   std::uint16_t* id);
// The trial commits a test image into the NVM: it overwrites the NVM.
[[nodiscard]] HWL_STATUS _HwlGbe1GetSorrelFlashIdAndSize(HwlAdapter* adapter, std::uint32_t* size,
                                                         std::uint16_t* id);
[[nodiscard]] HWL_STATUS _HwlGbe1FillAndCommitShadowRam(HwlAdapter* adapter, std::uint8_t chip_erase,
                                                        std::uint8_t sector_erase, std::uint32_t sector_size,
                                                        std::uint8_t flag);
[[nodiscard]] HWL_STATUS _HwlGbe1GetSharedSorrelFlashId(HwlAdapter* adapter);
// The part of a sorrel flash that answered no identification (`eecd` the
// EEPROM control register): from its NVM or a trial commit when the flash
// is its own, from FLOP when it shares the EEPROM's; the size and ID are
// what the caller stores in the flash record.
void _HwlGbe1IdentifySilentSorrelFlash(HwlAdapter* adapter, std::uint32_t eecd, std::uint32_t* size,
                                       std::uint16_t* id);
// The test template's words 0x00-0x4F.
constexpr std::uint32_t GBE1_SORREL_TEMPLATE_WORDS = 0x50;
extern const std::uint16_t kGbe1SorrelTestTemplate[GBE1_SORREL_TEMPLATE_WORDS];
