// Frames on the queues: a frame or a caller's descriptor posted on a
// transmit ring with a pool buffer, the wait for its completion, the free
// counts by head word or write-back, rings loaded ahead and handed over in
// one tail write, and frames taken from a receive ring and recycled.
//
// Everything the device writes is untrusted: write-backs, the head word and
// the tail registers. Nothing read from them indexes memory or sizes a copy
// unchecked.
#include "lan40g_txrx_frames.h"

#include <algorithm>
#include <cstring>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "hwl_wide_i.h"
#include "lan40g_txrx_queues.h"

namespace {

constexpr HWL_DEBUG_MASK kTransmitTrace = 0x8;
constexpr HWL_DEBUG_MASK kReceiveTrace = 0x10;

// Transmit word 1: type, commands, length and tag.
constexpr std::uint64_t kTypeMask = 0xF;
constexpr std::uint64_t kTypeData = 0x0;
constexpr std::uint64_t kTypeContext = 0x1;
constexpr std::uint64_t kTypeDone = 0xF;
constexpr std::uint64_t kEndOfPacket = 0x10;
constexpr std::uint64_t kReportStatus = 0x20;
constexpr std::uint64_t kInsertCrc = 0x40;
constexpr std::uint64_t kInsertVlan = 0x80;
constexpr std::uint64_t kLoadedCommand = 0x70;
constexpr std::uint32_t kLengthShift = 34;
constexpr std::uint64_t kLengthBits = 0x3FFF;
constexpr std::uint32_t kTagShift = 48;

// The caller's transmit flags.
constexpr std::uint32_t kFlagEndOfPacket = 0x1;
constexpr std::uint32_t kFlagVlan = 0x4;

constexpr std::uint32_t kMethodDefault = 0;
constexpr std::uint32_t kMethodWriteback = 1;
constexpr std::uint32_t kMethodHeadWriteback = 4;

// A free count below this leaves no room for a frame; exactly this, room
// for a frame that ends its packet.
constexpr std::uint32_t kFewestFree = 3;
constexpr std::uint32_t kWholeRing = 0xFFFFFFFF;
constexpr std::uint32_t kTailReads = 20;

// Receive write-back word 1.
constexpr std::uint64_t kReceiveDone = 0x1;
constexpr std::uint64_t kReceiveEnd = 0x2;
constexpr std::uint32_t kErrorShift = 19;
constexpr std::uint32_t kReceiveLengthShift = 38;
// The receive status for each error bit from bit 0 up.
constexpr std::uint32_t kErrorFlags[] = {0x100000, 0x200000, 0x400000, 0x40, 0x800000, 0x1000000};
// _HwlReadDescriptor's types: 16 bytes up to 3, 32 above.
constexpr std::uint32_t kShortType = 0;
constexpr std::uint32_t kLongType = 4;

struct Descriptor {
  std::uint64_t q[4];  // the second half only in a 32-byte receive descriptor
};

HWL_DEVICE_ADDRESS Address(const void* pointer) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(pointer); }

bool IsOpen(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan40gContext(adapter) != nullptr;
}

Lan40gTxQueue* TxRecord(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr || context->TxQueues == nullptr || q >= context->TxQueueCount) return nullptr;
  return &context->TxQueues[q];
}
// The queue's record when it has a ring to post on.
Lan40gTxQueue* TxRing(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gTxQueue* record = TxRecord(adapter, q);
  if (record == nullptr || record->ring == nullptr || record->descriptor_count == 0 ||
      record->buffer_index == nullptr) {
    return nullptr;
  }
  return record;
}
Lan40gRxQueue* RxRing(HwlAdapter* adapter, std::uint32_t q) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr || context->RxQueues == nullptr || q >= context->RxQueueCount) return nullptr;
  Lan40gRxQueue* record = &context->RxQueues[q];
  if (record->ring == nullptr || record->descriptor_count == 0) return nullptr;
  return record;
}

