// Start, stop, the resets and release.
#include "lan40g_i_lifecycle.h"

#include <cstring>

#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan40g_adminq.h"
#include "lan40g_i_open.h"
#include "lan40g_i_polls.h"
#include "lan40g_iwarp.h"
#include "lan40g_lan_hmc.h"
#include "lan40g_txrx_queues.h"

namespace {

constexpr std::uint32_t kResetTrigger = LAN40G_GLGEN_RTRIG;
constexpr std::uint32_t kResetStatus = LAN40G_GLGEN_RSTAT;
constexpr std::uint32_t kResetBusy = 0x3;  // bits 0-1
constexpr std::uint32_t kCoreResetRequest = 1;
constexpr std::uint32_t kGlobalResetRequest = 2;
constexpr std::uint32_t kPfResetPrepare = 0xB81A0;
constexpr std::uint32_t kResetPollMs = 100;
constexpr std::uint32_t kResetSettleMs = 2500;
constexpr std::uint32_t kAfterResetMs = 500;

constexpr std::uint16_t kStartFilterFlags = 0x0005;
constexpr std::uint16_t kStopFilterFlags = 0x19;
constexpr std::uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::int32_t kDirectSegmentsOnly = LAN40G_HMC_MODEL_DIRECT_ONLY;

// The two filters of the main VSI: the adapter's own address and broadcast.
void FillFilters(lan40g_hw* hw, lan40g_aq_macvlan_entry (&entries)[2], std::uint16_t flags) {
  std::memset(entries, 0, sizeof(entries));
  // An address that cannot be read leaves the entry's address zero; the
  // firmware answers for it.
  (void)lan40g_get_mac_address(hw, entries[0].mac);
  std::memcpy(entries[1].mac, kBroadcast, sizeof(kBroadcast));
  for (lan40g_aq_macvlan_entry& entry : entries) entry.flags = flags;
}

// A global or core reset: the request, then the status bits until they clear.
HWL_STATUS WholeChipReset(HwlAdapter* adapter, std::uint32_t request, const char* failure) {
  (void)HwlWriteMacRegister32(adapter, kResetTrigger, request);  // the status poll tells
  std::uint32_t status = kResetBusy;
  for (std::uint32_t poll = 0; poll < gLan40gModulePolls.GlobalResetDone; ++poll) {
    status = HwlReadRegister32(adapter, kResetStatus);
    if ((status & kResetBusy) == 0) {
      HwlDelayMilliseconds(kResetSettleMs);
      break;
    }
    HwlDelayMilliseconds(kResetPollMs);
  }
  if ((status & kResetBusy) == 0) return HWL_SUCCESS;
  HwlDebugPrint(LAN40G_TRACE_INIT, "%s", failure);
  return HwlStatus(kHwlAdapterResetFailed);
}

// The host memory cache sized for every queue. One that fails halfway goes
// again: a cache still up at the next start is one a stop kept.
HWL_STATUS SetUpCache(Lan40gAdapterContext* context) {
  lan40g_hw* hw = &context->Hw;
  // Contexts sit at the absolute queue (the first queue + q): a function
  // whose queues do not start at 0 needs room up to its last one.
  const char* failure = nullptr;
  if (lan40g_init_lan_hmc(hw, context->FirstQueue + context->TxQueueCount,
                          context->FirstQueue + context->RxQueueCount, 0, 0) != LAN40G_SUCCESS) {
    failure = "Failed to initialize LAN HMC\n";
  } else if (lan40g_configure_lan_hmc(hw, kDirectSegmentsOnly) != LAN40G_SUCCESS) {
    failure = "Failed to configure LAN HMC\n";
  }
  if (failure == nullptr) return HWL_SUCCESS;
  HwlDebugPrint(LAN40G_TRACE_START, "%s", failure);
  (void)lan40g_shutdown_lan_hmc(hw);  // what the half-made cache took goes; its own failure adds nothing
  return HwlStatus(kHwlAdapterInitializationFailed);
}

// The rings of queue 0, the host memory cache sized for every queue, and
// the contexts of the queues that have a ring (with `again`, of those a
// start before left); `queues` is the first queue that would not start.
HWL_STATUS SetUpQueues(HwlAdapter* adapter, Lan40gAdapterContext* context, bool again, HWL_STATUS* queues) {
  lan40g_hw* hw = &context->Hw;
  const Lan40gTxQueue* transmit = Lan40gTxQueueRecord(adapter, 0);
  const Lan40gRxQueue* receive = Lan40gRxQueueRecord(adapter, 0);
  const Lan40gQueueSetUp scope = {.left_only = again,
                                  .new_transmit_ring = transmit != nullptr && transmit->ring == nullptr,
                                  .new_receive_ring = receive != nullptr && receive->ring == nullptr};
  HWL_STATUS status = _HwlLan40gAllocateTransmitResources(adapter, -1, 0);
  if (status != HWL_SUCCESS && status != HwlStatus(kHwlResourceAllocationSucceededButAllocatedLessThanRequested)) {
    HwlDebugPrint(LAN40G_TRACE_START, "HwlLan40gStartAdapter failed to allocate TX resources\n");
    return status;
  }
  status = _HwlLan40gAllocateReceiveResources(adapter, -1, 0);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_START, "HwlLan40gStartAdapter failed to allocate RX resources\n");
    return status;
  }
  // A cache still up is one the stop kept for a queue that would not turn
  // off: that queue's context is there, and the engine reads it.
  if (hw->hmc.hmc_obj == nullptr) {
    const HWL_STATUS cache = SetUpCache(context);
    if (cache != HWL_SUCCESS) return cache;
  }
  HwlDebugPrint(LAN40G_TRACE_START, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  *queues = _HwlLan40gSetupAllQueues(adapter, scope);
  return HWL_SUCCESS;
}

