// The lan10o module's transmit and receive resources: the library's pool of
// transmit buffers with the NIC QP's table of the buffer each send entry
// carries, the NIC QP's 4096-byte receive buffers, posted to the receive
// ring at every start, the queue selection and the receive filters.
//
// Every send entry and every receive entry indexes its table: neither table
// is ever smaller than its ring, whatever count a caller asks for.
#include "lan10o_txrx.h"

#include <algorithm>
#include <cstring>

#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10o_i_registers.h"

namespace {

constexpr HWL_DEBUG_MASK kReceiveTrace = 0x10;

constexpr std::uint32_t kDefaultBuffers = 32;
constexpr std::uint32_t kDefaultIndexEntries = 64;
// More buffers than this no test path needs, and their tables' sizes would wrap.
constexpr std::uint32_t kMostBuffers = 4096;

// Receive filter registers.
constexpr std::uint32_t kFilterA = 0x6018;
constexpr std::uint32_t kFilterB = 0x6020;
constexpr std::uint32_t kFilterC = 0x6028;
constexpr std::uint32_t kFilterD = 0x6030;
constexpr std::uint32_t kFilterControl = 0x5800;
constexpr std::uint32_t kFiltersOn = 0x10002;

bool IsOpen(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

// -1 or 0 asks for the default; so does any other negative count.
bool DefaultCount(std::int32_t count) { return count <= 0; }

}  // namespace

std::uint32_t Lan10oBufferBytes() { return std::min(LAN10O_BUFFER_BYTES, HwlGetMaximumDmaAllocationSize()); }

Lan10oQueuePair* Lan10oQpRecord(Lan10oContext* context, std::uint32_t index) {
  // One record: the module has one NIC QP.
  if (context == nullptr || context->qp == nullptr || index >= 1) return nullptr;
  return &context->qp[index];
}

HWL_STATUS _HwlLan10oAllocateTransmitResources(HwlAdapter* adapter, std::int32_t count, std::uint32_t) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!DefaultCount(count) && static_cast<std::uint32_t>(count) > kMostBuffers) {
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  Lan10oContext* context = Lan10oCtx(adapter);
  HWL_STATUS status = HWL_SUCCESS;
  if (adapter->TransmitBufferPool.Records == nullptr) {
    const std::uint32_t buffers = DefaultCount(count) ? kDefaultBuffers : static_cast<std::uint32_t>(count);
    status = _HwlAllocateTransmitBuffers(adapter, buffers, Lan10oBufferBytes(), 0);
  }
  Lan10oQueuePair* qp = Lan10oQpRecord(context, context->current_tx_queue);
  if (qp != nullptr && qp->transmit_buffers == nullptr) {
    const std::uint32_t asked = DefaultCount(count) ? kDefaultIndexEntries : static_cast<std::uint32_t>(count);
    const std::uint32_t entries = std::max(asked, LAN10O_SEND_WQES);
    auto* table = static_cast<std::int32_t*>(
        HwlAllocateMemory(static_cast<std::uint32_t>(entries * sizeof(std::int32_t)), __FILE__, __LINE__));
    if (table == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
    std::fill_n(table, entries, -1);  // no entry carries a buffer yet
    qp->transmit_buffers = table;
    qp->transmit_buffer_count = entries;
  }
  return status;
}

HWL_STATUS _HwlLan10oAllocateReceiveResourcesForQueue0(HwlAdapter* adapter, std::int32_t count, std::uint32_t unused) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Lan10oCtx(adapter)->qp == nullptr) return HWL_SUCCESS;
  return HwlLan10oAllocateReceiveResources(adapter, count, unused, 0);
}

