// The open, the operation table as rows, and the small slots.
#include "lan10o_i.h"

#include <cstring>

#include "hwl_defaults.h"
#include "hwl_operation_rows_i.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10o_flash.h"
#include "lan10o_flash_spi.h"
#include "lan10o_i_devices.h"
#include "lan10o_i_lifecycle.h"
#include "lan10o_i_link.h"
#include "lan10o_i_registers.h"
#include "lan10o_phy.h"
#include "lan10o_phy_bringup.h"
#include "lan10o_txrx.h"
#include "lan10o_txrx_frames.h"
#include "lan10o_txrx_statistics.h"

namespace {

struct FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
  std::uint32_t flags;  // the filler's InitFlags
};

const HwlOperationRow<FillInputs> kRows[] = {
    {.slots = {.InitializeAdapter = _HwlLan10oInitializeAdapter,
               .ReleaseAdapter = _HwlLan10oReleaseAdapter,
               .StartAdapter = HwlLan10oStartAdapter,
               .StopAdapter = _HwlLan10oStopAdapter,
               .ResetAdapter = _HwlLan10oResetAdapter,
               .GetRegisterSetAddress = _HwlLan10oGetRegisterSetAddress,
               .ReadMacRegister32 = _HwlLan10oReadMacRegister32,
               .WriteMacRegister32 = _HwlLan10oWriteMacRegister32,
               .ResetLink = HwlLan10oResetLink,
               .GetLinkState = _HwlLan10oGetLinkState,
               .GetLinkSettings = _HwlLan10oGetLinkSettings,
               .GetSupportedSpeedDuplex = _HwlLan10oGetSupportedSpeedDuplex,
               .HasLinkStateChanged = _HwlLan10oHasLinkStateChanged,
               .FillOperations = _HwlLan10oFillAdapterOperations,
               .GetModuleNumber = _HwlLan10oGetModuleNumber,
               .WriteIndirectRegister = _HwlLan10oWriteIndirectRegister,
               .ReadIndirectRegister = _HwlLan10oReadIndirectRegister}},
    {.slots = {.AllocateTransmitResources = _HwlLan10oAllocateTransmitResources,
               .AllocateReceiveResources = _HwlLan10oAllocateReceiveResourcesForQueue0,
               .FreeTransmitResources = _HwlLan10oFreeTransmitResources,
               .FreeReceiveResources = _HwlLan10oFreeReceiveResources,
               .SetTransmitUnit = _HwlLan10oSetTransmitUnit,
               .SetReceiveUnit = _HwlLan10oSetReceiveUnit,
               .TransmitData = _HwlLan10oTransmitData,
               .TransmitDataAndWait = _HwlLan10oTransmitDataAndWait,
               .ReceiveData = HwlLan10oReceiveDataAndDescriptor,
               .GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount,
               .GetReceiveResourceCount = _HwlLan10oGetReceiveResourceCount,
               .GetStatistics = _HwlLan10oGetStatistics,
               .ResetStatistics = _HwlLan10oResetStatistics,
               .UpdateTotalPacketCounts = _HwlLan10oUpdateTotalPacketCounts,
               .SetCurrentTxQueue = _HwlLan10oSetCurrentTxQueue,
               .SetCurrentRxQueue = _HwlLan10oSetCurrentRxQueue,
               .GetTxQueueCount = _HwlLan10oGetTxQueueCount,
               .GetRxQueueCount = _HwlLan10oGetRxQueueCount,
               .GetTxDescriptorCount = _HwlLan10oGetTxDescriptorCount,
               .LoadPackets = _HwlLan10oLoadPackets,
               .TransmitLoadedPackets = _HwlLan10oTransmitLoadedPackets,
               .GetTransmitDescriptorCountOnQueue = _HwlLan10oGetTransmitDescriptorCountOnQueue}},
    {.slots = {.ReadAdapterMacAddress = _HwlLan10oReadAdapterMacAddress,
               .GetEepromSize = _HwlLan10oGetEepromSize,
               .ReadEeprom16 = _HwlLan10oReadEeprom16,
               .WriteEeprom16 = _HwlLan10oWriteEeprom16,
               .UpdateEepromChecksum = _HwlLan10oUpdateEepromSwChecksum,
               .CalculateEepromChecksum = _HwlLan10oCalculateEepromSwChecksum,
               .WriteEepromImage = _HwlLan10oWriteEepromImage,
               .WriteEepromImageToBuffer = _HwlLan10oWriteEepromImageToBuffer,
               .WriteMacAddressToEeprom = _HwlLan10oWriteMacAddressToEeprom}},
    {.slots = {.GetPhyAddress = _HwlLan10oGetPhyAddress,
               .GetPhyId = _HwlLan10oGetPhyId,
               .ReadPhyRegister16 = _HwlLan10oReadPhyRegister16,
               .ReadPhyRegister16Ex = _HwlLan10oReadPhyRegister16Ex,
               .WritePhyRegister16 = _HwlLan10oWritePhyRegister16,
               .WritePhyRegister16Ex = _HwlLan10oWritePhyRegister16Ex}},
    {.slots = {.GetFlashSize = _HwlLan10oGetFlashSize,
               .GetFlashId = _HwlLan10oGetFlashId,
               .GetFlashPartName = _HwlLan10oGetFlashPartName,
               .ReadFlash32 = _HwlLan10oReadFlash32,
               .ReadFlash16 = _HwlLan10oReadFlash16,
               .ReadFlash8 = _HwlLan10oReadFlash8,
               .ReadFlashImage = _HwlLan10oReadFlashImage,
               .EraseFlashImage = _HwlLan10oEraseEntireFlashImage,
               .WriteFlashImage = _HwlLan10oWriteFlashImage,
               .VerifyFlash = _HwlGenericVerifyFlash}},
};

