// The 10-gigabit module's queue rings: allocation and release of rings,
// head words and receive buffers, the programming of the per-queue ring
// registers, split receive, the transmit and receive defaults and the
// packet-buffer layouts.
#include <cstring>
#include <limits>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "hwl_wide_i.h"
#include "lan10g_context.h"
#include "lan10g_txrx_inverted.h"
#include "lan10g_i_polls.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_virt.h"
#include "lan10g_register_access.h"

namespace {

using namespace lan10g_access;

constexpr std::uint32_t kBufferLimit = 0x4000;
constexpr std::uint32_t kAlignment = 4096;  // rings and receive buffers
constexpr std::uint32_t kHeadWordAlignment = 16;

constexpr std::uint32_t kDefaultPoolBuffers = 64;
constexpr std::uint32_t kDefaultTxQueueZero = 32;
constexpr std::uint32_t kDefaultTxOtherQueues = 8;
constexpr std::uint32_t kDefaultRing = 64;
constexpr std::uint32_t kDefaultRxOtherQueues = 8;
// Larger counts would wrap the ring's byte count (16 bytes a descriptor)
// or the pool's record array.
constexpr std::uint32_t kMostDescriptors =
    (std::numeric_limits<std::uint32_t>::max() / LAN10G_DESCRIPTOR_BYTES) & ~7u;
constexpr std::uint32_t kMostPoolBuffers =
    std::numeric_limits<std::uint32_t>::max() / static_cast<std::uint32_t>(sizeof(HwlTransmitBuffer));

constexpr std::uint32_t kMacControl = 0x4240;  // HLREG0
constexpr std::uint32_t kMacControlDefaults = 0x404;
constexpr std::uint32_t kMaxFrame = 0x4268;  // MHADD, the size in bits 16-31
constexpr std::uint32_t kFilterControl = 0x5080;  // FCTRL
constexpr std::uint32_t kFilterDefaults = 0x702;
constexpr std::uint32_t kPoolOptions = 0xF000;  // VMOLR, one per pool
constexpr std::uint32_t kPools = 64;
constexpr std::uint32_t kPoolDefaults = 0x19000000;
constexpr std::uint32_t kTxBufferSize = 0xCC00;
constexpr std::uint32_t kRxBufferSize = 0x3C00;
constexpr std::uint32_t kBufferSizeField = 0xFFC00;
constexpr std::uint32_t kBufferCount = 8;

constexpr HWL_DEBUG_MASK kTraceQueues = LAN10G_TRACE_INIT;
constexpr HWL_DEBUG_MASK kTraceHeadWriteback = 0x8;

HWL_DEVICE_ADDRESS Address(const void* pointer) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(pointer); }

// The count rounded up to a multiple of 8; 0 for none or too many.
std::uint32_t RoundedCount(std::uint32_t count) {
  if (count == 0 || count > kMostDescriptors) return 0;
  return (count + 7) & ~7u;
}

bool IsDefault(std::int32_t count) { return count == -1 || count == 0; }

void ClearReceiveRecord(Lan10gRxQueue* record) {
  const std::uint32_t type = record->DescriptorType;  // a type chosen before stays chosen
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  record->DescriptorType = type;
}

void FreeReceiveRecord(HwlAdapter* adapter, Lan10gRxQueue* record) {
  HwlDebugPrint(kTraceQueues, "Freeing RX descriptors.\n");
  HwlFreeDeviceDmaMemory(adapter, Address(record->Ring), __FILE__, __LINE__);
  HwlDebugPrint(kTraceQueues, "Freeing RX buffers.\n");
  if (record->Buffers != nullptr) {
    for (std::uint32_t i = 0; i < record->BufferCount; ++i) {
      HwlFreeDeviceDmaMemory(adapter, Address(record->Buffers[i]), __FILE__, __LINE__);
    }
  }
  HwlFreeMemory(record->BufferPhysical, __FILE__, __LINE__);
  HwlFreeMemory(static_cast<void*>(record->Buffers), __FILE__, __LINE__);
  HwlFreeMemory(record->Shadow, __FILE__, __LINE__);
  // Nothing may index the freed arrays by a count left behind.
  ClearReceiveRecord(record);
}

