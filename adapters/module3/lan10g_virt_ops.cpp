// A virtual function's own operations: its registers through its parent,
// its units and queues, descriptor types, link, address, statistics,
// features and mailbox.
#include "lan10g_virt_ops.h"

#include <cstring>
#include <iterator>

#include "hwl.h"
#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_i_polls.h"
#include "lan10g_mbx.h"
#include "lan10g_osdep.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_vf.h"
#include "lan10g_virt.h"
#include "lan10g_virt_adapter.h"
#include "lan10g_register_access.h"

// The one translation of a VF offset: callers (the shared code too) pass
// the VF's own offsets. A number past the last VF has no registers in the
// parent's window, and the map would hand its offsets back unchanged, onto
// the parent's own registers.
namespace {

using namespace lan10g_access;

bool Translate(const HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* parent_offset) {
  const std::uint32_t vf = Lan10gVfNumber(adapter);
  if (vf >= LAN10G_MAX_VFS) return false;
  *parent_offset = lan10g_map_vf_register(offset, vf);
  return true;
}

}  // namespace

HWL_STATUS _HwlLan10gVirtReadRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  std::uint32_t parent_offset = 0;
  if (!Translate(adapter, offset, &parent_offset)) return HwlStatus(kHwlInvalidMacRegister);
  return HwlReadMacRegister32(adapter->ParentAdapter, parent_offset, value);
}

HWL_STATUS _HwlLan10gVirtWriteRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  std::uint32_t parent_offset = 0;
  if (!Translate(adapter, offset, &parent_offset)) return HwlStatus(kHwlInvalidMacRegister);
  return HwlWriteMacRegister32(adapter->ParentAdapter, parent_offset, value);
}

namespace {

constexpr HWL_DEBUG_MASK kTraceVf = LAN10G_TRACE_INIT;

// The parent's registers.
constexpr std::uint32_t kPfTransmitDmaControl = 0x4A80;  // bit 0: transmit enable
constexpr std::uint32_t kPfReceiveControl = 0x3000;      // bit 0: receive enable
constexpr std::uint32_t kPfSwitchControl = 0x2F00;       // bit 16 checked, bit 12 set
constexpr std::uint32_t kPfSwitchBitChecked = 1u << 16;
constexpr std::uint32_t kPfSwitchBitSet = 1u << 12;
// Receive and transmit enables of pools 0-31 and 32-63.
constexpr std::uint32_t kPfPoolEnables[] = {0x51E0, 0x51E4, 0x8110, 0x8114};
constexpr std::uint32_t kPfIndirectIndex = 0x11088;
constexpr std::uint32_t kPfIndirectData = 0x1108C;
constexpr std::uint32_t kIndirectGo = 0x80000000;
constexpr std::uint32_t kIndirectMostRegister = 0x3FFF;  // bits 2-15 of the index word

// The VF's own registers, as its window has them.
constexpr std::uint32_t kVfQueueStride = 0x40;
constexpr std::uint32_t VfRxControl(std::uint32_t queue) { return 0x1028 + kVfQueueStride * queue; }
constexpr std::uint32_t VfRxTail(std::uint32_t queue) { return 0x1018 + kVfQueueStride * queue; }
constexpr std::uint32_t VfTxControl(std::uint32_t queue) { return 0x2028 + kVfQueueStride * queue; }
constexpr std::uint32_t kVfPacketsReceived = 0x101C;
constexpr std::uint32_t kVfPacketsTransmitted = 0x201C;
constexpr std::uint32_t kVfOctetsReceived = 0x1020;
constexpr std::uint32_t kVfOctetsTransmitted = 0x2020;
constexpr std::uint32_t kVfMulticastReceived = 0x1034;

constexpr std::uint32_t kLinksSpeedMask = 0x3;
constexpr std::uint32_t kVfMediaType = 5;

// Statistics positions the VF keeps, and its wrap counters (the adapter's,
// in their own order).
constexpr std::uint32_t kStatPacketsRx = 58;
constexpr std::uint32_t kStatMulticastRx = 60;
constexpr std::uint32_t kStatPacketsTx = 61;
constexpr std::uint32_t kStatOctetsRx = 62;
constexpr std::uint32_t kStatOctetsTx = 63;
constexpr std::uint32_t kStatOctetsRxTotal = 79;
constexpr std::uint32_t kStatPacketsRxTotal = 80;
constexpr std::uint32_t kStatPacketsTxTotal = 81;
constexpr std::uint32_t kWrapPacketsRx = 0;
constexpr std::uint32_t kWrapPacketsTx = 1;
constexpr std::uint32_t kWrapOctetsRx = 2;
constexpr std::uint32_t kWrapOctetsTx = 3;
// The counters extended past their 32-bit registers, by wrap counter.
struct WrappingCounter {
  std::uint32_t statistic;
  std::uint32_t offset;
};
constexpr WrappingCounter kWrapping[] = {
    {.statistic = kStatPacketsRxTotal, .offset = kVfPacketsReceived},
    {.statistic = kStatPacketsTxTotal, .offset = kVfPacketsTransmitted},
    {.statistic = kStatOctetsRxTotal, .offset = kVfOctetsReceived},
    {.statistic = kStatOctetsTx, .offset = kVfOctetsTransmitted},
};
constexpr std::uint32_t kStatisticsBytes = sizeof(Lan10gAdapterContext::Statistics);

constexpr std::uint32_t kMailboxAckGapMs = 5;
constexpr std::uint32_t kMailboxMessageGapMs = 1;
constexpr std::uint16_t kVfMailbox = 0;

// A register of the VF's own window: the VF's register operations translate it.
std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) { return HwlReadRegister32(adapter, offset); }

