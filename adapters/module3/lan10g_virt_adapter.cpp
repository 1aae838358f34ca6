// A virtual function's lifecycle: start, stop, reset and release, the reset
// handshake with its parent, and the programming of its rings.
#include <cstring>

#include "lan10g_virt_adapter.h"
#include "hwl.h"
#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_context.h"
#include "lan10g_i_lifecycle.h"
#include "lan10g_i_open.h"
#include "lan10g_i_polls.h"
#include "lan10g_mbx.h"
#include "lan10g_polls.h"
#include "lan10g_txrx_frames.h"
#include "lan10g_txrx_inverted.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_vf.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceVfEntry = LAN10G_TRACE_MODULE_ENTRY | LAN10G_TRACE_INIT;

constexpr std::uint32_t kVfStatus = 0x0008;
constexpr std::uint32_t kResetPollUs = 5;
constexpr std::uint32_t kResetReplyMs = 10;
constexpr std::uint16_t kResetReplyWords = 4;  // kind, two address words, multicast filter type
constexpr std::uint32_t kInitSettleMs = 5;
constexpr std::uint32_t kInitHardwareFlags = 0x7F000000;  // InitFlags bits 24-30
constexpr std::uint32_t kAdvanced = 1;
// The parent's registers a start opens to every pool.
constexpr std::uint32_t kParentDropEnables[] = {0x51E0, 0x51E4, 0x8110, 0x8114};

void WriteParent(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter->ParentAdapter, offset, value);  // register writes are not checked
}

// The queue records and the parent (whose mapping the VF's window is).
void ReleaseQueuesAndParent(HwlAdapter* adapter) {
  _HwlLan10gFreeQueueRecords(adapter);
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
// ---- the reset handshake and the hardware's set-up ----

HWL_STATUS _HwlLan10gVirtReset(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)lan10g_stop_adapter(hw);  // the VF's stop cannot fail
  // The VF's own offsets: its register operations translate them, once.
  (void)HwlWriteMacRegister32(adapter, LAN10G_VFCTRL,
                              HwlReadRegister32(adapter, LAN10G_VFCTRL) | LAN10G_VFCTRL_RST);  // read back below
  (void)HwlReadRegister32(adapter, kVfStatus);
  HwlDelayMicroseconds(1);
  // Each indication seen counts one mailbox reset; the check after the last
  // wait does not count: all waits used is a parent that never finished.
  std::uint32_t waits = 0;
  while (lan10g_check_for_rst(hw, 0) == LAN10G_SUCCESS && waits < lan10g_polls.vf_reset_waits) {
    HwlDelayMicroseconds(kResetPollUs);
    ++waits;
  }
  if (waits == lan10g_polls.vf_reset_waits) return HwlStatus(kHwlTimeoutError);

  hw->mbx.poll_limit = lan10g_polls.vf_mailbox;
  std::uint32_t message[kResetReplyWords] = {LAN10G_VF_RESET};
  // A request never acknowledged still leaves its reply to be waited for.
  (void)lan10g_write_posted_mbx(hw, message, 1, 0);
  HwlDelayMilliseconds(kResetReplyMs);
  std::uint32_t reply[kResetReplyWords] = {};
  const std::int32_t read = lan10g_read_posted_mbx(hw, reply, kResetReplyWords, 0);
  if (read != LAN10G_SUCCESS || reply[0] != (LAN10G_VF_RESET | LAN10G_VT_MSGTYPE_ACK)) {
    return HwlStatus(kHwlInvalidMacRegister);
  }
  std::memcpy(hw->mac.permanent_addr, reinterpret_cast<const std::uint8_t*>(reply) + 4, sizeof(hw->mac.permanent_addr));
  hw->mac.mc_hash_select = reply[3];
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtInitHardware(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceVfEntry, "Entering _HwlLan10gVirtInitHardware\n");
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->HardwareInitialized != 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Initialization skipped because NIC is already initialized.\n");
    return HWL_SUCCESS;
  }
  HwlDebugPrint(LAN10G_TRACE_INIT, "Reading MAC Address from shared code\n");
  (void)HwlReadAdapterMacAddress(adapter, hw->mac.permanent_addr);  // the parent's entry; the reply replaces it
  // A parent that never finished its reset or would not answer leaves the
  // VF unset: the start hears it and hardware-initialised stays clear.
  const HWL_STATUS status = _HwlLan10gVirtReset(adapter);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(kInitSettleMs);
  _HwlLan10gReleaseTransmitBuffers(adapter);
  {
    const bool pushed = HwlPushDebugMask(HwlGetDebugMask() | LAN10G_TRACE_DIAG) == HWL_SUCCESS;
    (void)lan10g_init_hw(hw);  // the VF's set-up answers its start's 0
    if (pushed) (void)HwlPopDebugMask();
  }
  adapter->HardwareInitialized = 1;
  return HWL_SUCCESS;
}

