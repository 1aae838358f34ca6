// A virtual function (VF) opened as an adapter: start with its rings, stop,
// reset and release, and what its open took.
#include "gbe1_virt_adapter.h"
#include "gbe1_context.h"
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

void SetDefaultLinkSettings(HwlAdapter* adapter) {
  _HwlGbe1SetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _HwlGbe1ApplyLinkSettings(&adapter->LinkSettings, Gbe1Hw(adapter));
}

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
  (void)_HwlGbe1ResetTransmitBufferIndexes(adapter);
  std::uint32_t level = ~0u;  // nothing pushed: the pop finds no level this high
  (void)HwlPushDebugMaskIf(GBE1_TRACE_START, GBE1_TRACE_SHARED, &level, 1);  // a full stack only loses traces
  (void)lan1g_init_hw(hw);  // the VF's set-up answers nothing the start acts on
  (void)HwlPopDebugMaskIf(GBE1_TRACE_START, level);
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
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(GBE1_TRACE_ENTRY, "_HwlGbe1VirtStartAdapter: Begin ");
  if (adapter->Stopped == 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Adapter is already started, exiting HwlGbe1StartAdapter\n");
    return HWL_SUCCESS;
  }
  (void)HwlStopAdapter(adapter);  // always 0
  const std::uint32_t top = adapter->InitFlags >> 24;
  const bool hardware = top != 0 && top != 0x80;
  if (hardware) (void)_HwlGbe1VirtInitHardware(adapter);
  const bool rings = (adapter->InitFlags & GBE1_INIT_TXRX) != 0;
  if (rings) {
    HWL_STATUS status = _HwlGbe1AllocateTransmitQueues(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "HwlGbe1VirtStartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = _HwlGbe1AllocateReceiveQueueZero(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "HwlGbe1VirtStartAdapter failed to allocate RX resources\n");
      return status;
    }
    status = _HwlGbe1VirtSetupRings(adapter);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "HwlGbe1StartAdapter setup TX and RX resources\n");
      return status;
    }
  }
  if (hardware && rings) {
    HwlDebugPrint(GBE1_TRACE_START, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
    (void)_HwlGbe1VirtSetupReceiveQueue(adapter, 0);  // always 0
  }
  adapter->Stopped = 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtStopAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(GBE1_TRACE_ENTRY, "_HwlGbe1VirtStopAdapter: Begin ");
  HwlDebugPrint(GBE1_TRACE_START, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  // The VF's switches answer 0.
  (void)HwlSetTransmitUnit(adapter, 0);
  (void)HwlSetReceiveUnit(adapter, 0);
  (void)HwlSetInterrupts(adapter, 0);
  adapter->Stopped = 1;
  HwlDelayMilliseconds(500);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtResetAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)HwlStopAdapter(adapter);  // always 0
  SetDefaultLinkSettings(adapter);
  adapter->HardwareInitialized = 0;
  return HwlStartAdapter(adapter);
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
    (void)HwlStopAdapter(adapter);
    HwlDelayMilliseconds(10);
    HwlDebugPrint(GBE1_TRACE_RELEASE, "Resetting the hardware\n");
    (void)lan1g_reset_hw(Gbe1Hw(adapter));
    adapter->HardwareInitialized = 0;
  }
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Freeing tx/rx resources\n");
  (void)HwlGbe1FreeTransmitResources(adapter);  // frees what there is
  (void)HwlGbe1FreeReceiveResources(adapter);
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Unmapping registerset and flash\n");
  _HwlGbe1VirtFreeResources(adapter);
  return HWL_SUCCESS;
}
