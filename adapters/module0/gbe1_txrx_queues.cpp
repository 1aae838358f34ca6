// The gigabit module's transmit and receive queues: allocation and freeing
// of rings and buffers, the ring registers by MAC generation, receive
// control, queue selection and the small getters of the queue state.
#include <cstring>
#include <limits>

#include "gbe1_txrx_queues.h"
#include "gbe1_context.h"
#include "gbe1_i_link.h"
#include "gbe1_register_access.h"
#include "gbe1_txrx.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "hwl_wide_i.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kDescriptorBytes = 16;
constexpr std::uint32_t kBufferLimit = 0x4000;
constexpr std::uint32_t kRingAlignment = 4096;
constexpr std::uint32_t kRxBufferAlignment = 256;
constexpr std::uint32_t kHeadWordAlignment = 16;

constexpr std::uint32_t kDefaultPoolBuffers = 64;
constexpr std::uint32_t kDefaultTxQueueZero = 32;
constexpr std::uint32_t kDefaultTxOtherQueues = 8;
constexpr std::uint32_t kDefaultRing = 64;
constexpr std::uint32_t kDefaultRxOtherQueues = 16;
// Larger requests would wrap the byte counts of the rings (16 bytes a
// descriptor) and of the pool's record array.
constexpr std::uint32_t kMostDescriptors = (std::numeric_limits<std::uint32_t>::max() / kDescriptorBytes) & ~7U;
constexpr std::uint32_t kMostPoolBuffers =
    std::numeric_limits<std::uint32_t>::max() / static_cast<std::uint32_t>(sizeof(HwlTransmitBuffer));

constexpr std::uint32_t kReceiveControl = 0x0100;
constexpr std::uint32_t kTransmitControl = 0x0400;
constexpr std::uint32_t kTransmitTiming = 0x0410;
constexpr std::uint32_t kKelbinTxHead = 0x0430;
constexpr std::uint32_t kKelbinTxTail = 0x0438;
constexpr std::uint32_t kReceiveTypeRegister = 0x5008;
constexpr std::uint32_t kReceiveTypeBit = 0x8000;
constexpr std::uint32_t kPoolControl = 0x5818;
constexpr std::uint32_t kVmolr = 0x5AD0;
constexpr std::uint32_t kVmolrDefaults = 0x59010000;  // a VF queue's pool defaults
constexpr std::uint32_t kKelbinSecondRing[] = {0x2900, 0x2904, 0x2908, 0x2910, 0x2918};

// Offsets within a queue's register block.
constexpr std::uint32_t kBaseLow = 0x00;
constexpr std::uint32_t kBaseHigh = 0x04;
constexpr std::uint32_t kLength = 0x08;
constexpr std::uint32_t kSplitControl = 0x0C;  // SRRCTL
constexpr std::uint32_t kHead = 0x10;
constexpr std::uint32_t kTail = 0x18;
constexpr std::uint32_t kQueueControl = 0x28;
constexpr std::uint32_t kHeadWritebackLow = 0x38;   // TDWBAL
constexpr std::uint32_t kHeadWritebackHigh = 0x3C;  // TDWBAH
constexpr std::uint32_t kPerQueueTransmit = 0x40;   // generation 2, queues 0-3
constexpr std::uint32_t kQueueEnable = 1U << 25;
constexpr std::uint32_t kPerQueueEnable = 1U << 10;

constexpr std::uint32_t kMethodHeadWriteback = 4;

constexpr HWL_DEBUG_MASK kTraceQueues = GBE1_TRACE_START;
constexpr HWL_DEBUG_MASK kTraceDescriptors = 0x20;
constexpr HWL_DEBUG_MASK kTraceSplitControl = 0x100800;
constexpr HWL_DEBUG_MASK kTraceHeadWriteback = 0x8;
constexpr HWL_DEBUG_MASK kTraceMethod = 0x18;

std::uint32_t RxRegister(std::uint32_t queue, std::uint32_t offset) {
  return queue < 4 ? 0x2800 + 0x100 * queue + offset : 0xC000 + 0x40 * queue + offset;
}
std::uint32_t TxRegister(std::uint32_t queue, std::uint32_t offset) {
  return queue < 4 ? 0x3800 + 0x100 * queue + offset : 0xE000 + 0x40 * queue + offset;
}

// A failed read answers 0: the set-up writes on regardless, as the
// hardware's reset values are what it builds on.
std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;
  return value;
}
void SetBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits) {
  WriteMac(adapter, offset, Read(adapter, offset) | bits);
}
void ClearBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits) {
  WriteMac(adapter, offset, Read(adapter, offset) & ~bits);
}

std::uint32_t BufferSize() {
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  return largest < kBufferLimit ? largest : kBufferLimit;
}

std::uint32_t Generation(const HwlAdapter* adapter) { return Gbe1Generation(Gbe1MacCode(adapter)); }
bool IsVirtual(const HwlAdapter* adapter) { return adapter->VirtualFunction != 0; }

