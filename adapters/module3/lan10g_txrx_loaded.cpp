// The 10-gigabit module's loaded rings and blast mode: a ring filled ahead
// with copies of frames (marked done, so it still counts as free) and
// handed to the device in one tail write, and blast mode, where every
// transmit queue's ring is filled from pool buffers packed with fixed-size
// slots and handed over again from the head the device wrote back.
//
// The tail and head registers and the head word are the device's: none of
// them indexes a ring unchecked.
#include "lan10g_txrx_loaded.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10g_context.h"
#include "lan10g_txrx_frames.h"
#include "lan10g_txrx_inverted.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_txrx_selection.h"
#include "lan10g_register_access.h"

namespace {

using namespace lan10g_access;

constexpr HWL_DEBUG_MASK kTraceTransmit = 0x8;
constexpr HWL_DEBUG_MASK kTraceDescriptors = 0x20;
constexpr HWL_DEBUG_MASK kTraceBlast = LAN10G_TRACE_INIT;

// Data descriptors with end of packet, insert FCS and report status.
constexpr std::uint32_t kAdvancedCommand = 0x2B300000;
constexpr std::uint32_t kLegacyCommand = 0x0B000000;
constexpr std::uint32_t kDone = 0x1;  // word 3
constexpr std::uint32_t kWholeRing = 0xFFFFFFFF;
constexpr std::uint32_t kTailReads = 20;

constexpr std::uint32_t kSlotAlignment = 64;
constexpr std::uint32_t kBlastQueueLimit = 8192;
constexpr std::uint32_t kBlastQueueLimitDorran = 0x10000;

HWL_DEVICE_ADDRESS DescriptorAddress(const Lan10gTxQueue& record, std::uint32_t index) {
  return reinterpret_cast<HWL_DEVICE_ADDRESS>(record.Ring) + HWL_DEVICE_ADDRESS{index} * LAN10G_DESCRIPTOR_BYTES;
}

std::uint32_t Command(const Lan10gTxQueue& record, std::uint32_t length) {
  return record.DescriptorType != 0 ? kAdvancedCommand | (length & 0xFFFF) : kLegacyCommand | length;
}

void WriteLoaded(const Lan10gTxQueue& record, std::uint32_t index, std::uint64_t physical, std::uint32_t length,
                 Lan10gRingForm form = Lan10gRingForm::kPlain) {
  std::uint32_t words[4] = {static_cast<std::uint32_t>(physical), static_cast<std::uint32_t>(physical >> 32),
                            Command(record, length), kDone};
  if (form == Lan10gRingForm::kInverted) Lan10gComplement(words);
  _HwlWriteDescriptor(DescriptorAddress(record, index), words, record.DescriptorType, 0);
}

// Hands an inverted ring's loaded descriptor to the device again: one the
// device wrote back (plain) is complemented first; then bit 0 of word 3,
// the complement of the done mark, says not done.
void RearmInverted(const Lan10gTxQueue& record, std::uint32_t index) {
  std::uint32_t words[4] = {};
  (void)HwlCopyFromMappedMemory(words, DescriptorAddress(record, index), sizeof(words));  // answers its destination
  if (words[1] < 0x01000000) Lan10gComplement(words);
  words[3] |= kDone;
  (void)HwlCopyToMappedMemory(DescriptorAddress(record, index), words, sizeof(words));  // as above
}

// Puts pool buffer `index` on a descriptor; the buffer a descriptor still
// in flight held goes back to the pool, or it would stay taken for good.
void Carry(HwlAdapter* adapter, Lan10gTxQueue& record, std::uint32_t slot, std::int32_t index, std::uint32_t queue) {
  std::int32_t held = record.BufferIndex[slot];
  record.BufferIndex[slot] = index;
  if (held >= 0) (void)_HwlReleaseTransmitBuffer(adapter, &held, queue);  // one the queue no longer owns stays as is
}

void TraceBadTail(std::uint32_t tail) {
  HwlDebugPrint(kTraceTransmit, "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n", tail);
}

// The tail, read again while it lies outside the ring (a register read in
// the middle of an update); false when it never comes back inside.
// Revision 0 reads it once.
bool ReadTail(HwlAdapter* adapter, const Lan10gTxQueue& record, std::uint32_t* tail, bool once = false) {
  *tail = HwlReadRegister32(adapter, record.TailRegister);
  for (std::uint32_t read = 0; !once && read < kTailReads && *tail >= record.DescriptorCount; ++read) {
    HwlDebugPrint(kTraceTransmit, "Index was invalid at %d re-reading Tail Offset\n", *tail);
    *tail = HwlReadRegister32(adapter, record.TailRegister);
  }
  if (*tail < record.DescriptorCount) return true;
  TraceBadTail(*tail);
  return false;
}

// Every transmit queue's ring programmed again: the device must never be
// left pointing at a ring that was freed.
void ProgramTransmitRings(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  for (std::uint32_t queue = 0; queue < context->TxQueueCount; ++queue) {
    (void)_HwlLan10gSetupTransmitStructuresPerQueue(adapter, &context->TxQueues[queue], queue);  // no ring: skipped
  }
}

// After a failed blast set-up: the default rings and pool, as a start
// leaves them.
HWL_STATUS RestoreDefaults(HwlAdapter* adapter, HWL_STATUS status) {
  (void)_HwlLan10gFreeTransmitResources(adapter);  // always 0 with a valid handle
  if (_HwlLan10gTransmitResources(adapter, -1, 0) != HWL_SUCCESS) {
    HwlDebugPrint(kTraceBlast, "Error in _HwlLan10gAllocateTxBlastResources: default TX resources not restored\n");
  }
  ProgramTransmitRings(adapter);
  return status;
}

}  // namespace

