// The open of a physical function (the context and windows, the operation
// table, the shared code's set-up, the admin queue and what the firmware
// reports, the queue counts and the feature masks) and the operation table,
// as rows: each row names the InitFlags it applies to and the slots it
// stores; the filler applies them in order.
#include "lan40g_i.h"

#include <cstring>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_operation_rows_i.h"
#include "hwl_txpool.h"
#include "lan40g_i_adminq.h"
#include "lan40g_i_altram.h"
#include "lan40g_i_features.h"
#include "lan40g_i_firmware.h"
#include "lan40g_i_lifecycle.h"
#include "lan40g_i_link.h"
#include "lan40g_i_open.h"
#include "lan40g_i_phy.h"
#include "lan40g_txrx.h"
#include "lan40g_txrx_frames.h"
#include "lan40g_txrx_queues.h"
#include "lan40g_txrx_statistics.h"
#include "lan40g_i_registers.h"
#include "lan40g_i_switch.h"
#include "lan40g_i_time_sync.h"
#include "lan40g_vf.h"
#include "lan40g_adminq.h"
#include "lan40g_flash.h"
#include "lan40g_flash_modules.h"
#include "lan40g_shadow_ram.h"

namespace {

constexpr std::uint32_t kNvmControl = 0xB6108;
constexpr std::uint32_t kNvmValid = 1u << 6;  // clear: a blank NVM
constexpr std::uint32_t kQueueCountBits = 0x7FF;
constexpr std::uint32_t kLastQueueShift = 16;
constexpr std::uint32_t kTxDescriptorControl = 0x256CE0;
constexpr std::uint32_t kTxDescriptorControlOn = 0x80000000;
constexpr std::uint16_t kAdminQueueEntries = 32;
constexpr std::uint16_t kAdminQueueBufferBytes = 4096;

// A failed open gives back all it took after the context, and leaves no
// operation that would reach the freed context.
HWL_STATUS FailOpen(HwlAdapter* adapter, HWL_STATUS status) {
  _HwlLan40gFreeAdapterResources(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

void SetUpHardwareContext(HwlAdapter* adapter, Lan40gAdapterContext* context) {
  lan40g_hw& hw = context->Hw;
  std::memset(static_cast<void*>(&hw), 0, sizeof(hw));
  context->PfNumber = _HwlLan40gGetPfNumber(adapter);
  hw.pf_id = static_cast<std::uint8_t>(context->PfNumber);
  hw.hw_addr = adapter->RegisterWindow;
  hw.adapter = adapter;
  hw.adapter_stopped = 1;
  hw.device_id = adapter->DeviceId;
  hw.vendor_id = adapter->VendorId;
  hw.subsystem_device_id = adapter->SubsystemId;
  hw.subsystem_vendor_id = adapter->SubsystemVendorId;
  hw.revision_id = adapter->RevisionId;
  hw.bus_device = static_cast<std::uint16_t>((adapter->Location.packed >> 8) & 0x1F);
  hw.bus_func = static_cast<std::uint16_t>((adapter->Location.packed >> 13) & 0x7);
  hw.get_link_info = 1;
  hw.debug_mask = 0xFFFFFFFF;
}

// One discovery into `*buffer` (of `*size` bytes); after a failure, once more
// into a buffer of the length the firmware asked for. A length of 0 or a
// buffer that cannot be had keeps the first answer and its buffer.
bool DiscoverCapabilities(lan40g_hw* hw, std::uint8_t** buffer, std::uint16_t* size, std::uint16_t list_type) {
  if (*buffer == nullptr) return false;
  std::uint16_t required = 0;
  if (lan40g_aq_discover_capabilities(hw, *buffer, *size, &required, list_type, nullptr) == LAN40G_SUCCESS) {
    return true;
  }
  if (required == 0) return false;
  auto* larger = static_cast<std::uint8_t*>(HwlAllocateMemory(required, __FILE__, __LINE__));
  if (larger == nullptr) return false;
  std::memset(larger, 0, required);
  HwlFreeMemory(*buffer, __FILE__, __LINE__);
  *buffer = larger;
  *size = required;
  return lan40g_aq_discover_capabilities(hw, *buffer, *size, &required, list_type, nullptr) == LAN40G_SUCCESS;
}

// The admin queue and what the firmware reports through it: capabilities
// and the switch. None of it fails the open.
void BringUpAdminQueue(Lan40gAdapterContext* context) {
  lan40g_hw* hw = &context->Hw;
  if (lan40g_init_admin_queue(hw) != LAN40G_SUCCESS) {
    context->AdminQueueAllowed = 0;
    HwlDebugPrint(LAN40G_TRACE_INIT, "ERROR: Failed to initialize Admin Queue\n");
    return;
  }
  context->AdminQueueReady = 1;
  std::uint16_t size = LAN40G_CAPABILITY_BUFFER_BYTES;
  auto* buffer = static_cast<std::uint8_t*>(HwlAllocateMemory(size, __FILE__, __LINE__));
  if (buffer != nullptr) std::memset(buffer, 0, size);
  if (!DiscoverCapabilities(hw, &buffer, &size, LAN40G_AQC_LIST_FUNCTION_CAPS)) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "PF Capability discovery failed\n");
  }
  if (!DiscoverCapabilities(hw, &buffer, &size, LAN40G_AQC_LIST_DEVICE_CAPS)) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Device Capability discovery failed\n");
  }
  HwlFreeMemory(buffer, __FILE__, __LINE__);
  if (_HwlLan40gGetSwitchConfiguration(hw->adapter) != HWL_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "PHY Capability discovery failed\n");
  }
}

