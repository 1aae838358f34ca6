// Requests to the library's kernel driver: a 16-byte header (function, 0,
// block size, unset) and a parameter block in one buffer, sent with one
// control code; the driver answers in the same buffer. With no driver
// connected nothing is sent and each request answers its pre-set values.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

constexpr std::uint32_t HWL_IOCTL_GENERAL = 0x7A1C2007;
constexpr std::uint32_t HWL_IOCTL_PCI_CONFIG = 0x7A1C200B;
constexpr std::uint32_t HWL_IOCTL_INTERRUPT = 0x7A1C200F;
constexpr std::uint32_t HWL_IOCTL_ADAPTER = 0x7A1C2013;

// ---- general requests ----------------------------------------------------------
// Addresses travel in 32 bits: kernel addresses (driver mode), process
// addresses (MapToUser mode and the caller's own buffers).

// Functions 1-3 and 7-9: a port of 8, 16 or 32 bits (width 1, 2 or 4 bytes);
// 0 read, result 0 when unanswered.
std::uint32_t HwlIoctlReadPort(std::uint32_t width, std::uint32_t port);
std::uint8_t HwlIoctlWritePort(std::uint32_t width, std::uint32_t port, std::uint32_t value);
// Functions 13-15 and 19-21: the same at a kernel address.
std::uint32_t HwlIoctlReadMemory(std::uint32_t width, std::uint32_t address);
std::uint8_t HwlIoctlWriteMemory(std::uint32_t width, std::uint32_t address, std::uint32_t value);
// Functions 25 and 57: maps `length` bytes from `physical` at a kernel
// address, or into this process (with the process id start-up recorded). The
// driver's status, 1 when unanswered; the address (0 when unanswered) and
// the length the driver says it mapped.
[[nodiscard]] HWL_STATUS HwlIoctlMapPhysicalMemory(std::uint64_t physical, std::uint32_t length, std::uint32_t* address,
                                                   std::uint32_t* mapped);
[[nodiscard]] HWL_STATUS HwlIoctlMapPhysicalMemoryToProcess(std::uint64_t physical, std::uint32_t length,
                                                            std::uint32_t* address, std::uint32_t* mapped);
// Functions 26 and 58.
[[nodiscard]] HWL_STATUS HwlIoctlUnmapPhysicalMemory(std::uint32_t address, std::uint64_t physical,
                                                     std::uint32_t length);
[[nodiscard]] HWL_STATUS HwlIoctlUnmapPhysicalMemoryFromProcess(std::uint32_t address, std::uint64_t physical,
                                                                std::uint32_t length);
// Functions 37 and 59: the physical address behind a mapped or DMA address; 0 when unanswered.
std::uint64_t HwlIoctlGetPhysicalAddress(std::uint32_t address);
std::uint64_t HwlIoctlGetProcessPhysicalAddress(std::uint32_t address);
// Functions 38 and 55: a DMA block's address (0 when none) and its physical address.
std::uint32_t HwlIoctlAllocateDmaMemory(std::uint32_t size, std::uint32_t alignment, std::uint64_t* physical);
std::uint32_t HwlIoctlAllocateProcessDmaMemory(std::uint32_t size, std::uint32_t alignment,
                                               std::uint64_t* physical);
// Functions 39 and 56.
void HwlIoctlFreeDmaMemory(std::uint32_t address);
void HwlIoctlFreeProcessDmaMemory(std::uint32_t address);
// Functions 48-51: fills and copies the driver performs at kernel addresses;
// each returns the destination it was given.
std::uint32_t HwlIoctlFillMemory(std::uint32_t destination, std::uint8_t value, std::uint32_t count);
void* HwlIoctlCopyFromMemory(void* destination, std::uint32_t source, std::uint32_t count);
std::uint32_t HwlIoctlCopyMemory(std::uint32_t destination, std::uint32_t source, std::uint32_t count);
std::uint32_t HwlIoctlCopyToMemory(std::uint32_t destination, const void* source, std::uint32_t count);
// Function 47: the text (at most 199 characters) to the driver's debug
// output; the driver's status, 0xC86A800B when unanswered, 1 for no text.
[[nodiscard]] HWL_STATUS HwlIoctlDebugPrint(const char* text);
// HwlDelayMicroseconds (function 36) and HwlEnableDriverDebugPrint (54) are
// declared in hwl.h.

// ---- PCI configuration requests ----------------------------------------------------
// Functions 4 and 5 of the configuration family: a dword of the function's
// configuration space (index below 1024); a read answers 0xFFFFFFFF when
// the status is nonzero.
[[nodiscard]] HWL_STATUS HwlIoctlReadPciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                 std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlIoctlWritePciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                  std::uint32_t value);

// ---- interrupt requests of an adapter ------------------------------------------------
// Functions 1 and 3: the driver's status, 1 when unanswered.
[[nodiscard]] HWL_STATUS HwlIoctlInitializeInterrupts(std::uint32_t context);
[[nodiscard]] HWL_STATUS HwlIoctlUninitializeInterrupts(std::uint32_t context);
// Function 2: the driver's byte, 0 when unanswered.
std::uint8_t HwlIoctlHasInterruptOccurred(std::uint32_t context);

// ---- driver and adapter bookkeeping ----------------------------------------------------
// Function 3: a new driver device context, 0 when unanswered.
std::uint32_t HwlIoctlCreateDeviceContext();
// Function 4.
void HwlIoctlFreeDeviceContext(std::uint32_t context);
// Function 1: binds the context to the function of a packed location word.
void HwlIoctlBindDeviceContext(std::uint32_t context, std::uint32_t packed_location);
// Function 2: the network driver's device path of the bound function, at
// most 259 characters and a zero, into `path`; empty when unanswered.
void HwlIoctlGetDevicePath(std::uint32_t context, char path[260]);
// Function 6 of the adapter family: how many handles are open on the
// driver; 0 when no driver is connected.
std::uint32_t HwlIoctlGetDriverHandleCount();
// Functions 7 and 8: the driver's result byte, 0 when unanswered or for a null location.
std::uint8_t HwlIoctlMarkAdapterInUse(const HWL_DEVICE_LOCATION* location, std::uint8_t in_use);
std::uint8_t HwlIoctlIsAdapterInUse(const HWL_DEVICE_LOCATION* location);
