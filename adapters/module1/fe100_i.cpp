// The open, the operation table as rows, and the small slots.
#include "fe100_i.h"

#include <cstring>

#include "fe100_eeprom.h"
#include "fe100_eeprom_flash.h"
#include "fe100_i_command.h"
#include "fe100_i_devices.h"
#include "fe100_i_lifecycle.h"
#include "fe100_i_link.h"
#include "fe100_i_registers.h"
#include "fe100_phy.h"
#include "fe100_txrx.h"
#include "fe100_txrx_cbs.h"
#include "fe100_txrx_frames.h"
#include "fe100_txrx_statistics.h"
#include "hwl_defaults.h"
#include "hwl_flash_i.h"
#include "hwl_operation_rows_i.h"
#include "hwl_status.h"

namespace {

struct FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
  std::uint32_t flags;  // the filler's InitFlags
};

bool MemoryForms(const FillInputs& in) { return (in.flags & FE100_INIT_PORT_IO) == 0; }
bool PortForms(const FillInputs& in) { return (in.flags & FE100_INIT_PORT_IO) != 0; }

constexpr HwlOperationSlot kStoredEmpty[] = {HWL_SLOT_GetRxQueueInfoOnQueue, HWL_SLOT_GetTxQueueInfoOnQueue,
                                             HWL_SLOT_GetFirmwareVersion};

const HwlOperationRow<FillInputs> kRows[] = {
    {.slots = {.InitializeAdapter = HwlFe100InitializeAdapter,
               .ReleaseAdapter = _HwlFe100ReleaseAdapter,
               .StartAdapter = HwlFe100StartAdapter,
               .StopAdapter = HwlFe100StopAdapter,
               .ResetAdapter = HwlFe100ResetAdapter,
               .SetRegisterAccessMethod = _HwlFe100SetRegisterAccessMethod,
               .SetLed = _HwlFe100SetLed,
               .GetRegisterSetAddress = HwlFe100GetRegisterSetAddress,
               .GetIoBaseAddress = _HwlFe100GetIoBaseAddress,
               .GetPhyAddress = _HwlFe100GetPhyAddress,
               .GetPhyId = _HwlFe100GetPhyId,
               .ReadPhyRegister16 = _HwlFe100ReadPhyRegister16,
               .ReadPhyRegister16Ex = _HwlGenericReadPhyRegister16Ex,
               .WritePhyRegister16 = _HwlFe100WritePhyRegister16,
               .WritePhyRegister16Ex = _HwlGenericWritePhyRegister16Ex,
               .AllocateTransmitResources = _HwlFe100AllocateTransmitResources,
               .AllocateReceiveResources = _HwlFe100AllocateReceiveResources,
               .FreeTransmitResources = HwlFe100FreeTransmitResources,
               .FreeReceiveResources = HwlFe100FreeReceiveResources,
               .SetTransmitUnit = HwlFe100SetTransmitUnit,
               .SetReceiveUnit = _HwlFe100SetReceiveUnit,
               .SetInterrupts = _HwlFe100SetInterrupts,
               .TransmitData = HwlFe100TransmitData,
               .TransmitDataAndWait = HwlFe100TransmitDataAndWait,
               .ReceiveData = _HwlFe100ReceiveData,
               .GetTransmitResourceCount = _HwlFe100GetTransmitResourceCount,
               .GetReceiveResourceCount = _HwlFe100GetReceiveResourceCount,
               .ResetLink = HwlFe100ResetLink,
               .GetLinkState = HwlFe100GetLinkState,
               .GetLinkSettings = _HwlFe100GetLinkSettings,
               .GetFlowControlPauseTime = _HwlFe100GetFlowControlPauseTime,
               .SetFlowControlPauseTime = _HwlFe100SetFlowControlPauseTime,
               .GetSupportedSpeedDuplex = _HwlFe100GetSupportedSpeedDuplex,
               .HasLinkStateChanged = _HwlFe100HasLinkStateChanged,
               .ReadAdapterMacAddress = HwlFe100ReadAdapterMacAddress,
               .GetEepromSize = _HwlFe100GetEepromSize,
               .ReadEeprom16 = _HwlFe100ReadEeprom16,
               .WriteEeprom16 = _HwlFe100WriteEeprom16,
               .UpdateEepromChecksum = _HwlFe100UpdateEepromChecksum,
               .CalculateEepromChecksum = _HwlFe100CalculateEepromChecksum,
               .EvaluateManageabilityCrcs = _HwlFe100EvaluateManageabilityCrcs,
               .GetManageabilityCrcType = _HwlFe100GetManageabilityCrcType,
               .WriteEepromImage = _HwlFe100WriteEepromImage,
               .WriteEepromImageToBuffer = _HwlGenericWriteEepromImageToBuffer,
               .ReadFlash32 = _HwlGenericReadFlash32,
               .ReadFlash16 = _HwlGenericReadFlash16,
               .ReadFlash8 = _HwlGenericReadFlash8,
               .EnableFlashWrites = _HwlFe100EnableFlashWrites,
               .DisableFlashWrites = _HwlFe100DisableFlashWrites,
               .WriteFlash32 = _HwlGenericWriteFlash32,
               .WriteFlash16 = _HwlGenericWriteFlash16,
               .WriteFlash8 = _HwlGenericWriteFlash8,
               .EraseFlashImage = _HwlParallelFlashEraseImage,
               .WriteFlashImage = _HwlGenericWriteFlashImage,
               .VerifyFlash = _HwlGenericVerifyFlash,
               .GetStatistics = _HwlFe100GetStatistics,
               .ResetStatistics = _HwlFe100ResetStatistics,
               .UpdateTotalPacketCounts = _HwlFe100UpdateTotalPacketCounts,
               .GetCrcErrorCount = _HwlFe100GetCrcErrorCount,
               .GetMediaType = _HwlFe100GetMediaType,
               .GetRxQueueInfo = _HwlFe100GetRxQueueInfo,
               .GetTxQueueInfo = _HwlFe100GetTxQueueInfo,
               .GetTxDescriptorCount = _HwlFe100GetTxDescriptorCount,
               .GetRxDescriptorCount = _HwlFe100GetRxDescriptorCount,
               .LoadPackets = _HwlFe100LoadPackets,
               .TransmitLoadedPackets = _HwlFe100TransmitLoadedPackets,
               .FillOperations = _HwlFe100FillAdapterOperations,
               .GetConfigurationByteMap = _HwlFe100GetConfigurationByteMap,
               .SetConfigurationByteMap = _HwlFe100SetConfigurationByteMap,
               .GetModuleNumber = _HwlFe100GetModuleNumber,
               .GetEepromVersionString = _HwlFe100GetEepromVersionString},
     .empties = kStoredEmpty},
    {.when = MemoryForms,
     .slots = {.ReadMacRegister32 = _HwlFe100ReadMacRegister32,
               .ReadMacRegister16 = _HwlFe100ReadMacRegister16,
               .ReadMacRegister8 = _HwlFe100ReadMacRegister8,
               .WriteMacRegister32 = _HwlFe100WriteMacRegister32,
               .WriteMacRegister16 = _HwlFe100WriteMacRegister16,
               .WriteMacRegister8 = _HwlFe100WriteMacRegister8}},
    {.when = PortForms,
     .slots = {.ReadMacRegister32 = _HwlFe100ReadIoRegister32,
               .ReadMacRegister16 = _HwlFe100ReadIoRegister16,
               .ReadMacRegister8 = _HwlFe100ReadIoRegister8,
               .WriteMacRegister32 = _HwlFe100WriteIoRegister32,
               .WriteMacRegister16 = _HwlFe100WriteIoRegister16,
               .WriteMacRegister8 = _HwlFe100WriteIoRegister8}},
};

