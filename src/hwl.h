// The hardware access library: the one header a caller includes. It declares
// what a caller may use: the status words with every code named, the records
// a caller fills or reads, the core services, and the adapters' generic
// device API (listed in hwl_operations.def). An adapter handle is opaque; the
// library's internals are in hwl_internal.h, which callers never include. A
// caller links `hwl`.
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

// ---- text outputs -------------------------------------------------------------
// The least room a caller gives an operation that fills a text, terminator
// included.
constexpr std::uint32_t HWL_FIRMWARE_VERSION_TEXT_SIZE = 32;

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

// The whole `*length` bytes or nothing: a shorter mapping is given back and
// answers HWL_MEMORY_MAPPING_FAILED; `*address` is null on every failure.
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

// ---- PCI functions: records, locations and enumeration ---------------------------
// A 256-byte type-0 configuration header image, little-endian.
struct PCI_DEVICE {
  std::uint8_t bytes[256];
};
static_assert(sizeof(PCI_DEVICE) == 256);

constexpr std::uint32_t HWL_RESOURCE_NONE = 0;
constexpr std::uint32_t HWL_RESOURCE_PORTS = 1;
constexpr std::uint32_t HWL_RESOURCE_MEMORY = 2;
constexpr std::uint32_t HWL_MAX_RESOURCES = 6;
constexpr std::uint32_t HWL_DEVICE_MARKER = 0xA55A5AA5u;

#pragma pack(push, 1)
struct HWL_RESOURCE {
  std::uint32_t type;  // HWL_RESOURCE_PORTS, HWL_RESOURCE_MEMORY or none
  std::uint64_t address;
};

// What the library knows of one function; byte-packed.
struct HWL_DEVICE {
  std::uint32_t marker;  // HWL_DEVICE_MARKER in a valid record
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint16_t subsystem_id;
  std::uint16_t subsystem_vendor_id;
  std::uint8_t revision_id;
  std::uint32_t base_class;  // the class code byte in the low 8 bits
  std::uint8_t sub_class;
  std::uint32_t resource_count;
  HWL_RESOURCE resources[HWL_MAX_RESOURCES];
  std::uint8_t interrupt_valid;
  std::uint32_t interrupt_line;
  std::uint32_t interrupt_vector;
  std::uint32_t interrupt_level;
  std::uint32_t interrupt_affinity;
  std::uint32_t reserved[3];
  HWL_DEVICE_LOCATION location;
  std::uint8_t resources_from_allocation;
};
#pragma pack(pop)
static_assert(sizeof(HWL_RESOURCE) == 12);
static_assert(sizeof(HWL_DEVICE) == 388);
// The packed address's fields.
constexpr std::uint32_t HwlLocationBus(std::uint32_t packed) { return packed & 0xFF; }
constexpr std::uint32_t HwlLocationDevice(std::uint32_t packed) { return (packed >> 8) & 0x1F; }
constexpr std::uint32_t HwlLocationFunction(std::uint32_t packed) { return (packed >> 13) & 0x7; }
constexpr std::uint32_t HwlLocationSegment(std::uint32_t packed) { return packed >> 24; }

// 0 and the override's ID when the table holds an entry for the function;
// 1 for a null pointer; 0xC86A4006 when there is none.
[[nodiscard]] HWL_STATUS HwlGetDeviceIdOverride(const HWL_DEVICE_LOCATION* location, std::uint16_t* device_id);
// Presents the function under `device_id` from now on; a record given
// (HWL_DEVICE, known by its marker, or else PCI_DEVICE) gets the ID too.
// 1 for a null location or ID 0; 0xC86A0002 when all 128 entries hold
// other functions.
[[nodiscard]] HWL_STATUS HwlSetDeviceIdOverride(const HWL_DEVICE_LOCATION* location, std::uint16_t device_id,
                                                void* record);
