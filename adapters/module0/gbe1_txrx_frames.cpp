// The gigabit module's test frames: posting a frame or a caller's
// descriptor, loading a ring with copies of frames and handing it over in
// one tail write, waiting for completion, the free transmit and ready
// receive counts, and taking a received frame with its decoded status.
//
// Everything the device writes is untrusted: write-backs, the head and tail
// registers and the head word. Nothing read from them indexes memory
// unchecked.
#include <algorithm>
#include <cstring>

#include "gbe1_txrx_frames.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "gbe1_txrx.h"
#include "gbe1_txrx_offload.h"
#include "gbe1_txrx_queues.h"
#include "hwl_status.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kTransmitTrace = 0x8;
constexpr HWL_DEBUG_MASK kReceiveTrace = 0x10;
constexpr HWL_DEBUG_MASK kDescriptorTrace = 0x20;

constexpr std::uint32_t kDescriptorBytes = 16;
constexpr std::uint32_t kReceiveBufferLimit = 0x4000;

// Transmit W2: the class bits and what they hold.
constexpr std::uint32_t kClassMask = 0x20F00000;
constexpr std::uint32_t kExtendedContext = 0x20000000;
constexpr std::uint32_t kAdvancedContext = 0x20200000;
constexpr std::uint32_t kAdvancedData = 0x20300000;
constexpr std::uint32_t kEndOfPacket = 0x01000000;  // W2 bit 24, legacy command 0x01 too
constexpr std::uint32_t kLengthMask = 0xFFFF;

// Transmit W3.
constexpr std::uint32_t kDone = 0x1;
constexpr std::uint32_t kPayloadShift = 14;
constexpr std::uint32_t kPayloadKeep = (1u << kPayloadShift) - 1;

// The commands TransmitData builds.
constexpr std::uint32_t kLegacyCommand = 0x0A000000;        // insert FCS, report status
constexpr std::uint32_t kLegacyVlan = 0x40000000;           // insert the VLAN tag of W3
constexpr std::uint32_t kTypedCommand = 0x2A000000;         // extension, FCS, report status
constexpr std::uint32_t kExtendedKind = 0x00100000;
constexpr std::uint32_t kAdvancedKind = 0x00300000;
constexpr std::uint32_t kLoadedTyped = 0x2B300000;
constexpr std::uint32_t kLoadedLegacy = 0x0B000000;

// Transmit flags of the caller.
constexpr std::uint32_t kFlagEndOfPacket = 0x1;
constexpr std::uint32_t kFlagVlan = 0x4;
constexpr std::uint32_t kFlagVlanTag = 0xFFFF0000;

constexpr std::uint32_t kSegmentationFeature = 0x2000;
constexpr std::uint16_t kOffloadSegmentationFlag = 0x10;

constexpr std::uint32_t kIpsecFeature = 0x8000;

struct Descriptor {
  std::uint32_t w[4];
};
static_assert(sizeof(Descriptor) == kDescriptorBytes);

std::uint32_t ReadRegister(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;
  return value;
}

bool IsValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// The queue's record when the queue exists and has its ring, else null.
Gbe1TxQueue* AllocatedTxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context == nullptr || context->tx_queues == nullptr || queue >= context->tx_queue_count) return nullptr;
  Gbe1TxQueue* q = &context->tx_queues[queue];
  if (q->ring == nullptr || q->buffer_index == nullptr || q->descriptor_count == 0) return nullptr;
  return q;
}

Gbe1RxQueue* AllocatedRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context == nullptr || context->rx_queues == nullptr || queue >= context->rx_queue_count) return nullptr;
  Gbe1RxQueue* q = &context->rx_queues[queue];
  if (q->ring == nullptr || q->descriptor_count == 0) return nullptr;
  return q;
}

bool TxQueueExists(HwlAdapter* adapter, std::uint32_t queue) {
  const HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  return context != nullptr && context->tx_queues != nullptr && queue < context->tx_queue_count;
}

bool RxQueueExists(HwlAdapter* adapter, std::uint32_t queue) {
  const HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  return context != nullptr && context->rx_queues != nullptr && queue < context->rx_queue_count;
}

