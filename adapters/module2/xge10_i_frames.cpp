// The early 10-gigabit module's frames. What the controller writes (head,
// descriptor status and received length) is read as a count or a flag and
// bounded: no slot index and no copy length is taken from it unchecked.
#include "xge10_i_frames.h"

#include <algorithm>
#include <cstring>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "xge10_i_registers.h"
#include "xge10_i_txrx.h"

namespace {

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

HWL_DEVICE_ADDRESS Slot(HWL_DEVICE_ADDRESS ring, std::uint32_t index) { return ring + index * XGE10_DESCRIPTOR_BYTES; }

Xge10Descriptor ReadSlot(HWL_DEVICE_ADDRESS ring, std::uint32_t index) {
  Xge10Descriptor descriptor{};
  const void* read = _HwlReadDescriptor(Slot(ring, index), &descriptor, 0, 0);
  if (read != &descriptor) std::memcpy(&descriptor, read, sizeof(descriptor));
  return descriptor;
}

// Free transmit descriptors from the controller's head and our tail; a head
// past the ring counts at most the ring.
std::uint32_t FreeTransmitDescriptors(HwlAdapter* adapter) {
  const Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  if (ring.ring == 0) return 0;
  const std::uint32_t tail = _HwlXge10Read32(adapter, XGE10_TDT);
  const std::uint32_t head = _HwlXge10Read32(adapter, XGE10_TDH);
  const std::uint32_t free = tail < head ? head - tail : ring.count + head - tail;
  return std::min(free, ring.count);
}

}  // namespace

HWL_STATUS _HwlXge10TransmitDataAndDescriptor(HwlAdapter* adapter, std::uint32_t, void* data, std::uint32_t length,
                                              std::uint32_t*, void* descriptor) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (descriptor == nullptr) return 1;
  Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  Xge10Descriptor local{};
  std::memcpy(&local, descriptor, sizeof(local));
  const bool with_data = (local.control & XGE10_TX_TYPE_MASK) != 0 && data != nullptr;
  // A frame longer than the slot's buffer would overrun it, and a length
  // above the length field would spill into the type and command bits.
  if (with_data && length > _HwlXge10BufferBytes()) return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);

  ring.free_count = FreeTransmitDescriptors(adapter);
  if (ring.free_count < 3) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t slot = ring.next_to_use;
  if (slot >= ring.count || ring.buffer == nullptr || slot >= ring.buffer_count || ring.buffer[slot] == 0) {
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  if (with_data) {
    HwlCopyToMappedMemory(ring.buffer[slot], data, length);
    local.address = ring.buffer_physical[slot];
    local.control |= length;
  }
  _HwlWriteDescriptor(Slot(ring.ring, slot), &local, 0, 0);
  ring.next_to_use = (slot + 1) % ring.count;
  _HwlXge10Write32(adapter, XGE10_TDT, ring.next_to_use);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10TransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                 std::uint32_t* options) {
  Xge10Descriptor descriptor{};
  descriptor.control = options == nullptr || (*options & 1) != 0 ? XGE10_TX_DATA_REPORT : XGE10_TX_DATA;
  return _HwlXge10TransmitDataAndDescriptor(adapter, queue, data, length, options, &descriptor);
}

HWL_STATUS _HwlXge10TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data, std::uint32_t length,
                                        std::uint32_t polls, std::uint32_t* options) {
  const HWL_STATUS status = _HwlXge10TransmitData(adapter, queue, data, length, options);
  if (status != HWL_SUCCESS) return status;
  const Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  const std::uint32_t sent = ring.next_to_use == 0 ? ring.count - 1 : ring.next_to_use - 1;
  for (std::uint32_t i = 0; i < polls; ++i) {
    if ((ReadSlot(ring.ring, sent).status & XGE10_DESCRIPTOR_DONE) != 0) return HWL_SUCCESS;
    HwlDelayMicroseconds(1);
  }
  return HwlStatus(kHwlTransmitPacketTimedOut);
}

HWL_STATUS _HwlXge10TransmitDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* descriptor) {
  return _HwlXge10TransmitDataAndDescriptor(adapter, queue, nullptr, 0, nullptr, descriptor);
}

