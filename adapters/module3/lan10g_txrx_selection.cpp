// The 10-gigabit module's queue selection and state: the current queues,
// the transmit and receive units, queue enables, descriptor types, the
// queue records as callers see them, the resource-calculation methods and
// the free transmit and filled receive descriptor counts.
#include <cstring>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10g_api.h"
#include "lan10g_context.h"
#include "lan10g_txrx_inverted.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_txrx_selection.h"
#include "lan10g_register_access.h"

namespace {

using namespace lan10g_access;

constexpr std::uint32_t kReceiveControl = 0x3000;  // bit 0: receive enable
constexpr std::uint32_t kReceiveEnable = 0x1;
constexpr std::uint32_t kTransmitDmaControl = 0x4A80;  // bit 0: transmit enable, from velnik
constexpr std::uint32_t kTransmitEnable = 0x1;
constexpr std::uint32_t kQueueStateDorran = 0x7F40;
constexpr std::uint32_t kQueueState = 0x4900;
constexpr std::uint32_t kTxBufferState = 0xCD00;
constexpr std::uint32_t kTxBufferStateBit = 1u << 5;
constexpr std::uint32_t kDcbOnly = 0x00100000;  // the enabled-feature mask that resets the queue state
constexpr std::uint32_t kNoBuffer = 0xFFFFFFFF;
constexpr std::uint32_t kContextDescriptor = 2;  // bits 20-23 of a transmit descriptor's third word

constexpr HWL_DEBUG_MASK kTraceQueues = LAN10G_TRACE_INIT;
constexpr HWL_DEBUG_MASK kTraceCounts = 0x20;
constexpr HWL_DEBUG_MASK kTraceMethod = 0x18;

HWL_DEVICE_ADDRESS Address(const void* pointer) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(pointer); }

// The free count by head and tail: head > tail leaves head - tail - 1.
std::uint32_t FreeBetween(std::uint32_t head, std::uint32_t tail, std::uint32_t count) {
  if (head > tail) {
    const std::uint32_t free = head - tail - 1;
    HwlDebugPrint(kTraceCounts, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail, head,
                  count, free);
    return free;
  }
  const std::uint32_t free = count - (tail - head) - 1;
  HwlDebugPrint(kTraceCounts, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail, head,
                count, free);
  return free;
}

// Releases the pool buffers of the descriptors the device has passed,
// walking back from the one before the head.
void ReleaseBehindHead(HwlAdapter* adapter, Lan10gTxQueue* record, std::uint32_t queue, std::uint32_t head,
                       std::uint32_t free) {
  if (record->BufferIndex == nullptr) return;
  std::uint32_t index = head;
  for (std::uint32_t step = 0; step < free; ++step) {
    index = index == 0 ? record->DescriptorCount - 1 : index - 1;
    if (static_cast<std::uint32_t>(record->BufferIndex[index]) == kNoBuffer) break;
    (void)_HwlReleaseTransmitBuffer(adapter, &record->BufferIndex[index], queue);  // the slot is free either way
    record->BufferIndex[index] = -1;
  }
}

// The write-back walk: from the next descriptor to use, every empty,
// context or completed descriptor is free, up to the first busy one.
std::uint32_t FreeByWriteback(HwlAdapter* adapter, Lan10gTxQueue* record, std::uint32_t queue, Lan10gRingForm form) {
  const std::uint32_t count = record->DescriptorCount;
  std::uint32_t counted = 0;
  std::uint32_t index = record->NextToUse < count ? record->NextToUse : 0;
  for (std::uint32_t step = 0; step < count; ++step) {
    std::uint32_t words[4] = {};
    Lan10gReadRingDescriptor(record->Ring, index, form, words);
    const bool empty = (words[0] | words[1] | words[2] | words[3]) == 0;
    const bool context = ((words[2] >> 20) & 0xF) == kContextDescriptor;
    if (empty || context) {
      ++counted;
    } else if ((words[3] & 0x1) != 0) {
      ++counted;
      if (record->BufferIndex != nullptr && static_cast<std::uint32_t>(record->BufferIndex[index]) != kNoBuffer) {
        (void)_HwlReleaseTransmitBuffer(adapter, &record->BufferIndex[index], queue);  // the slot is free either way
        record->BufferIndex[index] = -1;
      }
    } else {
      if (form == Lan10gRingForm::kInverted) {
        HwlDebugPrint(kTraceCounts, "Descriptor %d not clean,\n", index);
        HwlDebugPrint(kTraceCounts, "%d free so far: %08X %08X %08X %08X\n", counted, words[0], words[1], words[2],
                      words[3]);
      } else {
        HwlDebugPrint(kTraceCounts, "Descriptor %d not clean, %d free so far: %08X %08X %08X %08X\n", index, counted,
                      words[0], words[1], words[2], words[3]);
      }
      break;
    }
    index = index + 1 == count ? 0 : index + 1;
  }
  return counted != 0 ? counted - 1 : 0;
}

}  // namespace

