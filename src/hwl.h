// The hardware access library: the one header a caller includes. It declares
// the library's status words, records and operations; a caller links `hwl`.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---- status words ---------------------------------------------------------
// (severity << 30) | 0x08600000 | (facility << 16) | code; 0 is success and a
// bare 1 answers an invalid parameter.
using HWL_STATUS = std::uint32_t;

constexpr HWL_STATUS HWL_SUCCESS = 0;
constexpr HWL_STATUS HWL_INVALID_PARAMETER = 1;
constexpr std::uint32_t HWL_SEVERITY_ERROR = 3;
constexpr std::uint32_t HWL_SEVERITY_INFO = 0;
constexpr std::uint32_t HWL_FACILITY = 10;

// Builds the word and registers the code's message the first time the word
// is built; the message must live as long as the process.
[[nodiscard]] HWL_STATUS HwlMakeStatus(std::uint32_t severity, std::uint32_t facility, std::uint32_t code,
                                       const char* message);
// "Success" for 0, "A parameter was invalid" for 1, the registered message,
// or null for a word never built.
const char* HwlGetStatusMessage(HWL_STATUS status);

// ---- device locations -----------------------------------------------------
// One PCI function, 264 bytes as the kernel driver receives it: the packed
// address (bus bits 0-7, device 8-12, function 13-15, segment 24-31), the
// operating system's instance text, and the marker 0xA55A5AA5 at 256 for a
// location the system's enumeration produced.
struct HWL_DEVICE_LOCATION {
  std::uint32_t packed;
  char instance[252];
  std::uint32_t marker;
  std::uint32_t unused;
};
static_assert(sizeof(HWL_DEVICE_LOCATION) == 264);
constexpr std::uint32_t HWL_OS_LOCATION_MARKER = 0xA55A5AA5u;

// ---- trace log --------------------------------------------------------------
using HWL_DEBUG_MASK = std::uint32_t;