// The request rounded up to a multiple of 8; 0 for nothing or too much.
std::uint32_t RoundedCount(std::uint32_t request) {
  if (request == 0 || request > kMostDescriptors) return 0;
  return (request + 7) & ~7U;
}

HWL_DEVICE_ADDRESS Address(const void* pointer) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(pointer); }

Gbe1TxQueue* TxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->tx_queues == nullptr || queue >= context->tx_queue_count) return nullptr;
  return &context->tx_queues[queue];
}
Gbe1RxQueue* RxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->rx_queues == nullptr || queue >= context->rx_queue_count) return nullptr;
  return &context->rx_queues[queue];
}

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Gbe1Context(adapter) != nullptr;
}

void FreeReceiveQueue(HwlAdapter* adapter, Gbe1RxQueue* queue) {
  HwlDebugPrint(kTraceQueues, "Freeing RX descriptors.\n");
  HwlFreeDeviceDmaMemory(adapter, Address(queue->ring), __FILE__, __LINE__);
  queue->ring = nullptr;
  queue->ring_physical = 0;
  HwlDebugPrint(kTraceQueues, "Freeing RX buffers.\n");
  if (queue->buffer != nullptr) {
    for (std::uint32_t i = 0; i < queue->buffer_count; ++i) {
      HwlFreeDeviceDmaMemory(adapter, Address(queue->buffer[i]), __FILE__, __LINE__);
      queue->buffer[i] = nullptr;
      if (queue->buffer_physical != nullptr) queue->buffer_physical[i] = 0;
    }
  }
  HwlFreeMemory(queue->buffer_physical, __FILE__, __LINE__);
  HwlFreeMemory(static_cast<void*>(queue->buffer), __FILE__, __LINE__);
  queue->buffer_physical = nullptr;
  queue->buffer = nullptr;
  HwlFreeMemory(queue->descriptor_shadow, __FILE__, __LINE__);
  queue->descriptor_shadow = nullptr;
  queue->buffer_count = 0;
  // Nothing may index the freed arrays by a stale count.
  queue->descriptor_count = 0;
  queue->next_descriptor = 0;
}

HWL_STATUS AllocationFailed(HwlAdapter* adapter, Gbe1RxQueue* queue) {
  FreeReceiveQueue(adapter, queue);
  return HwlStatus(kHwlResourceAllocationFailed);
}

// The ring and the shadow of a receive queue without a ring.
bool AllocateReceiveRing(HwlAdapter* adapter, Gbe1RxQueue* queue, std::uint32_t request) {
  const std::uint32_t count = RoundedCount(request);
  if (count == 0) {
    HwlDebugPrint(kTraceQueues, "RX descriptor count is zero - skipping allocation.\n");
    return false;
  }
  queue->descriptor_count = count;
  const std::uint32_t bytes = count * kDescriptorBytes;
  queue->ring = reinterpret_cast<void*>(
      HwlAllocateDeviceDmaMemory(adapter, bytes, kRingAlignment, &queue->ring_physical, __FILE__, __LINE__));
  if (queue->ring == nullptr) return false;
  HwlDebugPrint(kTraceQueues, "RX descriptor ring at physical addr: 0x%08X'%08X\n", HwlHighWord(queue->ring_physical),
                HwlLowWord(queue->ring_physical));
  queue->descriptor_shadow = static_cast<std::uint8_t*>(HwlAllocateMemory(bytes, __FILE__, __LINE__));
  if (queue->descriptor_shadow == nullptr) return false;
  std::memset(queue->descriptor_shadow, 0, bytes);
  return true;
}

// One zero-filled buffer per descriptor.
bool AllocateReceiveBuffers(HwlAdapter* adapter, Gbe1RxQueue* queue) {
  const std::uint32_t count = queue->descriptor_count;
  if (count != 0) {
    queue->buffer_physical =
        static_cast<std::uint64_t*>(HwlAllocateMemory(count * sizeof(std::uint64_t), __FILE__, __LINE__));
    queue->buffer = static_cast<void**>(HwlAllocateMemory(count * sizeof(void*), __FILE__, __LINE__));
  }
  if (count == 0 || queue->buffer_physical == nullptr || queue->buffer == nullptr) {
    HwlDebugPrint(kTraceQueues, "RX buffers count is zero - skipping allocation.\n");
    return false;
  }
  std::memset(queue->buffer_physical, 0, count * sizeof(std::uint64_t));
  std::memset(static_cast<void*>(queue->buffer), 0, count * sizeof(void*));
  queue->buffer_count = count;
  const std::uint32_t size = BufferSize();
  for (std::uint32_t i = 0; i < count; ++i) {
    const HWL_DEVICE_ADDRESS buffer =
        HwlAllocateDeviceDmaMemory(adapter, size, kRxBufferAlignment, &queue->buffer_physical[i], __FILE__, __LINE__);
    if (buffer == 0) {
      HwlDebugPrint(kTraceQueues, "HwlGbe1AllocateReceiveResources: Rx Buffer Alloc Failed\n");
      return false;
    }
    queue->buffer[i] = reinterpret_cast<void*>(buffer);
    (void)HwlFillMappedMemory(buffer, 0, size);  // answers its destination
  }
  return true;
}

