// Adapters as the caller sees them: the record behind a handle and the
// table of live handles, opening and closing, start, stop and resets with
// their waits and callbacks, and the operations every adapter shares.
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "hwlioctllib.h"

HwlAdapter* HwlAdapterHandleTable[HWL_MAX_ADAPTERS] = {};

namespace {

constexpr HWL_DEBUG_MASK kOpenTrace = 0x200;
constexpr HWL_DEBUG_MASK kOpenEntryTrace = 0x10200;
constexpr HWL_DEBUG_MASK kResetTrace = 0x10800;
constexpr HWL_DEBUG_MASK kDmaTrace = 0x200000;

constexpr std::uint32_t kPciCommandDword = 1;
constexpr std::uint16_t kCommandIoSpace = 0x1;
constexpr std::uint16_t kCommandMemorySpace = 0x2;
constexpr std::uint16_t kCommandBusMaster = 0x4;

bool IsVirtualFunctionLocation(const HWL_DEVICE_LOCATION& location) {
  return reinterpret_cast<const std::uint8_t*>(&location)[HWL_LOCATION_VF_FLAG_OFFSET] == 1;
}

void SetOpenDefaults(HwlAdapter* adapter, const HWL_DEVICE& device, std::uint32_t init_flags) {
  adapter->ResetDelay = 0;
  adapter->InitFlags = init_flags;
  HwlDebugPrint(kOpenTrace, "InitFlags: 0x%08x\n", init_flags);
  adapter->MacType = 0;
  adapter->RegisterWindow = 0;
  adapter->RegisterWindowPhysical = 0;
  adapter->IoBase = 0;
  adapter->PciX = 0;
  adapter->HardwareInitialized = 0;
  adapter->OsRecord = nullptr;
  std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
  adapter->VendorId = device.vendor_id;
  adapter->DeviceId = device.device_id;
  adapter->SubsystemVendorId = device.subsystem_vendor_id;
  adapter->SubsystemId = device.subsystem_id;
  adapter->RevisionId = device.revision_id;
  adapter->LinkSettings = {sizeof(HwlLinkSettings), 0, HWL_UNKNOWN, 0, HWL_UNKNOWN, HWL_UNKNOWN, 0};
  _HwlClearAdapterOperations(adapter);
}

}  // namespace

// ---- the handle table ---------------------------------------------------------------
HWL_STATUS _HwlAllocateAdapterHandle(const HWL_DEVICE_LOCATION* location, HwlAdapter** handle) {
  *handle = nullptr;
  std::uint32_t entry = 0;
  while (entry < HWL_MAX_ADAPTERS && HwlAdapterHandleTable[entry] != nullptr) ++entry;
  if (entry == HWL_MAX_ADAPTERS) return HwlStatus(kHwlAdapterInitializationFailed);

  auto* adapter = static_cast<HwlAdapter*>(HwlAllocateMemory(sizeof(HwlAdapter), __FILE__, __LINE__));
  auto** extension =
      static_cast<void**>(HwlAllocateMemory(HWL_EXTENSION_COUNT * sizeof(void*), __FILE__, __LINE__));
  if (adapter == nullptr || extension == nullptr) {
    // No half-built entry: the open fails as a full table does.
    HwlFreeMemory(extension, __FILE__, __LINE__);
    HwlFreeMemory(adapter, __FILE__, __LINE__);
    return HwlStatus(kHwlAdapterInitializationFailed);
  }
  std::memset(adapter, 0, sizeof(HwlAdapter));
  std::memset(extension, 0, HWL_EXTENSION_COUNT * sizeof(void*));
  HwlAdapterHandleTable[entry] = adapter;
  adapter->ExtensionTable = extension;
  std::memcpy(&adapter->Location, location, sizeof(HWL_DEVICE_LOCATION));
  *handle = adapter;
  return HWL_SUCCESS;
}

std::atomic<std::uint32_t> gHwlLastValidEntry{0};

