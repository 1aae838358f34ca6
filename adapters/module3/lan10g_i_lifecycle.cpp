// The adapter's lifecycle: start, stop, reset, PHY reset and release.
#include "hwl_features_i.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10g_api.h"
#include "lan10g_i_lifecycle.h"
#include "lan10g_i_loopback.h"
#include "lan10g_i_open.h"
#include "lan10g_i_polls.h"
#include "lan10g_txrx_queues.h"

namespace {

constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kLinkReset = 1u << 3;
constexpr std::uint32_t kDefaultEnabledFeatures = 0x50;
constexpr std::uint32_t kDoubleVlanFeatures = 0x70000000;  // bits 28-30

void IdentifyPhy(lan10g_hw* hw) {
  // An unidentified PHY stays so; the operations that need it report that.
  if (lan10g_identify_phy(hw) == LAN10G_SUCCESS && hw->phy.ops.init_phy_ops != nullptr) {
    (void)hw->phy.ops.init_phy_ops(hw);  // as above
  }
}

}  // namespace

void _HwlLan10gReleaseTransmitBuffers(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr || context->TxQueues == nullptr) return;
  (void)_HwlResetTransmitBuffers(adapter);  // the pool is rebuilt at start
  for (std::uint32_t queue = 0; queue < context->TxQueueCount; ++queue) {
    Lan10gTxQueue& record = context->TxQueues[queue];
    if (record.BufferIndex == nullptr) continue;
    for (std::uint32_t entry = 0; entry < record.DescriptorCount; ++entry) record.BufferIndex[entry] = -1;
  }
}

HWL_STATUS HwlLan10gStartAdapter(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (hw->is_stopped == 0) return HWL_SUCCESS;
  const bool started = lan10g_start_hw(hw) == LAN10G_SUCCESS;
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const bool owned = (adapter->InitFlags & LAN10G_INIT_TXRX) != 0;
  HWL_STATUS enabled = HWL_SUCCESS;
  if (owned) {
    // A start whose queues could not be had stays stopped: a later start
    // tries again rather than answering success for queues it never set up.
    HWL_STATUS status = HwlAllocateTransmitResources(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "HwlLan10gStartAdapter failed to allocate TX resources\n");
      hw->is_stopped = 1;
      return status;
    }
    status = HwlAllocateReceiveResources(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "HwlLan10gStartAdapter failed to allocate RX resources\n");
      hw->is_stopped = 1;
      return status;
    }
    HwlDebugPrint(LAN10G_TRACE_INIT, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    status = _HwlLan10gSetupTransmitAndReceiveStructures(adapter);
    // A queue that did not come on leaves the rest to set up; the start
    // then answers so, and a later start tries again.
    if (status == HwlStatus(kHwlFailedToEnableTheQueue)) {
      enabled = status;
      hw->is_stopped = 1;
    } else if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "HwlLan10gStartAdapter setup TX and RX resources failed\n");
      return status;
    }
  }
  if (!started || !owned) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Skipping TX/RX register setup.\n");
    return enabled;
  }
  // A layout the module does not know leaves the packet buffers as they are.
  (void)_HwlLan10gSetTxPacketBufferLayout(adapter, context->TxFifoMode);
  (void)_HwlLan10gSetRxPacketBufferLayout(adapter, context->RxFifoMode);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Setup tx and rx defaults\n");
  if (HwlLan10gSetupTxDefaults(adapter) != HWL_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "HwlLan10gSetupTxDefaults failed\n");
  }
  const HWL_STATUS status = HwlLan10gSetupRxDefaults(adapter);
  if (status != HWL_SUCCESS) HwlDebugPrint(LAN10G_TRACE_INIT, "HwlLan10gSetupRxDefaults failed\n");
  return status != HWL_SUCCESS ? status : enabled;
}

HWL_STATUS _HwlLan10gStopAdapter(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // Bus-master requests that never drained are the one way a stop fails.
  return Lan10gStatusOf(lan10g_stop_adapter(hw), kHwlTimeoutError);
}

