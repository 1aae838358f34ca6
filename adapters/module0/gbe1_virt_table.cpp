// The operation table of a virtual-function adapter: its own operations,
// the PF's queue and frame operations, and nothing else.
#include "gbe1_virt_table.h"
#include "gbe1_i.h"
#include "gbe1_module.h"
#include "gbe1_virt_adapter.h"
#include "gbe1_virt_ops.h"
#include "hwl_adapter_i.h"

HwlAdapter* _HwlGbe1VirtFillAdapterOperations(HwlAdapter* adapter) {
  // The PF's table for the VF's MAC code, of which the VF keeps the ring and frame rows.
  (void)_HwlGbe1FillAdapterOperations(adapter, 0);  // always 0
  const HwlAdapterOperations pf = adapter->Operations;
  _HwlClearAdapterOperations(adapter);
  HwlAdapterOperations& ops = adapter->Operations;

#define GBE1_VF_KEEPS(Name) ops.Name = pf.Name
  GBE1_VF_KEEPS(GetRegisterSetAddress);
  GBE1_VF_KEEPS(ReadMsixBar32);
  GBE1_VF_KEEPS(WriteMsixBar32);
  GBE1_VF_KEEPS(GetLinkSettings);
  GBE1_VF_KEEPS(ResetStatistics);
  GBE1_VF_KEEPS(AllocateTransmitResources);
  GBE1_VF_KEEPS(AllocateReceiveResources);
  GBE1_VF_KEEPS(FreeTransmitResources);
  GBE1_VF_KEEPS(FreeReceiveResources);
  GBE1_VF_KEEPS(TransmitData);
  GBE1_VF_KEEPS(TransmitDataAndWait);
  GBE1_VF_KEEPS(TransmitDescriptor);
  GBE1_VF_KEEPS(TransmitDataAndDescriptor);
  GBE1_VF_KEEPS(ReceiveData);
  GBE1_VF_KEEPS(ReceiveDataAndDescriptor);
  GBE1_VF_KEEPS(GetTransmitResourceCount);
  GBE1_VF_KEEPS(GetReceiveResourceCount);
  GBE1_VF_KEEPS(GetRxDescriptorType);
  GBE1_VF_KEEPS(GetTxDescriptorType);
  GBE1_VF_KEEPS(SetResourceCalculationMethod);
  GBE1_VF_KEEPS(GetSupportedResourceCalculationMethods);
  GBE1_VF_KEEPS(GetRxQueueInfo);
  GBE1_VF_KEEPS(GetRxQueueInfoOnQueue);
  GBE1_VF_KEEPS(GetTxQueueInfo);
  GBE1_VF_KEEPS(GetTxQueueInfoOnQueue);
  GBE1_VF_KEEPS(GetTxQueueCurrentBuffer);
  GBE1_VF_KEEPS(GetRxQueueCurrentBuffer);
  GBE1_VF_KEEPS(RecycleRxQueueDescriptor);
  GBE1_VF_KEEPS(SetCurrentTxQueue);
  GBE1_VF_KEEPS(SetCurrentRxQueue);
  GBE1_VF_KEEPS(GetCurrentTxQueue);
  GBE1_VF_KEEPS(GetCurrentRxQueue);
  GBE1_VF_KEEPS(GetTxQueueCount);
  GBE1_VF_KEEPS(GetRxQueueCount);
  GBE1_VF_KEEPS(GetTxDescriptorCount);
  GBE1_VF_KEEPS(GetRxDescriptorCount);
  GBE1_VF_KEEPS(LoadPackets);
  GBE1_VF_KEEPS(TransmitLoadedPackets);
  GBE1_VF_KEEPS(SetEnabledFeatures);
  GBE1_VF_KEEPS(GetTransmitDescriptorCountOnQueue);
#undef GBE1_VF_KEEPS

  ops.InitializeAdapter = kHwlGbe1Module.initialize_virtual;  // through the record: the VF open uses this file
  ops.ReleaseAdapter = _HwlGbe1VirtReleaseAdapter;
  ops.StartAdapter = _HwlGbe1VirtStartAdapter;
  ops.StopAdapter = _HwlGbe1VirtStopAdapter;
  ops.ResetAdapter = _HwlGbe1VirtResetAdapter;
  ops.GetMaxPacketSize = _HwlGbe1VirtGetMaxPacketSize;
  ops.ReadMacRegister32 = _HwlGbe1VirtReadMacRegister32;
  ops.WriteMacRegister32 = _HwlGbe1VirtWriteMacRegister32;
  ops.GetMsixBarSize = _HwlGbe1VirtGetMsixBarSize;
  ops.SetTransmitUnit = _HwlGbe1VirtSetTransmitUnit;
  ops.SetReceiveUnit = _HwlGbe1VirtSetReceiveUnit;
  ops.SetInterrupts = _HwlGbe1VirtSetInterrupts;
  ops.IsQueueEnabled = _HwlGbe1VirtIsQueueEnabled;
  ops.SetRxDescriptorType = _HwlGbe1VirtSetRxDescriptorType;
  ops.SetTxDescriptorType = _HwlGbe1VirtSetTxDescriptorType;
  ops.ResetLink = _HwlGbe1VirtResetLink;
  ops.GetLinkState = _HwlGbe1VirtGetLinkState;
  ops.GetSupportedSpeedDuplex = _HwlGbe1VirtGetSupportedSpeedDuplex;
  ops.HasLinkStateChanged = _HwlGbe1VirtHasLinkStateChanged;
  ops.GetMediaType = _HwlGbe1VirtGetMediaType;
  ops.ReadAdapterMacAddress = _HwlGbe1VirtReadAdapterMacAddress;
  ops.GetStatistics = _HwlGbe1VirtGetStatistics;
  ops.UpdateTotalPacketCounts = _HwlGbe1VirtUpdatePacketCounts;
  ops.UpdateSupportedFeatures = _HwlGbe1VirtUpdateSupportedFeatures;
  ops.GetMsixVectorMask = _HwlGbe1VirtGetVmdqPoolMask;
  ops.GetModuleNumber = _HwlGbe1VirtGetModuleNumber;
  ops.SendMailboxMessage = _HwlGbe1VirtSendMailboxMessage;
  ops.ReceiveMailboxMessage = _HwlGbe1VirtReceiveMailboxMessage;
  return adapter;
}