bool _HwlWalkAdapterHandleTable(const HwlAdapter* handle) {
  if (handle == nullptr) return false;
  for (std::uint32_t entry = 0; entry < HWL_MAX_ADAPTERS; ++entry) {
    if (HwlAdapterHandleTable[entry] != handle) continue;
    gHwlLastValidEntry.store(entry, std::memory_order_relaxed);
    return true;
  }
  return false;
}

void _HwlClearAdapterOperations(HwlAdapter* handle) { std::memset(&handle->Operations, 0, sizeof(handle->Operations)); }

void _HwlFreeAdapterHandle(HwlAdapter* handle) {
  for (HwlAdapter*& entry : HwlAdapterHandleTable) {
    if (entry != handle) continue;
    HwlFreeMemory(handle->ExtensionTable, __FILE__, __LINE__);
    HwlFreeMemory(handle, __FILE__, __LINE__);
    entry = nullptr;
    return;
  }
}

// ---- accessors ------------------------------------------------------------------------
std::uint32_t HwlGetMacType(HwlAdapter* handle) {
  return HwlIsAdapterHandleValid(handle, __FILE__, __LINE__) ? handle->MacType : 0;
}

HWL_STATUS HwlGetInitFlags(HwlAdapter* handle, std::uint32_t* flags) {
  if (flags == nullptr || !HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HWL_INVALID_PARAMETER;
  *flags = handle->InitFlags;
  return HWL_SUCCESS;
}

void* HwlGetModuleContext(HwlAdapter* handle) {
  return HwlIsAdapterHandleValid(handle, __FILE__, __LINE__) ? handle->ModuleContext : nullptr;
}

HWL_STATUS HwlGetDeviceIds(HwlAdapter* handle, HwlDeviceIds* ids) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (ids == nullptr) return HWL_INVALID_PARAMETER;
  *ids = {handle->VendorId, handle->DeviceId, handle->SubsystemVendorId, handle->SubsystemId, handle->RevisionId};
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetDeviceLocation(HwlAdapter* handle, HWL_DEVICE_LOCATION* location) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  std::memcpy(location, &handle->Location, sizeof(HWL_DEVICE_LOCATION));
  return HWL_SUCCESS;
}

HwlEepromInfo* HwlGetEepromInfo(HwlAdapter* handle) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return nullptr;
  // An empty size operation leaves the size 0, which the caller sees.
  if (handle->EepromInfo.Words == 0) (void)HwlGetEepromSize(handle, &handle->EepromInfo.Words);
  return &handle->EepromInfo;
}

HWL_STATUS HwlSetResetDelay(HwlAdapter* handle, std::uint32_t milliseconds) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HWL_INVALID_PARAMETER;
  handle->ResetDelay = milliseconds;
  return HWL_SUCCESS;
}

std::uint32_t HwlGetResourceCalculationMethod(HwlAdapter* handle, std::uint8_t transmit) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return 0;
  return transmit == 1 ? handle->TxResourceMethod : handle->RxResourceMethod;
}

// These three are checked against the table like every other operation, so
// a stale handle cannot write into freed memory.
void HwlSetHardwareResetOption(HwlAdapter* handle, std::uint8_t value) {
  if (HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) handle->HardwareResetOption = value;
}

void HwlSetAdapterUserWord(HwlAdapter* handle, std::uint32_t value) {
  if (HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) handle->UserWord = value;
}

std::uint32_t HwlGetAdapterUserWord(HwlAdapter* handle) {
  return HwlIsAdapterHandleValid(handle, __FILE__, __LINE__) ? handle->UserWord : 0;
}