// One zero-filled record per queue; none for no queue.
template <typename Record>
Record* AllocateRecords(std::uint32_t count) {
  if (count == 0 || count > 0xFFFFFFFFu / sizeof(Record)) return nullptr;
  const auto bytes = static_cast<std::uint32_t>(count * sizeof(Record));
  void* records = HwlAllocateMemory(bytes, __FILE__, __LINE__);
  if (records != nullptr) std::memset(records, 0, bytes);
  return static_cast<Record*>(records);
}

// What the library needs when it owns the LAN function: the queues, the
// filter control and the features.
void SetUpLanFunction(HwlAdapter* adapter, Lan40gAdapterContext* context) {
  lan40g_hw* hw = &context->Hw;
  if ((adapter->InitFlags & LAN40G_INIT_CONFIGURE) != 0) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Configure HW and MFP\n");
    // Either step that fails leaves the hardware as the firmware set it up.
    (void)lan40g_configure_hw(hw);
    (void)lan40g_init_mfp_altram(hw, 1);
  }
  const std::uint32_t allocation = HwlReadRegister32(adapter, LAN40G_PFLAN_QALLOC);
  HwlDebugPrint(LAN40G_TRACE_INIT, "Read LAN40G_PFLAN_QALLOC 0x%x\n", allocation);
  const std::uint32_t first = allocation & kQueueCountBits;
  context->FirstQueue = first;
  if (hw->func_caps.tx_queue_count != 0) {
    context->TxQueueCount = hw->func_caps.tx_queue_count;
    context->RxQueueCount = hw->func_caps.rx_queue_count;
  } else {
    const std::uint32_t last = (allocation >> kLastQueueShift) & kQueueCountBits;
    // A last queue below the first names no queue at all.
    const std::uint32_t count = last >= first ? last - first + 1 : 0;
    context->TxQueueCount = count;
    context->RxQueueCount = count;
  }
  HwlDebugPrint(LAN40G_TRACE_INIT, "Queue Counts: Tx = %d, Rx = %d\n", static_cast<int>(context->TxQueueCount),
                static_cast<int>(context->RxQueueCount));
  context->TxQueues = AllocateRecords<Lan40gTxQueue>(context->TxQueueCount);
  context->RxQueues = AllocateRecords<Lan40gRxQueue>(context->RxQueueCount);
  // The queue operations walk the records by the counts: no records, no queues.
  if (context->TxQueues == nullptr && context->TxQueueCount != 0) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Could not allocate the Tx queue records: no Tx queues\n");
    context->TxQueueCount = 0;
  }
  if (context->RxQueues == nullptr && context->RxQueueCount != 0) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Could not allocate the Rx queue records: no Rx queues\n");
    context->RxQueueCount = 0;
  }
  (void)HwlWriteMacRegister32(adapter, kTxDescriptorControl, kTxDescriptorControlOn);  // as the shared code's writes

  lan40g_filter_control_settings& filter = context->FilterControl;
  filter = {};
  filter.enable2 = 1;
  filter.enable3 = 1;
  if (lan40g_set_filter_control(hw, &filter) != LAN40G_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Error setting up filter control\n");
  }
  (void)_HwlLan40gUpdateSupportedFeatures(adapter);  // always 0
  _HwlLan40gInitFeatureDefaults(adapter);
}