HWL_DEVICE_ADDRESS TxSlot(const Lan40gTxQueue& record, std::uint32_t index) {
  return Address(record.ring) + HWL_DEVICE_ADDRESS{index} * LAN40G_DESCRIPTOR_BYTES;
}
void ReadTx(const Lan40gTxQueue& record, std::uint32_t index, Descriptor* d) {
  (void)_HwlReadDescriptor(TxSlot(record, index), d->q, kShortType,
                           0);  // answers the local copy
}
void WriteTx(const Lan40gTxQueue& record, std::uint32_t index, const Descriptor& d) {
  _HwlWriteDescriptor(TxSlot(record, index), d.q, kShortType, 0);
}

std::uint32_t ReadTail(HwlAdapter* adapter, std::uint32_t q) {
  return HwlReadRegister32(adapter, LAN40G_QTX_TAIL + 4 * q);
}

void ReleaseSlot(HwlAdapter* adapter, Lan40gTxQueue* record, std::uint32_t index, std::uint32_t q) {
  if (record->buffer_index[index] < 0) return;
  (void)_HwlReleaseTransmitBuffer(adapter, &record->buffer_index[index],
                                  q);  // one the queue no longer owns is gone
  record->buffer_index[index] = -1;
}

// The tail register read again while it lies outside the ring (a read in the
// middle of an update); false when it never comes back inside.
bool ReadValidTail(HwlAdapter* adapter, const Lan40gTxQueue& record, std::uint32_t q, std::uint32_t* tail) {
  *tail = ReadTail(adapter, q);
  for (std::uint32_t read = 0; read < kTailReads && *tail >= record.descriptor_count; ++read) {
    HwlDebugPrint(kTransmitTrace, "Index was invalid at %d re-reading Tail Offset\n", *tail);
    *tail = ReadTail(adapter, q);
  }
  return *tail < record.descriptor_count;
}

std::uint32_t HeadWord(const Lan40gTxQueue& record) {
  std::uint32_t head = 0;
  (void)HwlCopyFromMappedMemory(&head, Address(record.head_writeback),
                                sizeof(head));  // answers its destination
  return head;
}
bool UsesHeadWriteback(HwlAdapter* adapter, const Lan40gTxQueue& record) {
  return adapter->TxResourceMethod == kMethodHeadWriteback && record.head_writeback != nullptr;
}

// Receive descriptors: 32 bytes each (in 16-byte units of the count) for
// type 1, where descriptor i uses buffer 2i.
bool Long(const Lan40gRxQueue& record) { return record.descriptor_type == 1; }
std::uint32_t RxDescriptors(const Lan40gRxQueue& record) {
  return Long(record) ? record.descriptor_count / 2 : record.descriptor_count;
}
std::uint32_t RxBytes(const Lan40gRxQueue& record) {
  return Long(record) ? 2 * LAN40G_DESCRIPTOR_BYTES : LAN40G_DESCRIPTOR_BYTES;
}
std::uint32_t RxBufferOf(const Lan40gRxQueue& record, std::uint32_t index) { return Long(record) ? 2 * index : index; }
HWL_DEVICE_ADDRESS RxSlot(const Lan40gRxQueue& record, std::uint32_t index) {
  return Address(record.ring) + HWL_DEVICE_ADDRESS{index} * RxBytes(record);
}
bool HasBuffer(const Lan40gRxQueue& record, std::uint32_t buffer) {
  return record.buffer != nullptr && record.buffer_physical != nullptr && buffer < record.buffer_count &&
         record.buffer[buffer] != nullptr;
}

std::uint32_t ReceiveStatus(std::uint64_t word) {
  if ((word & kReceiveEnd) == 0) return 0;
  std::uint32_t status = 1;
  const std::uint64_t errors = word >> kErrorShift;
  for (std::uint32_t bit = 0; bit < std::size(kErrorFlags); ++bit) {
    if ((errors >> bit) & 1) status |= kErrorFlags[bit];
  }
  return status;
}

}  // namespace

// ---- posting
// ---------------------------------------------------------------------------------