// ---- selection and the units ---------------------------------------------------------------

HWL_STATUS _HwlLan10gSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  HWL_STATUS status = Lan10gNoTxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  if (record != nullptr) {
    context->CurrentTxQueue = queue;
    status = HWL_SUCCESS;
    if (record->Ring == nullptr) status = _HwlLan10gTransmitResources(adapter, -1, 0);
    // A ring a failed start allocated was never programmed: it is now.
    if (status == HWL_SUCCESS && record->Ring != nullptr && record->TailRegister == 0) {
      status = _HwlLan10gSetupTransmitStructuresPerQueue(adapter, record, queue);
    }
    // A queue without a programmed ring is never enabled: the device would
    // fetch from an address that holds no descriptors.
    if (Lan10gProgrammedTxQueue(adapter, queue) != nullptr && !_HwlLan10gIsQueueEnabled(adapter, queue, 1)) {
      const HWL_STATUS enabled = Lan10gEnableQueue(adapter, Lan10gTxRegister(queue, LAN10G_RING_CONTROL));
      if (status == HWL_SUCCESS) status = enabled;
      if (adapter->VirtualFunction != 0) HwlDelayMicroseconds(100);
    }
  }
  if (adapter->EnabledFeatures == kDcbOnly) (void)HwlResetQueueState(adapter);  // always 0
  return status;
}

HWL_STATUS _HwlLan10gSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (record == nullptr) return Lan10gNoRxRecordStatus(adapter, queue, HwlStatus(kHwlAdapterHandleIsInvalid));
  Lan10gContext(adapter)->CurrentRxQueue = queue;
  if (record->Ring != nullptr) return HWL_SUCCESS;
  HWL_STATUS status = HwlLan10gAllocateReceiveResources(adapter, -1, 0, queue);
  if (status == HWL_SUCCESS) status = _HwlLan10gSetupReceiveStructuresPerQueue(adapter, queue);
  return status;
}

std::uint32_t _HwlLan10gGetCurrentTxQueue(HwlAdapter* adapter) {
  return IsValid(adapter) ? Lan10gContext(adapter)->CurrentTxQueue : 0;
}
std::uint32_t _HwlLan10gGetCurrentRxQueue(HwlAdapter* adapter) {
  return IsValid(adapter) ? Lan10gContext(adapter)->CurrentRxQueue : 0;
}
std::uint32_t _HwlLan10gGetTxQueueCount(HwlAdapter* adapter) {
  return IsValid(adapter) ? Lan10gContext(adapter)->TxQueueCount : 0;
}
std::uint32_t _HwlLan10gGetRxQueueCount(HwlAdapter* adapter) {
  return IsValid(adapter) ? Lan10gContext(adapter)->RxQueueCount : 0;
}

