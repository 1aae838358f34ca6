// The device test, the MAC type word and the steps of the open.
#include "lan40g_i_open.h"

#include <cstring>

#include "hwl_bar_i.h"
#include "hwl_features.h"
#include "hwl_status.h"
#include "lan40g_device_ids.h"
#include "lan40g_i_time_sync.h"
#include "lan40g_lan_hmc.h"
#include "lan40g_txrx.h"
#include "lan40g_osdep.h"

namespace {

std::uint16_t ImageWord(const PCI_DEVICE* image, std::uint32_t offset) {
  return static_cast<std::uint16_t>(image->bytes[offset] | image->bytes[offset + 1] << 8);
}


// Maps `bytes` at `physical` into `window` unless one is mapped already or
// there is nothing to map; a refused mapping leaves the window unmapped.
void MapWindow(HWL_DEVICE_ADDRESS* window, std::uint64_t physical, std::uint32_t bytes) {
  if (*window != 0 || physical == 0) return;
  if (HwlMapPhysicalMemory(window, physical, &bytes) != HWL_SUCCESS) *window = 0;
}

void UnmapWindow(HWL_DEVICE_ADDRESS* window, std::uint64_t physical, std::uint32_t bytes) {
  if (*window == 0) return;
  (void)HwlUnmapPhysicalMemory(*window, physical, bytes);  // nothing to do on a refusal
  *window = 0;
}

}  // namespace

bool _HwlLan40gIsAdapterSupported(const PCI_DEVICE* image) {
  return image != nullptr && _HwlLan40gGetMacTypeFromIds(image) != LAN40G_CODE_NONE;
}

std::uint32_t _HwlLan40gGetMacTypeFromIds(const PCI_DEVICE* image) {
  if (image == nullptr) return LAN40G_CODE_NONE;
  lan40g_hw scratch{};
  scratch.vendor_id = ImageWord(image, 0x00);
  scratch.device_id = ImageWord(image, 0x02);
  scratch.revision_id = image->bytes[0x08];
  scratch.subsystem_vendor_id = ImageWord(image, 0x2C);
  scratch.subsystem_device_id = ImageWord(image, 0x2E);
  if (lan40g_set_mac_type(&scratch) != LAN40G_SUCCESS) return LAN40G_CODE_NONE;
  switch (scratch.mac_type) {
    case LAN40G_MAC_PF:
      return LAN40G_CODE_PF;
    case LAN40G_MAC_VF:
      return LAN40G_CODE_VF;
    default:
      return LAN40G_CODE_NONE;
  }
}

bool _HwlLan40gSetAdapterMacType(HwlAdapter* adapter) {
  adapter->MacType = LAN40G_CODE_PF;
  return true;
}

void _HwlLan40gMapRegisterSet(HwlAdapter* adapter, const HWL_DEVICE* device) {
  if (adapter->RegisterWindow != 0) return;
  std::uint64_t address = HwlGetDeviceResource(device, 0, HWL_RESOURCE_MEMORY);
  // Without BAR 0 the first memory resource is the 32 KB MSI-X table: a
  // 32 MB window over it would reach far past the function.
  HWL_DEVICE_LOCATION location{};
  if (address != 0 &&
      (HwlGetDeviceLocation(adapter, &location) != HWL_SUCCESS || !_HwlIsBarZeroAddress(location, address))) {
    address = 0;
  }
  adapter->RegisterWindowPhysical = address;
  MapWindow(&adapter->RegisterWindow, address, LAN40G_WINDOW_BYTES);
}

void _HwlLan40gMapMsixBar(HwlAdapter* adapter, const HWL_DEVICE* device) {
  const std::uint64_t address = HwlGetDeviceResource(device, 1, HWL_RESOURCE_MEMORY);
  adapter->MsixWindowPhysical = address;
  MapWindow(&adapter->MsixWindow, address, LAN40G_MSIX_WINDOW_BYTES);
}

std::uint32_t _HwlLan40gGetPfNumber(HwlAdapter* adapter) {
  HWL_DEVICE_LOCATION location{};
  if (HwlGetDeviceLocation(adapter, &location) != HWL_SUCCESS) return 0xFFFFFFFF;
  return (location.packed >> 13) & 0x7;
}

HWL_STATUS _HwlLan40gUpdateSupportedFeatures(HwlAdapter* adapter) {
  adapter->SupportedFeatures = 0x08E120DD;
  return HWL_SUCCESS;
}

void _HwlLan40gInitFeatureDefaults(HwlAdapter* adapter) {
  // A default that cannot be set leaves the feature as it was: the open goes on.
  if (HwlIsFeatureSupported(adapter, 0x2000)) (void)_HwlSetDefaultFeatureValue(adapter);  // best effort
  if (HwlIsFeatureSupported(adapter, 0x10000)) _HwlLan40gInitTimeSyncDefaults(adapter);
}

void _HwlLan40gFreeQueueRecords(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return;
  HwlFreeMemory(context->TxQueues, __FILE__, __LINE__);
  HwlFreeMemory(context->RxQueues, __FILE__, __LINE__);
  context->TxQueues = nullptr;
  context->RxQueues = nullptr;
}

void _HwlLan40gUnmapWindows(HwlAdapter* adapter) {
  HwlDebugPrint(LAN40G_TRACE_RELEASE, "Unmapping register set\n");
  UnmapWindow(&adapter->RegisterWindow, adapter->RegisterWindowPhysical, LAN40G_WINDOW_BYTES);
  HwlDebugPrint(LAN40G_TRACE_RELEASE, "Unmapping Msi-x BAR\n");
  UnmapWindow(&adapter->MsixWindow, adapter->MsixWindowPhysical, LAN40G_MSIX_WINDOW_BYTES);
  HwlDebugPrint(LAN40G_TRACE_RELEASE, "Unmapping flash BAR\n");
  HwlFlashInfo& flash = adapter->FlashInfo;
  UnmapWindow(&flash.WindowVirtual, flash.WindowPhysical, flash.FlashSize);
}

void _HwlLan40gFreeAdapterResources(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context != nullptr) {
    _HwlLan40gFreeQueueRecords(adapter);
    HwlFreeMemory(context->SwitchElements, __FILE__, __LINE__);
    context->SwitchElements = nullptr;
  }
  _HwlLan40gUnmapWindows(adapter);
  if (context == nullptr) return;
  HwlDebugPrint(LAN40G_TRACE_RELEASE, "Freeing Adapter Interface\n");
  // A cache still up is one the stop kept for a queue that would not turn
  // off: its pages stay with that queue, its records go with the context.
  lan40g_leave_lan_hmc(&context->Hw);
  HwlFreeMemory(context, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
}
