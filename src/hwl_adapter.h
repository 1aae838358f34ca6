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
#include "hwl_txpool.h"

struct HwlAdapter;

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
// One pin of a bypass board's link: its register, its level bit and its
// direction bit.
struct HwlBypassPin {
  std::uint32_t Register;
  std::uint32_t DataMask;
  std::uint32_t DirectionMask;
};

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
  // Set by the 10-gigabit module on a bypass board's second function.
  std::uint8_t Bypass;
  HwlBypassPin BypassPins[3];
  std::uint32_t ModuleArea[8];
  std::uint32_t UserWord;  // the caller's; never read by the library
  std::uint8_t HardwareResetOption;
  // The PCI configuration I/O window to the device's registers.
  std::uint32_t PciIoAddressRegister;  // dword index; 0 while not set up
  std::uint32_t PciIoDataRegister;
  std::uint32_t PciIoEnableBit;
  HWL_SPIN_LOCK PciIoLock;
  // The register window's bytes: an offset whose dword leaves it is refused.
  std::uint32_t PciIoWindowBytes;
  std::uint32_t ModuleArea2[8];
  void** ExtensionTable;  // HWL_EXTENSION_COUNT operation addresses
};
constexpr std::uint32_t HWL_EXTENSION_COUNT = 20;

// The generic EEPROM block: the two entries of the extension table a module
// may fill, a getter and a setter of the 32-bit NVM image identifier. The
// library never calls through them.
constexpr std::uint32_t HWL_EXTENSION_GET_NVM_IMAGE_ID = 18;
constexpr std::uint32_t HWL_EXTENSION_SET_NVM_IMAGE_ID = 19;
using HwlGetNvmImageIdOperation = HWL_STATUS (*)(HwlAdapter* adapter, std::uint32_t* id);
using HwlSetNvmImageIdOperation = HWL_STATUS (*)(HwlAdapter* adapter, std::uint32_t id);
// Stores both entries; a record without its table (a filler tried on a bare
// record) is left as it is.
inline void HwlStoreNvmImageIdOperations(HwlAdapter* adapter, HwlGetNvmImageIdOperation get,
                                         HwlSetNvmImageIdOperation set) {
  if (adapter->ExtensionTable == nullptr) return;
  adapter->ExtensionTable[HWL_EXTENSION_GET_NVM_IMAGE_ID] = reinterpret_cast<void*>(get);
  adapter->ExtensionTable[HWL_EXTENSION_SET_NVM_IMAGE_ID] = reinterpret_cast<void*>(set);
}

// ---- handle table ----------------------------------------------------------------
constexpr std::uint32_t HWL_MAX_ADAPTERS = 128;

// The process-wide table of live records.
extern HwlAdapter* HwlAdapterHandleTable[HWL_MAX_ADAPTERS];

[[nodiscard]] HWL_STATUS _HwlAllocateAdapterHandle(const HWL_DEVICE_LOCATION* location, HwlAdapter** handle);
// The entry that validated last, compared before the table is walked:
// callers mostly drive one adapter. A hit is a table match, so the answer
// is the walk's for every handle.
extern std::atomic<std::uint32_t> gHwlLastValidEntry;
// Never inlined: inside an entry point the loop would make it too big to be
// inlined in turn and make it save registers on every call, hit or miss.
[[gnu::cold, gnu::noinline]] bool _HwlWalkAdapterHandleTable(const HwlAdapter* handle);
// The hit alone: a load of the cached entry, a load of its table slot and a
// compare, in the caller's own file whatever the optimiser inlines.
inline bool HwlIsCachedAdapterHandle(const HwlAdapter* handle) {
  return handle != nullptr && HwlAdapterHandleTable[gHwlLastValidEntry.load(std::memory_order_relaxed)] == handle;
}
// The file and line are the caller's, for nothing but its own reading.
inline bool HwlIsAdapterHandleValid(const HwlAdapter* handle, const char*, std::uint32_t) {
  return handle != nullptr && (HwlAdapterHandleTable[gHwlLastValidEntry.load(std::memory_order_relaxed)] == handle ||
                               _HwlWalkAdapterHandleTable(handle));
}
void _HwlClearAdapterOperations(HwlAdapter* handle);
// Frees the record and its extension table and clears its entry.
void _HwlFreeAdapterHandle(HwlAdapter* handle);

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

// ---- built on the record --------------------------------------------------------------
#include "hwl_defaults.h"  // generic defaults modules store, adapter utilities
