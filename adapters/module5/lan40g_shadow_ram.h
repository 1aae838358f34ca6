// What lan40g_shadow_ram.cpp offers: the shadow RAM as the library's EEPROM
// (size, words, buffers, writes in normal and blank mode, checksums, whole
// images that keep the device's pointers and MAC address sections).
#pragma once

#include <cstdint>

#include "lan40g_context.h"

constexpr HWL_DEBUG_MASK LAN40G_TRACE_SHADOW_RAM = 0x50000;
constexpr HWL_DEBUG_MASK LAN40G_TRACE_NO_SHADOW_RAM = 0x40000;
constexpr HWL_DEBUG_MASK LAN40G_TRACE_NVM_EVENT = 0xC0000;

// The NVM-update completion event's opcode.
constexpr std::uint16_t LAN40G_NVM_UPDATE_OPCODE = 0x0703;

[[nodiscard]] HWL_STATUS _HwlLan40gGetShadowRamSize(HwlAdapter* adapter, std::uint32_t* words);
[[nodiscard]] HWL_STATUS _HwlLan40gReadShadowRam16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gReadShadowRamBuffer(HwlAdapter* adapter, std::uint32_t offset,
                                                       std::uint32_t words, std::uint16_t* buffer);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteShadowRam16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan40gCalculateShadowRamSwChecksum(HwlAdapter* adapter, std::uint16_t* checksum);
[[nodiscard]] HWL_STATUS _HwlLan40gUpdateShadowRamSwChecksum(HwlAdapter* adapter);
// True when the device's checksum is wrong (or cannot be checked); false
// without shadow-RAM access.
bool _HwlLan40gVerifyShadowRamSwChecksum(HwlAdapter* adapter);
// Both write into `image`: the device's MAC address sections where the
// device's and the image's MAC pointers (words 55, 39, 40) are set and the
// image's section lies inside its `words`; the device's pointer words.
void _HwlLan40gWriteMacAddressToImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
void _HwlLan40gWritePointersToImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
// Unless `keep_image_pointers` is set, the device's pointer words are first
// written into `image` (the caller's). `current` (optional, void* as the
// slot passes it) holds what the device holds now: equal words are not
// written; it is only read. Read-only words are skipped; the checksums are
// updated when the last write succeeded.
[[nodiscard]] HWL_STATUS _HwlLan40gWriteSharedShadowRamImage(HwlAdapter* adapter, std::uint16_t* image,
                                                             std::uint32_t words, std::uint8_t ignored,
                                                             std::uint8_t keep_image_pointers, void* current);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteShadowRamImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                       std::uint8_t ignored, std::uint16_t* current);
// Unless `keep_image_mac` is set, the device's MAC address sections are
// first written into `image`; with it set no device is needed.
[[nodiscard]] HWL_STATUS _HwlLan40gWriteShadowRamImageToBuffer(HwlAdapter* adapter, std::uint16_t* image,
                                                               std::uint32_t words, std::uint8_t keep_image_mac,
                                                               std::uint16_t* buffer, std::uint32_t buffer_words);
bool _HwlLan40gIsShadowRamWordAPointer(HwlAdapter* adapter, std::uint32_t word);
[[nodiscard]] HWL_STATUS _HwlLan40gEvaluateShadowRamManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image,
                                                                      std::uint32_t words, std::uint8_t update);
// Waits for the firmware's completion of one NVM update: its event's
// return value decides; an empty receive queue is polled every 100 ms,
// `gLan40gModulePolls.NvmUpdateEvent` times, before it gives up.
[[nodiscard]] HWL_STATUS _HwlLan40gWaitForNvmUpdateCompletion(HwlAdapter* adapter, std::uint8_t module_pointer,
                                                              std::uint32_t offset, std::uint16_t length);
