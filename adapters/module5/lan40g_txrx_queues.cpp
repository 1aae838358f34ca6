// Transmit and receive queues: their records, rings and buffers, the queue
// contexts written into the host memory cache, enable and disable with their
// polls, the current queue and the queue-level configuration.
#include "lan40g_txrx_queues.h"

#include <cstring>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "hwl_wide_i.h"
#include "lan40g_i_polls.h"
#include "lan40g_lan_hmc.h"

namespace {

constexpr std::uint32_t kRingAlignment = 4096;  // rings and receive buffers
constexpr std::uint32_t kHeadWordAlignment = 16;
constexpr std::uint32_t kContextBaseUnit = 128;  // ring bases and buffer sizes in contexts
constexpr std::uint32_t kTxDefaultDescriptors = 32;
constexpr std::uint32_t kTxDescriptorStep = 8;
constexpr std::uint32_t kRxDefaultDescriptorsQueueZero = 64;
constexpr std::uint32_t kRxDefaultDescriptors = 32;
constexpr std::uint32_t kRxDescriptorStep = 32;  // above one step
constexpr std::uint32_t kFewestPoolBuffers = 32;
// A context's queue length has 13 bits: a longer ring could not be described.
constexpr std::uint32_t kMostDescriptors = 0x1FFF;
constexpr std::uint32_t kMostPoolBuffers = 0xFFFFFFFFu / sizeof(HwlTransmitBuffer);

constexpr std::uint32_t kQueuePollMs = 5;
constexpr std::uint32_t kTxQueueControlPf = 0x2;  // with the PF number in bits 2-5
constexpr std::uint32_t kPfNumberBits = 0xF;
constexpr std::uint32_t kRxGlobalControl = 0x38480;
constexpr std::uint32_t kRxGlobalControlOn = 0x19;
constexpr std::uint32_t kRxQueueExtra = 0x3A000;
constexpr std::uint32_t kRxQueueExtraOn = 0x48001800;

constexpr std::uint32_t kMethodDefault = 0;
constexpr std::uint32_t kMethodDescriptorWriteback = 1;
constexpr std::uint32_t kMethodHeadWriteback = 4;
constexpr std::uint32_t kTxMethods = 5;  // default, descriptor and head write-back
constexpr std::uint32_t kRxMethods = 1;
constexpr std::uint32_t kTimeSyncFeature = 0x10000;
constexpr std::uint32_t kQueueSetHandleByte = 112;  // of the main VSI's parameters

// _HwlWriteDescriptor's types by size: 16 bytes up to 3, 32 above.
constexpr std::uint32_t kNarrowDescriptor = 0;
constexpr std::uint32_t kWideDescriptor = 4;
constexpr std::uint32_t kWideType = 1;  // a receive queue's 32-byte descriptors

constexpr HWL_DEBUG_MASK kTraceQueues = LAN40G_TRACE_INIT;
constexpr HWL_DEBUG_MASK kTraceQueueWait = 0x18;
constexpr HWL_DEBUG_MASK kTraceHeadWriteback = 0x8;

HWL_DEVICE_ADDRESS Address(const void* pointer) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(pointer); }
void* Pointer(HWL_DEVICE_ADDRESS address) { return reinterpret_cast<void*>(address); }
const char* Kind(bool transmit) { return transmit ? "Tx" : "Rx"; }
bool IsDefault(std::int32_t descriptors) { return descriptors == -1 || descriptors == 0; }

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // the window is mapped while a context lives
}

std::uint32_t QueueCount(const Lan40gAdapterContext* context, bool transmit) {
  return transmit ? (context->TxQueues != nullptr ? context->TxQueueCount : 0)
                  : (context->RxQueues != nullptr ? context->RxQueueCount : 0);
}

std::uint32_t EnableRegister(bool transmit, std::uint32_t q) {
  return (transmit ? LAN40G_QTX_ENA : LAN40G_QRX_ENA) + 4 * q;
}

int Absolute(HwlAdapter* adapter, std::uint32_t q) { return static_cast<int>(_HwlLan40gGetAbsoluteQueue(adapter, q)); }

// Polls the queue's status bit, 5 ms apart, until it reads `on`; false when
// it never does.
bool StatusFollows(HwlAdapter* adapter, std::uint32_t offset, bool on) {
  for (std::uint32_t poll = 0; poll < gLan40gModulePolls.QueueSwitch; ++poll) {
    HwlDelayMilliseconds(kQueuePollMs);
    if (((HwlReadRegister32(adapter, offset) & LAN40G_QENA_STAT) != 0) == on) return true;
  }
  return false;
}

int WaitedMs() { return static_cast<int>(gLan40gModulePolls.QueueSwitch * kQueuePollMs); }

// `count` raised to a multiple of `step`; 0 for none or more than a context
// can describe.
std::uint32_t RoundedUp(std::uint32_t count, std::uint32_t step) {
  if (count == 0 || count > kMostDescriptors) return 0;
  const std::uint32_t rounded = (count + step - 1) / step * step;
  return rounded > kMostDescriptors ? 0 : rounded;
}

// ---- records ---------------------------------------------------------------------------------

