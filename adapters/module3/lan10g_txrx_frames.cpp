// The 10-gigabit module's test frames: a frame or a caller's descriptor
// posted on a transmit ring, the wait for its completion, and a frame taken
// from a receive ring with its status decoded into the library's flags.
//
// Everything the device writes is untrusted: write-backs, the head word and
// the head and tail registers. Nothing read from them indexes memory or
// sizes a copy unchecked.
#include <algorithm>
#include <cstring>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10g_context.h"
#include "lan10g_txrx_frames.h"
#include "lan10g_i_statistics.h"
#include "lan10g_txrx_offload.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_txrx_selection.h"
#include "lan10g_register_access.h"

namespace {

using namespace lan10g_access;

constexpr HWL_DEBUG_MASK kTransmitTrace = 0x8;
constexpr HWL_DEBUG_MASK kReceiveTrace = 0x10;
constexpr HWL_DEBUG_MASK kDescriptorTrace = 0x20;

// Transmit word 2: the kind, the commands and the length.
constexpr std::uint32_t kKindMask = 0x20F00000;
constexpr std::uint32_t kContextKind = 0x20200000;
constexpr std::uint32_t kAdvancedDataKind = 0x20300000;
constexpr std::uint32_t kEndOfPacket = 0x01000000;
constexpr std::uint32_t kLengthMask = 0xFFFF;
constexpr std::uint32_t kLegacyCommand = 0x0A000000;    // insert FCS, report status
constexpr std::uint32_t kAdvancedCommand = 0x2A300000;  // advanced data, extended, FCS, report status
constexpr std::uint32_t kLegacyVlan = 0x40000000;
// Transmit word 3.
constexpr std::uint32_t kDone = 0x1;
constexpr std::uint32_t kLegacyStatus = 0xFF;
constexpr std::uint32_t kAdvancedStatus = 0xF;
constexpr std::uint32_t kPayloadShift = 14;
constexpr std::uint32_t kBelowPayload = (1u << kPayloadShift) - 1;

// The caller's transmit flags.
constexpr std::uint32_t kFlagEndOfPacket = 0x1;
constexpr std::uint32_t kFlagVlan = 0x4;
constexpr std::uint32_t kFlagTag = 0xFFFF0000;

// Features and offload requests that take the payload length out of the
// data descriptor.
constexpr std::uint32_t kFeatureSegmentation = 0x00002000;
constexpr std::uint16_t kRequestSegmentation = 0x10;
constexpr std::uint32_t kFeatureFcoe = 0x00800000;
constexpr std::uint32_t kFeatureHashDump = 0x02000000;

// The wait: a poll a microsecond, a thousand a millisecond.
constexpr std::uint64_t kPollsPerMillisecond = 1000;

// Receive write-backs.
constexpr std::uint32_t kReceiveDone = 0x1;
constexpr std::uint32_t kReceiveEnd = 0x2;
constexpr std::uint32_t kLegacyVlanPacket = 0x8;
constexpr std::uint32_t kOffloadChecked = 1u << 17;  // advanced word 2
constexpr std::uint32_t kPacketTypeValid = 1u << 15;  // advanced word 0
constexpr std::uint32_t kFcoeIndication = 0x3000;     // advanced word 0 bits 12-13
constexpr std::uint32_t kNoHashDump = 0x4;            // advanced word 2 bit 2

// The receive flags' error bits from the legacy error byte's bits and the
// advanced word 2's bits, row by row.
struct ErrorFlag {
  std::uint32_t legacy_bit;
  std::uint32_t advanced_bit;
  std::uint32_t flag;
};
constexpr ErrorFlag kErrorFlags[] = {
    {0, 24, 0x3}, {1, 25, 0x100}, {3, 27, 0x200}, {4, 28, 0x400}, {5, 29, 0x800}, {6, 30, 0x20}, {7, 31, 0x40},
};

struct Descriptor {
  std::uint32_t w[4];
};
static_assert(sizeof(Descriptor) == LAN10G_DESCRIPTOR_BYTES);

HWL_DEVICE_ADDRESS Address(const void* pointer) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(pointer); }
HWL_DEVICE_ADDRESS SlotAddress(const void* ring, std::uint32_t index) {
  return Address(ring) + HWL_DEVICE_ADDRESS{index} * LAN10G_DESCRIPTOR_BYTES;
}