HWL_STATUS ReceiveAllocationFailed(HwlAdapter* adapter, Lan10gRxQueue* record) {
  FreeReceiveRecord(adapter, record);
  return HwlStatus(kHwlResourceAllocationFailed);
}

bool AllocateReceiveRing(HwlAdapter* adapter, Lan10gRxQueue* record, std::uint32_t count) {
  const std::uint32_t rounded = RoundedCount(count);
  if (rounded == 0) {
    HwlDebugPrint(kTraceQueues, "RX descriptor count is zero - skipping allocation.\n");
    return false;
  }
  record->DescriptorCount = rounded;
  const std::uint32_t bytes = rounded * LAN10G_DESCRIPTOR_BYTES;
  record->Ring = reinterpret_cast<void*>(
      HwlAllocateDeviceDmaMemory(adapter, bytes, kAlignment, &record->RingPhysical, __FILE__, __LINE__));
  if (record->Ring == nullptr) return false;
  HwlDebugPrint(kTraceQueues, "RX descriptor ring at physical addr: 0x%08X'%08X\n", HwlHighWord(record->RingPhysical),
                HwlLowWord(record->RingPhysical));
  record->Shadow = static_cast<std::uint8_t*>(HwlAllocateMemory(bytes, __FILE__, __LINE__));
  if (record->Shadow == nullptr) return false;
  std::memset(record->Shadow, 0, bytes);
  return true;
}

