// The device test and MAC type word, and the steps of the open that a reset
// or a release repeats: the flash location, the link settings, the feature
// masks, the driver-loaded bit and giving back what the open took.
#include <cstring>

#include "hwl_features.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_device_ids.h"
#include "lan10g_i_open.h"

namespace {

constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kDriverLoaded = 1u << 28;
constexpr std::uint32_t kFlashPresenceVelnik = 0x110F4;
constexpr std::uint32_t kFlashPresentVelnik = 0x00000700 | 0x00002000;  // bits 8-10 or 13
constexpr std::uint32_t kFlashPresenceOrvik = 0x11048;
constexpr std::uint32_t kFlashPresentOrvik = 0x000001C0 | 0x00000004;  // bits 6-8 or 2

constexpr std::uint32_t kFeaturesBase = 0x0010205D;
constexpr std::uint32_t kFeaturesVelnik = 0x0FFFE05D;
constexpr std::uint32_t kFeaturesOrvik = 0x7FFFE05D;

std::uint16_t ImageWord(const PCI_DEVICE* image, std::uint32_t offset) {
  return static_cast<std::uint16_t>(image->bytes[offset] | image->bytes[offset + 1] << 8);
}

}  // namespace

// ---- device test and MAC type word ----
bool _HwlLan10gIsDeviceSupported(const PCI_DEVICE* image) {
  return image != nullptr && _HwlLan10gGetMacTypeFromPci(image) != LAN10G_CODE_NONE;
}

std::uint32_t _HwlLan10gGetMacTypeFromPci(const PCI_DEVICE* image) {
  if (image == nullptr) return LAN10G_CODE_NONE;
  auto* scratch = static_cast<lan10g_hw*>(HwlAllocateMemory(sizeof(lan10g_hw), __FILE__, __LINE__));
  if (scratch == nullptr) return LAN10G_CODE_NONE;
  std::memset(static_cast<void*>(scratch), 0, sizeof(*scratch));
  scratch->vendor_id = ImageWord(image, 0x00);
  scratch->device_id = ImageWord(image, 0x02);
  scratch->revision_id = image->bytes[0x08];
  scratch->subsystem_vendor_id = ImageWord(image, 0x2C);
  scratch->subsystem_device_id = ImageWord(image, 0x2E);
  const std::uint32_t code = _HwlLan10gGetMacTypeFromSharedCode(scratch);
  HwlFreeMemory(scratch, __FILE__, __LINE__);
  return code;
}

std::uint32_t _HwlLan10gGetMacTypeFromSharedCode(lan10g_hw* hw) {
  if (hw == nullptr) return LAN10G_CODE_NONE;
  hw->mac.type = lan10g_mac_unknown;
  if (hw->vendor_id != LAN10G_VENDOR_ID) return LAN10G_CODE_NONE;
  if (lan10g_set_mac_type(hw) != LAN10G_SUCCESS) return LAN10G_CODE_NONE;
  switch (hw->mac.type) {
    case lan10g_mac_dorran:
      return LAN10G_CODE_DORRAN;
    case lan10g_mac_velnik:
      return LAN10G_CODE_VELNIK;
    case lan10g_mac_tessal:
      return LAN10G_CODE_TESSAL;
    case lan10g_mac_orvik:
      return LAN10G_CODE_ORVIK;
    case lan10g_mac_velnik_vf:
    case lan10g_mac_tessal_vf:
      return LAN10G_CODE_VF;
    default:  // orvik's virtual functions and anything unknown
      return LAN10G_CODE_NONE;
  }
}

bool _HwlLan10gSetMacType(HwlAdapter* adapter) {
  auto* scratch = static_cast<lan10g_hw*>(HwlAllocateMemory(sizeof(lan10g_hw), __FILE__, __LINE__));
  if (scratch == nullptr) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "lan10g_hw mem allocation failed!");
    adapter->MacType = LAN10G_CODE_NONE;
    return false;
  }
  std::memset(static_cast<void*>(scratch), 0, sizeof(*scratch));
  scratch->vendor_id = adapter->VendorId;
  scratch->device_id = adapter->DeviceId;
  scratch->subsystem_vendor_id = adapter->SubsystemVendorId;
  scratch->subsystem_device_id = adapter->SubsystemId;
  scratch->revision_id = adapter->RevisionId;
  adapter->MacType = _HwlLan10gGetMacTypeFromSharedCode(scratch);
  HwlFreeMemory(scratch, __FILE__, __LINE__);
  return adapter->MacType != LAN10G_CODE_NONE;
}