bool HoldsAnything(const Lan40gTxQueue& record) {
  return record.ring != nullptr || record.staging != nullptr || record.buffer_index != nullptr ||
         record.head_writeback != nullptr;
}
bool HoldsAnything(const Lan40gRxQueue& record) {
  return record.ring != nullptr || record.shadow != nullptr || record.buffer != nullptr ||
         record.buffer_physical != nullptr;
}

// Gives back all the record holds and empties it: nothing may index a freed
// array by a count left behind.
void ReleaseTransmitRecord(HwlAdapter* adapter, Lan40gTxQueue* record) {
  HwlDebugPrint(kTraceQueues, "Freeing TX descriptors.\n");
  if (record->ring != nullptr) HwlFreeDeviceDmaMemory(adapter, Address(record->ring), __FILE__, __LINE__);
  HwlFreeMemory(record->staging, __FILE__, __LINE__);
  HwlDebugPrint(kTraceQueues, "Freeing TX Head write-back memory.\n");
  if (record->head_writeback != nullptr) {
    HwlFreeDeviceDmaMemory(adapter, Address(record->head_writeback), __FILE__, __LINE__);
  }
  HwlFreeMemory(record->buffer_index, __FILE__, __LINE__);
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
}

void ReleaseReceiveBuffers(HwlAdapter* adapter, Lan40gRxQueue* record) {
  HwlDebugPrint(kTraceQueues, "Freeing RX buffers.\n");
  if (record->buffer != nullptr) {
    for (std::uint32_t i = 0; i < record->buffer_count; ++i) {
      if (record->buffer[i] != nullptr) HwlFreeDeviceDmaMemory(adapter, Address(record->buffer[i]), __FILE__, __LINE__);
    }
  }
  HwlFreeMemory(static_cast<void*>(record->buffer), __FILE__, __LINE__);
  HwlFreeMemory(record->buffer_physical, __FILE__, __LINE__);
}

// Empties the record but for its descriptor type: a type chosen before
// stays chosen for the next ring.
void ClearReceiveRecord(Lan40gRxQueue* record) {
  const std::uint32_t type = record->descriptor_type;
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  record->descriptor_type = type;
}

void ReleaseReceiveRecord(HwlAdapter* adapter, Lan40gRxQueue* record) {
  HwlDebugPrint(kTraceQueues, "Freeing RX descriptors.\n");
  if (record->ring != nullptr) HwlFreeDeviceDmaMemory(adapter, Address(record->ring), __FILE__, __LINE__);
  ReleaseReceiveBuffers(adapter, record);
  HwlFreeMemory(record->shadow, __FILE__, __LINE__);
  ClearReceiveRecord(record);
}

HWL_STATUS TransmitAllocationFailed(HwlAdapter* adapter, Lan40gTxQueue* record) {
  ReleaseTransmitRecord(adapter, record);
  return HwlStatus(kHwlResourceAllocationFailed);
}

HWL_STATUS ReceiveAllocationFailed(HwlAdapter* adapter, Lan40gRxQueue* record) {
  ReleaseReceiveRecord(adapter, record);
  return HwlStatus(kHwlResourceAllocationFailed);
}

template <typename T>
T* AllocateHostArray(std::uint32_t count) {
  const std::uint32_t bytes = count * static_cast<std::uint32_t>(sizeof(T));
  void* block = HwlAllocateMemory(bytes, __FILE__, __LINE__);
  if (block != nullptr) std::memset(block, 0, bytes);
  return static_cast<T*>(block);
}

bool AllocateTransmitRing(HwlAdapter* adapter, Lan40gTxQueue* record, std::uint32_t count) {
  const std::uint32_t bytes = count * LAN40G_DESCRIPTOR_BYTES;
  record->descriptor_count = count;
  record->ring =
      Pointer(HwlAllocateDeviceDmaMemory(adapter, bytes, kRingAlignment, &record->ring_physical, __FILE__, __LINE__));
  if (record->ring == nullptr) return false;
  HwlDebugPrint(kTraceQueues, "TX descriptor ring at physical addr: 0x%08X'%08X\n", HwlHighWord(record->ring_physical),
                HwlLowWord(record->ring_physical));
  record->staging = AllocateHostArray<std::uint8_t>(bytes);
  record->buffer_index = AllocateHostArray<std::int32_t>(count);
  if (record->staging == nullptr || record->buffer_index == nullptr) return false;
  for (std::uint32_t i = 0; i < count; ++i) record->buffer_index[i] = -1;
  return true;
}

bool AllocateReceiveRing(HwlAdapter* adapter, Lan40gRxQueue* record, std::uint32_t count) {
  const std::uint32_t bytes = count * LAN40G_DESCRIPTOR_BYTES;
  record->descriptor_count = count;
  record->ring =
      Pointer(HwlAllocateDeviceDmaMemory(adapter, bytes, kRingAlignment, &record->ring_physical, __FILE__, __LINE__));
  if (record->ring == nullptr) return false;
  HwlDebugPrint(kTraceQueues, "RX descriptor ring at physical addr: 0x%08X'%08X\n", HwlHighWord(record->ring_physical),
                HwlLowWord(record->ring_physical));
  record->shadow = AllocateHostArray<std::uint8_t>(bytes);
  return record->shadow != nullptr;
}