HWL_DEVICE_ADDRESS SlotAddress(const void* ring, std::uint32_t slot) {
  return reinterpret_cast<HWL_DEVICE_ADDRESS>(ring) + HWL_DEVICE_ADDRESS{slot} * kDescriptorBytes;
}

Descriptor ReadSlot(const void* ring, std::uint32_t slot, std::uint32_t type) {
  Descriptor d{};
  const void* read = _HwlReadDescriptor(SlotAddress(ring, slot), &d, type, 0);
  if (read != &d) std::memcpy(&d, read, sizeof(d));
  return d;
}

void WriteSlot(const void* ring, std::uint32_t slot, const Descriptor& d, std::uint32_t type) {
  _HwlWriteDescriptor(SlotAddress(ring, slot), &d, type, 0);
}

bool IsContext(std::uint32_t w2) {
  const std::uint32_t kind = w2 & kClassMask;
  return kind == kExtendedContext || kind == kAdvancedContext;
}

void ReleaseSlotBuffer(HwlAdapter* adapter, Gbe1TxQueue& q, std::uint32_t slot, std::uint32_t queue) {
  // A slot without a buffer, or one another queue owns, is refused: nothing to give back.
  (void)_HwlReleaseTransmitBuffer(adapter, &q.buffer_index[slot], queue);  // a refusal gives nothing back
}

// The receive buffers are the smaller of the largest DMA block and 16 KB.
std::uint32_t ReceiveBufferBytes() { return std::min(HwlGetMaximumDmaAllocationSize(), kReceiveBufferLimit); }

// The free count the post needs: the pool's and the ring's with data, the
// ring's alone without.
HWL_STATUS FreeCountForPost(HwlAdapter* adapter, std::uint32_t queue, bool with_data, std::uint32_t* free) {
  if (with_data) return HwlGetTransmitResourceCountOnQueue(adapter, queue, free);
  return HwlGbe1GetTransmitDescriptorCountOnQueue(adapter, queue, free);
}

HWL_STATUS Post(HwlAdapter* adapter, std::uint32_t queue, const void* data, std::uint32_t length,
                const void* caller_descriptor) {
  HwlDebugPrint(kDescriptorTrace, "In HwlTransmitDataAndDescriptorOnQueue function\n");
  if (!IsValid(adapter) || caller_descriptor == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!TxQueueExists(adapter, queue)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Gbe1TxQueue* q = AllocatedTxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  Descriptor d{};
  std::memcpy(&d, caller_descriptor, sizeof(d));
  const std::uint32_t kind = d.w[2] & kClassMask;
  const bool context = IsContext(d.w[2]);
  const bool attach = data != nullptr && !context;
  // A frame longer than a pool buffer would run past it.
  if (attach && length > adapter->TransmitBufferPool.BufferSize) {
    return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  }
  std::uint32_t free = 0;
  const HWL_STATUS counted = FreeCountForPost(adapter, queue, data != nullptr, &free);
  if (counted != HWL_SUCCESS) return counted;
  q->free_descriptors = free;
  if (free < 4 && !(free == 3 && (d.w[2] & kEndOfPacket) != 0)) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t slot = q->next_descriptor % q->descriptor_count;
  if (attach) {
    const std::int32_t index = _HwlGetNextTransmitBuffer(adapter, queue);
    HwlTransmitBuffer* buffer = index < 0 ? nullptr : HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index));
    if (buffer == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
    q->buffer_index[slot] = index;
    HwlDebugPrint(kTransmitTrace, "Copying buffer - transmit flags = NULL\n");
    HwlCopyToMappedMemory(buffer->VirtualAddress, data, length);
    d.w[0] = static_cast<std::uint32_t>(buffer->PhysicalAddress);
    d.w[1] = static_cast<std::uint32_t>(buffer->PhysicalAddress >> 32);
    d.w[2] |= length & kLengthMask;
    const std::uint32_t code = Gbe1MacCode(adapter);
    if (kind == kAdvancedData && Gbe1Generation(code) >= 3) {
      std::uint16_t offload_flags = 0;
      std::memcpy(&offload_flags, adapter->TxOffloadConfiguration.Data, sizeof(offload_flags));
      const bool segmenting = HwlIsFeatureEnabled(adapter, kSegmentationFeature) &&
                              (offload_flags & kOffloadSegmentationFlag) != 0;
      if (!segmenting) d.w[3] = (d.w[3] & kPayloadKeep) | (length << kPayloadShift);
    }
    // Status bits the caller wrote are the hardware's to set.
    d.w[3] &= (code == GBE1_CODE_RALVO || code > GBE1_CODE_BALTREELAN_2) ? ~std::uint32_t{0xF} : ~std::uint32_t{0xFF};
  }
  HwlDebugPrint(kTransmitTrace, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", d.w[1],
                d.w[0], d.w[3], d.w[2]);
  WriteSlot(q->ring, slot, d, q->descriptor_type);
  q->next_descriptor = (slot + 1) % q->descriptor_count;
  HwlDebugPrint(kTransmitTrace, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", q->tail_register,
                q->next_descriptor);
  WriteMac(adapter, q->tail_register, q->next_descriptor);
  return HWL_SUCCESS;
}