HWL_STATUS _HwlLan10gResetAdapter(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan10g_hw* hw = &context->Hw;
  const std::uint32_t code = adapter->MacType;

  if (Lan10gIsEarly(code)) {
    (void)HwlWriteMacRegister32(adapter, kControl, HwlReadRegister32(adapter, kControl) | kLinkReset);
    HwlDelayMilliseconds(1);
    // A bit that never clears does not stop the reset.
    for (std::uint32_t poll = 0; poll < gLan10gModulePolls.LinkReset; ++poll) {
      if ((HwlReadRegister32(adapter, kControl) & kLinkReset) == 0) break;
      HwlDelayMicroseconds(1);
    }
    HwlDelayMilliseconds(50);
    IdentifyPhy(hw);
  }

  hw->phy.reset_despite_overtemp = 1;
  hw->skip_link_check_on_reset = HwlIsManageabilityEnabled(adapter) ? 0 : 1;
  const std::int32_t reset = lan10g_reset_hw(hw);
  hw->phy.reset_despite_overtemp = 0;
  // Requests that never drained stopped the reset before it was written:
  // the adapter stays stopped, and the next reset tries again. A failure
  // met after the device reset goes on; the start below tells whether the
  // adapter works.
  if (reset == LAN10G_ERR_MASTER_REQUESTS_PENDING) return HwlStatus(kHwlAdapterResetFailed);
  if (hw->mac.reduced_platform == 1) HwlDelayMilliseconds(1000);

  _HwlLan10gReleaseTransmitBuffers(adapter);

  adapter->EnabledFeatures = kDefaultEnabledFeatures;
  // Queue 0 always exists; of what its selection answers only a queue that
  // did not come on is the reset's to tell, once the rest is done.
  const HWL_STATUS transmit_queue = HwlSetCurrentTxQueue(adapter, 0);
  (void)HwlSetCurrentRxQueue(adapter, 0);  // a ring there is only selected: the start below enables it
  if ((adapter->InitFlags & LAN10G_INIT_TXRX) != 0) _HwlLan10gSetDriverLoaded(adapter, true);

  context->CurrentTxQueue = 0;
  context->CurrentRxQueue = 0;
  context->TxFifoMode = 0;
  context->RxFifoMode = 0;
  context->TxFifoSize = Lan10gIsDorran(code) ? 0x50000 : 0x28000;
  context->RxFifoSize = Lan10gIsTessalOrLater(code) ? 0x60000 : 0x80000;
  adapter->HardwareInitialized = 0;

  const HWL_STATUS status = HwlStartAdapter(adapter);
  _HwlLan10gInitLinkSettings(adapter, &adapter->LinkSettings);
  (void)_HwlLan10gSetLoopbackMode(adapter, &adapter->LinkSettings);  // its failures are traced where they happen
  if ((adapter->SupportedFeatures & kDoubleVlanFeatures) != 0) (void)HwlSetDoubleVlan(adapter, 0);  // best effort
  if (status == HWL_SUCCESS && transmit_queue == HwlStatus(kHwlFailedToEnableTheQueue)) return transmit_queue;
  return status;
}

// A virtual function's ID seen as a physical function is never reset.
HWL_STATUS _HwlLan10gResetVirtualFunctionId(HwlAdapter*) { return HWL_SUCCESS; }

HWL_STATUS _HwlLan10gResetPhy(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Calling into shared code to reset the PHY\n");
  const bool pushed = HwlPushDebugMask(HwlGetDebugMask() | LAN10G_TRACE_DIAG) == HWL_SUCCESS;
  hw->phy.reset_despite_overtemp = 1;
  const std::int32_t status = lan10g_reset_phy(hw);
  hw->phy.reset_despite_overtemp = 0;
  if (pushed) (void)HwlPopDebugMask();
  return Lan10gStatusOf(status, kHwlAdapterResetFailed);
}

std::int32_t _HwlLan10gGetModuleNumber(HwlAdapter*) { return 3; }

HWL_STATUS _HwlLan10gReleaseAdapter(HwlAdapter* adapter) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if ((adapter->InitFlags & LAN10G_INIT_TXRX) != 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Stopping adapter\n");
    (void)_HwlLan10gStopAdapter(adapter);  // the release goes on whatever the stop answers
    HwlDelayMilliseconds(10);
    HwlDebugPrint(LAN10G_TRACE_INIT, "Resetting adapter\n");
    (void)HwlResetAdapter(adapter);  // the release goes on whatever the reset answers
    _HwlLan10gSetDriverLoaded(adapter, false);
  }
  HwlDebugPrint(LAN10G_TRACE_INIT, "Freeing tx/rx resources\n");
  (void)_HwlLan10gFreeTransmitResources(adapter);  // an empty pool is no failure of the release
  (void)_HwlLan10gFreeReceiveResources(adapter);   // always 0 here
  // The five-tuple and flow-director tables are the library's (a header
  // before each), freed with the record by the generic release.
  HwlDebugPrint(LAN10G_TRACE_INIT, "Unmapping register set\n");
  HwlDebugPrint(LAN10G_TRACE_INIT, "Unmapping flash BAR\n");
  // The library's own release finds the pointer cleared: no second free.
  if (_HwlFreeIpsecSaTable(adapter)) HwlDebugPrint(LAN10G_TRACE_INIT, "Freed IpSec Sa Info structures.\n");
  HwlDebugPrint(LAN10G_TRACE_INIT, "Freeing Adapter Interface\n");
  _HwlLan10gFreeAdapterResources(adapter);
  return HWL_SUCCESS;
}