bool AllocateReceiveBuffers(HwlAdapter* adapter, Lan40gRxQueue* record) {
  const std::uint32_t count = record->descriptor_count;
  if (count == 0) {
    HwlDebugPrint(kTraceQueues, "RX buffers count is zero - skipping allocation.\n");
    return false;
  }
  record->buffer_physical = AllocateHostArray<std::uint64_t>(count);
  record->buffer = AllocateHostArray<void*>(count);
  if (record->buffer_physical == nullptr || record->buffer == nullptr) return false;
  record->buffer_count = count;
  const std::uint32_t size = Lan40gBufferBytes();
  for (std::uint32_t i = 0; i < count; ++i) {
    const HWL_DEVICE_ADDRESS buffer =
        HwlAllocateDeviceDmaMemory(adapter, size, kRingAlignment, &record->buffer_physical[i], __FILE__, __LINE__);
    if (buffer == 0) {
      HwlDebugPrint(kTraceQueues, "_HwlLan40gAllocateReceiveResourcesPerQueue: Rx Buffer Alloc Failed\n");
      return false;
    }
    record->buffer[i] = Pointer(buffer);
    (void)HwlFillMappedMemory(buffer, 0, size);  // answers its destination
  }
  return true;
}

// Whether queue q runs as a set-up leaves it: asked on, and on.
bool RunsAsSetUp(HwlAdapter* adapter, std::uint32_t q, bool transmit) {
  const std::uint32_t value = HwlReadRegister32(adapter, EnableRegister(transmit, q));
  return (value & LAN40G_QENA_REQ) != 0 && (value & LAN40G_QENA_STAT) != 0;
}

void TraceStillEnabled(const char* routine, bool transmit, std::uint32_t q, int absolute) {
  HwlDebugPrint(kTraceQueues,
                "Error in %s: %s queue no %d (global queue index: %d) is still enabled. Disable queue prior to "
                "freeing its resources. \n",
                routine, Kind(transmit), static_cast<int>(q), absolute);
}

}  // namespace

std::uint32_t Lan40gBufferBytes() {
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  return largest < LAN40G_BUFFER_BYTES ? largest : LAN40G_BUFFER_BYTES;
}

Lan40gTxQueue* Lan40gTxQueueRecord(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr || q >= QueueCount(context, true)) return nullptr;
  return &context->TxQueues[q];
}

Lan40gRxQueue* Lan40gRxQueueRecord(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr || q >= QueueCount(context, false)) return nullptr;
  return &context->RxQueues[q];
}

// ---- enable and disable ----------------------------------------------------------------------

HWL_STATUS _HwlLan40gEnableQueue(HwlAdapter* adapter, std::uint32_t q, bool transmit) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // Another queue's register lies 4 bytes on: an index past the count would reach it.
  if (q >= QueueCount(context, transmit)) return HWL_INVALID_PARAMETER;
  const std::uint32_t offset = EnableRegister(transmit, q);
  Write(adapter, offset, HwlReadRegister32(adapter, offset) | LAN40G_QENA_REQ);
  if (!StatusFollows(adapter, offset, true)) {
    HwlDebugPrint(kTraceQueueWait,
                  "Error in the _HwlLan40gEnableQueue: Could not enable the %s queue no %d, (global queue index %d), "
                  "although tried for %d milliseconds\n",
                  Kind(transmit), static_cast<int>(q), Absolute(adapter, q), WaitedMs());
    return HwlStatus(kHwlFailedToEnableTheQueue);
  }
  if (!transmit) {
    Write(adapter, kRxGlobalControl, kRxGlobalControlOn);
    Write(adapter, kRxQueueExtra + 4 * q, kRxQueueExtraOn);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gDisableQueue(HwlAdapter* adapter, std::uint32_t q, bool transmit) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (q >= QueueCount(context, transmit)) return HWL_INVALID_PARAMETER;
  const std::uint32_t offset = EnableRegister(transmit, q);
  const std::uint32_t value = HwlReadRegister32(adapter, offset);
  if ((value & LAN40G_QENA_STAT) == 0) return HWL_SUCCESS;
  Write(adapter, offset, value & ~LAN40G_QENA_REQ);
  if (!StatusFollows(adapter, offset, false)) {
    HwlDebugPrint(kTraceQueueWait,
                  "Error in the _HwlLan40gDisableQueue: Could not disable the %s queue no %d, (global queue index "
                  "%d), although tried for %d milliseconds\n",
                  Kind(transmit), static_cast<int>(q), Absolute(adapter, q), WaitedMs());
    return HwlStatus(kHwlFailedToDisableTheQueue);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gDisableReceiveQueue(HwlAdapter* adapter, std::uint32_t q) {
  return _HwlLan40gDisableQueue(adapter, q, false);
}

bool _HwlLan40gIsQueueEnabled(HwlAdapter* adapter, std::uint32_t q, std::uint8_t transmit) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr || q >= QueueCount(context, transmit != 0)) return false;
  return (HwlReadRegister32(adapter, EnableRegister(transmit != 0, q)) & LAN40G_QENA_STAT) != 0;
}

std::uint32_t _HwlLan40gGetAbsoluteQueue(HwlAdapter* adapter, std::uint32_t q) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? context->FirstQueue + q : q;
}

// ---- allocation and release ------------------------------------------------------------------

