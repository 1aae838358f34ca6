// What lan40g_flash.cpp offers: the flash where the open finds it (its
// window in the register BAR or, on a blank NVM, its serial lines), single
// reads and writes, the whole flash through the NVM flash registers, the
// whole erase, flash ownership and the small queries.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

constexpr HWL_DEBUG_MASK LAN40G_TRACE_FLASH = 0x80000;
constexpr HWL_DEBUG_MASK LAN40G_TRACE_FLASH_ADDRESS = 0x80200;

// The width of one flash access.
enum Lan40gFlashWidth : std::uint32_t { LAN40G_FLASH_BYTE = 0, LAN40G_FLASH_WORD = 1, LAN40G_FLASH_DWORD = 2 };

// At open: where the window is, the serial lines, the mapping.
void _HwlLan40gGetFlashPhysicalAddress(HwlAdapter* adapter);
void _HwlLan40gSetupSerialFlashAccess(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gMapFlash(HwlAdapter* adapter);

[[nodiscard]] HWL_STATUS _HwlLan40gGetFlashSize(HwlAdapter* adapter, std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlLan40gGetFlashId(HwlAdapter* adapter, std::uint16_t* id);

[[nodiscard]] HWL_STATUS _HwlLan40gReadFlash(HwlAdapter* adapter, std::uint32_t offset, void* value,
                                             std::uint32_t width);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteFlash(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value,
                                              std::uint32_t width);
[[nodiscard]] HWL_STATUS _HwlLan40gReadFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gReadFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);

bool _HwlLan40gIsFlashBusy(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gRequestSerialFlashAccess(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gReleaseSerialFlashAccess(HwlAdapter* adapter);
// The serial lines' acquire and release, as the core's serial-flash
// routines call them around a command sequence.
[[nodiscard]] HWL_STATUS _HwlLan40gSerialFlashAcquire(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gSerialFlashRelease(HwlAdapter* adapter);

[[nodiscard]] HWL_STATUS _HwlLan40gReadNvmFlashDword(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* dword);
// `*length` in: the buffer's bytes; out: the flash's size when it is short.
[[nodiscard]] HWL_STATUS _HwlLan40gReadFlashImage(HwlAdapter* adapter, std::uint8_t* buffer, std::uint32_t* length,
                                                  HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlLan40gEraseFlashImage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                   std::uint32_t length, HwlProgressCallback progress);

// Write flag 1: ownership for writing; else for reading.
[[nodiscard]] HWL_STATUS _HwlLan40gAcquireFlashOwnership(HwlAdapter* adapter, std::uint8_t write);
[[nodiscard]] HWL_STATUS _HwlLan40gReleaseFlashOwnership(HwlAdapter* adapter);

// Not in the operation table.
[[nodiscard]] HWL_STATUS _HwlLan40gGetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info);
[[nodiscard]] HWL_STATUS _HwlLan40gGetFlashMapping(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping,
                                                   std::uint64_t* physical);