bool _HwlLan10gIsVirtualFunctionDeviceId(std::uint16_t device_id) { return lan10g_is_module_vf_device_id(device_id); }

HWL_STATUS _HwlLan10gLocateFlash(HwlAdapter* adapter, const HWL_DEVICE* device) {
  const std::uint32_t code = adapter->MacType;
  std::uint64_t address = 0;
  if (Lan10gIsDorran(code)) {
    address = device != nullptr ? HwlGetDeviceResource(device, 1, HWL_RESOURCE_MEMORY) : 0;
  } else if (Lan10gHasLargeWindow(code)) {
    if ((HwlReadRegister32(adapter, kFlashPresenceOrvik) & kFlashPresentOrvik) != 0) {
      address = adapter->RegisterWindowPhysical + LAN10G_LARGE_WINDOW_BYTES;
    }
  } else if ((HwlReadRegister32(adapter, kFlashPresenceVelnik) & kFlashPresentVelnik) != 0) {
    address = adapter->RegisterWindowPhysical + LAN10G_WINDOW_BYTES;
  }
  adapter->FlashInfo.WindowPhysical = address;
  HwlDebugPrint(LAN10G_TRACE_INIT, "Flash Physical Address: %08X'%08X\n", static_cast<std::uint32_t>(address >> 32),
                static_cast<std::uint32_t>(address));
  return address != 0 ? HWL_SUCCESS : HwlStatus(kHwlFlashDoesNotExist);
}

void _HwlLan10gInitLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  settings->Size = sizeof(HwlLinkSettings);
  settings->AutoNegAdvertisedFlowControl = 0;
  settings->LoopbackMode = 0;
  std::uint32_t speeds = 0;
  bool autoneg = false;
  lan10g_hw* hw = Lan10gHw(adapter);
  // A MAC without the query advertises nothing and forces nothing.
  if (hw != nullptr) (void)lan10g_get_link_capabilities(hw, &speeds, &autoneg);
  settings->AutoNegEnabled = autoneg ? 1 : 0;
  settings->AutoNegAdvertisedSpeedDuplex = autoneg ? speeds : 0xFFFF;
  settings->ForcedSpeedDuplex = autoneg ? 0xFFFF : speeds;
}

HWL_STATUS _HwlLan10gUpdateSupportedFeatures(HwlAdapter* adapter) {
  const std::uint32_t code = adapter->MacType;
  if (Lan10gIsDorran(code) || Lan10gIsVirtualWord(code)) {
    adapter->SupportedFeatures = kFeaturesBase;
  } else if (Lan10gIsOrvikOrLater(code) || (Lan10gIsVelnik(code) && adapter->RevisionId == 2)) {
    adapter->SupportedFeatures = kFeaturesOrvik;
  } else {
    adapter->SupportedFeatures = kFeaturesVelnik;
  }
  return HWL_SUCCESS;
}

void _HwlLan10gSetDriverLoaded(HwlAdapter* adapter, bool on) {
  const std::uint32_t value = HwlReadRegister32(adapter, kExtendedControl);
  (void)HwlWriteMacRegister32(adapter, kExtendedControl, on ? value | kDriverLoaded : value & ~kDriverLoaded);
}

void _HwlLan10gFreeQueueRecords(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context != nullptr) {
    HwlFreeMemory(context->TxQueues, __FILE__, __LINE__);
    HwlFreeMemory(context->RxQueues, __FILE__, __LINE__);
    context->TxQueues = nullptr;
    context->RxQueues = nullptr;
  }
}

void _HwlLan10gFreeAdapterResources(HwlAdapter* adapter) {
  _HwlLan10gFreeQueueRecords(adapter);
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical,
                                 Lan10gWindowBytes(adapter->MacType));  // nothing to do on a refusal
    adapter->RegisterWindow = 0;
  }
  if (adapter->MsixWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->MsixWindow, adapter->MsixWindowPhysical,
                                 LAN10G_MSIX_WINDOW_BYTES);  // nothing to do on a refusal
    adapter->MsixWindow = 0;
  }
  HwlFlashInfo& flash = adapter->FlashInfo;
  if (flash.WindowVirtual != 0) {
    (void)HwlUnmapPhysicalMemory(flash.WindowVirtual, flash.WindowPhysical,
                                 flash.FlashSize);  // nothing to do on a refusal
    flash.WindowVirtual = 0;
  }
  HwlFreeMemory(adapter->ModuleContext, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
  if (adapter->PciIoAddressRegister != 0) HwlReleaseSpinLock(&adapter->PciIoLock);
}