// ---- opening and closing ---------------------------------------------------------------
HWL_STATUS HwlInitializeAdapter(HWL_DEVICE_LOCATION location, void* device, HwlAdapter** handle,
                                std::uint32_t init_flags) {
  HwlDebugPrint(kOpenEntryTrace, "Entering HwlInitializeAdapter\n");
  if (handle == nullptr) {
    HwlDebugPrint(kOpenTrace, "Returning early, parameter invalid\n");
    return HWL_INVALID_PARAMETER;
  }
  if ((init_flags & HWL_INIT_TAKE_OVER) != 0 && HwlIsDriverUnavailable()) {
    return HwlStatus(kHwlConnectionToDriverFailed);
  }

  HWL_DEVICE_LOCATION completed = location;
  // A location the system does not list is used as given.
  if (!HwlIsOsDeviceLocation(&location)) (void)HwlResolveDeviceLocation(&location, &completed);

  HWL_DEVICE record{};
  HWL_DEVICE* settled = &record;
  if (device == nullptr) {
    HwlDebugPrint(kOpenTrace, "DeviceInfo was NULL - read device from location.\n");
    // An unread record stays blank; the module test decides on the device.
    (void)HwlGetDeviceInformation(completed, &record);
  } else if (HwlIsDeviceValid(static_cast<HWL_DEVICE*>(device))) {
    HwlDebugPrint(kOpenTrace, "HWL_DEVICE detected\n");
    settled = static_cast<HWL_DEVICE*>(device);
  } else {
    HwlDebugPrint(kOpenTrace, "PCI_DEVICE detected\n");
    (void)HwlGetDeviceInformation(completed, &record);
  }

  if (!HwlIsDeviceSupported(&completed)) {
    HwlDebugPrint(kOpenTrace, "Returning Early. Device is not supported; returns HWL_WRONG_MODULE_FOR_DEVICE\n");
    return HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
  }

  HWL_STATUS status = _HwlAllocateAdapterHandle(&completed, handle);
  if (status == HWL_SUCCESS) {
    HwlAdapter* adapter = *handle;
    SetOpenDefaults(adapter, *settled, init_flags);
    // A virtual function never claims the device from its network driver.
    std::uint32_t flags = init_flags;
    if (IsVirtualFunctionLocation(completed)) flags &= ~HWL_INIT_CLAIM;
    std::memset(&adapter->TransmitBufferPool, 0, sizeof(adapter->TransmitBufferPool));
    HwlInitializeSpinLock(&adapter->TransmitBufferPool.Lock);

    status = _HwlInitializeAdapterOs(completed, settled, adapter, flags);
    if (status != HWL_SUCCESS) return status;

    std::uint32_t slot = 0;
    status = HwlFindModuleForDevice(&completed, &slot)
                 ? _HwlModuleInitializeAdapter(completed, settled, handle, flags, slot)
                 : HwlStatus(kHwlThisModuleDoesNotSupportThisDevice);
  }
  if (status == HWL_SUCCESS) {
    status = _HwlPostInitializeAdapterOs(*handle);
  } else if (*handle != nullptr) {
    // The open's own failure is what the caller hears; the release only tidies up.
    (void)_HwlReleaseAdapterOs(*handle);
    (*handle)->OsRecord = nullptr;  // the release of the handle finds nothing left to free
  }
  HwlDebugPrint(kOpenTrace, "HwlInitializeAdapter returning %x\n", status);
  return status;
}