HWL_STATUS _HwlLan40gAllocateTransmitResourcesPerQueue(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t,
                                                       std::uint32_t q) {
  Lan40gTxQueue* record = Lan40gTxQueueRecord(adapter, q);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  if (record->ring == nullptr) {
    const std::uint32_t wanted =
        IsDefault(descriptors) ? kTxDefaultDescriptors : static_cast<std::uint32_t>(descriptors);
    const std::uint32_t count = RoundedUp(wanted, kTxDescriptorStep);
    HwlDebugPrint(kTraceQueues, "_HwlLan40gAllocateTransmitResourcesPerQueue: AllocationAmount is %d",
                  static_cast<int>(count));
    if (count == 0) {
      HwlDebugPrint(kTraceQueues, "TX descriptor count is zero - skipping allocation.\n");
      return TransmitAllocationFailed(adapter, record);
    }
    if (!AllocateTransmitRing(adapter, record, count)) return TransmitAllocationFailed(adapter, record);
  }
  if (record->head_writeback == nullptr) {
    record->head_writeback = static_cast<std::uint32_t*>(Pointer(HwlAllocateDeviceDmaMemory(
        adapter, sizeof(std::uint32_t), kHeadWordAlignment, &record->head_writeback_physical, __FILE__, __LINE__)));
    if (record->head_writeback == nullptr) return TransmitAllocationFailed(adapter, record);
    HwlDebugPrint(kTraceQueues, "TX head writeback at physical addr: 0x%08X'%08X\n",
                  HwlHighWord(record->head_writeback_physical), HwlLowWord(record->head_writeback_physical));
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gAllocateReceiveResourcesPerQueue(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t,
                                                      std::uint32_t q) {
  Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, q);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  if (record->ring == nullptr) {
    std::uint32_t wanted = static_cast<std::uint32_t>(descriptors);
    if (IsDefault(descriptors)) wanted = q == 0 ? kRxDefaultDescriptorsQueueZero : kRxDefaultDescriptors;
    const std::uint32_t count =
        wanted > kRxDescriptorStep ? RoundedUp(wanted, kRxDescriptorStep) : RoundedUp(wanted, 1);
    if (count == 0 || !AllocateReceiveRing(adapter, record, count)) return ReceiveAllocationFailed(adapter, record);
  }
  if (record->buffer == nullptr && !AllocateReceiveBuffers(adapter, record)) {
    return ReceiveAllocationFailed(adapter, record);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gAllocateTransmitResources(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t flag) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = HWL_SUCCESS;
  if (adapter->TransmitBufferPool.Records == nullptr) {
    std::uint32_t buffers = static_cast<std::uint32_t>(descriptors);
    if (IsDefault(descriptors)) {
      buffers = context->TxQueueCount > kFewestPoolBuffers ? context->TxQueueCount : kFewestPoolBuffers;
    }
    // The pool's record array would wrap its byte count.
    if (buffers > kMostPoolBuffers) return HwlStatus(kHwlResourceAllocationFailed);
    status = _HwlAllocateTransmitBuffers(adapter, buffers, Lan40gBufferBytes(), 0);
    if (status != HWL_SUCCESS && status != HwlStatus(kHwlResourceAllocationSucceededButAllocatedLessThanRequested)) {
      return status;
    }
  }
  if (context->TxQueues == nullptr) return status;
  return _HwlLan40gAllocateTransmitResourcesPerQueue(adapter, descriptors, flag, 0);
}

HWL_STATUS _HwlLan40gAllocateReceiveResources(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t flag) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (context->RxQueues == nullptr) return HWL_SUCCESS;
  return _HwlLan40gAllocateReceiveResourcesPerQueue(adapter, descriptors, flag, 0);
}

HWL_STATUS HwlLan40gAllocateReceiveResources(HwlAdapter* adapter, std::uint32_t q, std::uint32_t source) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, q);
  if (record == nullptr) return HWL_SUCCESS;
  // The source is a caller's index too, and a queue moved onto itself
  // would lose its buffers; a queue with a ring of its own would lose that.
  Lan40gRxQueue* from = Lan40gRxQueueRecord(adapter, source);
  if (from == nullptr || from == record || record->ring != nullptr) return HWL_INVALID_PARAMETER;
  // The engine may still fill an enabled source's buffers.
  if (_HwlLan40gIsQueueEnabled(adapter, source, 0)) {
    TraceStillEnabled("HwlLan40gAllocateReceiveResources", false, source, Absolute(adapter, source));
    return HwlStatus(kHwlFailedToDisableTheQueue);
  }
  bool usable = from->buffer != nullptr && from->buffer_physical != nullptr;
  if (usable && from->buffer_count == 0) {
    HwlDebugPrint(kTraceQueues, "RX buffers count is zero - skipping allocation.\n");
    usable = false;
  }
  for (std::uint32_t i = 0; usable && i < from->buffer_count; ++i) {
    if (from->buffer[i] == nullptr) {
      HwlDebugPrint(kTraceQueues, "HwlLan40gAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      usable = false;
    }
  }
  // On failure all stays the source's: q takes nothing it could free twice.
  if (!usable) return HwlStatus(kHwlResourceAllocationFailed);

  if (from->ring != nullptr) {
    (void)lan40g_clear_lan_rx_queue_context(&context->Hw, Absolute(adapter, source));  // no cache: nothing to clear
  }
  const std::uint32_t type = record->descriptor_type;
  std::memcpy(static_cast<void*>(record), from, sizeof(*record));
  record->descriptor_type = type;
  const std::uint32_t size = Lan40gBufferBytes();
  for (std::uint32_t i = 0; i < record->buffer_count; ++i) {
    (void)HwlFillMappedMemory(Address(record->buffer[i]), 0, size);  // answers its destination
  }
  ClearReceiveRecord(from);
  // The ring and buffers are q's now: a q that will not turn off for its
  // set-up keeps them for a later start (which then tries again, the
  // adapter started or not) or reset, and says so.
  const HWL_STATUS set_up = _HwlLan40gSetupReceiveQueue(adapter, q);
  context->CurrentRxQueue = q;
  if (set_up != HwlStatus(kHwlFailedToDisableTheQueue)) return HWL_SUCCESS;
  context->QueuesLeft = 1;
  return set_up;
}