HWL_STATUS HwlLan10oAllocateReceiveResources(HwlAdapter* adapter, std::int32_t count, std::uint32_t,
                                             std::uint32_t qp_index) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10oQueuePair* qp = Lan10oQpRecord(Lan10oCtx(adapter), qp_index);
  if (qp == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  if (qp->receive_buffers != nullptr) return HWL_SUCCESS;
  if (!DefaultCount(count) && static_cast<std::uint32_t>(count) > kMostBuffers) {
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  // Each receive entry is posted with the buffer of its own index.
  const std::uint32_t buffers =
      std::max(DefaultCount(count) ? kDefaultBuffers : static_cast<std::uint32_t>(count), LAN10O_RECEIVE_WQES);

  qp->receive_physical = static_cast<std::uint64_t*>(
      HwlAllocateMemory(static_cast<std::uint32_t>(buffers * sizeof(std::uint64_t)), __FILE__, __LINE__));
  qp->receive_buffers = static_cast<HWL_DEVICE_ADDRESS*>(
      HwlAllocateMemory(static_cast<std::uint32_t>(buffers * sizeof(HWL_DEVICE_ADDRESS)), __FILE__, __LINE__));
  if (qp->receive_physical == nullptr || qp->receive_buffers == nullptr) {
    HwlDebugPrint(kReceiveTrace, "RX buffers count is zero - skipping allocation.\n");
    _HwlLan10oFreeReceiveBuffers(adapter, qp_index);
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  std::fill_n(qp->receive_physical, buffers, 0);
  std::fill_n(qp->receive_buffers, buffers, 0);
  qp->receive_buffer_count = buffers;

  const std::uint32_t bytes = Lan10oBufferBytes();
  for (std::uint32_t i = 0; i < buffers; ++i) {
    std::uint64_t physical = 0;
    const HWL_DEVICE_ADDRESS buffer =
        HwlAllocateDeviceDmaMemory(adapter, bytes, LAN10O_DMA_ALIGNMENT, &physical, __FILE__, __LINE__);
    if (buffer == 0) {
      HwlDebugPrint(kReceiveTrace, "HwlLan10oAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      _HwlLan10oFreeReceiveBuffers(adapter, qp_index);
      return HwlStatus(kHwlResourceAllocationFailed);
    }
    qp->receive_buffers[i] = buffer;
    qp->receive_physical[i] = physical;
    (void)HwlFillMappedMemory(buffer, 0, bytes);  // answers its destination
  }
  return HWL_SUCCESS;
}

void _HwlLan10oFreeReceiveBuffers(HwlAdapter* adapter, std::uint32_t qp_index) {
  Lan10oQueuePair* qp = Lan10oQpRecord(Lan10oCtx(adapter), qp_index);
  if (qp == nullptr) return;
  HwlDebugPrint(kReceiveTrace, "Freeing RX buffers.\n");
  if (qp->receive_buffers != nullptr) {
    for (std::uint32_t i = 0; i < qp->receive_buffer_count; ++i) {
      if (qp->receive_buffers[i] != 0) HwlFreeDeviceDmaMemory(adapter, qp->receive_buffers[i], __FILE__, __LINE__);
      qp->receive_buffers[i] = 0;
      if (qp->receive_physical != nullptr) qp->receive_physical[i] = 0;
    }
    HwlFreeMemory(qp->receive_buffers, __FILE__, __LINE__);
  }
  if (qp->receive_physical != nullptr) HwlFreeMemory(qp->receive_physical, __FILE__, __LINE__);
  qp->receive_buffers = nullptr;
  qp->receive_physical = nullptr;
  qp->receive_buffer_count = 0;
}

HWL_STATUS _HwlLan10oFreeTransmitResources(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10oContext* context = Lan10oCtx(adapter);
  for (std::uint32_t queue = 0; queue < context->tx_queue_count; ++queue) {
    Lan10oQueuePair* qp = Lan10oQpRecord(context, queue);
    if (qp == nullptr || qp->transmit_buffers == nullptr) continue;
    HwlFreeMemory(qp->transmit_buffers, __FILE__, __LINE__);
    qp->transmit_buffers = nullptr;
    qp->transmit_buffer_count = 0;
  }
  return _HwlFreeTransmitBuffers(adapter);
}

HWL_STATUS _HwlLan10oFreeReceiveResources(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Lan10oContext* context = Lan10oCtx(adapter);
  if (context->qp == nullptr) return HWL_SUCCESS;
  for (std::uint32_t queue = 0; queue < context->rx_queue_count; ++queue) _HwlLan10oFreeReceiveBuffers(adapter, queue);
  return HWL_SUCCESS;
}

void _HwlLan10oPostReceiveBuffers(HwlAdapter* adapter, std::uint32_t qp_index) {
  Lan10oContext* context = Lan10oCtx(adapter);
  Lan10oQueuePair* qp = Lan10oQpRecord(context, qp_index);
  if (qp == nullptr || qp->receive.ring == 0 || qp->receive_buffers == nullptr) return;
  const std::uint32_t entries = std::min(LAN10O_RECEIVE_WQES, qp->receive_buffer_count);
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::uint32_t wqe[LAN10O_WQE_BYTES / 4] = {};
    wqe[0] = Lan10oBufferBytes();
    wqe[2] = static_cast<std::uint32_t>(qp->receive_physical[i]);
    wqe[3] = static_cast<std::uint32_t>(qp->receive_physical[i] >> 32);
    (void)HwlCopyToMappedMemory(qp->receive.ring + i * LAN10O_WQE_BYTES, wqe, sizeof(wqe));  // answers its destination
  }
  qp->receive.producer = 0;
  qp->receive.consumer = 0;
  qp->posted_flag = 0;
  _HwlLan10oRingReceiveDoorbell(adapter, Lan10oNicId(context), LAN10O_RECEIVE_POSTED);
}

HWL_STATUS _HwlLan10oSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(Lan10oCtx(adapter), LAN10O_IR_TRANSMIT_ENABLE),
                          enable != 0 ? 1 : 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(Lan10oCtx(adapter), LAN10O_IR_RECEIVE_ENABLE),
                          enable != 0 ? 1 : 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10oContext* context = Lan10oCtx(adapter);
  if (queue >= context->tx_queue_count || Lan10oQpRecord(context, queue) == nullptr) return HWL_INVALID_PARAMETER;
  context->current_tx_queue = queue;
  const HWL_STATUS status = _HwlLan10oAllocateTransmitResources(adapter, -1, 0);
  return Lan10oQpRecord(context, queue)->context_block != 0 ? HWL_SUCCESS : status;
}

HWL_STATUS _HwlLan10oSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10oContext* context = Lan10oCtx(adapter);
  if (queue >= context->rx_queue_count || Lan10oQpRecord(context, queue) == nullptr) {
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  context->current_rx_queue = queue;
  return HwlLan10oAllocateReceiveResources(adapter, 0, 0, queue);
}

std::uint32_t _HwlLan10oGetTxQueueCount(HwlAdapter* adapter) {
  return IsOpen(adapter) ? Lan10oCtx(adapter)->tx_queue_count : 0;
}

std::uint32_t _HwlLan10oGetRxQueueCount(HwlAdapter* adapter) {
  return IsOpen(adapter) ? Lan10oCtx(adapter)->rx_queue_count : 0;
}

std::uint32_t _HwlLan10oGetCurrentTxQueue(HwlAdapter* adapter) {
  return IsOpen(adapter) ? Lan10oCtx(adapter)->current_tx_queue : 0;
}

std::uint32_t _HwlLan10oGetCurrentRxQueue(HwlAdapter* adapter) {
  return IsOpen(adapter) ? Lan10oCtx(adapter)->current_rx_queue : 0;
}

namespace {

// The entries of `queue` in the current receive queue's QP, which holds the
// send queue too.
HWL_STATUS CurrentQpEntries(HwlAdapter* adapter, Lan10oWorkQueue Lan10oQueuePair::*queue, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  *count = 0;
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10oContext* context = Lan10oCtx(adapter);
  const Lan10oQueuePair* qp = Lan10oQpRecord(context, context->current_rx_queue);
  if (qp == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  *count = (qp->*queue).entry_count;
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlLan10oGetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  return CurrentQpEntries(adapter, &Lan10oQueuePair::send, count);
}

HWL_STATUS _HwlLan10oGetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  return CurrentQpEntries(adapter, &Lan10oQueuePair::receive, count);
}

HWL_STATUS _HwlLan10oGetTransmitDescriptorCountOnQueue(HwlAdapter*, std::uint32_t, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  *count = LAN10O_SEND_WQES;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oEnableAllReceiveFilters(HwlAdapter* adapter) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  for (const std::uint32_t reg : {kFilterB, kFilterC, kFilterA, kFilterD}) _HwlLan10oWriteIndirect(adapter, reg, 1);
  _HwlLan10oWriteIndirect(adapter, kFilterControl, kFiltersOn);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oSetReceiveFilterReset(HwlAdapter* adapter, std::uint8_t reset) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (reset != 0) _HwlLan10oWriteIndirect(adapter, kFilterControl, 1);
  _HwlLan10oWriteIndirect(adapter, kFilterControl, 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oSetReceiveFilterModes(HwlAdapter* adapter, std::uint32_t modes) {
  if (!IsOpen(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  for (const std::uint32_t reg : {kFilterB, kFilterC, kFilterA, kFilterD}) _HwlLan10oWriteIndirect(adapter, reg, 0);
  if ((modes & 0x4) != 0) _HwlLan10oWriteIndirect(adapter, kFilterD, 1);
  if ((modes & 0x2) != 0) {
    _HwlLan10oWriteIndirect(adapter, kFilterB, 1);
    _HwlLan10oWriteIndirect(adapter, kFilterC, 1);
  }
  if ((modes & 0x1) != 0) _HwlLan10oWriteIndirect(adapter, kFilterA, 1);
  return HWL_SUCCESS;
}