// An open that fails gives back everything it took, context included.
HWL_STATUS FailOpen(HwlAdapter* adapter, HWL_STATUS status) {
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical,
                                 LAN10O_WINDOW_BYTES);  // nothing to do on a refusal
    adapter->RegisterWindow = 0;
  }
  HwlFreeMemory(adapter->ModuleContext, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
  _HwlClearAdapterOperations(adapter);
  return status;
}

// The window at memory BAR 0, mapped when the adapter has none yet.
bool MapRegisterSet(HwlAdapter* adapter, HWL_DEVICE* device) {
  const std::uint64_t physical = HwlGetDeviceResource(device, 0, HWL_RESOURCE_MEMORY);
  adapter->RegisterWindowPhysical = physical;
  if (adapter->RegisterWindow == 0 && physical != 0) {
    const std::uint32_t bytes = LAN10O_WINDOW_BYTES;
    HWL_DEVICE_ADDRESS window = 0;
    if (HwlMapPhysicalMemory(&window, physical, &bytes) == HWL_SUCCESS) adapter->RegisterWindow = window;
  }
  adapter->MsixWindow = 0;
  adapter->MsixWindowPhysical = 0;
  if (adapter->RegisterWindow == 0) {
    HwlDebugPrint(LAN10O_TRACE, "Register set address is NULL. Cannot continue init\n");
    return false;
  }
  HwlDebugPrint(LAN10O_TRACE, "Hardware physical address: 0x%08x'%08x\n", static_cast<std::uint32_t>(physical >> 32),
                static_cast<std::uint32_t>(physical));
  return true;
}

}  // namespace

HWL_STATUS _HwlLan10oFillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags) {
  const FillInputs inputs{adapter, adapter->MacType, init_flags};
  _HwlApplyOperationRows<FillInputs>(kRows, inputs, LAN10O_TRACE, adapter->Operations);
  return HWL_SUCCESS;
}

HWL_DEVICE_ADDRESS _HwlLan10oGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (physical != nullptr) *physical = 0;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}

std::int32_t _HwlLan10oGetModuleNumber(HwlAdapter*) { return LAN10O_MODULE_NUMBER; }

std::uint32_t _HwlLan10oGetMaximumPacketSize(HwlAdapter*) { return LAN10O_MAX_PACKET; }
std::uint32_t _HwlLan10oGetMsixBarSize(HwlAdapter*) { return 0; }
HWL_STATUS _HwlLan10oNotImplemented(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10oNotImplementedOnQueue(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10oInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                       std::uint32_t init_flags) {
  HwlDebugPrint(LAN10O_TRACE, "Entering _HwlLan10oInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);

  auto* context = static_cast<Lan10oContext*>(HwlAllocateMemory(sizeof(Lan10oContext), __FILE__, __LINE__));
  if (context == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  adapter->ModuleContext = context;

  if (!_HwlLan10oSetAdapterMacType(adapter)) return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  if ((init_flags & LAN10O_INIT_PCI_COMMAND) != 0) {
    (void)HwlUpdatePciCommandRegister(&location, 1);  // answers 0 for a location
  }
  if (!MapRegisterSet(adapter, device)) return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));

  context->window = adapter->RegisterWindow;
  context->adapter = adapter;
  context->device_id = adapter->DeviceId;
  context->vendor_id = adapter->VendorId;
  context->subsystem_id = adapter->SubsystemId;
  context->subsystem_vendor_id = adapter->SubsystemVendorId;
  context->function = static_cast<std::uint8_t>((location.packed >> 13) & 0x7);
  context->revision = adapter->RevisionId;
  (void)_HwlLan10oFillAdapterOperations(adapter, init_flags);  // always 0

  if ((init_flags & LAN10O_INIT_FLASH) != 0) _HwlLan10oSetupFlashPart(adapter);
  // A blank NVM: the hardware is left alone (start, release and reset do no hardware work).
  std::uint16_t flash_word = 0;
  std::uint16_t eeprom_word = 0;
  (void)HwlReadFlash16(adapter, 10, &flash_word);   // flash word 5; a failed read leaves 0
  (void)HwlReadEeprom16(adapter, 0, &eeprom_word);  // a failed read leaves 0
  if (flash_word == 0xFFFF || eeprom_word == 0xFFFF) adapter->InitFlags &= ~LAN10O_INIT_HARDWARE;

  if ((init_flags & LAN10O_INIT_PHY) != 0) {
    (void)_HwlLan10oInitializePhy(adapter);  // a PHY that does not come up shows in the link state
  }
  context->tx_queue_count = 1;
  context->rx_queue_count = 1;
  HwlDebugPrint(LAN10O_TRACE, "Queue Counts: Tx = %d, Rx = %d\n", context->tx_queue_count, context->rx_queue_count);
  _HwlLan10oSetDefaultLinkSettings(adapter);
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  adapter->MaxPacketSize = largest < LAN10O_MAX_PACKET ? largest : LAN10O_MAX_PACKET;
  return HWL_SUCCESS;
}
