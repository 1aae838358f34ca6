// The open, the operation table as rows, and the small slots.
#include "xge10_i.h"

#include <cstring>

#include "hwl_defaults.h"
#include "hwl_flash_i.h"
#include "hwl_operation_rows_i.h"
#include "hwl_status.h"
#include "xge10_i_devices.h"
#include "xge10_i_eeprom.h"
#include "xge10_i_flash.h"
#include "xge10_i_frames.h"
#include "xge10_i_lifecycle.h"
#include "xge10_i_link.h"
#include "xge10_i_registers.h"
#include "xge10_i_statistics.h"
#include "xge10_i_txrx.h"

namespace {

struct FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
  std::uint32_t flags;  // the filler's InitFlags
};

bool MemoryForms(const FillInputs& in) { return (in.flags & XGE10_INIT_PORT_IO) == 0; }
bool PortForms(const FillInputs& in) { return (in.flags & XGE10_INIT_PORT_IO) != 0; }

constexpr HwlOperationSlot kStoredEmpty[] = {HWL_SLOT_ReadMacRegister16,     HWL_SLOT_ReadMacRegister8,
                                             HWL_SLOT_WriteMacRegister16,    HWL_SLOT_WriteMacRegister8,
                                             HWL_SLOT_GetFlashSize,          HWL_SLOT_GetFlashId,
                                             HWL_SLOT_GetFlashPartName,      HWL_SLOT_UnusedOperation125,
                                             HWL_SLOT_GetRxQueueInfoOnQueue, HWL_SLOT_GetTxQueueInfoOnQueue};