// A 32-bit register extended to 64 bits: a reading below the register's
// last one means it wrapped. The frame path adds to the same counters
// between readings, so their low halves cannot tell.
void Extend(HwlAdapter* adapter, std::uint32_t wrap) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const std::uint32_t reading = Read(adapter, kWrapping[wrap].offset);
  std::uint32_t& last = context->VfLastReadings[wrap];
  if (reading < last) ++adapter->VfWrapCounts[wrap];
  last = reading;
  context->Statistics[kWrapping[wrap].statistic] = std::uint64_t{adapter->VfWrapCounts[wrap]} << 32 | reading;
}

std::uint16_t MessageWords(const std::uint32_t* message) { return static_cast<std::uint16_t>(message[0] >> 16); }

}  // namespace

// ---- units and queues -----------------------------------------------------------------------------

HWL_STATUS _HwlLan10gVirtSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enable == 0) {
    for (std::uint32_t queue = 0; queue < Lan10gContext(adapter)->TxQueueCount; ++queue) {
      if (_HwlLan10gVirtIsQueueEnabled(adapter, queue, 1)) ClearBits(adapter, VfTxControl(queue), LAN10G_QUEUE_ENABLE);
    }
    return HWL_SUCCESS;
  }
  if (adapter->ParentAdapter != nullptr) SetBits(adapter->ParentAdapter, kPfTransmitDmaControl, 0x1);
  const HWL_STATUS enabled = Lan10gEnableQueue(adapter, VfTxControl(0));
  if (enabled != HWL_SUCCESS) HwlDebugPrint(kTraceVf, "Unable to Set Transmit Path\n");
  return enabled;
}

HWL_STATUS _HwlLan10gVirtSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (enable == 0) {
    for (std::uint32_t queue = 0; queue < context->RxQueueCount; ++queue) {
      ClearBits(adapter, VfRxControl(queue), LAN10G_QUEUE_ENABLE);
    }
    return HWL_SUCCESS;
  }
  HwlAdapter* parent = adapter->ParentAdapter;
  if (parent != nullptr) {
    for (const std::uint32_t offset : kPfPoolEnables) Write(parent, offset, 0xFFFFFFFF);
  }
  const std::uint32_t queue = context->CurrentRxQueue;
  // Without a programmed ring the tail would hand the device descriptors
  // at whatever address the ring base holds. A queue that does not come on
  // is told once the parent's side is set up.
  HWL_STATUS enabled = HWL_SUCCESS;
  if (const Lan10gRxQueue* record = Lan10gProgrammedRxQueue(adapter, queue); record != nullptr) {
    enabled = Lan10gEnableQueue(adapter, VfRxControl(queue));
    Write(adapter, VfRxTail(queue), record->DescriptorCount - 1);
  }
  if (parent != nullptr) {
    const std::uint32_t control = Read(parent, kPfReceiveControl);
    if ((control & 0x1) == 0) Write(parent, kPfReceiveControl, control | 0x1);
    const std::uint32_t pools = Read(parent, kPfSwitchControl);
    if ((pools & kPfSwitchBitChecked) == 0) Write(parent, kPfSwitchControl, pools | kPfSwitchBitSet);
  }
  return enabled;
}

