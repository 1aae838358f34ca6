// A virtual function (VF) opened as an adapter: its context and windows,
// the PF it opens behind it, start with its rings, stop, reset and release.
#include <cstring>

#include "gbe1_i.h"
#include "hwl.h"
#include "hwl_device.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceVfInit = GBE1_TRACE_ENTRY | GBE1_TRACE_INIT;
constexpr HWL_DEBUG_MASK kTraceVfRelease = GBE1_TRACE_ENTRY | GBE1_TRACE_RELEASE;
constexpr HWL_DEBUG_MASK kTraceVfHardware = GBE1_TRACE_ENTRY | GBE1_TRACE_START;
constexpr HWL_DEBUG_MASK kTraceSplitControl = 0x100800;

constexpr std::uint32_t kVfQueues = 2;
constexpr std::uint32_t kLargestPacket = 9216;
constexpr std::uint32_t kBufferLimit = 0x4000;
constexpr std::uint32_t kVmolr = 0x05AD0;
constexpr std::uint32_t kVmolrDefaults = 0x59010000;
constexpr std::uint32_t kAdvancedDescriptors = 1;

std::uint32_t SplitControlRegister(std::uint32_t queue) {
  return queue < 4 ? 0x0280C + 0x100 * queue : 0x0C00C + 0x40 * queue;
}

std::uint32_t LargestBuffer() {
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  return largest < kBufferLimit ? largest : kBufferLimit;
}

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

// Everything the VF open took: a failed open leaves nothing behind.
void FreeVfResources(HwlAdapter* adapter) {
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

HWL_STATUS FailVfOpen(HwlAdapter* adapter, HWL_STATUS status) {
  FreeVfResources(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

std::uint32_t ParentWord(const HWL_DEVICE_LOCATION& location) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(&location) + GBE1_VF_PARENT_OFFSET, sizeof(word));
  return word;
}

// The index among its PF's VFs: the first VF sits at routing offset 0x80 with a stride of 2.
std::uint32_t VfIndex(std::uint32_t packed) {
  const std::uint32_t field = (packed >> 8) & 0x7F;
  return field < 16 ? 0 : (field - 16) / 2;
}

void SetDefaultLinkSettings(HwlAdapter* adapter) {
  _HwlGbe1SetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _HwlGbe1ApplyLinkSettings(&adapter->LinkSettings, Gbe1Hw(adapter));
}

}  // namespace

void _HwlGbe1VirtMapRegisterSet(HwlAdapter*, const HWL_DEVICE* device, HWL_DEVICE_ADDRESS* window,
                                std::uint64_t* physical) {
  *physical = _HwlGbe1MemoryResource(device, 0);
  if (*physical == 0 || *window != 0) return;
  const std::uint32_t length = GBE1_VF_WINDOW_BYTES;
  if (HwlMapPhysicalMemory(window, *physical, &length) != HWL_SUCCESS) *window = 0;
}

void _HwlGbe1VirtMapMsixBar(HwlAdapter* adapter, const HWL_DEVICE* device) {
  adapter->MsixWindowPhysical = _HwlGbe1MemoryResource(device, 1);
  if (adapter->MsixWindowPhysical == 0 || adapter->MsixWindow != 0) return;
  const std::uint32_t length = GBE1_VF_WINDOW_BYTES;
  if (HwlMapPhysicalMemory(&adapter->MsixWindow, adapter->MsixWindowPhysical, &length) != HWL_SUCCESS) {
    adapter->MsixWindow = 0;
  }
}

HWL_STATUS _HwlGbe1VirtSetupSharedCode(HwlAdapter* adapter, std::uint32_t) {
  (void)lan1g_setup_init_funcs(Gbe1Hw(adapter), true);  // the VF chip file fills its tables either way
  return HWL_SUCCESS;
}

void _HwlGbe1VirtSetQueueCounts(HwlAdapter* adapter) {
  Gbe1Context(adapter)->tx_queue_count = kVfQueues;
  Gbe1Context(adapter)->rx_queue_count = kVfQueues;
}