HWL_STATUS HwlReleaseAdapter(HwlAdapter* Adapter) {
  if (!HwlIsAdapterHandleValid(Adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Adapter->Operations.ReleaseAdapter != nullptr) Adapter->Operations.ReleaseAdapter(Adapter);
  HwlDebugPrint(0x400, "Starting _HwlReleaseAdapterOs\n");
  // Closing succeeds for every valid handle; the parts release what they hold whatever they answer.
  (void)_HwlReleaseAdapterOs(Adapter);
  // What the module left of the transmit buffers and the configuration
  // tables goes with the record.
  (void)_HwlFreeTransmitBuffers(Adapter);
  _HwlFreeConfigurationRecords(Adapter);
  HwlDestroySpinLock(&Adapter->TransmitBufferPool.Lock);
  _HwlFreeAdapterHandle(Adapter);
  return HWL_SUCCESS;
}

// ---- start and resets ---------------------------------------------------------------------
namespace {

void CallEvent(HwlAdapter* adapter, std::uint32_t type, const char* trace) {
  const HwlEventCallback& event = adapter->EventCallbacks[type];
  if (event.Callback == nullptr) return;
  HwlDebugPrint(kResetTrace, "%s", trace);
  event.Callback(event.Context);
}

}  // namespace

HWL_STATUS HwlStartAdapter(HwlAdapter* Adapter) {
  if (!HwlIsAdapterHandleValid(Adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Adapter->Operations.StartAdapter == nullptr) return HwlStatus(kHwlNotImplemented);
  const HWL_STATUS status = Adapter->Operations.StartAdapter(Adapter);
  if (status == HWL_SUCCESS) CallEvent(Adapter, HWL_EVENT_START, "Calling user-registered start event callback.\n");
  return status;
}

HWL_STATUS _HwlNotImplemented() { return HwlStatus(kHwlNotImplemented); }

// The unit switches call back the same way after they succeed.
void _HwlCallUnitEvent(HwlAdapter* adapter, std::uint32_t type) {
  CallEvent(adapter, type, "Calling user-registered start event callback.\n");
}

HWL_STATUS HwlResetAdapter(HwlAdapter* Adapter) {
  HwlDebugPrint(kResetTrace, "Entering HwlResetAdapter\n");
  HWL_STATUS status = HwlStatus(kHwlAdapterHandleIsInvalid);
  // An invalid handle's record is never read, not even for its reset delay.
  if (HwlIsAdapterHandleValid(Adapter, __FILE__, __LINE__)) {
    status = Adapter->Operations.ResetAdapter != nullptr ? Adapter->Operations.ResetAdapter(Adapter)
                                                         : HwlStatus(kHwlNotImplemented);
    if (status == HWL_SUCCESS) {
      CallEvent(Adapter, HWL_EVENT_RESET, "Calling user-registered reset event callback.\n");
    }
    HwlDelayMilliseconds(Adapter->ResetDelay);
  }
  HwlDebugPrint(kResetTrace, "HwlResetAdapter completed\n");
  return status;
}

HWL_STATUS HwlResetPhy(HwlAdapter* Adapter) {
  HwlDebugPrint(kResetTrace, "Entering HwlResetPhy\n");
  if (!HwlIsAdapterHandleValid(Adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Adapter->Operations.ResetPhy == nullptr) return HwlStatus(kHwlNotImplemented);
  const HWL_STATUS status = Adapter->Operations.ResetPhy(Adapter);
  if (status == HWL_SUCCESS) {
    HwlDelayMilliseconds(Adapter->ResetDelay);
    HwlDebugPrint(kResetTrace, "HwlResetPhy completed\n");
  }
  return status;
}

HWL_STATUS HwlRegisterEventCallback(HwlAdapter* handle, HwlEventFunction callback, std::uint32_t type,
                                    void* context) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (callback == nullptr || type > HWL_EVENT_RECEIVE_UNIT) return HWL_INVALID_PARAMETER;
  handle->EventCallbacks[type] = {callback, context};
  return HWL_SUCCESS;
}

HWL_STATUS HwlUnregisterEventCallback(HwlAdapter* handle, std::uint32_t type) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (type > HWL_EVENT_RECEIVE_UNIT) return HWL_INVALID_PARAMETER;
  handle->EventCallbacks[type] = {};
  return HWL_SUCCESS;
}

// ---- the kernel driver's services for an adapter ---------------------------------------------
// Sends the flag that marks the adapter free, as callers have always had it.
HWL_STATUS HwlMarkAdapterInUse(HwlAdapter* handle) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) {
    HwlDebugPrintRaw("Invalid Adapter Handle - Couldnt mark adapter\n");
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  return HwlIoctlMarkAdapterInUse(&handle->Location, 0) ? HWL_SUCCESS : HwlStatus(kHwlAdapterIsAlreadyInUse);
}