HWL_STATUS _HwlLan40gFreeTransmitResourcesPerQueue(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gTxQueue* record = Lan40gTxQueueRecord(adapter, q);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  // The engine may still read the ring and the pool buffers it names.
  if (_HwlLan40gIsQueueEnabled(adapter, q, 1)) {
    TraceStillEnabled("_HwlLan40gFreeTransmitResourcesPerQueue", true, q, Absolute(adapter, q));
    return HwlStatus(kHwlFailedToDisableTheQueue);
  }
  if (record->ring != nullptr) {
    (void)lan40g_clear_lan_tx_queue_context(&context->Hw, Absolute(adapter, q));  // no cache: nothing to clear
  }
  ReleaseTransmitRecord(adapter, record);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gFreeReceiveResourcesPerQueue(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (context->RxQueues == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, q);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  if (_HwlLan40gIsQueueEnabled(adapter, q, 0)) {
    TraceStillEnabled("_HwlLan40gFreeReceiveResourcesPerQueue", false, q, Absolute(adapter, q));
    return HwlStatus(kHwlFailedToDisableTheQueue);
  }
  if (record->ring != nullptr) {
    (void)lan40g_clear_lan_rx_queue_context(&context->Hw, Absolute(adapter, q));  // no cache: nothing to clear
  }
  ReleaseReceiveRecord(adapter, record);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gFreeTransmitResources(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t q = 0; q < QueueCount(context, true); ++q) {
    if (!HoldsAnything(context->TxQueues[q])) continue;
    // A queue that stays on keeps its ring: the engine may still read it.
    if (_HwlLan40gDisableQueue(adapter, q, true) != HWL_SUCCESS ||
        _HwlLan40gFreeTransmitResourcesPerQueue(adapter, q) != HWL_SUCCESS) {
      HwlDebugPrint(kTraceQueues, "Error in _HwlLan40gFreeTransmitResources: Could not disable Tx queue no %d\n",
                    static_cast<int>(q));
      status = HwlStatus(kHwlFailedToDisableTheQueue);
    }
  }
  // A ring kept names pool buffers: the pool stays with it.
  if (status == HWL_SUCCESS) (void)_HwlFreeTransmitBuffers(adapter);  // an empty pool is no failure here
  return status;
}

HWL_STATUS _HwlLan40gFreeReceiveResources(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t q = 0; q < QueueCount(context, false); ++q) {
    if (!HoldsAnything(context->RxQueues[q])) continue;
    if (_HwlLan40gDisableQueue(adapter, q, false) != HWL_SUCCESS ||
        _HwlLan40gFreeReceiveResourcesPerQueue(adapter, q) != HWL_SUCCESS) {
      HwlDebugPrint(kTraceQueues, "Error in _HwlLan40gFreeReceiveResources: Could not disable Rx queue no %d\n",
                    static_cast<int>(q));
      status = HwlStatus(kHwlFailedToDisableTheQueue);
    }
  }
  return status;
}

void _HwlLan40gLeaveRunningQueues(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return;
  bool transmit_left = false;
  for (std::uint32_t q = 0; q < QueueCount(context, true); ++q) {
    Lan40gTxQueue& record = context->TxQueues[q];
    if (!HoldsAnything(record)) continue;
    HwlDebugPrint(kTraceQueues, "Leaving Tx queue no %d's ring and head word to the hardware.\n", static_cast<int>(q));
    HwlFreeMemory(record.staging, __FILE__, __LINE__);
    HwlFreeMemory(record.buffer_index, __FILE__, __LINE__);
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    transmit_left = true;
  }
  for (std::uint32_t q = 0; q < QueueCount(context, false); ++q) {
    Lan40gRxQueue& record = context->RxQueues[q];
    if (!HoldsAnything(record)) continue;
    HwlDebugPrint(kTraceQueues, "Leaving Rx queue no %d's ring and buffers to the hardware.\n", static_cast<int>(q));
    HwlFreeMemory(record.shadow, __FILE__, __LINE__);
    HwlFreeMemory(static_cast<void*>(record.buffer), __FILE__, __LINE__);
    HwlFreeMemory(record.buffer_physical, __FILE__, __LINE__);
    ClearReceiveRecord(&record);
  }
  // Any pool buffer may be one a ring left behind names.
  if (transmit_left) _HwlLeaveTransmitBuffers(adapter);
}

