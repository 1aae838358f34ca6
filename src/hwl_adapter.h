// Adapters: the record behind an adapter handle, its table of operations,
// the handle table, opening and closing, the module registry, the generic
// device API and device names.
#pragma once

#include <atomic>
#include <cstdint>

#include "hwl.h"
#include "hwl_device.h"
#include "hwl_eeprom.h"
#include "hwl_features.h"
#include "hwl_flash.h"
#include "hwl_txpool.h"

struct HwlAdapter;

// Called with the percentage done.
using HwlProgressCallback = void (*)(std::uint8_t percent);

// ---- records the callers exchange with the library --------------------------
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

// ---- the operation table ------------------------------------------------------
constexpr std::uint32_t HWL_OPERATION_COUNT = 291;

struct HwlAdapterOperations {
#define HWL_OPERATION(Slot, Name, Result, Parameters, Arguments, Form, Invalid, Check, CheckAnswer, Empty, \
                      FilledBy)                                                                            \
  Result(*Name) Parameters;
#include "hwl_operations.def"
#undef HWL_OPERATION
};
static_assert(sizeof(HwlAdapterOperations) == HWL_OPERATION_COUNT * sizeof(void*));

// The slot numbers by name (HWL_SLOT_ReadMacRegister32 == 14).
enum HwlOperationSlot : std::uint32_t {
#define HWL_OPERATION(Slot, Name, Result, Parameters, Arguments, Form, Invalid, Check, CheckAnswer, Empty, \
                      FilledBy)                                                                            \
  HWL_SLOT_##Name = Slot,
#include "hwl_operations.def"
#undef HWL_OPERATION
};

// ---- the adapter record ---------------------------------------------------------
// The record behind a handle; the handle is its address.
struct HwlAdapter {
  std::uint32_t MacType;  // module number in bits 31-16, generation in 15-0
  std::uint8_t HardwareInitialized;
  std::uint8_t Stopped;
  std::uint32_t InitFlags;
  HWL_DEVICE_ADDRESS RegisterWindow;
  std::uint64_t RegisterWindowPhysical;
  HWL_DEVICE_ADDRESS MsixWindow;
  std::uint64_t MsixWindowPhysical;
  std::uint32_t IoBase;
  std::uint8_t AccessUnitSizeInBytes;
  std::uint16_t SizeInAccessUnits;
  std::uint8_t AccessUnitsPerLockBit;
  std::uint32_t OneBitWriteTimeoutUs;
  HwlFlashInfo FlashInfo;
  void* ModuleContext;
  HWL_DEVICE_LOCATION Location;
  std::uint16_t VendorId;
  std::uint16_t DeviceId;
  std::uint16_t SubsystemVendorId;
  std::uint16_t SubsystemId;
  std::uint8_t RevisionId;
  std::uint8_t PciX;
  HwlLinkSettings LinkSettings;
  void* OsRecord;  // OsDeviceDetails
  HwlAdapterOperations Operations;
  HwlEepromInfo EepromInfo;
  std::uint32_t ResetDelay;  // milliseconds
  std::uint32_t ModuleWord;
  HwlEventCallback EventCallbacks[4];
  std::uint32_t MaxPacketSize;
  HwlTransmitBufferPool TransmitBufferPool;
  std::uint32_t TxResourceMethod;
  std::uint32_t RxResourceMethod;
  HwlTxOffloadConfiguration TxOffloadConfiguration;
  std::uint32_t SupportedFeatures;
  std::uint32_t EnabledFeatures;
  std::uint32_t FeatureValue;
  HwlWiresafeConfiguration WiresafeConfiguration;
  HwlIpsecConfiguration IpsecConfiguration;
  HwlTupleFilterConfiguration TupleFilterConfiguration;
  HwlVirtualizationConfiguration VirtualizationConfiguration;
  HwlFlowDirectorConfiguration FlowDirectorConfiguration;
  HwlTimeSyncConfiguration TimeSyncConfiguration;
  std::uint8_t VirtualFunction;
  std::uint32_t VirtualFunctionNumber;
  // Kept by the virtual-function and 10-gigabit modules.
  HWL_DEVICE_LOCATION ParentLocation;
  HwlAdapter* ParentAdapter;
  std::uint32_t VfWrapCounts[4];
  std::uint32_t ReceiveHash;
  std::uint32_t ModuleArea[8];
  std::uint32_t UserWord;  // the caller's; never read by the library
  std::uint8_t HardwareResetOption;
  // The PCI configuration I/O window to the device's registers.
  std::uint32_t PciIoAddressRegister;  // dword index; 0 while not set up
  std::uint32_t PciIoDataRegister;
  std::uint32_t PciIoEnableBit;
  HWL_SPIN_LOCK PciIoLock;
  std::uint32_t ModuleArea2[8];
  void** ExtensionTable;  // HWL_EXTENSION_COUNT operation addresses
};
constexpr std::uint32_t HWL_EXTENSION_COUNT = 20;

// ---- handle table ----------------------------------------------------------------
constexpr std::uint32_t HWL_MAX_ADAPTERS = 128;

// The process-wide table of live records.
extern HwlAdapter* HwlAdapterHandleTable[HWL_MAX_ADAPTERS];

