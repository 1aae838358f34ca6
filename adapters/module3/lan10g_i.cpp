// The open of a 10-gigabit physical function (the context and windows, the
// operation table, the shared code's set-up, the semaphore probe, the flash
// location, the queue records and the feature masks) and the operation
// table, as rows: each row names the words and the inputs it applies to and
// the slots it stores; the filler applies them in order, so a later row
// replaces what an earlier one stored.
#include <cstring>

#include "hwl_bar_i.h"
#include "hwl_defaults.h"
#include "hwl_features.h"
#include "hwl_flash_i.h"
#include "hwl_operation_rows_i.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10g_api.h"
#include "lan10g_mbx.h"
#include "lan10g_i.h"
#include "lan10g_eeprom.h"
#include "lan10g_eeprom_address.h"
#include "lan10g_eeprom_crc.h"
#include "lan10g_eeprom_image.h"
#include "lan10g_eeprom_words.h"
#include "lan10g_i_buffers.h"
#include "lan10g_i_bypass.h"
#include "lan10g_i_features.h"
#include "lan10g_i_filters.h"
#include "lan10g_i_firmware.h"
#include "lan10g_i_identification.h"
#include "lan10g_flash.h"
#include "lan10g_flash_modules.h"
#include "lan10g_flash_update.h"
#include "lan10g_flash_writes.h"
#include "lan10g_i_led.h"
#include "lan10g_i_lifecycle.h"
#include "lan10g_i_link.h"
#include "lan10g_i_loopback.h"
#include "lan10g_i_offload_filters.h"
#include "lan10g_i_open.h"
#include "lan10g_i_phy.h"
#include "lan10g_i_physical_layers.h"
#include "lan10g_i_registers.h"
#include "lan10g_i_rss.h"
#include "lan10g_i_security.h"
#include "lan10g_i_statistics.h"
#include "lan10g_i_time_sync.h"
#include "lan10g_txrx_dorran_rev0.h"
#include "lan10g_txrx_frames.h"
#include "lan10g_txrx_loaded.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_txrx_selection.h"
#include "lan10g_virt.h"

