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
// "Success" for 0, "A parameter was invalid" for 1, the message registered
// for the word, else the library's own text for one of its codes below (also
// before the library has built it), or null for any other word.
const char* HwlGetStatusMessage(HWL_STATUS status);

// The library's codes, in the order of their words. Two words carry two
// names each, one per text; the text registered first in the process wins.
constexpr HWL_STATUS HWL_FLASH_ID_IS_UNKNOWN = 0x086A200E;
constexpr HWL_STATUS HWL_NOT_ENOUGH_SPACE = 0xC86A0002;
constexpr HWL_STATUS HWL_NOT_IMPLEMENTED = 0xC86A0003;
constexpr HWL_STATUS HWL_TIMEOUT_ERROR = 0xC86A0004;
constexpr HWL_STATUS HWL_FEATURE_NOT_ENABLED_IN_HW = 0xC86A0005;
constexpr HWL_STATUS HWL_CONFIGURATION_FAILED = 0xC86A0006;
constexpr HWL_STATUS HWL_ADMIN_QUEUE_COMMAND_FAILED = 0xC86A0007;
constexpr HWL_STATUS HWL_ADMIN_QUEUE_COMMAND_TIMEOUT = 0xC86A0008;
constexpr HWL_STATUS HWL_RSDP_BIOS_TABLE_WAS_NOT_FOUND = 0xC86A1001;
constexpr HWL_STATUS HWL_ACPI_BIOS_TABLE_WAS_NOT_FOUND = 0xC86A1002;
constexpr HWL_STATUS HWL_FAILED_TO_DISABLE_THE_QUEUE = 0xC86A1004;
constexpr HWL_STATUS HWL_FAILED_TO_ENABLE_THE_QUEUE = 0xC86A1005;
constexpr HWL_STATUS HWL_FAILED_TO_INITIALIZE_ADMIN_QUEUE = 0xC86A1006;
constexpr HWL_STATUS HWL_PROTECTION_DOMAIN_MISMATCH = 0xC86A1007;
constexpr HWL_STATUS HWL_OTP_CANNOT_BE_UPDATED = 0xC86A1008;
constexpr HWL_STATUS HWL_OTP_ACCESS_FAILED = 0xC86A1009;
constexpr HWL_STATUS HWL_SFP_EEPROM_ACCESS_FAILED = 0xC86A100A;
constexpr HWL_STATUS HWL_CURRENT_PHY_MODE_IS_NOT_SUPPORTED = 0xC86A100D;
constexpr HWL_STATUS HWL_ADAPTER_HANDLE_IS_INVALID = 0xC86A2001;
constexpr HWL_STATUS HWL_ADAPTER_INITIALIZATION_FAILED = 0xC86A2002;
constexpr HWL_STATUS HWL_ADAPTER_START_REQUIRED_FOR_THIS_OPERATION = 0xC86A2003;
constexpr HWL_STATUS HWL_ADAPTER_RESET_FAILED = 0xC86A2005;
constexpr HWL_STATUS HWL_INVALID_MAC_REGISTER = 0xC86A2006;
constexpr HWL_STATUS HWL_ADAPTER_HAS_NO_LINK = 0xC86A2008;
constexpr HWL_STATUS HWL_EEPROM_INDEX_IS_BAD_OR_OUT_OF_RANGE = 0xC86A200A;
constexpr HWL_STATUS HWL_EEPROM_IMAGE_IS_BAD = 0xC86A200B;
constexpr HWL_STATUS HWL_EEPROM_WRITE_FAILURE = 0xC86A200C;
constexpr HWL_STATUS HWL_FLASH_DOES_NOT_EXIST = 0xC86A200D;
constexpr HWL_STATUS HWL_FLASH_INDEX_IS_BAD_OR_OUR_OF_RANGE = 0xC86A200F;
constexpr HWL_STATUS HWL_FLASH_IMAGE_IS_BAD = 0xC86A2010;
constexpr HWL_STATUS HWL_FLASH_READ_FAILED = 0xC86A2011;
constexpr HWL_STATUS HWL_FLASH_WRITE_FAILED = 0xC86A2011;
constexpr HWL_STATUS HWL_RESOURCE_ALLOCATION_FAILED = 0xC86A2013;
constexpr HWL_STATUS HWL_RESOURCE_IS_UNAVAILABLE = 0xC86A2014;
constexpr HWL_STATUS HWL_CONNECTION_TO_DRIVER_FAILED = 0xC86A2015;
constexpr HWL_STATUS HWL_INVALID_DRIVER_HANDLE = 0xC86A2016;
constexpr HWL_STATUS HWL_IOCTL_TO_DRIVER_FAILED = 0xC86A2017;
constexpr HWL_STATUS HWL_HARDWARE_FAILURE = 0xC86A2019;
constexpr HWL_STATUS HWL_ADAPTER_IS_ALREADY_IN_USE = 0xC86A201A;
constexpr HWL_STATUS HWL_EEPROM_SIZE_IS_INCORRECT = 0xC86A201B;
constexpr HWL_STATUS HWL_HOST_INTERFACE_COMMAND_FAILURE = 0xC86A201C;
constexpr HWL_STATUS HWL_WRITING_OF_EEPROM_SIZE_FAILED = 0xC86A201D;
constexpr HWL_STATUS HWL_MODULE_DOES_NOT_CONTAIN_VALIDITY_SIGNATURE = 0xC86A201E;
constexpr HWL_STATUS HWL_THIS_MODULE_DOES_NOT_SUPPORT_THIS_DEVICE = 0xC86A201F;
constexpr HWL_STATUS HWL_THE_PACKET_SIZE_IS_TOO_LARGE_FOR_THIS_ADAPTER = 0xC86A2022;
constexpr HWL_STATUS HWL_NO_RECEIVE_IS_PENDING = 0xC86A2023;
constexpr HWL_STATUS HWL_TRANSMIT_PACKET_TIMED_OUT = 0xC86A2024;
constexpr HWL_STATUS HWL_FLASH_COULD_NOT_BE_ERASED = 0xC86A2025;
constexpr HWL_STATUS HWL_THE_ADAPTER_DOES_NOT_SUPPORT_THIS_FEATURE = 0xC86A2026;
constexpr HWL_STATUS HWL_HEAD_WRITEBACK_FAILED = 0xC86A2027;
constexpr HWL_STATUS HWL_FAILED_TO_READ_EEPROM_OR_EEPROM_IMAGE = 0xC86A2029;
constexpr HWL_STATUS HWL_FAILED_TO_CALCULATE_MANAGEABILITY_CRC = 0xC86A202A;
constexpr HWL_STATUS HWL_ASF1_CRC_VALIDATION_FAILED = 0xC86A202B;
constexpr HWL_STATUS HWL_ASF2_CHECKSUM_VALIDATION_FAILED = 0xC86A202C;
constexpr HWL_STATUS HWL_FAILED_TO_CALCULATE_MANAGEABILITY_CRC_202D = 0xC86A202D;
constexpr HWL_STATUS HWL_FAILED_TO_CALCULATE_FIRMWARE_CRC = 0xC86A202D;
constexpr HWL_STATUS HWL_RESOURCE_ALLOCATION_SUCCEEDED_BUT_ALLOCATED_LESS_THAN_REQUESTED = 0xC86A202E;
constexpr HWL_STATUS HWL_THE_REGISTER_TEST_FOR_SOME_VALUE_FAILED = 0xC86A202F;
constexpr HWL_STATUS HWL_NO_TIMESTAMP_FOUND = 0xC86A2030;
constexpr HWL_STATUS HWL_FLASH_IS_NOT_MAPPED_IN_THE_MEMORY_BAR = 0xC86A2031;
constexpr HWL_STATUS HWL_HMC_IS_NOT_INITIALIZED = 0xC86A2032;
constexpr HWL_STATUS HWL_REQUESTED_HMC_PAGE_IS_NOT_ALLOCATED = 0xC86A2033;
constexpr HWL_STATUS HWL_REQUESTED_HMC_PAGE_IS_NOT_MARKED_VALID = 0xC86A2034;
constexpr HWL_STATUS HWL_FLASH_REGION_PROTECTED = 0xC86A2035;
constexpr HWL_STATUS HWL_FLASH_REGION_EMPTY = 0xC86A2036;
constexpr HWL_STATUS HWL_CANNOT_MERGE_EEPROM_IMAGES = 0xC86A2037;
constexpr HWL_STATUS HWL_POINTERS_IN_SHADOW_RAM_ARE_CORRUPTED = 0xC86A2038;
constexpr HWL_STATUS HWL_FLASH_IMAGE_AUTHENTICATION_FAILED = 0xC86A2039;
constexpr HWL_STATUS HWL_CURRENT_FIRMWARE_AUTHENTICATION_FAILED_TRY_PERFORMING_FULL_POWER_CYCLE = 0xC86A203A;
constexpr HWL_STATUS HWL_FIRMWARE_AUTHENTICATION_TIMEOUT = 0xC86A203B;
constexpr HWL_STATUS HWL_MPHY_READING_FAILED = 0xC86A203C;
constexpr HWL_STATUS HWL_MPHY_WRITING_FAILED = 0xC86A203D;
constexpr HWL_STATUS HWL_ATTEMPT_TO_WRITE_RO_WORD_FAILED = 0xC86A203E;
constexpr HWL_STATUS HWL_FLASH_DEVICE_IS_TOO_SMALL_FOR_THIS_IMAGE = 0xC86A203F;
constexpr HWL_STATUS HWL_ALTRAM_READ_FAILED = 0xC86A2040;
constexpr HWL_STATUS HWL_ALTRAM_WRITE_FAILED = 0xC86A2041;
constexpr HWL_STATUS HWL_INVALID_PCI_SLOT = 0xC86A4002;
constexpr HWL_STATUS HWL_NOT_A_VALID_PCI_SLOT = 0xC86A4006;
constexpr HWL_STATUS HWL_PCI_CAPABILITY_NOT_FOUND = 0xC86A4008;
constexpr HWL_STATUS HWL_IO_DRIVER_CALL_FAILED = 0xC86A4009;
constexpr HWL_STATUS HWL_PCI_DEVICE_IN_D3_STATE = 0xC86A4011;
constexpr HWL_STATUS HWL_INITIALIZATION_FAILED = 0xC86A8001;
constexpr HWL_STATUS HWL_IO_FAILURE = 0xC86A8002;
constexpr HWL_STATUS HWL_MEMORY_MAPPING_FAILED = 0xC86A8004;
constexpr HWL_STATUS HWL_ACCESS_DENIED = 0xC86A8009;
constexpr HWL_STATUS HWL_DEBUG_PRINT_FAILED = 0xC86A800B;
constexpr HWL_STATUS HWL_TIMER_CALLBACK_FAILED = 0xC86A800C;
constexpr HWL_STATUS HWL_INCORRECT_OS = 0xC86A800F;
constexpr HWL_STATUS HWL_DEBUG_STACK_SPACE_IS_FULL = 0xC86A8010;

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
