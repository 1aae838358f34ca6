// A virtual function's register window, units, queues and descriptor
// types, the link and address it asks its PF for, its own counters and
// its mailbox to the PF.
#include <cstring>

#include "gbe1_virt_ops.h"
#include "gbe1_context.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "gbe1_txrx_queues.h"
#include "hwl.h"
#include "hwl_status.h"
#include "lan1g_mbx.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kTraceIllegalRead = 0x2;
constexpr HWL_DEBUG_MASK kTraceIllegalWrite = 0x4;
constexpr HWL_DEBUG_MASK kTraceDescriptorType = GBE1_TRACE_START;

constexpr std::uint32_t kStatus = 0x00008;
constexpr std::uint32_t kStatusLinkUp = 0x2;
constexpr std::uint32_t kPacketsReceived = 0x00F10;
constexpr std::uint32_t kPacketsTransmitted = 0x00F14;
constexpr std::uint32_t kOctetsReceived = 0x00F18;
constexpr std::uint32_t kOctetsTransmitted = 0x00F34;
constexpr std::uint32_t kMulticastReceived = 0x00F3C;

// The parent's registers.
constexpr std::uint32_t kPfReceiveControl = 0x00100;
constexpr std::uint32_t kPfTransmitControl = 0x00400;
constexpr std::uint32_t kPfTransmitEnable = 0x2;
constexpr std::uint32_t kPfReceiveBits = 0x801A;
constexpr std::uint32_t kPfVfReceiveEnable = 0x00C8C;
constexpr std::uint32_t kPfVfTransmitEnable = 0x00C90;
constexpr std::uint32_t kPfIndirectIndex = 0x05B88;
constexpr std::uint32_t kPfIndirectData = 0x05B8C;

constexpr std::uint32_t kQueueEnable = 1U << 25;

// The running totals (vf_totals and the block's counters 40 to 43) and
// the wrap counts (the adapter's, in their own order) of each register.
enum Total : std::uint32_t { kOctetsRx = 0, kOctetsTx = 1, kPacketsRx = 2, kPacketsTx = 3, kMulticast = 4 };
constexpr std::uint32_t kWrapPacketsRx = 0;
constexpr std::uint32_t kWrapPacketsTx = 1;
constexpr std::uint32_t kWrapOctetsRx = 2;
constexpr std::uint32_t kWrapOctetsTx = 3;

// Positions in the statistics block.
constexpr std::uint32_t kStatPacketsRx = 26;
constexpr std::uint32_t kStatMulticast = 28;
constexpr std::uint32_t kStatPacketsTx = 29;
constexpr std::uint32_t kStatOctetsRx = 30;
constexpr std::uint32_t kStatOctetsTx = 31;
constexpr std::uint32_t kStatTotals = 40;

constexpr std::uint32_t kMailboxSendGapMs = 5;
constexpr std::uint16_t kVfMailbox = 0;

// The byte offsets a VF is expected to use: single offsets and ranges.
struct AllowedRange {
  std::uint32_t first;
  std::uint32_t last;
};
constexpr AllowedRange kAllowedRegisters[] = {
    {0x00000, 0x00000}, {0x00004, 0x00004}, {0x00008, 0x00008}, {0x00800, 0x0083F}, {0x00C40, 0x00C40},
    {0x00F04, 0x00F04}, {0x00F10, 0x00F10}, {0x00F14, 0x00F14}, {0x00F18, 0x00F18}, {0x00F34, 0x00F34},
    {0x00F3C, 0x00F3C}, {0x00F40, 0x00F40}, {0x00F44, 0x00F44}, {0x00F48, 0x00F48}, {0x00F50, 0x00F50},
    {0x01048, 0x01048}, {0x01520, 0x01520}, {0x01524, 0x01524}, {0x01528, 0x01528}, {0x0152C, 0x0152C},
    {0x01530, 0x01530}, {0x01580, 0x01580}, {0x01680, 0x01680}, {0x01684, 0x01684}, {0x01688, 0x01688},
    {0x01700, 0x01700}, {0x01740, 0x01740}, {0x024E8, 0x024E8}, {0x02800, 0x02818}, {0x02828, 0x02828},
    {0x02830, 0x02830}, {0x02900, 0x02918}, {0x02928, 0x02928}, {0x02930, 0x02930}, {0x030E8, 0x030E8},
    {0x034E8, 0x034E8}, {0x03800, 0x03818}, {0x03828, 0x03828}, {0x03838, 0x03838}, {0x0383C, 0x0383C},
    {0x03900, 0x03918}, {0x03928, 0x03928}, {0x03938, 0x03938}, {0x0393C, 0x0393C},
};