HWL_STATUS
_HwlLan40gTransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t q, void* data, std::uint32_t size,
                                           std::uint32_t*, void* descriptor) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (descriptor == nullptr || TxRecord(adapter, q) == nullptr) return HWL_INVALID_PARAMETER;
  Lan40gTxQueue* record = TxRing(adapter, q);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  Descriptor d{};
  std::memcpy(d.q, descriptor, 2 * sizeof(std::uint64_t));
  const std::uint64_t type = d.q[1] & kTypeMask;
  const bool attach = data != nullptr && type == kTypeData;
  const HwlTransmitBufferPool& pool = adapter->TransmitBufferPool;
  // A frame longer than a pool buffer would run past it.
  if (attach && pool.Records != nullptr && size > pool.BufferSize) {
    HwlDebugPrint(kTransmitTrace, "Packet of %d bytes exceeds the transmit buffer size %d\n", size, pool.BufferSize);
    return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  }
  std::uint32_t free = 0;
  const HWL_STATUS counted = data != nullptr ? _HwlGenericGetTransmitResourceCount(adapter, q, &free)
                                             : _HwlLan40gGetTransmitDescriptorCountOnQueue(adapter, q, &free);
  if (counted != HWL_SUCCESS) return counted;
  record->free_descriptors = free;
  if (free < kFewestFree || (free == kFewestFree && (d.q[1] & kEndOfPacket) == 0)) {
    HwlDebugPrint(kTransmitTrace, "Not enough free descriptors (%d) on queue %d\n", free, q);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  const std::uint32_t index = record->next_to_use % record->descriptor_count;
  // The slot's earlier frame is finished (the count says so): a buffer still
  // recorded against it would otherwise stay taken for good.
  ReleaseSlot(adapter, record, index, q);
  if (attach) {
    const std::int32_t taken = _HwlGetNextTransmitBuffer(adapter, q);
    const HwlTransmitBuffer* buffer =
        taken < 0 ? nullptr : HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(taken));
    if (buffer == nullptr) {
      HwlDebugPrint(kTransmitTrace, "No transmit buffer available on queue %d\n", q);
      return HwlStatus(kHwlResourceIsUnavailable);
    }
    record->buffer_index[index] = taken;
    (void)HwlCopyToMappedMemory(buffer->VirtualAddress, data,
                                size);  // answers its destination
    d.q[0] = buffer->PhysicalAddress;
    // The frame's length replaces whatever the caller left in the field:
    // ORed in, the device would read past the frame.
    d.q[1] = (d.q[1] & ~(kLengthBits << kLengthShift)) | (std::uint64_t{size} & kLengthBits) << kLengthShift;
  }
  HwlDebugPrint(kTransmitTrace, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                HwlHighWord(d.q[0]), HwlLowWord(d.q[0]), HwlHighWord(d.q[1]), HwlLowWord(d.q[1]));
  WriteTx(*record, index, d);
  record->next_to_use = (index + 1) % record->descriptor_count;
  (void)HwlWriteMacRegister32(adapter, LAN40G_QTX_TAIL + 4 * q,
                              record->next_to_use);  // register writes are not checked
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gTransmitData(HwlAdapter* adapter, std::uint32_t q, void* data, std::uint32_t size,
                                  std::uint32_t* flags) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t method = adapter->TxResourceMethod;
  std::uint64_t word = kTypeData | kInsertCrc;
  if (method == kMethodDefault || method == kMethodWriteback) word |= kReportStatus;
  if (flags == nullptr) {
    word |= kEndOfPacket;
  } else {
    if ((*flags & kFlagEndOfPacket) != 0) word |= kEndOfPacket;
    if ((*flags & kFlagVlan) != 0) word |= kInsertVlan | std::uint64_t{*flags >> 16} << kTagShift;
  }
  std::uint64_t d[2] = {0, word};
  return HwlTransmitDataAndDescriptorOnQueue(adapter, q, data, size, flags, d);
}

HWL_STATUS _HwlLan40gTransmitDescriptor(HwlAdapter* adapter, std::uint32_t q, void* descriptor) {
  return _HwlLan40gTransmitDataAndDescriptorOnQueue(adapter, q, nullptr, 0, nullptr, descriptor);
}

// ---- waiting
// ---------------------------------------------------------------------------------