void EnableTransmitQueue(HwlAdapter* adapter, std::uint32_t queue) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t generation = Gbe1Generation(code);
  if (generation >= 3) {
    SetBits(adapter, TxRegister(queue, kQueueControl), kQueueEnable);
  } else if (generation == 2 && queue < 4) {
    const std::uint32_t offset = TxRegister(queue, kPerQueueTransmit);
    std::uint32_t value = Read(adapter, offset);
    if (code == GBE1_CODE_BALTREELAN_2) value &= ~(kPerQueueEnable | 0x3U);
    value |= kPerQueueEnable;
    if (code == GBE1_CODE_BALTREELAN_2) value |= 0x1;
    WriteMac(adapter, offset, value);
  }
}

void SetReceiveTypeBit(HwlAdapter* adapter, std::uint32_t type) {
  if (type == 1) {
    SetBits(adapter, kReceiveTypeRegister, kReceiveTypeBit);
  } else {
    ClearBits(adapter, kReceiveTypeRegister, kReceiveTypeBit);
  }
}

// Bits 0-6 of a split receive control: the packet buffer in kilobytes,
// replacing what the register held so that the device never takes a
// buffer for larger than it is.
std::uint32_t SplitControl(std::uint32_t value, std::uint32_t size, std::uint32_t type) {
  if (size > 0x800) value = (value & ~0x7FU) | ((size / 1024) & 0x7F);
  value &= ~(0x3FU << 8);
  value &= ~(0x3U << 25);
  value |= (type & 0x3) << 25;
  return value | 0x80000000U;
}

}  // namespace

// ---- allocation and freeing -------------------------------------------------------------------------

HWL_STATUS HwlGbe1AllocateTransmitResources(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t,
                                            Gbe1TxQueue* queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (queue == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t request =
      descriptors == 0 || descriptors == -1 ? kDefaultRing : static_cast<std::uint32_t>(descriptors);
  bool failed = false;
  if (queue->ring == nullptr) {
    HwlDebugPrint(kTraceQueues, "HwlGbe1AllocateTransmitResources: AllocationAmount is %d",
                  static_cast<std::int32_t>(request));
    const std::uint32_t count = RoundedCount(request);
    queue->descriptor_count = count;
    if (count == 0) {
      HwlDebugPrint(kTraceQueues, "TX descriptor count is zero - skipping allocation.\n");
      failed = true;
    } else {
      queue->ring = reinterpret_cast<void*>(HwlAllocateDeviceDmaMemory(adapter, count * kDescriptorBytes,
                                                                       kRingAlignment, &queue->ring_physical,
                                                                       __FILE__, __LINE__));
      if (queue->ring != nullptr) {
        HwlDebugPrint(kTraceQueues, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                      HwlHighWord(queue->ring_physical), HwlLowWord(queue->ring_physical));
        queue->buffer_index =
            static_cast<std::int32_t*>(HwlAllocateMemory(count * sizeof(std::int32_t), __FILE__, __LINE__));
      }
      if (queue->ring == nullptr || queue->buffer_index == nullptr) {
        failed = true;
      } else {
        for (std::uint32_t i = 0; i < count; ++i) queue->buffer_index[i] = -1;
      }
    }
  }
  if (!failed && Generation(adapter) >= 3 && queue->head_writeback == nullptr) {
    queue->head_writeback = reinterpret_cast<std::uint32_t*>(HwlAllocateDeviceDmaMemory(
        adapter, sizeof(std::uint32_t), kHeadWordAlignment, &queue->head_writeback_physical, __FILE__, __LINE__));
    if (queue->head_writeback == nullptr) {
      failed = true;
    } else {
      HwlDebugPrint(kTraceQueues, "TX head writeback at physical addr: 0x%08X'%08X\n",
                    HwlHighWord(queue->head_writeback_physical), HwlLowWord(queue->head_writeback_physical));
    }
  }
  if (failed) {
    (void)_HwlGbe1FreeTransmitQueue(adapter, queue);  // always 0
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1AllocateTransmitQueues(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t ignored) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const bool defaults = descriptors == 0 || descriptors == -1;
  const std::uint32_t request = static_cast<std::uint32_t>(descriptors);
  // Refused before anything is taken: the byte counts would wrap.
  if (!defaults && (request > kMostDescriptors || request > kMostPoolBuffers)) {
    HwlDebugPrint(kTraceQueues, "TX descriptor count is too large - skipping allocation.\n");
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  HWL_STATUS status = HWL_SUCCESS;
  if (adapter->TransmitBufferPool.Records == nullptr || adapter->TransmitBufferPool.Count == 0) {
    status = _HwlAllocateTransmitBuffers(adapter, defaults ? kDefaultPoolBuffers : request, BufferSize(), 0);
    if (status != HWL_SUCCESS && status != HwlStatus(kHwlResourceAllocationSucceededButAllocatedLessThanRequested)) {
      return status;
    }
  }
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->tx_queues == nullptr) return status;
  for (std::uint32_t queue = 0; queue < context->tx_queue_count; ++queue) {
    std::int32_t count = descriptors;
    if (defaults) count = static_cast<std::int32_t>(queue == 0 ? kDefaultTxQueueZero : kDefaultTxOtherQueues);
    status = HwlGbe1AllocateTransmitResources(adapter, count, ignored, &context->tx_queues[queue]);
  }
  return status;
}

HWL_STATUS HwlGbe1AllocateReceiveResources(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t,
                                           std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Gbe1RxQueue* record = RxQueue(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t request = static_cast<std::uint32_t>(descriptors);
  if (descriptors == 0 || descriptors == -1) request = queue == 0 ? kDefaultRing : kDefaultRxOtherQueues;
  if (record->ring == nullptr && !AllocateReceiveRing(adapter, record, request)) {
    return AllocationFailed(adapter, record);
  }
  if (record->buffer == nullptr && !AllocateReceiveBuffers(adapter, record)) return AllocationFailed(adapter, record);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1AllocateReceiveQueueZero(HwlAdapter* adapter, std::int32_t descriptors, std::uint32_t ignored) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Gbe1Context(adapter)->rx_queues == nullptr) return HWL_SUCCESS;
  return HwlGbe1AllocateReceiveResources(adapter, descriptors, ignored, 0);
}

HWL_STATUS _HwlGbe1FreeTransmitQueue(HwlAdapter* adapter, Gbe1TxQueue* queue) {
  if (queue == nullptr) return HWL_SUCCESS;
  HwlDebugPrint(kTraceQueues, "Freeing TX descriptors.\n");
  HwlFreeDeviceDmaMemory(adapter, Address(queue->ring), __FILE__, __LINE__);
  queue->ring = nullptr;
  queue->ring_physical = 0;
  HwlDebugPrint(kTraceQueues, "Freeing TX Head write-back memory.\n");
  HwlFreeDeviceDmaMemory(adapter, Address(queue->head_writeback), __FILE__, __LINE__);
  queue->head_writeback = nullptr;
  queue->head_writeback_physical = 0;
  HwlFreeMemory(queue->buffer_index, __FILE__, __LINE__);
  queue->buffer_index = nullptr;
  // Nothing may index the freed array by a stale count.
  queue->descriptor_count = 0;
  queue->next_descriptor = 0;
  queue->free_descriptors = 0;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1FreeTransmitResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->tx_queues != nullptr) {
    for (std::uint32_t queue = 0; queue < context->tx_queue_count; ++queue) {
      (void)_HwlGbe1FreeTransmitQueue(adapter, &context->tx_queues[queue]);  // always 0
    }
  }
  return _HwlFreeTransmitBuffers(adapter);
}

HWL_STATUS HwlGbe1FreeReceiveResourcesPerQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Gbe1RxQueue* record = RxQueue(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  FreeReceiveQueue(adapter, record);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1FreeReceiveResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->rx_queues == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t queue = 0; queue < context->rx_queue_count; ++queue) {
    status = HwlGbe1FreeReceiveResourcesPerQueue(adapter, queue);
  }
  return status;
}

