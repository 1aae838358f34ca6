// The early 10-gigabit module's rings. The ring and every buffer are DMA
// blocks of their own; descriptors are read and written through the
// mapped-memory copies. Counts are checked before they are scaled, so a huge
// count is refused rather than wrapped into a small ring.
#include "xge10_i_txrx.h"

#include <cstring>

#include "hwl_status.h"
#include "xge10_i_registers.h"

namespace {

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

std::uint32_t Low32(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t High32(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

// 0 and 0xFFFFFFFF ask for the default; the count is raised to a multiple of
// 8. False when the ring (count x 16 bytes) would not fit one allocation.
bool RingCount(std::int32_t asked, std::uint32_t* count) {
  std::uint64_t n = static_cast<std::uint32_t>(asked);
  if (n == 0 || n == 0xFFFFFFFF) n = XGE10_DEFAULT_DESCRIPTORS;
  n = (n + 7) & ~std::uint64_t{7};
  if (n * XGE10_DESCRIPTOR_BYTES > 0xFFFFFFFF) return false;
  *count = static_cast<std::uint32_t>(n);
  return true;
}

std::uint32_t BufferBytes() {
  const std::uint32_t largest = HwlGetMaximumDmaAllocationSize();
  return largest < XGE10_BUFFER_BYTES ? largest : XGE10_BUFFER_BYTES;
}

// The ring, its buffers and both arrays; every count cleared.
template <typename Ring>
void FreeRing(HwlAdapter* adapter, Ring& ring) {
  if (ring.buffer != nullptr) {
    for (std::uint32_t i = 0; i < ring.buffer_count; ++i) {
      if (ring.buffer[i] != 0) HwlFreeDeviceDmaMemory(adapter, ring.buffer[i], __FILE__, __LINE__);
    }
  }
  if (ring.ring != 0) HwlFreeDeviceDmaMemory(adapter, ring.ring, __FILE__, __LINE__);
  if (ring.buffer != nullptr) HwlFreeMemory(ring.buffer, __FILE__, __LINE__);
  if (ring.buffer_physical != nullptr) HwlFreeMemory(ring.buffer_physical, __FILE__, __LINE__);
  std::memset(&ring, 0, sizeof(ring));
}

// The ring of `count` descriptors unless it exists, then the buffers unless
// they exist. A failure frees the whole ring.
template <typename Ring>
HWL_STATUS AllocateRing(HwlAdapter* adapter, Ring& ring, std::uint32_t count, bool receive) {
  if (ring.ring == 0) {
    ring.ring = HwlAllocateDeviceDmaMemory(adapter, count * XGE10_DESCRIPTOR_BYTES, XGE10_RING_ALIGNMENT,
                                           &ring.physical, __FILE__, __LINE__);
    if (ring.ring == 0) return HwlStatus(kHwlResourceAllocationFailed);
    HwlFillMappedMemory(ring.ring, 0, count * XGE10_DESCRIPTOR_BYTES);
    ring.count = count;
  }
  if (ring.buffer != nullptr && ring.buffer_physical != nullptr) return HWL_SUCCESS;
  // Buffers go with the ring's own count, whatever the second call asked.
  count = ring.count;
  ring.buffer_physical =
      static_cast<std::uint64_t*>(HwlAllocateMemory(count * sizeof(std::uint64_t), __FILE__, __LINE__));
  ring.buffer =
      static_cast<HWL_DEVICE_ADDRESS*>(HwlAllocateMemory(count * sizeof(HWL_DEVICE_ADDRESS), __FILE__, __LINE__));
  if (ring.buffer_physical == nullptr || ring.buffer == nullptr) {
    FreeRing(adapter, ring);
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  std::memset(ring.buffer_physical, 0, count * sizeof(std::uint64_t));
  std::memset(ring.buffer, 0, count * sizeof(HWL_DEVICE_ADDRESS));
  ring.buffer_count = count;
  if (receive) {
    HwlDebugPrint(XGE10_TRACE, "Allocating %d receive resources\n", count);
  } else {
    HwlDebugPrint(XGE10_TRACE, "Allocating TX Buffers\n");
  }
  const std::uint32_t bytes = BufferBytes();
  for (std::uint32_t i = 0; i < count; ++i) {
    ring.buffer[i] = HwlAllocateDeviceDmaMemory(adapter, bytes, 0, &ring.buffer_physical[i], __FILE__, __LINE__);
    if (ring.buffer[i] == 0) {
      FreeRing(adapter, ring);
      return HwlStatus(kHwlResourceAllocationFailed);
    }
    HwlFillMappedMemory(ring.buffer[i], 0, bytes);
  }
  return HWL_SUCCESS;
}

void SetBit(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bit, bool set) {
  const std::uint32_t value = _HwlXge10Read32(adapter, offset);
  _HwlXge10Write32(adapter, offset, set ? value | bit : value & ~bit);
}

// A ring's registers and the control register whose bit 1 runs its unit.
struct RingRegisters {
  std::uint32_t control, base_low, base_high, length, head, tail;
};
constexpr RingRegisters kTransmitRegisters = {XGE10_TCTL, XGE10_TDBAL, XGE10_TDBAH, XGE10_TDLEN, XGE10_TDH, XGE10_TDT};
constexpr RingRegisters kReceiveRegisters = {XGE10_RCTL, XGE10_RDBAL, XGE10_RDBAH, XGE10_RDLEN, XGE10_RDH, XGE10_RDT};

// A ring the controller holds is taken from it before its memory goes back:
// its unit stopped and its registers cleared, or the next frame would be
// stored in (or sent from) memory the library no longer owns. The adapter
// then counts as stopped, so the next start sets the rings up again.
void Unprogram(HwlAdapter* adapter, std::uint64_t physical, const RingRegisters& ring) {
  if (physical == 0 || adapter->RegisterWindow == 0) return;
  const bool held = _HwlXge10Read32(adapter, ring.length) != 0 &&
                    _HwlXge10Read32(adapter, ring.base_low) == Low32(physical) &&
                    _HwlXge10Read32(adapter, ring.base_high) == High32(physical);
  if (!held) return;
  SetBit(adapter, ring.control, 0x2, false);
  for (const std::uint32_t offset : {ring.length, ring.base_low, ring.base_high, ring.head, ring.tail}) {
    _HwlXge10Write32(adapter, offset, 0);
  }
  Xge10Ctx(adapter)->hw.adapter_stopped = 1;
}

}  // namespace

HWL_STATUS _HwlXge10AllocateTransmitResources(HwlAdapter* adapter, std::int32_t asked, std::uint32_t) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  const std::uint32_t shown = asked == 0 || asked == -1 ? XGE10_DEFAULT_DESCRIPTORS : static_cast<std::uint32_t>(asked);
  HwlDebugPrint(XGE10_TRACE, "Allocating %d TX resources\n", shown);
  std::uint32_t count = ring.count;
  if (ring.ring == 0) {
    if (!RingCount(asked, &count)) return HwlStatus(kHwlResourceAllocationFailed);
    HwlDebugPrint(XGE10_TRACE, "Adjusted TxDescCount %d\n", count);
  }
  return AllocateRing(adapter, ring, count, false);
}

HWL_STATUS _HwlXge10AllocateReceiveResources(HwlAdapter* adapter, std::int32_t asked, std::uint32_t) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Xge10RxRing& ring = Xge10Ctx(adapter)->rx;
  const std::uint32_t shown = asked == 0 || asked == -1 ? XGE10_DEFAULT_DESCRIPTORS : static_cast<std::uint32_t>(asked);
  HwlDebugPrint(XGE10_TRACE, "Allocating %d RX resources\n", shown);
  std::uint32_t count = ring.count;
  if (ring.ring == 0) {
    if (!RingCount(asked, &count)) return HwlStatus(kHwlResourceAllocationFailed);
    HwlDebugPrint(XGE10_TRACE, "Allocating rx descriptor ring\n");
  }
  return AllocateRing(adapter, ring, count, true);
}

HWL_STATUS _HwlXge10FreeTransmitResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(XGE10_TRACE, "Freeing TX Resources\n");
  Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  Unprogram(adapter, ring.physical, kTransmitRegisters);
  FreeRing(adapter, ring);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10FreeReceiveResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(XGE10_TRACE, "Freeing RX Resources\n");
  Xge10RxRing& ring = Xge10Ctx(adapter)->rx;
  Unprogram(adapter, ring.physical, kReceiveRegisters);
  FreeRing(adapter, ring);
  return HWL_SUCCESS;
}

