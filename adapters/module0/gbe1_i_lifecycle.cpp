// The life of a gigabit adapter: the device test, the open, start, stop,
// reset and release. (Parts still placeholders are marked.)
#include <cstring>

#include "gbe1_i.h"
#include "hwl_pci.h"
#include "lan1g_osdep.h"
#include "lan1g_device_ids.h"

namespace {

constexpr std::uint32_t kRegisterWindowBytes = 0x20000;

// The memory resource of the device record, or 0.
std::uint64_t MemoryResource(const HWL_DEVICE* device, std::uint32_t which) {
  std::uint32_t found = 0;
  for (const HWL_RESOURCE& resource : device->resources) {
    if (resource.type != HWL_RESOURCE_MEMORY) continue;
    if (found++ == which) return resource.address;
  }
  return 0;
}

std::uint32_t PortResource(const HWL_DEVICE* device) {
  for (const HWL_RESOURCE& resource : device->resources) {
    if (resource.type == HWL_RESOURCE_PORTS) return static_cast<std::uint32_t>(resource.address);
  }
  return 0;
}

// What a failed open holds goes back before the open answers.
void FreeContext(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical, kRegisterWindowBytes);
    adapter->RegisterWindow = 0;
  }
  if (context != nullptr) {
    HwlFreeMemory(context->tx_queues, __FILE__, __LINE__);
    HwlFreeMemory(context->rx_queues, __FILE__, __LINE__);
    HwlFreeMemory(context, __FILE__, __LINE__);
  }
  adapter->ModuleContext = nullptr;
}

}  // namespace

bool _HwlGbe1IsDeviceSupported(const PCI_DEVICE* image) {
  if (image == nullptr) return false;
  const std::uint16_t vendor = static_cast<std::uint16_t>(image->bytes[0] | image->bytes[1] << 8);
  return vendor == LAN1G_VENDOR_ID && _HwlGbe1GetMacIdFromPci(image, nullptr) != 0;
}

bool _HwlGbe1IsVirtualFunction(const HWL_DEVICE_LOCATION*) { return false; }  // placeholder

HWL_STATUS HwlGbe1InitializeAdapter(HWL_DEVICE_LOCATION, HWL_DEVICE* device, HwlAdapter** handle,
                                    std::uint32_t init_flags) {
  // Placeholder: the least of the open, for the other Parts to work on.
  if (handle == nullptr || device == nullptr) return 1;
  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if ((init_flags & 0x3) == 0x3) return 1;
  auto* context = static_cast<HwlGbe1ModuleContext*>(HwlAllocateMemory(sizeof(HwlGbe1ModuleContext), __FILE__, __LINE__));
  if (context == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(static_cast<void*>(context), 0, sizeof(*context));
  adapter->ModuleContext = context;
  if (!_HwlGbe1SetMacType(adapter)) {
    FreeContext(adapter);
    return HwlStatus(kHwlAdapterInitializationFailed);
  }
  const std::uint64_t physical = MemoryResource(device, 0);
  adapter->RegisterWindowPhysical = physical;
  std::uint32_t bytes = kRegisterWindowBytes;
  if (physical != 0 && HwlMapPhysicalMemory(&adapter->RegisterWindow, physical, &bytes) != HWL_SUCCESS) {
    adapter->RegisterWindow = 0;
  }
  adapter->IoBase = PortResource(device) & 0xFFFF;
  (void)_HwlGbe1FillAdapterOperations(adapter, init_flags);
  lan1g_hw& hw = context->hw;
  hw.hw_addr = adapter->RegisterWindow;
  hw.io_base = adapter->IoBase;
  hw.back = adapter;
  adapter->Stopped = 1;
  (void)_HwlGbe1SetupSharedCode(adapter, init_flags);
  (void)_HwlGbe1GetBusInfo(adapter);
  _HwlGbe1SetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _HwlGbe1ApplyLinkSettings(&adapter->LinkSettings, &hw);
  _HwlGbe1SetQueueCounts(adapter, init_flags);
  context->tx_queues = static_cast<Gbe1TxQueue*>(
      HwlAllocateMemory(sizeof(Gbe1TxQueue) * context->tx_queue_count, __FILE__, __LINE__));
  context->rx_queues = static_cast<Gbe1RxQueue*>(
      HwlAllocateMemory(sizeof(Gbe1RxQueue) * context->rx_queue_count, __FILE__, __LINE__));
  if (context->tx_queues == nullptr || context->rx_queues == nullptr) {
    FreeContext(adapter);
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  std::memset(static_cast<void*>(context->tx_queues), 0, sizeof(Gbe1TxQueue) * context->tx_queue_count);
  std::memset(static_cast<void*>(context->rx_queues), 0, sizeof(Gbe1RxQueue) * context->rx_queue_count);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags) {
  // Placeholder: the full set-up every caller of the shared code needs.
  lan1g_hw* hw = Gbe1Hw(adapter);
  if ((init_flags & GBE1_INIT_CLAIMED) == 0) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Disabling phy reset due to no unload driver init flag\n");
    hw->phy.reset_disable = true;
  }
  (void)lan1g_setup_init_funcs(hw, true);
  if (Gbe1IsChipset(Gbe1MacCode(adapter))) {
    hw->phy.ops.acquire = lan1g_acquire_swflag_baltreelan_jx;
    hw->phy.ops.release = lan1g_release_swflag_baltreelan_jx;
  }
  return HWL_SUCCESS;
}

void _HwlGbe1SetQueueCounts(HwlAdapter* adapter, std::uint32_t) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  context->tx_queue_count = 1;  // placeholder
  context->rx_queue_count = 1;
}

HWL_STATUS HwlGbe1ReleaseAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  FreeContext(adapter);  // placeholder
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1StartAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  adapter->Stopped = 0;  // placeholder
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1StopAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  adapter->Stopped = 1;  // placeholder
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SkipResetAdapter(HwlAdapter*) { return HWL_SUCCESS; }





HWL_STATUS HwlGbe1ResetAdapter(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}


HWL_STATUS HwlGbe1ResetPhy(HwlAdapter* adapter) {
  (void)adapter;
  return HwlStatus(kHwlNotImplemented);
}

bool _HwlGbe1InitHardware(HwlAdapter* adapter) {
  (void)adapter;
  return false;
}

HWL_STATUS _HwlGbe1PerformHardwareReset(HwlAdapter* adapter, std::uint8_t force_reload) {
  (void)adapter;
  (void)force_reload;
  return HwlStatus(kHwlNotImplemented);
}



void _HwlGbe1SetDriverLoaded(HwlAdapter* adapter, std::uint8_t on) {
  (void)adapter;
  (void)on;
}

void _HwlGbe1SetFeatureDefaults(HwlAdapter* adapter) {
  (void)adapter;
}

void _HwlGbe1EnsurePhyDetected(HwlAdapter* adapter) {
  (void)adapter;
}

void _HwlGbe1RunPhyInitScript(HwlAdapter* adapter) {
  (void)adapter;
}
