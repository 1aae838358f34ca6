// The gigabit module's supported features, the filling of the adapter
// operation table and its re-filling for another register access.
#include "gbe1_i.h"
#include "gbe1_context.h"
#include "gbe1_eeprom.h"
#include "gbe1_eeprom_address.h"
#include "gbe1_eeprom_checksum.h"
#include "gbe1_eeprom_crc.h"
#include "gbe1_eeprom_image.h"
#include "gbe1_eeprom_otp.h"
#include "gbe1_eeprom_words.h"
#include "gbe1_flash_access.h"
#include "gbe1_flash_chipset.h"
#include "gbe1_flash_fennick.h"
#include "gbe1_flash_setup.h"
#include "gbe1_i_buffers.h"
#include "gbe1_i_bus.h"
#include "gbe1_i_diagnostics.h"
#include "gbe1_i_fifo.h"
#include "gbe1_i_firmware.h"
#include "gbe1_i_lifecycle.h"
#include "gbe1_i_link.h"
#include "gbe1_i_loopback.h"
#include "gbe1_i_mac_code.h"
#include "gbe1_i_offloads.h"
#include "gbe1_i_operation_rows.h"
#include "gbe1_i_paged_phy.h"
#include "gbe1_i_phy_loopback.h"
#include "gbe1_i_power.h"
#include "gbe1_i_registers.h"
#include "gbe1_i_rx_filters.h"
#include "gbe1_i_statistics.h"
#include "gbe1_i_time_sync.h"
#include "gbe1_module.h"
#include "gbe1_txrx_filters.h"
#include "gbe1_txrx_frames.h"
#include "gbe1_txrx_queues.h"
#include "gbe1_virt.h"
#include "hwl_adapter_i.h"
#include "hwl_defaults.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"

namespace {

// Code 68 without an external flash keeps its words in the integrated NVM
// (EEPROM control bit 19 clear).
bool HasExternalFlash(HwlAdapter* adapter) {
  std::uint32_t eecd = 0;
  if (HwlReadMacRegister32(adapter, 0x00010, &eecd) != HWL_SUCCESS) return true;
  return (eecd & 0x80000) != 0;
}

}  // namespace

std::uint32_t _HwlGbe1SupportedFeatures(std::uint32_t code) {
  if (Gbe1IsEarly(code)) return 0;
  std::uint32_t mask = 0x2055;
  if (Gbe1HasLinkSecurity(code)) mask |= 0x4000;
  if (Gbe1HasIpsec(code)) mask |= 0x8000;
  if (Gbe1HasCongestionNotification(code)) mask |= 0x80000;
  if (Gbe1HasTimeSync(code)) mask |= 0x10000;
  if (Gbe1IsTrevantFamily(code)) mask |= 0x40000;  // five-tuple filters
  if (Gbe1IsLaterServer(code)) mask |= 0x200000 | 0x400000 | 0x1000000 | 0x4000000;
  if (code == GBE1_CODE_CALBRIN || Gbe1IsLaterServer(code)) mask |= 0x8000000;
  return mask;
}

HWL_STATUS HwlGbe1UpdateSupportedFeatures(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (Gbe1IsEarly(code)) return HwlStatus(kHwlNotImplemented);
  adapter->SupportedFeatures = _HwlGbe1SupportedFeatures(code);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t flags = 0;
  if (type == 1) flags |= GBE1_INIT_PORT_IO;
  // Without BAR 0's window the memory road is the configuration window, as at the open.
  if (type != 1 && adapter->RegisterWindow == 0) flags |= GBE1_INIT_CSR_WINDOW;
  if (kind == 2) flags |= 0x4;
  if (kind == 1) flags |= GBE1_INIT_FLASH_WINDOW;
  (void)_HwlGbe1FillAdapterOperations(adapter, flags);  // always 0
  return HWL_SUCCESS;
}