HWL_STATUS _HwlLan10gSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const bool velnik_or_later = Lan10gIsVelnikOrLater(adapter->MacType);
  if (enable != 0) {
    // Selecting the queue again allocates, programs and enables it; a ring
    // that cannot be had leaves the queue disabled. A queue that does not
    // come on is the unit's failure too: what it is given would wait.
    // Without the queues' records there is no queue to run at all.
    const HWL_STATUS missing = Lan10gNoTxRecordStatus(adapter, context->CurrentTxQueue, HWL_SUCCESS);
    if (missing != HWL_SUCCESS) return missing;
    const HWL_STATUS selected = _HwlLan10gSetCurrentTxQueue(adapter, context->CurrentTxQueue);
    if (velnik_or_later) SetBits(adapter, kTransmitDmaControl, kTransmitEnable);
    return selected == HwlStatus(kHwlFailedToEnableTheQueue) ? selected : HWL_SUCCESS;
  }
  for (std::uint32_t queue = 0; queue < context->TxQueueCount; ++queue) {
    if (_HwlLan10gIsQueueEnabled(adapter, queue, 1)) {
      ClearBits(adapter, Lan10gTxRegister(queue, LAN10G_RING_CONTROL), LAN10G_QUEUE_ENABLE);
    }
  }
  if (velnik_or_later) ClearBits(adapter, kTransmitDmaControl, kTransmitEnable);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  std::uint32_t control = HwlReadRegister32(adapter, kReceiveControl);
  if (enable == 0) {
    Write(adapter, kReceiveControl, control & ~kReceiveEnable);
    return HWL_SUCCESS;
  }
  const std::uint32_t queue = context->CurrentRxQueue;
  const Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  // Without the queues' records there is no queue to run at all.
  if (record == nullptr) {
    const HWL_STATUS missing = Lan10gNoRxRecordStatus(adapter, queue, HWL_SUCCESS);
    if (missing != HWL_SUCCESS) return missing;
  }
  // Without a ring there is no tail to give the device, nor a queue to run.
  // A queue that does not come on is the unit's failure: a frame that
  // arrives before it runs is lost.
  HWL_STATUS enabled = HWL_SUCCESS;
  if (record != nullptr && record->Ring != nullptr) {
    enabled = Lan10gEnableQueue(adapter, Lan10gRxRegister(queue, LAN10G_RING_CONTROL));
    Write(adapter, Lan10gRxRegister(queue, LAN10G_RING_TAIL), record->DescriptorCount - 1);
  }
  control |= kReceiveEnable;
  if (Lan10gIsVelnik(adapter->MacType)) {
    (void)lan10g_enable_rx_dma(&context->Hw, control);  // always 0 on velnik
  } else {
    Write(adapter, kReceiveControl, control);
  }
  return enabled;
}

HWL_STATUS _HwlLan10gDisableReceiveQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (queue >= Lan10gContext(adapter)->RxQueueCount) return HWL_INVALID_PARAMETER;
  ClearBits(adapter, Lan10gRxRegister(queue, LAN10G_RING_CONTROL), LAN10G_QUEUE_ENABLE);
  return HWL_SUCCESS;
}

bool _HwlLan10gIsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit) {
  if (!IsValid(adapter)) return false;
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  // A queue the adapter does not have is not enabled; its registers would
  // be another queue's or nobody's.
  if (queue >= (transmit != 0 ? context->TxQueueCount : context->RxQueueCount)) return false;
  const std::uint32_t offset = transmit != 0 ? Lan10gTxRegister(queue, LAN10G_RING_CONTROL)
                                             : Lan10gRxRegister(queue, LAN10G_RING_CONTROL);
  return (HwlReadRegister32(adapter, offset) & LAN10G_QUEUE_ENABLE) != 0;
}

namespace {

HWL_STATUS ResetQueueState(HwlAdapter* adapter, std::uint32_t state) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if ((HwlReadRegister32(adapter, state) & 0x1) != 0) ClearBits(adapter, state, 0x1);
  if (Lan10gContext(adapter)->TxFifoMode == 1 && (HwlReadRegister32(adapter, kTxBufferState) & kTxBufferStateBit) != 0) {
    Write(adapter, kTxBufferState, 0);
  }
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlLan10gResetQueueState(HwlAdapter* adapter) { return ResetQueueState(adapter, kQueueState); }
HWL_STATUS _HwlLan10gResetQueueStateDorran(HwlAdapter* adapter) { return ResetQueueState(adapter, kQueueStateDorran); }

// ---- descriptor types ----------------------------------------------------------------------

HWL_STATUS _HwlLan10gSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (type > 1) return HWL_INVALID_PARAMETER;
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context->RxQueues == nullptr || context->RxQueueCount == 0) return HWL_INVALID_PARAMETER;
  // The ring is there: only its queue's enable can fail, told once every
  // queue has its type.
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t queue = 0; queue < context->RxQueueCount; ++queue) {
    Lan10gRxQueue& record = context->RxQueues[queue];
    if (record.DescriptorType == type) continue;
    HwlDebugPrint(kTraceQueues, "Setting descriptor type %d in queue %d\n", type, queue);
    record.DescriptorType = type;
    if (record.Ring == nullptr) continue;
    const HWL_STATUS programmed = _HwlLan10gSetupReceiveStructuresPerQueue(adapter, queue);
    if (status == HWL_SUCCESS) status = programmed;
  }
  return status;
}