void _HwlXge10FreeRings(HwlAdapter* adapter) {
  (void)_HwlXge10FreeTransmitResources(adapter);  // both answer 0 for a valid handle
  (void)_HwlXge10FreeReceiveResources(adapter);
}

void _HwlXge10SetupReceiveRing(HwlAdapter* adapter) {
  Xge10RxRing& ring = Xge10Ctx(adapter)->rx;
  if (ring.ring == 0 || ring.buffer == nullptr) return;
  for (std::uint32_t i = 0; i < ring.count; ++i) {
    std::uint8_t descriptor[XGE10_DESCRIPTOR_BYTES] = {};
    std::memcpy(descriptor, &ring.buffer_physical[i], sizeof(std::uint64_t));
    _HwlWriteDescriptor(ring.ring + i * XGE10_DESCRIPTOR_BYTES, descriptor, 0, 0);
  }
  ring.next_to_clean = 0;
  ring.completed = 0;
  _HwlXge10Write32(adapter, XGE10_RDBAL, Low32(ring.physical));
  _HwlXge10Write32(adapter, XGE10_RDBAH, High32(ring.physical));
  _HwlXge10Write32(adapter, XGE10_RDLEN, ring.count * XGE10_DESCRIPTOR_BYTES);
  _HwlXge10Write32(adapter, XGE10_RDH, 0);
  _HwlXge10Write32(adapter, XGE10_RDT, ring.count - 1);
}

