// The operation table of a virtual-function adapter: its own operations,
// the PF's queue and frame operations, and nothing else.
#include "gbe1_virt_table.h"
#include "gbe1_context.h"
#include "gbe1_i.h"
#include "gbe1_i_operation_rows.h"
#include "gbe1_module.h"
#include "gbe1_virt_adapter.h"
#include "gbe1_virt_ops.h"
#include "hwl_adapter_i.h"

namespace {

// The PF's ring, frame and queue operations, which a VF uses as they are.
constexpr HwlOperationSlot kKeptFromThePf[] = {
    HWL_SLOT_GetRegisterSetAddress, HWL_SLOT_ReadMsixBar32, HWL_SLOT_WriteMsixBar32,
    HWL_SLOT_AllocateTransmitResources, HWL_SLOT_AllocateReceiveResources, HWL_SLOT_FreeTransmitResources,
    HWL_SLOT_FreeReceiveResources, HWL_SLOT_TransmitData, HWL_SLOT_TransmitDataAndWait, HWL_SLOT_TransmitDescriptor,
    HWL_SLOT_ReceiveData, HWL_SLOT_ReceiveDataAndDescriptor, HWL_SLOT_GetTransmitResourceCount,
    HWL_SLOT_GetReceiveResourceCount, HWL_SLOT_TransmitDataAndDescriptor, HWL_SLOT_GetRxDescriptorType,
    HWL_SLOT_GetTxDescriptorType, HWL_SLOT_SetResourceCalculationMethod,
    HWL_SLOT_GetSupportedResourceCalculationMethods, HWL_SLOT_GetLinkSettings, HWL_SLOT_ResetStatistics,
    HWL_SLOT_GetRxQueueInfo, HWL_SLOT_GetRxQueueInfoOnQueue, HWL_SLOT_GetTxQueueInfo, HWL_SLOT_GetTxQueueInfoOnQueue,
    HWL_SLOT_GetTxQueueCurrentBuffer, HWL_SLOT_GetRxQueueCurrentBuffer, HWL_SLOT_RecycleRxQueueDescriptor,
    HWL_SLOT_SetCurrentTxQueue, HWL_SLOT_SetCurrentRxQueue, HWL_SLOT_GetCurrentTxQueue, HWL_SLOT_GetCurrentRxQueue,
    HWL_SLOT_GetTxQueueCount, HWL_SLOT_GetRxQueueCount, HWL_SLOT_GetTxDescriptorCount, HWL_SLOT_GetRxDescriptorCount,
    HWL_SLOT_LoadPackets, HWL_SLOT_TransmitLoadedPackets, HWL_SLOT_SetEnabledFeatures,
    HWL_SLOT_GetTransmitDescriptorCountOnQueue,
};

// The VF's own operations, over the table of the kept ones.
constexpr Gbe1OperationRow kVirtualFunctionRows[] = {
    {.slots = {.ReleaseAdapter = _HwlGbe1VirtReleaseAdapter,
               .StartAdapter = _HwlGbe1VirtStartAdapter,
               .StopAdapter = _HwlGbe1VirtStopAdapter,
               .ResetAdapter = _HwlGbe1VirtResetAdapter,
               .ReadMacRegister32 = _HwlGbe1VirtReadMacRegister32,
               .WriteMacRegister32 = _HwlGbe1VirtWriteMacRegister32,
               .GetMsixBarSize = _HwlGbe1VirtGetMsixBarSize,
               .SetTransmitUnit = _HwlGbe1VirtSetTransmitUnit,
               .SetReceiveUnit = _HwlGbe1VirtSetReceiveUnit,
               .SetInterrupts = _HwlGbe1VirtSetInterrupts,
               .SetRxDescriptorType = _HwlGbe1VirtSetRxDescriptorType,
               .SetTxDescriptorType = _HwlGbe1VirtSetTxDescriptorType,
               .ResetLink = _HwlGbe1VirtResetLink,
               .GetLinkState = _HwlGbe1VirtGetLinkState,
               .GetSupportedSpeedDuplex = _HwlGbe1VirtGetSupportedSpeedDuplex,
               .HasLinkStateChanged = _HwlGbe1VirtHasLinkStateChanged,
               .ReadAdapterMacAddress = _HwlGbe1VirtReadAdapterMacAddress,
               .GetStatistics = _HwlGbe1VirtGetStatistics,
               .UpdateTotalPacketCounts = _HwlGbe1VirtUpdatePacketCounts,
               .GetMediaType = _HwlGbe1VirtGetMediaType,
               .IsQueueEnabled = _HwlGbe1VirtIsQueueEnabled,
               .GetMaxPacketSize = _HwlGbe1VirtGetMaxPacketSize,
               .UpdateSupportedFeatures = _HwlGbe1VirtUpdateSupportedFeatures,
               .GetMsixVectorMask = _HwlGbe1VirtGetVmdqPoolMask,
               .SendMailboxMessage = _HwlGbe1VirtSendMailboxMessage,
               .ReceiveMailboxMessage = _HwlGbe1VirtReceiveMailboxMessage,
               .GetModuleNumber = _HwlGbe1VirtGetModuleNumber}},
};

}  // namespace

HwlAdapter* _HwlGbe1VirtFillAdapterOperations(HwlAdapter* adapter) {
  // The PF's table for the VF's MAC code, of which the VF keeps the ring and frame rows.
  (void)_HwlGbe1FillAdapterOperations(adapter, 0);  // always 0
  const HwlAdapterOperations pf = adapter->Operations;
  _HwlClearAdapterOperations(adapter);
  _HwlGbe1CopySlots(kKeptFromThePf, pf, adapter->Operations);
  _HwlGbe1ApplyOperationRows(kVirtualFunctionRows, {.adapter = adapter, .code = Gbe1MacCode(adapter), .flags = 0},
                             adapter->Operations);
  // Through the module's record, as the PF's: the VF open fills through this file.
  adapter->Operations.InitializeAdapter = kHwlGbe1Module.initialize_virtual;
  return adapter;
}