HWL_STATUS _HwlLan40gWaitForTransmit(HwlAdapter* adapter, Lan40gTxQueue* record, std::uint32_t polls, std::uint32_t q) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (record == nullptr || record->ring == nullptr || record->descriptor_count == 0 ||
      record->buffer_index == nullptr) {
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  const std::uint32_t next = record->next_to_use % record->descriptor_count;
  const std::uint32_t watched = (next == 0 ? record->descriptor_count : next) - 1;
  const std::uint32_t tail = ReadTail(adapter, q);
  const bool by_head = UsesHeadWriteback(adapter, *record);
  // The library's waits count polls, a microsecond apart.
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    bool done = false;
    if (by_head) {
      done = HeadWord(*record) == tail;
    } else {
      Descriptor d{};
      ReadTx(*record, watched, &d);
      done = (d.q[1] & kTypeMask) == kTypeDone;
    }
    if (done) {
      ReleaseSlot(adapter, record, watched, q);
      return HWL_SUCCESS;
    }
    HwlDelayMicroseconds(1);
  }
  HwlDebugPrint(kTransmitTrace, "Transmit timed out on queue %d, descriptor %d\n", q, watched);
  return HwlStatus(kHwlTransmitPacketTimedOut);
}

HWL_STATUS _HwlLan40gTransmitDataAndWait(HwlAdapter* adapter, std::uint32_t q, void* data, std::uint32_t size,
                                         std::uint32_t polls, std::uint32_t* flags) {
  const HWL_STATUS posted = _HwlLan40gTransmitData(adapter, q, data, size, flags);
  if (posted != HWL_SUCCESS) return posted;
  return _HwlLan40gWaitForTransmit(adapter, TxRecord(adapter, q), polls, q);
}

HWL_STATUS _HwlLan40gTransmitDataAndDescriptorAndWaitOnQueue(HwlAdapter* adapter, std::uint32_t q, void* data,
                                                             std::uint32_t size, std::uint32_t polls,
                                                             std::uint32_t* flags, void* descriptor) {
  const HWL_STATUS posted = _HwlLan40gTransmitDataAndDescriptorOnQueue(adapter, q, data, size, flags, descriptor);
  if (posted != HWL_SUCCESS) return posted;
  return _HwlLan40gWaitForTransmit(adapter, TxRecord(adapter, q), polls, q);
}

// ---- free descriptors
// ------------------------------------------------------------------------

HWL_STATUS _HwlLan40gGetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t q, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (TxRecord(adapter, q) == nullptr) return HWL_INVALID_PARAMETER;
  Lan40gTxQueue* record = TxRing(adapter, q);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t descriptors = record->descriptor_count;
  std::uint32_t free = 0;
  if (UsesHeadWriteback(adapter, *record)) {
    HwlDebugPrint(kTransmitTrace, "Using Head-Writeback to calculate TX resource count\n");
    const std::uint32_t head = HeadWord(*record);
    if (head >= descriptors) {
      HwlDebugPrint(kTransmitTrace,
                    "Invalid value read from head writeback: Head = 0x%X, "
                    "Descriptor count = 0x%X\n",
                    head, descriptors);
      return HwlStatus(kHwlHeadWritebackFailed);
    }
    const std::uint32_t tail = ReadTail(adapter, q);
    // A tail outside the ring would make the free count wrap past it.
    if (tail >= descriptors) {
      HwlDebugPrint(kTransmitTrace,
                    "Tail value is incorrect (out of the Tx descriptor count "
                    "range), Index = %d\n",
                    tail);
      return HwlStatus(kHwlResourceIsUnavailable);
    }
    if (tail < head) {
      free = head - tail - 1;
      HwlDebugPrint(kTransmitTrace,
                    "Head > Tail. Tail = %d, Head = %d, Count = %d, returning "
                    "%d resources\n",
                    tail, head, descriptors, free);
    } else {
      free = descriptors + head - tail - 1;
      HwlDebugPrint(kTransmitTrace,
                    "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning "
                    "%d resources\n",
                    tail, head, descriptors, free);
    }
    // The slots behind the head are done: their buffers go back.
    for (std::uint32_t back = 1; back <= free; ++back) {
      const std::uint32_t slot = (head + descriptors - back % descriptors) % descriptors;
      if (record->buffer_index[slot] < 0) break;
      ReleaseSlot(adapter, record, slot, q);
    }
  } else {
    HwlDebugPrint(kTransmitTrace, "Using Writeback for TX resource count\n");
    const std::uint32_t next = record->next_to_use % descriptors;
    std::uint32_t counted = 0;
    for (; counted < descriptors; ++counted) {
      const std::uint32_t slot = (next + counted) % descriptors;
      Descriptor d{};
      ReadTx(*record, slot, &d);
      const std::uint64_t type = d.q[1] & kTypeMask;
      if (type == kTypeDone) {
        ReleaseSlot(adapter, record, slot, q);
      } else if ((d.q[0] | d.q[1]) != 0 && type != kTypeContext) {
        HwlDebugPrint(kTransmitTrace, "Descriptor %d in use: %08X'%08X %08X'%08X\n", slot, HwlHighWord(d.q[0]),
                      HwlLowWord(d.q[0]), HwlHighWord(d.q[1]), HwlLowWord(d.q[1]));
        break;
      }
    }
    free = counted == 0 ? 0 : counted - 1;
  }
  HwlDebugPrint(kTransmitTrace, "%d TX resources available\n", free);
  *count = free;
  return HWL_SUCCESS;
}

