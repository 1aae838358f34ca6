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
#include "lan10g_i_polls.h"
#include "lan10g_mbx.h"
#include "lan10g_polls.h"
#include "lan10g_txrx_frames.h"
#include "lan10g_txrx_inverted.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_vf.h"
#include "lan10g_virt_ops.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceVfEntry = LAN10G_TRACE_MODULE_ENTRY | LAN10G_TRACE_INIT;
constexpr HWL_DEBUG_MASK kTraceHeadWriteback = 0x8;

constexpr std::uint32_t kVfStatus = 0x0008;
constexpr std::uint32_t kResetPollUs = 5;
constexpr std::uint32_t kResetReplyMs = 10;
constexpr std::uint16_t kResetReplyWords = 4;  // kind, two address words, multicast filter type
constexpr std::uint32_t kInitSettleMs = 5;
constexpr std::uint32_t kInitHardwareFlags = 0x7F000000;  // InitFlags bits 24-30
constexpr std::uint32_t kAdvanced = 1;
// The parent's registers a start opens to every pool.
constexpr std::uint32_t kParentDropEnables[] = {0x51E0, 0x51E4, 0x8110, 0x8114};
constexpr std::uint32_t kPoolOptions = 0xF000;  // VMOLR, one per pool
constexpr std::uint32_t kPoolDefaults = 0x19000000;
constexpr std::uint32_t kSplitFields = 0x3Fu | 0x3Fu << 8 | 0x1Fu << 22;  // size, header size, type and more

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t High(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

// A VF transmit queue's registers, 64 bytes a queue from 0x2000 of its own window.
constexpr std::uint32_t VfTxRegister(std::uint32_t queue, std::uint32_t offset) {
  return 0x2000 + 64 * queue + offset;
}

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // register writes are not checked
}

void WriteParent(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter->ParentAdapter, offset, value);  // as above
}

}  // namespace

namespace {

// The queue records and the parent (whose mapping the VF's window is).
void ReleaseQueuesAndParent(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context != nullptr) {
    HwlFreeMemory(context->TxQueues, __FILE__, __LINE__);
    HwlFreeMemory(context->RxQueues, __FILE__, __LINE__);
    context->TxQueues = nullptr;
    context->RxQueues = nullptr;
  }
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
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "_HwlLan10gVirtStartAdapter setup TX and RX resources\n");
      return status;
    }
    if (initialise) {
      HwlDebugPrint(LAN10G_TRACE_INIT, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
      _HwlLan10gVirtSetupRxQueue(adapter, 0);
    }
  }
  adapter->Stopped = 0;
  return HWL_SUCCESS;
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

void _HwlLan10gVirtSetupRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  std::uint32_t size = Lan10gBufferBytes();
  if (size % 1024 != 0) size = 2048;
  const Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  const std::uint32_t type = record != nullptr ? record->DescriptorType : 0;
  const std::uint32_t offset = Lan10gRxRegister(queue, LAN10G_RING_SPLIT_CONTROL);
  std::uint32_t value = HwlReadRegister32(adapter, offset) & ~kSplitFields;
  value |= size / 1024 | type << 25;
  Write(adapter, offset, value);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Wrote 0x%08x to the VF SRRCTL%d\n", value, static_cast<int>(queue));
  // The VF's pool is its number among the parent's VFs.
  const std::uint32_t pool = kPoolOptions + 4 * Lan10gVfNumber(adapter);
  const std::uint32_t options = HwlReadRegister32(adapter->ParentAdapter, pool) | kPoolDefaults;
  WriteParent(adapter, pool, options);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Wrote 0x%08x to the VMOLR\n", options);
}