void _HwlXge10SetupTransmitRing(HwlAdapter* adapter) {
  Xge10TxRing& ring = Xge10Ctx(adapter)->tx;
  if (ring.ring == 0) return;
  HwlFillMappedMemory(ring.ring, 0, ring.count * XGE10_DESCRIPTOR_BYTES);
  ring.next_to_use = 0;
  ring.free_count = ring.count;
  ring.cleared = 0;
  _HwlXge10Write32(adapter, XGE10_TDBAL, Low32(ring.physical));
  _HwlXge10Write32(adapter, XGE10_TDBAH, High32(ring.physical));
  _HwlXge10Write32(adapter, XGE10_TDLEN, ring.count * XGE10_DESCRIPTOR_BYTES);
  _HwlXge10Write32(adapter, XGE10_TDH, 0);
  _HwlXge10Write32(adapter, XGE10_TDT, 0);
}

void _HwlXge10SetupRings(HwlAdapter* adapter) {
  _HwlXge10SetupReceiveRing(adapter);
  _HwlXge10SetupTransmitRing(adapter);
}

void _HwlXge10EnableTxRx(HwlAdapter* adapter) {
  _HwlXge10Write32(adapter, XGE10_TCTL, 5);
  _HwlXge10Write32(adapter, XGE10_RCTL, _HwlXge10Read32(adapter, XGE10_RCTL) | 0x04038018);
  _HwlXge10Write32(adapter, XGE10_CTRL, _HwlXge10Read32(adapter, XGE10_CTRL) | 0x10);
  _HwlXge10Write32(adapter, 0x20, 0xFFFF0000);
}

HWL_STATUS _HwlXge10SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  SetBit(adapter, XGE10_TCTL, 0x2, enable != 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  SetBit(adapter, XGE10_RCTL, 0x2, enable != 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10SetInterrupts(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enable == 1) _HwlXge10Write32(adapter, XGE10_IMS, 0xFFFFFFFF);
  if (enable == 0) _HwlXge10Write32(adapter, XGE10_IMC, 0xFFFFFFFF);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetRxQueueInfo(HwlAdapter* adapter, void* info) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (info == nullptr) return 1;
  std::memcpy(info, &Xge10Ctx(adapter)->rx, sizeof(Xge10RxRing));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetTxQueueInfo(HwlAdapter* adapter, void* info) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (info == nullptr) return 1;
  std::memcpy(info, &Xge10Ctx(adapter)->tx, sizeof(Xge10TxRing));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (!IsValid(adapter) || count == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *count = Xge10Ctx(adapter)->tx.count;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  if (!IsValid(adapter) || count == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *count = Xge10Ctx(adapter)->rx.count;
  return HWL_SUCCESS;
}

std::uint32_t _HwlXge10BufferBytes() { return BufferBytes(); }