// ---- loaded rings
// ----------------------------------------------------------------------------

HWL_STATUS _HwlLan40gLoadPackets(HwlAdapter* adapter, std::uint32_t q, const void* data, std::uint32_t total,
                                 std::uint32_t packet_size, std::uint32_t* count) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (data == nullptr || count == nullptr || packet_size == 0 || TxRecord(adapter, q) == nullptr) {
    return HWL_INVALID_PARAMETER;
  }
  const std::uint32_t packets = total / packet_size;
  if (packets == 0) return HWL_INVALID_PARAMETER;
  Lan40gTxQueue* record = TxRing(adapter, q);
  if (record == nullptr || record->staging == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const HwlTransmitBufferPool& pool = adapter->TransmitBufferPool;
  if (pool.Records != nullptr && packet_size > pool.BufferSize) {
    return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  }
  // The descriptors are staged from the tail on: a tail outside the ring is
  // refused before anything is counted or taken.
  std::uint32_t tail = 0;
  if (!ReadValidTail(adapter, *record, q, &tail)) return HwlStatus(kHwlResourceIsUnavailable);
  std::uint32_t free = 0;
  const HWL_STATUS counted = HwlGetTransmitResourceCountOnQueue(adapter, q, &free);
  if (counted != HWL_SUCCESS) return counted;
  if (free == 0) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t descriptors = record->descriptor_count;
  const std::uint32_t loaded = *count == kWholeRing ? descriptors : std::min({*count, free, descriptors});
  if (loaded == 0) {
    *count = 0;  // nothing asked for: nothing taken
    return HWL_SUCCESS;
  }

  // One buffer for each packet a descriptor carries: a buffer taken for a
  // packet no descriptor carries would never be given back.
  const std::uint32_t wanted = std::min(packets, loaded);
  auto* taken = static_cast<std::int32_t*>(HwlAllocateMemory(wanted * sizeof(std::int32_t), __FILE__, __LINE__));
  if (taken == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t buffers = 0;
  for (; buffers < wanted; ++buffers) {
    const std::int32_t index = _HwlGetNextTransmitBuffer(adapter, q);
    const HwlTransmitBuffer* buffer =
        index < 0 ? nullptr : HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index));
    if (buffer == nullptr) break;
    (void)HwlCopyToMappedMemory(buffer->VirtualAddress, bytes + std::size_t{buffers} * packet_size,
                                packet_size);  // answers its destination
    taken[buffers] = index;
  }
  if (buffers == 0) {
    HwlDebugPrint(kTransmitTrace,
                  "Not enough buffers (%d) to transmit any of the requested "
                  "packets (%d)\n",
                  buffers, packets);
    HwlFreeMemory(taken, __FILE__, __LINE__);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  if (buffers < wanted) {
    HwlDebugPrint(kTransmitTrace,
                  "Not enough buffers (%d) to transmit all packets (%d).Only "
                  "pakets that have assigned buffer will be "
                  "transmited\n",
                  buffers, packets);
  }
  for (std::uint32_t i = 0; i < loaded; ++i) {
    const std::uint32_t slot = (tail + i) % descriptors;
    const std::uint32_t packet = i % buffers;
    HwlDebugPrint(kTransmitTrace, "Copying buffer offset %d to descriptor index %d for packetsize %d\n", packet, slot,
                  packet_size);
    // The queue took the buffer above: a further reference is always had.
    if (i >= buffers) (void)_HwlReferenceTransmitBuffer(adapter, static_cast<std::uint32_t>(taken[packet]), q);
    ReleaseSlot(adapter, record, slot, q);
    record->buffer_index[slot] = taken[packet];
    const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(taken[packet]));
    const std::uint64_t d[2] = {
        buffer->PhysicalAddress,
        kTypeData | kLoadedCommand | (std::uint64_t{packet_size} & kLengthBits) << kLengthShift};
    std::memcpy(record->staging + std::size_t{slot} * LAN40G_DESCRIPTOR_BYTES, d, sizeof(d));
  }
  HwlFreeMemory(taken, __FILE__, __LINE__);
  *count = loaded;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gTransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t q, std::uint32_t data,
                                           std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr || TxRecord(adapter, q) == nullptr) return HWL_INVALID_PARAMETER;
  Lan40gTxQueue* record = TxRing(adapter, q);
  if (record == nullptr || record->staging == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (data != 0) {
    // The word is the frames' address in the 32-bit build.
    const auto* frames = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(data));
    const HWL_STATUS loaded = HwlLoadPackets(adapter, q, frames, total, packet_size, count);
    HwlDebugPrint(kTransmitTrace, "Packet Count from HwlLoadPackets = %d\n", *count);
    if (loaded != HWL_SUCCESS) return loaded;
  } else {
    std::uint32_t free = 0;
    const HWL_STATUS counted = HwlGetTransmitDescriptorCountOnQueue(adapter, q, &free);
    if (counted != HWL_SUCCESS) return counted;
    *count = std::min(*count, free);
    HwlDebugPrint(kTransmitTrace, "Packet Count = %d\n", *count);
  }
  const std::uint32_t descriptors = record->descriptor_count;
  // A whole ring handed over would put the tail on the head: nothing would go.
  const std::uint32_t posted = std::min(*count, descriptors - 1);
  std::uint32_t tail = 0;
  if (!ReadValidTail(adapter, *record, q, &tail)) {
    HwlDebugPrint(kTransmitTrace,
                  "Tail value is incorrect (out of the Tx descriptor count "
                  "range), Index = %d\n",
                  tail);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  std::uint32_t slot = tail;
  for (std::uint32_t i = 0; i < posted; ++i) {
    Descriptor d{};
    std::memcpy(d.q, record->staging + std::size_t{slot} * LAN40G_DESCRIPTOR_BYTES, 2 * sizeof(std::uint64_t));
    WriteTx(*record, slot, d);
    slot = slot + 1 == descriptors ? 0 : slot + 1;
  }
  (void)HwlWriteMacRegister32(adapter, LAN40G_QTX_TAIL + 4 * q,
                              slot);  // register writes are not checked
  record->next_to_use = slot;
  *count = posted;
  return HWL_SUCCESS;
}