// ---- lifecycle ----

HWL_STATUS _HwlLan10gVirtStartAdapter(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kTraceVfEntry, "_HwlLan10gVirtStartAdapter: Begin ");
  if (adapter->Stopped == 0) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Adapter is already started, exiting _HwlLan10gVirtStartAdapter\n");
    return HWL_SUCCESS;
  }
  (void)HwlStopAdapter(adapter);  // always 0
  const bool initialise = (adapter->InitFlags & kInitHardwareFlags) != 0;
  if (initialise) {
    const HWL_STATUS status = _HwlLan10gVirtInitHardware(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  for (const std::uint32_t offset : kParentDropEnables) WriteParent(adapter, offset, 0xFFFFFFFF);
  const bool owned = (adapter->InitFlags & LAN10G_INIT_TXRX) != 0;
  HWL_STATUS enabled = HWL_SUCCESS;
  if (owned) {
    if (HwlAllocateTransmitResources(adapter, -1, 0) != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "_HwlLan10gVirtStartAdapter failed to allocate TX resources\n");
      return HwlStatus(kHwlResourceAllocationFailed);
    }
    if (HwlAllocateReceiveResources(adapter, -1, 0) != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "_HwlLan10gVirtStartAdapter failed to allocate RX resources\n");
      return HwlStatus(kHwlResourceAllocationFailed);
    }
    // The VF takes advanced descriptors only.
    for (std::uint32_t q = 0; q < context->TxQueueCount && context->TxQueues != nullptr; ++q) {
      context->TxQueues[q].DescriptorType = kAdvanced;
    }
    for (std::uint32_t q = 0; q < context->RxQueueCount && context->RxQueues != nullptr; ++q) {
      context->RxQueues[q].DescriptorType = kAdvanced;
    }
    const HWL_STATUS status = _HwlLan10gSetupTransmitAndReceiveStructures(adapter);
    // A queue that did not come on leaves the rest to set up; the start
    // then answers so, and a later start tries again.
    if (status == HwlStatus(kHwlFailedToEnableTheQueue)) {
      enabled = status;
    } else if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "_HwlLan10gVirtStartAdapter setup TX and RX resources\n");
      return status;
    }
    if (initialise) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
      _HwlLan10gVirtSetupRxQueue(adapter, 0);
    }
  }
  if (enabled == HWL_SUCCESS) adapter->Stopped = 0;
  return enabled;
}

HWL_STATUS _HwlLan10gVirtStopAdapter(HwlAdapter* adapter) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kTraceVfEntry, "_HwlLan10gVirtStopAdapter: Begin ");
  HwlDebugPrint(LAN10G_TRACE_INIT, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  (void)HwlSetTransmitUnit(adapter, 0);  // the units answer 0
  (void)HwlSetReceiveUnit(adapter, 0);   // as above
  (void)HwlSetInterrupts(adapter, 0);    // as above
  adapter->Stopped = 1;
  HwlDelayMilliseconds(gLan10gModulePolls.VfStopSettleMs);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtResetAdapter(HwlAdapter* adapter) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)HwlStopAdapter(adapter);  // always 0
  adapter->HardwareInitialized = 0;
  return HwlStartAdapter(adapter);
}

// ---- rings ----

// The queue code programs a VF's rings in the VF's own registers (its
// adapter's VF flag selects that); these are the VF's names for it.
void _HwlLan10gVirtSetupRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  (void)_HwlLan10gSetupSplitReceiveControl(adapter, queue);  // always 0
}

HWL_STATUS _HwlLan10gVirtSetupRxRing(HwlAdapter* adapter, std::uint32_t queue) {
  return _HwlLan10gSetupReceiveStructuresPerQueue(adapter, queue);
}

HWL_STATUS _HwlLan10gVirtSetupTxRing(HwlAdapter* adapter, std::uint32_t queue) {
  return _HwlLan10gSetupTransmitStructuresPerQueue(adapter, Lan10gTxQueueRecord(adapter, queue), queue);
}

HWL_STATUS _HwlLan10gVirtRecycleRxDescriptor(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t index) {
  Lan10gRxQueue* record = Lan10gProgrammedRxQueue(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (index >= record->DescriptorCount) return HWL_INVALID_PARAMETER;
  // The tail is the VF's own register: the common recycle's write reaches it translated.
  record->NextToClean = index;
  return _HwlLan10gRecycleRxDescriptor(adapter, queue, Lan10gRingForm::kPlain);
}