HWL_STATUS _HwlLan10gVirtSetupRxRing(HwlAdapter* adapter, std::uint32_t queue) {
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  // No register may point the device at a ring that is not there.
  if (record == nullptr || record->Ring == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  record->TailRegister = Lan10gRxRegister(queue, LAN10G_RING_TAIL);
  record->HeadRegister = Lan10gRxRegister(queue, LAN10G_RING_HEAD);
  record->ReadyCount = 0;
  for (std::uint32_t i = 0; i < record->DescriptorCount; ++i) {
    const std::uint64_t address =
        record->BufferPhysical != nullptr && i < record->BufferCount ? record->BufferPhysical[i] : 0;
    const std::uint32_t words[4] = {Low(address), High(address), Low(address), High(address)};
    Lan10gWriteRingDescriptor(record->Ring, i, Lan10gRingForm::kPlain, words);
    if (record->Shadow != nullptr) {
      std::memset(record->Shadow + std::size_t{i} * LAN10G_DESCRIPTOR_BYTES, 0, LAN10G_DESCRIPTOR_BYTES);
    }
  }
  const std::uint32_t control = Lan10gRxRegister(queue, LAN10G_RING_CONTROL);
  Write(adapter, control, HwlReadRegister32(adapter, control) | LAN10G_QUEUE_ENABLE);
  // A queue that never shows enabled is programmed all the same.
  for (std::uint32_t poll = 0; poll < gLan10gModulePolls.VfQueueEnable; ++poll) {
    if ((HwlReadRegister32(adapter, control) & LAN10G_QUEUE_ENABLE) != 0) break;
    HwlDelayMilliseconds(1);
  }
  _HwlLan10gVirtSetupRxQueue(adapter, queue);
  Write(adapter, Lan10gRxRegister(queue, LAN10G_RING_BASE_LOW), Low(record->RingPhysical));
  Write(adapter, Lan10gRxRegister(queue, LAN10G_RING_BASE_HIGH), High(record->RingPhysical));
  Write(adapter, Lan10gRxRegister(queue, LAN10G_RING_LENGTH), record->DescriptorCount * LAN10G_DESCRIPTOR_BYTES);
  Write(adapter, record->HeadRegister, 0);
  Write(adapter, record->TailRegister, record->DescriptorCount - 1);
  record->NextToClean = 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtSetupTxRing(HwlAdapter* adapter, std::uint32_t queue) {
  Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  if (record == nullptr || record->Ring == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  Write(adapter, VfTxRegister(queue, LAN10G_RING_BASE_LOW), Low(record->RingPhysical));
  Write(adapter, VfTxRegister(queue, LAN10G_RING_BASE_HIGH), High(record->RingPhysical));
  Write(adapter, VfTxRegister(queue, LAN10G_RING_LENGTH), record->DescriptorCount * LAN10G_DESCRIPTOR_BYTES);
  record->HeadRegister = VfTxRegister(queue, LAN10G_RING_HEAD);
  record->TailRegister = VfTxRegister(queue, LAN10G_RING_TAIL);
  Write(adapter, record->HeadRegister, 0);
  Write(adapter, record->TailRegister, 0);
  if (HwlGetResourceCalculationMethod(adapter, 1) == LAN10G_METHOD_HEAD_WRITEBACK && record->HeadWriteback != nullptr) {
    HwlDebugPrint(kTraceHeadWriteback, "Turning on head write-back feature.\n");
    // A word left from an earlier round would read as a head.
    (void)HwlFillMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(record->HeadWriteback), 0,
                              sizeof(std::uint32_t));  // answers its destination
    const std::uint32_t low = Low(record->HeadWritebackPhysical) | 1;
    const std::uint32_t high = High(record->HeadWritebackPhysical);
    Write(adapter, VfTxRegister(queue, LAN10G_RING_HEAD_WRITEBACK_LOW), low);
    Write(adapter, VfTxRegister(queue, LAN10G_RING_HEAD_WRITEBACK_HIGH), high);
    HwlDebugPrint(kTraceHeadWriteback, "Wrote 0x%08X'0x%08X to VFTDWBAH'VFTDWBAL \n", high, low);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtRecycleRxDescriptor(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t index) {
  Lan10gRxQueue* record = Lan10gProgrammedRxQueue(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (index >= record->DescriptorCount) return HWL_INVALID_PARAMETER;
  // The tail is the VF's own register: the common recycle's write reaches it translated.
  record->NextToClean = index;
  return _HwlLan10gRecycleRxDescriptor(adapter, queue, Lan10gRingForm::kPlain);
}