// ---- loaded rings --------------------------------------------------------------------------

HWL_STATUS _HwlLan10gLoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data, std::uint32_t total,
                                 std::uint32_t packet_size, std::uint32_t* count) {
  return _HwlLan10gLoadPacketsInForm(adapter, queue, data, total, packet_size, count, Lan10gRingForm::kPlain);
}

HWL_STATUS _HwlLan10gLoadPacketsInForm(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                       std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count,
                                       Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (data == nullptr || count == nullptr || packet_size == 0) return HWL_INVALID_PARAMETER;
  const std::uint32_t packets = total / packet_size;
  if (packets == 0) return HWL_INVALID_PARAMETER;
  if (Lan10gTxQueueRecord(adapter, queue) == nullptr) {
    return Lan10gNoTxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  }
  Lan10gTxQueue* record = Lan10gProgrammedTxQueue(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const HwlTransmitBufferPool& pool = adapter->TransmitBufferPool;
  if (packet_size > pool.BufferSize) return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  // The descriptors go in from the tail on: a tail outside the ring is
  // refused before anything is counted or taken.
  const std::uint32_t tail = HwlReadRegister32(adapter, record->TailRegister);
  if (tail >= record->DescriptorCount) {
    TraceBadTail(tail);
    return HwlStatus(kHwlHardwareFailure);
  }
  std::uint32_t free = 0;
  const HWL_STATUS counted = HwlGetTransmitResourceCountOnQueue(adapter, queue, &free);
  if (counted != HWL_SUCCESS) return counted;
  if (free == 0) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t loaded = *count == kWholeRing ? record->DescriptorCount : std::min(*count, free);

  // One buffer per packet, recorded with the descriptor that carries the
  // packet first; the descriptors after those carry the same buffers again.
  const std::uint32_t wanted = std::min(packets, loaded);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t taken = 0;
  for (; taken < wanted; ++taken) {
    const std::int32_t index = _HwlGetNextTransmitBuffer(adapter, queue);
    const HwlTransmitBuffer* buffer =
        index < 0 ? nullptr : HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index));
    if (buffer == nullptr) break;
    (void)HwlCopyToMappedMemory(buffer->VirtualAddress, bytes + std::size_t{taken} * packet_size,
                                packet_size);  // answers its destination
    Carry(adapter, *record, (tail + taken) % record->DescriptorCount, index, queue);
  }
  if (taken == 0 && wanted != 0) {
    HwlDebugPrint(kTraceTransmit, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n", taken,
                  packets);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  if (taken < packets && taken < loaded) {
    HwlDebugPrint(kTraceTransmit,
                  "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer will be "
                  "transmited\n",
                  taken, packets);
  }

  for (std::uint32_t i = 0; i < loaded; ++i) {
    const std::uint32_t slot = (tail + i) % record->DescriptorCount;
    HwlDebugPrint(kTraceDescriptors, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                  i % taken, slot, packet_size);
    if (i >= taken) {
      const std::int32_t again = record->BufferIndex[(slot + record->DescriptorCount - taken) % record->DescriptorCount];
      // The queue took the buffer above: the reference is always had.
      (void)_HwlReferenceTransmitBuffer(adapter, static_cast<std::uint32_t>(again), queue);
      Carry(adapter, *record, slot, again, queue);
    }
    const HwlTransmitBuffer* buffer =
        HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(record->BufferIndex[slot]));
    WriteLoaded(*record, slot, buffer->PhysicalAddress, packet_size, form);
  }
  *count = loaded;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gTransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data_word,
                                           std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count) {
  return _HwlLan10gTransmitLoadedPacketsInForm(adapter, queue, data_word, total, packet_size, count,
                                               Lan10gRingForm::kPlain);
}