HWL_STATUS _HwlLan10gSetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (type > 1) return HWL_INVALID_PARAMETER;
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context->TxQueues == nullptr) return HWL_SUCCESS;
  for (std::uint32_t queue = 0; queue < context->TxQueueCount; ++queue) {
    HwlDebugPrint(kTraceQueues, "Setting TX descriptor type %d for queue %d\n", type, queue);
    context->TxQueues[queue].DescriptorType = type;
  }
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10gGetRxDescriptorType(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return 0;
  const std::uint32_t queue = Lan10gContext(adapter)->CurrentRxQueue;
  const Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  const std::uint32_t type = record != nullptr ? record->DescriptorType : 0;
  HwlDebugPrint(kTraceQueues, "Getting RX descriptor type %d for queue %d\n", type, queue);
  return type;
}

std::uint32_t _HwlLan10gGetTxDescriptorType(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return 0;
  const std::uint32_t queue = Lan10gContext(adapter)->CurrentTxQueue;
  const Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  const std::uint32_t type = record != nullptr ? record->DescriptorType : 0;
  HwlDebugPrint(kTraceQueues, "Getting TX descriptor type %d for queue %d\n", type, queue);
  return type;
}

// ---- the records as callers see them -------------------------------------------------------

HWL_STATUS _HwlLan10gGetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  const Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, Lan10gContext(adapter)->CurrentTxQueue);
  const bool present = record != nullptr && record->Ring != nullptr;
  *count = present ? record->DescriptorCount : 0;
  return present ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

HWL_STATUS _HwlLan10gGetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  const Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, Lan10gContext(adapter)->CurrentRxQueue);
  const bool present = record != nullptr && record->Ring != nullptr;
  *count = present ? record->DescriptorCount : 0;
  return present ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

HWL_STATUS _HwlLan10gGetTxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  if (info == nullptr) return HWL_INVALID_PARAMETER;
  if (record == nullptr) return Lan10gNoTxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  std::memcpy(info, record, sizeof(Lan10gTxQueue));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetTxQueueInfo(HwlAdapter* adapter, void* info) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return _HwlLan10gGetTxQueueInfoOnQueue(adapter, Lan10gContext(adapter)->CurrentTxQueue, info);
}

HWL_STATUS _HwlLan10gGetRxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (info == nullptr) return HWL_INVALID_PARAMETER;
  if (record == nullptr) return Lan10gNoRxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  std::memcpy(info, record, sizeof(Lan10gRxQueue));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetRxQueueInfo(HwlAdapter* adapter, void* info) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return _HwlLan10gGetRxQueueInfoOnQueue(adapter, Lan10gContext(adapter)->CurrentRxQueue, info);
}

HWL_STATUS _HwlLan10gGetCurrentTxQueueRecord(HwlAdapter* adapter, Lan10gTxQueue** record) {
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *record = Lan10gTxQueueRecord(adapter, Lan10gContext(adapter)->CurrentTxQueue);
  return *record != nullptr ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

// ---- resource calculation and counts -------------------------------------------------------

HWL_STATUS _HwlLan10gSetResourceCalculationMethod(HwlAdapter* adapter, std::uint8_t transmit, std::uint32_t method) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const char* direction = transmit != 0 ? "transmit" : "receive";
  switch (method) {
    case 0:
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to default\n", direction);
      break;
    case 1:
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to descriptor writeback\n", direction);
      break;
    case LAN10G_METHOD_HEAD_TAIL:
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to head/tail math\n", direction);
      break;
    case LAN10G_METHOD_HEAD_WRITEBACK:
      if (transmit == 0) return HWL_INVALID_PARAMETER;
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to head writeback\n", direction);
      break;
    default:
      return HWL_INVALID_PARAMETER;
  }
  (transmit != 0 ? adapter->TxResourceMethod : adapter->RxResourceMethod) = method;
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10gGetSupportedResourceCalculationMethods(HwlAdapter* adapter, std::uint8_t transmit) {
  if (!IsValid(adapter)) return 0;
  return transmit != 0 ? 7 : 3;
}

HWL_STATUS _HwlLan10gGetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                       std::uint32_t* count) {
  return _HwlLan10gTransmitDescriptorCountInForm(adapter, queue, count, Lan10gRingForm::kPlain);
}