// Physical functions from velnik on decode the advanced write-back's
// packet type, hash and offload status.
bool DecodesOffloadStatus(std::uint32_t code) { return Lan10gIsVelnikOrLater(code) && !Lan10gIsVirtualWord(code); }

void ReleaseSlot(HwlAdapter* adapter, Lan10gTxQueue* record, std::uint32_t index, std::uint32_t queue) {
  if (record->BufferIndex[index] < 0) return;
  (void)_HwlReleaseTransmitBuffer(adapter, &record->BufferIndex[index], queue);  // the slot is free either way
  record->BufferIndex[index] = -1;
}

// The free count a post needs: the pool's and the ring's with data, the
// ring's alone without.
HWL_STATUS FreeCount(HwlAdapter* adapter, std::uint32_t queue, bool with_data, std::uint32_t* free,
                     Lan10gRingForm form) {
  if (with_data) return HwlGetTransmitResourceCountOnQueue(adapter, queue, free);
  return _HwlLan10gTransmitDescriptorCountInForm(adapter, queue, free, form);
}

bool Completed(HwlAdapter* adapter, const Lan10gTxQueue& record, std::uint32_t watched, std::uint32_t tail,
               Lan10gRingForm form) {
  if (adapter->TxResourceMethod == LAN10G_METHOD_HEAD_WRITEBACK && record.HeadWriteback != nullptr) {
    return _HwlReadMappedDword(Address(record.HeadWriteback)) == tail;
  }
  Descriptor d{};
  Lan10gReadRingDescriptor(record.Ring, watched, form, d.w);
  return (d.w[3] & kDone) != 0;
}

void TraceTransmitted(std::uint32_t queue, const Descriptor& d) {
  HwlDebugPrint(kTransmitTrace, "Transmit Descriptor (Queue = %X):\n", queue);
  HwlDebugPrint(kTransmitTrace, "  Lower: %08X'%08X\n", d.w[1], d.w[0]);
  HwlDebugPrint(kTransmitTrace, "  Upper: %08X'%08X\n", d.w[3], d.w[2]);
}

std::uint32_t ErrorFlags(std::uint32_t word, bool advanced) {
  std::uint32_t flags = 0;
  for (const ErrorFlag& row : kErrorFlags) {
    if ((word >> (advanced ? row.advanced_bit : row.legacy_bit)) & 1) flags |= row.flag;
  }
  return flags;
}

void DumpReceived(const Descriptor& d) {
  HwlDebugPrint(kDescriptorTrace, "RxDescriptor: \n");
  HwlDebugPrint(kDescriptorTrace, "LowPart: %08X, %08X\n", d.w[1], d.w[0]);
  HwlDebugPrint(kDescriptorTrace, "HighPart: %08X, %08X\n", d.w[3], d.w[2]);
  HwlDebugPrint(kDescriptorTrace, "StatusError = %08X\n", d.w[2]);
}

// The advanced write-back's offload status, packet type and hash; the hash
// is kept in the adapter.
std::uint32_t AdvancedFlags(HwlAdapter* adapter, const Descriptor& d) {
  std::uint32_t flags = ErrorFlags(d.w[2], true);
  if (!DecodesOffloadStatus(adapter->MacType)) return flags;
  if ((d.w[0] & kPacketTypeValid) != 0) flags |= ((d.w[0] >> 4) & 0x7) << 20;
  const bool checked = (d.w[2] & kOffloadChecked) != 0;
  const bool bit27 = (d.w[2] & (1u << 27)) != 0;
  const bool bit28 = (d.w[2] & (1u << 28)) != 0;
  if (checked && (d.w[0] & kFcoeIndication) != 0) {
    flags |= bit27 ? 0x20000 : bit28 ? 0x40000 : 0x10000;
  } else if (checked) {
    DumpReceived(d);
    flags |= bit27 ? 0x2000 : bit28 ? 0x4000 : 0x1000;
  }
  const std::uint32_t hash_type = d.w[0] & 0xF;
  if (hash_type != 0) {
    flags |= hash_type << 23;
    adapter->ReceiveHash = d.w[1];
  }
  if ((adapter->EnabledFeatures & kFeatureHashDump) != 0 && (d.w[2] & kNoHashDump) == 0) DumpReceived(d);
  return flags;
}