HWL_STATUS _HwlLan10gTransmitLoadedPacketsInForm(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data_word,
                                                 std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count,
                                                 Lan10gRingForm form) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  if (Lan10gTxQueueRecord(adapter, queue) == nullptr) {
    return Lan10gNoTxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  }
  Lan10gTxQueue* record = Lan10gProgrammedTxQueue(adapter, queue);
  if (record == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const bool inverted = form == Lan10gRingForm::kInverted;
  std::uint32_t tail = 0;
  if (data_word != 0) {
    // A packet no pool buffer holds is refused as the load would refuse it.
    if (packet_size == 0 || packet_size > adapter->TransmitBufferPool.BufferSize) return HWL_INVALID_PARAMETER;
    // The word is the frames' address in the 32-bit build.
    const auto* data = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(data_word));
    const HWL_STATUS loaded = HwlLoadPackets(adapter, queue, data, total, packet_size, count);
    HwlDebugPrint(kTraceTransmit, "Packet Count from HwlLoadPackets = %d\n", *count);
    if (loaded != HWL_SUCCESS) return loaded;
    if (!ReadTail(adapter, *record, &tail, inverted)) return HwlStatus(kHwlHardwareFailure);
  } else {
    // Checked before the count, which releases the buffers of completed
    // descriptors: a bad tail touches nothing.
    if (!ReadTail(adapter, *record, &tail, inverted)) return HwlStatus(kHwlHardwareFailure);
    std::uint32_t free = 0;
    // Revision 0 limits the count by free pool buffers too.
    const HWL_STATUS counted = inverted ? HwlGetTransmitResourceCountOnQueue(adapter, queue, &free)
                                        : HwlGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
    if (counted != HWL_SUCCESS) return counted;
    *count = std::min(*count, free);
    HwlDebugPrint(kTraceTransmit, "Packet Count = %d\n", *count);
  }
  // A whole ring handed over would put the tail on the head: nothing would go.
  const std::uint32_t posted = std::min(*count, record->DescriptorCount - 1);
  std::uint32_t slot = tail;
  for (std::uint32_t i = 0; i < posted; ++i) {
    if (inverted) {
      RearmInverted(*record, slot);
      slot = slot + 1 == record->DescriptorCount ? 0 : slot + 1;
      continue;
    }
    // Only the done mark changes: a loaded ring is sent again without copies.
    const HWL_DEVICE_ADDRESS status_word = DescriptorAddress(*record, slot) + 3 * sizeof(std::uint32_t);
    std::uint32_t word = 0;
    (void)HwlCopyFromMappedMemory(&word, status_word, sizeof(word));  // answers its destination
    word &= ~kDone;
    (void)HwlCopyToMappedMemory(status_word, &word, sizeof(word));  // as above
    if (adapter->VirtualFunction != 0) {
      std::uint32_t command = 0;
      (void)HwlCopyFromMappedMemory(&command, status_word - sizeof(std::uint32_t), sizeof(command));  // as above
      Lan10gCountVfFrame(adapter, true, command & 0xFFFF);
    }
    slot = slot + 1 == record->DescriptorCount ? 0 : slot + 1;
  }
  (void)HwlWriteMacRegister32(adapter, record->TailRegister, slot);  // register writes are not checked
  record->NextToUse = slot;
  *count = posted;
  return HWL_SUCCESS;
}

// ---- blast mode ----------------------------------------------------------------------------