const HwlOperationRow<FillInputs> kRows[] = {
    {.slots = {.InitializeAdapter = _HwlXge10InitializeAdapter,
               .ReleaseAdapter = _HwlXge10ReleaseAdapter,
               .SetRegisterAccessMethod = _HwlXge10SetRegisterAccessMethod,
               .GetRegisterSetAddress = HwlXge10GetRegisterSetAddress,
               .GetIoBaseAddress = _HwlXge10GetIoBaseAddress,
               .GetPhyAddress = _HwlXge10GetPhyAddress,
               .GetPhyId = _HwlXge10GetPhyId,
               .ReadPhyRegister16Ex = _HwlGenericReadPhyRegister16Ex,
               .WritePhyRegister16Ex = _HwlGenericWritePhyRegister16Ex,
               .GetFlowControlPauseTime = _HwlXge10GetFlowControlPauseTime,
               .SetFlowControlPauseTime = _HwlXge10SetFlowControlPauseTime,
               .GetSupportedSpeedDuplex = _HwlXge10GetSupportedSpeedDuplex,
               .HasLinkStateChanged = _HwlXge10HasLinkStateChanged,
               .GetEepromSize = _HwlXge10GetEepromSize,
               .WriteEepromImageToBuffer = _HwlGenericWriteEepromImageToBuffer,
               .EnableFlashWrites = _HwlXge10EnableFlashWrites,
               .DisableFlashWrites = _HwlXge10DisableFlashWrites,
               .GetMediaType = _HwlXge10GetMediaType,
               .FillOperations = _HwlXge10FillAdapterOperations,
               .SetMdioDevice = _HwlXge10SetMdioDevice,
               .GetPacketBufferSize = _HwlXge10GetPacketBufferSize,
               .ReadPacketBuffer32 = _HwlXge10ReadPacketBuffer32,
               .GetPacketBufferRange = _HwlXge10GetPacketBufferRange,
               .GetModuleNumber = _HwlXge10GetModuleNumber,
               .SetStoreBadPackets = _HwlXge10SetStoreBadPackets},
     .empties = kStoredEmpty},
    {.slots = {.AllocateTransmitResources = _HwlXge10AllocateTransmitResources,
               .AllocateReceiveResources = _HwlXge10AllocateReceiveResources,
               .FreeTransmitResources = _HwlXge10FreeTransmitResources,
               .FreeReceiveResources = _HwlXge10FreeReceiveResources,
               .SetTransmitUnit = _HwlXge10SetTransmitUnit,
               .SetReceiveUnit = _HwlXge10SetReceiveUnit,
               .SetInterrupts = _HwlXge10SetInterrupts,
               .TransmitData = _HwlXge10TransmitData,
               .TransmitDataAndWait = _HwlXge10TransmitDataAndWait,
               .TransmitDescriptor = _HwlXge10TransmitDescriptor,
               .ReceiveData = _HwlXge10ReceiveData,
               .ReceiveDataAndDescriptor = _HwlXge10ReceiveDataAndDescriptor,
               .GetTransmitResourceCount = _HwlXge10GetTransmitResourceCount,
               .GetReceiveResourceCount = _HwlXge10GetReceiveResourceCount,
               .TransmitDataAndDescriptor = _HwlXge10TransmitDataAndDescriptor,
               .GetStatistics = _HwlXge10GetStatistics,
               .ResetStatistics = _HwlXge10ResetStatistics,
               .UpdateTotalPacketCounts = _HwlXge10UpdateTotalPacketCounts,
               .GetCrcErrorCount = _HwlXge10GetCrcErrorCount,
               .GetRxQueueInfo = _HwlXge10GetRxQueueInfo,
               .GetTxQueueInfo = _HwlXge10GetTxQueueInfo,
               .GetTxDescriptorCount = _HwlXge10GetTxDescriptorCount,
               .GetRxDescriptorCount = _HwlXge10GetRxDescriptorCount,
               .LoadPackets = _HwlXge10LoadPackets,
               .TransmitLoadedPackets = _HwlXge10TransmitLoadedPackets}},
    // The lifecycle, the link, the EEPROM and the flash.
    {.slots = {.StartAdapter = HwlXge10StartAdapter,
               .StopAdapter = _HwlXge10StopAdapter,
               .ResetAdapter = _HwlXge10ResetAdapter,
               .SetLed = _HwlXge10SetLed,
               .ReadPhyRegister16 = _HwlXge10ReadPhyRegister16,
               .WritePhyRegister16 = _HwlXge10WritePhyRegister16,
               .ResetLink = HwlXge10ResetLink,
               .GetLinkState = HwlXge10GetLinkState,
               .GetLinkSettings = HwlXge10GetLinkSettings,
               .ReadAdapterMacAddress = _HwlXge10ReadAdapterMacAddress,
               .ReadEeprom16 = _HwlXge10ReadEeprom16,
               .WriteEeprom16 = _HwlXge10WriteEeprom16,
               .UpdateEepromChecksum = _HwlXge10UpdateEepromChecksum,
               .CalculateEepromChecksum = _HwlXge10CalculateEepromChecksum,
               .WriteEepromImage = _HwlXge10WriteEepromImage,
               .GetFlashAddress = _HwlXge10GetFlashAddress,
               .ReadFlash32 = _HwlGenericReadFlash32,
               .ReadFlash16 = _HwlGenericReadFlash16,
               .ReadFlash8 = _HwlGenericReadFlash8,
               .WriteFlash32 = _HwlGenericWriteFlash32,
               .WriteFlash16 = _HwlGenericWriteFlash16,
               .WriteFlash8 = _HwlGenericWriteFlash8,
               .EraseFlashImage = _HwlParallelFlashEraseImage,
               .WriteFlashImage = _HwlGenericWriteFlashImage,
               .VerifyFlash = _HwlGenericVerifyFlash}},
    {.when = MemoryForms,
     .slots = {.ReadMacRegister32 = _HwlXge10ReadMacRegister32, .WriteMacRegister32 = _HwlXge10WriteMacRegister32}},
    {.when = PortForms,
     .slots = {.ReadMacRegister32 = _HwlXge10ReadIoRegister32, .WriteMacRegister32 = _HwlXge10WriteIoRegister32}},
};

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