namespace {

// ---- what decides the rows besides the code group ----------------------------------------------
constexpr std::uint32_t kRegisterRoad = GBE1_INIT_CSR_WINDOW | GBE1_INIT_PORT_IO;  // InitFlags bits 0-1

bool PortIoChosen(const Gbe1FillInputs& in) { return (in.flags & kRegisterRoad) == GBE1_INIT_PORT_IO; }
bool CsrWindowChosen(const Gbe1FillInputs& in) { return (in.flags & kRegisterRoad) == GBE1_INIT_CSR_WINDOW; }
bool FlashWindowChosen(const Gbe1FillInputs& in) {
  return (in.flags & GBE1_INIT_FLASH_WINDOW) != 0 || (in.code == GBE1_CODE_COBBET && in.adapter->PciX != 0);
}
bool VirtualFunctionDevice(const Gbe1FillInputs& in) {
  return _HwlGbe1IsVirtualFunctionDeviceId(in.adapter->DeviceId);
}
bool NvmSetUp(const Gbe1FillInputs& in) { return (in.flags & GBE1_INIT_NVM) != 0; }
// These two read the EEPROM control register, each time a row asks.
bool WithoutExternalFlash(const Gbe1FillInputs& in) { return !HasExternalFlash(in.adapter); }
bool EepromVersionWords(const Gbe1FillInputs& in) {
  return in.code != GBE1_CODE_FENNICK || HasExternalFlash(in.adapter);
}

// ---- code groups of these rows alone ------------------------------------------------------------
bool FromGeneration2(std::uint32_t code) { return Gbe1Generation(code) >= 2; }
bool FromGeneration3(std::uint32_t code) { return Gbe1Generation(code) >= 3; }
bool FromTollandlan(std::uint32_t code) { return code >= GBE1_CODE_TOLLANDLAN; }
bool CalbrinOrLaterServer(std::uint32_t code) { return code == GBE1_CODE_CALBRIN || Gbe1IsLaterServer(code); }
bool TimeSyncValueRegister(std::uint32_t code) { return Gbe1HasTimeSync(code) && !Gbe1HasIntegratedNvm(code); }
bool ExceptWrenby(std::uint32_t code) { return code != GBE1_CODE_WRENBY; }
bool Ombrey(std::uint32_t code) { return code == GBE1_CODE_OMBREY; }
bool Ralvo(std::uint32_t code) { return code == GBE1_CODE_RALVO; }
bool Prattonlan(std::uint32_t code) { return code == GBE1_CODE_PRATTONLAN; }
bool Calbrin(std::uint32_t code) { return code == GBE1_CODE_CALBRIN; }
bool Fennick(std::uint32_t code) { return code == GBE1_CODE_FENNICK; }

// Stored empty for every code: the narrow register accessors, the flash part name, the mPHY.
constexpr HwlOperationSlot kEveryCodeEmpties[] = {
    HWL_SLOT_ReadMacRegister16, HWL_SLOT_ReadMacRegister8, HWL_SLOT_WriteMacRegister16, HWL_SLOT_WriteMacRegister8,
    HWL_SLOT_ReadMphyRegister, HWL_SLOT_WriteMphyRegister, HWL_SLOT_SetMphyGbeMode, HWL_SLOT_SetMphyGbeModeB,
    HWL_SLOT_SetMphyGbeModeC, HWL_SLOT_GetFlashPartName,
};
// The EEE advertisement, which only wexley has.
constexpr HwlOperationSlot kEeeAdvertisementSlot[] = {HWL_SLOT_GetEeeAdvertisement};
// The EEE settings, which wexley has not.
constexpr HwlOperationSlot kEeeSettingSlots[] = {
    HWL_SLOT_SetEeeSetting,
    HWL_SLOT_GetEeeSetting,
    HWL_SLOT_SetEeeDefaults,
};

// What every code stores before the rows that replace some of it.
constexpr Gbe1RowSlots kEveryCode = {
    .ReleaseAdapter = HwlGbe1ReleaseAdapter,
    .StartAdapter = HwlGbe1StartAdapter,
    .StopAdapter = HwlGbe1StopAdapter,
    .ResetAdapter = HwlGbe1ResetAdapter,
    .ResetPhy = HwlGbe1ResetPhy,
    .SetRegisterAccessMethod = HwlGbe1SetRegisterAccessMethod,
    .SetLed = HwlGbe1SetLed,
    .GetRegisterSetAddress = HwlGbe1GetRegisterSetAddress,
    .ReadMacRegister32 = HwlGbe1ReadMacRegister32,
    .WriteMacRegister32 = HwlGbe1WriteMacRegister32,
    .GetIoBaseAddress = HwlGbe1GetIoBaseAddress,
    .ReadMsixBar32 = HwlGbe1ReadMsixBar32,
    .WriteMsixBar32 = HwlGbe1WriteMsixBar32,
    .GetMsixBarSize = HwlGbe1GetMsixBarSize,
    .GetPhyAddress = HwlGbe1GetPhyAddress,
    .GetPhyId = HwlGbe1GetPhyId,
    .ReadPhyRegister16 = HwlGbe1ReadPhyRegister16,
    .ReadPhyRegister16Ex = HwlGbe1ReadPhyRegister16Ex,
    .WritePhyRegister16 = HwlGbe1WritePhyRegister16,
    .WritePhyRegister16Ex = HwlGbe1WritePhyRegister16Ex,
    .MaskPhyRegisterValue = HwlGbe1MaskPhyRegisterValue,
    .ReadSfpEepromByte = HwlGbe1ReadSfpEepromByte,
    .WriteSfpEepromByte = HwlGbe1WriteSfpEepromByte,
    .AllocateTransmitResources = _HwlGbe1AllocateTransmitQueues,
    .AllocateReceiveResources = _HwlGbe1AllocateReceiveQueueZero,
    .FreeTransmitResources = HwlGbe1FreeTransmitResources,
    .FreeReceiveResources = HwlGbe1FreeReceiveResources,
    .FreeReceiveResourcesPerQueue = HwlGbe1FreeReceiveResourcesPerQueue,
    .DisableReceiveQueue = HwlGbe1DisableReceiveQueue,
    .SetTransmitUnit = HwlGbe1SetTransmitUnit,
    .SetReceiveUnit = HwlGbe1SetReceiveUnit,
    .SetInterrupts = HwlGbe1SetInterrupts,
    .TransmitData = HwlGbe1TransmitData,
    .TransmitDataAndWait = HwlGbe1TransmitDataAndWait,
    .TransmitDataAndDescriptorAndWaitOnQueue = HwlGbe1TransmitDataAndDescriptorAndWait,
    .TransmitDescriptor = HwlGbe1TransmitDescriptor,
    .ReceiveData = HwlGbe1ReceiveData,
    .ReceiveDataAndDescriptor = HwlGbe1ReceiveDataAndDescriptor,
    .GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount,
    .GetReceiveResourceCount = HwlGbe1GetReceiveResourceCount,
    .TransmitDataAndDescriptor = HwlGbe1TransmitDataAndDescriptorOnQueue,
    .SetRxDescriptorType = HwlGbe1SetRxDescriptorType,
    .SetTxDescriptorType = HwlGbe1SetTxDescriptorType,
    .GetRxDescriptorType = HwlGbe1GetRxDescriptorType,
    .GetTxDescriptorType = HwlGbe1GetTxDescriptorType,
    .SetResourceCalculationMethod = HwlGbe1SetResourceCalculationMethod,
    .GetSupportedResourceCalculationMethods = HwlGbe1GetSupportedResourceCalculationMethods,
    .ResetLink = HwlGbe1ResetLink,
    .GetLinkState = HwlGbe1GetLinkState,
    .GetLinkSettings = HwlGbe1GetLinkSettings,
    .GetFlowControlPauseTime = HwlGbe1GetFlowControlPauseTime,
    .SetFlowControlPauseTime = HwlGbe1SetFlowControlPauseTime,
    .GetSupportedSpeedDuplex = HwlGbe1GetSupportedSpeedDuplex,
    .HasLinkStateChanged = HwlGbe1HasLinkStateChanged,
    .ReadAdapterMacAddress = HwlGbe1ReadAdapterMacAddress,
    .GetEepromSize = HwlGbe1GetEepromSize,
    .CalculateEepromSizeWord = _HwlGbe1NoCalculateEepromSizeWord,
    .UpdateEepromSizeWord = _HwlGbe1NoUpdateEepromSizeWord,
    .VerifyEepromSizeWord = _HwlGbe1NoVerifyEepromSizeWord,
    .IsEepromPresent = HwlGbe1IsEepromPresent,
    .ReadEeprom16 = HwlGbe1ReadEeprom16,
    .WriteEeprom16 = HwlGbe1WriteEeprom16,
    .UpdateEepromChecksum = HwlGbe1UpdateEepromChecksum,
    .ValidateEepromChecksum = HwlGbe1ValidateEepromChecksum,
    .CalculateEepromChecksum = HwlGbe1CalculateEepromChecksum,
    .EvaluateManageabilityCrcs = HwlGbe1EvaluateManageabilityCrcs,
    .GetManageabilityCrcType = HwlGbe1GetManageabilityCrcType,
    .WriteEepromImage = HwlGbe1WriteEepromImage,
    .WriteEepromImageKeepConfig = HwlGbe1WriteEepromImageKeepConfig,
    .WriteEepromImageToBuffer = _HwlGbe1CopyEepromImageToBuffer,
    .ManuallyDetectEeprom = HwlGbe1ManuallyDetectEeprom,
    .ReadPbaString = HwlGbe1ReadPbaString,
    .GetFlashAddress = HwlGbe1GetFlashAddress,
    .ReadFlash32 = _HwlGenericReadFlash32,
    .ReadFlash16 = _HwlGenericReadFlash16,
    .ReadFlash8 = _HwlGenericReadFlash8,
    .EnableFlashWrites = _HwlGbe1EnableFlashWrites,
    .DisableFlashWrites = _HwlGbe1DisableFlashWrites,
    .WriteFlash32 = _HwlGenericWriteFlash32,
    .WriteFlash16 = _HwlGenericWriteFlash16,
    .WriteFlash8 = _HwlGenericWriteFlash8,
    .WriteFlashImage = _HwlGenericWriteFlashImage,
    .GetFlashVerifyStartOffset = _HwlGbe1GetFlashVerifyStartOffset,
    .GetStatistics = HwlGbe1GetStatistics,
    .ResetStatistics = HwlGbe1ResetStatistics,
    .UpdateTotalPacketCounts = HwlGbe1UpdateTotalPacketCounts,
    .GetCrcErrorCount = HwlGbe1GetCrcErrorCount,
    .GetLanFunction = HwlGbe1GetLanFunction,
    .GetMediaType = HwlGbe1GetMediaType,
    .GetSfpModuleType = HwlGbe1GetSfpModuleType,
    .GetRxQueueInfo = HwlGbe1GetRxQueueInfo,
    .GetRxQueueInfoOnQueue = HwlGbe1GetRxQueueInfoOnQueue,
    .GetTxQueueInfo = HwlGbe1GetTxQueueInfo,
    .GetTxQueueInfoOnQueue = HwlGbe1GetTxQueueInfoOnQueue,
    .GetTxQueueCurrentBuffer = HwlGbe1GetTxQueueCurrentBuffer,
    .GetRxQueueCurrentBuffer = HwlGbe1GetRxQueueCurrentBuffer,
    .RecycleRxQueueDescriptor = HwlGbe1RecycleRxQueueDescriptor,
    .SetCurrentTxQueue = HwlGbe1SetCurrentTxQueue,
    .SetCurrentRxQueue = HwlGbe1SetCurrentRxQueue,
    .GetCurrentTxQueue = HwlGbe1GetCurrentTxQueue,
    .GetCurrentRxQueue = HwlGbe1GetCurrentRxQueue,
    .GetTxQueueCount = HwlGbe1GetTxQueueCount,
    .GetRxQueueCount = HwlGbe1GetRxQueueCount,
    .IsQueueEnabled = HwlGbe1IsQueueEnabled,
    .GetTxDescriptorCount = HwlGbe1GetTxDescriptorCount,
    .GetRxDescriptorCount = HwlGbe1GetRxDescriptorCount,
    .BlinkLed = HwlGbe1BlinkLed,
    .LoadPackets = HwlGbe1LoadPackets,
    .TransmitLoadedPackets = HwlGbe1TransmitLoadedPackets,
    .SetReceiveAddress = HwlGbe1SetReceiveAddress,
    .GetReceiveAddress = HwlGbe1GetReceiveAddress,
    .FillOperations = _HwlGbe1FillAdapterOperations,
    .SetPhyAddress = HwlGbe1SetPhyAddress,
    .GetPacketBufferSize = _HwlGbe1GetPacketBufferSize,
    .GetMaxPacketSize = HwlGbe1GetMaxPacketSize,
    .ReadPacketBuffer32 = _HwlGbe1ReadPacketBuffer32,
    .WritePacketBuffer32 = _HwlGbe1WritePacketBuffer32,
    .GetPacketBufferRange = _HwlGbe1GetPacketBufferRange,
    .GetHardwareInfoRecord = HwlGbe1GetHardwareInfoRecord,
    .UpdateSupportedFeatures = HwlGbe1UpdateSupportedFeatures,
    .SetEnabledFeatures = HwlGbe1SetEnabledFeatures,
    .GetVlanFilter = HwlGbe1GetVlanFilter,
    .SetVlanFiltering = HwlGbe1SetVlanFiltering,
    .GetMsixVectorMask = HwlGbe1GetVmdqPoolMask,
    .GetReceiveAddressCount = HwlGbe1GetReceiveAddressCount,
    .IsIpsecOffloadCapable = HwlGbe1IsIpsecOffloadCapable,
    .GetIpsecSaCount = HwlGbe1GetIpsecSaCount,
    .FindFreeIpsecSa = HwlGbe1FindFreeIpsecSa,
    .SendMailboxMessage = HwlGbe1SendMailboxMessage,
    .ReceiveMailboxMessage = HwlGbe1ReceiveMailboxMessage,
    .GetModuleNumber = HwlGbe1GetModuleNumber,
    .SetStoreBadPackets = HwlGbe1SetStoreBadPackets,
    .SetPhyLoopback = HwlGbe1SetPhyLoopback,
    .SetupBcn = HwlGbe1SetupBcn,
    .SetTxOffloadConfiguration = HwlGbe1SetTxOffloadConfiguration,
    .GetTransmitDescriptorCountOnQueue = HwlGbe1GetTransmitDescriptorCountOnQueue,
    .SetPromiscuousModes = HwlGbe1SetPromiscuousModes,
    .SetReceiveAddressAtIndex = HwlGbe1SetReceiveAddressAtIndex,
    .FindReceiveAddress = HwlGbe1FindReceiveAddress,
    .GetPhysicalLayer = HwlGbe1GetPhysicalLayer,
    .SetPhysicalLayer = HwlGbe1SetPhysicalLayer,
    .GetSupportedPhysicalLayers = HwlGbe1GetSupportedPhysicalLayers,
    .ReadEepromMacAddress = HwlGbe1ReadEepromMacAddress,
    .WriteMacAddressToEeprom = HwlGbe1WriteMacAddressToEeprom,
};

// The table: rows apply in order, and a later row replaces what an earlier
// one stored in the same slot. The defaults of every code come first, then
// what InitFlags and the device ID choose, then the chip groups by
// generation, and last the parts without a flash, whose rows empty every
// flash slot whatever came before.
constexpr Gbe1OperationRow kRows[] = {
    // ---- every code: the defaults that later rows replace ----
    {.slots = kEveryCode, .empties = kEveryCodeEmpties},
    // ---- what InitFlags and the device choose ----
    // Registers through the I/O port pair (InitFlags bits 0-1 = 2).
    {.when = PortIoChosen,
     .slots = {.ReadMacRegister32 = _HwlGbe1ReadMacRegisterIo, .WriteMacRegister32 = _HwlGbe1WriteMacRegisterIo}},
    // Registers through the configuration-space window (bits 0-1 = 1), where the MAC has one.
    {.codes = Gbe1HasCsrWindow, .when = CsrWindowChosen,
     .slots = {.ReadMacRegister32 = _HwlReadCsrThroughPciIo,
               .WriteMacRegister32 = _HwlWriteCsrThroughPciIo,
               .IsCsrAccessThroughPciIoAllowed = HwlGbe1IsCsrAccessThroughPciIoAllowed},
     .trace = "Access to the CSR via PCI I/O Configuration Space - enabled\n"},
    // The flash through the module's window accessors (bit 3, or cobbet on PCI-X).
    {.when = FlashWindowChosen,
     .slots = {.ReadFlash32 = _HwlGbe1ReadFlash32Io,
               .ReadFlash16 = _HwlGbe1ReadFlash16Io,
               .ReadFlash8 = _HwlGbe1ReadFlash8Io,
               .WriteFlash32 = _HwlGbe1WriteFlash32Io,
               .WriteFlash16 = _HwlGbe1WriteFlash16Io,
               .WriteFlash8 = _HwlGbe1WriteFlash8Io}},
    // A virtual function's device ID: its reset is skipped.
    {.when = VirtualFunctionDevice, .slots = {.ResetAdapter = _HwlGbe1SkipResetAdapter}},
    // ---- the chip groups, by generation ----
    // The parallel flash: erased only whole.
    {.codes = Gbe1HasParallelFlash,
     .slots = {.EraseFlashImage = _HwlParallelFlashEraseImage, .EraseFlashRegion = _HwlGbe1ParallelEraseFlashRegion}},
    // The serial flash.
    {.codes = Gbe1HasSerialFlash,
     .slots = {.EraseFlashImage = _HwlSerialFlashEraseImage, .EraseFlashRegion = _HwlGenericEraseFlashRegion}},
    // The EEPROM size word.
    {.codes = Gbe1HasEepromSizeWord,
     .slots = {.CalculateEepromSizeWord = HwlGbe1CalculateEepromSizeWord,
               .UpdateEepromSizeWord = HwlGbe1UpdateEepromSizeWord,
               .VerifyEepromSizeWord = HwlGbe1VerifyEepromSizeWord,
               .EraseEeprom = HwlGbe1EraseEeprom}},
    // From the second generation: MSI.
    {.codes = FromGeneration2, .slots = {.GetMsiInfo = _HwlGenericGetMsiInfo}},
    // Ombrey erases its controller-managed flash its own way.
    {.codes = Ombrey, .slots = {.EraseFlashImage = _HwlGbe1EraseSorrelFlashImage}},
    // Ralvo keeps the flash's first 8 KB.
    {.codes = Ralvo,
     .slots = {.EraseFlashImage = _HwlGbe1EraseFlashAbove8k, .WriteFlashImage = _HwlGbe1WriteFlashImageKeep8k}},
    // Time synchronisation: the first clock's operations.
    {.codes = Gbe1HasTimeSync,
     .slots = {.TestTimeSync = HwlGbe1TestTimeSync,
               .GetSystemTime = HwlGbe1GetSystemTime,
               .ReadTxTimestamp = HwlGbe1ReadTxTimestamp,
               .ReadRxTimestamp = HwlGbe1ReadRxTimestamp,
               .IsTxTimestampValid = HwlGbe1IsTxTimestampValid,
               .IsRxTimestampValid = HwlGbe1IsRxTimestampValid,
               .SetTimeIncrement = HwlGbe1AdjustTimeIncrement,
               .UpdateTargetTime = HwlGbe1UpdateTargetTime,
               .SetTimeResolution = HwlGbe1SetTimeResolution,
               .AdjustSystemTime = HwlGbe1AdjustSystemTime}},
    // The time-sync value register, which the integrated-NVM parts lack.
    {.codes = TimeSyncValueRegister, .slots = {.GetTimeSyncValue = HwlGbe1GetTimeSyncValue}},
    // The MSI-X window.
    {.codes = Gbe1HasMsixWindow, .slots = {.GetMsixInfo = _HwlGenericGetMsixInfo}},
    // Manageability.
    {.codes = Gbe1HasManageability, .slots = {.IsManageabilityEnabled = HwlGbe1IsManageabilityEnabled}},
    // Prattonlan writes its flash one page-program cycle per value.
    {.codes = Prattonlan,
     .slots = {.WriteFlash32 = _HwlGbe1SerialWriteFlash32,
               .WriteFlash16 = _HwlGbe1SerialWriteFlash16,
               .WriteFlash8 = _HwlGbe1SerialWriteFlash8}},
    // The chipset family: the flash behind the chipset's controller.
    {.codes = Gbe1IsChipset,
     .slots = {.ReadFlash32 = _HwlGbe1BaltreeReadFlash32,
               .ReadFlash16 = _HwlGbe1BaltreeReadFlash16,
               .ReadFlash8 = _HwlGbe1BaltreeReadFlash8,
               .WriteFlash32 = _HwlGbe1BaltreeWriteFlash32,
               .WriteFlash16 = _HwlGbe1BaltreeWriteFlash16,
               .WriteFlash8 = _HwlGbe1BaltreeWriteFlash8,
               .EraseFlashImage = _HwlGbe1BaltreeEraseFlashImage,
               .EraseFlashRegion = _HwlGbe1BaltreeEraseFlashRegion}},
    // Receive pools.
    {.codes = Gbe1HasVmdq, .slots = {.SetVirtualizationMode = HwlGbe1SetVirtualizationMode}},
    // From tollandlan: the queue layout.
    {.codes = FromTollandlan, .slots = {.GetQueueLayout = HwlGbe1GetQueueLayout}},
    // K1.
    {.codes = Gbe1HasK1, .slots = {.SetK1 = HwlGbe1SetK1}},
    // The jumbo-frame workaround.
    {.codes = Gbe1NeedsJumboWorkaround, .slots = {.SetJumboFrameWorkaround = HwlGbe1SetJumboFrameWorkaround}},
    // The MAC control bit.
    {.codes = Gbe1HasMacControlBit, .slots = {.SetMacControlBit = HwlGbe1SetMacControlBit}},
    // From the third generation: the flash erased through FLA, the secondary buffer.
    {.codes = FromGeneration3,
     .slots = {.EraseFlashImage = _HwlGbe1EraseFlashImageByFla,
               .EraseFlashRegion = _HwlGenericEraseFlashRegion,
               .GetSecondaryBufferSize = HwlGbe1GetSecondaryBufferSize,
               .GetSecondaryBufferRange = HwlGbe1GetSecondaryBufferRange,
               .ReadSecondaryBuffer32 = HwlGbe1ReadSecondaryBuffer32}},
    // Calbrin and the later server family: the filters.
    {.codes = CalbrinOrLaterServer, .slots = {.GetFilterCount = HwlGbe1GetFilterCount}},
    // Calbrin: DCB, its virtual functions, its packet buffer.
    {.codes = Calbrin,
     .slots = {.GetPacketBufferSize = _HwlCalbrinGetPacketBufferSize,
               .ReadPacketBuffer32 = _HwlCalbrinReadPacketBuffer32,
               .WritePacketBuffer32 = _HwlCalbrinWritePacketBuffer32,
               .GetPacketBufferRange = _HwlCalbrinGetPacketBufferRange,
               .SetDcbMode = HwlGbe1SetDcbMode,
               .EnableVirtualDevices = _HwlGbe1EnableVirtualDevices,
               .GetVirtualDeviceLocations = HwlGbe1GetVirtualDeviceLocations,
               .GetPcieConfigValue = HwlGbe1GetPcieConfigValue,
               .GetNumOfSupportedVfs = _HwlGbe1GetNumOfSupportedVfs}},
    // The later server family: its NVM image and address, its clock, pools, RSS, wake-up and packet buffer.
    {.codes = Gbe1IsLaterServer,
     .slots = {.WriteEepromImage = _HwlTrevantWriteEepromImage,
               .WriteEepromImageToBuffer = HwlGbe1WriteEepromImageToBuffer,
               .GetPacketBufferSize = _HwlTrevantGetPacketBufferSize,
               .ReadPacketBuffer32 = _HwlTrevantReadPacketBuffer32,
               .WritePacketBuffer32 = _HwlTrevantWritePacketBuffer32,
               .ReadPacketBufferRegion32 = _HwlTrevantReadPacketBufferRegion32,
               .GetPacketBufferRange = _HwlTrevantGetPacketBufferRange,
               .GetVmdqPoolInfo = HwlGbe1GetVmdqPoolInfo,
               .GetRssRedirectionEntry = HwlGbe1GetRssRedirectionEntry,
               .ReadEepromMacAddress = _HwlTrevantReadEepromMacAddress,
               .WriteMacAddressToEeprom = _HwlTrevantWriteMacAddressToEeprom,
               .SetTimeIncrement = HwlGbe1AdjustTimeIncrementSigned,
               .SetTimeResolution = HwlGbe1SetTimeResolutionNative,
               .SetWakeUpFilters = HwlGbe1SetWakeUpFilters,
               .ClearWakeUpStatus = HwlGbe1ClearWakeUpStatus,
               .GetWakeUpStatus = HwlGbe1GetWakeUpStatus}},
    // The thermal sensor and the hardware LED blink.
    {.codes = Gbe1HasThermalSensor,
     .slots = {.BlinkLedHardware = HwlGbe1BlinkLedHardware,
               .CheckOverheating = HwlGbe1CheckOverheating,
               .GetThermalSensorState = HwlGbe1GetThermalSensorState,
               .ReadThermalData = _HwlTamsinReadThermalData}},
    // EEE: its settings, no advertisement.
    {.codes = Gbe1HasEee,
     .slots = {.SetEeeSetting = HwlGbe1SetEeeSetting,
               .GetEeeSetting = HwlGbe1GetEeeSetting,
               .SetEeeDefaults = HwlGbe1SetEeeDefaults,
               .SetEee = HwlGbe1SetEee},
     .empties = kEeeAdvertisementSlot},
    // The NVM image version for the firmware version.
    {.codes = Gbe1HasNvmImageVersion, .slots = {.GetFirmwareVersion = _HwlGbe1GetNvmImageVersion}},
    // Wexley: the mPHY, and the EEE advertisement in place of the settings.
    {.codes = Gbe1HasMphy,
     .slots = {.ReadMphyRegister = HwlGbe1ReadMphyRegister,
               .WriteMphyRegister = HwlGbe1WriteMphyRegister,
               .SetMphyGbeMode = HwlGbe1SetMphyGbeMode,
               .SetMphyGbeModeB = HwlGbe1SetMphyGbeModeB,
               .SetMphyGbeModeC = HwlGbe1SetMphyGbeModeC,
               .GetEeeAdvertisement = HwlGbe1GetEeeAdvertisement},
     .empties = kEeeSettingSlots},
    // The integrated-NVM parts: their NVM, firmware, clock adjustment and packet buffer.
    {.codes = Gbe1HasIntegratedNvm,
     .slots = {.GetNvmType = _HwlGbe1GetNvmType,
               .GetModuleFromComboImage = _HwlFennickGetModuleFromComboImage,
               .GetPacketBufferSize = _HwlFennickGetPacketBufferSize,
               .ReadPacketBuffer32 = _HwlFennickReadPacketBuffer32,
               .WritePacketBuffer32 = _HwlFennickWritePacketBuffer32,
               .ReadPacketBufferRegion32 = _HwlFennickReadPacketBufferRegion32,
               .GetPacketBufferRange = _HwlFennickGetPacketBufferRange,
               .GetInvmVersionString = HwlGbe1GetInvmVersionString,
               .AdjustSystemTime = HwlGbe1AdjustSystemTimeFennick,
               .LoadFirmware = HwlGbe1LoadFirmware,
               .GetFirmwareVersion = HwlGbe1GetFirmwareVersion,
               .GetFirmwareStatus = _HwlFennickGetFirmwareStatus}},
    // Their OTP, with NVM set-up (InitFlags bit 29).
    {.codes = Gbe1HasIntegratedNvm, .when = NvmSetUp,
     .slots = {.DetectOtp = _HwlFennickInitializeOtp,
               .IsOtpAvailable = HwlGbe1IsOtpAvailable,
               .GetOtpSize = _HwlGetOtpSize,
               .ReadOtp = _HwlReadOtp,
               .WriteOtp = _HwlWriteOtp,
               .ReadOtp32 = _HwlFennickReadOtp32,
               .WriteOtp32 = _HwlFennickWriteOtp32,
               .GetOtpLockBit = _HwlFennickGetOtpLockBit,
               .SetOtpLockBit = _HwlFennickSetOtpLockBit,
               .GetOtpProtectionStatus = _HwlFennickGetOtpProtectionStatus,
               .GetAvailableOtpSize = _HwlGetAvailableOtpSize}},
    // Every code but wrenby, which never has a flash: the flash's identity and verification.
    {.codes = ExceptWrenby,
     .slots = {.GetFlashSize = HwlGbe1GetFlashSize,
               .GetFlashId = HwlGbe1GetFlashId,
               .GetFlashInfo = HwlGbe1GetFlashInfo,
               .VerifyFlash = _HwlGenericVerifyFlash}},
    // The EEPROM version words, which a fennick without its external flash lacks too.
    {.codes = ExceptWrenby, .when = EepromVersionWords,
     .slots = {.GetEepromVersionString = HwlGbe1GetEepromVersionString}},
    // ---- the parts without a flash: last, over every flash slot ----
    // Their words live in the shadow RAM over the OTP, which takes a written image.
    {.codes = Gbe1HasNoFlash, .slots = {.UpdateOtpImage = HwlGbe1UpdateOtpImage}, .empties = kGbe1FlashSlots},
    // A fennick without its external flash likewise (each of the two rows reads the EEPROM control register).
    {.codes = Fennick, .when = WithoutExternalFlash, .empties = kGbe1FlashSlots},
    {.codes = Fennick, .when = WithoutExternalFlash, .slots = {.UpdateOtpImage = HwlGbe1UpdateOtpImage}},
};

}  // namespace

HWL_STATUS _HwlGbe1FillAdapterOperations(HwlAdapter* adapter, std::uint32_t flags) {
  _HwlGbe1ApplyOperationRows(kRows, {.adapter = adapter, .code = Gbe1MacCode(adapter), .flags = flags},
                             adapter->Operations);
  // The open is reached through the module's record: the open's file fills through this one.
  adapter->Operations.InitializeAdapter = kHwlGbe1Module.initialize;
  HwlStoreNvmImageIdOperations(adapter, _HwlGbe1GetNvmVersionId, _HwlGbe1SetNvmVersionId);
  return HWL_SUCCESS;
}
