// A virtual function (VF) opened as an adapter: what its start, stop and
// reset do differently from a PF's, its release, and what its open took.
#include "gbe1_virt_adapter.h"
#include "gbe1_context.h"
#include "gbe1_i_lifecycle.h"
#include "gbe1_i_link.h"
#include "gbe1_txrx_queues.h"
#include "gbe1_virt_ops.h"
#include "hwl.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceVfRelease = GBE1_TRACE_ENTRY | GBE1_TRACE_RELEASE;
constexpr HWL_DEBUG_MASK kTraceVfHardware = GBE1_TRACE_ENTRY | GBE1_TRACE_START;

constexpr std::uint32_t kLargestPacket = 9216;
constexpr std::uint32_t kAdvancedDescriptors = 1;

void Unmap(HWL_DEVICE_ADDRESS* window, std::uint64_t physical) {
  if (*window == 0) return;
  (void)HwlUnmapPhysicalMemory(*window, physical, GBE1_VF_WINDOW_BYTES);  // nothing to do on failure
  *window = 0;
}

void FreeBlock(void** block) {
  if (*block == nullptr) return;
  HwlFreeMemory(*block, __FILE__, __LINE__);
  *block = nullptr;
}

void SetupReceiveQueueZero(HwlAdapter* adapter) {
  (void)_HwlGbe1VirtSetupReceiveQueue(adapter, 0);  // always 0
}

// A VF stops, and its start and reset stop it, through its own table: the
// unit switches call back as the generic ones do.
constexpr Gbe1LifecycleSteps kVirtualFunction = {
    .start_entry_trace = "_HwlGbe1VirtStartAdapter: Begin ",
    .stop_entry_trace = "_HwlGbe1VirtStopAdapter: Begin ",
    .start_name = "HwlGbe1VirtStartAdapter",
    .stop = HwlStopAdapter,
    .init_hardware = _HwlGbe1VirtInitHardware,
    .setup_rings = _HwlGbe1VirtSetupRings,
    .setup_defaults = SetupReceiveQueueZero,
    .set_transmit_unit = HwlSetTransmitUnit,
    .set_receive_unit = HwlSetReceiveUnit,
    .set_interrupts = HwlSetInterrupts,
    .reset_before_link = nullptr,
    .reset_forget = nullptr,
    .reset_after_start = nullptr,
};

}  // namespace

void _HwlGbe1VirtFreeResources(HwlAdapter* adapter) {
  Unmap(&adapter->RegisterWindow, adapter->RegisterWindowPhysical);
  Unmap(&adapter->MsixWindow, adapter->MsixWindowPhysical);
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context != nullptr) {
    FreeBlock(reinterpret_cast<void**>(&context->tx_queues));
    FreeBlock(reinterpret_cast<void**>(&context->rx_queues));
    FreeBlock(reinterpret_cast<void**>(&context->saved_registers));
  }
  FreeBlock(&adapter->ModuleContext);
}

HWL_STATUS _HwlGbe1VirtGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (size == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  *size = largest < kLargestPacket ? largest : kLargestPacket;
  return HWL_SUCCESS;
}

bool _HwlGbe1VirtInitHardware(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceVfHardware, "Entering _HwlGbe1VirtInitHardware\n");
  if (adapter->HardwareInitialized != 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Initialization skipped because NIC is already initialized.\n");
    return true;
  }
  lan1g_hw* hw = Gbe1Hw(adapter);
  HwlDebugPrint(GBE1_TRACE_START, "Reading MAC Address from shared code\n");
  (void)_HwlGbe1VirtReadAdapterMacAddress(adapter, hw->mac.perm_addr);  // always 0
  (void)lan1g_reset_hw(hw);  // the VF's reset answers nothing the start acts on
  HwlDelayMilliseconds(5);
  (void)_HwlGbe1ResetTransmitBufferIndexes(adapter);  // always 0
  {
    const Gbe1SharedCodeTrace trace(GBE1_TRACE_START);
    (void)lan1g_init_hw(hw);  // the VF's set-up answers nothing the start acts on
  }
  adapter->HardwareInitialized = 1;
  return true;
}

HWL_STATUS _HwlGbe1VirtSetupRings(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  for (std::uint32_t q = 0; q < context->tx_queue_count; ++q) {
    context->tx_queues[q].descriptor_type = kAdvancedDescriptors;
  }
  for (std::uint32_t q = 0; q < context->rx_queue_count; ++q) {
    context->rx_queues[q].descriptor_type = kAdvancedDescriptors;
  }
  return _HwlGbe1SetupTransmitAndReceiveStructures(adapter);
}

HWL_STATUS _HwlGbe1VirtStartAdapter(HwlAdapter* adapter) {
  return _HwlGbe1StartAdapterWith(adapter, kVirtualFunction);
}

HWL_STATUS _HwlGbe1VirtStopAdapter(HwlAdapter* adapter) { return _HwlGbe1StopAdapterWith(adapter, kVirtualFunction); }

HWL_STATUS _HwlGbe1VirtResetAdapter(HwlAdapter* adapter) {
  return _HwlGbe1ResetAdapterWith(adapter, kVirtualFunction);
}

HWL_STATUS _HwlGbe1VirtReleaseAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kTraceVfRelease, "_HwlGbe1VirtReleaseAdapter: Begin ");
  if (adapter->ParentAdapter != nullptr) {
    (void)HwlReleaseAdapter(adapter->ParentAdapter);  // the VF goes either way
    adapter->ParentAdapter = nullptr;
  }
  if (adapter->ModuleContext == nullptr) return HWL_SUCCESS;
  if ((adapter->InitFlags & GBE1_INIT_TXRX) != 0) {
    HwlDebugPrint(GBE1_TRACE_RELEASE, "Stopping the adapter\n");
    (void)HwlStopAdapter(adapter);  // a stop answers 0 on a valid handle
    HwlDelayMilliseconds(10);
    HwlDebugPrint(GBE1_TRACE_RELEASE, "Resetting the hardware\n");
    (void)lan1g_reset_hw(Gbe1Hw(adapter));  // the VF goes either way
    adapter->HardwareInitialized = 0;
  }
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Freeing tx/rx resources\n");
  (void)HwlGbe1FreeTransmitResources(adapter);  // frees what there is
  (void)HwlGbe1FreeReceiveResources(adapter);   // frees what there is
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Unmapping registerset and flash\n");
  _HwlGbe1VirtFreeResources(adapter);
  return HWL_SUCCESS;
}