// ---- ring programming ---------------------------------------------------------------------------------

void _HwlGbe1SetupReceiveStructuresPerQueue(HwlAdapter* adapter, Gbe1RxQueue* record, std::uint32_t queue) {
  if (record == nullptr || record->ring == nullptr) return;
  HwlDebugPrint(kTraceQueues, "_HwlGbe1SetupReceiveStructuresPerQueue: Queue Number is %d\n", queue);
  HwlDebugPrint(kTraceQueues, "_HwlGbe1SetupReceiveStructuresPerQueue: RxControl is %p\n",
                static_cast<void*>(record));
  HwlDebugPrint(kTraceQueues, "_HwlGbe1SetupReceiveStructuresPerQueue: Desc Type is %d\n", record->descriptor_type);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t generation = Gbe1Generation(code);
  const bool virtual_function = IsVirtual(adapter);
  record->head_register = RxRegister(queue, kHead);
  record->tail_register = RxRegister(queue, kTail);
  record->next_descriptor = 0;

  const bool header_too = generation >= 3 && record->descriptor_type == 1;
  for (std::uint32_t i = 0; i < record->descriptor_count; ++i) {
    const std::uint64_t address = record->buffer != nullptr && i < record->buffer_count ? record->buffer_physical[i] : 0;
    const std::uint32_t words[4] = {HwlLowWord(address), HwlHighWord(address), header_too ? HwlLowWord(address) : 0,
                                    header_too ? HwlHighWord(address) : 0};
    HwlDebugPrint(kTraceDescriptors, "Setup: setting desc %d buffer address to 0x%08x'%08x\n", i, HwlHighWord(address),
                  HwlLowWord(address));
    _HwlWriteDescriptor(Address(record->ring) + i * kDescriptorBytes, words, record->descriptor_type, 0);
    if (record->descriptor_shadow != nullptr) {
      std::memset(record->descriptor_shadow + i * kDescriptorBytes, 0, kDescriptorBytes);
    }
  }

  const std::uint32_t length = record->descriptor_count * kDescriptorBytes;
  const std::uint32_t last = record->descriptor_count - 1;
  auto write_base = [&] {
    WriteMac(adapter, RxRegister(queue, kBaseLow), HwlLowWord(record->ring_physical));
    WriteMac(adapter, RxRegister(queue, kBaseHigh), HwlHighWord(record->ring_physical));
    WriteMac(adapter, RxRegister(queue, kLength), length);
  };
  auto set_receive_enable_bit = [&] {
    const std::uint32_t control = Read(adapter, kReceiveControl);
    if ((control & 0x2) == 0) WriteMac(adapter, kReceiveControl, control | 0x2);
  };
  switch (generation) {
    case 1:
      write_base();
      WriteMac(adapter, record->head_register, 0);
      if (!virtual_function) WriteMac(adapter, record->tail_register, last);
      if (code == GBE1_CODE_KELBIN) {
        for (const std::uint32_t offset : kKelbinSecondRing) WriteMac(adapter, offset, 0);
      }
      break;
    case 2:
      SetReceiveTypeBit(adapter, HwlGbe1GetRxDescriptorType(adapter));
      ClearBits(adapter, kReceiveControl, 0xC00);
      (void)_HwlGbe1SetupReceiveControl(adapter, queue);  // answers 0 off a virtual function
      write_base();
      WriteMac(adapter, record->head_register, 0);
      if (!virtual_function) WriteMac(adapter, record->tail_register, last);
      break;
    case 3:
      if (!virtual_function) {
        set_receive_enable_bit();
        if (!HwlGbe1IsQueueEnabled(adapter, queue, 0)) SetBits(adapter, RxRegister(queue, kQueueControl), kQueueEnable);
      }
      (void)_HwlGbe1SetupReceiveControl(adapter, queue);  // answers 0 off a virtual function
      write_base();
      WriteMac(adapter, record->head_register, 0);
      if (!virtual_function) WriteMac(adapter, record->tail_register, last);
      break;
    default:
      write_base();
      if (!HwlGbe1IsQueueEnabled(adapter, queue, 0)) SetBits(adapter, RxRegister(queue, kQueueControl), kQueueEnable);
      (void)_HwlGbe1SetupReceiveControl(adapter, queue);  // answers 0 off a virtual function
      set_receive_enable_bit();
      WriteMac(adapter, record->head_register, 0);
      WriteMac(adapter, record->tail_register, last);
      break;
  }
  record->next_descriptor = 0;
}