// Every queue of each kind off; a queue that stays on does not hold up the
// others, and is the answer (the first that would not go off).
HWL_STATUS DisableQueues(HwlAdapter* adapter, const Lan40gAdapterContext* context) {
  const std::uint32_t transmit = context->TxQueues != nullptr ? context->TxQueueCount : 0;
  const std::uint32_t receive = context->RxQueues != nullptr ? context->RxQueueCount : 0;
  HWL_STATUS first = HWL_SUCCESS;
  const auto note = [&first](HWL_STATUS status) {
    if (first == HWL_SUCCESS) first = status;
  };
  for (std::uint32_t q = 0; q < transmit || q < receive; ++q) {
    if (q < receive) note(_HwlLan40gDisableQueue(adapter, q, false));
    if (q < transmit) note(_HwlLan40gDisableQueue(adapter, q, true));
  }
  return first;
}

}  // namespace

HWL_STATUS HwlLan40gStartAdapter(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  // A start that left a queue as it was is tried again for that queue by
  // the next, the adapter running meanwhile: the queue carries nothing
  // until it is set up.
  const bool again = hw->adapter_stopped == 0;
  if (again && context->QueuesLeft == 0) return HWL_SUCCESS;
  // The adapter runs even when a queue would not start; that queue is the answer.
  HWL_STATUS queues = HWL_SUCCESS;
  if ((adapter->InitFlags & LAN40G_INIT_TXRX) != 0) {
    if (!again && (adapter->InitFlags & LAN40G_INIT_CONFIGURE) != 0) {
      (void)lan40g_configure_hw(hw);  // a step that fails leaves the firmware's set-up
    }
    const HWL_STATUS status = SetUpQueues(adapter, context, again, &queues);
    if (status != HWL_SUCCESS) return status;
    if (!again) {
      lan40g_aq_macvlan_entry filters[2];
      FillFilters(hw, filters, kStartFilterFlags);
      (void)lan40g_aq_add_macvlan(hw, static_cast<std::uint16_t>(context->MainVsiSeid), filters, 2,
                                  nullptr);  // the firmware may keep filters of its own: not looked at
    }
  }
  context->QueuesLeft = queues != HWL_SUCCESS ? 1 : 0;
  hw->adapter_stopped = 0;
  return queues;
}

HWL_STATUS _HwlLan40gStopAdapter(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  lan40g_aq_macvlan_entry filters[2];
  FillFilters(hw, filters, kStopFilterFlags);
  if (lan40g_aq_remove_macvlan(hw, static_cast<std::uint16_t>(context->MainVsiSeid), filters, 2, nullptr) !=
      LAN40G_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Failed to remove MAC/VLAN fillters\n");
  }
  // A queue still on does not hold up the rest of the stop, but is no success.
  HWL_STATUS status = DisableQueues(adapter, context);
  // A cache that is not up (never started, or stopped before) has nothing
  // to shut down; a queue still on reads its context there, so the cache
  // stays up for it and the next start takes it as it is.
  if (status == HWL_SUCCESS && (adapter->InitFlags & LAN40G_INIT_TXRX) != 0 && hw->hmc.hmc_obj != nullptr &&
      lan40g_shutdown_lan_hmc(hw) != LAN40G_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "Failed to shutdown HMC\n");
    if (status == HWL_SUCCESS) status = HwlStatus(kHwlHardwareFailure);
  }
  hw->adapter_stopped = 1;
  return status;
}