HWL_STATUS _HwlLan10gVirtSetInterrupts(HwlAdapter*, std::uint8_t) { return HWL_SUCCESS; }

bool _HwlLan10gVirtIsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit) {
  if (!IsValid(adapter)) return false;
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  // A queue the VF does not have would read another function's register.
  if (queue >= (transmit != 0 ? context->TxQueueCount : context->RxQueueCount)) return false;
  return (Read(adapter, transmit != 0 ? VfTxControl(queue) : VfRxControl(queue)) & LAN10G_QUEUE_ENABLE) != 0;
}

HWL_STATUS _HwlLan10gVirtSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  Lan10gContext(adapter)->CurrentTxQueue = queue;
  HWL_STATUS status = HWL_SUCCESS;  // a queue that has its ring is simply selected
  if (record->Ring == nullptr) {
    status = _HwlLan10gTransmitResources(adapter, -1, 0);
    if (status == HWL_SUCCESS) status = _HwlLan10gVirtSetupTxRing(adapter, queue);
  }
  // A queue without a ring is never enabled: the device would fetch from
  // an address that holds no descriptors.
  if (record->Ring != nullptr && !_HwlLan10gVirtIsQueueEnabled(adapter, queue, 1)) {
    const HWL_STATUS enabled = Lan10gEnableQueue(adapter, VfTxControl(queue));
    if (status == HWL_SUCCESS) status = enabled;
  }
  return status;
}

HWL_STATUS _HwlLan10gVirtSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gContext(adapter)->CurrentRxQueue = queue;
  if (record->Ring != nullptr) return HWL_SUCCESS;  // a queue that has its ring is simply selected
  HWL_STATUS status = HwlLan10gAllocateReceiveResources(adapter, -1, 0, queue);
  if (status == HWL_SUCCESS) status = _HwlLan10gVirtSetupRxRing(adapter, queue);
  return status;
}