// An open that fails gives back everything it took, context included.
HWL_STATUS FailOpen(HwlAdapter* adapter, HWL_STATUS status) {
  _HwlFe100FreeAdapterResources(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

}  // namespace

HWL_STATUS _HwlFe100FillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags) {
  const FillInputs inputs{adapter, adapter->MacType, init_flags};
  _HwlApplyOperationRows<FillInputs>(kRows, inputs, FE100_TRACE, adapter->Operations);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t flags =
      kind == 2 ? (type == 1 ? 6u : 4u)
                : (static_cast<std::uint32_t>(kind == 1) << 3 | static_cast<std::uint32_t>(type == 1) << 1);
  return _HwlFe100FillAdapterOperations(adapter, flags);
}

HWL_DEVICE_ADDRESS HwlFe100GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (physical != nullptr) *physical = 0;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}

std::uint32_t _HwlFe100GetIoBaseAddress(HwlAdapter* adapter) { return adapter != nullptr ? adapter->IoBase : 0; }

HWL_STATUS _HwlFe100SetInterrupts(HwlAdapter* adapter, std::uint8_t enable) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint8_t mask = _HwlFe100Csr8(adapter, FE100_CSR_MASK);
  _HwlFe100SetCsr8(adapter, FE100_CSR_MASK, enable == 1 ? static_cast<std::uint8_t>(mask & ~0x01) : mask | 0x01);
  return HWL_SUCCESS;
}