HWL_STATUS _HwlLan40gResetAdapter(HwlAdapter* adapter) { return _HwlLan40gPerformReset(adapter, 2); }

HWL_STATUS _HwlLan40gPerformReset(HwlAdapter* adapter, std::uint32_t kind) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  // The function's reset takes down a queue the stop could not: the reset
  // goes on, and answers the stop's failure when nothing later fails.
  const HWL_STATUS stopped = HwlStopAdapter(adapter);

  if (context->AdminQueueReady == 1) {
    if (lan40g_shutdown_admin_queue(hw) != LAN40G_SUCCESS) {
      HwlDebugPrint(LAN40G_TRACE_INIT, "Failed to stop Admin Queue\n");
      return HwlStatus(kHwlAdminQueueCommandFailed);
    }
    context->AdminQueueReady = 0;
  }

  HWL_STATUS status = HWL_SUCCESS;
  switch (kind) {
    case 0:
      status = WholeChipReset(adapter, kGlobalResetRequest, "Global reset polling failed to complete.\n");
      break;
    case 1:
      status = WholeChipReset(adapter, kCoreResetRequest, "Core reset polling failed to complete.\n");
      break;
    case 2:
      (void)HwlWriteMacRegister32(adapter, kPfResetPrepare, 0);  // the reset below tells
      if (lan40g_pf_reset(hw) != LAN40G_SUCCESS) {
        HwlDebugPrint(LAN40G_TRACE_INIT, "PF reset failed\n");
        status = HwlStatus(kHwlAdapterResetFailed);
      }
      break;
    case 3:
      HwlDebugPrint(LAN40G_TRACE_INIT, "VF reset currently not supported.\n");
      status = HwlStatus(kHwlNotImplemented);
      break;
    default:
      status = 1;
      break;
  }
  if (status != HWL_SUCCESS) return status;
  // A whole-chip reset empties the chip's segment table: a cache the stop
  // kept for a queue still on is read no more, and the start builds anew.
  if (kind <= 1 && hw->hmc.hmc_obj != nullptr) {
    (void)lan40g_shutdown_lan_hmc(hw);  // the chip forgot it already; the records and pages are what go
  }

  HwlDelayMilliseconds(kAfterResetMs);
  if (adapter->InitFlags != 0 && context->AdminQueueReady == 0 && context->AdminQueueAllowed == 1) {
    if (lan40g_init_admin_queue(hw) != LAN40G_SUCCESS) {
      HwlDebugPrint(LAN40G_TRACE_INIT, "Failed to initialize Admin Queue\n");
      return HwlStatus(kHwlFailedToInitializeAdminQueue);
    }
    context->AdminQueueReady = 1;
  }
  context->CurrentTxQueue = 0;
  context->CurrentRxQueue = 0;
  (void)_HwlResetTransmitBuffers(adapter);  // no pool yet is no failure of the reset
  const HWL_STATUS started = HwlStartAdapter(adapter);
  return started != HWL_SUCCESS ? started : stopped;
}

HWL_STATUS _HwlLan40gReleaseAdapter(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context != nullptr) {
    _HwlLan40gReleaseProtocolEngine(adapter);
    (void)_HwlLan40gStopAdapter(adapter);  // a queue still on keeps its ring below; the release goes on
    if (context->AdminQueueReady == 1) {
      (void)lan40g_shutdown_admin_queue(&context->Hw);  // always 0
      context->AdminQueueReady = 0;
    }
    HwlDebugPrint(LAN40G_TRACE_RELEASE, "Freeing tx/rx resources\n");
    // A queue that would not turn off keeps its ring: the engine may still use it.
    (void)_HwlLan40gFreeTransmitResources(adapter);
    (void)_HwlLan40gFreeReceiveResources(adapter);
    _HwlLan40gLeaveRunningQueues(adapter);
  }
  // Without a context (an open that failed) only the windows are left.
  _HwlLan40gFreeAdapterResources(adapter);
  return HWL_SUCCESS;
}
