// The adapter lifecycle. The shared code initialises the controller once;
// later starts program the rings and enable the units again, which a stop
// undid, and only a reset asks for a new initialisation.
#include "xge10_i_lifecycle.h"

#include "hwl_status.h"
#include "xge10_i_flash.h"
#include "xge10_i_link.h"
#include "xge10_i_txrx.h"

namespace {

constexpr HWL_DEBUG_MASK kInitTrigger = 0x40;
constexpr HWL_DEBUG_MASK kInitExtra = 0x800;

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

// The image the shared code refused, or one it took whose station address
// is of no use.
HWL_STATUS InitialisationFailure(HwlAdapter* adapter) {
  if (!lan10x_eeprom_shadow_valid(&Xge10Ctx(adapter)->hw)) return HwlStatus(kHwlEepromImageIsBad);
  return HwlStatus(kHwlAdapterInitializationFailed);
}

}  // namespace

std::uint8_t _HwlXge10InitializeHardwareOnce(HwlAdapter* adapter) {
  if (adapter->HardwareInitialized != 0) return adapter->HardwareInitialized;
  lan10x_hw& hw = Xge10Ctx(adapter)->hw;
  std::uint32_t level = ~0u;
  (void)HwlPushDebugMaskIf(kInitTrigger, kInitExtra, &level, 1);  // a full stack only loses traces
  std::uint8_t address[6] = {};
  lan10x_get_ee_mac_addr(&hw, address);
  adapter->HardwareInitialized = lan10x_init_hw(&hw) ? 1 : 0;
  (void)HwlPopDebugMaskIf(kInitTrigger, level);
  return adapter->HardwareInitialized;
}

HWL_STATUS HwlXge10StartAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Xge10Ctx(adapter)->hw.adapter_stopped == 0) return HWL_SUCCESS;
  const bool hardware = (adapter->InitFlags & XGE10_INIT_HARDWARE) != 0;
  if (hardware) {
    // A failed initialisation still sets up the rings, and the EEPROM stays
    // reachable for repair.
    (void)_HwlXge10InitializeHardwareOnce(adapter);
    // The initialisation clears the adapter-stopped flag; a start that fails
    // here sets it again, or the next start would answer success at once
    // with no rings.
    HWL_STATUS status = _HwlXge10AllocateTransmitResources(adapter, 0, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(XGE10_TRACE, "HwlXge10StartAdapter failed to allocate TX resources\n");
      Xge10Ctx(adapter)->hw.adapter_stopped = 1;
      return status;
    }
    status = _HwlXge10AllocateReceiveResources(adapter, 0, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(XGE10_TRACE, "HwlXge10StartAdapter failed to allocate RX resources\n");
      Xge10Ctx(adapter)->hw.adapter_stopped = 1;
      return status;
    }
    HwlDebugPrint(XGE10_TRACE, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    _HwlXge10SetupRings(adapter);
  }
  if (hardware && adapter->HardwareInitialized == 1) {
    HwlDebugPrint(XGE10_TRACE, "Setup tctl and rctl registers\n");
    _HwlXge10EnableTxRx(adapter);
  } else {
    HwlDebugPrint(XGE10_TRACE, "Skipping TX/RX register setup.\n");
  }
  // Without the initialisation nothing can be sent or received: the caller
  // hears why, and the adapter stays stopped so the next start tries again.
  if (hardware && adapter->HardwareInitialized != 1) return InitialisationFailure(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10StopAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // Through the table, as a caller would switch them off.
  (void)HwlSetInterrupts(adapter, 0);
  (void)HwlSetTransmitUnit(adapter, 0);
  (void)HwlSetReceiveUnit(adapter, 0);
  Xge10Ctx(adapter)->hw.adapter_stopped = 1;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10ResetAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)_HwlXge10StopAdapter(adapter);  // 0 for a valid handle
  _HwlXge10SetDefaultLinkSettings(adapter);
  Xge10Ctx(adapter)->hw.fc_type = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  adapter->HardwareInitialized = 0;
  return HwlXge10StartAdapter(adapter);
}

void _HwlXge10FreeAdapterResources(HwlAdapter* adapter) {
  HwlDebugPrint(XGE10_TRACE, "Freeing tx/rx resources\n");
  if (adapter->ModuleContext != nullptr) _HwlXge10FreeRings(adapter);
  HwlDebugPrint(XGE10_TRACE, "Unmapping register set and flash\n");
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical,
                                 XGE10_WINDOW_BYTES);  // nothing to do on a refusal
    adapter->RegisterWindow = 0;
  }
  _HwlXge10UnmapFlash(adapter);
  if (adapter->ModuleContext != nullptr) HwlFreeMemory(adapter->ModuleContext, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
}

HWL_STATUS _HwlXge10ReleaseAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HWL_SUCCESS;
  if ((adapter->InitFlags & XGE10_INIT_HARDWARE) != 0) {
    HwlDebugPrint(XGE10_TRACE, "Stopping adapter\n");
    (void)HwlStopAdapter(adapter);  // the release goes on regardless
    HwlDelayMilliseconds(10);
  }
  _HwlXge10FreeAdapterResources(adapter);
  return HWL_SUCCESS;
}