std::uint32_t RxRegister(std::uint32_t queue, std::uint32_t low, std::uint32_t high) {
  return queue < 4 ? low + 0x100 * queue : high + 0x40 * queue;
}
std::uint32_t RxControl(std::uint32_t queue) { return RxRegister(queue, 0x02828, 0x0C028); }
std::uint32_t RxHead(std::uint32_t queue) { return RxRegister(queue, 0x02810, 0x0C010); }
std::uint32_t RxTail(std::uint32_t queue) { return RxRegister(queue, 0x02818, 0x0C018); }
std::uint32_t TxControl(std::uint32_t queue) { return RxRegister(queue, 0x03828, 0x0E028); }

// A failed read builds on 0; the VF's own accesses fail only off its window.
std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;
  return value;
}

bool HasContext(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

HwlAdapter* Parent(HwlAdapter* adapter) { return adapter->ParentAdapter; }

void Accumulate(HwlAdapter* adapter, Total total, std::uint32_t offset, std::uint32_t wrap) {
  _HwlGbe1AccumulateCounter32(&Gbe1Context(adapter)->vf_totals[total], Read(adapter, offset),
                              &adapter->VfWrapCounts[wrap]);
}

std::uint64_t Reported(HwlAdapter* adapter, Total total) {
  const HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  return context->vf_totals[total] - context->vf_baseline[total];
}

}  // namespace

// ---- register window --------------------------------------------------------------------------

bool _HwlGbe1VirtIsRegisterAllowed(HwlAdapter*, std::uint32_t offset) {
  if (offset >= GBE1_VF_WINDOW_BYTES) return false;
  for (const AllowedRange& range : kAllowedRegisters) {
    if (offset >= range.first && offset <= range.last) return true;
  }
  return false;
}

HWL_STATUS _HwlGbe1VirtReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (!_HwlGbe1VirtIsRegisterAllowed(adapter, offset)) {
    HwlDebugPrint(kTraceIllegalRead, "Read of illegal register offset 0x%05x\n", offset);
  }
  if (offset >= GBE1_VF_WINDOW_BYTES || adapter->RegisterWindow == 0) return HwlStatus(kHwlInvalidMacRegister);
  *value = HwlReadMmio32(adapter->RegisterWindow + offset);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!_HwlGbe1VirtIsRegisterAllowed(adapter, offset)) {
    HwlDebugPrint(kTraceIllegalWrite, "Write of illegal register offset 0x%05x\n", offset);
  }
  if (offset >= GBE1_VF_WINDOW_BYTES || adapter->RegisterWindow == 0) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);  // a posted write has no answer
  return HWL_SUCCESS;
}

std::uint32_t _HwlGbe1VirtGetMsixBarSize(HwlAdapter*) { return GBE1_VF_WINDOW_BYTES; }