HWL_STATUS _HwlGbe1VirtGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (size == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  *size = largest < kLargestPacket ? largest : kLargestPacket;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                         std::uint32_t init_flags) {
  HwlDebugPrint(kTraceVfInit, "Entering _HwlGbe1VirtInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  HwlDebugPrint(GBE1_TRACE_INIT, "  InitFlags       = 0x%08X\n", init_flags);
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);

  auto* context = static_cast<HwlGbe1ModuleContext*>(
      HwlAllocateMemory(sizeof(HwlGbe1ModuleContext), __FILE__, __LINE__));
  adapter->ModuleContext = context;
  if (context == nullptr) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Failed to allocate memory for adapter interface\n");
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  context->vf_link_up = 1;

  if (!_HwlGbe1SetMacType(adapter)) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Device appears to not be a supported 1gb device\n");
    return FailVfOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }

  _HwlGbe1VirtMapRegisterSet(adapter, device, &adapter->RegisterWindow, &adapter->RegisterWindowPhysical);
  _HwlGbe1VirtMapMsixBar(adapter, device);
  if (adapter->RegisterWindow == 0) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Device could not get mapped memory address\n");
    return FailVfOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }

  (void)_HwlGbe1VirtFillAdapterOperations(adapter);

  lan1g_hw& hw = context->hw;
  hw.hw_addr = adapter->RegisterWindow;
  hw.back = adapter;
  hw.mac.get_link_status = false;
  std::memset(hw.mac.addr, 0, sizeof(hw.mac.addr));
  adapter->Stopped = 1;

  (void)_HwlGbe1VirtSetupSharedCode(adapter, init_flags);
  (void)_HwlGbe1GetBusInfo(adapter);  // the bus fields are informational
  SetDefaultLinkSettings(adapter);
  std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

  _HwlGbe1VirtSetQueueCounts(adapter);
  context->tx_queues =
      static_cast<Gbe1TxQueue*>(HwlAllocateMemory(sizeof(Gbe1TxQueue) * kVfQueues, __FILE__, __LINE__));
  context->rx_queues =
      static_cast<Gbe1RxQueue*>(HwlAllocateMemory(sizeof(Gbe1RxQueue) * kVfQueues, __FILE__, __LINE__));
  if (context->tx_queues == nullptr || context->rx_queues == nullptr) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Failed to allocate memory for adapter interface\n");
    return FailVfOpen(adapter, HwlStatus(kHwlResourceAllocationFailed));
  }
  std::memset(static_cast<void*>(context->tx_queues), 0, sizeof(Gbe1TxQueue) * kVfQueues);
  std::memset(static_cast<void*>(context->rx_queues), 0, sizeof(Gbe1RxQueue) * kVfQueues);

  (void)_HwlGbe1VirtGetMaxPacketSize(adapter, &adapter->MaxPacketSize);
  adapter->VirtualFunction = 1;
  adapter->VirtualFunctionNumber = VfIndex(location.packed);
  adapter->ParentAdapter = nullptr;
  // A parent that cannot be placed shows in the PF's open below.
  (void)HwlGetDeviceLocationFromPciExpressSlot(ParentWord(location), &adapter->ParentLocation);

  const HWL_STATUS status = HwlInitializeAdapter(adapter->ParentLocation, nullptr, &adapter->ParentAdapter, 0);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Opening the parent device failed 0x%08x\n", status);
    // The generic open releases a PF record it had made; the VF's own blocks go here.
    if (adapter->ParentAdapter != nullptr) {
      (void)HwlReleaseAdapter(adapter->ParentAdapter);  // the open's failure is what the caller hears
      adapter->ParentAdapter = nullptr;
    }
    return FailVfOpen(adapter, status);
  }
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

HWL_STATUS _HwlGbe1VirtSetupReceiveQueue(HwlAdapter* adapter, std::uint32_t queue) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const std::uint32_t type =
      context->rx_queues != nullptr && queue < context->rx_queue_count ? context->rx_queues[queue].descriptor_type : 0;
  const std::uint32_t size = LargestBuffer();
  const std::uint32_t split = SplitControlRegister(queue);
  std::uint32_t value = 0;
  (void)HwlReadMacRegister32(adapter, split, &value);  // a failed read builds on 0
  // The size field is replaced, not ORed into what the register held.
  if (size > 2048) value = (value & ~0x7FU) | ((size >> 10) & 0x7F);
  value &= ~(0x3FU << 8);
  value &= ~(0x3U << 25);
  value |= (type & 0x3) << 25 | 0x80000000U;
  (void)HwlWriteMacRegister32(adapter, split, value);
  HwlDebugPrint(kTraceSplitControl, "Wrote 0x%08x to the SRRCTL%d\n", value, queue);
  const std::uint32_t offset = kVmolr + 4 * queue;
  std::uint32_t pool = 0;
  (void)HwlReadMacRegister32(adapter, offset, &pool);
  pool |= kVmolrDefaults;
  (void)HwlWriteMacRegister32(adapter, offset, pool);
  HwlDebugPrint(GBE1_TRACE_START, "Wrote 0x%08x to the VMOLR\n", pool);
  return HWL_SUCCESS;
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
  FreeVfResources(adapter);
  return HWL_SUCCESS;
}