bool AllocateReceiveBuffers(HwlAdapter* adapter, Lan10gRxQueue* record) {
  const std::uint32_t count = record->DescriptorCount;
  if (count == 0) {
    HwlDebugPrint(kTraceQueues, "RX buffers count is zero - skipping allocation.\n");
    return false;
  }
  record->BufferPhysical =
      static_cast<std::uint64_t*>(HwlAllocateMemory(count * sizeof(std::uint64_t), __FILE__, __LINE__));
  record->Buffers = static_cast<void**>(HwlAllocateMemory(count * sizeof(void*), __FILE__, __LINE__));
  if (record->BufferPhysical == nullptr || record->Buffers == nullptr) return false;
  std::memset(record->BufferPhysical, 0, count * sizeof(std::uint64_t));
  std::memset(static_cast<void*>(record->Buffers), 0, count * sizeof(void*));
  record->BufferCount = count;
  const std::uint32_t size = Lan10gBufferBytes();
  for (std::uint32_t i = 0; i < count; ++i) {
    const HWL_DEVICE_ADDRESS buffer =
        HwlAllocateDeviceDmaMemory(adapter, size, kAlignment, &record->BufferPhysical[i], __FILE__, __LINE__);
    if (buffer == 0) {
      HwlDebugPrint(kTraceQueues, "HwlLan10gAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      return false;
    }
    record->Buffers[i] = reinterpret_cast<void*>(buffer);
    (void)HwlFillMappedMemory(buffer, 0, size);  // answers its destination
  }
  return true;
}

// Writes the size field of the eight buffers of a packet buffer, each only
// when it differs; the registers' other bits stay.
void WriteBufferSizes(HwlAdapter* adapter, std::uint32_t base, const std::uint32_t (&sizes)[kBufferCount]) {
  for (std::uint32_t i = 0; i < kBufferCount; ++i) {
    const std::uint32_t offset = base + 4 * i;
    const std::uint32_t value = HwlReadRegister32(adapter, offset);
    const std::uint32_t wanted = sizes[i] & kBufferSizeField;
    if ((value & kBufferSizeField) != wanted) Write(adapter, offset, (value & ~kBufferSizeField) | wanted);
  }
}

// The sizes of a layout (0 one buffer, 1 eight, 2 four); false for another.
bool LayoutSizes(std::uint32_t layout, std::uint32_t total, std::uint32_t (&sizes)[kBufferCount]) {
  std::uint32_t used = 0;
  std::uint32_t each = 0;
  switch (layout) {
    case 0: used = 1; each = total; break;
    case 1: used = 8; each = total / 8; break;
    case 2: used = 4; each = total / 4; break;
    default: return false;
  }
  for (std::uint32_t i = 0; i < kBufferCount; ++i) sizes[i] = i < used ? each : 0;
  return true;
}

void TraceLayout(const char* side, std::uint32_t layout, std::uint32_t total) {
  if (layout == 0) {
    HwlDebugPrint(kTraceQueues, "Setting %s FIFO size to %dK\n", side, static_cast<int>(total / 1024));
  } else if (layout == 1) {
    HwlDebugPrint(kTraceQueues, "Setting %s FIFO size to 8 buffers of %dK\n", side, static_cast<int>(total / 8192));
  } else {
    HwlDebugPrint(kTraceQueues, "Setting %s FIFO size to 4 buffers of %dK\n", side, static_cast<int>(total / 4096));
  }
}

constexpr std::uint32_t kVfTxQueues = 0x2000;  // a VF's transmit queue registers, 64 bytes a queue

// A VF's split receive control is its own queue's, and its pool is its
// number among the parent's VFs, on the parent.
HWL_STATUS SetupVfSplitReceiveControl(HwlAdapter* adapter, std::uint32_t queue) {
  std::uint32_t size = Lan10gBufferBytes();
  if (size % 1024 != 0) size = 2048;
  const Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  const std::uint32_t type = record != nullptr ? record->DescriptorType : 0;
  const std::uint32_t offset = Lan10gRxRegister(queue, LAN10G_RING_SPLIT_CONTROL);
  constexpr std::uint32_t kFields = 0x3Fu | 0x3Fu << 8 | 0x1Fu << 22;  // size, header size, type and the bits above
  const std::uint32_t value = (HwlReadRegister32(adapter, offset) & ~kFields) | size / 1024 | type << 25;
  Write(adapter, offset, value);
  HwlDebugPrint(kTraceQueues, "Wrote 0x%08x to the VF SRRCTL%d\n", value, static_cast<int>(queue));
  const std::uint32_t pool = kPoolOptions + 4 * Lan10gVfNumber(adapter);
  const std::uint32_t options = HwlReadRegister32(adapter->ParentAdapter, pool) | kPoolDefaults;
  (void)HwlWriteMacRegister32(adapter->ParentAdapter, pool, options);  // register writes are not checked
  HwlDebugPrint(kTraceQueues, "Wrote 0x%08x to the VMOLR\n", options);
  return HWL_SUCCESS;
}

}  // namespace

Lan10gTxQueue* Lan10gTxQueueRecord(HwlAdapter* adapter, std::uint32_t queue) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr || context->TxQueues == nullptr || queue >= context->TxQueueCount) return nullptr;
  return &context->TxQueues[queue];
}

Lan10gRxQueue* Lan10gRxQueueRecord(HwlAdapter* adapter, std::uint32_t queue) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr || context->RxQueues == nullptr || queue >= context->RxQueueCount) return nullptr;
  return &context->RxQueues[queue];
}

HWL_STATUS Lan10gNoTxRecordStatus(HwlAdapter* adapter, std::uint32_t queue, HWL_STATUS bad_index) {
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  const bool missing = context != nullptr && context->TxQueues == nullptr && queue < context->TxQueueCount;
  return missing ? HwlStatus(kHwlResourceIsUnavailable) : bad_index;
}

HWL_STATUS Lan10gNoRxRecordStatus(HwlAdapter* adapter, std::uint32_t queue, HWL_STATUS bad_index) {
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  const bool missing = context != nullptr && context->RxQueues == nullptr && queue < context->RxQueueCount;
  return missing ? HwlStatus(kHwlResourceIsUnavailable) : bad_index;
}

