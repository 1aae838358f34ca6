// The operation table of a virtual-function adapter: its own operations,
// the physical function's queue, ring and frame operations, and nothing
// else.
#include "lan10g_virt_table.h"
#include "hwl_adapter_i.h"
#include "hwl_operation_rows_i.h"
#include "lan10g_context.h"
#include "lan10g_i.h"
#include "lan10g_virt_adapter.h"
#include "lan10g_module.h"
#include "lan10g_virt_ops.h"

namespace {

// The physical function's operations a VF uses as they are.
constexpr HwlOperationSlot kKeptFromThePf[] = {
    HWL_SLOT_GetRegisterSetAddress, HWL_SLOT_AllocateTransmitResources, HWL_SLOT_AllocateReceiveResources,
    HWL_SLOT_FreeTransmitResources, HWL_SLOT_FreeReceiveResources, HWL_SLOT_TransmitData,
    HWL_SLOT_TransmitDataAndWait, HWL_SLOT_TransmitDataAndDescriptorAndWaitOnQueue, HWL_SLOT_TransmitDescriptor,
    HWL_SLOT_ReceiveData, HWL_SLOT_ReceiveDataAndDescriptor, HWL_SLOT_GetTransmitResourceCount,
    HWL_SLOT_GetReceiveResourceCount, HWL_SLOT_TransmitDataAndDescriptor, HWL_SLOT_GetRxDescriptorType,
    HWL_SLOT_GetTxDescriptorType, HWL_SLOT_SetResourceCalculationMethod,
    HWL_SLOT_GetSupportedResourceCalculationMethods, HWL_SLOT_GetLinkSettings, HWL_SLOT_GetRxQueueInfo,
    HWL_SLOT_GetRxQueueInfoOnQueue, HWL_SLOT_GetTxQueueInfo, HWL_SLOT_GetTxQueueInfoOnQueue,
    HWL_SLOT_GetCurrentTxQueue, HWL_SLOT_GetCurrentRxQueue, HWL_SLOT_GetTxQueueCount, HWL_SLOT_GetRxQueueCount,
    HWL_SLOT_GetTxDescriptorCount, HWL_SLOT_GetRxDescriptorCount, HWL_SLOT_LoadPackets,
    HWL_SLOT_TransmitLoadedPackets, HWL_SLOT_GetMaxPacketSize, HWL_SLOT_GetTransmitDescriptorCountOnQueue,
};

struct FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
};

// The VF's own operations, over the kept ones.
const HwlOperationRow<FillInputs> kVirtualFunctionRows[] = {
    {.slots = {.ReleaseAdapter = _HwlLan10gVirtReleaseAdapter,
               .StartAdapter = _HwlLan10gVirtStartAdapter,
               .StopAdapter = _HwlLan10gVirtStopAdapter,
               .ResetAdapter = _HwlLan10gVirtResetAdapter,
               .ReadMacRegister32 = _HwlLan10gVirtReadRegister32,
               .WriteMacRegister32 = _HwlLan10gVirtWriteRegister32,
               .SetTransmitUnit = _HwlLan10gVirtSetTransmitUnit,
               .SetReceiveUnit = _HwlLan10gVirtSetReceiveUnit,
               .SetInterrupts = _HwlLan10gVirtSetInterrupts,
               .SetRxDescriptorType = _HwlLan10gVirtSetRxDescriptorType,
               .SetTxDescriptorType = _HwlLan10gVirtSetTxDescriptorType,
               .ResetLink = _HwlLan10gVirtResetLink,
               .GetLinkState = _HwlLan10gVirtGetLinkState,
               .GetSupportedSpeedDuplex = _HwlLan10gVirtGetSupportedSpeedDuplex,
               .HasLinkStateChanged = _HwlLan10gVirtHasLinkStateChanged,
               .ReadAdapterMacAddress = _HwlLan10gVirtReadAdapterMacAddress,
               .GetStatistics = _HwlLan10gVirtGetStatistics,
               .UpdateTotalPacketCounts = _HwlLan10gVirtUpdateTotalPacketCounts,
               .GetMediaType = _HwlLan10gVirtGetMediaType,
               .SetCurrentTxQueue = _HwlLan10gVirtSetCurrentTxQueue,
               .SetCurrentRxQueue = _HwlLan10gVirtSetCurrentRxQueue,
               .IsQueueEnabled = _HwlLan10gVirtIsQueueEnabled,
               .FillOperations = _HwlLan10gVirtFillAdapterOperations,
               .UpdateSupportedFeatures = _HwlLan10gVirtUpdateSupportedFeatures,
               .SendMailboxMessage = _HwlLan10gVirtSendMailboxMessage,
               .ReceiveMailboxMessage = _HwlLan10gVirtReceiveMailboxMessage,
               .GetModuleNumber = _HwlLan10gVirtGetModuleNumber}},
};

}  // namespace

HWL_STATUS _HwlLan10gVirtFillAdapterOperations(HwlAdapter* adapter, std::uint32_t) {
  // The PF's table for the VF's word, of which the VF keeps the queue, ring and frame rows.
  (void)_HwlLan10gFillAdapterOperations(adapter, 0);  // always 0
  const HwlAdapterOperations pf = adapter->Operations;
  _HwlClearAdapterOperations(adapter);
  for (const HwlOperationSlot slot : kKeptFromThePf) _HwlCopyOperationSlot(adapter->Operations, pf, slot);
  _HwlApplyOperationRows<FillInputs>(kVirtualFunctionRows, {adapter, adapter->MacType}, LAN10G_TRACE_INIT,
                                     adapter->Operations);
  // The open is the module record's: the open includes this file.
  adapter->Operations.InitializeAdapter = kHwlLan10gModule.initialize_virtual;
  return HWL_SUCCESS;
}
