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
  if (code < 20) return 0;
  std::uint32_t mask = 0x2055;
  if (code == 52 || code == 53 || code == 54 || code == 62) mask |= 0x4000;
  if (code == 62) mask |= 0x8000 | 0x80000;
  if (code == 31 || code == 52 || code == 62 || code >= 64) mask |= 0x10000;
  if (code == 64 || code == 65 || code == 67) mask |= 0x40000;
  if (code >= 64) mask |= 0x200000 | 0x400000 | 0x1000000 | 0x4000000;
  if (code == 62 || code >= 64) mask |= 0x8000000;
  return mask;
}

HWL_STATUS HwlGbe1UpdateSupportedFeatures(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code < 20) return HwlStatus(kHwlNotImplemented);
  adapter->SupportedFeatures = _HwlGbe1SupportedFeatures(code);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t flags = 0;
  if (type == 1) flags |= GBE1_INIT_PORT_IO;
  if (kind == 2) flags |= 0x4;
  if (kind == 1) flags |= GBE1_INIT_FLASH_WINDOW;
  (void)_HwlGbe1FillAdapterOperations(adapter, flags);
  return HWL_SUCCESS;
}

void _HwlGbe1EmptyFlashSlots(HwlAdapterOperations& ops) {
  ops.IsFlashModuleSupported = nullptr;
  ops.GetFlashModuleSize = nullptr;
  ops.ReadFlash32 = nullptr;
  ops.ReadFlash16 = nullptr;
  ops.ReadFlash8 = nullptr;
  ops.ReadFlashModule = nullptr;
  ops.EnableFlashWrites = nullptr;
  ops.DisableFlashWrites = nullptr;
  ops.WriteFlash32 = nullptr;
  ops.WriteFlash16 = nullptr;
  ops.WriteFlash8 = nullptr;
  ops.EraseFlashImage = nullptr;
  ops.EraseFlashRegion = nullptr;
  ops.UpdateFlashModule = nullptr;
  ops.WriteFlashImage = nullptr;
  ops.WriteFlashRegion = nullptr;
  ops.WriteSharedFlashImage = nullptr;
  ops.VerifyFlash = nullptr;
}