Lan10gTxQueue* Lan10gProgrammedTxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  if (record == nullptr || record->Ring == nullptr || record->BufferIndex == nullptr || record->DescriptorCount == 0 ||
      record->TailRegister == 0) {
    return nullptr;
  }
  return record;
}

Lan10gRxQueue* Lan10gProgrammedRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (record == nullptr || record->Ring == nullptr || record->DescriptorCount == 0 || record->TailRegister == 0) {
    return nullptr;
  }
  return record;
}

std::uint32_t Lan10gBufferBytes() {
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  return largest < kBufferLimit ? largest : kBufferLimit;
}

// ---- allocation and release ----------------------------------------------------------------

HWL_STATUS HwlLan10gAllocateTransmitResources(HwlAdapter* adapter, std::int32_t count, std::uint32_t,
                                              Lan10gTxQueue* record) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t wanted = IsDefault(count) ? kDefaultRing : static_cast<std::uint32_t>(count);
  bool failed = false;
  if (record->Ring == nullptr) {
    HwlDebugPrint(kTraceQueues, "HwlLan10gAllocateTransmitResources: AllocationAmount is %d",
                  static_cast<std::int32_t>(wanted));
    const std::uint32_t rounded = RoundedCount(wanted);
    record->DescriptorCount = rounded;
    if (rounded == 0) {
      HwlDebugPrint(kTraceQueues, "TX descriptor count is zero - skipping allocation.\n");
      failed = true;
    } else {
      record->Ring = reinterpret_cast<void*>(HwlAllocateDeviceDmaMemory(
          adapter, rounded * LAN10G_DESCRIPTOR_BYTES, kAlignment, &record->RingPhysical, __FILE__, __LINE__));
      if (record->Ring != nullptr) {
        HwlDebugPrint(kTraceQueues, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                      HwlHighWord(record->RingPhysical), HwlLowWord(record->RingPhysical));
        record->BufferIndex =
            static_cast<std::int32_t*>(HwlAllocateMemory(rounded * sizeof(std::int32_t), __FILE__, __LINE__));
      }
      if (record->Ring == nullptr || record->BufferIndex == nullptr) {
        failed = true;
      } else {
        for (std::uint32_t i = 0; i < rounded; ++i) record->BufferIndex[i] = -1;
      }
    }
  }
  if (!failed && record->HeadWriteback == nullptr) {
    record->HeadWriteback = reinterpret_cast<std::uint32_t*>(HwlAllocateDeviceDmaMemory(
        adapter, sizeof(std::uint32_t), kHeadWordAlignment, &record->HeadWritebackPhysical, __FILE__, __LINE__));
    if (record->HeadWriteback == nullptr) {
      failed = true;
    } else {
      HwlDebugPrint(kTraceQueues, "TX head writeback at physical addr: 0x%08X'%08X\n",
                    HwlHighWord(record->HeadWritebackPhysical), HwlLowWord(record->HeadWritebackPhysical));
    }
  }
  if (failed) {
    (void)_HwlLan10gFreeTransmitQueue(adapter, record);  // always 0
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gTransmitResources(HwlAdapter* adapter, std::int32_t count, std::uint32_t ignored) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const bool defaults = IsDefault(count);
  const std::uint32_t wanted = static_cast<std::uint32_t>(count);
  // Refused before anything is taken: the byte counts would wrap.
  if (!defaults && (wanted > kMostDescriptors || wanted > kMostPoolBuffers)) {
    HwlDebugPrint(kTraceQueues, "TX descriptor count is too large - skipping allocation.\n");
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  const std::uint32_t queues = context->TxQueueCount;
  // Queues whose records the open could not keep get no rings, nor a pool.
  HWL_STATUS status = Lan10gNoTxRecordStatus(adapter, 0, HWL_SUCCESS);
  if (status != HWL_SUCCESS) return status;
  const HwlTransmitBufferPool& pool = adapter->TransmitBufferPool;
  if (pool.Records == nullptr || pool.Count == 0) {
    const std::uint32_t buffers = defaults ? (queues > kDefaultPoolBuffers ? queues : kDefaultPoolBuffers) : wanted;
    status = _HwlAllocateTransmitBuffers(adapter, buffers, Lan10gBufferBytes(), 0);
    if (status != HWL_SUCCESS && status != HwlStatus(kHwlResourceAllocationSucceededButAllocatedLessThanRequested)) {
      return status;
    }
  }
  if (context->TxQueues == nullptr) return status;
  for (std::uint32_t queue = 0; queue < queues; ++queue) {
    std::int32_t each = count;
    if (defaults) each = static_cast<std::int32_t>(queue == 0 ? kDefaultTxQueueZero : kDefaultTxOtherQueues);
    status = HwlLan10gAllocateTransmitResources(adapter, each, ignored, &context->TxQueues[queue]);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kTraceQueues,
                    "Error in _HwlLan10gTransmitResources: Cannot allocate so many queus stopped at Q %i\n",
                    static_cast<int>(queue));
      return status;
    }
  }
  return status;
}