// The PF's indirect window onto this VF's registers.
HWL_STATUS _HwlGbe1VirtWriteIndirect(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value) {
  HwlAdapter* parent = Parent(adapter);
  if (parent == nullptr) return HWL_SUCCESS;
  WriteMac(parent, kPfIndirectIndex, (index << 2) | (adapter->VirtualFunctionNumber << 16) | 0x80000000U);
  WriteMac(parent, kPfIndirectData, value);
  WriteMac(parent, kPfIndirectIndex, 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtReadIndirect(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value) {
  HwlAdapter* parent = Parent(adapter);
  if (parent == nullptr || value == nullptr) return HWL_SUCCESS;
  WriteMac(parent, kPfIndirectIndex, (index << 2) | (adapter->VirtualFunctionNumber << 16) | 0x80000000U);
  *value = Read(parent, kPfIndirectData);
  WriteMac(parent, kPfIndirectIndex, 0);
  return HWL_SUCCESS;
}

// ---- units and queues -----------------------------------------------------------------------------

HWL_STATUS _HwlGbe1VirtSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!HasContext(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enable == 0) {
    const std::uint32_t count = HwlGetTxQueueCount(adapter);
    for (std::uint32_t q = 0; q < count; ++q) {
      WriteMac(adapter, TxControl(q), Read(adapter, TxControl(q)) & ~kQueueEnable);
    }
    return HWL_SUCCESS;
  }
  if (HwlAdapter* parent = Parent(adapter); parent != nullptr) {
    WriteMac(parent, kPfVfTransmitEnable, Read(parent, kPfVfTransmitEnable) | 1U << adapter->VirtualFunctionNumber);
    const std::uint32_t control = Read(parent, kPfTransmitControl);
    if ((control & kPfTransmitEnable) == 0) WriteMac(parent, kPfTransmitControl, control | kPfTransmitEnable);
  }
  WriteMac(adapter, TxControl(0), Read(adapter, TxControl(0)) | kQueueEnable);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!HasContext(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enable == 0) {
    const std::uint32_t count = HwlGetRxQueueCount(adapter);
    for (std::uint32_t q = 0; q < count; ++q) {
      WriteMac(adapter, RxControl(q), Read(adapter, RxControl(q)) & ~kQueueEnable);
    }
    return HWL_SUCCESS;
  }
  const HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const std::uint32_t descriptors = context->rx_queues != nullptr ? context->rx_queues[0].descriptor_count : 0;
  const std::uint32_t control = Read(adapter, RxControl(0));
  WriteMac(adapter, RxControl(0), control & ~kQueueEnable);
  WriteMac(adapter, RxControl(0), control | kQueueEnable);
  WriteMac(adapter, RxHead(0), 0);
  // An unallocated ring leaves the tail at 0: no descriptor is handed over.
  WriteMac(adapter, RxTail(0), descriptors != 0 ? descriptors - 1 : 0);
  if (HwlAdapter* parent = Parent(adapter); parent != nullptr) {
    WriteMac(parent, kPfVfReceiveEnable, Read(parent, kPfVfReceiveEnable) | 1U << adapter->VirtualFunctionNumber);
    const std::uint32_t receive = Read(parent, kPfReceiveControl);
    if ((receive & kPfReceiveBits) != kPfReceiveBits) WriteMac(parent, kPfReceiveControl, receive | kPfReceiveBits);
  }
  return HWL_SUCCESS;
}

bool _HwlGbe1VirtIsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit) {
  if (!HasContext(adapter)) return false;
  const std::uint32_t count = transmit != 0 ? HwlGetTxQueueCount(adapter) : HwlGetRxQueueCount(adapter);
  if (queue >= count) return false;
  return (Read(adapter, transmit != 0 ? TxControl(queue) : RxControl(queue)) & kQueueEnable) != 0;
}

HWL_STATUS _HwlGbe1VirtSetInterrupts(HwlAdapter*, std::uint8_t) { return HWL_SUCCESS; }

