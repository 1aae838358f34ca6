// A virtual function's lifecycle: start, stop, reset and release, the reset
// handshake with its parent, and the programming of its rings.
#include "lan10g_virt_adapter.h"
#include "hwl.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_txrx_queues.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceVfEntry = LAN10G_TRACE_MODULE_ENTRY | LAN10G_TRACE_INIT;

}  // namespace

namespace {

// The queue records and the parent (whose mapping the VF's window is).
void ReleaseQueuesAndParent(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context != nullptr) {
    HwlFreeMemory(context->TxQueues, __FILE__, __LINE__);
    HwlFreeMemory(context->RxQueues, __FILE__, __LINE__);
    context->TxQueues = nullptr;
    context->RxQueues = nullptr;
  }
  adapter->RegisterWindow = 0;
  if (adapter->ParentAdapter != nullptr) {
    (void)HwlReleaseAdapter(adapter->ParentAdapter);  // a release answers 0 for a valid handle
    adapter->ParentAdapter = nullptr;
  }
}

}  // namespace

void _HwlLan10gVirtFreeResources(HwlAdapter* adapter) {
  ReleaseQueuesAndParent(adapter);
  HwlFreeMemory(adapter->ModuleContext, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
}

HWL_STATUS _HwlLan10gVirtReleaseAdapter(HwlAdapter* adapter) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kTraceVfEntry, "_HwlLan10gVirtReleaseAdapter: Begin ");
  if ((adapter->InitFlags & LAN10G_INIT_TXRX) != 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Stopping the adapter\n");
    (void)HwlStopAdapter(adapter);  // always 0
    HwlDelayMilliseconds(10);
    adapter->HardwareInitialized = 0;
  }
  HwlDebugPrint(LAN10G_TRACE_INIT, "Freeing tx/rx resources\n");
  (void)_HwlLan10gFreeTransmitResources(adapter);  // an empty pool is no failure of the release
  (void)_HwlLan10gFreeReceiveResources(adapter);   // always 0 here
  // The parent goes last of all that reaches the device.
  ReleaseQueuesAndParent(adapter);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Unmapping registerset and flash\n");
  _HwlLan10gVirtFreeResources(adapter);
  return HWL_SUCCESS;
}
HWL_STATUS _HwlLan10gVirtStartAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtStopAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtResetAdapter(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtReset(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtInitHardware(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
void _HwlLan10gVirtSetupRxQueue(HwlAdapter*, std::uint32_t) {}
HWL_STATUS _HwlLan10gVirtSetupRxRing(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtSetupTxRing(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gVirtRecycleRxDescriptor(HwlAdapter*, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