bool Completed(HwlAdapter* adapter, const Gbe1TxQueue& q, std::uint32_t last, std::uint32_t tail) {
  if (adapter->TxResourceMethod == 4 && q.head_writeback != nullptr) {
    return _HwlReadMappedDword(reinterpret_cast<HWL_DEVICE_ADDRESS>(q.head_writeback)) == tail;
  }
  return (ReadSlot(q.ring, last, q.descriptor_type).w[3] & kDone) != 0;
}

// After a post: polls the last descriptor posted (or the head word) up to
// `polls` times, a microsecond apart.
HWL_STATUS WaitForCompletion(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t polls) {
  Gbe1TxQueue* q = AllocatedTxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t next = q->next_descriptor % q->descriptor_count;
  const std::uint32_t last = (next == 0 ? q->descriptor_count : next) - 1;
  const std::uint32_t tail = ReadRegister(adapter, q->tail_register);
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    if (Completed(adapter, *q, last, tail)) {
      ReleaseSlotBuffer(adapter, *q, last, queue);
      return HWL_SUCCESS;
    }
    HwlDelayMicroseconds(1);
  }
  return HwlStatus(kHwlTransmitPacketTimedOut);
}

// Receive flags bits 1-7 from the descriptor's error bits, in that order.
constexpr std::uint32_t kLegacyErrorBits[] = {0, 1, 2, 4, 5, 6, 7};
constexpr std::uint32_t kTypedErrorBits[] = {24, 25, 26, 28, 29, 30, 31};

std::uint32_t MapErrors(std::uint32_t word, const std::uint32_t (&bits)[7]) {
  std::uint32_t flags = 0;
  for (std::uint32_t i = 0; i < 7; ++i) {
    if ((word >> bits[i]) & 1) flags |= 1u << (i + 1);
  }
  return flags;
}

// Code 62's IPsec status; false ("Feature not enabled in HW") without IPsec,
// when the link-security status is decoded instead.
bool DecodeIpsec(HwlAdapter* adapter, const Descriptor& d, std::uint32_t* flags) {
  if (!Gbe1HasIpsec(Gbe1MacCode(adapter)) || !HwlIsFeatureEnabled(adapter, kIpsecFeature)) return false;
  if ((d.w[2] & (1u << 17)) != 0 && (d.w[0] & 0x3000) != 0) *flags |= 0x10000u << ((d.w[2] >> 27) & 3);
  return true;
}

void DecodeLinkSecurity(HwlAdapter* adapter, const Descriptor& d, std::uint32_t* flags) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == GBE1_CODE_CALBRIN && (d.w[2] & (1u << 17)) != 0) *flags |= 0x1000u << ((d.w[2] >> 27) & 3);
  if (Gbe1IsLaterChipset(code) && (d.w[0] & (1u << 24)) != 0) *flags |= 0x1000u << ((d.w[0] >> 29) & 3);
}

// What the descriptor says; the flags when asked for.
struct Received {
  bool done;
  std::uint32_t length;
};