HWL_STATUS _HwlGbe1VirtSetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!HasContext(adapter)) return HWL_SUCCESS;
  if (type != 1) {
    HwlDebugPrint(kTraceDescriptorType,
                  "_HwlGbe1VirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n", type);
  }
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  for (std::uint32_t q = 0; context->tx_queues != nullptr && q < context->tx_queue_count; ++q) {
    if (context->tx_queues[q].descriptor_type == 1) continue;
    context->tx_queues[q].descriptor_type = 1;
    HwlDebugPrint(kTraceDescriptorType, "Setting TX descriptor type %d\n", 1);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!HasContext(adapter)) return HWL_SUCCESS;
  if (type != 1) {
    HwlDebugPrint(kTraceDescriptorType,
                  "_HwlGbe1VirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n", type);
  }
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const std::uint32_t current = HwlGetCurrentRxQueue(adapter);
  bool moved = false;
  for (std::uint32_t q = 0; context->rx_queues != nullptr && q < context->rx_queue_count; ++q) {
    if (context->rx_queues[q].descriptor_type == 1) continue;
    context->rx_queues[q].descriptor_type = 1;
    if (context->rx_queues[q].ring != nullptr) {
      (void)_HwlGbe1SetupReceiveControl(adapter, q);  // always 0
      moved = moved || HwlGetCurrentRxQueue(adapter) != current;
    }
  }
  if (moved || HwlGetCurrentRxQueue(adapter) != current) (void)HwlSetCurrentRxQueue(adapter, current);  // in range
  return HWL_SUCCESS;
}

// ---- link and address, from the parent --------------------------------------------------------