[[nodiscard]] HWL_STATUS _HwlAllocateAdapterHandle(const HWL_DEVICE_LOCATION* location, HwlAdapter** handle);
// The entry that validated last, compared before the table is walked:
// callers mostly drive one adapter. A hit is a table match, so the answer
// is the walk's for every handle.
extern std::atomic<std::uint32_t> gHwlLastValidEntry;
bool _HwlWalkAdapterHandleTable(const HwlAdapter* handle);
// The file and line are the caller's, for nothing but its own reading.
inline bool HwlIsAdapterHandleValid(const HwlAdapter* handle, const char*, std::uint32_t) {
  return handle != nullptr && (HwlAdapterHandleTable[gHwlLastValidEntry.load(std::memory_order_relaxed)] == handle ||
                               _HwlWalkAdapterHandleTable(handle));
}
void _HwlClearAdapterOperations(HwlAdapter* handle);
// Frees the record and its extension table and clears its entry.
void _HwlFreeAdapterHandle(HwlAdapter* handle);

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

// The current-queue forms.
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

// Whether the administration queue arguments hang together: a descriptor
// and its size, and a buffer and its size both given or both absent.
inline bool HwlAdminQueueArgumentsValid(const void* descriptor, std::uint32_t descriptor_size, const void* buffer,
                                        std::uint32_t buffer_size) {
  return descriptor != nullptr && descriptor_size != 0 && (buffer != nullptr) == (buffer_size != 0);
}

// ---- module registry ------------------------------------------------------------
constexpr std::uint32_t HWL_MODULE_COUNT = 10;

// The seven operations of a module slot.
struct HwlModuleDescriptor {
  bool (*IsDeviceSupported)(const HWL_DEVICE_LOCATION* location);
  HWL_STATUS (*InitializeAdapter)(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                  std::uint32_t init_flags);
  HWL_STATUS (*GetDeviceName)(const HWL_DEVICE_LOCATION* location, char* buffer, std::uint32_t* length);
  bool (*IsEnabled)();
  std::uint32_t (*GetValiditySignature)();
  std::uint32_t (*Notify)(std::uint32_t first, std::uint32_t second);
  HWL_STATUS (*GetVirtualDeviceInformation)(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);
};

bool _HwlModuleIsDeviceSupported(const HWL_DEVICE_LOCATION* location, std::uint32_t slot);
[[nodiscard]] HWL_STATUS _HwlModuleInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device,
                                                     HwlAdapter** handle, std::uint32_t init_flags, std::uint32_t slot);
[[nodiscard]] HWL_STATUS _HwlModuleGetDeviceName(const HWL_DEVICE_LOCATION* location, char* buffer,
                                                 std::uint32_t* length, std::uint32_t slot);
bool _HwlModuleIsEnabled(std::uint32_t slot);
std::uint32_t _HwlModuleGetValiditySignature(std::uint32_t slot);
std::uint32_t _HwlNotifyModules(std::uint32_t first, std::uint32_t second);
[[nodiscard]] HWL_STATUS _HwlModuleGetVirtualDeviceInformation(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);

bool HwlFindModuleForDevice(const HWL_DEVICE_LOCATION* location, std::uint32_t* slot);
bool HwlFindValidModuleForDevice(const HWL_DEVICE_LOCATION* location);
bool HwlIsDeviceSupported(const HWL_DEVICE_LOCATION* location);
std::int32_t HwlGetModuleNumberForLocation(const HWL_DEVICE_LOCATION* location);
bool HwlIsDeviceRecordSupported(const PCI_DEVICE* image);
bool HwlIsListedDeviceId(const PCI_DEVICE* image);

// ---- device names ------------------------------------------------------------------
struct HwlDeviceNameEntry {
  std::uint16_t VendorId;
  std::uint16_t DeviceId;
  std::uint16_t SubsystemVendorId;  // 0xFFFF: any
  std::uint16_t SubsystemId;        // 0xFFFF: any
  std::uint8_t RevisionId;          // 0xFF: any
  const char* Name;
  const char* ChipName;
};

// The identity a name is looked up by.
struct HwlDeviceNameKey {
  std::uint16_t VendorId;
  std::uint16_t DeviceId;
  std::uint16_t SubsystemVendorId;
  std::uint16_t SubsystemId;
  std::uint8_t RevisionId;
};

const char* HwlFindDeviceName(const HwlDeviceNameKey* key, std::uint32_t* length, const HwlDeviceNameEntry* table,
                              std::uint32_t rows);
[[nodiscard]] HWL_STATUS HwlGetDeviceNameFromTable(const HWL_DEVICE_LOCATION* location, char* buffer,
                                                   std::uint32_t* length, const HwlDeviceNameEntry* table,
                                                   std::uint32_t rows);
[[nodiscard]] HWL_STATUS HwlGetDeviceNameForLocation(const HWL_DEVICE_LOCATION* location, char* buffer,
                                                     std::uint32_t* length);
[[nodiscard]] HWL_STATUS HwlGetDeviceNameForDeviceRecord(const HWL_DEVICE* device, char* buffer, std::uint32_t* length);
[[nodiscard]] HWL_STATUS HwlGetAdapterName(HwlAdapter* handle, char* buffer, std::uint32_t* length);
// 0xC86A200D for the identities that mean no flash; else 0 and, when `name` is
// given, the name of the SPI part row for the ID (the generic row for an ID
// no row holds). *name is set to null first.
[[nodiscard]] HWL_STATUS HwlGetFlashPartNameForId(std::uint16_t id, const char** name);
[[nodiscard]] HWL_STATUS HwlGetFlashName(HwlAdapter* handle, char* buffer, std::uint32_t* length);

// ---- built on the record --------------------------------------------------------------
#include "hwl_defaults.h"  // generic defaults modules store, adapter utilities
#include "hwl_otp.h"       // the OTP geometry record