HWL_STATUS _HwlXge10ReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t, void* buffer, std::uint32_t* length,
                                             std::uint32_t* end_of_packet, void* descriptor) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Xge10RxRing& ring = Xge10Ctx(adapter)->rx;
  const std::uint32_t slot = ring.next_to_clean;
  if (ring.ring == 0 || ring.buffer == nullptr || slot >= ring.count || slot >= ring.buffer_count) {
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  Xge10Descriptor read = ReadSlot(ring.ring, slot);
  if (end_of_packet != nullptr) *end_of_packet = (read.status & XGE10_RX_END_OF_PACKET) != 0 ? 1 : 0;
  if (descriptor != nullptr) std::memcpy(descriptor, &read, sizeof(read));
  if ((read.status & XGE10_DESCRIPTOR_DONE) == 0) return HwlStatus(kHwlResourceIsUnavailable);

  if (buffer != nullptr && length != nullptr && *length != 0) {
    const std::uint32_t received = read.control & 0xFFFF;
    HwlDebugPrint(XGE10_TRACE, "Packet length: %d\n", received);
    // The device's length is not trusted past the slot's own buffer.
    *length = std::min({*length, received, _HwlXge10BufferBytes()});
    HwlCopyFromMappedMemory(buffer, ring.buffer[slot], *length);
  }
  read.control = 0;
  read.status = 0;
  _HwlWriteDescriptor(Slot(ring.ring, slot), &read, 0, 0);
  _HwlXge10Write32(adapter, XGE10_RDT, slot);
  ring.next_to_clean = (slot + 1) % ring.count;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10ReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer, std::uint32_t* length,
                                std::uint32_t* end_of_packet) {
  return _HwlXge10ReceiveDataAndDescriptor(adapter, queue, buffer, length, end_of_packet, nullptr);
}

HWL_STATUS _HwlXge10GetTransmitResourceCount(HwlAdapter* adapter, std::uint32_t, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return 1;
  *count = FreeTransmitDescriptors(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return 1;
  Xge10RxRing& ring = Xge10Ctx(adapter)->rx;
  std::uint32_t done = 0;
  if (ring.ring != 0) {
    for (std::uint32_t slot = ring.next_to_clean % ring.count; done < ring.count; slot = (slot + 1) % ring.count) {
      if ((ReadSlot(ring.ring, slot).status & XGE10_DESCRIPTOR_DONE) == 0) break;
      ++done;
    }
  }
  ring.completed = done;
  *count = done;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10LoadPackets(HwlAdapter* adapter, std::uint32_t, const void* data, std::uint32_t data_size,
                                std::uint32_t packet_size, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (data == nullptr || count == nullptr || packet_size == 0 || packet_size > data_size) return 1;
  if (packet_size > _HwlXge10BufferBytes()) return HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  *count = std::min(*count, FreeTransmitDescriptors(adapter));
  if (ring.ring == 0 || ring.buffer == nullptr) {
    *count = 0;
    return HWL_SUCCESS;
  }
  *count = std::min(*count, ring.count);
  const std::uint32_t tail = _HwlXge10Read32(adapter, XGE10_TDT);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t offset = 0;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint32_t slot = (tail + i) % ring.count;
    if (offset + packet_size > data_size) offset = 0;  // a packet never reads past the data
    HwlCopyToMappedMemory(ring.buffer[slot], bytes + offset, packet_size);
    Xge10Descriptor descriptor{};
    descriptor.address = ring.buffer_physical[slot];
    descriptor.control = XGE10_TX_DATA_REPORT | packet_size;
    _HwlWriteDescriptor(Slot(ring.ring, slot), &descriptor, 0, 0);
    offset += packet_size;
    if (offset >= data_size) offset = 0;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data,
                                          std::uint32_t data_size, std::uint32_t packet_size, std::uint32_t* count) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return 1;
  Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  if (ring.ring == 0) return HwlStatus(kHwlResourceIsUnavailable);
  if (data != 0) {
    const HWL_STATUS status = HwlLoadPackets(adapter, queue, reinterpret_cast<const void*>(std::uintptr_t{data}),
                                             data_size, packet_size, count);
    HwlDebugPrint(XGE10_TRACE, "Packet Count from HwlLoadPackets = %d\n", *count);
    if (status != HWL_SUCCESS) return status;
  } else {
    *count = std::min(*count, FreeTransmitDescriptors(adapter));
  }
  // A full ring would look empty to the controller: one descriptor stays back.
  if (*count >= ring.count) *count = ring.count - 1;
  const std::uint32_t tail = _HwlXge10Read32(adapter, XGE10_TDT);
  ring.next_to_use = (tail % ring.count + *count) % ring.count;
  _HwlXge10Write32(adapter, XGE10_TDT, ring.next_to_use);
  return HWL_SUCCESS;
}