HWL_STATUS HwlInitializeInterrupts(HwlAdapter* handle) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HWL_INVALID_PARAMETER;
  return _HwlInitializeInterruptsOs(handle);
}

HWL_STATUS HwlUninitializeInterrupts(HwlAdapter* handle) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HWL_INVALID_PARAMETER;
  return _HwlUninitializeInterruptsOs(handle);
}

bool HwlHasInterruptOccurred(HwlAdapter* handle) {
  return HwlIsAdapterHandleValid(handle, __FILE__, __LINE__) && _HwlHasInterruptOccurredOs(handle);
}

HWL_DEVICE_ADDRESS HwlAllocateDeviceDmaMemory(HwlAdapter* handle, std::uint32_t bytes, std::uint32_t alignment,
                                              std::uint64_t* physical, const char* file, std::uint32_t line) {
  static std::uint32_t last_line = 0;
  if (handle == nullptr) return 0;
  if (line != last_line) {
    HwlDebugPrint(kDmaTrace, "Device DMA memory allocation called from file %s line %d\n", file, line);
    last_line = line;
  }
  std::uint64_t bus = 0;
  const HWL_DEVICE_ADDRESS address = _HwlAllocateDmaMemoryOs(handle, bytes, alignment, &bus);
  if (address == 0) {
    HwlDebugPrint(kDmaTrace, "Allocation failed\n");
  } else {
    HwlDebugPrint(kDmaTrace, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d",
                  static_cast<std::uint32_t>(bus >> 32), static_cast<std::uint32_t>(bus),
                  reinterpret_cast<void*>(address), bytes, alignment);
  }
  if (physical != nullptr) *physical = bus;
  return address;
}

void HwlFreeDeviceDmaMemory(HwlAdapter* handle, HWL_DEVICE_ADDRESS address, const char* file, std::uint32_t line) {
  if (handle == nullptr || address == 0) return;
  HwlDebugPrint(kDmaTrace, "File %s, Line %d, Freeing virtual address %p\n", file, line,
                reinterpret_cast<void*>(address));
  _HwlFreeDmaMemoryOs(handle, address);
}

HWL_STATUS HwlUpdatePciCommandRegister(const HWL_DEVICE_LOCATION* location, std::uint8_t enable_io) {
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t value = 0;
  // Configuration reads and writes through the ports cannot fail for a given location.
  (void)HwlReadPciConfig32Masked(location, kPciCommandDword, HWL_PCI_MASK_LOW_WORD, &value);
  const auto command = static_cast<std::uint16_t>(value);
  auto updated = static_cast<std::uint16_t>(command | kCommandMemorySpace | kCommandBusMaster);
  if (enable_io == 1) updated |= kCommandIoSpace;
  if (updated != command) {
    HwlDebugPrint(0x400200, "Updating PCI command register to %04X.\n", updated);
    (void)HwlWritePciConfig32Masked(location, kPciCommandDword, HWL_PCI_MASK_LOW_WORD, updated);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlOverrideDeviceIds(PCI_DEVICE* image, const HwlDeviceIds* ids) {
  if (image == nullptr || ids == nullptr) return HWL_INVALID_PARAMETER;
  const auto put16 = [image](std::uint32_t offset, std::uint16_t value) {
    if (value == 0xFFFF) return;
    image->bytes[offset] = static_cast<std::uint8_t>(value);
    image->bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put16(0x00, ids->VendorId);
  put16(0x02, ids->DeviceId);
  put16(0x2C, ids->SubsystemVendorId);
  put16(0x2E, ids->SubsystemId);
  if (ids->RevisionId != 0xFF) image->bytes[0x08] = ids->RevisionId;
  return HWL_SUCCESS;
}

bool HwlIsDriverUnavailable() { return _HwlIsDriverUnavailableOs(); }