HWL_STATUS _HwlLan10gVirtSetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!IsValid(adapter)) return HWL_SUCCESS;
  if (type != 1) {
    HwlDebugPrint(kTraceVf, "_HwlLan10gVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                  type);
  }
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  for (std::uint32_t queue = 0; context->TxQueues != nullptr && queue < context->TxQueueCount; ++queue) {
    if (context->TxQueues[queue].DescriptorType == 1) continue;
    context->TxQueues[queue].DescriptorType = 1;
    HwlDebugPrint(kTraceVf, "Setting TX descriptor type %d\n", 1);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!IsValid(adapter)) return HWL_SUCCESS;
  if (type != 1) {
    HwlDebugPrint(kTraceVf, "_HwlLan10gVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                  type);
  }
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const std::uint32_t current = context->CurrentRxQueue;
  for (std::uint32_t queue = 0; context->RxQueues != nullptr && queue < context->RxQueueCount; ++queue) {
    if (context->RxQueues[queue].DescriptorType == 1) continue;
    context->RxQueues[queue].DescriptorType = 1;
    if (context->RxQueues[queue].Ring != nullptr) _HwlLan10gVirtSetupRxQueue(adapter, queue);
  }
  if (context->CurrentRxQueue != current) (void)_HwlLan10gVirtSetCurrentRxQueue(adapter, current);  // it was valid
  return HWL_SUCCESS;
}

// ---- link and address ---------------------------------------------------------------------------

HWL_STATUS _HwlLan10gVirtResetLink(HwlAdapter* adapter, HwlLinkSettings*, HwlLinkState* state) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // The link is the parent's: nothing is reset.
  if (state != nullptr && adapter->ParentAdapter != nullptr) (void)HwlGetLinkState(adapter->ParentAdapter, state);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtGetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (state == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t links = lan10g_read_reg(hw, LAN10G_VFLINKS);
  const bool up = (links & LAN10G_VFLINKS_UP) != 0;
  // The speed field as the shared code reads it: 3 10 Gb/s, 2 1 Gb/s, 1 100 Mb/s.
  constexpr std::uint32_t kSpeeds[] = {0, HWL_SPEED_100_FULL, HWL_SPEED_1000_FULL, HWL_SPEED_10G_FULL};
  state->Size = sizeof(HwlLinkState);
  state->LinkEstablished = up ? 1 : 0;
  state->MediaPresent = up ? 1 : 0;
  state->LinkSpeedDuplex = up ? kSpeeds[(links >> LAN10G_VFLINKS_SPEED_SHIFT) & kLinksSpeedMask] : 0;
  state->MediaType = kVfMediaType;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  if (!IsValid(adapter) || adapter->ParentAdapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlGetSupportedSpeedDuplex(adapter->ParentAdapter, mask);
}

std::uint32_t _HwlLan10gVirtGetMediaType(HwlAdapter* adapter) {
  if (!IsValid(adapter) || adapter->ParentAdapter == nullptr) return 0xFFFF;
  return HwlGetMediaType(adapter->ParentAdapter);
}

// Each VF remembers the link of its own last check.
bool _HwlLan10gVirtHasLinkStateChanged(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return false;
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const std::uint8_t up = (Read(adapter, LAN10G_VFLINKS) & LAN10G_VFLINKS_UP) != 0 ? 1 : 0;
  const bool changed = up != context->VfLinkUp;
  context->VfLinkUp = up;
  return changed;
}

// The parent keeps VF n's address as its receive address n + 1.
HWL_STATUS _HwlLan10gVirtReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  if (!IsValid(adapter) || adapter->ParentAdapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlGetReceiveAddress(adapter->ParentAdapter, Lan10gVfNumber(adapter) + 1, address, nullptr, nullptr);
}

// ---- statistics -------------------------------------------------------------------------------------

HWL_STATUS _HwlLan10gVirtUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit, std::uint8_t receive) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (transmit != 0) Extend(adapter, kWrapPacketsTx);
  if (receive != 0) Extend(adapter, kWrapPacketsRx);
  return HWL_SUCCESS;
}

void _HwlLan10gVirtTakeCounterReadings(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  for (std::uint32_t wrap = 0; wrap < std::size(kWrapping); ++wrap) {
    context->VfLastReadings[wrap] = Read(adapter, kWrapping[wrap].offset);
  }
}

HWL_STATUS _HwlLan10gVirtGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint64_t* statistics = Lan10gContext(adapter)->Statistics;
  // Every VF's shared code marks itself a reduced platform (it has no PHY
  // or flash of its own), yet it has its counters; an emulation platform,
  // which has none, shows in its parent's flag.
  const lan10g_hw* parent = Lan10gHw(adapter->ParentAdapter);
  if (parent != nullptr && parent->mac.reduced_platform != 0) {
    // No counters there: the totals are what the frame path counted.
    statistics[kStatPacketsTxTotal] = statistics[kStatPacketsTx];
    statistics[kStatPacketsRxTotal] = statistics[kStatPacketsRx];
  } else {
    (void)_HwlLan10gVirtUpdateTotalPacketCounts(adapter, 1, 1);  // the handle was checked above
    statistics[kStatPacketsTx] = statistics[kStatPacketsTxTotal];
    statistics[kStatPacketsRx] = statistics[kStatPacketsRxTotal];
    Extend(adapter, kWrapOctetsRx);
    statistics[kStatOctetsRx] = statistics[kStatOctetsRxTotal];
    Extend(adapter, kWrapOctetsTx);
    statistics[kStatMulticastRx] = Read(adapter, kVfMulticastReceived);
  }
  if (buffer == nullptr) return HWL_INVALID_PARAMETER;
  if (size < kStatisticsBytes) return HwlStatus(kHwlNotEnoughSpace);
  std::memcpy(buffer, statistics, kStatisticsBytes);
  return HWL_SUCCESS;
}