HWL_STATUS HwlFe100ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  if (address == nullptr) return 1;
  for (std::uint32_t offset = 0; offset < 3; ++offset) {
    std::uint16_t word = 0;
    const HWL_STATUS status = HwlReadEeprom16(adapter, offset, &word);
    if (status != HWL_SUCCESS) return status;
    HwlDebugPrint(FE100_TRACE, "%d) offset = %d, EepromWord = %04X\n", offset, offset, word);
    address[offset * 2] = static_cast<std::uint8_t>(word);
    address[offset * 2 + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  HwlDebugPrint(FE100_TRACE, "HwlFe100ReadAdapterMacAddress: MacAddress = %02X-%02X-%02X-%02X-%02X-%02X\n", address[0],
                address[1], address[2], address[3], address[4], address[5]);
  return HWL_SUCCESS;
}

std::int32_t _HwlFe100GetModuleNumber(HwlAdapter*) { return 1; }

HWL_STATUS HwlFe100InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                     std::uint32_t init_flags) {
  HwlDebugPrint(FE100_TRACE, "Entering HwlFe100InitializeAdapter\n");
  HwlDebugPrint(FE100_TRACE, "  DeviceInfo      = 0x%p\n", static_cast<void*>(device));
  HwlDebugPrint(FE100_TRACE, "  Handle          = 0x%p\n", static_cast<void*>(handle));
  HwlDebugPrint(FE100_TRACE, "  InitFlags       = 0x%08X\n", init_flags);
  if (handle == nullptr || device == nullptr) return 1;
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);

  auto* context = static_cast<Fe100Context*>(HwlAllocateMemory(sizeof(Fe100Context), __FILE__, __LINE__));
  if (context == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  adapter->ModuleContext = context;

  _HwlFe100SetAdapterMacType(adapter);
  if ((init_flags & FE100_INIT_PCI_COMMAND) != 0) {
    HwlDebugPrint(FE100_TRACE, "Setting up PCI command register\n");
    (void)HwlUpdatePciCommandRegister(&location, 1);  // answers 0 for a location
  }

  const std::uint64_t csr = HwlGetDeviceResource(device, 0, HWL_RESOURCE_MEMORY);
  const std::uint32_t csr_bytes = FE100_CSR_BYTES;
  HWL_DEVICE_ADDRESS window = 0;
  const bool mapped = csr != 0 && HwlMapPhysicalMemory(&window, csr, &csr_bytes) == HWL_SUCCESS && window != 0;
  adapter->RegisterWindow = mapped ? window : 0;
  adapter->RegisterWindowPhysical = mapped ? csr : 0;
  adapter->IoBase = static_cast<std::uint16_t>(HwlGetDeviceResource(device, 0, HWL_RESOURCE_PORTS));
  if ((init_flags & FE100_INIT_FLASH) != 0) init_flags |= FE100_INIT_EEPROM_SIZE;
  adapter->InitFlags = init_flags;
  if (!mapped) return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));

  (void)_HwlFe100FillAdapterOperations(adapter, init_flags);  // always 0
  std::memset(context->totals, 0, sizeof(context->totals));
  _HwlFe100SetDefaultLinkSettings(adapter);

  if ((init_flags & FE100_INIT_EEPROM_SIZE) != 0) {
    HwlDebugPrint(FE100_TRACE, "Getting EEPROM size (several EEPROM bit-clocks)\n");
    HwlDebugPrint(FE100_TRACE, "Adapter has %d word EEPROM.\n", _HwlFe100MeasureEeprom(adapter));
  }
  if ((init_flags & FE100_INIT_FLASH) != 0) {
    HwlDebugPrint(FE100_TRACE, "Detecting and mapping Flash ROM...\n");
    // A board without flash opens; the flash slots say so.
    if (_HwlFe100DetectFlash(adapter, device) == HWL_SUCCESS) (void)_HwlFe100MapAndIdFlash(adapter);
  }
  HwlDebugPrint(FE100_TRACE, "  Memory BAR = 0x%08X'%08X\n", static_cast<std::uint32_t>(csr >> 32),
                static_cast<std::uint32_t>(csr));
  HwlDebugPrint(FE100_TRACE, "  IO BAR     = 0x%04X\n", adapter->IoBase);
  const std::uint64_t flash = adapter->FlashInfo.WindowPhysical;
  HwlDebugPrint(FE100_TRACE, "  Flash BAR  = 0x%08X'%08X\n", static_cast<std::uint32_t>(flash >> 32),
                static_cast<std::uint32_t>(flash));

  if ((init_flags & FE100_INIT_RESOURCES) != 0) {
    HwlDebugPrint(FE100_TRACE, "Allocating receive resources\n");
    HWL_STATUS status = _HwlFe100AllocateReceiveResources(adapter, FE100_DEFAULT_RFDS, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(FE100_TRACE, "HwlFe100InitializeAdapter failed to allocate RU resources\n");
      return FailOpen(adapter, status);
    }
    HwlDebugPrint(FE100_TRACE, "Allocating transmit resources\n");
    status = _HwlFe100AllocateTransmitResources(adapter, FE100_DEFAULT_CBS, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(FE100_TRACE, "HwlFe100InitializeAdapter failed to allocate CU resources\n");
      return FailOpen(adapter, status);
    }
    _HwlFe100SetAutoNegLinkSettings(adapter);
    status = _HwlFe100AllocateStatsMemory(adapter);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(FE100_TRACE, "HwlFe100InitializeAdapter failed to allocate stats memory\n");
      return FailOpen(adapter, status);
    }
  }
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  adapter->MaxPacketSize = largest < 1518 ? largest : 1518;
  return HWL_SUCCESS;
}