Received DecodeReceived(HwlAdapter* adapter, const Gbe1RxQueue& q, const Descriptor& d, std::uint32_t* flags) {
  if (q.descriptor_type == 0) {
    const std::uint32_t status = d.w[3] & 0xFF;
    const std::uint32_t errors = (d.w[3] >> 8) & 0xFF;
    if (flags != nullptr) {
      if ((status & 0x2) != 0) {
        *flags = 1;
        HwlDebugPrint(kReceiveTrace, "Legacy Descriptor Rx Error byte = 0x%08x\n", errors);
        *flags |= MapErrors(errors, kLegacyErrorBits);
      }
      if ((status & 0x8) != 0) {
        *flags |= d.w[3] & 0xFFFF0000;
        HwlDebugPrint(kReceiveTrace, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", d.w[3] >> 16);
      }
    }
    return {.done = (status & 0x1) != 0, .length = d.w[2] & kLengthMask};
  }
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t generation = Gbe1Generation(code);
  if (flags != nullptr) {
    if ((d.w[2] & 0x2) != 0) {
      *flags = 1 | MapErrors(d.w[2], kTypedErrorBits);
    } else if (generation <= 2) {
      *flags = 0;
    }
    if ((*flags & 1) != 0 && !DecodeIpsec(adapter, d, flags)) {
      DecodeLinkSecurity(adapter, d, flags);
    }
    if (code == GBE1_CODE_CALBRIN && (d.w[0] & (1u << 15)) != 0) *flags |= ((d.w[0] >> 4) & 7) << 20;
    if (generation == 4 && (d.w[0] & 0xF) != 0) {
      *flags |= (d.w[0] & 0xF) << 23;
      adapter->ReceiveHash = d.w[1];
    }
  }
  return {.done = (d.w[2] & 0x1) != 0, .length = d.w[3] & kLengthMask};
}

// Gives slot `slot` back to the hardware: the descriptor received there goes
// to the shadow, the slot gets its buffer's address again, the tail follows.
void Recycle(HwlAdapter* adapter, Gbe1RxQueue& q, std::uint32_t slot) {
  Descriptor d{};
  const void* read = _HwlReadDescriptor(SlotAddress(q.ring, slot), &d, q.descriptor_type, 1);
  if (read != &d) std::memcpy(&d, read, sizeof(d));
  if (q.descriptor_shadow != nullptr) {
    std::memcpy(q.descriptor_shadow + std::size_t{slot} * kDescriptorBytes, &d, sizeof(d));
  }
  const std::uint64_t physical =
      q.buffer_physical != nullptr && slot < q.buffer_count ? q.buffer_physical[slot] : 0;
  const auto low = static_cast<std::uint32_t>(physical);
  const auto high = static_cast<std::uint32_t>(physical >> 32);
  if (Gbe1Generation(Gbe1MacCode(adapter)) >= 3 && q.descriptor_type == 1) {
    d.w[0] = d.w[2] = low;
    d.w[1] = d.w[3] = high;
    HwlDebugPrint(kDescriptorTrace, "Setting desc %d buffer address to 0x%08x'%08x\n", slot, high, low);
  } else {
    d.w[2] = d.w[3] = 0;
    if (q.descriptor_type == 1) {
      d.w[0] = low;
      d.w[1] = high;
    }
  }
  _HwlWriteDescriptor(SlotAddress(q.ring, slot), &d, q.descriptor_type, 0);
  WriteMac(adapter, q.tail_register, slot);
  q.next_descriptor = (slot + 1) % q.descriptor_count;
}

void TraceNotReceived(const Gbe1RxQueue& q, std::uint32_t slot, const Descriptor& d, const Received& r) {
  HwlDebugPrint(kReceiveTrace, "HwlGbe1ReceiveDataAndDescriptor: Resource not available\n");
  HwlDebugPrint(kReceiveTrace, "Descriptor:\n");
  HwlDebugPrint(kReceiveTrace, "  Buffer Address: %08X'%08X\n", d.w[1], d.w[0]);
  HwlDebugPrint(kReceiveTrace, "  Length: 0x%X\n", r.length);
  const bool legacy = q.descriptor_type == 0;
  HwlDebugPrint(kReceiveTrace, "  Status: 0x%X\n", legacy ? d.w[3] & 0xFF : d.w[2] & 0xFFFFF);
  HwlDebugPrint(kReceiveTrace, "  Errors: 0x%X\n", legacy ? (d.w[3] >> 8) & 0xFF : d.w[2] >> 20);
  HwlDebugPrint(kReceiveTrace, "Descriptor V-Address: %08X\n", static_cast<std::uint32_t>(SlotAddress(q.ring, slot)));
  HwlDebugPrint(kReceiveTrace, "Descriptor Physical:  %08X\n",
                static_cast<std::uint32_t>(q.ring_physical + std::uint64_t{slot} * kDescriptorBytes));
}

}  // namespace