std::uint32_t LegacyFlags(const Descriptor& d) {
  std::uint32_t flags = ErrorFlags(d.w[3] >> 8, false);
  if ((d.w[3] & kLegacyVlanPacket) != 0) {
    const std::uint32_t tag = d.w[3] >> 16;
    HwlDebugPrint(kReceiveTrace, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", tag);
    flags |= tag << 16;
  }
  return flags;
}

}  // namespace

// ---- posting -----------------------------------------------------------------------------------

HWL_STATUS HwlLan10gTransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                     std::uint32_t length, std::uint32_t*, void* descriptor) {
  HwlDebugPrint(kTransmitTrace, "In HwlTransmitDataAndDescriptorOnQueue function\n");
  return _HwlLan10gPostOnQueue(adapter, queue, data, length, descriptor, Lan10gRingForm::kPlain);
}

HWL_STATUS _HwlLan10gPostOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                 void* descriptor, Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (descriptor == nullptr) return HWL_INVALID_PARAMETER;
  if (Lan10gTxQueueRecord(adapter, queue) == nullptr) {
    return Lan10gNoTxRecordStatus(adapter, queue, HwlStatus(kHwlAdapterHandleIsInvalid));
  }
  // No tail may move on a queue whose ring is not there.
  Lan10gTxQueue* record = Lan10gProgrammedTxQueue(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  Descriptor d{};
  std::memcpy(d.w, descriptor, sizeof(d.w));
  const std::uint32_t kind = d.w[2] & kKindMask;
  const bool attach = data != nullptr && kind != kContextKind;
  // A frame longer than a pool buffer would run past it.
  if (attach && length > adapter->TransmitBufferPool.BufferSize) {
    HwlDebugPrint(kTransmitTrace, "Packet of %d bytes exceeds the transmit buffer size %d\n", length,
                  adapter->TransmitBufferPool.BufferSize);
    return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  }
  std::uint32_t free = 0;
  const HWL_STATUS counted = FreeCount(adapter, queue, data != nullptr, &free, form);
  if (counted != HWL_SUCCESS) return counted;
  record->FreeCount = free;
  const bool end_of_packet = (d.w[2] & kEndOfPacket) != 0;
  if (free <= 3 && !(free == 3 && end_of_packet)) {
    HwlDebugPrint(kTransmitTrace, "Not enough free descriptors (%d) on queue %d\n", free, queue);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  const std::uint32_t index = record->NextToUse % record->DescriptorCount;
  // The slot's earlier frame is finished (the count says so): its buffer goes back.
  ReleaseSlot(adapter, record, index, queue);
  if (attach) {
    const std::int32_t taken = _HwlGetNextTransmitBuffer(adapter, queue);
    const HwlTransmitBuffer* buffer =
        taken < 0 ? nullptr : HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(taken));
    if (buffer == nullptr) {
      HwlDebugPrint(kTransmitTrace, "No transmit buffer available on queue %d\n", queue);
      return HwlStatus(kHwlResourceIsUnavailable);
    }
    record->BufferIndex[index] = taken;
    (void)HwlCopyToMappedMemory(buffer->VirtualAddress, data, length);  // answers its destination
    d.w[0] = static_cast<std::uint32_t>(buffer->PhysicalAddress);
    d.w[1] = static_cast<std::uint32_t>(buffer->PhysicalAddress >> 32);
    // The frame's length replaces whatever the caller left in the field:
    // ORed in, the device would read past the frame.
    d.w[2] = (d.w[2] & ~kLengthMask) | (length & kLengthMask);
    if (kind == kAdvancedDataKind && form == Lan10gRingForm::kInverted) {
      d.w[3] &= ~kAdvancedStatus;
    } else if (kind == kAdvancedDataKind) {
      const Lan10gTxOffloadRecord offload = Lan10gReadTxOffloadRecord(adapter);
      const bool segmenting = (adapter->EnabledFeatures & kFeatureSegmentation) != 0 &&
                              (offload.RequestFlags & kRequestSegmentation) != 0;
      const bool fcoe_whole = (adapter->EnabledFeatures & kFeatureFcoe) != 0 && offload.FcoeFrameLength == 0;
      if (!segmenting && !fcoe_whole) d.w[3] = (d.w[3] & kBelowPayload) | (length << kPayloadShift);
      d.w[3] &= ~kAdvancedStatus;
    } else {
      d.w[3] &= ~kLegacyStatus;
    }
  }
  if (form == Lan10gRingForm::kInverted) {
    // Traced as built and as the ring holds it.
    if (attach) TraceTransmitted(queue, d);
    Lan10gComplement(d.w);
    if (attach) TraceTransmitted(queue, d);
  } else {
    HwlDebugPrint(kTransmitTrace, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", d.w[1],
                  d.w[0], d.w[3], d.w[2]);
  }
  Lan10gWriteRingDescriptor(record->Ring, index, Lan10gRingForm::kPlain, d.w);  // complemented above where inverted
  record->NextToUse = (index + 1) % record->DescriptorCount;
  HwlDebugPrint(kTransmitTrace, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", record->TailRegister,
                record->NextToUse);
  Write(adapter, record->TailRegister, record->NextToUse);
  if (attach) Lan10gCountVfFrame(adapter, true, length);
  return HWL_SUCCESS;
}