// The flash's window (or, on a blank NVM, its serial lines), mapped.
void SetUpFlash(HwlAdapter* adapter) {
  adapter->FlashInfo = {};
  _HwlLan40gGetFlashPhysicalAddress(adapter);
  if (adapter->FlashInfo.WindowPhysical == 0) return;
  _HwlLan40gSetupSerialFlashAccess(adapter);
  HwlDebugPrint(LAN40G_TRACE_INIT, "Mapping the flash\n");
  (void)_HwlLan40gMapFlash(adapter);  // a flash not mapped leaves the flash slots to answer so
}

struct FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
  std::uint32_t flags;  // the filler's InitFlags
};

using OperationRow = HwlOperationRow<FillInputs>;

bool AnyFlag(const FillInputs& in) { return in.flags != 0; }
bool NvmFlag(const FillInputs& in) { return (in.flags & LAN40G_INIT_NVM) != 0; }
bool FlashFlag(const FillInputs& in) { return (in.flags & LAN40G_INIT_FLASH) != 0; }
bool FlashOnValidNvm(const FillInputs& in) { return FlashFlag(in) && _HwlLan40gGetNvmType(in.adapter) == 0; }
bool FlashOnBlankNvm(const FillInputs& in) { return FlashFlag(in) && _HwlLan40gGetNvmType(in.adapter) != 0; }

constexpr HwlOperationSlot kFlashPartNameSlot[] = {HWL_SLOT_GetFlashPartName};