HWL_STATUS _HwlGbe1FillAdapterOperations(HwlAdapter* adapter, std::uint32_t flags) {
  HwlAdapterOperations& ops = adapter->Operations;
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t access = flags & 0x3;
  const bool csr_window = access == GBE1_INIT_CSR_WINDOW && (code == 54 || code == 55 || code >= 64);
  const bool size_words = code >= 13 && code <= 20;
  const bool flash_io = (flags & GBE1_INIT_FLASH_WINDOW) != 0 || (code == 6 && adapter->PciX != 0);

  ops.InitializeAdapter = kHwlGbe1Module.initialize;  // through the record: the open uses this file
  ops.ReleaseAdapter = HwlGbe1ReleaseAdapter;
  ops.StartAdapter = HwlGbe1StartAdapter;
  ops.StopAdapter = HwlGbe1StopAdapter;
  ops.ResetAdapter =
      _HwlGbe1IsVirtualFunctionDeviceId(adapter->DeviceId) ? _HwlGbe1SkipResetAdapter : HwlGbe1ResetAdapter;
  ops.ResetPhy = HwlGbe1ResetPhy;
  ops.SetRegisterAccessMethod = HwlGbe1SetRegisterAccessMethod;
  ops.SetLed = HwlGbe1SetLed;
  ops.GetRegisterSetAddress = HwlGbe1GetRegisterSetAddress;
  if (access == GBE1_INIT_PORT_IO) {
    ops.ReadMacRegister32 = _HwlGbe1ReadMacRegisterIo;
    ops.WriteMacRegister32 = _HwlGbe1WriteMacRegisterIo;
  } else if (csr_window) {
    ops.ReadMacRegister32 = _HwlReadCsrThroughPciIo;
    ops.WriteMacRegister32 = _HwlWriteCsrThroughPciIo;
    HwlDebugPrint(GBE1_TRACE_INIT, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
    ops.IsCsrAccessThroughPciIoAllowed = HwlGbe1IsCsrAccessThroughPciIoAllowed;
  } else {
    ops.ReadMacRegister32 = HwlGbe1ReadMacRegister32;
    ops.WriteMacRegister32 = HwlGbe1WriteMacRegister32;
  }
  ops.ReadMacRegister16 = nullptr;
  ops.ReadMacRegister8 = nullptr;
  ops.WriteMacRegister16 = nullptr;
  ops.WriteMacRegister8 = nullptr;
  ops.GetIoBaseAddress = HwlGbe1GetIoBaseAddress;
  ops.ReadMsixBar32 = HwlGbe1ReadMsixBar32;
  ops.WriteMsixBar32 = HwlGbe1WriteMsixBar32;
  ops.GetMsixBarSize = HwlGbe1GetMsixBarSize;
  ops.GetPhyAddress = HwlGbe1GetPhyAddress;
  ops.SetPhyAddress = HwlGbe1SetPhyAddress;
  ops.GetPhyId = HwlGbe1GetPhyId;
  ops.ReadPhyRegister16 = HwlGbe1ReadPhyRegister16;
  ops.WritePhyRegister16 = HwlGbe1WritePhyRegister16;
  ops.ReadPhyRegister16Ex = HwlGbe1ReadPhyRegister16Ex;
  ops.WritePhyRegister16Ex = HwlGbe1WritePhyRegister16Ex;
  ops.MaskPhyRegisterValue = HwlGbe1MaskPhyRegisterValue;
  ops.ReadSfpEepromByte = HwlGbe1ReadSfpEepromByte;
  ops.WriteSfpEepromByte = HwlGbe1WriteSfpEepromByte;
  const bool mphy = code == 67;
  ops.ReadMphyRegister = mphy ? HwlGbe1ReadMphyRegister : nullptr;
  ops.WriteMphyRegister = mphy ? HwlGbe1WriteMphyRegister : nullptr;
  ops.SetMphyGbeMode = mphy ? HwlGbe1SetMphyGbeMode : nullptr;
  ops.SetMphyGbeModeB = mphy ? HwlGbe1SetMphyGbeModeB : nullptr;
  ops.SetMphyGbeModeC = mphy ? HwlGbe1SetMphyGbeModeC : nullptr;
  ops.AllocateTransmitResources = _HwlGbe1AllocateTransmitQueues;
  ops.AllocateReceiveResources = _HwlGbe1AllocateReceiveQueueZero;
  ops.FreeTransmitResources = HwlGbe1FreeTransmitResources;
  ops.FreeReceiveResources = HwlGbe1FreeReceiveResources;
  ops.FreeReceiveResourcesPerQueue = HwlGbe1FreeReceiveResourcesPerQueue;
  ops.DisableReceiveQueue = HwlGbe1DisableReceiveQueue;
  ops.SetTransmitUnit = HwlGbe1SetTransmitUnit;
  ops.SetReceiveUnit = HwlGbe1SetReceiveUnit;
  ops.SetInterrupts = HwlGbe1SetInterrupts;
  ops.TransmitData = HwlGbe1TransmitData;
  ops.TransmitDataAndWait = HwlGbe1TransmitDataAndWait;
  ops.TransmitDataAndDescriptorAndWaitOnQueue = HwlGbe1TransmitDataAndDescriptorAndWait;
  ops.TransmitDescriptor = HwlGbe1TransmitDescriptor;
  ops.TransmitDataAndDescriptor = HwlGbe1TransmitDataAndDescriptorOnQueue;
  ops.ReceiveData = HwlGbe1ReceiveData;
  ops.ReceiveDataAndDescriptor = HwlGbe1ReceiveDataAndDescriptor;
  ops.LoadPackets = HwlGbe1LoadPackets;
  ops.TransmitLoadedPackets = HwlGbe1TransmitLoadedPackets;
  ops.SetRxDescriptorType = HwlGbe1SetRxDescriptorType;
  ops.GetRxDescriptorType = HwlGbe1GetRxDescriptorType;
  ops.SetTxDescriptorType = HwlGbe1SetTxDescriptorType;
  ops.GetTxDescriptorType = HwlGbe1GetTxDescriptorType;
  ops.GetTxQueueCurrentBuffer = HwlGbe1GetTxQueueCurrentBuffer;
  ops.GetRxQueueCurrentBuffer = HwlGbe1GetRxQueueCurrentBuffer;
  ops.RecycleRxQueueDescriptor = HwlGbe1RecycleRxQueueDescriptor;
  ops.GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount;
  ops.GetReceiveResourceCount = HwlGbe1GetReceiveResourceCount;
  ops.SetResourceCalculationMethod = HwlGbe1SetResourceCalculationMethod;
  ops.GetSupportedResourceCalculationMethods = HwlGbe1GetSupportedResourceCalculationMethods;
  ops.ResetLink = HwlGbe1ResetLink;
  ops.GetLinkState = HwlGbe1GetLinkState;
  ops.GetLinkSettings = HwlGbe1GetLinkSettings;
  ops.GetFlowControlPauseTime = HwlGbe1GetFlowControlPauseTime;
  ops.SetFlowControlPauseTime = HwlGbe1SetFlowControlPauseTime;
  ops.GetSupportedSpeedDuplex = HwlGbe1GetSupportedSpeedDuplex;
  ops.HasLinkStateChanged = HwlGbe1HasLinkStateChanged;
  ops.ReadAdapterMacAddress = HwlGbe1ReadAdapterMacAddress;
  ops.GetEepromSize = HwlGbe1GetEepromSize;
  ops.ManuallyDetectEeprom = HwlGbe1ManuallyDetectEeprom;
  ops.IsEepromPresent = HwlGbe1IsEepromPresent;
  ops.CalculateEepromSizeWord = size_words ? HwlGbe1CalculateEepromSizeWord : _HwlGbe1NoCalculateEepromSizeWord;
  ops.UpdateEepromSizeWord = size_words ? HwlGbe1UpdateEepromSizeWord : _HwlGbe1NoUpdateEepromSizeWord;
  ops.VerifyEepromSizeWord = size_words ? HwlGbe1VerifyEepromSizeWord : _HwlGbe1NoVerifyEepromSizeWord;
  if (size_words) ops.EraseEeprom = HwlGbe1EraseEeprom;
  ops.ReadEeprom16 = HwlGbe1ReadEeprom16;
  ops.WriteEeprom16 = HwlGbe1WriteEeprom16;
  ops.UpdateEepromChecksum = HwlGbe1UpdateEepromChecksum;
  ops.ValidateEepromChecksum = HwlGbe1ValidateEepromChecksum;
  ops.CalculateEepromChecksum = HwlGbe1CalculateEepromChecksum;
  ops.WriteEepromImage = code < 64 ? HwlGbe1WriteEepromImage : _HwlTrevantWriteEepromImage;
  ops.WriteEepromImageKeepConfig = HwlGbe1WriteEepromImageKeepConfig;
  ops.WriteEepromImageToBuffer = code < 64 ? _HwlGenericWriteEepromImageToBuffer : HwlGbe1WriteEepromImageToBuffer;
  ops.EvaluateManageabilityCrcs = HwlGbe1EvaluateManageabilityCrcs;
  ops.GetManageabilityCrcType = HwlGbe1GetManageabilityCrcType;
  ops.ReadPbaString = HwlGbe1ReadPbaString;
  if (code < 64) {
    ops.ReadEepromMacAddress = HwlGbe1ReadEepromMacAddress;
    ops.WriteMacAddressToEeprom = HwlGbe1WriteMacAddressToEeprom;
  } else {
    ops.ReadEepromMacAddress = _HwlTrevantReadEepromMacAddress;
    ops.WriteMacAddressToEeprom = _HwlTrevantWriteMacAddressToEeprom;
  }
  // The controllers without an external flash carry no EEPROM version words.
  if (code != 69 && !(code == 68 && !HasExternalFlash(adapter))) {
    ops.GetEepromVersionString = HwlGbe1GetEepromVersionString;
  }
  if (code >= 68) ops.GetInvmVersionString = HwlGbe1GetInvmVersionString;
  // Flash: the generic layer's window and SPI operations unless a family
  // differs; later rows replace earlier ones.
  ops.GetFlashAddress = HwlGbe1GetFlashAddress;
  if (code != 69) {
    ops.GetFlashSize = HwlGbe1GetFlashSize;
    ops.GetFlashId = HwlGbe1GetFlashId;
    ops.GetFlashInfo = HwlGbe1GetFlashInfo;
  }
  ops.GetFlashPartName = nullptr;
  if (code >= 68) ops.GetNvmType = _HwlGbe1GetNvmType;
  if (flash_io) {
    ops.ReadFlash32 = _HwlGbe1ReadFlash32Io;
    ops.ReadFlash16 = _HwlGbe1ReadFlash16Io;
    ops.ReadFlash8 = _HwlGbe1ReadFlash8Io;
    ops.WriteFlash32 = _HwlGbe1WriteFlash32Io;
    ops.WriteFlash16 = _HwlGbe1WriteFlash16Io;
    ops.WriteFlash8 = _HwlGbe1WriteFlash8Io;
  } else {
    ops.ReadFlash32 = _HwlGenericReadFlash32;
    ops.ReadFlash16 = _HwlGenericReadFlash16;
    ops.ReadFlash8 = _HwlGenericReadFlash8;
    ops.WriteFlash32 = _HwlGenericWriteFlash32;
    ops.WriteFlash16 = _HwlGenericWriteFlash16;
    ops.WriteFlash8 = _HwlGenericWriteFlash8;
  }
  ops.EnableFlashWrites = _HwlGbe1EnableFlashWrites;
  ops.DisableFlashWrites = _HwlGbe1DisableFlashWrites;
  if (code >= 60) {
    ops.EraseFlashImage = _HwlGbe1EraseFlashImageByFla;
    ops.EraseFlashRegion = _HwlGenericEraseFlashRegion;
  }
  if (Gbe1IsChipset(code)) {
    ops.ReadFlash32 = _HwlGbe1BaltreeReadFlash32;
    ops.ReadFlash16 = _HwlGbe1BaltreeReadFlash16;
    ops.ReadFlash8 = _HwlGbe1BaltreeReadFlash8;
    ops.WriteFlash32 = _HwlGbe1BaltreeWriteFlash32;
    ops.WriteFlash16 = _HwlGbe1BaltreeWriteFlash16;
    ops.WriteFlash8 = _HwlGbe1BaltreeWriteFlash8;
    ops.EraseFlashImage = _HwlGbe1BaltreeEraseFlashImage;
    ops.EraseFlashRegion = _HwlGbe1BaltreeEraseFlashRegion;
  }
  if (code == 7 || (code >= 11 && code <= 59 && !Gbe1IsChipset(code))) {
    ops.EraseFlashImage = code == 30 ? _HwlGbe1EraseSorrelFlashImage : _HwlSerialFlashEraseImage;
    ops.EraseFlashRegion = _HwlGenericEraseFlashRegion;
  }
  if (code == 40) {
    ops.WriteFlash32 = _HwlGbe1SerialWriteFlash32;
    ops.WriteFlash16 = _HwlGbe1SerialWriteFlash16;
    ops.WriteFlash8 = _HwlGbe1SerialWriteFlash8;
  }
  if (code < 11 && code != 7) {
    ops.EraseFlashImage = _HwlParallelFlashEraseImage;
    ops.EraseFlashRegion = _HwlGbe1ParallelEraseFlashRegion;
  }
  ops.WriteFlashImage = _HwlGenericWriteFlashImage;
  if (code == 31) {
    ops.EraseFlashImage = _HwlGbe1EraseFlashAbove8k;
    ops.WriteFlashImage = _HwlGbe1WriteFlashImageKeep8k;
  }
  if (code != 69) ops.VerifyFlash = _HwlGenericVerifyFlash;
  ops.GetFlashVerifyStartOffset = _HwlGbe1GetFlashVerifyStartOffset;
  if (code == 67 || code == 69 || (code == 68 && !HasExternalFlash(adapter))) {
    _HwlGbe1EmptyFlashSlots(ops);
  }
  // Fennick's module slots: the rest are filled once its flash is identified.
  if (code >= 68) ops.GetModuleFromComboImage = _HwlFennickGetModuleFromComboImage;
  ops.GetStatistics = HwlGbe1GetStatistics;
  ops.ResetStatistics = HwlGbe1ResetStatistics;
  ops.UpdateTotalPacketCounts = HwlGbe1UpdateTotalPacketCounts;
  ops.GetCrcErrorCount = HwlGbe1GetCrcErrorCount;
  ops.GetLanFunction = HwlGbe1GetLanFunction;
  ops.GetMediaType = HwlGbe1GetMediaType;
  ops.GetSfpModuleType = HwlGbe1GetSfpModuleType;
  ops.GetRxQueueInfo = HwlGbe1GetRxQueueInfo;
  ops.GetRxQueueInfoOnQueue = HwlGbe1GetRxQueueInfoOnQueue;
  ops.GetTxQueueInfo = HwlGbe1GetTxQueueInfo;
  ops.GetTxQueueInfoOnQueue = HwlGbe1GetTxQueueInfoOnQueue;
  ops.SetCurrentTxQueue = HwlGbe1SetCurrentTxQueue;
  ops.SetCurrentRxQueue = HwlGbe1SetCurrentRxQueue;
  ops.GetCurrentTxQueue = HwlGbe1GetCurrentTxQueue;
  ops.GetCurrentRxQueue = HwlGbe1GetCurrentRxQueue;
  ops.GetTxQueueCount = HwlGbe1GetTxQueueCount;
  ops.GetRxQueueCount = HwlGbe1GetRxQueueCount;
  ops.IsQueueEnabled = HwlGbe1IsQueueEnabled;
  ops.GetTxDescriptorCount = HwlGbe1GetTxDescriptorCount;
  ops.GetRxDescriptorCount = HwlGbe1GetRxDescriptorCount;
  ops.GetTransmitDescriptorCountOnQueue = HwlGbe1GetTransmitDescriptorCountOnQueue;
  ops.IsIpsecOffloadCapable = HwlGbe1IsIpsecOffloadCapable;
  ops.GetIpsecSaCount = HwlGbe1GetIpsecSaCount;
  ops.FindFreeIpsecSa = HwlGbe1FindFreeIpsecSa;
  ops.SendMailboxMessage = HwlGbe1SendMailboxMessage;
  ops.ReceiveMailboxMessage = HwlGbe1ReceiveMailboxMessage;
  ops.GetModuleNumber = HwlGbe1GetModuleNumber;
  if (code >= 68) {
    ops.GetPacketBufferSize = _HwlFennickGetPacketBufferSize;
    ops.ReadPacketBuffer32 = _HwlFennickReadPacketBuffer32;
    ops.WritePacketBuffer32 = _HwlFennickWritePacketBuffer32;
    ops.GetPacketBufferRange = _HwlFennickGetPacketBufferRange;
  } else if (code >= 64) {
    ops.GetPacketBufferSize = _HwlTrevantGetPacketBufferSize;
    ops.ReadPacketBuffer32 = _HwlTrevantReadPacketBuffer32;
    ops.WritePacketBuffer32 = _HwlTrevantWritePacketBuffer32;
    ops.GetPacketBufferRange = _HwlTrevantGetPacketBufferRange;
  } else if (code == 62) {
    ops.GetPacketBufferSize = _HwlCalbrinGetPacketBufferSize;
    ops.ReadPacketBuffer32 = _HwlCalbrinReadPacketBuffer32;
    ops.WritePacketBuffer32 = _HwlCalbrinWritePacketBuffer32;
    ops.GetPacketBufferRange = _HwlCalbrinGetPacketBufferRange;
  } else {
    ops.GetPacketBufferSize = _HwlGbe1GetPacketBufferSize;
    ops.ReadPacketBuffer32 = _HwlGbe1ReadPacketBuffer32;
    ops.WritePacketBuffer32 = _HwlGbe1WritePacketBuffer32;
    ops.GetPacketBufferRange = _HwlGbe1GetPacketBufferRange;
  }
  if (code >= 68) {
    ops.ReadPacketBufferRegion32 = _HwlFennickReadPacketBufferRegion32;
  } else if (code >= 64) {
    ops.ReadPacketBufferRegion32 = _HwlTrevantReadPacketBufferRegion32;
  }
  ops.GetMaxPacketSize = HwlGbe1GetMaxPacketSize;
  if (code == 62 || code >= 64) ops.GetFilterCount = HwlGbe1GetFilterCount;
  if (code >= 20) ops.GetMsiInfo = _HwlGenericGetMsiInfo;
  if (code == 31 || code >= 60) ops.GetMsixInfo = _HwlGenericGetMsixInfo;
  ops.GetHardwareInfoRecord = HwlGbe1GetHardwareInfoRecord;
  ops.UpdateSupportedFeatures = HwlGbe1UpdateSupportedFeatures;
  ops.SetReceiveAddress = HwlGbe1SetReceiveAddress;
  ops.GetReceiveAddress = HwlGbe1GetReceiveAddress;
  ops.SetEnabledFeatures = HwlGbe1SetEnabledFeatures;
  ops.GetVlanFilter = HwlGbe1GetVlanFilter;
  ops.SetVlanFiltering = HwlGbe1SetVlanFiltering;
  if (code == 52 || code >= 60) ops.SetVirtualizationMode = HwlGbe1SetVirtualizationMode;
  if (code == 62) {
    ops.SetDcbMode = HwlGbe1SetDcbMode;
    ops.GetPcieConfigValue = HwlGbe1GetPcieConfigValue;
    ops.GetNumOfSupportedVfs = _HwlGbe1GetNumOfSupportedVfs;
    ops.EnableVirtualDevices = _HwlGbe1EnableVirtualDevices;
    ops.GetVirtualDeviceLocations = HwlGbe1GetVirtualDeviceLocations;
  }
  ops.GetMsixVectorMask = HwlGbe1GetVmdqPoolMask;  // the slot of the pool mask
  ops.GetReceiveAddressCount = HwlGbe1GetReceiveAddressCount;
  ops.SetStoreBadPackets = HwlGbe1SetStoreBadPackets;
  if (code >= 52) ops.GetQueueLayout = HwlGbe1GetQueueLayout;
  ops.SetPromiscuousModes = HwlGbe1SetPromiscuousModes;
  ops.SetPhyLoopback = HwlGbe1SetPhyLoopback;
  ops.SetupBcn = HwlGbe1SetupBcn;
  ops.SetTxOffloadConfiguration = HwlGbe1SetTxOffloadConfiguration;
  ops.SetReceiveAddressAtIndex = HwlGbe1SetReceiveAddressAtIndex;
  ops.FindReceiveAddress = HwlGbe1FindReceiveAddress;
  if (code >= 60) {
    ops.GetSecondaryBufferSize = HwlGbe1GetSecondaryBufferSize;
    ops.GetSecondaryBufferRange = HwlGbe1GetSecondaryBufferRange;
    ops.ReadSecondaryBuffer32 = HwlGbe1ReadSecondaryBuffer32;
  }
  if (code == 54 || code == 55) ops.SetJumboFrameWorkaround = HwlGbe1SetJumboFrameWorkaround;
  ops.BlinkLed = HwlGbe1BlinkLed;
  if (code >= 65) {
    ops.BlinkLedHardware = HwlGbe1BlinkLedHardware;
    ops.CheckOverheating = HwlGbe1CheckOverheating;
    ops.GetThermalSensorState = HwlGbe1GetThermalSensorState;
    ops.ReadThermalData = _HwlTamsinReadThermalData;
  }
  if (code >= 65 && code <= 67) ops.GetFirmwareVersion = _HwlGbe1GetNvmImageVersion;
  if (code >= 68) ops.GetFirmwareVersion = HwlGbe1GetFirmwareVersion;
  if (code == 31 || code == 52 || code == 62 || code >= 64) {
    ops.TestTimeSync = HwlGbe1TestTimeSync;
    ops.GetSystemTime = HwlGbe1GetSystemTime;
    ops.ReadTxTimestamp = HwlGbe1ReadTxTimestamp;
    ops.ReadRxTimestamp = HwlGbe1ReadRxTimestamp;
    ops.IsTxTimestampValid = HwlGbe1IsTxTimestampValid;
    ops.IsRxTimestampValid = HwlGbe1IsRxTimestampValid;
    if (code < 68) ops.GetTimeSyncValue = HwlGbe1GetTimeSyncValue;
    ops.SetTimeIncrement = code < 64 ? HwlGbe1AdjustTimeIncrement : HwlGbe1AdjustTimeIncrementSigned;
    ops.UpdateTargetTime = HwlGbe1UpdateTargetTime;
    ops.SetTimeResolution = code < 64 ? HwlGbe1SetTimeResolution : HwlGbe1SetTimeResolutionNative;
    ops.AdjustSystemTime = code < 68 ? HwlGbe1AdjustSystemTime : HwlGbe1AdjustSystemTimeFennick;
  }
  ops.GetPhysicalLayer = HwlGbe1GetPhysicalLayer;
  ops.SetPhysicalLayer = HwlGbe1SetPhysicalLayer;
  ops.GetSupportedPhysicalLayers = HwlGbe1GetSupportedPhysicalLayers;
  if (code >= 64) {
    ops.GetVmdqPoolInfo = HwlGbe1GetVmdqPoolInfo;
    ops.GetRssRedirectionEntry = HwlGbe1GetRssRedirectionEntry;
    ops.SetWakeUpFilters = HwlGbe1SetWakeUpFilters;
    ops.ClearWakeUpStatus = HwlGbe1ClearWakeUpStatus;
    ops.GetWakeUpStatus = HwlGbe1GetWakeUpStatus;
  }
  if (code >= 54) ops.SetK1 = HwlGbe1SetK1;
  if (code >= 55) ops.SetMacControlBit = HwlGbe1SetMacControlBit;
  if (code >= 65) ops.SetEee = HwlGbe1SetEee;
  if (code == 65 || code == 66 || code == 68 || code == 69) {
    ops.SetEeeSetting = HwlGbe1SetEeeSetting;
    ops.GetEeeSetting = HwlGbe1GetEeeSetting;
    ops.SetEeeDefaults = HwlGbe1SetEeeDefaults;
  } else if (code == 67) {
    ops.SetEeeSetting = nullptr;
    ops.GetEeeSetting = nullptr;
    ops.SetEeeDefaults = nullptr;
  }
  if (code == 67) {
    ops.GetEeeAdvertisement = HwlGbe1GetEeeAdvertisement;
  } else if (code == 65 || code == 66 || code == 68 || code == 69) {
    ops.GetEeeAdvertisement = nullptr;
  }
  if (code >= 68) {
    ops.LoadFirmware = HwlGbe1LoadFirmware;
    ops.GetFirmwareStatus = _HwlFennickGetFirmwareStatus;
  }
  if (code >= 68 && (flags & GBE1_INIT_NVM) != 0) {
    ops.DetectOtp = _HwlFennickInitializeOtp;
    ops.IsOtpAvailable = HwlGbe1IsOtpAvailable;
    ops.ReadOtp32 = _HwlFennickReadOtp32;
    ops.WriteOtp32 = _HwlFennickWriteOtp32;
    ops.GetOtpLockBit = _HwlFennickGetOtpLockBit;
    ops.SetOtpLockBit = _HwlFennickSetOtpLockBit;
    ops.GetOtpProtectionStatus = _HwlFennickGetOtpProtectionStatus;
    ops.GetOtpSize = _HwlGetOtpSize;
    ops.ReadOtp = _HwlReadOtp;
    ops.WriteOtp = _HwlWriteOtp;
    ops.GetAvailableOtpSize = _HwlGetAvailableOtpSize;
  }
  // The parts whose words live in the shadow RAM over the OTP take a written
  // image there too.
  if (code == 67 || code == 69 || (code == 68 && !HasExternalFlash(adapter))) {
    ops.UpdateOtpImage = HwlGbe1UpdateOtpImage;
  }
  if (code == 31 || code >= 60) ops.IsManageabilityEnabled = HwlGbe1IsManageabilityEnabled;
  ops.FillOperations = _HwlGbe1FillAdapterOperations;
  if (adapter->ExtensionTable != nullptr) {
    adapter->ExtensionTable[GBE1_EXTENSION_GET_NVM_VERSION_ID] = reinterpret_cast<void*>(&_HwlGbe1GetNvmVersionId);
    adapter->ExtensionTable[GBE1_EXTENSION_SET_NVM_VERSION_ID] = reinterpret_cast<void*>(&_HwlGbe1SetNvmVersionId);
  }
  return HWL_SUCCESS;
}