HWL_STATUS _HwlGbe1VirtGetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  if (!HasContext(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlGetLinkState(Parent(adapter), state);
}

HWL_STATUS _HwlGbe1VirtGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  if (!HasContext(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlGetSupportedSpeedDuplex(Parent(adapter), mask);
}

std::uint32_t _HwlGbe1VirtGetMediaType(HwlAdapter* adapter) {
  if (!HasContext(adapter)) return 0xFFFF;
  return HwlGetMediaType(Parent(adapter));
}

HWL_STATUS _HwlGbe1VirtResetLink(HwlAdapter* adapter, HwlLinkSettings*, HwlLinkState* state) {
  if (!HasContext(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (state != nullptr) (void)HwlGetLinkState(adapter, state);  // the link is the PF's: nothing is reset
  return HWL_SUCCESS;
}

// Each adapter remembers the link of its own last poll.
bool _HwlGbe1VirtHasLinkStateChanged(HwlAdapter* adapter) {
  if (!HasContext(adapter)) return false;
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const std::uint8_t up = (Read(adapter, kStatus) & kStatusLinkUp) != 0 ? 1 : 0;
  const bool changed = up != context->vf_link_up;
  context->vf_link_up = up;
  return changed;
}

HWL_STATUS _HwlGbe1VirtReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  if (!HasContext(adapter) || address == nullptr || Parent(adapter) == nullptr) return HWL_SUCCESS;
  // The PF's entry n belongs to VF n; an entry it cannot read leaves the address as it was.
  const std::uint32_t entry = adapter->VirtualFunctionNumber;
  (void)HwlGetReceiveAddress(Parent(adapter), entry, address, nullptr, nullptr);  // unread: left as it was
  return HWL_SUCCESS;
}

// ---- statistics -------------------------------------------------------------------------------------

void _HwlGbe1AccumulateCounter32(std::uint64_t* total, std::uint32_t value, std::uint32_t* wraps) {
  if (value < static_cast<std::uint32_t>(*total)) ++*wraps;
  *total = (std::uint64_t{*wraps} << 32) + value;
}

HWL_STATUS _HwlGbe1VirtUpdatePacketCounts(HwlAdapter* adapter, std::uint8_t transmit, std::uint8_t receive) {
  if (!HasContext(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlGbe1Statistics& block = Gbe1Context(adapter)->statistics;
  if (transmit != 0) {
    Accumulate(adapter, kPacketsTx, kPacketsTransmitted, kWrapPacketsTx);
    block.total[kStatTotals + kPacketsTx] = Reported(adapter, kPacketsTx);
  }
  if (receive != 0) {
    Accumulate(adapter, kPacketsRx, kPacketsReceived, kWrapPacketsRx);
    block.total[kStatTotals + kPacketsRx] = Reported(adapter, kPacketsRx);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1VirtGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  if (!HasContext(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)_HwlGbe1VirtUpdatePacketCounts(adapter, 1, 1);  // the handle was checked above
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  HwlGbe1Statistics& block = context->statistics;
  block.total[kStatPacketsTx] = Reported(adapter, kPacketsTx);
  block.total[kStatPacketsRx] = Reported(adapter, kPacketsRx);
  Accumulate(adapter, kOctetsRx, kOctetsReceived, kWrapOctetsRx);
  Accumulate(adapter, kOctetsTx, kOctetsTransmitted, kWrapOctetsTx);
  block.total[kStatTotals + kOctetsRx] = Reported(adapter, kOctetsRx);
  block.total[kStatTotals + kOctetsTx] = Reported(adapter, kOctetsTx);
  block.total[kStatOctetsRx] = Reported(adapter, kOctetsRx);
  block.total[kStatOctetsTx] = Reported(adapter, kOctetsTx);
  context->vf_totals[kMulticast] = Read(adapter, kMulticastReceived);
  block.total[kStatMulticast] =
      static_cast<std::uint32_t>(context->vf_totals[kMulticast] - context->vf_baseline[kMulticast]);
  if (buffer == nullptr) return 1;
  if (size < sizeof(HwlGbe1Statistics)) return HwlStatus(kHwlNotEnoughSpace);
  std::memcpy(buffer, &block, sizeof(block));
  return HWL_SUCCESS;
}

void _HwlGbe1VirtTakeStatisticsBaseline(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  // Bring the totals up to the registers first, so the wrap counts stay right.
  (void)_HwlGbe1VirtGetStatistics(adapter, nullptr, 0);  // fills the totals; no buffer wanted
  std::memcpy(context->vf_baseline, context->vf_totals, sizeof(context->vf_baseline));
  context->statistics = HwlGbe1Statistics{};
}

// ---- constant answers -------------------------------------------------------------------------------

HWL_STATUS _HwlGbe1VirtUpdateSupportedFeatures(HwlAdapter* adapter) {
  if (HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) adapter->SupportedFeatures = 0x2055;
  return HWL_SUCCESS;
}
std::uint32_t _HwlGbe1VirtGetVmdqPoolMask(HwlAdapter*) { return 7; }
std::int32_t _HwlGbe1VirtGetModuleNumber(HwlAdapter*) { return 0; }

// ---- mailbox to the PF ------------------------------------------------------------------------------

HWL_STATUS _HwlGbe1VirtSendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  if (!HasContext(adapter) || message == nullptr) return 1;
  lan1g_hw* hw = Gbe1Hw(adapter);
  const auto words = static_cast<std::uint16_t>(message[0] >> 16);
  // The shared code refuses a message longer than the mailbox before anything moves.
  if (lan1g_write_mbx(hw, message + 1, words, kVfMailbox) != 0) return HwlStatus(kHwlTimeoutError);
  for (std::uint32_t poll = 0; poll < gGbe1Polls.VfMailboxSend; ++poll) {
    if (lan1g_check_for_ack(hw, kVfMailbox) == 0) return HWL_SUCCESS;
    HwlDelayMilliseconds(kMailboxSendGapMs);
  }
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlGbe1VirtReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  if (!HasContext(adapter) || message == nullptr) return 1;
  lan1g_hw* hw = Gbe1Hw(adapter);
  bool waiting = false;
  for (std::uint32_t poll = 0; poll < gGbe1Polls.VfMailboxReceive && !waiting; ++poll) {
    waiting = lan1g_check_for_msg(hw, kVfMailbox) == 0;
    if (!waiting) HwlDelayMilliseconds(1);
  }
  if (!waiting) return HwlStatus(kHwlTimeoutError);
  const auto words = static_cast<std::uint16_t>(message[0] >> 16);
  // A longer request is cut to the mailbox's words.
  return lan1g_read_mbx(hw, message + 1, words, kVfMailbox) == 0 ? HWL_SUCCESS : HwlStatus(kHwlTimeoutError);
}