// ---- constant answers -------------------------------------------------------------------------------

HWL_STATUS _HwlLan10gVirtUpdateSupportedFeatures(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  adapter->SupportedFeatures = 0x2055;
  return HWL_SUCCESS;
}

std::int32_t _HwlLan10gVirtGetModuleNumber(HwlAdapter*) { return 3; }

// ---- mailbox to the parent --------------------------------------------------------------------------

HWL_STATUS _HwlLan10gVirtSendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (message == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint16_t words = MessageWords(message);
  // A message the mailbox cannot hold is the caller's fault, not a silent parent.
  if (words > hw->mbx.capacity_words) return HWL_INVALID_PARAMETER;
  HwlDebugPrint(kTraceVf, "VF Sending Msg: Size = %d\t Data = %8.8x\n", words, words != 0 ? message[1] : 0);
  const bool written = lan10g_write_mbx(hw, message + 1, words, kVfMailbox) == 0;
  HwlDebugPrint(kTraceVf, "Waiting for ACK\n");
  bool acknowledged = false;
  for (std::uint32_t poll = 0; written && poll < gLan10gModulePolls.VfMailboxAck && !acknowledged; ++poll) {
    acknowledged = lan10g_check_for_ack(hw, kVfMailbox) == 0;
    if (!acknowledged) HwlDelayMilliseconds(kMailboxAckGapMs);
  }
  const HWL_STATUS status = acknowledged ? HWL_SUCCESS : HwlStatus(kHwlTimeoutError);
  HwlDebugPrint(kTraceVf, "Status = %8.8x\n", status);
  return status;
}

HWL_STATUS _HwlLan10gVirtReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (message == nullptr) return HWL_INVALID_PARAMETER;
  HwlDebugPrint(kTraceVf, "VF Receiving Message\n");
  bool pending = false;
  for (std::uint32_t poll = 0; poll < gLan10gModulePolls.VfMailboxMessage && !pending; ++poll) {
    pending = lan10g_check_for_msg(hw, kVfMailbox) == 0;
    if (!pending) HwlDelayMilliseconds(kMailboxMessageGapMs);
  }
  if (!pending) return HwlStatus(kHwlTimeoutError);
  // The shared code reads at most the mailbox's words, whatever the size asks;
  // a message it could not take is not reported as read.
  if (lan10g_read_mbx(hw, message + 1, MessageWords(message), kVfMailbox) != 0) return HwlStatus(kHwlTimeoutError);
  return HWL_SUCCESS;
}

// ---- the parent's indirect window onto the VF's registers ------------------------------------------

namespace {

// Selects register `reg` of this VF in the parent's index word; a register
// past the index field would spill into the VF number and reach another VF.
HwlAdapter* SelectIndirect(HwlAdapter* adapter, std::uint32_t reg) {
  if (!IsValid(adapter) || adapter->ParentAdapter == nullptr || reg > kIndirectMostRegister) return nullptr;
  Write(adapter->ParentAdapter, kPfIndirectIndex, reg << 2 | Lan10gVfNumber(adapter) << 16 | kIndirectGo);
  return adapter->ParentAdapter;
}

}  // namespace

HWL_STATUS _HwlLan10gVirtWriteIndirect(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t value) {
  HwlAdapter* parent = SelectIndirect(adapter, reg);
  if (parent == nullptr) return HWL_INVALID_PARAMETER;
  Write(parent, kPfIndirectData, value);
  Write(parent, kPfIndirectIndex, 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVirtReadIndirect(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t* value) {
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  HwlAdapter* parent = SelectIndirect(adapter, reg);
  if (parent == nullptr) return HWL_INVALID_PARAMETER;
  *value = Read(parent, kPfIndirectData);
  Write(parent, kPfIndirectIndex, 0);
  return HWL_SUCCESS;
}