// Number of PCI functions the system lists; 0 when the enumeration fails.
std::uint32_t HwlGetDeviceCount();
// The system's locations (array or null; count: capacity in, number out).
[[nodiscard]] HWL_STATUS HwlGetDeviceLocations(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlListDeviceLocations(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
// 0xC86A2013 when memory for the function's resource lists cannot be had:
// the record is then left as it was.
[[nodiscard]] HWL_STATUS HwlGetDeviceInformation(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlReadDeviceFromConfigSpace(const HWL_DEVICE_LOCATION* location, HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlGetPciDevice(const HWL_DEVICE* device, PCI_DEVICE* image);
[[nodiscard]] HWL_STATUS HwlDeviceToPciDevice(const HWL_DEVICE* device, PCI_DEVICE* image);
// The address of the n-th (from 0) resource of `type` among the six; 0 when none.
std::uint64_t HwlGetDeviceResource(const HWL_DEVICE* device, std::uint32_t index, std::uint32_t type);
bool HwlIsDeviceValid(const HWL_DEVICE* device);
bool HwlIsOsDeviceLocation(const HWL_DEVICE_LOCATION* location);
// Whether the first eight bytes agree.
bool HwlCompareLocations(const HWL_DEVICE_LOCATION* a, const HWL_DEVICE_LOCATION* b);
// 0xC86A4006 when the system lists no such function.
[[nodiscard]] HWL_STATUS HwlResolveDeviceLocation(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* resolved);
[[nodiscard]] HWL_STATUS HwlFindDeviceLocation(const PCI_DEVICE* image, HWL_DEVICE_LOCATION* location);
[[nodiscard]] HWL_STATUS HwlGetLocationOfDevice(const HWL_DEVICE* device, HWL_DEVICE_LOCATION* location);
// 1 when no listed function has the bus, device and function of `packed`.
[[nodiscard]] HWL_STATUS HwlGetDeviceLocationFromPciExpressSlot(std::uint32_t packed, HWL_DEVICE_LOCATION* location);

// ---- PCI configuration access ----------------------------------------------------
// A byte-enable mask: bit n selects byte n of a dword; a value given with a
// mask carries each byte in its own lane.
constexpr std::uint32_t HWL_PCI_MASK_DWORD = 0xF;
constexpr std::uint32_t HWL_PCI_MASK_LOW_WORD = 0x3;
constexpr std::uint32_t HWL_PCI_MASK_HIGH_WORD = 0xC;

constexpr std::uint8_t HWL_PCI_CAPABILITY_PCIX = 0x07;
constexpr std::uint8_t HWL_PCI_CAPABILITY_EXPRESS = 0x10;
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
[[nodiscard]] HWL_STATUS HwlReadPciConfigDwords(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer,
                                                std::uint32_t count);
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
// Without an array: the count and 0xC86A0002; with one: up to the count's
// low 16 bits of locations, the number stored and 0. A walk that finds
// nothing is tried again, five times in all.
[[nodiscard]] HWL_STATUS HwlScanPciBus(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlScanPciExBus(HWL_DEVICE_LOCATION* locations, std::uint32_t* count);
// Through extended reads: 0 and the capability's offset; 0xC86A4008 when the
// function has none; the status of a failed read.
[[nodiscard]] HWL_STATUS HwlFindPciCapability(const HWL_DEVICE_LOCATION* location, std::uint8_t id,
                                              std::uint32_t* offset);
// In the 256-byte header read through the ports.
bool HwlFindPciCapabilityByPort(const HWL_DEVICE_LOCATION* location, std::uint8_t id, std::uint32_t* offset);
// In a header image whose status register announces a list: the capability's
// first byte within the image, or null.
const std::uint8_t* HwlFindCapabilityInConfigImage(const PCI_DEVICE* image, std::uint8_t id, std::uint32_t* offset);
// 0 when the function has a PCI Express capability.
[[nodiscard]] HWL_STATUS HwlIsPciExpressDevice(const HWL_DEVICE_LOCATION* location);
bool HwlIsPciXDevice(const HWL_DEVICE_LOCATION* location);

// ---- PCI Express bridges and slots -----------------------------------------------
// The first 28 bytes of a PCI Express capability, read and written as one
// range.
#pragma pack(push, 1)
struct HWL_PCIEXP_CAP_REGS {
  std::uint8_t capability_id;
  std::uint8_t next_capability;
  std::uint16_t capabilities;
  std::uint32_t device_capabilities;
  std::uint16_t device_control;  // bits 5-7 Max Payload Size
  std::uint16_t device_status;
  std::uint32_t link_capabilities;
  std::uint16_t link_control;
  std::uint16_t link_status;
  std::uint32_t slot_capabilities;
  std::uint16_t slot_control;
  std::uint16_t slot_status;
};
#pragma pack(pop)
static_assert(sizeof(HWL_PCIEXP_CAP_REGS) == 28);

constexpr std::uint16_t HWL_PCIEXP_MAX_PAYLOAD_MASK = 0x00E0;           // device control
constexpr std::uint32_t HWL_PCIEXP_SLOT_POWER_CONTROLLER = 0x00000002;  // slot capabilities
constexpr std::uint32_t HWL_PCIEXP_SLOT_INDICATOR = 0x00000010;
constexpr std::uint32_t HWL_PCIEXP_SLOT_HOT_PLUG_CAPABLE = 0x00000040;
constexpr std::uint32_t HWL_PCIEXP_SLOT_NUMBER_SHIFT = 19;
constexpr std::uint16_t HWL_PCIEXP_SLOT_HOT_PLUG_INTERRUPT = 0x0020;  // slot control
constexpr std::uint16_t HWL_PCIEXP_SLOT_INDICATOR_MASK = 0x0300;
constexpr std::uint16_t HWL_PCIEXP_SLOT_INDICATOR_BLINK = 0x0200;
constexpr std::uint16_t HWL_PCIEXP_SLOT_INDICATOR_OFF = 0x0300;
constexpr std::uint16_t HWL_PCIEXP_SLOT_POWER_OFF = 0x0400;
constexpr std::uint16_t HWL_PCIEXP_SLOT_PRESENCE = 0x0040;  // slot status
constexpr std::uint32_t HWL_PCIEXP_STORE_ENTRIES = 32;
// The bridge whose secondary bus is the device's bus, among the system's
// functions with a PCI Express capability; 0xC86A4002 when none.
[[nodiscard]] HWL_STATUS HwlFindUpstreamBridge(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* bridge);
// The same by walking buses from the device's down to 0: the bridge's packed
// word (the word's other bits kept); 0xC86A4006 when none.
[[nodiscard]] HWL_STATUS HwlFindVirtualBridgeAssociatedWithTheSlot(const HWL_DEVICE_LOCATION* location,
                                                                   std::uint32_t* bridge);
// The register set of that bridge's PCI Express capability, and where it is.
// Unless `skip_check`, the device must be PCI Express itself.
[[nodiscard]] HWL_STATUS HwlGetPciExpCapRegSetOfVBridge(const HWL_DEVICE_LOCATION* location, std::uint8_t skip_check,
                                                        HWL_PCIEXP_CAP_REGS* registers, std::uint32_t* bridge,
                                                        std::uint32_t* capability);
bool HwlIsCardPresent(const HWL_DEVICE_LOCATION* location);
bool HwlIsHotplugCapable(const HWL_DEVICE_LOCATION* location, HWL_DEVICE_LOCATION* bridge);
// The slot's physical slot number; 0xFFFFFFFF when it cannot be read.
std::uint32_t HwlGetPhysicalSlotNumber(const HWL_DEVICE_LOCATION* location);
// Blinks the slot's indicator for 10 seconds; "Not Implemented" without one.
[[nodiscard]] HWL_STATUS HwlFlashSlotLeds(const HWL_DEVICE_LOCATION* location);
// Powers the hot-plug slot holding the device off, saving the configuration
// of the device and of the functions between it and the slot when asked.
[[nodiscard]] HWL_STATUS HwlPowerOffSlot(const HWL_DEVICE_LOCATION* location, std::uint8_t save);
// Powers it back on and, when asked, restores what power-off saved, the
// last saved first.
[[nodiscard]] HWL_STATUS HwlPowerOnSlot(const HWL_DEVICE_LOCATION* location, std::uint8_t restore);
// Clears the bridge's hot-plug interrupt enable.
[[nodiscard]] HWL_STATUS HwlInitHotPlug(const HWL_DEVICE_LOCATION* bridge);
bool HwlIsMultiFunctionDevice(const HWL_DEVICE_LOCATION* location);
// Lowers the larger of the device's and its bridge's Max Payload Size to
// the smaller.
[[nodiscard]] HWL_STATUS HwlAlignPciExpressMaxPayloadSize(const HWL_DEVICE_LOCATION* location);

// ---- firmware tables in low memory -----------------------------------------------
// Every scan of low memory reads a window of this many bytes from its start.
constexpr std::uint32_t HWL_BIOS_SCAN_WINDOW = 0x20000;
// The root pointer is always searched for from here.
constexpr std::uint64_t HWL_BIOS_SCAN_START = 0xE0000;
constexpr std::uint32_t HWL_SMBIOS_ENTRY_POINT_SIZE = 31;
constexpr std::uint32_t HWL_IBFT_SIZE = 470;
// The address of the first "RSD PTR " at a 16-byte step within the window
// from `start`, or 0.
std::uint64_t HwlFindRsdp(std::uint64_t start);
// The MCFG table's first base address (low 32 bits), found through the
// root pointer searched from `start`, or 0.
std::uint32_t HwlFindMcfgBase(std::uint64_t start);
// The function's address in the memory-mapped configuration window: the
// MCFG base | bus << 20 | device << 15 | function << 12 (the packed word of
// the location is used); 0xC86A1002 when there is no MCFG table. The base is
// searched for once per process.
[[nodiscard]] HWL_STATUS HwlGetPciExConfigAddress(const HWL_DEVICE_LOCATION* location, std::uint32_t* address);
// 0; 0xC86A1001 without a root pointer; 0xC86A1002 without the table.
[[nodiscard]] HWL_STATUS HwlCheckMcfgTable();
[[nodiscard]] HWL_STATUS HwlCheckAsfTable();
// The physical address of the ASF! table (its length to `length` when given),
// or 0.
std::uint64_t HwlFindAsfTable(std::uint32_t* length, std::uint64_t start);
// The physical address of "_SM_" in 0xE0000-0xFFFFF, or 0.
std::uint64_t HwlFindSmbiosEntryPoint();
// The 31-byte entry point into `entry_point`, and the structure table into
// `table` when `length` says it fits; `*length` gets the table's length.
// A length pointer alone is a size query (0xC86A0002 "Not enough space").
[[nodiscard]] HWL_STATUS HwlReadSmbiosTable(std::uint8_t* entry_point, void* table, std::uint32_t* length);
// Within the window mapped at `window` (the mapping of 0xE0000): the mapped
// address of the first valid "$PIR" table that lies whole in the window, or 0.
HWL_DEVICE_ADDRESS HwlFindIrqRoutingTable(HWL_DEVICE_ADDRESS window);
// The routing table into `buffer` when `*length` holds it; `*length` gets
// the table's size.
[[nodiscard]] HWL_STATUS HwlReadIrqRoutingTable(void* buffer, std::uint32_t* length);
// The physical address of the iBFT in 0xA0000-0xFFFFF, or 0.
std::uint64_t HwlFindIbft();
// The physical address of an iBFT whose OEM ID starts with "ARVAN" that lies
// whole within `length` bytes from `start`, or 0.
std::uint64_t HwlFindIbftInRange(std::uint64_t start, std::uint32_t length);
// Whether the location's bus, device and function are those of NIC 1 or
// NIC 2 in the iBFT.
bool HwlIsIscsiBootAdapter(const HWL_DEVICE_LOCATION* location);

// ---- driver requests for callers -------------------------------------------------
// Function 1: the number of PCI functions (0 when unanswered); 1 for a null count.
[[nodiscard]] HWL_STATUS HwlIoctlGetPciDeviceCount(std::uint16_t* count);
// Function 2: up to `capacity` locations into the caller's array when the
// driver answers status 0.
[[nodiscard]] HWL_STATUS HwlIoctlEnumeratePciDevices(HWL_DEVICE_LOCATION* locations, std::uint16_t capacity);
// Function 3: the 256-byte configuration header, copied on status 0.
[[nodiscard]] HWL_STATUS HwlIoctlReadPciConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint32_t argument,
                                                    std::uint8_t header[256]);

// ---- adapters --------------------------------------------------------------------
// The handle a caller holds; the library alone reads what it points to.
struct HwlAdapter;

// Called with the percentage done.
using HwlProgressCallback = void (*)(std::uint8_t percent);

// Speed/duplex bits of the masks below.
constexpr std::uint32_t HWL_SPEED_10_HALF = 0x01;
constexpr std::uint32_t HWL_SPEED_10_FULL = 0x02;
constexpr std::uint32_t HWL_SPEED_100_HALF = 0x04;
constexpr std::uint32_t HWL_SPEED_100_FULL = 0x08;
constexpr std::uint32_t HWL_SPEED_1000_HALF = 0x10;
constexpr std::uint32_t HWL_SPEED_1000_FULL = 0x20;
constexpr std::uint32_t HWL_SPEED_10G_FULL = 0x80;
constexpr std::uint32_t HWL_UNKNOWN = 0xFFFF;  // the module cannot tell

// What the next link reset applies.
struct HwlLinkSettings {
  std::uint32_t Size;  // 28
  std::uint8_t AutoNegEnabled;
  std::uint32_t AutoNegAdvertisedSpeedDuplex;
  std::uint32_t AutoNegAdvertisedFlowControl;
  std::uint32_t ForcedSpeedDuplex;
  std::uint32_t LoopbackMode;
  std::uint8_t Last;  // copied with the record; a module may give it a meaning
};
static_assert(sizeof(HwlLinkSettings) == 28);

struct HwlLinkState {
  std::uint32_t Size;  // 28
  std::uint8_t LinkEstablished;
  std::uint32_t LinkSpeedDuplex;  // 0 without link
  std::uint32_t LinkFlowControl;
  std::uint8_t MediaPresent;
  std::uint32_t MediaType;
  std::uint32_t LoopbackMode;
};
static_assert(sizeof(HwlLinkState) == 28);

// The decoded hardware information that HwlGetHardwareInfoRecord fills: 40
// bytes at fixed offsets, whatever the compiler's alignment of 64-bit
// members. Each field is a bit range of the raw value reversed over its
// width; which range is the module's.
struct HwlHardwareInfo {
  std::uint8_t Valid = 0;              // 1 when F2 is 6 to 12
  alignas(8) std::uint64_t Value = 0;  // the raw 64-bit value
  std::uint8_t F1 = 0;
  std::uint8_t F2 = 0;
  std::uint8_t F3 = 0;
  std::uint16_t F4 = 0;
  std::uint32_t F5 = 0;
  std::uint8_t F6 = 0;
  std::uint8_t F7 = 0;
  std::uint8_t F7Flag = 0;
  std::uint8_t F8 = 0;
  std::uint8_t F8Flag = 0;
  std::uint8_t F9 = 0;
};
static_assert(sizeof(HwlHardwareInfo) == 40);
static_assert(offsetof(HwlHardwareInfo, Value) == 8 && offsetof(HwlHardwareInfo, F4) == 20 &&
              offsetof(HwlHardwareInfo, F5) == 24 && offsetof(HwlHardwareInfo, F9) == 33);

struct HwlDeviceIds {
  std::uint16_t VendorId;
  std::uint16_t DeviceId;
  std::uint16_t SubsystemVendorId;  // 0xFFFF keeps the image's
  std::uint16_t SubsystemId;        // 0xFFFF keeps the image's
  std::uint8_t RevisionId;          // 0xFF keeps the image's
};

using HwlEventFunction = void (*)(void* context);
struct HwlEventCallback {
  HwlEventFunction Callback;
  void* Context;
};
constexpr std::uint32_t HWL_EVENT_RESET = 0;
constexpr std::uint32_t HWL_EVENT_START = 1;
constexpr std::uint32_t HWL_EVENT_TRANSMIT_UNIT = 2;
constexpr std::uint32_t HWL_EVENT_RECEIVE_UNIT = 3;

// Initialisation flags (bits of InitFlags).
constexpr std::uint32_t HWL_INIT_PCI_IO_WINDOW = 0x00000001;
constexpr std::uint32_t HWL_INIT_IO_RANGE = 0x00000002;
constexpr std::uint32_t HWL_INIT_ALTERNATE_FLASH = 0x00000008;
constexpr std::uint32_t HWL_INIT_MANAGEABILITY = 0x00000010;
constexpr std::uint32_t HWL_INIT_CONFIGURE = 0x01000000;
constexpr std::uint32_t HWL_INIT_PCI_COMMAND = 0x08000000;
constexpr std::uint32_t HWL_INIT_CLAIM = 0x10000000;
constexpr std::uint32_t HWL_INIT_EEPROM = 0x20000000;
constexpr std::uint32_t HWL_INIT_FLASH = 0x40000000;
constexpr std::uint32_t HWL_INIT_TAKE_OVER = 0x80000000;

// Run around a serial-flash command sequence to gain and give back the
// lines; either may be null.
using HwlFlashLinesCallback = HWL_STATUS (*)(HwlAdapter* Adapter);

// One row of the SPI flash part table; a copy lives in the flash record.
struct HwlSpiFlashPart {
  std::uint16_t Id;
  std::uint32_t Size;             // bytes; 0: taken from the identification
  std::uint32_t SmallSectorSize;  // bytes the sector-erase opcode erases
  std::uint32_t BlockSize;        // bytes the block-erase opcode erases
  const char* Name;
  std::uint32_t ProgramMethod;
  std::uint8_t ChipEraseOpcode;
  std::uint8_t SectorEraseOpcode;
  std::uint8_t BlockEraseOpcode;
  std::uint8_t ReadOpcode;
  std::uint8_t ProgramOpcode;
  std::uint16_t WriteEnableOpcodes;  // low byte write enable, high byte status-register enable
  std::uint8_t UnprotectAtIdentification;
};

// The adapter's flash description. Callers receive a copy of the whole
// record, so the order and widths of its fields are part of the API.
struct HwlFlashInfo {
  std::uint16_t FlashId;  // 0x0000, 0x9090, 0x9292, 0xE700 and 0xFFFF: no flash
  std::uint32_t FlashSize;
  std::uint32_t SerialFlashSize;
  std::uint32_t ModuleWord;
  std::uint64_t WindowPhysical;
  HWL_DEVICE_ADDRESS WindowVirtual;  // 0 while the flash is not mapped
  std::uint32_t ModuleWords[3];
  std::uint32_t SpiControlRegister;
  std::uint32_t SpiClockMask;
  std::uint32_t SpiSelectMask;
  std::uint32_t SpiDataRegister;
  std::uint32_t SpiDataOutMask;
  std::uint32_t SpiDataInMask;
  std::uint8_t SpiDataInShift;
  HwlFlashLinesCallback Acquire;
  HwlFlashLinesCallback Release;
  std::uint32_t FlswControlRegister;
  std::uint32_t FlswDataRegister;
  std::uint32_t FlswCountRegister;
  HwlSpiFlashPart Part;
  std::uint8_t SerialIdentified;
  std::uint8_t ReadOwnership;   // held: ownership of any kind but 1
  std::uint8_t WriteOwnership;  // held: ownership of kind 1
  std::uint8_t Reserved;
};
static_assert(sizeof(HwlSpiFlashPart) == 36);
static_assert(sizeof(HwlFlashInfo) == 128);
// Rewrites a flash module from a buffer; the module's operation receives a
// reserved 0 between the module number and the buffer.
[[nodiscard]] HWL_STATUS HwlUpdateFlashModule(HwlAdapter* Adapter, std::uint32_t Module, void* Buffer,
                                              std::uint32_t Length);

// What the EEPROM family keeps about an adapter's EEPROM: the size in words
// first.
struct HwlEepromInfo {
  std::uint32_t Words;       // size in 16-bit words; 0 when none or not yet known
  std::uint32_t Kind;        // 0 Microwire, 1 SPI, 2 NVM held in flash, 3 none
  std::uint16_t AddressBits;  // of a serial EEPROM: 6, 8 or 16
  std::uint8_t Present;       // 1 once an NVM was found
  std::uint8_t Detected;      // 1 once detection ran
  std::uint16_t PageSize;     // SPI page, bytes
  std::uint8_t KindDetermined;  // 1 once the kind was searched by trial
};
static_assert(sizeof(HwlEepromInfo) == 16);

// The OTP geometry the adapter's module sets.
struct HwlOtpGeometry {
  std::uint8_t AccessUnitSizeInBytes;
  std::uint16_t SizeInAccessUnits;
  std::uint8_t AccessUnitsPerLockBit;
  std::uint32_t OneBitWriteTimeoutUs;
};
// Copies the geometry when the adapter has an OTP; out is left as it was
// otherwise.
[[nodiscard]] HWL_STATUS HwlGetOtpInfoStructure(HwlAdapter* Adapter, HwlOtpGeometry* Geometry);

std::uint32_t HwlGetMacType(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS HwlGetInitFlags(HwlAdapter* handle, std::uint32_t* flags);
void* HwlGetModuleContext(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS HwlGetDeviceIds(HwlAdapter* handle, HwlDeviceIds* ids);
[[nodiscard]] HWL_STATUS HwlGetDeviceLocation(HwlAdapter* handle, HWL_DEVICE_LOCATION* location);
HwlEepromInfo* HwlGetEepromInfo(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS HwlSetResetDelay(HwlAdapter* handle, std::uint32_t milliseconds);
std::uint32_t HwlGetResourceCalculationMethod(HwlAdapter* handle, std::uint8_t transmit);
void HwlSetHardwareResetOption(HwlAdapter* handle, std::uint8_t value);
void HwlSetAdapterUserWord(HwlAdapter* handle, std::uint32_t value);
std::uint32_t HwlGetAdapterUserWord(HwlAdapter* handle);

// ---- opening and closing -------------------------------------------------------
// `device`: null, an HWL_DEVICE (known by its marker) or a PCI_DEVICE image.
[[nodiscard]] HWL_STATUS HwlInitializeAdapter(HWL_DEVICE_LOCATION location, void* device, HwlAdapter** handle,
                                              std::uint32_t init_flags);
// HwlReleaseAdapter, HwlStartAdapter, HwlStopAdapter, HwlResetAdapter and
// HwlResetPhy are the table's slots 1 to 5 (below).
[[nodiscard]] HWL_STATUS HwlRegisterEventCallback(HwlAdapter* handle, HwlEventFunction callback, std::uint32_t type,
                                                  void* context);
[[nodiscard]] HWL_STATUS HwlUnregisterEventCallback(HwlAdapter* handle, std::uint32_t type);
[[nodiscard]] HWL_STATUS HwlMarkAdapterInUse(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS HwlInitializeInterrupts(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS HwlUninitializeInterrupts(HwlAdapter* handle);
bool HwlHasInterruptOccurred(HwlAdapter* handle);
HWL_DEVICE_ADDRESS HwlAllocateDeviceDmaMemory(HwlAdapter* handle, std::uint32_t bytes, std::uint32_t alignment,
                                              std::uint64_t* physical, const char* file, std::uint32_t line);
void HwlFreeDeviceDmaMemory(HwlAdapter* handle, HWL_DEVICE_ADDRESS address, const char* file, std::uint32_t line);
[[nodiscard]] HWL_STATUS HwlUpdatePciCommandRegister(const HWL_DEVICE_LOCATION* location, std::uint8_t enable_io);
[[nodiscard]] HWL_STATUS HwlOverrideDeviceIds(PCI_DEVICE* image, const HwlDeviceIds* ids);
bool HwlIsDriverUnavailable();

// ---- the generic device API ------------------------------------------------------
// The generated and hand-written entry points of the table's slots.
#define HWL_DECLARE_GEN(Name, Result, Parameters) [[nodiscard]] Result Hwl##Name Parameters;
#define HWL_DECLARE_OWN(Name, Result, Parameters) [[nodiscard]] Result Hwl##Name Parameters;
#define HWL_DECLARE_QUEUE(Name, Result, Parameters) [[nodiscard]] Result Hwl##Name##OnQueue Parameters;
#define HWL_DECLARE_SPLIT(Name, Result, Parameters)
#define HWL_DECLARE_FAMILY(Name, Result, Parameters)
#define HWL_DECLARE_NONE(Name, Result, Parameters)
#define HWL_OPERATION(Slot, Name, Result, Parameters, Arguments, Form, Invalid, Check, CheckAnswer, Empty, \
                      FilledBy)                                                                            \
  HWL_DECLARE_##Form(Name, Result, Parameters)
#include "hwl_operations.def"
#undef HWL_OPERATION
#undef HWL_DECLARE_GEN
#undef HWL_DECLARE_OWN
#undef HWL_DECLARE_QUEUE
#undef HWL_DECLARE_SPLIT
#undef HWL_DECLARE_FAMILY
#undef HWL_DECLARE_NONE

// The current-queue forms. A wait's `timeout` counts polls of the
// completion, a microsecond apart; 0 asks for 500.
[[nodiscard]] HWL_STATUS HwlTransmitData(HwlAdapter* handle, void* packet, std::uint32_t length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlTransmitDataAndWait(HwlAdapter* handle, void* packet, std::uint32_t length,
                                                std::uint32_t timeout, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlTransmitDescriptor(HwlAdapter* handle, void* descriptor);
[[nodiscard]] HWL_STATUS HwlReceiveData(HwlAdapter* handle, void* buffer, std::uint32_t* length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlReceiveDataAndDescriptor(HwlAdapter* handle, void* buffer, std::uint32_t* length,
                                                     std::uint32_t* flags, void* descriptor);
[[nodiscard]] HWL_STATUS HwlGetTransmitResourceCount(HwlAdapter* handle, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlGetReceiveResourceCount(HwlAdapter* handle, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlTransmitDataAndDescriptor(HwlAdapter* handle, void* packet, std::uint32_t length,
                                                      std::uint32_t* flags, void* descriptor);
// The two entry points of slot 89: update flag 1 and 0.
[[nodiscard]] HWL_STATUS HwlUpdateManageabilityCrcs(HwlAdapter* handle, std::uint16_t* image, std::uint32_t size);
[[nodiscard]] HWL_STATUS HwlValidateManageabilityCrcs(HwlAdapter* handle, std::uint16_t* image, std::uint32_t size);
[[nodiscard]] HWL_STATUS HwlUpdateEepromChecksums(HwlAdapter* handle);
// Bits 31-16 of the PHY identifier.
[[nodiscard]] HWL_STATUS HwlGetPhyIdHigh(HwlAdapter* handle, std::uint16_t* id);

// ---- texts written without a length: the least buffer each needs, terminator included
constexpr std::uint32_t HWL_EEPROM_VERSION_TEXT_SIZE = 10;  // HwlGetEepromVersionString
constexpr std::uint32_t HWL_INVM_VERSION_TEXT_SIZE = 10;    // HwlGetInvmVersionString

// ---- modules and names -----------------------------------------------------------
bool HwlFindModuleForDevice(const HWL_DEVICE_LOCATION* location, std::uint32_t* slot);
bool HwlFindValidModuleForDevice(const HWL_DEVICE_LOCATION* location);
bool HwlIsDeviceSupported(const HWL_DEVICE_LOCATION* location);
std::int32_t HwlGetModuleNumberForLocation(const HWL_DEVICE_LOCATION* location);
bool HwlIsDeviceRecordSupported(const PCI_DEVICE* image);
bool HwlIsListedDeviceId(const PCI_DEVICE* image);

[[nodiscard]] HWL_STATUS HwlGetDeviceNameForLocation(const HWL_DEVICE_LOCATION* location, char* buffer,
                                                     std::uint32_t* length);
[[nodiscard]] HWL_STATUS HwlGetDeviceNameForDeviceRecord(const HWL_DEVICE* device, char* buffer, std::uint32_t* length);
[[nodiscard]] HWL_STATUS HwlGetAdapterName(HwlAdapter* handle, char* buffer, std::uint32_t* length);
// 0xC86A200D for the identities that mean no flash; else 0 and, when `name` is
// given, the name of the SPI part row for the ID (the generic row for an ID
// no row holds). *name is set to null first.
[[nodiscard]] HWL_STATUS HwlGetFlashPartNameForId(std::uint16_t id, const char** name);
// The SPI part row for a JEDEC identity (manufacturer << 8 | memory type): its
// size, sector and block sizes, name and opcodes. True when a row holds *Id;
// otherwise *Id becomes 0xFDFD and *Part the generic row.
bool _HwlFindSpiFlashPart(std::uint16_t* Id, const HwlSpiFlashPart** Part);
[[nodiscard]] HWL_STATUS HwlGetFlashName(HwlAdapter* handle, char* buffer, std::uint32_t* length);
