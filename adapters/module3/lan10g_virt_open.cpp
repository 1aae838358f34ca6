// The open of a virtual function (VF) as an adapter: its context, the
// parent it opens behind it and whose window it borrows, its operation
// table, the shared code's VF set and its queue records.
#include <cstring>

#include "lan10g_virt_open.h"
#include "hwl.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_context.h"
#include "lan10g_i_open.h"
#include "lan10g_virt.h"
#include "lan10g_virt_adapter.h"
#include "lan10g_virt_ops.h"
#include "lan10g_virt_table.h"

namespace {

constexpr std::uint32_t kLargestPacket = 0x4000;

HWL_STATUS FailVfOpen(HwlAdapter* adapter, HWL_STATUS status) {
  _HwlLan10gVirtFreeResources(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

template <typename Queue>
Queue* ZeroedRecords(std::uint32_t count) {
  if (count == 0) return nullptr;
  auto* records = static_cast<Queue*>(HwlAllocateMemory(sizeof(Queue) * count, __FILE__, __LINE__));
  if (records != nullptr) std::memset(static_cast<void*>(records), 0, sizeof(Queue) * count);
  return records;
}

}  // namespace

HWL_STATUS _HwlLan10gVirtInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                           std::uint32_t) {
  HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY | LAN10G_TRACE_INIT, "Entering _HwlLan10gInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);

  auto* context =
      static_cast<Lan10gAdapterContext*>(HwlAllocateMemory(sizeof(Lan10gAdapterContext), __FILE__, __LINE__));
  if (context == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  context->VfLinkUp = 1;
  adapter->ModuleContext = context;

  // A slot the system does not list names no parent: opening whatever sits
  // at a blank location would borrow another function's window.
  adapter->ParentAdapter = nullptr;
  HWL_STATUS status = HwlGetDeviceLocationFromPciExpressSlot(Lan10gVfParentSlot(location), &adapter->ParentLocation);
  if (status != HWL_SUCCESS) return FailVfOpen(adapter, status);
  status = HwlInitializeAdapter(adapter->ParentLocation, nullptr, &adapter->ParentAdapter, 0);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Opening the parent device failed 0x%08x\n", status);
    return FailVfOpen(adapter, status);
  }

  adapter->VirtualFunctionNumber = Lan10gVfSlotCode(location.packed);
  adapter->VirtualFunction = 1;

  if (!_HwlLan10gSetMacType(adapter)) return FailVfOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));

  adapter->RegisterWindow = HwlGetRegisterSetAddress(adapter->ParentAdapter, &adapter->RegisterWindowPhysical);
  if (adapter->RegisterWindow == 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Register set address for parent is NULL. Cannot continue init\n");
    return FailVfOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }

  (void)_HwlLan10gVirtFillAdapterOperations(adapter, adapter->InitFlags);  // always 0
  std::memset(context->Statistics, 0, sizeof(context->Statistics));
  _HwlLan10gVirtTakeCounterReadings(adapter);
  lan10g_hw& hw = context->Hw;
  std::memset(static_cast<void*>(&hw), 0, sizeof(hw));
  hw.register_base = adapter->RegisterWindow;
  hw.adapter = adapter;
  hw.is_stopped = 1;
  adapter->Stopped = 1;
  hw.vendor_id = adapter->VendorId;
  hw.device_id = adapter->DeviceId;
  hw.subsystem_vendor_id = adapter->SubsystemVendorId;
  hw.subsystem_device_id = adapter->SubsystemId;
  hw.revision_id = adapter->RevisionId;
  // The MAC type was found above: the VF set is installed, with the VF's end
  // of the mailbox its reset handshake talks through.
  (void)lan10g_init_shared_code(&hw);
  if (hw.mbx.ops.init_mbx_params != nullptr) hw.mbx.ops.init_mbx_params(&hw);
  std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

  context->TxQueueCount = lan10g_get_max_tx_queues(&hw);
  context->RxQueueCount = lan10g_get_max_rx_queues(&hw);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Queue Counts: Tx = %d, Rx = %d\n", static_cast<int>(context->TxQueueCount),
                static_cast<int>(context->RxQueueCount));
  context->TxQueues = ZeroedRecords<Lan10gTxQueue>(context->TxQueueCount);
  context->RxQueues = ZeroedRecords<Lan10gRxQueue>(context->RxQueueCount);
  if ((context->TxQueueCount != 0 && context->TxQueues == nullptr) ||
      (context->RxQueueCount != 0 && context->RxQueues == nullptr)) {
    return FailVfOpen(adapter, HwlStatus(kHwlResourceAllocationFailed));
  }
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  adapter->MaxPacketSize = largest < kLargestPacket ? largest : kLargestPacket;
  return HWL_SUCCESS;
}