const OperationRow kRows[] = {
    {.slots = {.InitializeAdapter = _HwlLan40gInitializeAdapter,
               .ReleaseAdapter = _HwlLan40gReleaseAdapter,
               .StartAdapter = HwlLan40gStartAdapter,
               .StopAdapter = _HwlLan40gStopAdapter,
               .ResetAdapter = _HwlLan40gResetAdapter,
               .FillOperations = _HwlLan40gFillAdapterOperations,
               .UpdateSupportedFeatures = _HwlLan40gUpdateSupportedFeatures,
               .SetEnabledFeatures = _HwlLan40gSetEnabledFeatures,
               .GetModuleNumber = _HwlLan40gGetModuleNumber}},
    // registers, the MSI-X window and the firmware's version
    {.slots = {.GetRegisterSetAddress = _HwlLan40gGetRegisterSetAddress,
               .ReadMacRegister32 = _HwlLan40gReadMacRegister32,
               .WriteMacRegister32 = _HwlLan40gWriteMacRegister32,
               .ReadMsixBar32 = _HwlLan40gReadMsixBar32,
               .WriteMsixBar32 = _HwlLan40gWriteMsixBar32,
               .GetMsixBarSize = _HwlLan40gGetMsixBarSize,
               .GetFirmwareVersion = _HwlLan40gGetFirmwareVersion}},
    // PHY registers through the MAC's MDIO interface
    {.slots = {.GetPhyId = _HwlLan40gGetPhyId,
               .ReadPhyRegister16 = _HwlLan40gReadPhyRegister16,
               .ReadPhyRegister16Ex = _HwlLan40gReadPhyRegister16Ex,
               .WritePhyRegister16 = _HwlLan40gWritePhyRegister16,
               .WritePhyRegister16Ex = _HwlLan40gWritePhyRegister16Ex}},
    // the firmware's alternate RAM
    {.slots = {.ReadAltRam32 = _HwlLan40gReadAltRam32,
               .WriteAltRam32 = _HwlLan40gWriteAltRam32,
               .ReadAltRam = _HwlLan40gReadAltRam,
               .WriteAltRam = _HwlLan40gWriteAltRam,
               .GetAltRamSize = _HwlLan40gGetAltRamSize}},
    // the link, through the firmware
    {.slots = {.ResetLink = _HwlLan40gResetLink,
               .GetLinkState = _HwlLan40gGetLinkState,
               .GetLinkSettings = _HwlLan40gGetLinkSettings,
               .GetSupportedSpeedDuplex = _HwlLan40gGetSupportedSpeedDuplex,
               .HasLinkStateChanged = _HwlLan40gHasLinkStateChanged,
               .GetMediaType = _HwlLan40gGetMediaType,
               .GetPhySpeedAbilities = _HwlLan40gGetPhySpeedAbilities}},
    // IEEE 1588 time
    {.slots = {.GetSystemTime = _HwlLan40gGetSystemTime,
               .ReadTxTimestamp = _HwlLan40gReadTxTimestamp,
               .ReadRxTimestamp = _HwlLan40gReadRxTimestamp,
               .IsTxTimestampValid = _HwlLan40gIsTxTimestampValid,
               .IsRxTimestampValid = _HwlLan40gIsRxTimestampValid,
               .SetTimeIncrement = _HwlLan40gSetTimeIncrement,
               .SetTimeResolution = _HwlLan40gSetTargetTimePeriod,
               .AdjustSystemTime = _HwlLan40gAdjustSystemTime}},
    // filters, wake-up, FCoE and the fixed answers
    {.slots = {.GetFilterCount = _HwlLan40gGetFilterCount,
               .SetDcbMode = _HwlLan40gSetDcbMode,
               .GetMsixVectorMask = _HwlLan40gGetVmdqPoolMask,
               .ModulePrivate198 = _HwlLan40gQueryMacType,
               .SetupBcn = _HwlLan40gSetupBcn,
               .EnableRxFcoeFiltering = _HwlLan40gEnableRxFcoeFiltering,
               .SetWakeUpFilters = _HwlLan40gSetWakeUpFilters,
               .ClearWakeUpStatus = _HwlLan40gClearWakeUpStatus,
               .GetWakeUpStatus = _HwlLan40gGetWakeUpStatus}},
    // the library's generic answers and the NVM type
    {.slots = {.GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount,
               .GetNvmType = _HwlLan40gGetNvmType,
               .GetMsixInfo = _HwlGenericGetMsixInfo,
               .GetMsiInfo = _HwlGenericGetMsiInfo}},
    // queues, rings and their configuration
    {.slots = {.AllocateTransmitResources = _HwlLan40gAllocateTransmitResources,
               .AllocateReceiveResources = _HwlLan40gAllocateReceiveResources,
               .FreeTransmitResources = _HwlLan40gFreeTransmitResources,
               .FreeReceiveResources = _HwlLan40gFreeReceiveResources,
               .FreeReceiveResourcesPerQueue = _HwlLan40gFreeReceiveResourcesPerQueue,
               .AllocateReceiveResourcesPerQueue = HwlLan40gAllocateReceiveResources,
               .DisableReceiveQueue = _HwlLan40gDisableReceiveQueue,
               .SetRxDescriptorType = _HwlLan40gSetRxDescriptorType,
               .GetRxDescriptorType = _HwlLan40gGetRxDescriptorType,
               .SetResourceCalculationMethod = _HwlLan40gSetResourceCalculationMethod,
               .GetSupportedResourceCalculationMethods = _HwlLan40gGetSupportedResourceCalculationMethods,
               .GetRxQueueInfo = _HwlLan40gGetRxQueueInfo,
               .GetRxQueueInfoOnQueue = _HwlLan40gGetRxQueueInfoOnQueue,
               .GetTxQueueInfo = _HwlLan40gGetTxQueueInfo,
               .GetTxQueueInfoOnQueue = _HwlLan40gGetTxQueueInfoOnQueue,
               .SetCurrentTxQueue = _HwlLan40gSetCurrentTxQueue,
               .SetCurrentRxQueue = _HwlLan40gSetCurrentRxQueue,
               .GetCurrentTxQueue = _HwlLan40gGetCurrentTxQueue,
               .GetCurrentRxQueue = _HwlLan40gGetCurrentRxQueue,
               .GetTxQueueCount = _HwlLan40gGetTxQueueCount,
               .GetRxQueueCount = _HwlLan40gGetRxQueueCount,
               .IsQueueEnabled = _HwlLan40gIsQueueEnabled,
               .GetTxDescriptorCount = _HwlLan40gGetTxDescriptorCount,
               .GetRxDescriptorCount = _HwlLan40gGetRxDescriptorCount,
               .GetMaxPacketSize = _HwlLan40gGetMaxPacketSize,
               .SetStoreBadPackets = _HwlLan40gSetStoreBadPackets}},
    // frames
    {.slots = {.TransmitData = _HwlLan40gTransmitData,
               .TransmitDataAndWait = _HwlLan40gTransmitDataAndWait,
               .TransmitDataAndDescriptorAndWaitOnQueue = _HwlLan40gTransmitDataAndDescriptorAndWaitOnQueue,
               .TransmitDescriptor = _HwlLan40gTransmitDescriptor,
               .ReceiveData = _HwlLan40gReceiveData,
               .ReceiveDataAndDescriptor = _HwlLan40gReceiveDataAndDescriptorOnQueue,
               .GetReceiveResourceCount = _HwlLan40gGetReceiveResourceCount,
               .TransmitDataAndDescriptor = _HwlLan40gTransmitDataAndDescriptorOnQueue,
               .LoadPackets = _HwlLan40gLoadPackets,
               .TransmitLoadedPackets = _HwlLan40gTransmitLoadedPackets,
               .GetTransmitDescriptorCountOnQueue = _HwlLan40gGetTransmitDescriptorCountOnQueue}},
    // statistics and filters
    {.slots = {.GetStatistics = _HwlLan40gGetStatistics,
               .ResetStatistics = _HwlLan40gResetStatistics,
               .UpdateTotalPacketCounts = _HwlLan40gUpdateTotalPacketCounts,
               .GetCrcErrorCount = _HwlLan40gGetCrcErrorCount,
               .GetVlanFilter = _HwlLan40gGetVlanFilter,
               .SetVlanFiltering = _HwlLan40gSetVlanFiltering,
               .SetPromiscuousModes = _HwlLan40gSetPromiscuousModes}},
    {.when = AnyFlag,
     .slots = {.InitializeAdminQueue = _HwlLan40gInitializeAdminQueue,
               .ShutdownAdminQueue = _HwlLan40gShutdownAdminQueue,
               .SendAdminQueueCommand = _HwlLan40gSendAdminQueueCommand,
               .CleanupAdminQueue = _HwlLan40gCleanupAdminQueue,
               .ReceiveAdminQueueEvent = _HwlLan40gReceiveAdminQueueEvent}},
    // the shadow RAM as the EEPROM
    {.when = NvmFlag,
     .slots = {.ReadAdapterMacAddress = _HwlLan40gReadAdapterMacAddress,
               .GetEepromSize = _HwlLan40gGetShadowRamSize,
               .ReadEeprom16 = _HwlLan40gReadShadowRam16,
               .ReadEepromBuffer = _HwlLan40gReadShadowRamBuffer,
               .WriteEeprom16 = _HwlLan40gWriteShadowRam16,
               .UpdateEepromChecksum = _HwlLan40gUpdateShadowRamSwChecksum,
               .CalculateEepromChecksum = _HwlLan40gCalculateShadowRamSwChecksum,
               .EvaluateManageabilityCrcs = _HwlLan40gEvaluateShadowRamManageabilityCrcs,
               .WriteEepromImage = _HwlLan40gWriteShadowRamImage,
               .WriteSharedEepromImage = _HwlLan40gWriteSharedShadowRamImage,
               .WriteEepromImageToBuffer = _HwlLan40gWriteShadowRamImageToBuffer,
               .IsShadowRamWordAPointer = _HwlLan40gIsShadowRamWordAPointer}},
    // the flash, mapped or on its serial lines
    {.when = FlashFlag,
     .slots = {.GetFlashSize = _HwlLan40gGetFlashSize,
               .GetFlashId = _HwlLan40gGetFlashId,
               .ReadFlash32 = _HwlLan40gReadFlash32,
               .ReadFlash16 = _HwlLan40gReadFlash16,
               .ReadFlash8 = _HwlLan40gReadFlash8,
               .ReadFlashImage = _HwlLan40gReadFlashImage,
               .EnableFlashWrites = _HwlGenericEnableFlashWrites,
               .DisableFlashWrites = _HwlGenericDisableFlashWrites,
               .AcquireFlashOwnership = _HwlLan40gAcquireFlashOwnership,
               .ReleaseFlashOwnership = _HwlLan40gReleaseFlashOwnership,
               .VerifyFlash = _HwlGenericVerifyFlash},
     .empties = kFlashPartNameSlot},
    // a valid NVM: the firmware moves whole modules
    {.when = FlashOnValidNvm,
     .slots = {.IsFlashModuleSupported = _HwlLan40gIsFlashModuleSupported,
               .GetFlashModuleSize = _HwlLan40gGetFlashModuleSize,
               .GetModuleFromComboImage = _HwlLan40gGetModuleFromComboImage,
               .ReadFlashModule = _HwlLan40gReadFlashModule,
               .EraseFlashImage = _HwlLan40gEraseFlashImage,
               .UpdateFlashModule = _HwlLan40gUpdateFlashModule,
               .WriteFlashImage = _HwlLan40gWriteFlashImage}},
    // a blank NVM: the serial lines write single bytes
    {.when = FlashOnBlankNvm,
     .slots = {.WriteFlash32 = _HwlLan40gWriteFlash32,
               .WriteFlash16 = _HwlLan40gWriteFlash16,
               .WriteFlash8 = _HwlLan40gWriteFlash8,
               .EraseFlashImage = _HwlLan40gEraseFlashImage,
               .WriteFlashImage = _HwlLan40gWriteFlashImage}},
};

}  // namespace