HWL_STATUS _HwlLan10gAllocateTxBlastResources(HwlAdapter* adapter, std::uint32_t slot_size,
                                              std::uint32_t count_word) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // The word is the count's address in the 32-bit build.
  auto* count = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(count_word));
  if (count == nullptr || *count == 0 || slot_size == 0) return HWL_INVALID_PARAMETER;
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const std::uint32_t queues = context->TxQueueCount;
  if (context->TxQueues == nullptr || queues == 0) return HwlStatus(kHwlResourceIsUnavailable);

  // In 64 bits: neither rounding may wrap.
  const std::uint64_t per_queue = ((std::uint64_t{*count} + queues - 1) / queues + 7) & ~std::uint64_t{7};
  const std::uint64_t slot = (std::uint64_t{slot_size} + kSlotAlignment - 1) & ~std::uint64_t{kSlotAlignment - 1};
  const std::uint32_t buffer_bytes = Lan10gBufferBytes();
  const std::uint32_t limit = Lan10gIsDorran(adapter->MacType) ? kBlastQueueLimitDorran : kBlastQueueLimit;

  (void)_HwlLan10gFreeTransmitResources(adapter);  // always 0 with a valid handle
  if (per_queue > limit || per_queue * LAN10G_DESCRIPTOR_BYTES > HwlGetMaximumDmaAllocationSize()) {
    HwlDebugPrint(kTraceBlast,
                  "Error in _HwlLan10gAllocateTxBlastResources: Cannot allocate so many desriptors (%d) in a Q\n",
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(per_queue, 0xFFFFFFFF)));
    return RestoreDefaults(adapter, HwlStatus(kHwlNotEnoughSpace));
  }
  // A slot larger than a buffer leaves no room for any packet.
  if (slot > buffer_bytes) return RestoreDefaults(adapter, HwlStatus(kHwlNotEnoughSpace));
  const auto descriptors = static_cast<std::uint32_t>(per_queue);
  const auto slots = static_cast<std::uint32_t>(buffer_bytes / slot);
  const std::uint32_t buffers = queues * ((descriptors + slots - 1) / slots);
  HwlDebugPrint(kTraceBlast,
                "In _HwlLan10gAllocateTxBlastResources: Going to allocate (%d) Buffers for (%d) Descriptor Per (%d)for "
                "custom Blasting Q\n",
                buffers, descriptors, queues);

  for (std::uint32_t queue = 0; queue < queues; ++queue) {
    const HWL_STATUS status = HwlLan10gAllocateTransmitResources(adapter, static_cast<std::int32_t>(descriptors), 0,
                                                                 &context->TxQueues[queue]);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kTraceBlast,
                    "Error in _HwlLan10gAllocateTxBlastResources: Cannot allocate so many queus stopped at Q %i\n",
                    static_cast<int>(queue));
      return RestoreDefaults(adapter, status);
    }
  }
  // Fewer buffers than the slots need would leave descriptors nothing to carry.
  if (_HwlAllocateTransmitBuffers(adapter, buffers, buffer_bytes, 0) != HWL_SUCCESS) {
    return RestoreDefaults(adapter, HwlStatus(kHwlResourceAllocationFailed));
  }
  auto* blast = static_cast<Lan10gBlastRecord*>(HwlAllocateMemory(sizeof(Lan10gBlastRecord), __FILE__, __LINE__));
  if (blast == nullptr) return RestoreDefaults(adapter, HwlStatus(kHwlResourceAllocationFailed));
  *blast = {.PacketsInBuffer = 0, .SlotsPerBuffer = slots, .SlotSize = static_cast<std::uint32_t>(slot)};
  adapter->TransmitBufferPool.BlastBlock = blast;
  ProgramTransmitRings(adapter);
  *count = queues * descriptors;
  return _HwlLan10gSetCurrentTxQueue(adapter, 0);
}