// A VF's receive queue: its split control and pool defaults.
HWL_STATUS _HwlGbe1VirtSetupReceiveQueue(HwlAdapter* adapter, std::uint32_t queue) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const std::uint32_t type =
      context->rx_queues != nullptr && queue < context->rx_queue_count ? context->rx_queues[queue].descriptor_type : 0;
  const std::uint32_t size = BufferSize();
  const std::uint32_t split = RxRegister(queue, kSplitControl);
  std::uint32_t value = Read(adapter, split);
  // The size field is replaced, not ORed into what the register held.
  if (size > 2048) value = (value & ~0x7FU) | ((size >> 10) & 0x7F);
  value &= ~(0x3FU << 8);
  value &= ~(0x3U << 25);
  value |= (type & 0x3) << 25 | 0x80000000U;
  WriteMac(adapter, split, value);
  HwlDebugPrint(kTraceSplitControl, "Wrote 0x%08x to the SRRCTL%d\n", value, queue);
  const std::uint32_t offset = kVmolr + 4 * queue;
  const std::uint32_t pool = Read(adapter, offset) | kVmolrDefaults;
  WriteMac(adapter, offset, pool);
  HwlDebugPrint(GBE1_TRACE_START, "Wrote 0x%08x to the VMOLR\n", pool);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupReceiveControl(HwlAdapter* adapter, std::uint32_t queue) {
  if (IsVirtual(adapter)) return _HwlGbe1VirtSetupReceiveQueue(adapter, queue);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t generation = Gbe1Generation(code);
  const std::uint32_t size = BufferSize();

  std::uint32_t control = Read(adapter, kReceiveControl) | 0x04000020;
  if (generation <= 2 || size < 0x1000) {
    control &= ~0x02030000U;
    switch (size) {
      case 16384: control |= 0x02010000; break;
      case 8192: control |= 0x02020000; break;
      case 4096: control |= 0x02030000; break;
      case 2048: break;
      case 1024: control |= 0x10000; break;
      case 512: control |= 0x20000; break;
      default: control |= 0x30000; break;
    }
  }
  WriteMac(adapter, kReceiveControl, control);

  if (Gbe1IsCalbrinOrLater(code)) {
    const std::uint32_t offset = kVmolr + 4 * queue;
    const std::uint32_t value = Read(adapter, offset) | 0x59010000;
    WriteMac(adapter, offset, value);
    HwlDebugPrint(kTraceQueues, "Wrote 0x%08x to the VMOLR\n", value);
  }
  if (generation == 2) {
    const std::uint32_t value = Read(adapter, kReceiveControl) & ~0xC00U;
    WriteMac(adapter, kReceiveControl, value);
    HwlDebugPrint(kTraceQueues, "Wrote 0x%08x to the RCTL\n", value);
    SetReceiveTypeBit(adapter, HwlGbe1GetRxDescriptorType(adapter));
  }
  if (generation >= 3) {
    const Gbe1RxQueue* record = RxQueue(adapter, queue);
    const std::uint32_t type = record != nullptr ? record->descriptor_type : 0;
    const std::uint32_t offset = RxRegister(queue, kSplitControl);
    const std::uint32_t value = SplitControl(Read(adapter, offset), size, type);
    WriteMac(adapter, offset, value);
    HwlDebugPrint(kTraceSplitControl, "Wrote 0x%08x to the SRRCTL%d\n", value, queue);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupReceiveDefaults(HwlAdapter* adapter) { return _HwlGbe1SetupReceiveControl(adapter, 0); }

void _HwlGbe1SetupTransmitStructuresPerQueue(HwlAdapter* adapter, Gbe1TxQueue* record, std::uint32_t queue) {
  if (record == nullptr || record->ring == nullptr) return;
  const std::uint32_t length = record->descriptor_count * kDescriptorBytes;
  (void)HwlFillMappedMemory(Address(record->ring), 0, length);  // answers its destination
  record->next_descriptor = 0;
  record->free_descriptors = record->descriptor_count;
  if (record->buffer_index != nullptr) {
    for (std::uint32_t i = 0; i < record->descriptor_count; ++i) record->buffer_index[i] = -1;
  }
  WriteMac(adapter, TxRegister(queue, kBaseLow), HwlLowWord(record->ring_physical));
  WriteMac(adapter, TxRegister(queue, kBaseHigh), HwlHighWord(record->ring_physical));
  WriteMac(adapter, TxRegister(queue, kLength), length);
  const bool kelbin = Gbe1MacCode(adapter) == GBE1_CODE_KELBIN;
  record->head_register = kelbin ? kKelbinTxHead : TxRegister(queue, kHead);
  record->tail_register = kelbin ? kKelbinTxTail : TxRegister(queue, kTail);
  WriteMac(adapter, record->head_register, 0);
  WriteMac(adapter, record->tail_register, 0);
  if (Generation(adapter) >= 3 && adapter->TxResourceMethod == kMethodHeadWriteback &&
      record->head_writeback != nullptr) {
    HwlDebugPrint(kTraceHeadWriteback, "Turning on head write-back feature.\n");
    const std::uint32_t low = HwlLowWord(record->head_writeback_physical) | 1;
    const std::uint32_t high = HwlHighWord(record->head_writeback_physical);
    WriteMac(adapter, TxRegister(queue, kHeadWritebackLow), low);
    WriteMac(adapter, TxRegister(queue, kHeadWritebackHigh), high);
    HwlDebugPrint(kTraceHeadWriteback, "Wrote 0x%X to TDWBAL\n", low);
    HwlDebugPrint(kTraceHeadWriteback, "Wrote 0x%X to TDWBAH\n", high);
    (void)HwlFillMappedMemory(Address(record->head_writeback), 0, sizeof(std::uint32_t));  // answers its destination
  }
}

HWL_STATUS _HwlGbe1SetupTransmitAndReceiveStructures(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->rx_queues != nullptr) {
    for (std::uint32_t queue = 0; queue < context->rx_queue_count; ++queue) {
      _HwlGbe1SetupReceiveStructuresPerQueue(adapter, &context->rx_queues[queue], queue);
    }
  }
  if (context->tx_queues != nullptr) {
    for (std::uint32_t queue = 0; queue < context->tx_queue_count; ++queue) {
      _HwlGbe1SetupTransmitStructuresPerQueue(adapter, &context->tx_queues[queue], queue);
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupTransmitDefaults(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  std::uint32_t control = Read(adapter, kTransmitControl) | 0x3F0F8;
  if (Gbe1IsBaltreelan(code)) control |= 0x10000000;
  WriteMac(adapter, kTransmitControl, control);
  std::uint32_t timing = 0x00602009;
  if (code < GBE1_CODE_PLIMSBY) {
    timing = 0x00A0080A;
  } else if (HwlGbe1GetMediaType(adapter) == 0) {
    timing = 0x00602008;
  }
  WriteMac(adapter, kTransmitTiming, timing);
  return HWL_SUCCESS;
}

// ---- selection and state ------------------------------------------------------------------------------

HWL_STATUS HwlGbe1SetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  Gbe1TxQueue* record = TxQueue(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  context->current_tx_queue = queue;
  HWL_STATUS status = HWL_SUCCESS;
  if (context->tx_queue_count > 1 && record->ring == nullptr) {
    status = _HwlGbe1AllocateTransmitQueues(adapter, 0, 0);
    if (status != HWL_SUCCESS) return status;  // nothing to enable without a ring
    _HwlGbe1SetupTransmitStructuresPerQueue(adapter, record, queue);
  }
  EnableTransmitQueue(adapter, queue);
  return status;
}

HWL_STATUS HwlGbe1SetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  Gbe1RxQueue* record = RxQueue(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  context->current_rx_queue = queue;
  if (context->rx_queue_count == 1 || record->ring != nullptr) return HWL_SUCCESS;
  const HWL_STATUS status = HwlGbe1AllocateReceiveResources(adapter, 0, 0, queue);
  if (status == HWL_SUCCESS) _HwlGbe1SetupReceiveStructuresPerQueue(adapter, record, queue);
  return status;
}

std::uint32_t HwlGbe1GetCurrentTxQueue(HwlAdapter* adapter) {
  return IsValid(adapter) ? Gbe1Context(adapter)->current_tx_queue : 0;
}
std::uint32_t HwlGbe1GetCurrentRxQueue(HwlAdapter* adapter) {
  return IsValid(adapter) ? Gbe1Context(adapter)->current_rx_queue : 0;
}
std::uint32_t HwlGbe1GetTxQueueCount(HwlAdapter* adapter) {
  return IsValid(adapter) ? Gbe1Context(adapter)->tx_queue_count : 0;
}
std::uint32_t HwlGbe1GetRxQueueCount(HwlAdapter* adapter) {
  return IsValid(adapter) ? Gbe1Context(adapter)->rx_queue_count : 0;
}

bool HwlGbe1IsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit) {
  if (!IsValid(adapter)) return false;
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  // A queue the adapter does not have is not enabled, and its registers
  // would lie elsewhere in the map.
  if (queue >= (transmit != 0 ? context->tx_queue_count : context->rx_queue_count)) return false;
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t generation = Gbe1Generation(code);
  if (transmit != 0) {
    if (generation >= 3) return (Read(adapter, TxRegister(queue, kQueueControl)) & kQueueEnable) != 0;
    if (Gbe1IsChipset(code) && queue < 4) {
      return (Read(adapter, TxRegister(queue, kPerQueueTransmit)) & kPerQueueEnable) != 0;
    }
    return queue == 0;
  }
  if (generation >= 3) return (Read(adapter, RxRegister(queue, kQueueControl)) & kQueueEnable) != 0;
  if (code == GBE1_CODE_TOLLANDLAN) return queue == 0 || (Read(adapter, kPoolControl) & 0x3) != 0;
  return queue == 0;
}

HWL_STATUS HwlGbe1DisableReceiveQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (queue >= Gbe1Context(adapter)->rx_queue_count || Generation(adapter) < 3) return HWL_INVALID_PARAMETER;
  ClearBits(adapter, RxRegister(queue, kQueueControl), kQueueEnable);
  return HWL_SUCCESS;
}

// ---- getters --------------------------------------------------------------------------------------------

HWL_STATUS HwlGbe1GetTxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info) {
  if (info == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Gbe1TxQueue* record = TxQueue(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  std::memcpy(info, record, sizeof(Gbe1TxQueue));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetTxQueueInfo(HwlAdapter* adapter, void* info) {
  if (info == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlGbe1GetTxQueueInfoOnQueue(adapter, Gbe1Context(adapter)->current_tx_queue, info);
}

HWL_STATUS HwlGbe1GetRxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info) {
  if (info == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Gbe1RxQueue* record = RxQueue(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  std::memcpy(info, record, sizeof(Gbe1RxQueue));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetRxQueueInfo(HwlAdapter* adapter, void* info) {
  if (info == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlGbe1GetRxQueueInfoOnQueue(adapter, Gbe1Context(adapter)->current_rx_queue, info);
}

HWL_STATUS HwlGbe1GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Gbe1TxQueue* record = TxQueue(adapter, Gbe1Context(adapter)->current_tx_queue);
  *count = record != nullptr ? record->descriptor_count : 0;
  return record != nullptr ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

HWL_STATUS HwlGbe1GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Gbe1RxQueue* record = RxQueue(adapter, Gbe1Context(adapter)->current_rx_queue);
  *count = record != nullptr ? record->descriptor_count : 0;
  return record != nullptr ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

HWL_DEVICE_ADDRESS HwlGbe1GetTxQueueCurrentBuffer(HwlAdapter* adapter, std::int32_t queue) {
  if (!IsValid(adapter)) return 0;
  const std::uint32_t which =
      queue == -1 ? Gbe1Context(adapter)->current_tx_queue : static_cast<std::uint32_t>(queue);
  const Gbe1TxQueue* record = TxQueue(adapter, which);
  if (record == nullptr || record->buffer_index == nullptr || record->next_descriptor >= record->descriptor_count) {
    return 0;
  }
  const std::int32_t index = record->buffer_index[record->next_descriptor];
  if (index < 0) return 0;
  const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index));
  return buffer != nullptr ? buffer->VirtualAddress : 0;
}

HWL_DEVICE_ADDRESS HwlGbe1GetRxQueueCurrentBuffer(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter)) return 0;
  const std::uint32_t which = queue == 0xFFFFFFFFU ? Gbe1Context(adapter)->current_rx_queue : queue;
  const Gbe1RxQueue* record = RxQueue(adapter, which);
  if (record == nullptr || record->buffer == nullptr || record->next_descriptor >= record->buffer_count) return 0;
  return Address(record->buffer[record->next_descriptor]);
}

// ---- descriptor types and resource methods ------------------------------------------------------------

HWL_STATUS HwlGbe1SetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t generation = Generation(adapter);
  if (generation == 1) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  if (type > 1) return HWL_INVALID_PARAMETER;
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->rx_queues == nullptr) return HWL_SUCCESS;
  const std::uint32_t current = context->current_rx_queue;
  for (std::uint32_t queue = 0; queue < context->rx_queue_count; ++queue) {
    Gbe1RxQueue& record = context->rx_queues[queue];
    if (record.descriptor_type == type) continue;
    record.descriptor_type = type;
    if (generation == 2) SetReceiveTypeBit(adapter, type);
    if (record.ring != nullptr) (void)_HwlGbe1SetupReceiveControl(adapter, queue);  // answers 0
  }
  if (context->current_rx_queue != current) (void)HwlGbe1SetCurrentRxQueue(adapter, current);  // was valid
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Generation(adapter) == 1) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  if (type > 1) return HWL_INVALID_PARAMETER;
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->tx_queues == nullptr) return HWL_SUCCESS;
  for (std::uint32_t queue = 0; queue < context->tx_queue_count; ++queue) {
    Gbe1TxQueue& record = context->tx_queues[queue];
    if (record.descriptor_type == type) continue;
    record.descriptor_type = type;
    HwlDebugPrint(kTraceQueues, "Setting TX descriptor type %d\n", type);
  }
  return HWL_SUCCESS;
}