// ---- posting -----------------------------------------------------------------------------------
HWL_STATUS HwlGbe1TransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                   std::uint32_t length, std::uint32_t* flags, void* descriptor) {
  (void)flags;  // the caller's descriptor carries its own commands
  return Post(adapter, queue, data, length, descriptor);
}

HWL_STATUS HwlGbe1TransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                               std::uint32_t* flags) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!TxQueueExists(adapter, queue)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Gbe1TxQueue* q = AllocatedTxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const bool end_of_packet = flags == nullptr || (*flags & kFlagEndOfPacket) != 0;
  Descriptor d{};
  if (q->descriptor_type == 0) {
    d.w[2] = kLegacyCommand | (end_of_packet ? kEndOfPacket : 0);
    if (flags != nullptr && (*flags & kFlagVlan) != 0) {
      d.w[2] |= kLegacyVlan;
      d.w[3] = *flags & kFlagVlanTag;
    }
  } else {
    const std::uint32_t generation = Gbe1Generation(Gbe1MacCode(adapter));
    d.w[2] = kTypedCommand | (end_of_packet ? kEndOfPacket : 0);
    if (generation == 2) d.w[2] |= kExtendedKind;
    if (generation >= 3) d.w[2] |= kAdvancedKind;
    Descriptor context{};
    bool post_context = false;
    const HWL_STATUS built = _HwlGbe1BuildOffloadDescriptors(adapter, d.w, context.w, &post_context);
    if (built != HWL_SUCCESS) return built;
    if (post_context) {
      const HWL_STATUS posted = Post(adapter, queue, nullptr, 0, &context);
      if (posted != HWL_SUCCESS) return posted;
    }
  }
  return Post(adapter, queue, data, length, &d);
}

HWL_STATUS HwlGbe1TransmitDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* descriptor) {
  (void)queue;  // the current transmit queue takes it
  if (!IsValid(adapter) || Gbe1Context(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Post(adapter, Gbe1Context(adapter)->current_tx_queue, nullptr, 0, descriptor);
}

// ---- waiting -----------------------------------------------------------------------------------
HWL_STATUS HwlGbe1TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                      std::uint32_t timeout, std::uint32_t* flags) {
  const HWL_STATUS posted = HwlGbe1TransmitData(adapter, queue, data, length, flags);
  if (posted != HWL_SUCCESS) return posted;
  return WaitForCompletion(adapter, queue, timeout);
}

HWL_STATUS HwlGbe1TransmitDataAndDescriptorAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                   std::uint32_t length, std::uint32_t timeout,
                                                   std::uint32_t* flags, void* descriptor) {
  const HWL_STATUS posted = HwlGbe1TransmitDataAndDescriptorOnQueue(adapter, queue, data, length, flags, descriptor);
  if (posted != HWL_SUCCESS) return posted;
  return WaitForCompletion(adapter, queue, timeout);
}