// ---- set-up ------------------------------------------------------------------------------------

HWL_STATUS _HwlLan40gSetupTransmitQueue(HwlAdapter* adapter, Lan40gTxQueue* record, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (record == nullptr || record != Lan40gTxQueueRecord(adapter, q)) return HWL_INVALID_PARAMETER;
  // No register may point the engine at a ring that is not there.
  if (record->ring == nullptr || record->buffer_index == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  // A running queue keeps reading its ring at the head it has: it is
  // stopped before its ring and context are rewritten, and one that will not
  // stop is left as the engine uses it.
  const HWL_STATUS stopped = _HwlLan40gDisableQueue(adapter, q, true);
  if (stopped != HWL_SUCCESS) return stopped;
  const std::uint32_t count = record->descriptor_count;
  (void)HwlFillMappedMemory(Address(record->ring), 0, count * LAN40G_DESCRIPTOR_BYTES);  // answers its destination
  Write(adapter, LAN40G_QTX_CTL + 4 * q, (context->PfNumber & kPfNumberBits) << 2 | kTxQueueControlPf);
  record->next_to_use = 0;
  record->free_descriptors = count;
  record->reserved_0 = 0;
  record->reserved_1[0] = 0;
  record->reserved_1[1] = 0;
  for (std::uint32_t i = 0; i < count; ++i) record->buffer_index[i] = -1;
  // A word left from an earlier round would read as a head.
  if (record->head_writeback != nullptr) {
    (void)HwlFillMappedMemory(Address(record->head_writeback), 0, sizeof(std::uint32_t));  // answers its destination
  }

  const bool head_writeback = adapter->TxResourceMethod == kMethodHeadWriteback && record->head_writeback != nullptr;
  if (adapter->TxResourceMethod == kMethodHeadWriteback) {
    HwlDebugPrint(kTraceHeadWriteback, "Turning on head write-back feature.\n");
  }
  lan40g_hmc_obj_txq txq{};
  txq.new_context = 1;
  txq.bit_28 = 1;
  txq.bit_29 = 1;
  txq.base = record->ring_physical / kContextBaseUnit;
  txq.timesync_ena = (adapter->EnabledFeatures & kTimeSyncFeature) != 0 ? 1 : 0;
  txq.head_wb_ena = head_writeback ? 1 : 0;
  txq.head_wb_addr = head_writeback ? record->head_writeback_physical : 0;
  txq.qlen = static_cast<std::uint16_t>(count);
  txq.rdylist = static_cast<std::uint16_t>(context->MainVsiParameters[kQueueSetHandleByte] |
                                           context->MainVsiParameters[kQueueSetHandleByte + 1] << 8);
  const std::uint32_t absolute = _HwlLan40gGetAbsoluteQueue(adapter, q);
  HWL_STATUS status = HWL_SUCCESS;
  if (lan40g_clear_lan_tx_queue_context(&context->Hw, absolute) != LAN40G_SUCCESS ||
      lan40g_set_lan_tx_queue_context(&context->Hw, absolute, &txq) != LAN40G_SUCCESS) {
    status = HwlStatus(kHwlConfigurationFailed);
  }
  // The ring starts empty: a tail left from an earlier round would hand the
  // engine zeroed descriptors.
  Write(adapter, LAN40G_QTX_TAIL + 4 * q, 0);
  // A queue that stays off is the answer when its context was written.
  const HWL_STATUS enabled = _HwlLan40gEnableQueue(adapter, q, true);
  return status != HWL_SUCCESS ? status : enabled;
}

HWL_STATUS _HwlLan40gSetupReceiveQueue(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, q);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  const bool wide = record->descriptor_type == kWideType;
  const std::uint32_t descriptors = wide ? record->descriptor_count / 2 : record->descriptor_count;
  const std::uint32_t stride = wide ? 2 : 1;
  // Every descriptor needs a buffer of its own: one without would send the
  // engine's writes to address 0.
  if (record->ring == nullptr || descriptors == 0 || record->buffer_physical == nullptr ||
      (descriptors - 1) * stride >= record->buffer_count) {
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  // A running queue keeps the head it has while its ring and context are
  // rewritten under it: it is stopped first, and comes back at the new
  // context's head.
  const HWL_STATUS stopped = _HwlLan40gDisableQueue(adapter, q, false);
  if (stopped != HWL_SUCCESS) return stopped;
  record->ready_count = 0;
  const std::uint32_t bytes = wide ? 2 * LAN40G_DESCRIPTOR_BYTES : LAN40G_DESCRIPTOR_BYTES;
  const std::uint32_t type = wide ? kWideDescriptor : kNarrowDescriptor;
  for (std::uint32_t i = 0; i < descriptors; ++i) {
    std::uint64_t words[4] = {record->buffer_physical[i * stride], 0, 0, 0};
    _HwlWriteDescriptor(Address(record->ring) + i * bytes, words, type, 0);
  }
  std::memset(record->shadow, 0, record->descriptor_count * LAN40G_DESCRIPTOR_BYTES);

  const std::uint32_t size = Lan40gBufferBytes();
  lan40g_hmc_obj_rxq rxq{};
  rxq.base = record->ring_physical / kContextBaseUnit;
  rxq.qlen = static_cast<std::uint16_t>(descriptors);
  rxq.dbuff = static_cast<std::uint8_t>(size / kContextBaseUnit);
  rxq.dsize = wide ? 1 : 0;
  rxq.crcstrip = 1;
  rxq.rxmax = static_cast<std::uint16_t>(5 * size);  // the context keeps its low 14 bits
  const std::uint32_t absolute = _HwlLan40gGetAbsoluteQueue(adapter, q);
  HWL_STATUS status = HWL_SUCCESS;
  if (lan40g_clear_lan_rx_queue_context(&context->Hw, absolute) != LAN40G_SUCCESS ||
      lan40g_set_lan_rx_queue_context(&context->Hw, absolute, &rxq) != LAN40G_SUCCESS) {
    status = HwlStatus(kHwlConfigurationFailed);
  }
  record->tail = descriptors - 1;
  Write(adapter, LAN40G_QRX_TAIL + 4 * q, 0);
  Write(adapter, LAN40G_QRX_TAIL + 4 * q, record->tail);
  const HWL_STATUS enabled = _HwlLan40gEnableQueue(adapter, q, false);
  record->next_to_receive = 0;
  return status != HWL_SUCCESS ? status : enabled;
}

namespace {

// Queue q set up on the ring just made for it, which the engine never saw:
// a queue already running on a ring of someone else's (one that will not
// stop for its set-up) would read as running, so the new ring goes again.
// Any other failure is the answer with the ring kept.
HWL_STATUS SetupNewTransmitRing(HwlAdapter* adapter, Lan40gTxQueue* record, std::uint32_t q) {
  const HWL_STATUS set_up = _HwlLan40gSetupTransmitQueue(adapter, record, q);
  if (set_up == HwlStatus(kHwlFailedToDisableTheQueue)) ReleaseTransmitRecord(adapter, record);
  return set_up;
}

HWL_STATUS SetupNewReceiveRing(HwlAdapter* adapter, Lan40gRxQueue* record, std::uint32_t q) {
  const HWL_STATUS set_up = _HwlLan40gSetupReceiveQueue(adapter, q);
  if (set_up == HwlStatus(kHwlFailedToDisableTheQueue)) ReleaseReceiveRecord(adapter, record);
  return set_up;
}

}  // namespace

HWL_STATUS _HwlLan40gSetupAllQueues(HwlAdapter* adapter, const Lan40gQueueSetUp& scope) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // Queues without a ring answer "unavailable": they come to life when
  // selected. Every queue with one is set up, receive queues as transmit
  // queues: a cache the start built holds no context of any queue, and a
  // queue selected, or given buffers, before the start receives only once
  // its context is written. A queue that would not start is the answer (the
  // first), once every other queue is set up.
  HWL_STATUS first = HWL_SUCCESS;
  const auto note = [&first](HWL_STATUS status) {
    if (first == HWL_SUCCESS && status != HwlStatus(kHwlResourceIsUnavailable)) first = status;
  };
  for (std::uint32_t q = 0; q < QueueCount(context, true); ++q) {
    if (scope.left_only && RunsAsSetUp(adapter, q, true)) continue;
    Lan40gTxQueue* record = &context->TxQueues[q];
    note(q == 0 && scope.new_transmit_ring ? SetupNewTransmitRing(adapter, record, q)
                                           : _HwlLan40gSetupTransmitQueue(adapter, record, q));
  }
  for (std::uint32_t q = 0; q < QueueCount(context, false); ++q) {
    if (scope.left_only && RunsAsSetUp(adapter, q, false)) continue;
    note(q == 0 && scope.new_receive_ring ? SetupNewReceiveRing(adapter, &context->RxQueues[q], q)
                                          : _HwlLan40gSetupReceiveQueue(adapter, q));
  }
  return first;
}