std::uint32_t HwlGbe1GetRxDescriptorType(HwlAdapter* adapter) {
  if (!IsValid(adapter) || Generation(adapter) == 1) return 0;
  const Gbe1RxQueue* record = RxQueue(adapter, Gbe1Context(adapter)->current_rx_queue);
  return record != nullptr ? record->descriptor_type : 0;
}

std::uint32_t HwlGbe1GetTxDescriptorType(HwlAdapter* adapter) {
  if (!IsValid(adapter) || Generation(adapter) == 1) return 0;
  const Gbe1TxQueue* record = TxQueue(adapter, Gbe1Context(adapter)->current_tx_queue);
  return record != nullptr ? record->descriptor_type : 0;
}

HWL_STATUS HwlGbe1SetResourceCalculationMethod(HwlAdapter* adapter, std::uint8_t transmit, std::uint32_t method) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const char* direction = transmit != 0 ? "transmit" : "receive";
  switch (method) {
    case 0:
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to default\n", direction);
      break;
    case 1:
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to writeback\n", direction);
      break;
    case 2:
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to head/tail math\n", direction);
      break;
    case kMethodHeadWriteback:
      if (transmit == 0 || Generation(adapter) < 3) return HWL_INVALID_PARAMETER;
      HwlDebugPrint(kTraceMethod, "Setting %s resource calculation method to head writeback\n", direction);
      break;
    default:
      return HWL_INVALID_PARAMETER;
  }
  (transmit != 0 ? adapter->TxResourceMethod : adapter->RxResourceMethod) = method;
  return HWL_SUCCESS;
}