// ---- loaded rings ------------------------------------------------------------------------------
HWL_STATUS HwlGbe1LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data, std::uint32_t total,
                              std::uint32_t frame_size, std::uint32_t* count) {
  if (!IsValid(adapter)) return HWL_INVALID_PARAMETER;
  if (data == nullptr || count == nullptr || frame_size == 0) return HWL_INVALID_PARAMETER;
  const std::uint32_t frames = total / frame_size;
  if (frames == 0) return HWL_INVALID_PARAMETER;
  if (!TxQueueExists(adapter, queue)) return HWL_INVALID_PARAMETER;
  Gbe1TxQueue* q = AllocatedTxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  HwlTransmitBufferPool& pool = adapter->TransmitBufferPool;
  if (frame_size > pool.BufferSize) return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  std::uint32_t free = 0;
  const HWL_STATUS counted = HwlGetTransmitResourceCountOnQueue(adapter, queue, &free);
  if (counted != HWL_SUCCESS) return counted;
  if (free == 0) return HwlStatus(kHwlResourceIsUnavailable);
  // The descriptors go in from the tail on: one the device reports out of
  // the ring is refused before anything is taken.
  const std::uint32_t tail = ReadRegister(adapter, q->tail_register);
  if (tail >= q->descriptor_count) {
    HwlDebugPrint(kTransmitTrace,
                  "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n", tail);
    return HwlStatus(kHwlHardwareFailure);
  }
  // No more buffers than the pool holds can be had.
  const std::uint32_t entries = std::min(frames, std::max<std::uint32_t>(pool.Count, 1));
  auto* indexes = static_cast<std::int32_t*>(HwlAllocateMemory(entries * sizeof(std::int32_t), __FILE__, __LINE__));
  if (indexes == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::uint32_t loaded = *count == 0xFFFFFFFF ? q->descriptor_count : std::min(*count, free);
  std::uint32_t taken = 0;
  while (taken < entries) {
    const std::int32_t index = _HwlGetNextTransmitBuffer(adapter, queue);
    if (index < 0 || HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index)) == nullptr) break;
    indexes[taken++] = index;
  }
  if (taken == 0) {
    HwlDebugPrint(kTransmitTrace, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n", taken,
                  frames);
    HwlFreeMemory(indexes, __FILE__, __LINE__);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  if (taken < frames) {
    HwlDebugPrint(kTransmitTrace,
                  "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer will be "
                  "transmited\n",
                  taken, frames);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t frame = 0; frame < taken; ++frame) {
    const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(indexes[frame]));
    HwlCopyToMappedMemory(buffer->VirtualAddress, bytes + std::size_t{frame} * frame_size, frame_size);
  }
  Descriptor d{};
  d.w[2] = frame_size | (q->descriptor_type == 1 ? kLoadedTyped : kLoadedLegacy);
  d.w[3] = kDone;
  std::uint32_t slot = tail;
  std::uint32_t frame = 0;
  for (std::uint32_t i = 0; i < loaded; ++i) {
    HwlDebugPrint(kDescriptorTrace, "Copying buffer offset %d to descriptor index %d for packetsize %d\n", frame, slot,
                  frame_size);
    const auto index = static_cast<std::uint32_t>(indexes[frame]);
    // The frames repeat: each further slot holds its buffer once more.
    if (i >= taken) (void)_HwlReferenceTransmitBuffer(adapter, index, queue);  // the queue owns it: always taken
    q->buffer_index[slot] = indexes[frame];
    const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter, index);
    d.w[0] = static_cast<std::uint32_t>(buffer->PhysicalAddress);
    d.w[1] = static_cast<std::uint32_t>(buffer->PhysicalAddress >> 32);
    WriteSlot(q->ring, slot, d, q->descriptor_type);
    slot = (slot + 1) % q->descriptor_count;
    frame = (frame + 1) % taken;
  }
  // Buffers taken for frames that no slot holds would stay taken for good.
  for (std::uint32_t unused = loaded; unused < taken; ++unused) {
    (void)_HwlReleaseTransmitBuffer(adapter, &indexes[unused], queue);  // taken above: always released
  }
  *count = loaded;
  HwlFreeMemory(indexes, __FILE__, __LINE__);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data_word,
                                        std::uint32_t total, std::uint32_t frame_size, std::uint32_t* count) {
  if (!IsValid(adapter)) return HWL_INVALID_PARAMETER;
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  if (!TxQueueExists(adapter, queue)) return HWL_INVALID_PARAMETER;
  Gbe1TxQueue* q = AllocatedTxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (data_word != 0) {
    // The word is the frames' address in the 32-bit build.
    const auto* data = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(data_word));
    const HWL_STATUS loaded = HwlLoadPackets(adapter, queue, data, total, frame_size, count);
    if (loaded != HWL_SUCCESS) return loaded;
    HwlDebugPrint(kTransmitTrace, "Packet Count from HwlLoadPackets = %d\n", *count);
  } else {
    std::uint32_t free = 0;
    const HWL_STATUS counted = HwlGetTransmitResourceCountOnQueue(adapter, queue, &free);
    if (counted != HWL_SUCCESS) return counted;
    *count = std::min(*count, free);
    HwlDebugPrint(kTransmitTrace, "Packet Count = %d\n", *count);
  }
  // A whole ring handed over would put the tail on the head: nothing would go.
  const std::uint32_t posted = std::min(*count, q->descriptor_count - 1);
  const std::uint32_t tail = ReadRegister(adapter, q->tail_register);
  if (tail >= q->descriptor_count) {
    HwlDebugPrint(kTransmitTrace,
                  "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n", tail);
    return HwlStatus(kHwlHardwareFailure);
  }
  std::uint32_t slot = tail;
  for (std::uint32_t i = 0; i < posted; ++i) {
    Descriptor d{};
    auto* words = static_cast<std::uint32_t*>(_HwlReadDescriptor(SlotAddress(q->ring, slot), &d, q->descriptor_type, 1));
    words[3] &= ~kDone;
    _HwlWriteDescriptor(SlotAddress(q->ring, slot), words, q->descriptor_type, 1);
    slot = (slot + 1) % q->descriptor_count;
  }
  WriteMac(adapter, q->tail_register, slot);
  q->next_descriptor = slot;
  *count = posted;
  return HWL_SUCCESS;
}

