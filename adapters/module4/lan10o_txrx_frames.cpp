// The lan10o module's frames on the NIC QP. A frame leaves from a pool
// buffer named by a send WQE; the table of the buffer each send entry carries
// lets the completion wait give the buffer back. A received frame is copied
// out of the receive buffer of the next receive entry.
//
// The NIC CQ is the device's: its received length sizes no copy unchecked.
#include "lan10o_txrx_frames.h"

#include <algorithm>
#include <cstring>

#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10o_i_queues.h"
#include "lan10o_i_registers.h"
#include "lan10o_txrx.h"

namespace {

constexpr HWL_DEBUG_MASK kTransmitTrace = 0x8;
constexpr HWL_DEBUG_MASK kReceiveTrace = 0x10;

constexpr std::uint32_t kNicQp = 0;  // the QP record of the NIC QP
constexpr std::uint32_t kNicCq = 1;  // the CQ record of the NIC CQ
constexpr std::uint32_t kSignalled = 0x80000000;
constexpr std::uint32_t kTransmitWait = 500;
constexpr std::uint32_t kWholeRing = 0xFFFFFFFF;

bool IsOpen(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

// The send queue's QP when it has a ring and a buffer table to post with.
Lan10oQueuePair* SendQp(Lan10oContext* context, std::uint32_t index) {
  Lan10oQueuePair* qp = Lan10oQpRecord(context, index);
  if (qp == nullptr || qp->send.ring == 0 || qp->transmit_buffers == nullptr ||
      qp->transmit_buffer_count < LAN10O_SEND_WQES) {
    return nullptr;
  }
  return qp;
}

// Puts pool buffer `index` on send entry `slot`; a buffer the entry still
// carried goes back to the pool, or it would stay taken for good.
void Carry(HwlAdapter* adapter, Lan10oQueuePair* qp, std::uint32_t slot, std::int32_t index, std::uint32_t queue) {
  std::int32_t held = qp->transmit_buffers[slot];
  qp->transmit_buffers[slot] = index;
  if (held >= 0) (void)_HwlReleaseTransmitBuffer(adapter, &held, queue);  // one the queue no longer owns stays as is
}

void WriteSendWqe(const Lan10oQueuePair* qp, std::uint32_t slot, std::uint64_t physical, std::uint32_t length,
                  std::uint32_t flags) {
  std::uint32_t wqe[LAN10O_WQE_BYTES / 4] = {};
  wqe[0] = (flags & LAN10O_TRANSMIT_FLAG_SIGNAL) != 0 ? kSignalled : 0;
  wqe[1] = length;
  wqe[3] = length << 16;
  wqe[6] = static_cast<std::uint32_t>(physical);
  wqe[7] = static_cast<std::uint32_t>(physical >> 32);
  (void)HwlCopyToMappedMemory(qp->send.ring + slot * LAN10O_WQE_BYTES, wqe, sizeof(wqe));  // answers its destination
}

std::uint32_t NextSlot(std::uint32_t slot) { return slot + 1 == LAN10O_SEND_WQES ? 0 : slot + 1; }

std::uint32_t FreeResources(HwlAdapter* adapter, std::uint32_t queue) {
  std::uint32_t free = 0;
  if (HwlGetTransmitResourceCountOnQueue(adapter, queue, &free) != HWL_SUCCESS) return 0;
  return free;
}

// Word 3 of NIC CQE `index`.
std::uint32_t CqeStatus(const Lan10oCompletionQueue& cq, std::uint32_t index) {
  std::uint32_t word = 0;
  (void)HwlCopyFromMappedMemory(&word, cq.ring + index * LAN10O_NIC_CQE_BYTES + 12,
                                sizeof(word));  // answers its destination
  return word;
}

}  // namespace

HWL_STATUS _HwlLan10oTransmitOnePacket(HwlAdapter* adapter, std::uint32_t qp_index, const void* data,
                                       std::uint32_t length, std::uint32_t flags) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (data == nullptr) return HWL_INVALID_PARAMETER;
  Lan10oContext* context = Lan10oCtx(adapter);
  Lan10oQueuePair* qp = SendQp(context, qp_index);
  if (qp == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (length > adapter->MaxPacketSize || length > adapter->TransmitBufferPool.BufferSize) {
    return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  }
  const std::int32_t index = _HwlGetNextTransmitBuffer(adapter, qp_index);
  const HwlTransmitBuffer* buffer =
      index < 0 ? nullptr : HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index));
  if (buffer == nullptr) {
    HwlDebugPrint(kTransmitTrace, "No free transmit buffer\n");
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  (void)HwlCopyToMappedMemory(buffer->VirtualAddress, data, length);  // answers its destination
  const std::uint32_t slot = qp->send.producer % LAN10O_SEND_WQES;
  Carry(adapter, qp, slot, index, qp_index);
  WriteSendWqe(qp, slot, buffer->PhysicalAddress, length, flags);
  _HwlLan10oRingSendDoorbell(adapter, Lan10oNicId(context), 1);
  qp->send.producer = NextSlot(slot);
  ++qp->outstanding;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oTransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                  std::uint32_t* flags) {
  return HwlTransmitDataAndWaitOnQueue(adapter, queue, data, length, kTransmitWait, flags);
}

