// What gbe1_flash_fennick_image.cpp offers the rest of the gigabit module: the
// fennick flash's whole images, erase, verification, ownership and slots.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Fills the flash and module slots of code 68 by its NVM type; other codes
// are left as they are.
void _HwlFennickSetupFlashOperations(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFennickWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                          std::uint32_t length, HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickWriteEepromAndFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                             std::uint32_t length, HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                    std::uint32_t length, HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickWriteProtectedFlashRegion(HwlAdapter* adapter, const std::uint8_t* data,
                                                              std::uint32_t size, std::uint32_t offset,
                                                              HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickEraseFlashmage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFennickVerifyProtectedFlash(HwlAdapter* adapter, std::uint32_t ignored,
                                                         const std::uint8_t* image, std::uint32_t length,
                                                         std::uint32_t* failing_offset,
                                                         HwlProgressCallback progress);
// Wait 0 succeeds at once; otherwise the shared code's NVM semaphore, up to
// 10 attempts 800 ms apart.
[[nodiscard]] HWL_STATUS _HwlGbe1AcquireFlashOwnership(HwlAdapter* adapter, std::uint8_t wait);
[[nodiscard]] HWL_STATUS _HwlGbe1ReleaseFlashOwnership(HwlAdapter* adapter);
// Word 0x3F of the image becomes 0xBABA less the sum of words 0x00-0x3E; an
// image shorter than 64 words is refused ("Flash image is bad").
[[nodiscard]] HWL_STATUS _HwlGbe1SetImageChecksum(std::uint8_t* image, std::uint32_t length);