std::uint32_t HwlGbe1GetSupportedResourceCalculationMethods(HwlAdapter* adapter, std::uint8_t transmit) {
  if (!IsValid(adapter)) return 0;
  return transmit != 0 && Generation(adapter) >= 3 ? 7 : 3;
}

// ---- operations outside the table ------------------------------------------------------------------------

HWL_STATUS _HwlGbe1GetCurrentTxQueueRecord(HwlAdapter* adapter, Gbe1TxQueue** record) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  *record = TxQueue(adapter, Gbe1Context(adapter)->current_tx_queue);
  return *record != nullptr ? HWL_SUCCESS : HwlStatus(kHwlResourceIsUnavailable);
}

HWL_STATUS _HwlGbe1GetCurrentTxFreeCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  return _HwlGenericGetTransmitResourceCount(adapter, Gbe1Context(adapter)->current_tx_queue, count);
}

HWL_STATUS _HwlGbe1ResetTransmitBufferIndexes(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context == nullptr || context->tx_queues == nullptr) return HWL_SUCCESS;
  (void)_HwlResetTransmitBuffers(adapter);  // an empty pool has nothing to free
  for (std::uint32_t queue = 0; queue < context->tx_queue_count; ++queue) {
    Gbe1TxQueue& record = context->tx_queues[queue];
    if (record.buffer_index == nullptr) continue;
    for (std::uint32_t i = 0; i < record.descriptor_count; ++i) record.buffer_index[i] = -1;
  }
  return HWL_SUCCESS;
}