// ---- the current queue and the getters ---------------------------------------------------------

std::uint32_t _HwlLan40gGetTxQueueCount(HwlAdapter* adapter) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? context->TxQueueCount : 0;
}

std::uint32_t _HwlLan40gGetRxQueueCount(HwlAdapter* adapter) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? context->RxQueueCount : 0;
}

std::uint32_t _HwlLan40gGetCurrentTxQueue(HwlAdapter* adapter) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? context->CurrentTxQueue : 0;
}

std::uint32_t _HwlLan40gGetCurrentRxQueue(HwlAdapter* adapter) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? context->CurrentRxQueue : 0;
}

HWL_STATUS _HwlLan40gSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gTxQueue* record = Lan40gTxQueueRecord(adapter, q);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  context->CurrentTxQueue = q;
  if (record->ring == nullptr) {
    const HWL_STATUS status = _HwlLan40gAllocateTransmitResourcesPerQueue(adapter, -1, 0, q);
    if (status != HWL_SUCCESS) return status;
    // Any failure but a queue that would not stop the enable below tells.
    const HWL_STATUS set_up = SetupNewTransmitRing(adapter, record, q);
    if (set_up == HwlStatus(kHwlFailedToDisableTheQueue)) return set_up;
  }
  if (!_HwlLan40gIsQueueEnabled(adapter, q, 1)) return _HwlLan40gEnableQueue(adapter, q, true);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, q);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  context->CurrentRxQueue = q;
  if (record->ring == nullptr) {
    const HWL_STATUS status = _HwlLan40gAllocateReceiveResourcesPerQueue(adapter, -1, 0, q);
    if (status != HWL_SUCCESS) return status;
    const HWL_STATUS set_up = SetupNewReceiveRing(adapter, record, q);  // as for a transmit queue
    if (set_up == HwlStatus(kHwlFailedToDisableTheQueue)) return set_up;
  }
  if (!_HwlLan40gIsQueueEnabled(adapter, q, 0)) return _HwlLan40gEnableQueue(adapter, q, false);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetTxQueueInfo(HwlAdapter* adapter, void* info) {
  return _HwlLan40gGetTxQueueInfoOnQueue(adapter, _HwlLan40gGetCurrentTxQueue(adapter), info);
}