std::uint32_t HwlDebugPrint(HWL_DEBUG_MASK mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::uint32_t HwlDebugPrintRaw(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[nodiscard]] HWL_STATUS HwlPushDebugMask(HWL_DEBUG_MASK mask);
[[nodiscard]] HWL_STATUS HwlPushDebugMaskIf(HWL_DEBUG_MASK trigger, HWL_DEBUG_MASK extra, std::uint32_t* level,
                                            std::uint8_t merge);
HWL_DEBUG_MASK HwlPopDebugMask();
HWL_DEBUG_MASK HwlPopDebugMaskIf(HWL_DEBUG_MASK trigger, std::uint32_t level);
HWL_DEBUG_MASK HwlGetDebugMask();
void HwlSetDebugMask(HWL_DEBUG_MASK mask);
void HwlSetDebugFileMask(HWL_DEBUG_MASK mask);
bool HwlGetDebugMaskFromEnvironment(HWL_DEBUG_MASK* mask);
[[nodiscard]] HWL_STATUS HwlOpenDebugLogFile(const char* name);
[[nodiscard]] HWL_STATUS HwlOpenDefaultDebugLogFile();
[[nodiscard]] HWL_STATUS HwlCloseDefaultDebugLogFile();
[[nodiscard]] HWL_STATUS HwlCloseDebugLogFile();
bool HwlIsDebugLogFileOpen();

// ---- start-up and shut-down -------------------------------------------------
[[nodiscard]] HWL_STATUS HwlInitializeOs();
[[nodiscard]] HWL_STATUS HwlShutdownOs();
std::uint32_t HwlReadDebugPrintSetting();
std::uint32_t HwlReadMapToUserSetting();

// ---- ports, device memory, memory, DMA and delays ------------------------------
// A device address: a process address in MapToUser mode, the kernel's token
// in driver mode. The driver carries it in 32 bits.
using HWL_DEVICE_ADDRESS = std::uintptr_t;

std::uint8_t HwlReadPort8(std::uint32_t port);
std::uint16_t HwlReadPort16(std::uint32_t port);
std::uint32_t HwlReadPort32(std::uint32_t port);
std::uint8_t HwlWritePort8(std::uint32_t port, std::uint8_t value);
std::uint8_t HwlWritePort16(std::uint32_t port, std::uint16_t value);
std::uint8_t HwlWritePort32(std::uint32_t port, std::uint32_t value);

std::uint8_t HwlReadMmio8(HWL_DEVICE_ADDRESS address);
std::uint16_t HwlReadMmio16(HWL_DEVICE_ADDRESS address);
std::uint32_t HwlReadMmio32(HWL_DEVICE_ADDRESS address);
std::uint8_t HwlWriteMmio8(HWL_DEVICE_ADDRESS address, std::uint8_t value);
std::uint8_t HwlWriteMmio16(HWL_DEVICE_ADDRESS address, std::uint16_t value);
std::uint8_t HwlWriteMmio32(HWL_DEVICE_ADDRESS address, std::uint32_t value);

[[nodiscard]] HWL_STATUS HwlMapPhysicalMemory(HWL_DEVICE_ADDRESS* address, std::uint64_t physical,
                                              const std::uint32_t* length);
[[nodiscard]] HWL_STATUS HwlUnmapPhysicalMemory(HWL_DEVICE_ADDRESS address, std::uint64_t physical,
                                                std::uint32_t length);

void* HwlAllocateMemory(std::uint32_t size, const char* file, std::uint32_t line);
void HwlFreeMemory(void* block, const char* file, std::uint32_t line);
HWL_DEVICE_ADDRESS HwlAllocateDmaMemory(std::uint32_t size, std::uint32_t alignment, std::uint64_t* physical,
                                        const char* file, std::uint32_t line);
void HwlFreeDmaMemory(HWL_DEVICE_ADDRESS address, const char* file, std::uint32_t line);
std::uint64_t HwlGetPhysicalAddress(HWL_DEVICE_ADDRESS address);
std::uint32_t HwlGetMaximumDmaAllocationSize();
HWL_DEVICE_ADDRESS HwlFillMappedMemory(HWL_DEVICE_ADDRESS destination, std::uint8_t value, std::uint32_t count);
void* HwlCopyFromMappedMemory(void* destination, HWL_DEVICE_ADDRESS source, std::uint32_t count);
HWL_DEVICE_ADDRESS HwlCopyMappedMemory(HWL_DEVICE_ADDRESS destination, HWL_DEVICE_ADDRESS source,
                                       std::uint32_t count);
HWL_DEVICE_ADDRESS HwlCopyToMappedMemory(HWL_DEVICE_ADDRESS destination, const void* source, std::uint32_t count);

void HwlDelayMicroseconds(std::uint32_t microseconds);
void HwlDelayMilliseconds(std::uint32_t milliseconds);

bool HwlIsMapToUserMode();
void HwlDisableMapToUser();
bool HwlIsPortIoAllowed();
void HwlEnableDriverDebugPrint(std::uint8_t enable);

// ---- the kernel driver ----------------------------------------------------
[[nodiscard]] HWL_STATUS HwlOpenDriver();
[[nodiscard]] HWL_STATUS HwlCloseDriver();
bool HwlIsUserAdministrator();
bool InstallAndStartService();
bool HwlCheckDriverVersion(const char* path);
void HwlStopAndDeleteService();

// ---- operating-system services ------------------------------------------------
struct HWL_SPIN_LOCK {
  volatile std::int32_t lock;  // 0 free, 1 taken
  std::uint8_t initialised;
  std::uint8_t held;
};

using HWL_TIMER_CALLBACK = void (*)(void* context);
using HWL_THREAD_START = std::uint32_t (*)(void* parameter);

struct HWL_THREAD {
  void* handle;
  std::uint32_t id;
};

void HwlInitializeSpinLock(HWL_SPIN_LOCK* lock);
void HwlAcquireSpinLock(HWL_SPIN_LOCK* lock);
void HwlReleaseSpinLock(HWL_SPIN_LOCK* lock);
HWL_SPIN_LOCK* HwlDestroySpinLock(HWL_SPIN_LOCK* lock);
std::int32_t HwlAtomicIncrement(volatile std::int32_t* value);
std::int32_t HwlAtomicDecrement(volatile std::int32_t* value);
std::int32_t HwlAtomicCompareExchange(volatile std::int32_t* target, std::int32_t comparand, std::int32_t exchange);

[[nodiscard]] HWL_STATUS HwlRegisterTimerCallback(HWL_TIMER_CALLBACK callback, const std::uint32_t* period,
                                                  void* context, std::uint32_t* slot);
[[nodiscard]] HWL_STATUS HwlUnregisterTimerCallback(std::uint32_t slot);
[[nodiscard]] HWL_STATUS HwlCreateThread(HWL_THREAD_START start, void* parameter, HWL_THREAD* thread);
[[nodiscard]] HWL_STATUS HwlTerminateThread(HWL_THREAD* thread);
bool HwlIsThreadRunning(HWL_THREAD* thread);

std::uint64_t HwlReadPerformanceCounter();
std::uint64_t HwlGetTicksPerMillisecond();
std::uint64_t HwlCalibrateDelayTicks();
[[nodiscard]] HWL_STATUS HwlCheckAdministrator();
bool OsVersionInfo(std::uint32_t* os_type);
void HwlEnableShutdownPrivilege();
bool HwlRebootSystem();
std::uint32_t HwlGetProcessorCount();
std::uint32_t HwlPrintToDebugger(const char* text);
std::uint32_t HwlGetOsIdentifier(std::uint32_t* identifier);
int HwlClearScreen();
std::uint32_t HwlReverseBits(std::uint32_t value, std::uint32_t bits);
const char* HwlGetLibraryYear();

// ---- PCI and firmware tables ------------------------------------------------
#include "hwl_bios.h"    // firmware tables in low memory
#include "hwl_device.h"  // device locations, device records, enumeration
#include "hwl_pci.h"     // configuration access
#include "hwl_pciexp.h"  // PCI Express bridges, slots and configuration store
#include "hwl_adapter.h"  // adapters, the generic device API, modules and names