HWL_STATUS HwlLan10gTransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                 std::uint32_t* flags) {
  // The ring decides the form: revision-0 silicon reads it inverted.
  return _HwlLan10gTransmitDataInForm(adapter, queue, data, length, flags, Lan10gRingFormOf(adapter));
}

HWL_STATUS _HwlLan10gTransmitDataInForm(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                        std::uint32_t* flags, Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  if (record == nullptr) return Lan10gNoTxRecordStatus(adapter, queue, HwlStatus(kHwlAdapterHandleIsInvalid));
  const bool end_of_packet = flags == nullptr || (*flags & kFlagEndOfPacket) != 0;
  Descriptor d{};
  if (record->DescriptorType != 0) {
    d.w[2] = kAdvancedCommand | (end_of_packet ? kEndOfPacket : 0);
    if (adapter->EnabledFeatures != 0 && Lan10gReadTxOffloadRecord(adapter).RequestFlags != 0) {
      Descriptor context{};
      Lan10gClearTxOffloadContextIndex(adapter);
      std::uint8_t needs_context = 0;
      const HWL_STATUS built = _HwlLan10gSetupOffloadInDescriptor(adapter, queue, d.w, context.w, &needs_context);
      if (built == HWL_SUCCESS && needs_context != 0) {
        // The data descriptor uses this context: without it the offload
        // would run on another frame's.
        const HWL_STATUS posted = _HwlLan10gPostOnQueue(adapter, queue, nullptr, 0, context.w, form);
        if (posted != HWL_SUCCESS) return posted;
      }
    }
  } else {
    d.w[2] = kLegacyCommand | (end_of_packet ? kEndOfPacket : 0);
    if (flags != nullptr && (*flags & kFlagVlan) != 0) {
      d.w[2] |= kLegacyVlan;
      d.w[3] = *flags & kFlagTag;
    }
  }
  return _HwlLan10gPostOnQueue(adapter, queue, data, length, d.w, form);
}

HWL_STATUS HwlLan10gTransmitDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* descriptor) {
  return _HwlLan10gPostOnQueue(adapter, queue, nullptr, 0, descriptor, Lan10gRingFormOf(adapter));
}

// ---- waiting -----------------------------------------------------------------------------------

HWL_STATUS _HwlLan10gWaitForTransmitDone(HwlAdapter* adapter, Lan10gTxQueue* record, std::uint32_t timeout,
                                         std::uint32_t queue, Lan10gRingForm form) {
  if (record == nullptr || record->Ring == nullptr || record->BufferIndex == nullptr || record->DescriptorCount == 0) {
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  const std::uint32_t next = record->NextToUse % record->DescriptorCount;
  const std::uint32_t watched = (next == 0 ? record->DescriptorCount : next) - 1;
  const std::uint32_t tail = HwlReadRegister32(adapter, record->TailRegister);
  const std::uint64_t polls = std::uint64_t{timeout} * kPollsPerMillisecond;
  for (std::uint64_t poll = 0; poll < polls; ++poll) {
    if (Completed(adapter, *record, watched, tail, form)) {
      ReleaseSlot(adapter, record, watched, queue);
      return HWL_SUCCESS;
    }
    HwlDelayMicroseconds(1);
  }
  HwlDebugPrint(kTransmitTrace, "Transmit timed out on queue %d, descriptor %d\n", queue, watched);
  return HwlStatus(kHwlTransmitPacketTimedOut);
}

HWL_STATUS HwlLan10gTransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                        std::uint32_t timeout, std::uint32_t* flags) {
  const HWL_STATUS posted = HwlLan10gTransmitData(adapter, queue, data, length, flags);
  if (posted != HWL_SUCCESS) return posted;
  return _HwlLan10gWaitForTransmitDone(adapter, Lan10gTxQueueRecord(adapter, queue), timeout, queue);
}