// ---- receiving
// -------------------------------------------------------------------------------

void _HwlLan40gRecycleReceiveDescriptor(HwlAdapter* adapter, Lan40gRxQueue* record, std::uint32_t q) {
  if (record == nullptr || record->ring == nullptr) return;
  const std::uint32_t descriptors = RxDescriptors(*record);
  const std::uint32_t index = record->next_to_receive;
  if (index >= descriptors) return;
  Descriptor d{};
  const std::uint32_t type = Long(*record) ? kLongType : kShortType;
  (void)_HwlReadDescriptor(RxSlot(*record, index), d.q, type,
                           0);  // answers the local copy
  if (record->shadow != nullptr) {
    std::memcpy(record->shadow + std::size_t{index} * RxBytes(*record), d.q, RxBytes(*record));
  }
  // The buffer's address is ours, not the write-back's: a device that wrote
  // another there would have the next frame stored elsewhere.
  const std::uint32_t buffer = RxBufferOf(*record, index);
  const std::uint64_t physical = HasBuffer(*record, buffer) ? record->buffer_physical[buffer] : 0;
  d = Descriptor{{physical, physical, 0, 0}};
  _HwlWriteDescriptor(RxSlot(*record, index), d.q, type, 0);
  (void)HwlWriteMacRegister32(adapter, LAN40G_QRX_TAIL + 4 * q,
                              index);  // register writes are not checked
  record->tail = index;
  record->next_to_receive = index + 1 == descriptors ? 0 : index + 1;
}

