// PCI configuration access: the conventional 256 bytes through the I/O
// ports, the extended 4096 bytes through the driver or the MCFG window, bus
// walks and capability searches.
#pragma once

#include <cstdint>

#include "hwl.h"
#include "hwl_device.h"

// A byte-enable mask: bit n selects byte n of a dword; a value given with a
// mask carries each byte in its own lane.
constexpr std::uint32_t HWL_PCI_MASK_DWORD = 0xF;
constexpr std::uint32_t HWL_PCI_MASK_LOW_WORD = 0x3;
constexpr std::uint32_t HWL_PCI_MASK_HIGH_WORD = 0xC;

constexpr std::uint8_t HWL_PCI_CAPABILITY_PCIX = 0x07;
constexpr std::uint8_t HWL_PCI_CAPABILITY_EXPRESS = 0x10;

// ---- the conventional header through ports 0xCF8/0xCFC (mechanism #1) ----------
// These take the packed word of a location (bus, device, function; the
// segment is not used) and cannot fail.
[[nodiscard]] HWL_STATUS _HwlReadPciConfig32(std::uint32_t packed, std::uint32_t index, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlWritePciConfig32(std::uint32_t packed, std::uint32_t index, std::uint32_t value);
// Mask 15 a dword, 3 the low word, 12 the high word, any other mask each
// selected byte on its own.
[[nodiscard]] HWL_STATUS _HwlWritePciConfig32Masked(std::uint32_t packed, std::uint32_t index, std::uint32_t mask,
                                                    std::uint32_t value);

// Dword index 0-63; 1 for an index out of range or a missing pointer.
[[nodiscard]] HWL_STATUS HwlReadPciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                            std::uint32_t* value);
// The value keeps only the bytes the mask selects.
[[nodiscard]] HWL_STATUS HwlReadPciConfig32Masked(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                  std::uint32_t mask, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlWritePciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                             std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlWritePciConfig32Masked(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                   std::uint32_t mask, std::uint32_t value);
// Byte offset 0-254: the low word of its dword at an offset that is a
// multiple of 4, else the high word.
[[nodiscard]] HWL_STATUS HwlWritePciConfig16(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                             std::uint16_t value);
// Dwords 0 to count-1 (1-64) of the header through the ports, with the
// device-id override applied.
[[nodiscard]] HWL_STATUS _HwlReadPciConfigDwords(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer,
                                                 std::uint32_t count);
[[nodiscard]] HWL_STATUS HwlReadPciConfigDwords(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer,
                                                std::uint32_t count);

// ---- the extended space: the driver first, else the MCFG window --------------------
// The driver's configuration request while it serves them; the window when
// it failed or has answered 0xC86A4009 once (then never again).
[[nodiscard]] HWL_STATUS _HwlReadPciExConfig32Os(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                 std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlWritePciExConfig32Os(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                  std::uint32_t value);
// Dword index 0-1023.
[[nodiscard]] HWL_STATUS HwlReadPciExDword(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                           std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlWritePciExDword(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                            std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlReadPciExDwordMasked(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                 std::uint32_t mask, std::uint32_t* value);
// The first failing write's status, else 0.
[[nodiscard]] HWL_STATUS HwlWritePciExDwordMasked(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                  std::uint32_t mask, std::uint32_t value);
// Byte offsets below 4095 and 4096; through the window.
[[nodiscard]] HWL_STATUS HwlWritePciExWord(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                           std::uint16_t value);
[[nodiscard]] HWL_STATUS HwlWritePciExByte(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                           std::uint8_t value);
// Byte ranges through the window (offset + length at most 4096).
[[nodiscard]] HWL_STATUS HwlReadPciExBytes(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                           std::uint32_t length, void* buffer);
[[nodiscard]] HWL_STATUS HwlWritePciExBytes(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                            const void* buffer, std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlReadPciExConfigSpaceOs(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                                    std::uint32_t length, void* buffer);
[[nodiscard]] HWL_STATUS _HwlWritePciExConfigSpaceOs(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                                     const void* buffer, std::uint32_t length);
// Dwords 0 to count-1 (1-1024) through the driver or the window, stopping at
// the first failure, with the override applied; the last status.
[[nodiscard]] HWL_STATUS hwlgetPciExdevInfo(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer,
                                            std::uint32_t count);

// The memory window itself: each access maps the function's 4096 bytes,
// copies and unmaps. 0xC86A1002 when the firmware has no MCFG table.
[[nodiscard]] HWL_STATUS HwlReadPciExConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                              std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlWritePciExConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                               std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlReadPciExConfigspace(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                                 std::uint32_t length, void* buffer);
[[nodiscard]] HWL_STATUS HwlWritePCiExConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                                  const void* buffer, std::uint32_t length);
// The window's address of bus 0, device 0, function 0: the MCFG base.
[[nodiscard]] HWL_STATUS HwlGetPciExBaseAddress(std::uint32_t* address);

// ---- bus walks ------------------------------------------------------------------
// Every bus and device; functions 1-7 of a multi-function device. Through
// the ports or through the extended reads.
std::uint16_t _HwlCountPciFunctions();
std::uint16_t _HwlCountPciExFunctions();
// Locations with only their packed word set, at most `*count` of them
// (capacity in, number stored out); 0.
[[nodiscard]] HWL_STATUS _HwlListPciFunctions(HWL_DEVICE_LOCATION* locations, std::uint16_t* count);
[[nodiscard]] HWL_STATUS _HwlListPciExFunctions(HWL_DEVICE_LOCATION* locations, std::uint16_t* count);
// Without an array: the count and 0xC86A0002; with one: up to the count's
// low 16 bits of locations, the number stored and 0. A walk that finds
// nothing is tried again, five times in all.
[[nodiscard]] HWL_STATUS HwlScanPciBus(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlScanPciExBus(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);

// ---- capabilities -----------------------------------------------------------------
// Through extended reads: 0 and the capability's offset; 0xC86A4008 when the
// function has none; the status of a failed read.
[[nodiscard]] HWL_STATUS HwlFindPciCapability(const HWL_DEVICE_LOCATION* location, std::uint8_t id,
                                              std::uint32_t* offset);
// In the 256-byte header read through the ports.
bool HwlFindPciCapabilityByPort(const HWL_DEVICE_LOCATION* location, std::uint8_t id, std::uint32_t* offset);
// In a header image whose status register announces a list: the capability's
// first byte within the image, or null.
const std::uint8_t* HwlFindCapabilityInConfigImage(const PCI_DEVICE* image, std::uint8_t id, std::uint32_t* offset);
const std::uint8_t* _HwlFindCapabilityInHeader(const PCI_DEVICE* image, std::uint8_t id, std::uint32_t* offset);
// 0 when the function has a PCI Express capability.
[[nodiscard]] HWL_STATUS HwlIsPciExpressDevice(const HWL_DEVICE_LOCATION* location);
bool HwlIsPciXDevice(const HWL_DEVICE_LOCATION* location);

// The driver is asked for configuration requests again, as a new process
// does. For tests, which run many machines in one process.
void HwlResetPciConfigAccess();