HWL_STATUS HwlLan10gAllocateReceiveResources(HwlAdapter* adapter, std::int32_t count, std::uint32_t,
                                             std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t wanted = static_cast<std::uint32_t>(count);
  if (IsDefault(count)) wanted = queue == 0 ? kDefaultRing : kDefaultRxOtherQueues;
  if (record->Ring == nullptr && !AllocateReceiveRing(adapter, record, wanted)) {
    return ReceiveAllocationFailed(adapter, record);
  }
  if (record->Buffers == nullptr && !AllocateReceiveBuffers(adapter, record)) {
    return ReceiveAllocationFailed(adapter, record);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gAllocateReceiveQueueZero(HwlAdapter* adapter, std::int32_t count, std::uint32_t ignored) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Lan10gContext(adapter)->RxQueues == nullptr) return Lan10gNoRxRecordStatus(adapter, 0, HWL_SUCCESS);
  return HwlLan10gAllocateReceiveResources(adapter, count, ignored, 0);
}

HWL_STATUS _HwlLan10gAllocateReceiveResourcesPerQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                      std::uint32_t source) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (record == nullptr) return Lan10gNoRxRecordStatus(adapter, queue, HwlStatus(kHwlAdapterHandleIsInvalid));
  if (record->Ring != nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // The source is a caller's index too: one past the array is no record.
  Lan10gRxQueue* from = Lan10gRxQueueRecord(adapter, source);
  if (from == nullptr) return HWL_INVALID_PARAMETER;
  if (from != record) {
    std::memcpy(static_cast<void*>(record), from, sizeof(*record));
    ClearReceiveRecord(from);
  }
  // A record without a ring or buffers moves nothing a ring could use.
  bool usable = record->Ring != nullptr && record->Buffers != nullptr && record->BufferCount != 0;
  const std::uint32_t size = Lan10gBufferBytes();
  for (std::uint32_t i = 0; usable && i < record->BufferCount; ++i) {
    if (record->Buffers[i] == nullptr) {
      HwlDebugPrint(kTraceQueues, "HwlLan10gAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      usable = false;
      break;
    }
    (void)HwlFillMappedMemory(Address(record->Buffers[i]), 0, size);  // answers its destination
  }
  if (!usable) return ReceiveAllocationFailed(adapter, record);
  // The ring is there: only its queue's enable can fail.
  const HWL_STATUS programmed = _HwlLan10gSetupReceiveStructuresPerQueue(adapter, queue);
  Lan10gContext(adapter)->CurrentRxQueue = queue;
  return programmed;
}

HWL_STATUS _HwlLan10gFreeTransmitQueue(HwlAdapter* adapter, Lan10gTxQueue* record) {
  if (record == nullptr) return HWL_SUCCESS;
  HwlDebugPrint(kTraceQueues, "Freeing TX descriptors.\n");
  HwlFreeDeviceDmaMemory(adapter, Address(record->Ring), __FILE__, __LINE__);
  record->Ring = nullptr;
  record->RingPhysical = 0;
  HwlDebugPrint(kTraceQueues, "Freeing TX Head write-back memory.\n");
  HwlFreeDeviceDmaMemory(adapter, Address(record->HeadWriteback), __FILE__, __LINE__);
  record->HeadWriteback = nullptr;
  record->HeadWritebackPhysical = 0;
  HwlFreeMemory(record->BufferIndex, __FILE__, __LINE__);
  record->BufferIndex = nullptr;
  // Nothing may index the freed ring or array by a count left behind, nor
  // move a tail until a new ring is programmed.
  record->DescriptorCount = 0;
  record->NextToUse = 0;
  record->FreeCount = 0;
  record->HeadRegister = 0;
  record->TailRegister = 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gFreeTransmitResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context->TxQueues != nullptr) {
    for (std::uint32_t queue = 0; queue < context->TxQueueCount; ++queue) {
      (void)_HwlLan10gFreeTransmitQueue(adapter, &context->TxQueues[queue]);  // always 0
    }
  }
  return _HwlFreeTransmitBuffers(adapter);
}