// An open that fails gives back everything it took, context included.
HWL_STATUS FailOpen(HwlAdapter* adapter, HWL_STATUS status) {
  _HwlXge10FreeAdapterResources(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

}  // namespace

HWL_STATUS _HwlXge10FillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags) {
  const FillInputs inputs{adapter, adapter->MacType, init_flags};
  _HwlApplyOperationRows<FillInputs>(kRows, inputs, XGE10_TRACE, adapter->Operations);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t flags =
      kind == 2 ? (type == 1 ? 6u : 4u)
                : (static_cast<std::uint32_t>(kind == 1) << 3 | static_cast<std::uint32_t>(type == 1) << 1);
  return _HwlXge10FillAdapterOperations(adapter, flags);
}

HWL_DEVICE_ADDRESS HwlXge10GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (physical != nullptr) *physical = 0;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}

std::uint32_t _HwlXge10GetIoBaseAddress(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) ? adapter->IoBase : 0;
}

std::int32_t _HwlXge10GetPhyAddress(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return -1;
  return static_cast<std::int32_t>(Xge10Ctx(adapter)->hw.mdio_device_type);
}

HWL_STATUS _HwlXge10SetMdioDevice(HwlAdapter* adapter, std::uint32_t type) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (type != 1 && type != 3 && type != 4) return 1;
  Xge10Ctx(adapter)->hw.mdio_device_type = type;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetPhyId(HwlAdapter* adapter, std::uint32_t* id) {
  if (!ValidHandle(adapter) || id == nullptr) return 1;
  *id = Xge10Ctx(adapter)->hw.module_word;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  if (!ValidHandle(adapter) || mask == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *mask = 128;
  return HWL_SUCCESS;
}

bool _HwlXge10HasLinkStateChanged(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return false;
  return (_HwlXge10Read32(adapter, XGE10_ICR) & 0x4) != 0;
}

HWL_STATUS _HwlXge10GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  *value = _HwlXge10Read32(adapter, XGE10_PAUSE_TIME);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Xge10Ctx(adapter)->hw.fc_pause_time = static_cast<std::uint16_t>(value);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetEepromSize(HwlAdapter*, std::uint32_t* words) {
  if (words == nullptr) return 1;
  *words = 64;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10EnableFlashWrites(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  _HwlXge10Write32(adapter, XGE10_EECD, 0x20);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10DisableFlashWrites(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  _HwlXge10Write32(adapter, XGE10_EECD, 0x10);
  return HWL_SUCCESS;
}

std::uint32_t _HwlXge10GetMediaType(HwlAdapter*) { return 1; }

std::uint32_t _HwlXge10GetPacketBufferSize(HwlAdapter*) { return XGE10_PACKET_BUFFER_BYTES; }

HWL_STATUS _HwlXge10ReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value) {
  // The index is compared, not index x 4, which wraps for huge indexes.
  if (!ValidHandle(adapter) || value == nullptr || index >= XGE10_PACKET_BUFFER_BYTES / 4) return 1;
  const std::uint32_t offset = index * 4;
  const std::uint32_t window = (index & 0x3FF) * 4;
  if (offset < XGE10_TX_PACKET_BUFFER_BYTES) {
    _HwlXge10Write32(adapter, XGE10_RX_PAGE, offset & ~0xFFFu);
    *value = _HwlXge10Read32(adapter, XGE10_RX_WINDOW + window);
  } else {
    _HwlXge10Write32(adapter, XGE10_TX_PAGE, (offset - XGE10_TX_PACKET_BUFFER_BYTES) & ~0xFFFu);
    *value = _HwlXge10Read32(adapter, XGE10_TX_WINDOW + window);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetPacketBufferRange(HwlAdapter*, std::uint32_t transmit, std::uint32_t* start,
                                         std::uint32_t* end) {
  if (start == nullptr || end == nullptr) return 1;
  *start = transmit != 0 ? XGE10_TX_PACKET_BUFFER_BYTES / 4 : 0;
  *end = transmit != 0 ? XGE10_PACKET_BUFFER_BYTES / 4 : XGE10_TX_PACKET_BUFFER_BYTES / 4;
  return HWL_SUCCESS;
}

std::int32_t _HwlXge10GetModuleNumber(HwlAdapter*) { return 2; }

HWL_STATUS _HwlXge10SetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t rctl = _HwlXge10Read32(adapter, XGE10_RCTL);
  _HwlXge10Write32(adapter, XGE10_RCTL, enable == 1 ? rctl | 0x4 : rctl & ~0x4u);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                      std::uint32_t init_flags) {
  HwlDebugPrint(XGE10_TRACE, "Entering _HwlXge10InitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);

  auto* context = static_cast<Xge10Context*>(HwlAllocateMemory(sizeof(Xge10Context), __FILE__, __LINE__));
  if (context == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  adapter->ModuleContext = context;
  _HwlXge10SetAdapterMacType(adapter);

  if ((init_flags & XGE10_INIT_PCI_COMMAND) != 0) {
    (void)HwlUpdatePciCommandRegister(&location, 1);  // answers 0 for a location
  }
  const std::uint64_t physical = HwlGetDeviceResource(device, 0, HWL_RESOURCE_MEMORY);
  const std::uint32_t bytes = XGE10_WINDOW_BYTES;
  HWL_DEVICE_ADDRESS window = 0;
  const bool mapped = physical != 0 && HwlMapPhysicalMemory(&window, physical, &bytes) == HWL_SUCCESS && window != 0;
  adapter->RegisterWindow = mapped ? window : 0;
  adapter->RegisterWindowPhysical = mapped ? physical : 0;
  HwlDebugPrint(XGE10_TRACE, "Hardware physical address: 0x%08x'%08x\n", static_cast<std::uint32_t>(physical >> 32),
                static_cast<std::uint32_t>(physical));
  adapter->IoBase = static_cast<std::uint32_t>(HwlGetDeviceResource(device, 0, HWL_RESOURCE_PORTS));
  HwlDebugPrint(XGE10_TRACE, "Hardware Port I/O address: 0x%04x\n", adapter->IoBase);
  const std::uint64_t flash = HwlGetDeviceResource(device, 1, HWL_RESOURCE_MEMORY);
  adapter->FlashInfo.WindowPhysical = flash;
  HwlDebugPrint(XGE10_TRACE, "Flash physical address: 0x%08x'%08x\n", static_cast<std::uint32_t>(flash >> 32),
                static_cast<std::uint32_t>(flash));
  adapter->InitFlags = init_flags;
  if (!mapped) {
    HwlDebugPrint(XGE10_TRACE, "Register set address is NULL. Cannot continue init\n");
    return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }
  context->hw.hw_addr = window;
  context->hw.adapter = adapter;

  if ((_HwlXge10Read32(adapter, XGE10_STATUS) & XGE10_STATUS_PCIX) != 0) {
    HwlDebugPrint(XGE10_TRACE, "PCI-X mode detected - adapter is in PCI-X mode\n");
    adapter->PciX = 1;
  } else {
    HwlDebugPrint(XGE10_TRACE, "PCI-X mode is not detected - adapter is not in PCI-X mode\n");
  }
  if ((init_flags & XGE10_INIT_PCI_COMMAND) != 0) {
    std::uint32_t dword = 0;
    if (HwlReadPciConfig32(&location, 0x39, &dword) == HWL_SUCCESS && (dword & 0x2E0000) != 0x2E0000) {
      dword = (dword & 0xFF00FFFFu) | 0x2E0000u;
      HwlDebugPrint(XGE10_TRACE, "Setting pci dword 0x39 = 0x%08x\n", dword);
      (void)HwlWritePciConfig32(&location, 0x39, dword);  // the open goes on regardless
    }
  }

  (void)_HwlXge10FillAdapterOperations(adapter, init_flags);  // always 0
  _HwlXge10SetDefaultLinkSettings(adapter);
  context->hw.adapter_stopped = 1;
  context->hw.fc_type = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  if ((init_flags & XGE10_INIT_FLASH) != 0) {
    HwlDebugPrint(XGE10_TRACE, "Mapping the flash\n");
    // A board whose flash cannot be mapped opens; the flash slots say so.
    (void)_HwlXge10MapFlash(adapter);
  }
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  adapter->MaxPacketSize = largest < 0x4000 ? largest : 0x4000;
  return HWL_SUCCESS;
}