// ---- counts ------------------------------------------------------------------------------------
HWL_STATUS HwlGbe1GetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  if (!TxQueueExists(adapter, queue)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Gbe1TxQueue* q = AllocatedTxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (Gbe1IsOmbreyFamily(code) && adapter->TxResourceMethod == 0) adapter->TxResourceMethod = 1;
  const std::uint32_t size = q->descriptor_count;
  const std::uint32_t method = adapter->TxResourceMethod;
  std::uint32_t free = 0;
  if (method == 1) {
    const std::uint32_t first = q->next_descriptor % size;
    std::uint32_t counted = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t slot = (first + i) % size;
      const Descriptor d = ReadSlot(q->ring, slot, q->descriptor_type);
      if ((d.w[0] | d.w[1] | d.w[2] | d.w[3]) == 0) {
        ++counted;
        continue;
      }
      const std::uint32_t kind = d.w[2] & kClassMask;
      const bool context = (Gbe1Generation(code) == 2 && kind == kExtendedContext) ||
                           (Gbe1Generation(code) >= 3 && kind == kAdvancedContext);
      if (context) {
        ++counted;
      } else if ((d.w[3] & kDone) != 0) {
        ++counted;
        ReleaseSlotBuffer(adapter, *q, slot, queue);
      } else {
        HwlDebugPrint(kTransmitTrace, "Desc index %d not clean, TX resources available: %d\n", slot, counted);
        break;
      }
    }
    free = counted == 0 ? 0 : counted - 1;
  } else {
    std::uint32_t head = 0;
    if (method == 4) {
      HwlDebugPrint(kTransmitTrace, "Using Head-Writeback to calculate TX resource count\n");
      head = q->head_writeback == nullptr ? size
                                          : _HwlReadMappedDword(reinterpret_cast<HWL_DEVICE_ADDRESS>(q->head_writeback));
      if (head >= size) {
        HwlDebugPrint(kTransmitTrace, "Invalid value read from head writeback: Head = 0x%x, Descriptors 0x%x\n", head,
                      size);
        q->free_descriptors = 0;
        *count = 0;
        return HwlStatus(kHwlHeadWritebackFailed);
      }
    } else {
      HwlDebugPrint(kTransmitTrace, "Using Head/Tail position for TX resource count\n");
      head = ReadRegister(adapter, q->head_register);
    }
    const std::uint32_t tail = ReadRegister(adapter, q->tail_register);
    // Positions outside the ring would index past the buffer-index array.
    if (head >= size || tail >= size) return HwlStatus(kHwlHardwareFailure);
    if (tail < head) {
      free = head - tail - 1;
      HwlDebugPrint(kTransmitTrace, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail,
                    head, size, free);
    } else {
      free = size + head - tail - 1;
      HwlDebugPrint(kTransmitTrace, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail,
                    head, size, free);
    }
    std::uint32_t slot = head;
    for (std::uint32_t i = 0; i < free; ++i) {
      slot = slot == 0 ? size - 1 : slot - 1;
      if (q->buffer_index[slot] == -1) break;
      ReleaseSlotBuffer(adapter, *q, slot, queue);
    }
  }
  q->free_descriptors = free;
  *count = free;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr || !RxQueueExists(adapter, queue)) return HWL_INVALID_PARAMETER;
  Gbe1RxQueue* q = AllocatedRxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t size = q->descriptor_count;
  std::uint32_t ready = 0;
  if (adapter->RxResourceMethod == 2) {
    const std::uint32_t head = ReadRegister(adapter, q->head_register);
    const std::uint32_t tail = ReadRegister(adapter, q->tail_register);
    if (head >= size || tail >= size) return HwlStatus(kHwlHardwareFailure);
    // The hardware owns the slots from head to tail - 1; the tail slot
    // itself is never handed over, so an empty ring reads 0.
    ready = (head + size - tail - 1) % size;
  } else {
    const std::uint32_t first = q->next_descriptor % size;
    while (ready < size) {
      const Descriptor d = ReadSlot(q->ring, (first + ready) % size, q->descriptor_type);
      const std::uint32_t done = q->descriptor_type == 0 ? d.w[3] & 1 : d.w[2] & 1;
      if (done == 0) break;
      ++ready;
    }
  }
  q->ready_count = ready;
  *count = ready;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1GetCurrentRxQueueResourceCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (!IsValid(adapter) || Gbe1Context(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlGbe1GetReceiveResourceCount(adapter, Gbe1Context(adapter)->current_rx_queue, count);
}

// ---- receiving ---------------------------------------------------------------------------------
HWL_STATUS HwlGbe1ReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                           std::uint32_t* length, std::uint32_t* flags, void* descriptor) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!RxQueueExists(adapter, queue)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Gbe1RxQueue* q = AllocatedRxQueue(adapter, queue);
  if (q == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t slot = q->next_descriptor % q->descriptor_count;
  const Descriptor d = ReadSlot(q->ring, slot, q->descriptor_type);
  const Received r = DecodeReceived(adapter, *q, d, flags);
  if (!r.done) {
    TraceNotReceived(*q, slot, d, r);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  if (buffer != nullptr && length != nullptr && *length != 0) {
    const bool has_buffer = q->buffer != nullptr && slot < q->buffer_count && q->buffer[slot] != nullptr;
    // The write-back's length is the device's word: never more than the buffer holds.
    *length = has_buffer ? std::min({*length, r.length, ReceiveBufferBytes()}) : 0;
    if (*length != 0) {
      HwlCopyFromMappedMemory(buffer, reinterpret_cast<HWL_DEVICE_ADDRESS>(q->buffer[slot]), *length);
    }
    const std::uint64_t physical = q->buffer_physical != nullptr && slot < q->buffer_count ? q->buffer_physical[slot] : 0;
    HwlDebugPrint(kReceiveTrace, "%d) Length of packet = %d\n", slot, *length);
    HwlDebugPrint(kReceiveTrace, "%d) Buffer Address: %08X'%08X\n", slot, static_cast<std::uint32_t>(physical >> 32),
                  static_cast<std::uint32_t>(physical));
    HwlDebugPrint(kReceiveTrace, "%d) RX Ctrls Buffer Address: %08X'%08X\n", slot, d.w[1], d.w[0]);
  }
  if (descriptor != nullptr) std::memcpy(descriptor, &d, sizeof(d));
  Recycle(adapter, *q, slot);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer, std::uint32_t* length,
                              std::uint32_t* flags) {
  return HwlGbe1ReceiveDataAndDescriptor(adapter, queue, buffer, length, flags, nullptr);
}

HWL_STATUS HwlGbe1RecycleRxQueueDescriptor(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsValid(adapter) || Gbe1Context(adapter) == nullptr) return HWL_INVALID_PARAMETER;
  if (queue == 0xFFFFFFFF) queue = Gbe1Context(adapter)->current_rx_queue;
  Gbe1RxQueue* q = AllocatedRxQueue(adapter, queue);
  if (q == nullptr) return HWL_INVALID_PARAMETER;
  Recycle(adapter, *q, q->next_descriptor % q->descriptor_count);
  return HWL_SUCCESS;
}