HWL_STATUS HwlLan10gTransmitDataAndDescriptorAndWaitOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                            std::uint32_t length, std::uint32_t timeout,
                                                            std::uint32_t*, void* descriptor) {
  // A plain descriptor on an inverted ring would send from the complement of its address.
  const Lan10gRingForm form = Lan10gRingFormOf(adapter);
  const HWL_STATUS posted = _HwlLan10gPostOnQueue(adapter, queue, data, length, descriptor, form);
  if (posted != HWL_SUCCESS) return posted;
  return _HwlLan10gWaitForTransmitDone(adapter, Lan10gTxQueueRecord(adapter, queue), timeout, queue, form);
}

// ---- receiving ---------------------------------------------------------------------------------

void Lan10gCountVfFrame(HwlAdapter* adapter, bool transmit, std::uint32_t bytes) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr || adapter->VirtualFunction == 0) return;
  std::uint64_t* counters = context->Statistics;
  if (transmit) {
    counters[LAN10G_STAT_GOOD_TX_BYTES] += bytes;
    ++counters[LAN10G_STAT_GOOD_TX_PACKETS];
  } else {
    counters[LAN10G_STAT_GOOD_RX_BYTES] += bytes;
    ++counters[LAN10G_STAT_GOOD_RX_PACKETS];
    counters[LAN10G_STAT_TOTAL_RX_BYTES] = counters[LAN10G_STAT_GOOD_RX_BYTES];
  }
}

HWL_STATUS _HwlLan10gRecycleRxDescriptor(HwlAdapter* adapter, std::uint32_t queue, Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gRxQueue* record = Lan10gProgrammedRxQueue(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t index = record->NextToClean;
  if (index >= record->DescriptorCount) return HwlStatus(kHwlHardwareFailure);
  Descriptor d{};
  Lan10gReadRingDescriptor(record->Ring, index, form, d.w);
  if (record->Shadow != nullptr) {
    std::memcpy(record->Shadow + std::size_t{index} * LAN10G_DESCRIPTOR_BYTES, d.w, sizeof(d.w));
  }
  // The buffer's address is ours, not the write-back's: a device that
  // wrote another there would have the next frame stored elsewhere.
  const std::uint64_t physical =
      record->BufferPhysical != nullptr && index < record->BufferCount ? record->BufferPhysical[index] : 0;
  d.w[0] = static_cast<std::uint32_t>(physical);
  d.w[1] = static_cast<std::uint32_t>(physical >> 32);
  d.w[2] = record->DescriptorType == 1 ? d.w[0] : 0;
  d.w[3] = record->DescriptorType == 1 ? d.w[1] : 0;
  Lan10gWriteRingDescriptor(record->Ring, index, form, d.w);
  Write(adapter, record->TailRegister, index);
  record->NextToClean = (index + 1) % record->DescriptorCount;
  return HWL_SUCCESS;
}

HWL_STATUS HwlLan10gReceiveDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                                    std::uint32_t* length, std::uint32_t* flags, void* descriptor) {
  HwlDebugPrint(kReceiveTrace, "In HwlReceiveDataAndDescriptorOnQueue function (RX Queue = %X)\n", queue);
  return _HwlLan10gReceiveOnQueue(adapter, queue, buffer, length, flags, descriptor, Lan10gRingForm::kPlain);
}