HWL_STATUS _HwlLan10gTransmitDescriptorCountInForm(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* count,
                                                   Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (form == Lan10gRingForm::kInverted) {
    HwlDebugPrint(kTraceCounts, "In _HwlLan10gDorranRev0TransmitDescriptorCountOnQueue function\n");
  } else {
    HwlDebugPrint(kTraceCounts, "In _HwlLan10gGetTransmitDescriptorCountOnQueue function (TX Queue = %X)\n", queue);
  }
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  // The queue is a caller's index: one past the array is no record.
  Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  if (record == nullptr) return Lan10gNoTxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  *count = 0;
  if (record->Ring == nullptr || record->DescriptorCount == 0) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t descriptors = record->DescriptorCount;
  const std::uint32_t method = adapter->TxResourceMethod;
  std::uint32_t free = 0;
  if (method == LAN10G_METHOD_HEAD_TAIL || method == LAN10G_METHOD_HEAD_WRITEBACK) {
    std::uint32_t head = 0;
    if (method == LAN10G_METHOD_HEAD_TAIL) {
      HwlDebugPrint(kTraceCounts, "Using Head/Tail position for TX resource count\n");
      head = HwlReadRegister32(adapter, record->HeadRegister);
    } else {
      HwlDebugPrint(kTraceCounts, "Using Head-Writeback to calculate TX resource count\n");
      if (record->HeadWriteback == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
      (void)HwlCopyFromMappedMemory(&head, Address(record->HeadWriteback), sizeof(head));  // answers its destination
      if (head >= descriptors) {
        HwlDebugPrint(kTraceCounts, "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                      head, descriptors);
        record->FreeCount = 0;
        return HwlStatus(kHwlHeadWritebackFailed);
      }
    }
    const std::uint32_t tail = HwlReadRegister32(adapter, record->TailRegister);
    // The device's head and tail index the ring: one outside it is a fault.
    if (head >= descriptors || tail >= descriptors) {
      record->FreeCount = 0;
      return HwlStatus(kHwlHardwareFailure);
    }
    free = FreeBetween(head, tail, descriptors);
    ReleaseBehindHead(adapter, record, queue, head, free);
  } else {
    HwlDebugPrint(kTraceCounts, "Using Writeback for TX resource count\n");
    free = FreeByWriteback(adapter, record, queue, form);
  }
  HwlDebugPrint(kTraceCounts, "%d TX resources available\n", free);
  record->FreeCount = free;
  *count = free;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* count) {
  return _HwlLan10gReceiveResourceCountInForm(adapter, queue, count, Lan10gRingForm::kPlain);
}

HWL_STATUS _HwlLan10gReceiveResourceCountInForm(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* count,
                                                Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (record == nullptr) return Lan10gNoRxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  *count = 0;
  // A freed or never allocated ring has nothing to count.
  if (record->Ring == nullptr || record->DescriptorCount == 0) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t descriptors = record->DescriptorCount;
  std::uint32_t filled = 0;
  if (adapter->RxResourceMethod == LAN10G_METHOD_HEAD_TAIL) {
    // Revision 0 takes the registers from the queue number, not the record.
    const bool inverted = form == Lan10gRingForm::kInverted;
    const std::uint32_t head =
        HwlReadRegister32(adapter, inverted ? Lan10gRxRegister(queue, LAN10G_RING_HEAD) : record->HeadRegister);
    const std::uint32_t tail =
        HwlReadRegister32(adapter, inverted ? Lan10gRxRegister(queue, LAN10G_RING_TAIL) : record->TailRegister);
    if (head >= descriptors || tail >= descriptors) {
      record->ReadyCount = 0;
      return HwlStatus(kHwlHardwareFailure);
    }
    // The tail stays one behind next to clean (the descriptor given back
    // last), so the frames waiting run from the one after it up to the head.
    filled = tail < head ? head - tail - 1 : descriptors + head - tail - 1;
  } else {
    const std::uint32_t done_word = record->DescriptorType == 1 ? 2 : 3;
    std::uint32_t index = record->NextToClean < descriptors ? record->NextToClean : 0;
    while (filled < descriptors) {
      std::uint32_t words[4] = {};
      Lan10gReadRingDescriptor(record->Ring, index, form, words);
      if ((words[done_word] & 0x1) == 0) break;
      ++filled;
      index = index + 1 == descriptors ? 0 : index + 1;
    }
  }
  record->ReadyCount = filled;
  *count = filled;
  return HWL_SUCCESS;
}