namespace {

constexpr std::uint32_t kSemaphoreProbe = 0x5010;  // takes writes only where semaphores cannot be trusted

std::uint64_t MemoryResource(const HWL_DEVICE* device, std::uint32_t index) {
  return HwlGetDeviceResource(device, index, HWL_RESOURCE_MEMORY);
}

void MapMsixWindow(HwlAdapter* adapter, const HWL_DEVICE* device) {
  std::uint64_t address = 0;
  if (Lan10gIsDorran(adapter->MacType)) {
    address = MemoryResource(device, 2);
    if (address == 0) address = MemoryResource(device, 1);
  } else {
    address = MemoryResource(device, 1);
  }
  adapter->MsixWindowPhysical = address;
  if (address == 0 || adapter->MsixWindow != 0) return;
  const std::uint32_t bytes = LAN10G_MSIX_WINDOW_BYTES;
  if (HwlMapPhysicalMemory(&adapter->MsixWindow, address, &bytes) != HWL_SUCCESS) adapter->MsixWindow = 0;
}

// A failed open gives back all it took after the context, and leaves no
// operation that would reach the freed context.
HWL_STATUS FailOpen(HwlAdapter* adapter, HWL_STATUS status) {
  _HwlLan10gFreeAdapterResources(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

void InitOffloadDefaults(HwlAdapter* adapter) {
  // A default that cannot be set leaves the feature as it was: the open goes on.
  if (HwlIsFeatureSupported(adapter, 0x2000)) (void)_HwlSetDefaultFeatureValue(adapter);  // best effort
  if (HwlIsFeatureSupported(adapter, 0x4000)) (void)_HwlLan10gSetDefaultWiresafeConfiguration(adapter);  // best effort
  if (HwlIsFeatureSupported(adapter, 0x8000)) (void)_HwlSetDefaultIpsecConfiguration(adapter);  // best effort
  if (HwlIsFeatureSupported(adapter, 0x4000000)) (void)_HwlLan10gSetDefaultTupleFilters(adapter);  // best effort
  if (HwlIsFeatureSupported(adapter, 0x10000)) (void)_HwlLan10gSetDefaultTimeSyncConfiguration(adapter);  // best effort
}

struct FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
  std::uint32_t flags;  // the filler's InitFlags
};

using OperationRow = HwlOperationRow<FillInputs>;

bool VirtualFunctionId(const FillInputs& in) { return _HwlLan10gIsVirtualFunctionDeviceId(in.adapter->DeviceId); }
bool PortPair(const FillInputs& in) { return (in.flags & LAN10G_INIT_ACCESS) == LAN10G_INIT_PORT_IO; }
bool VelnikOrLater(const FillInputs& in) { return Lan10gIsVelnikOrLater(in.code); }
bool ConfigurationWindow(const FillInputs& in) {
  return (in.flags & LAN10G_INIT_ACCESS) == LAN10G_INIT_CSR_WINDOW && Lan10gIsTessalOrLater(in.code);
}

constexpr HwlOperationSlot kClearedSlots[] = {HWL_SLOT_GetFlashPartName, HWL_SLOT_UnusedOperation125};

const OperationRow kRows[] = {
    {.slots = {.InitializeAdapter = _HwlLan10gInitializeAdapter,
               .ReleaseAdapter = _HwlLan10gReleaseAdapter,
               .StartAdapter = HwlLan10gStartAdapter,
               .StopAdapter = _HwlLan10gStopAdapter,
               .ResetAdapter = _HwlLan10gResetAdapter,
               .ResetPhy = _HwlLan10gResetPhy,
               .FillOperations = _HwlLan10gFillAdapterOperations,
               .GetMsixInfo = _HwlGenericGetMsixInfo,
               .GetMsiInfo = _HwlGenericGetMsiInfo,
               .UpdateSupportedFeatures = _HwlLan10gUpdateSupportedFeatures,
               .GetModuleNumber = _HwlLan10gGetModuleNumber},
     .empties = kClearedSlots},
    {.when = VirtualFunctionId, .slots = {.ResetAdapter = _HwlLan10gResetVirtualFunctionId}},
    // register access, LED, interrupts, MSI-X and manageability
    {.slots = {.SetRegisterAccessMethod = _HwlLan10gSetRegisterAccessMethod,
               .SetLed = _HwlLan10gSetLed,
               .GetRegisterSetAddress = _HwlLan10gGetRegisterSetAddress,
               .ReadMacRegister32 = _HwlLan10gReadMacRegister32,
               .WriteMacRegister32 = _HwlLan10gWriteMacRegister32,
               .GetIoBaseAddress = _HwlLan10gGetIoBaseAddress,
               .ReadMsixBar32 = _HwlLan10gReadMsixBar32,
               .WriteMsixBar32 = _HwlLan10gWriteMsixBar32,
               .GetMsixBarSize = _HwlLan10gGetMsixBarSize,
               .SetInterrupts = _HwlLan10gSetInterrupts,
               .BlinkLed = _HwlLan10gBlinkLed}},
    // The link: reset and state, settings, pause time, speeds, change
    // detection and the permanent MAC address.
    {.slots = {.ResetLink = HwlLan10gResetLink,
               .GetLinkState = HwlLan10gGetLinkState,
               .GetLinkSettings = _HwlLan10gGetLinkSettings,
               .GetFlowControlPauseTime = _HwlLan10gGetFlowControlPauseTime,
               .SetFlowControlPauseTime = _HwlLan10gSetFlowControlPauseTime,
               .GetSupportedSpeedDuplex = _HwlLan10gGetSupportedSpeedDuplex,
               .HasLinkStateChanged = _HwlLan10gHasLinkStateChanged,
               .ReadAdapterMacAddress = _HwlLan10gReadAdapterMacAddress}},
    {.when = [](const FillInputs& in) { return Lan10gIsEarly(in.code); },
     .slots = {.SetPhyLoopback = _HwlLan10gSetPhyLoopback}},
    {.when = PortPair,
     .slots = {.ReadMacRegister32 = _HwlLan10gReadMacRegister32Io,
               .WriteMacRegister32 = _HwlLan10gWriteMacRegister32Io}},
    {.when = ConfigurationWindow,
     .slots = {.ReadMacRegister32 = _HwlReadCsrThroughPciIo,
               .WriteMacRegister32 = _HwlWriteCsrThroughPciIo,
               .IsCsrAccessThroughPciIoAllowed = _HwlLan10gIsCsrAccessThroughPciIoAllowed},
     .trace = "Access to the CSR via PCI I/O Configuration Space - enabled\n"},
    // The PHY, the SFP module, raw I2C bytes and the external PHY.
    {.slots = {.GetPhyAddress = _HwlLan10gGetPhyAddress,
               .GetPhyId = _HwlLan10gGetPhyId,
               .ReadPhyRegister16 = _HwlLan10gReadPhyRegister16,
               .ReadPhyRegister16Ex = _HwlLan10gReadPhyRegister16Ex,
               .WritePhyRegister16 = _HwlLan10gWritePhyRegister16,
               .WritePhyRegister16Ex = _HwlLan10gWritePhyRegister16Ex,
               .GetPhyFirmwareVersion = _HwlLan10gGetPhyFirmwareVersion,
               .ReadSfpEepromByte = _HwlLan10gReadSfpEepromByte,
               .WriteSfpEepromByte = _HwlLan10gWriteSfpEepromByte,
               .ReadI2cByte = _HwlLan10gReadI2cByte,
               .WriteI2cByte = _HwlLan10gWriteI2cByte,
               .ReadExternalPhyRegister = _HwlLan10gReadExternalPhyRegister,
               .WriteExternalPhyRegister = _HwlLan10gWriteExternalPhyRegister,
               .SetPhyAddress = _HwlLan10gSetPhyAddress}},
    {.when = VelnikOrLater, .slots = {.IsManageabilityEnabled = _HwlLan10gIsManageabilityEnabled}},
    // Bypass boards: the six operations on function 0.
    {.when = [](const FillInputs& in) { return Lan10gIsBypassControlFunction(in.adapter); },
     .slots = {.SetBypassMode = _HwlLan10gSetBypassMode,
               .SetBypassTimeout = _HwlLan10gSetBypassTimeout,
               .SetBypassWatchdog = _HwlLan10gSetBypassWatchdog,
               .GetBypassEvent = _HwlLan10gGetBypassEvent,
               .GetBypassStatus = _HwlLan10gGetBypassStatus,
               .ClearBypassLog = _HwlLan10gClearBypassLog}},
    // Firmware checks, thermal data and the firmware's version and status.
    {.when = VelnikOrLater, .slots = {.ReadThermalData = _HwlLan10gReadThermalData}},
    {.when = [](const FillInputs& in) { return Lan10gIsTessalOrLater(in.code); },
     .slots = {.CheckOverheating = _HwlLan10gCheckOverheating, .GetFirmwareStatus = _HwlLan10gGetFirmwareStatus}},
    {.when = [](const FillInputs& in) { return Lan10gIsTessal(in.code); },
     .slots = {.GetFirmwareVersion = _HwlLan10gGetFirmwareVersion}},
    // The flash: its queries, and the core's byte, region and image
    // operations on the window (orvik's FLSW flash replaces them when it is
    // mapped).
    {.slots = {.GetFlashAddress = _HwlLan10gGetFlashAddress,
               .GetFlashSize = _HwlLan10gGetFlashSize,
               .GetFlashId = _HwlLan10gGetFlashId,
               .GetFlashInfo = _HwlLan10gGetFlashInfo,
               .ReadFlash32 = _HwlGenericReadFlash32,
               .ReadFlash16 = _HwlGenericReadFlash16,
               .ReadFlash8 = _HwlGenericReadFlash8,
               .WriteFlash32 = _HwlGenericWriteFlash32,
               .WriteFlash16 = _HwlGenericWriteFlash16,
               .WriteFlash8 = _HwlGenericWriteFlash8,
               .EraseFlashImage = _HwlSerialFlashEraseImage,
               .EraseFlashRegion = _HwlGenericEraseFlashRegion,
               .WriteFlashImage = _HwlGenericWriteFlashImage,
               .WriteFlashRegion = _HwlGenericWriteFlashRegion,
               .VerifyFlash = _HwlGenericVerifyFlash}},
    // Flash modules, the NVM type, flash writes and erase.
    {.when = [](const FillInputs& in) { return Lan10gIsTessalOrLater(in.code); },
     .slots = {.GetModuleFromComboImage = _HwlLan10gGetModuleFromComboImage}},
    {.when = [](const FillInputs& in) { return Lan10gIsTessal(in.code); },
     .slots = {.IsFlashModuleSupported = _HwlLan10gIsFlashModuleSupported,
               .GetFlashModuleSize = _HwlLan10gGetFlashModuleSize,
               .ReadFlashModule = _HwlLan10gReadFlashModule,
               .WriteFlashImage = _HwlTessalWriteFlashImage,
               .WriteSharedFlashImage = _HwlTessalWriteSharedFlashImage}},
    {.when = [](const FillInputs& in) { return Lan10gIsOrvikOrLater(in.code); },
     .slots = {.GetNvmType = _HwlOrvikGetNvmType,
               .EraseFlashImage = _HwlOrvikEraseFlashImage,
               .WriteSharedFlashImage = _HwlGenericWriteFlashImage,
               .GetFirmwareVersion = _HwlOrvikGetFirmwareVersion}},
    {.slots = {.EnableFlashWrites = _HwlLan10gEnableFlashWrites, .DisableFlashWrites = _HwlLan10gDisableFlashWrites}},
    // EEPROM and NVM: words, checksum, size, detection, images, CRCs and
    // addresses; the size word's update and check only where an SPI EEPROM
    // may be fitted.
    {.slots = {.GetEepromSize = _HwlLan10gGetEepromSize,
               .CalculateEepromSizeWord = _HwlLan10gCalculateEepromSizeWord,
               .ReadEeprom16 = _HwlLan10gReadEeprom16,
               .ReadEepromBuffer = _HwlLan10gReadEepromBuffer,
               .WriteEeprom16 = _HwlLan10gWriteEeprom16,
               .WriteEepromBuffer = _HwlLan10gWriteEepromBuffer,
               .UpdateEepromChecksum = _HwlLan10gUpdateEepromChecksum,
               .CalculateEepromChecksum = _HwlLan10gCalculateEepromChecksum,
               .EvaluateManageabilityCrcs = _HwlLan10gEvaluateManageabilityCrcs,
               .GetManageabilityCrcType = _HwlLan10gGetManageabilityCrcType,
               .WriteEepromImage = _HwlLan10gWriteEepromImage,
               .WriteEepromImageKeepConfig = _HwlLan10gWriteEepromImageKeepConfig,
               .WriteSharedEepromImage = _HwlLan10gWriteSharedEepromImage,
               .WriteEepromImageToBuffer = _HwlLan10gWriteEepromImageToBuffer,
               .ManuallyDetectEeprom = _HwlLan10gManuallyDetectEeprom,
               .GetLanFunction = _HwlLan10gGetLanFunction,
               .ReadEepromMacAddress = _HwlLan10gReadEepromMacAddress,
               .WriteMacAddressToEeprom = _HwlLan10gWriteMacAddressToEeprom,
               .GetEepromVersionString = _HwlLan10gGetEepromVersionString,
               .IsShadowRamWordAPointer = _HwlLan10gIsShadowRamWordAPointer}},
    // Statistics: dorran keeps its own offsets, but its revision-0 silicon
    // counts as the later ones.
    {.slots = {.GetStatistics = _HwlLan10gGetStatistics,
               .ResetStatistics = _HwlLan10gResetStatistics,
               .UpdateTotalPacketCounts = _HwlLan10gUpdateTotalPacketCounts,
               .GetCrcErrorCount = _HwlLan10gGetCrcErrorCount}},
    {.when = [](const FillInputs& in) { return Lan10gIsDorran(in.code) && in.adapter->RevisionId != 0; },
     .slots = {.GetStatistics = _HwlLan10gDorranGetStatistics}},
    {.when = [](const FillInputs& in) { return Lan10gIsEarly(in.code); },
     .slots = {.UpdateEepromSizeWord = _HwlLan10gUpdateEepromSizeWord,
               .VerifyEepromSizeWord = _HwlLan10gVerifyEepromSizeWord}},
    // Identification: PBA, media, SFP class, abilities, the largest packet,
    // the hardware information record (dorran's layout, then the later
    // MACs'), the pool mask and the receive addresses.
    {.slots = {.ReadPbaNumber = _HwlLan10gReadPbaNumber,
               .ReadPbaString = _HwlLan10gReadPbaString,
               .GetMediaType = _HwlLan10gGetMediaType,
               .GetPhySpeedAbilities = _HwlLan10gGetPhySpeedAbilities,
               .GetSfpModuleType = _HwlLan10gGetSfpModuleType,
               .GetMaxPacketSize = _HwlLan10gGetMaxPacketSize,
               .GetHardwareInfoRecord = _HwlLan10gDorranGetHardwareInfoRecord,
               .GetMsixVectorMask = _HwlLan10gGetVmdqPoolMask,
               .GetReceiveAddressCount = _HwlLan10gGetReceiveAddressCount,
               .ModulePrivate198 = _HwlLan10gIsFeatureBit17Supported,
               .SetReceiveAddressAtIndex = _HwlLan10gSetReceiveAddressAtIndex,
               .FindReceiveAddress = _HwlLan10gFindReceiveAddress}},
    {.when = VelnikOrLater, .slots = {.GetHardwareInfoRecord = _HwlLan10gGetHardwareInfoRecord}},
    // Queues and rings: allocation and release, the units, selection and
    // enables, descriptor types, the records, the resource methods and the
    // free and filled counts; the free count the callers ask for is the
    // core's (descriptors, limited by free pool buffers).
    {.slots = {.AllocateTransmitResources = _HwlLan10gTransmitResources,
               .AllocateReceiveResources = _HwlLan10gAllocateReceiveQueueZero,
               .FreeTransmitResources = _HwlLan10gFreeTransmitResources,
               .FreeReceiveResources = _HwlLan10gFreeReceiveResources,
               .FreeReceiveResourcesPerQueue = _HwlLan10gFreeReceiveQueue,
               .AllocateReceiveResourcesPerQueue = _HwlLan10gAllocateReceiveResourcesPerQueue,
               .DisableReceiveQueue = _HwlLan10gDisableReceiveQueue,
               .SetTransmitUnit = _HwlLan10gSetTransmitUnit,
               .SetReceiveUnit = _HwlLan10gSetReceiveUnit,
               .GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount,
               .GetReceiveResourceCount = _HwlLan10gGetReceiveResourceCount,
               .SetRxDescriptorType = _HwlLan10gSetRxDescriptorType,
               .SetTxDescriptorType = _HwlLan10gSetTxDescriptorType,
               .GetRxDescriptorType = _HwlLan10gGetRxDescriptorType,
               .GetTxDescriptorType = _HwlLan10gGetTxDescriptorType,
               .SetResourceCalculationMethod = _HwlLan10gSetResourceCalculationMethod,
               .GetSupportedResourceCalculationMethods = _HwlLan10gGetSupportedResourceCalculationMethods,
               .GetRxQueueInfo = _HwlLan10gGetRxQueueInfo,
               .GetRxQueueInfoOnQueue = _HwlLan10gGetRxQueueInfoOnQueue,
               .GetTxQueueInfo = _HwlLan10gGetTxQueueInfo,
               .GetTxQueueInfoOnQueue = _HwlLan10gGetTxQueueInfoOnQueue,
               .SetCurrentTxQueue = _HwlLan10gSetCurrentTxQueue,
               .SetCurrentRxQueue = _HwlLan10gSetCurrentRxQueue,
               .ResetQueueState = _HwlLan10gResetQueueState,
               .GetCurrentTxQueue = _HwlLan10gGetCurrentTxQueue,
               .GetCurrentRxQueue = _HwlLan10gGetCurrentRxQueue,
               .GetTxQueueCount = _HwlLan10gGetTxQueueCount,
               .GetRxQueueCount = _HwlLan10gGetRxQueueCount,
               .IsQueueEnabled = _HwlLan10gIsQueueEnabled,
               .GetTxDescriptorCount = _HwlLan10gGetTxDescriptorCount,
               .GetRxDescriptorCount = _HwlLan10gGetRxDescriptorCount,
               .GetTransmitDescriptorCountOnQueue = _HwlLan10gGetTransmitDescriptorCountOnQueue}},
    {.when = [](const FillInputs& in) { return Lan10gIsDorran(in.code); },
     .slots = {.ResetQueueState = _HwlLan10gResetQueueStateDorran}},
    // Test frames: posting, waiting and receiving.
    {.slots = {.TransmitData = HwlLan10gTransmitData,
               .TransmitDataAndWait = HwlLan10gTransmitDataAndWait,
               .TransmitDataAndDescriptorAndWaitOnQueue = HwlLan10gTransmitDataAndDescriptorAndWaitOnQueue,
               .TransmitDescriptor = HwlLan10gTransmitDescriptor,
               .ReceiveData = HwlLan10gReceiveData,
               .ReceiveDataAndDescriptor = HwlLan10gReceiveDataAndDescriptorOnQueue,
               .TransmitDataAndDescriptor = HwlLan10gTransmitDataAndDescriptorOnQueue}},
    // Receive-side scaling and the DCB mode.
    {.slots = {.SetDcbMode = _HwlLan10gSetDcbMode,
               .EnableRss = _HwlLan10gEnableRss,
               .GetRssRedirectionEntry = _HwlLan10gGetRssRedirectionEntry}},
    {.when = [](const FillInputs& in) { return Lan10gIsDorran(in.code); },
     .slots = {.SetDcbMode = _HwlLan10gDorranSetDcbMode}},
    // Loaded rings and blast mode.
    {.slots = {.AllocateTxBlastResources = _HwlLan10gAllocateTxBlastResources,
               .LoadPackets = _HwlLan10gLoadPackets,
               .LoadTxBlastPackets = _HwlLan10gLoadTxBlastPackets,
               .TransmitLoadedPackets = _HwlLan10gTransmitLoadedPackets,
               .RestartTxBlast = _HwlLan10gRestartTxBlast}},
    // Receive filters, addresses, the queue layout and virtualization pools.
    {.slots = {.SetReceiveAddress = _HwlLan10gSetReceiveAddress,
               .GetReceiveAddress = _HwlLan10gGetReceiveAddress,
               .GetVlanFilter = _HwlLan10gGetVlanFilter,
               .SetVlanFiltering = _HwlLan10gSetVlanFiltering,
               .SetVirtualizationMode = _HwlLan10gSetVirtualizationMode,
               .SetStoreBadPackets = _HwlLan10gSetStoreBadPackets,
               .GetQueueLayout = _HwlLan10gGetQueueLayout,
               .SetPromiscuousModes = _HwlLan10gSetPromiscuousModes}},
    // The feature switch.
    {.slots = {.SetEnabledFeatures = _HwlLan10gSetEnabledFeatures}},
    // Virtual functions: enabling, listing, counting and their mailboxes.
    {.when = VelnikOrLater,
     .slots = {.EnableVirtualDevices = _HwlLan10gEnableVirtualDevices,
               .GetVirtualDeviceLocations = _HwlLan10gGetVirtualDeviceLocations,
               .SendMailboxMessage = _HwlLan10gSendMailboxMessage,
               .ReceiveMailboxMessage = _HwlLan10gReceiveMailboxMessage,
               .GetNumOfSupportedVfs = _HwlLan10gGetNumOfSupportedVfs}},
    // Offloads: security engines, filters, physical layers and time sync.
    {.slots = {.GetFilterCount = _HwlLan10gGetFilterCount,
               .SetupBcn = _HwlLan10gSetupBcnFilter,
               .SetTxOffloadConfiguration = _HwlLan10gSetTxOffloadConfiguration,
               .GetSupportedPhysicalLayers = _HwlLan10gGetSupportedPhysicalLayers}},
    {.when = [](const FillInputs& in) { return Lan10gIsEarly(in.code); },
     .slots = {.GetPhysicalLayer = _HwlLan10gGetPhysicalLayer, .SetPhysicalLayer = _HwlLan10gSetPhysicalLayer}},
    {.when = VelnikOrLater,
     .slots = {.GetIpsecSaCount = _HwlLan10gGetIpsecSaCount,
               .FindFreeIpsecSa = _HwlLan10gFindFreeIpsecSa,
               .TestTimeSync = _HwlLan10gTestTimeSync,
               .EnableRxFcoeFiltering = HwlLan10gEnableRxFcoeFiltering,
               .TestFcoe = _HwlLan10gTestFcoe,
               .GetSystemTime = _HwlLan10gGetSystemTime,
               .ReadTxTimestamp = _HwlLan10gReadTxTimestamp,
               .ReadRxTimestamp = _HwlLan10gReadRxTimestamp,
               .IsTxTimestampValid = _HwlLan10gIsTxTimestampValid,
               .IsRxTimestampValid = _HwlLan10gIsRxTimestampValid,
               .GetTimeSyncValue = _HwlLan10gGetTimeSyncValue,
               .SetTimeIncrement = _HwlLan10gSetTimeIncrement,
               .AdjustSystemTime = _HwlLan10gAdjustSystemTime,
               .SetWakeUpFilters = _HwlLan10gSetWakeUpFilters,
               .ClearWakeUpStatus = _HwlLan10gClearWakeUpStatus,
               .GetWakeUpStatus = _HwlLan10gGetWakeUpStatus,
               .GetManageabilityFilter = _HwlLan10gGetManageabilityFilter,
               .SetDoubleVlan = _HwlLan10gSetDoubleVlan,
               .SetManageabilityFilter = _HwlLan10gSetManageabilityFilter}},
    // The on-chip memories' windows (dorran's own packet-buffer lines and
    // secondary windows), the interrupt throttle and the pool information.
    {.slots = {.GetPacketBufferSize = _HwlLan10gGetPacketBufferSize,
               .ReadPacketBuffer32 = _HwlLan10gReadPacketBuffer32,
               .WritePacketBuffer32 = _HwlLan10gWritePacketBuffer32,
               .GetPacketBufferRange = _HwlLan10gGetPacketBufferRange,
               .GetSecondaryBufferSize = _HwlLan10gGetSecondaryBufferSize,
               .GetSecondaryBufferRange = _HwlLan10gGetSecondaryBufferRange,
               .ReadSecondaryBuffer32 = _HwlLan10gReadSecondaryBuffer32,
               .SetInterruptThrottle = _HwlLan10gSetInterruptThrottle,
               .GetVmdqPoolInfo = _HwlLan10gGetVmdqPoolInfo}},
    {.when = [](const FillInputs& in) { return Lan10gIsDorran(in.code); },
     .slots = {.ReadPacketBuffer32 = _HwlLan10gDorranReadPacketBuffer32,
               .WritePacketBuffer32 = _HwlLan10gDorranWritePacketBuffer32,
               .ReadSecondaryBuffer32 = _HwlLan10gDorranReadSecondaryBuffer32}},
    // Revision-0 dorran silicon keeps its rings inverted: these come last so
    // nothing after them puts a plain-ring operation back.
    {.when = [](const FillInputs& in) { return Lan10gRingFormOf(in.adapter) == Lan10gRingForm::kInverted; },
     .slots = {.TransmitDataAndWait = HwlLan10gDorranRev0TransmitDataAndWait,
               .ReceiveDataAndDescriptor = HwlLan10gReceiveDataAndDescriptor,
               .GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount,
               .GetReceiveResourceCount = HwlLan10gDorranRev0GetReceiveResourceCount,
               .TransmitDataAndDescriptor = HwlLan10gDorranRev0TransmitDataAndDescriptorOnQueue,
               .LoadPackets = _HwlLan10gDorranRev0LoadPackets,
               .TransmitLoadedPackets = _HwlLan10gDorranRev0TransmitLoadedPackets,
               .SetVirtualizationMode = _HwlLan10gDorranRev0SetVirtualizationMode,
               .GetTransmitDescriptorCountOnQueue = _HwlLan10gDorranRev0TransmitDescriptorCountOnQueue}},
};

}  // namespace

HWL_STATUS _HwlLan10gInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                       std::uint32_t init_flags) {
  HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY | LAN10G_TRACE_INIT, "Entering _HwlLan10gInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);

  if (_HwlLan10gIsVirtualFunctionDeviceId(device->device_id)) init_flags &= 0xFF;
  if ((init_flags & LAN10G_INIT_ACCESS) == LAN10G_INIT_ACCESS) return 1;
  adapter->InitFlags = init_flags;

  auto* context =
      static_cast<Lan10gAdapterContext*>(HwlAllocateMemory(sizeof(Lan10gAdapterContext), __FILE__, __LINE__));
  if (context == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  adapter->ModuleContext = context;

  if (!_HwlLan10gSetMacType(adapter)) return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  const std::uint32_t code = adapter->MacType;

  if ((init_flags & LAN10G_INIT_COMMAND) != 0) {
    (void)HwlUpdatePciCommandRegister(&location, 1);  // answers 0 for a location
  }

  if ((init_flags & LAN10G_INIT_CSR_WINDOW) != 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Access to the CSR via PCI I/O Configuration Space is forced\n");
  } else {
    std::uint64_t address = MemoryResource(device, 0);
    if (address != 0 && !_HwlIsBarZeroAddress(location, address)) address = 0;
    adapter->RegisterWindowPhysical = address;
    if (adapter->RegisterWindow == 0 && address != 0) {
      const std::uint32_t bytes = Lan10gWindowBytes(code);
      if (HwlMapPhysicalMemory(&adapter->RegisterWindow, address, &bytes) != HWL_SUCCESS) adapter->RegisterWindow = 0;
    }
  }

  if (adapter->RegisterWindow == 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT,
                  "Device could not get mapped memory address or access CSR via PCI I/O was forced\n");
    init_flags = (init_flags & ~LAN10G_INIT_PORT_IO) | LAN10G_INIT_CSR_WINDOW;
    adapter->InitFlags = init_flags;
    (void)_HwlLan10gFillAdapterOperations(adapter, init_flags);  // always 0
    if (!HwlIsCsrAccessThroughPciIoAllowed(adapter)) {
      return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
    }
  }

  if ((init_flags & LAN10G_INIT_CSR_WINDOW) == 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Hardware physical address: 0x%08x'%08x\n",
                  static_cast<std::uint32_t>(adapter->RegisterWindowPhysical >> 32),
                  static_cast<std::uint32_t>(adapter->RegisterWindowPhysical));
    MapMsixWindow(adapter, device);
    adapter->IoBase = static_cast<std::uint32_t>(HwlGetDeviceResource(device, 0, HWL_RESOURCE_PORTS)) & 0xFFFF;
    HwlDebugPrint(LAN10G_TRACE_INIT, "Hardware Port I/O address: 0x%04x\n", adapter->IoBase);
  }

  (void)_HwlLan10gFillAdapterOperations(adapter, init_flags);  // always 0
  std::memset(context->Statistics, 0, sizeof(context->Statistics));

  if (Lan10gIsTessalOrLater(code) && (init_flags & (LAN10G_INIT_NVM | LAN10G_INIT_FLASH)) != 0) {
    // One NVM serves both: asking for either asks for both.
    init_flags |= LAN10G_INIT_NVM | LAN10G_INIT_FLASH;
    adapter->InitFlags = init_flags;
  }

  lan10g_hw& hw = context->Hw;
  std::memset(static_cast<void*>(&hw), 0, sizeof(hw));
  hw.register_base = adapter->RegisterWindow;
  hw.adapter = adapter;
  hw.is_stopped = 1;
  hw.vendor_id = adapter->VendorId;
  hw.device_id = adapter->DeviceId;
  hw.subsystem_vendor_id = adapter->SubsystemVendorId;
  hw.subsystem_device_id = adapter->SubsystemId;
  hw.revision_id = adapter->RevisionId;
  hw.fc.fc_autoneg_off = 1;
  hw.phy.downshift_mode = 2;  // keeps the shared code's smart-speed link set-up unchosen
  hw.skip_link_check_on_reset = 1;
  // The MAC type was found above: the set-up fills the tables of a known
  // type, and an entry whose table stays empty answers "Not Implemented".
  (void)lan10g_init_shared_code(&hw);
  lan10g_init_mbx_params_pf(&hw);
  hw.eeprom.busy_wait_ms = 0;

  if ((init_flags & LAN10G_INIT_FLASH) != 0) {
    const std::uint32_t before = HwlReadRegister32(adapter, kSemaphoreProbe);
    (void)HwlWriteMacRegister32(adapter, kSemaphoreProbe, ~before);  // the read back tells
    if (HwlReadRegister32(adapter, kSemaphoreProbe) != before) {
      hw.mac.no_semaphores = 1;
      (void)HwlWriteMacRegister32(adapter, kSemaphoreProbe, before);  // as it was; nothing to do on a refusal
    }
  }

  _HwlLan10gInitLinkSettings(adapter, &adapter->LinkSettings);

  std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
  (void)_HwlLan10gLocateFlash(adapter, device);  // a missing flash is no failure of the open
  if ((init_flags & LAN10G_INIT_FLASH) != 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Mapping the flash\n");
    _HwlLan10gSetupFlash(adapter);
  }

  context->TxQueueCount = lan10g_get_max_tx_queues(&hw);
  context->RxQueueCount = lan10g_get_max_rx_queues(&hw);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Queue Counts: Tx = %d, Rx = %d\n", static_cast<int>(context->TxQueueCount),
                static_cast<int>(context->RxQueueCount));
  // A missing array is no failure of the open: the calls that need its
  // queues answer "Resource is unavailable" instead.
  if (context->TxQueueCount != 0) {
    const std::uint32_t bytes = sizeof(Lan10gTxQueue) * context->TxQueueCount;
    context->TxQueues = static_cast<Lan10gTxQueue*>(HwlAllocateMemory(bytes, __FILE__, __LINE__));
    if (context->TxQueues != nullptr) std::memset(static_cast<void*>(context->TxQueues), 0, bytes);
  }
  if (context->RxQueueCount != 0) {
    const std::uint32_t bytes = sizeof(Lan10gRxQueue) * context->RxQueueCount;
    context->RxQueues = static_cast<Lan10gRxQueue*>(HwlAllocateMemory(bytes, __FILE__, __LINE__));
    if (context->RxQueues != nullptr) std::memset(static_cast<void*>(context->RxQueues), 0, bytes);
  }
  context->TxFifoMode = 0;
  context->RxFifoMode = 0;
  const bool dorran = Lan10gIsDorran(code);
  context->TxFifoSize = dorran ? 0x50000 : 0x28000;
  context->RxFifoSize = Lan10gIsTessalOrLater(code) ? 0x60000 : 0x80000;
  context->TxSecondaryBufferSize = dorran ? context->TxQueueCount * 1024 : 0x14000;
  context->RxSecondaryBufferSize = dorran ? context->RxQueueCount * 1024 : 0x870;

  const std::uint32_t largest_dma = HwlGetMaximumDmaAllocationSize();
  adapter->MaxPacketSize = largest_dma < 0x4000 ? largest_dma : 0x4000;

  if ((init_flags & LAN10G_INIT_TXRX) != 0) _HwlLan10gSetDriverLoaded(adapter, true);
  (void)_HwlLan10gUpdateSupportedFeatures(adapter);  // always 0
  if ((init_flags & LAN10G_INIT_TXRX) != 0) InitOffloadDefaults(adapter);
  _HwlLan10gInitializeBypass(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gFillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags) {
  const FillInputs inputs{adapter, adapter->MacType, init_flags};
  _HwlApplyOperationRows<FillInputs>(kRows, inputs, LAN10G_TRACE_INIT, adapter->Operations);
  HwlStoreNvmImageIdOperations(adapter, _HwlLan10gGetNvmImageId, _HwlLan10gSetNvmImageId);
  return HWL_SUCCESS;
}