HWL_STATUS _HwlLan10gReceiveOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* buffer, std::uint32_t* length,
                                    std::uint32_t* flags, void* descriptor, Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Lan10gRxQueueRecord(adapter, queue) == nullptr) {
    return Lan10gNoRxRecordStatus(adapter, queue, HwlStatus(kHwlAdapterHandleIsInvalid));
  }
  Lan10gRxQueue* record = Lan10gProgrammedRxQueue(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t index = record->NextToClean;
  if (index >= record->DescriptorCount) return HwlStatus(kHwlHardwareFailure);
  Descriptor d{};
  bool inverted = false;
  Lan10gReadRingDescriptor(record->Ring, index, form, d.w, &inverted);
  if (inverted) {
    HwlDebugPrint(kReceiveTrace, "Inverting RX descriptor because buffer address starting in FF detected.");
  }
  if (form == Lan10gRingForm::kInverted) {
    HwlDebugPrint(kReceiveTrace, "Receive Descriptor (Queue %X):\n", queue);
    HwlDebugPrint(kReceiveTrace, "  Lower (Buffer Address): %08X'%08X\n", d.w[1], d.w[0]);
    HwlDebugPrint(kReceiveTrace, "  Upper: %08X'%08X\n", d.w[3], d.w[2]);
  }
  const bool advanced = record->DescriptorType == 1;
  const std::uint32_t status = advanced ? d.w[2] : d.w[3];
  const bool done = (status & kReceiveDone) != 0;
  const std::uint32_t frame_length = (advanced ? d.w[3] : d.w[2]) & kLengthMask;
  if (flags != nullptr) {
    *flags = 0;
    if ((status & kReceiveEnd) != 0) *flags = 0x1 | (advanced ? AdvancedFlags(adapter, d) : LegacyFlags(d));
  }
  if (!done) {
    HwlDebugPrint(kReceiveTrace, "HwlLan10gReceiveDataAndDescriptor: Resource not available.  Queue = %X\n", queue);
    if (form == Lan10gRingForm::kInverted) {
      HwlDebugPrint(kReceiveTrace, "Descriptor V-Address: %08X\n",
                    static_cast<std::uint32_t>(SlotAddress(record->Ring, index)));
    }
    const std::uint64_t physical = record->RingPhysical + std::uint64_t{index} * LAN10G_DESCRIPTOR_BYTES;
    HwlDebugPrint(kReceiveTrace, "Descriptor Physical:  %08X'%08X\n", static_cast<std::uint32_t>(physical >> 32),
                  static_cast<std::uint32_t>(physical));
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  if (buffer != nullptr && length != nullptr && *length != 0) {
    const bool has_buffer = record->Buffers != nullptr && index < record->BufferCount && record->Buffers[index] != nullptr;
    // The write-back's length is the device's word: never more than the
    // buffer holds.
    *length = has_buffer ? std::min({*length, frame_length, adapter->MaxPacketSize, Lan10gBufferBytes()}) : 0;
    if (*length != 0) (void)HwlCopyFromMappedMemory(buffer, Address(record->Buffers[index]), *length);  // answers buffer
    const std::uint64_t physical =
        record->BufferPhysical != nullptr && index < record->BufferCount ? record->BufferPhysical[index] : 0;
    HwlDebugPrint(kReceiveTrace, "%d) Length of packet = %d\n", index, *length);
    HwlDebugPrint(kReceiveTrace, "%d) Buffer Address: %08X'%08X\n", index, static_cast<std::uint32_t>(physical >> 32),
                  static_cast<std::uint32_t>(physical));
    HwlDebugPrint(kReceiveTrace, "%d) Raw Fields: %08X'%08X\n", index, d.w[3], d.w[2]);
  }
  if (descriptor != nullptr) std::memcpy(descriptor, d.w, sizeof(d.w));
  const HWL_STATUS recycled = _HwlLan10gRecycleRxDescriptor(adapter, queue, form);
  if (recycled == HWL_SUCCESS) Lan10gCountVfFrame(adapter, false, frame_length);
  return recycled;
}

HWL_STATUS HwlLan10gReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer, std::uint32_t* length,
                                std::uint32_t* flags) {
  // An inverted ring's untouched descriptors would read as done.
  return _HwlLan10gReceiveOnQueue(adapter, queue, buffer, length, flags, nullptr, Lan10gRingFormOf(adapter));
}
