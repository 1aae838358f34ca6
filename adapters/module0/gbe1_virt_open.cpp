// The open of a virtual function (VF) as an adapter: its context and
// windows, its operation table, and the PF it opens behind it.
#include <cstring>

#include "gbe1_virt_open.h"
#include "gbe1_context.h"
#include "gbe1_i_bus.h"
#include "gbe1_i_link.h"
#include "gbe1_i_mac_code.h"
#include "gbe1_i_registers.h"
#include "gbe1_txrx.h"
#include "gbe1_virt.h"
#include "gbe1_virt_adapter.h"
#include "gbe1_virt_ops.h"
#include "gbe1_virt_table.h"
#include "hwl.h"
#include "hwl_adapter_i.h"
#include "hwl_device.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceVfInit = GBE1_TRACE_ENTRY | GBE1_TRACE_INIT;

constexpr std::uint32_t kVfQueues = 2;

HWL_STATUS FailVfOpen(HwlAdapter* adapter, HWL_STATUS status) {
  _HwlGbe1VirtFreeResources(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

std::uint32_t ParentWord(const HWL_DEVICE_LOCATION& location) { return _HwlVirtualFunctionParentSlot(location); }

// The index among its PF's VFs: the first VF sits at routing offset 0x80 with a stride of 2.
std::uint32_t VfIndex(std::uint32_t packed) {
  const std::uint32_t field = (packed >> 8) & 0x7F;
  return field < 16 ? 0 : (field - 16) / 2;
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

  (void)_HwlGbe1VirtFillAdapterOperations(adapter);  // answers the adapter it was given

  lan1g_hw& hw = context->hw;
  hw.hw_addr = adapter->RegisterWindow;
  hw.io = {_HwlGbe1ReadMacRegisterIo, _HwlGbe1WriteMacRegisterIo};
  hw.back = adapter;
  hw.mac.get_link_status = false;
  std::memset(hw.mac.addr, 0, sizeof(hw.mac.addr));
  adapter->Stopped = 1;

  (void)_HwlGbe1VirtSetupSharedCode(adapter, init_flags);  // always 0
  (void)_HwlGbe1GetBusInfo(adapter);  // the bus fields are informational
  _HwlGbe1SetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _HwlGbe1ApplyLinkSettings(&adapter->LinkSettings, &hw);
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

  (void)_HwlGbe1VirtGetMaxPacketSize(adapter, &adapter->MaxPacketSize);  // a valid handle and size: 0
  adapter->VirtualFunction = 1;
  adapter->VirtualFunctionNumber = VfIndex(location.packed);
  adapter->ParentAdapter = nullptr;
  // A parent that cannot be placed shows in the PF's open below.
  (void)HwlGetDeviceLocationFromPciExpressSlot(ParentWord(location), &adapter->ParentLocation);  // see the open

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