HWL_STATUS _HwlLan10gLoadTxBlastPackets(HwlAdapter* adapter, const void* data, std::uint32_t length) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (data == nullptr || length == 0) return HWL_INVALID_PARAMETER;
  HwlTransmitBufferPool& pool = adapter->TransmitBufferPool;
  auto* blast = static_cast<Lan10gBlastRecord*>(pool.BlastBlock);
  if (blast == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (length > blast->SlotSize) return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  const std::uint32_t queue = context->CurrentTxQueue;
  Lan10gTxQueue* record = Lan10gProgrammedTxQueue(adapter, queue);
  if (record == nullptr || record->NextToUse >= record->DescriptorCount) return HwlStatus(kHwlResourceIsUnavailable);
  // Every blast descriptor is loaded once the set-up's empty ones are gone:
  // the first is never loaded over.
  std::uint32_t words[4] = {};
  (void)HwlCopyFromMappedMemory(words, DescriptorAddress(*record, record->NextToUse), sizeof(words));  // answers its destination
  const bool used = (words[0] | words[1] | words[2] | words[3]) != 0;
  const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter, pool.Next);
  const bool room = buffer != nullptr && blast->PacketsInBuffer < blast->SlotsPerBuffer &&
                    std::uint64_t{blast->SlotsPerBuffer} * blast->SlotSize <= pool.BufferSize;
  if (used || !room) {
    HwlDebugPrint(kTraceBlast, "Every blast descriptor and buffer is loaded: Q #%d descriptor #%d\n", queue,
                  record->NextToUse);
    return HwlStatus(kHwlResourceIsUnavailable);
  }

  const std::uint32_t offset = blast->PacketsInBuffer * blast->SlotSize;
  HwlDebugPrint(kTraceBlast, "Reading Packet #%d to Buffer #%d offset #%d packets in the Buffer\n", blast->PacketsInBuffer,
                pool.Next, offset);
  (void)HwlCopyToMappedMemory(buffer->VirtualAddress + offset, data, length);  // answers its destination
  const std::uint64_t physical = buffer->PhysicalAddress + offset;
  const std::uint32_t index = record->NextToUse;
  WriteLoaded(*record, index, physical, length);
  using Wide = unsigned long long;
  HwlDebugPrint(kTraceBlast, "Updating desc #%d Phyaddr  0x%016llX to Buffer #%d in offset #%d Phyadd 0x%016llX\n",
                index, Wide{record->RingPhysical + std::uint64_t{index} * LAN10G_DESCRIPTOR_BYTES}, pool.Next, offset,
                Wide{physical});
  HwlDebugPrint(kTraceBlast, "Assigen descriptor #%d from Q #%d Phy addr: 0x%016llX Virt addr: 0x%016llX\n", index,
                queue, Wide{physical}, Wide{buffer->VirtualAddress + offset});

  // The last buffer stays full: a further load finds no room in it.
  if (++blast->PacketsInBuffer == blast->SlotsPerBuffer && pool.Next + 1 < pool.Count) {
    HwlAcquireSpinLock(&pool.Lock);
    ++pool.Next;
    HwlReleaseSpinLock(&pool.Lock);
    blast->PacketsInBuffer = 0;
  }
  if (++record->NextToUse == record->DescriptorCount) {
    record->NextToUse = 0;
    // After the last queue the first is current again, its ring still loaded.
    (void)_HwlLan10gSetCurrentTxQueue(adapter, queue + 1 < context->TxQueueCount ? queue + 1 : 0);  // it has a ring
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gRestartTxBlast(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  if (Lan10gTxQueueRecord(adapter, queue) == nullptr) {
    return Lan10gNoTxRecordStatus(adapter, queue, HWL_INVALID_PARAMETER);
  }
  Lan10gTxQueue* record = Lan10gProgrammedTxQueue(adapter, queue);
  if (record == nullptr || record->HeadWriteback == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t descriptors = record->DescriptorCount;
  std::uint32_t head = 0;
  (void)HwlCopyFromMappedMemory(&head, reinterpret_cast<HWL_DEVICE_ADDRESS>(record->HeadWriteback),
                                sizeof(head));  // answers its destination
  if (head >= descriptors) {
    HwlDebugPrint(kTraceTransmit, "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                  head, descriptors);
    return HwlStatus(kHwlHardwareFailure);
  }
  // Everything but the descriptor before the head goes again.
  const std::uint32_t tail = (head + descriptors - 1) % descriptors;
  (void)HwlWriteMacRegister32(adapter, record->TailRegister, tail);  // register writes are not checked
  record->NextToUse = tail;
  *count = (tail + descriptors - head) % descriptors;
  return HWL_SUCCESS;
}