HWL_STATUS _HwlLan10oTransmitDataAndWait(HwlAdapter* adapter, std::uint32_t, void* data, std::uint32_t length,
                                         std::uint32_t, std::uint32_t*) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const HWL_STATUS status = _HwlLan10oTransmitOnePacket(adapter, kNicQp, data, length, LAN10O_TRANSMIT_FLAG_SIGNAL);
  // Nothing was posted: there is no completion to wait for.
  if (status != HWL_SUCCESS) return status;
  return _HwlLan10oWaitTransmitCompletion(adapter, Lan10oNicId(Lan10oCtx(adapter)), true);
}

HWL_STATUS HwlLan10oReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t, void* buffer, std::uint32_t* length,
                                             std::uint32_t*) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kReceiveTrace, "In HwlReceiveDataAndDescriptorOnQueue function\n");
  Lan10oContext* context = Lan10oCtx(adapter);
  Lan10oQueuePair* qp = Lan10oQpRecord(context, kNicQp);
  if (qp == nullptr || qp->receive.ring == 0 || qp->receive_buffers == nullptr || context->cqs == nullptr ||
      context->cqs[kNicCq].ring == 0) {
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  std::uint32_t received = 0;
  const HWL_STATUS status = _HwlLan10oWaitReceiveCompletion(adapter, Lan10oNicId(context), &received);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t entry = qp->receive.consumer % LAN10O_RECEIVE_WQES;
  qp->receive.consumer = entry + 1 == LAN10O_RECEIVE_WQES ? 0 : entry + 1;
  if (buffer != nullptr && length != nullptr && *length != 0 && entry < qp->receive_buffer_count) {
    // The length is the device's: never more than the buffer holds.
    *length = std::min({*length, received, adapter->MaxPacketSize, Lan10oBufferBytes()});
    (void)HwlCopyFromMappedMemory(buffer, qp->receive_buffers[entry], *length);     // answers its destination
    (void)HwlFillMappedMemory(qp->receive_buffers[entry], 0, Lan10oBufferBytes());  // as above
    HwlDebugPrint(kReceiveTrace, "%d) Length of packet = %d\n", entry, received);
  }
  _HwlLan10oRingReceiveDoorbell(adapter, Lan10oNicId(context), 1);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oGetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  *count = 0;
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Lan10oContext* context = Lan10oCtx(adapter);
  if (context->cqs == nullptr || context->cqs[kNicCq].ring == 0) return HWL_SUCCESS;
  const Lan10oCompletionQueue& cq = context->cqs[kNicCq];
  const std::uint32_t entries = std::min(cq.entry_count, LAN10O_NIC_CQES);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t word = CqeStatus(cq, i);
    if ((word & LAN10O_CQE_VALID) == 0 || (word & LAN10O_NIC_CQE_ERROR) != 0) continue;
    if ((word & LAN10O_NIC_CQE_TRANSMIT) != 0) {
      HwlDebugPrint(kReceiveTrace, "Transmit CQE found\n");
      continue;
    }
    HwlDebugPrint(kReceiveTrace, "Receive CQE found\n");
    ++*count;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oLoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data, std::uint32_t data_length,
                                 std::uint32_t packet_length, std::uint32_t* count) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (data == nullptr || count == nullptr || packet_length == 0 || data_length < packet_length) {
    return HWL_INVALID_PARAMETER;
  }
  Lan10oQueuePair* qp = SendQp(Lan10oCtx(adapter), queue);
  if (qp == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (packet_length > adapter->MaxPacketSize || packet_length > adapter->TransmitBufferPool.BufferSize) {
    return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  }
  const std::uint32_t free = FreeResources(adapter, queue);
  if (free == 0) {
    *count = 0;
    return HWL_SUCCESS;
  }
  // A whole ring is limited by the free buffers as any count is.
  const std::uint32_t asked = *count == kWholeRing ? LAN10O_SEND_WQES : *count;
  const std::uint32_t loads = std::min({asked, free, LAN10O_SEND_WQES});

  // One buffer per distinct packet of the data, taken when the packet is
  // first loaded; its repeats carry the same buffer with a reference each.
  const std::uint32_t distinct = data_length / packet_length;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::int32_t first_buffer[LAN10O_SEND_WQES] = {};
  std::uint32_t offset = 0;
  std::uint32_t loaded = 0;
  for (; loaded < loads; ++loaded) {
    if (offset + packet_length > data_length) offset = 0;
    const std::uint32_t packet = loaded % distinct;
    const std::uint32_t slot = qp->send.producer % LAN10O_SEND_WQES;
    HwlDebugPrint(kTransmitTrace, "Copying buffer offset %d to descriptor index %d for packetsize %d\n", offset, slot,
                  packet_length);
    std::int32_t index = -1;
    if (loaded < distinct) {
      index = _HwlGetNextTransmitBuffer(adapter, queue);
      const HwlTransmitBuffer* buffer =
          index < 0 ? nullptr : HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index));
      if (buffer == nullptr) break;
      (void)HwlCopyToMappedMemory(buffer->VirtualAddress, bytes + offset, packet_length);  // answers its destination
      first_buffer[packet] = index;
    } else {
      index = first_buffer[packet];
      if (_HwlReferenceTransmitBuffer(adapter, static_cast<std::uint32_t>(index), queue) != HWL_SUCCESS) break;
    }
    Carry(adapter, qp, slot, index, queue);
    WriteSendWqe(qp, slot, HwlGetTransmitBufferRecord(adapter, static_cast<std::uint32_t>(index))->PhysicalAddress,
                 packet_length, LAN10O_TRANSMIT_FLAG_SIGNAL);
    qp->send.producer = NextSlot(slot);
    offset += packet_length;
  }
  *count = loaded;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oTransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data,
                                           std::uint32_t data_length, std::uint32_t packet_length,
                                           std::uint32_t* count) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  Lan10oContext* context = Lan10oCtx(adapter);
  Lan10oQueuePair* qp = SendQp(context, queue);
  if (qp == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (data != 0) {
    // The word is the frames' address in the 32-bit build.
    const auto* frames = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(data));
    const HWL_STATUS status = _HwlLan10oLoadPackets(adapter, queue, frames, data_length, packet_length, count);
    HwlDebugPrint(kTransmitTrace, "Packet Count from HwlLoadPackets = %d\n", *count);
    if (status != HWL_SUCCESS) return status;
  } else {
    *count = std::min(*count, FreeResources(adapter, queue));
    HwlDebugPrint(kTransmitTrace, "Packet Count = %d\n", *count);
  }
  if (*count >= LAN10O_SEND_WQES) {
    *count = LAN10O_SEND_WQES - 1;
    if (data != 0) {
      // The entry loaded last is not sent: the next frame is written over it,
      // where the device reads next, and its buffer goes back.
      const std::uint32_t unsent = (qp->send.producer + LAN10O_SEND_WQES - 1) % LAN10O_SEND_WQES;
      Carry(adapter, qp, unsent, -1, queue);
      qp->send.producer = unsent;
    }
  }
  for (std::uint32_t i = 0; i < *count; ++i) {
    _HwlLan10oRingSendDoorbell(adapter, Lan10oNicId(context), 1);
    ++qp->outstanding;
  }
  return HWL_SUCCESS;
}