HWL_STATUS _HwlLan10gFreeReceiveQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  FreeReceiveRecord(adapter, record);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gFreeReceiveResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context->RxQueues == nullptr) return HWL_SUCCESS;
  for (std::uint32_t queue = 0; queue < context->RxQueueCount; ++queue) {
    FreeReceiveRecord(adapter, &context->RxQueues[queue]);
  }
  return HWL_SUCCESS;
}

// ---- ring programming ----------------------------------------------------------------------

HWL_STATUS Lan10gEnableQueue(HwlAdapter* adapter, std::uint32_t control) {
  SetBits(adapter, control, LAN10G_QUEUE_ENABLE);
  // A queue already on reads so at once.
  const std::uint32_t polls = gLan10gModulePolls.VfQueueEnable;
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    if ((HwlReadRegister32(adapter, control) & LAN10G_QUEUE_ENABLE) != 0) return HWL_SUCCESS;
    HwlDelayMilliseconds(1);
  }
  HwlDebugPrint(kTraceQueues, "The queue enable at 0x%X did not read set within %d ms\n", control, polls);
  return HwlStatus(kHwlFailedToEnableTheQueue);
}

HWL_STATUS _HwlLan10gSetupReceiveStructuresPerQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  // No register may point the device at a ring that is not there.
  if (record == nullptr || record->Ring == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  record->TailRegister = Lan10gRxRegister(queue, LAN10G_RING_TAIL);
  record->HeadRegister = Lan10gRxRegister(queue, LAN10G_RING_HEAD);
  record->ReadyCount = 0;

  // A VF's descriptors carry the buffer in both address words whatever the type.
  const bool virtual_function = adapter->VirtualFunction != 0;
  const bool advanced = record->DescriptorType == 1 || virtual_function;
  const Lan10gRingForm form = Lan10gRingFormOf(adapter);
  for (std::uint32_t i = 0; i < record->DescriptorCount; ++i) {
    const std::uint64_t address =
        record->BufferPhysical != nullptr && i < record->BufferCount ? record->BufferPhysical[i] : 0;
    const std::uint32_t words[4] = {HwlLowWord(address), HwlHighWord(address), advanced ? HwlLowWord(address) : 0,
                                    advanced ? HwlHighWord(address) : 0};
    Lan10gWriteRingDescriptor(record->Ring, i, form, words);
    if (record->Shadow != nullptr) {
      std::memset(record->Shadow + i * LAN10G_DESCRIPTOR_BYTES, 0, LAN10G_DESCRIPTOR_BYTES);
    }
  }

  // A queue that never shows enabled is programmed all the same: it may
  // still come on, and its answer tells the caller it had not.
  const HWL_STATUS enabled = Lan10gEnableQueue(adapter, Lan10gRxRegister(queue, LAN10G_RING_CONTROL));
  (void)_HwlLan10gSetupSplitReceiveControl(adapter, queue);  // always 0
  Write(adapter, Lan10gRxRegister(queue, LAN10G_RING_BASE_LOW), HwlLowWord(record->RingPhysical));
  Write(adapter, Lan10gRxRegister(queue, LAN10G_RING_BASE_HIGH), HwlHighWord(record->RingPhysical));
  Write(adapter, Lan10gRxRegister(queue, LAN10G_RING_LENGTH), record->DescriptorCount * LAN10G_DESCRIPTOR_BYTES);
  Write(adapter, record->HeadRegister, 0);
  Write(adapter, record->TailRegister, record->DescriptorCount - 1);
  record->NextToClean = 0;
  return enabled;
}