HWL_STATUS _HwlLan40gGetRxQueueInfo(HwlAdapter* adapter, void* info) {
  return _HwlLan40gGetRxQueueInfoOnQueue(adapter, _HwlLan40gGetCurrentRxQueue(adapter), info);
}

HWL_STATUS _HwlLan40gGetTxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t q, void* info) {
  const Lan40gTxQueue* record = Lan40gTxQueueRecord(adapter, q);
  if (record == nullptr || info == nullptr) return HWL_INVALID_PARAMETER;
  std::memcpy(info, record, sizeof(*record));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetRxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t q, void* info) {
  const Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, q);
  if (record == nullptr || info == nullptr) return HWL_INVALID_PARAMETER;
  std::memcpy(info, record, sizeof(*record));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  const Lan40gTxQueue* record = Lan40gTxQueueRecord(adapter, _HwlLan40gGetCurrentTxQueue(adapter));
  *count = record != nullptr && record->ring != nullptr ? record->descriptor_count : 0;
  return *count != 0 ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

HWL_STATUS _HwlLan40gGetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  const Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, _HwlLan40gGetCurrentRxQueue(adapter));
  *count = record != nullptr && record->ring != nullptr ? record->descriptor_count : 0;
  return *count != 0 ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

// ---- configuration -----------------------------------------------------------------------------

HWL_STATUS _HwlLan40gGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (adapter == nullptr || size == nullptr) return HWL_INVALID_PARAMETER;
  adapter->MaxPacketSize = Lan40gBufferBytes();
  *size = adapter->MaxPacketSize;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (type > kWideType) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = HWL_SUCCESS;
  const std::uint32_t queues = QueueCount(context, false);
  for (std::uint32_t q = 0; q < queues; ++q) {
    Lan40gRxQueue& record = context->RxQueues[q];
    if (record.descriptor_type == type) continue;
    const std::uint32_t was = record.descriptor_type;
    record.descriptor_type = type;
    HwlDebugPrint(kTraceQueues, "Setting descriptor type %d in queue %d\n", static_cast<int>(type),
                  static_cast<int>(q));
    if (record.ring == nullptr) continue;
    // A queue that would not stop keeps its ring as it was, and its type with it.
    if (_HwlLan40gSetupReceiveQueue(adapter, q) == HwlStatus(kHwlFailedToDisableTheQueue)) {
      record.descriptor_type = was;
      status = HwlStatus(kHwlFailedToDisableTheQueue);
    }
  }
  return queues != 0 ? status : HWL_INVALID_PARAMETER;
}

std::uint32_t _HwlLan40gGetRxDescriptorType(HwlAdapter* adapter) {
  const std::uint32_t q = _HwlLan40gGetCurrentRxQueue(adapter);
  const Lan40gRxQueue* record = Lan40gRxQueueRecord(adapter, q);
  const std::uint32_t type = record != nullptr ? record->descriptor_type : 0;
  HwlDebugPrint(kTraceQueues, "Getting RX descriptor type %d for queue %d\n", static_cast<int>(type),
                static_cast<int>(q));
  return type;
}

HWL_STATUS _HwlLan40gSetResourceCalculationMethod(HwlAdapter* adapter, std::uint8_t transmit, std::uint32_t method) {
  if (adapter == nullptr) return HWL_INVALID_PARAMETER;
  const char* side = transmit != 0 ? "transmit" : "receive";
  switch (method) {
    case kMethodDefault:
      HwlDebugPrint(kTraceQueues, "Setting %s resource calculation method to default\n", side);
      break;
    case kMethodDescriptorWriteback:
      HwlDebugPrint(kTraceQueues, "Setting %s resource calculation method to descriptor writeback\n", side);
      break;
    case kMethodHeadWriteback:
      if (transmit == 0) return HWL_INVALID_PARAMETER;
      HwlDebugPrint(kTraceQueues, "Setting %s resource calculation method to head writeback\n", side);
      break;
    default:
      return HWL_INVALID_PARAMETER;
  }
  (transmit != 0 ? adapter->TxResourceMethod : adapter->RxResourceMethod) = method;
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan40gGetSupportedResourceCalculationMethods(HwlAdapter*, std::uint8_t transmit) {
  return transmit != 0 ? kTxMethods : kRxMethods;
}

HWL_STATUS _HwlLan40gSetStoreBadPackets(HwlAdapter*, std::uint8_t) { return HWL_SUCCESS; }