HWL_STATUS _HwlLan40gInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                       std::uint32_t init_flags) {
  HwlDebugPrint(LAN40G_TRACE_OPEN_ENTRY, "Entering _HwlLan40gInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);

  auto* context =
      static_cast<Lan40gAdapterContext*>(HwlAllocateMemory(sizeof(Lan40gAdapterContext), __FILE__, __LINE__));
  if (context == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  adapter->ModuleContext = context;

  if ((init_flags & LAN40G_INIT_ACCESS) != 0) return FailOpen(adapter, 1);
  if ((init_flags & LAN40G_INIT_COMMAND) != 0) {
    (void)HwlUpdatePciCommandRegister(&location, 1);  // answers 0 for a location
  }
  if ((init_flags & LAN40G_INIT_NVM_FLASH) != 0) {
    // One NVM serves both: asking for either asks for both.
    init_flags |= LAN40G_INIT_NVM_FLASH;
    adapter->InitFlags = init_flags;
  }
  (void)_HwlLan40gSetAdapterMacType(adapter);  // always true

  _HwlLan40gMapRegisterSet(adapter, device);
  if (adapter->RegisterWindow == 0) return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  _HwlLan40gMapMsixBar(adapter, device);
  // The filler chooses the flash operations by the NVM's kind: read it first,
  // through the module's own accessor (the register slots are not filled yet).
  std::uint32_t nvm_control = 0;
  (void)_HwlLan40gReadMacRegister32(adapter, kNvmControl, &nvm_control);  // the window is mapped: always 0
  context->NvmType = (nvm_control & kNvmValid) == 0 ? 1 : 0;
  (void)_HwlLan40gFillAdapterOperations(adapter, init_flags);  // always 0

  SetUpHardwareContext(adapter, context);
  lan40g_hw* hw = &context->Hw;
  if ((init_flags & ~LAN40G_INIT_NVM_FLASH) == 0) {
    // The tools' register set: its send length's enable bit marks another
    // open that holds it.
    hw->alternate_register_set = 1;
    if ((HwlReadRegister32(adapter, lan40g_aq_pf_alternate_registers.asq_len) & LAN40G_AQ_LEN_ENABLE) != 0) {
      HwlDebugPrint(LAN40G_TRACE_INIT, "ERROR: Tools AQ is in use by other JX instance\n");
      return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
    }
  }
  hw->num_arq_entries = kAdminQueueEntries;
  hw->num_asq_entries = kAdminQueueEntries;
  hw->arq_buf_size = kAdminQueueBufferBytes;
  hw->asq_buf_size = kAdminQueueBufferBytes;
  context->AdminQueueReady = 0;

  if (lan40g_init_shared_code(hw) == LAN40G_ERR_DEVICE_NOT_SUPPORTED) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Device not supported by SharedCode.\n");
    return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }
  context->AdminQueueAllowed = 1;
  if ((init_flags & LAN40G_INIT_FLASH) != 0) SetUpFlash(adapter);

  if (init_flags != 0 && context->AdminQueueReady == 0 && context->AdminQueueAllowed == 1) {
    BringUpAdminQueue(context);
  }
  if ((init_flags & LAN40G_INIT_TXRX) != 0) SetUpLanFunction(adapter, context);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gFillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags) {
  const FillInputs inputs{adapter, adapter->MacType, init_flags};
  _HwlApplyOperationRows<FillInputs>(kRows, inputs, LAN40G_TRACE_INIT, adapter->Operations);
  _HwlLan40gStoreVfOperations(adapter);
  return HWL_SUCCESS;
}

std::int32_t _HwlLan40gGetModuleNumber(HwlAdapter*) { return 5; }

std::uint32_t _HwlLan40gGetNvmType(HwlAdapter* adapter) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? context->NvmType : 0;
}