HWL_STATUS _HwlLan10gSetupSplitReceiveControl(HwlAdapter* adapter, std::uint32_t queue) {
  if (adapter->VirtualFunction != 0) return SetupVfSplitReceiveControl(adapter, queue);
  SetBits(adapter, kFilterControl, kFilterDefaults);
  std::uint32_t size = Lan10gBufferBytes();
  if (size % 1024 != 0) size = 2048;
  const Lan10gRxQueue* record = Lan10gRxQueueRecord(adapter, queue);
  const std::uint32_t type = record != nullptr ? record->DescriptorType : 0;
  const std::uint32_t offset = Lan10gSplitControlRegister(queue);
  std::uint32_t value = HwlReadRegister32(adapter, offset);
  value = (value & ~0x3Fu) | (size / 1024);  // the size replaces the field
  value &= ~(0x3Fu << 8);
  value &= ~(0x3u << 25);
  value |= type << 25;
  Write(adapter, offset, value);
  HwlDebugPrint(kTraceQueues, "Wrote 0x%08x to the SRRCTL%d\n", value, static_cast<int>(queue));
  // Queues from 64 have no pool of their own: 0xF000 + 4 * queue would land
  // on the registers after the 64 pools' options.
  if (Lan10gIsVelnikOrLater(adapter->MacType) && queue < kPools) {
    const std::uint32_t pool = kPoolOptions + 4 * queue;
    const std::uint32_t options = HwlReadRegister32(adapter, pool) | kPoolDefaults;
    Write(adapter, pool, options);
    HwlDebugPrint(kTraceQueues, "Wrote 0x%08x to the VMOLR\n", options);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetupTransmitStructuresPerQueue(HwlAdapter* adapter, Lan10gTxQueue* record,
                                                     std::uint32_t queue) {
  if (record == nullptr || record->Ring == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t length = record->DescriptorCount * LAN10G_DESCRIPTOR_BYTES;
  (void)HwlFillMappedMemory(Address(record->Ring), 0, length);  // answers its destination
  record->NextToUse = 0;
  record->FreeCount = record->DescriptorCount;
  if (record->BufferIndex != nullptr) {
    for (std::uint32_t i = 0; i < record->DescriptorCount; ++i) record->BufferIndex[i] = -1;
  }
  // A VF's transmit queues sit in its own window.
  const bool virtual_function = adapter->VirtualFunction != 0;
  const auto reg = [&](std::uint32_t offset) {
    return virtual_function ? kVfTxQueues + 64 * queue + offset : Lan10gTxRegister(queue, offset);
  };
  Write(adapter, reg(LAN10G_RING_BASE_LOW), HwlLowWord(record->RingPhysical));
  Write(adapter, reg(LAN10G_RING_BASE_HIGH), HwlHighWord(record->RingPhysical));
  Write(adapter, reg(LAN10G_RING_LENGTH), length);
  record->HeadRegister = reg(LAN10G_RING_HEAD);
  record->TailRegister = reg(LAN10G_RING_TAIL);
  Write(adapter, record->HeadRegister, 0);
  Write(adapter, record->TailRegister, 0);
  if (adapter->TxResourceMethod == LAN10G_METHOD_HEAD_WRITEBACK && record->HeadWriteback != nullptr) {
    HwlDebugPrint(kTraceHeadWriteback, "Turning on head write-back feature.\n");
    // A word left from an earlier round would read as a head.
    (void)HwlFillMappedMemory(Address(record->HeadWriteback), 0, sizeof(std::uint32_t));  // answers its destination
    const std::uint32_t low = HwlLowWord(record->HeadWritebackPhysical) | 1;
    const std::uint32_t high = HwlHighWord(record->HeadWritebackPhysical);
    Write(adapter, reg(LAN10G_RING_HEAD_WRITEBACK_LOW), low);
    Write(adapter, reg(LAN10G_RING_HEAD_WRITEBACK_HIGH), high);
    if (virtual_function) {
      HwlDebugPrint(kTraceHeadWriteback, "Wrote 0x%08X'0x%08X to VFTDWBAH'VFTDWBAL \n", high, low);
    } else {
      HwlDebugPrint(kTraceHeadWriteback, "Wrote 0x%X'0x%X to TDWBAH'TDWBAL \n", high, low);
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetupTransmitAndReceiveStructures(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  HWL_STATUS status = HWL_SUCCESS;
  // A queue that did not come on is told once every ring is programmed.
  HWL_STATUS enabled = HWL_SUCCESS;
  if (context->RxQueues != nullptr) {
    const HWL_STATUS programmed = _HwlLan10gSetupReceiveStructuresPerQueue(adapter, 0);
    if (programmed == HwlStatus(kHwlFailedToEnableTheQueue)) {
      enabled = programmed;
    } else {
      status = programmed;
    }
  }
  if (context->TxQueues != nullptr) {
    for (std::uint32_t queue = 0; queue < context->TxQueueCount; ++queue) {
      const HWL_STATUS programmed =
          _HwlLan10gSetupTransmitStructuresPerQueue(adapter, &context->TxQueues[queue], queue);
      if (status == HWL_SUCCESS) status = programmed;
    }
  }
  return status != HWL_SUCCESS ? status : enabled;
}

HWL_STATUS HwlLan10gSetupTxDefaults(HwlAdapter* adapter) {
  SetBits(adapter, kMacControl, kMacControlDefaults);
  const std::uint32_t frame = ((Lan10gBufferBytes() + 4) << 16) | (HwlReadRegister32(adapter, kMaxFrame) & 0xFFFF);
  Write(adapter, kMaxFrame, frame);
  HwlDebugPrint(kTraceQueues, "Wrote 0x%08x to MHADD reg\n", frame);
  return HWL_SUCCESS;
}

HWL_STATUS HwlLan10gSetupRxDefaults(HwlAdapter* adapter) { return _HwlLan10gSetupSplitReceiveControl(adapter, 0); }

// ---- packet-buffer layouts -----------------------------------------------------------------

HWL_STATUS _HwlLan10gSetTxPacketBufferLayout(HwlAdapter* adapter, std::uint32_t layout) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t sizes[kBufferCount] = {};
  if (!LayoutSizes(layout, context->TxFifoSize, sizes)) return HWL_INVALID_PARAMETER;
  TraceLayout("TX", layout, context->TxFifoSize);
  WriteBufferSizes(adapter, kTxBufferSize, sizes);
  context->TxFifoMode = layout;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetRxPacketBufferLayout(HwlAdapter* adapter, std::uint32_t layout) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t sizes[kBufferCount] = {};
  if (LayoutSizes(layout, context->RxFifoSize, sizes)) {
    TraceLayout("RX", layout, context->RxFifoSize);
    WriteBufferSizes(adapter, kRxBufferSize, sizes);
  }
  context->RxFifoMode = layout;  // an unknown layout is kept and changes nothing
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10gGetTxPacketBufferLayout(HwlAdapter* adapter) {
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  return context != nullptr ? context->TxFifoMode : 0;
}

std::uint32_t _HwlLan10gGetRxPacketBufferLayout(HwlAdapter* adapter) {
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  return context != nullptr ? context->RxFifoMode : 0;
}