HWL_STATUS _HwlLan40gReceiveDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t q, void* buffer,
                                                     std::uint32_t* length, std::uint32_t* flags, void* descriptor) {
  HwlDebugPrint(kReceiveTrace, "In _HwlLan40gReceiveDataAndDescriptorOnQueue function (RX Queue = %d)\n", q);
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context->RxQueues == nullptr || q >= context->RxQueueCount) return HWL_INVALID_PARAMETER;
  Lan40gRxQueue* record = RxRing(adapter, q);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t index = record->next_to_receive;
  if (index >= RxDescriptors(*record)) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t type = Long(*record) ? kLongType : kShortType;
  Descriptor d{};
  (void)_HwlReadDescriptor(RxSlot(*record, index), d.q, type,
                           0);  // answers the local copy
  if ((d.q[1] & kReceiveDone) == 0) {
    HwlDebugPrint(kReceiveTrace,
                  "_HwlLan40gReceiveDataAndDescriptorOnQueue: Resource not "
                  "available.  Queue = %X\n",
                  q);
    const std::uint64_t physical = record->ring_physical + std::uint64_t{index} * RxBytes(*record);
    HwlDebugPrint(kReceiveTrace, "Descriptor Physical:  %08X'%08X\n", HwlHighWord(physical), HwlLowWord(physical));
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  if (flags != nullptr) *flags = ReceiveStatus(d.q[1]);
  if (buffer != nullptr && length != nullptr && *length != 0) {
    const std::uint32_t slot_buffer = RxBufferOf(*record, index);
    const bool has_buffer = HasBuffer(*record, slot_buffer);
    const auto packet = static_cast<std::uint32_t>(std::min<std::uint64_t>(d.q[1] >> kReceiveLengthShift, 0xFFFFFFFF));
    // The write-back's length is the device's word: never more than the
    // buffer (the largest packet) holds or the caller has room for.
    const std::uint32_t bytes = has_buffer ? std::min({*length, packet, Lan40gBufferBytes()}) : 0;
    if (bytes != 0)
      (void)HwlCopyFromMappedMemory(buffer, Address(record->buffer[slot_buffer]),
                                    bytes);  // answers buffer
    *length = bytes;
    const std::uint64_t physical = has_buffer ? record->buffer_physical[slot_buffer] : 0;
    HwlDebugPrint(kReceiveTrace, "%d) Length of packet = %d\n", index, bytes);
    HwlDebugPrint(kReceiveTrace, "%d) Buffer Address: %08X'%08X\n", index, HwlHighWord(physical), HwlLowWord(physical));
    HwlDebugPrint(kReceiveTrace, "%d) Raw Fields: %08X'%08X\n", index, HwlHighWord(d.q[1]), HwlLowWord(d.q[1]));
  }
  if (descriptor != nullptr) std::memcpy(descriptor, d.q, RxBytes(*record));
  _HwlLan40gRecycleReceiveDescriptor(adapter, record, q);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReceiveData(HwlAdapter* adapter, std::uint32_t q, void* buffer, std::uint32_t* length,
                                 std::uint32_t* flags) {
  return _HwlLan40gReceiveDataAndDescriptorOnQueue(adapter, q, buffer, length, flags, nullptr);
}

HWL_STATUS _HwlLan40gGetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t q, std::uint32_t* count) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gRxQueue* record = RxRing(adapter, q);
  std::uint32_t ready = 0;
  if (record != nullptr) {
    const std::uint32_t descriptors = RxDescriptors(*record);
    const std::uint32_t type = Long(*record) ? kLongType : kShortType;
    const std::uint32_t first = record->next_to_receive < descriptors ? record->next_to_receive : 0;
    for (; ready < descriptors; ++ready) {
      Descriptor d{};
      (void)_HwlReadDescriptor(RxSlot(*record, (first + ready) % descriptors), d.q, type, 0);  // the local copy
      if ((d.q[1] & kReceiveDone) == 0) break;
    }
    record->ready_count = ready;
  }
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  *count = ready;
  return HWL_SUCCESS;
}
