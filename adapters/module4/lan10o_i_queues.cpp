// The control queue pair and the queues it creates. Every queue lives in
// host memory: the module hands the queue engine a control QP by its context
// address, then posts control WQEs that create the control CQ, the event
// queue, the NIC CQ and the NIC QP. Completions and event entries come from
// the device and are checked before they are believed: a wrong tag, an error
// word or another opcode fails the object being created, and only that
// object's blocks are given back.
#include "lan10o_i_queues.h"

#include <cstring>

#include "hwl_status.h"
#include "hwl_txpool.h"
#include "lan10o_i_registers.h"
#include "lan10o_polls.h"
#include "lan10o_txrx.h"

namespace {

constexpr std::uint32_t kControlCq = 0;
constexpr std::uint32_t kNicCq = 1;

HWL_DEVICE_ADDRESS AllocateBlock(HwlAdapter* adapter, std::uint32_t bytes, std::uint64_t* physical) {
  *physical = 0;
  const HWL_DEVICE_ADDRESS block =
      HwlAllocateDeviceDmaMemory(adapter, bytes, LAN10O_DMA_ALIGNMENT, physical, __FILE__, __LINE__);
  if (block != 0) (void)HwlFillMappedMemory(block, 0, bytes);
  return block;
}

void FreeBlock(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* block, std::uint64_t* physical) {
  if (*block != 0) HwlFreeDeviceDmaMemory(adapter, *block, __FILE__, __LINE__);
  *block = 0;
  if (physical != nullptr) *physical = 0;
}

void Put32(std::uint8_t* bytes, std::uint32_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put64(std::uint8_t* bytes, std::uint32_t offset, std::uint64_t value) {
  Put32(bytes, offset, static_cast<std::uint32_t>(value));
  Put32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}
void Put16(std::uint8_t* bytes, std::uint32_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
std::uint32_t Get32(const std::uint8_t* bytes, std::uint32_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint64_t ReadEntry64(HWL_DEVICE_ADDRESS address) {
  std::uint8_t bytes[8] = {};
  (void)HwlCopyFromMappedMemory(bytes, address, sizeof(bytes));
  return Get32(bytes, 0) | static_cast<std::uint64_t>(Get32(bytes, 4)) << 32;
}
void WriteEntry64(HWL_DEVICE_ADDRESS address, std::uint64_t value) {
  std::uint8_t bytes[8] = {};
  Put64(bytes, 0, value);
  (void)HwlCopyToMappedMemory(address, bytes, sizeof(bytes));
}
std::uint32_t ReadWord(HWL_DEVICE_ADDRESS address) {
  std::uint8_t bytes[4] = {};
  (void)HwlCopyFromMappedMemory(bytes, address, sizeof(bytes));
  return Get32(bytes, 0);
}

// The CQ tag: the tag block's host address shifted right by one, which leaves bit 63 for the valid flag.
std::uint64_t CqTag(const Lan10oCompletionQueue& cq) { return static_cast<std::uint64_t>(cq.tag_block) >> 1; }

bool Started(const Lan10oContext* context) {
  return context->cqs != nullptr && context->qp != nullptr && context->event_queue != nullptr;
}

// Polls the queue-engine status of the function for `bit`, 10 ms apart (no wait after the last read).
bool WaitEngineStatus(HwlAdapter* adapter, std::uint32_t bit) {
  const std::uint32_t reg = LAN10O_IR_ENGINE_STATUS + 8u * Lan10oCtx(adapter)->function;
  for (std::uint32_t attempt = 0; attempt < gLan10oPolls.EngineStatus; ++attempt) {
    if (attempt != 0) HwlDelayMilliseconds(10);
    if ((_HwlLan10oReadIndirect(adapter, reg) & bit) != 0) return true;
  }
  return false;
}

// Consumes the event entry at the consumer index when it is valid and carries `tag`.
bool TakeEvent(Lan10oEventQueue* queue, std::uint64_t tag, bool* valid) {
  const HWL_DEVICE_ADDRESS address = queue->ring + queue->consumer * LAN10O_EVENT_BYTES;
  const std::uint64_t entry = ReadEntry64(address);
  *valid = (entry & LAN10O_EVENT_VALID) != 0;
  if (!*valid || (entry & LAN10O_EVENT_TAG) != (tag & LAN10O_EVENT_TAG)) return false;
  WriteEntry64(address, entry & ~LAN10O_EVENT_VALID);
  queue->consumer = (queue->consumer + 1) % LAN10O_EVENTS;
  return true;
}

// Word 3 of a NIC CQE.
std::uint32_t NicCqeStatus(const Lan10oCompletionQueue& cq, std::uint32_t index) {
  return ReadWord(cq.ring + index * LAN10O_NIC_CQE_BYTES + 12);
}
bool GoodNicCqe(std::uint32_t status) {
  return (status & LAN10O_CQE_VALID) != 0 && (status & LAN10O_NIC_CQE_ERROR) == 0;
}

void FreeCqBlocks(HwlAdapter* adapter, Lan10oCompletionQueue* cq) {
  FreeBlock(adapter, &cq->ring, &cq->ring_physical);
  FreeBlock(adapter, &cq->tag_block, &cq->tag_block_physical);
}

void FreeQpBlocks(HwlAdapter* adapter, Lan10oQueuePair* qp) {
  FreeBlock(adapter, &qp->send.ring, &qp->send.ring_physical);
  FreeBlock(adapter, &qp->receive.ring, &qp->receive.ring_physical);
  FreeBlock(adapter, &qp->context_block, &qp->context_physical);
}

void SetAddress(std::uint32_t (&wqe)[16], std::uint32_t word, std::uint64_t value) {
  wqe[word] = static_cast<std::uint32_t>(value);
  wqe[word + 1] = static_cast<std::uint32_t>(value >> 32);
}

}  // namespace

std::uint32_t _HwlLan10oGetQueueIndex(const Lan10oContext* context, std::uint32_t id) {
  const std::uint32_t base = Lan10oNicId(context);
  return id < base ? 0 : id - base + 1;
}

HWL_STATUS _HwlLan10oAllocateQueueRecords(HwlAdapter* adapter) {
  Lan10oContext* context = Lan10oCtx(adapter);
  context->event_queue =
      static_cast<Lan10oEventQueue*>(HwlAllocateMemory(sizeof(Lan10oEventQueue), __FILE__, __LINE__));
  context->cqs =
      static_cast<Lan10oCompletionQueue*>(HwlAllocateMemory(2 * sizeof(Lan10oCompletionQueue), __FILE__, __LINE__));
  context->qp = static_cast<Lan10oQueuePair*>(HwlAllocateMemory(sizeof(Lan10oQueuePair), __FILE__, __LINE__));
  if (context->event_queue != nullptr)
    std::memset(static_cast<void*>(context->event_queue), 0, sizeof(Lan10oEventQueue));
  if (context->cqs != nullptr) std::memset(static_cast<void*>(context->cqs), 0, 2 * sizeof(Lan10oCompletionQueue));
  if (context->qp != nullptr) std::memset(static_cast<void*>(context->qp), 0, sizeof(Lan10oQueuePair));
  if (context->event_queue != nullptr) {
    context->event_queue->ring =
        AllocateBlock(adapter, LAN10O_EVENTS * LAN10O_EVENT_BYTES, &context->event_queue->ring_physical);
    context->event_queue->entry_count = LAN10O_EVENTS;
  }
  if (context->event_queue == nullptr || context->event_queue->ring == 0 || context->cqs == nullptr ||
      context->qp == nullptr) {
    _HwlLan10oFreeQueueRecords(adapter);
    return HwlStatus(kHwlInitializationFailed);
  }
  HWL_STATUS status = _HwlLan10oAllocateTransmitResources(adapter, -1, 0);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(LAN10O_TRACE, "HwlLan10oStartAdapter failed to allocate TX resources\n");
  } else {
    status = HwlLan10oAllocateReceiveResources(adapter, -1, 0, 0);
    if (status != HWL_SUCCESS) HwlDebugPrint(LAN10O_TRACE, "HwlLan10oStartAdapter failed to allocate RX resources\n");
  }
  // A start that could not get its resources leaves nothing behind; the next one tries afresh.
  if (status != HWL_SUCCESS) _HwlLan10oFreeQueueRecords(adapter);
  return status;
}

void _HwlLan10oClearQueueRecords(HwlAdapter* adapter) {
  Lan10oContext* context = Lan10oCtx(adapter);
  Lan10oEventQueue* queue = context->event_queue;
  (void)HwlFillMappedMemory(queue->ring, 0, LAN10O_EVENTS * LAN10O_EVENT_BYTES);
  queue->consumer = 0;
  queue->descriptor_block = 0;
  queue->descriptor_physical = 0;
  std::memset(static_cast<void*>(context->cqs), 0, 2 * sizeof(Lan10oCompletionQueue));
  Lan10oQueuePair* qp = context->qp;
  qp->outstanding = 0;
  qp->completion_index = 0;
  qp->context_block = 0;
  qp->context_physical = 0;
  qp->posted_flag = 0;
  qp->send = {};
  qp->receive = {};
}

void _HwlLan10oFreeQueueRecords(HwlAdapter* adapter) {
  Lan10oContext* context = Lan10oCtx(adapter);
  if (context->qp != nullptr) {
    (void)_HwlLan10oFreeTransmitResources(adapter);  // the pool goes with the adapter either way
    (void)_HwlLan10oFreeReceiveResources(adapter);   // always 0
    FreeQpBlocks(adapter, context->qp);
  }
  if (context->cqs != nullptr) {
    FreeCqBlocks(adapter, &context->cqs[kControlCq]);
    FreeCqBlocks(adapter, &context->cqs[kNicCq]);
  }
  if (context->event_queue != nullptr) {
    FreeBlock(adapter, &context->event_queue->descriptor_block, &context->event_queue->descriptor_physical);
    FreeBlock(adapter, &context->event_queue->ring, &context->event_queue->ring_physical);
  }
  FreeBlock(adapter, &context->control_qp_ring, &context->control_qp_ring_physical);
  FreeBlock(adapter, &context->control_qp_context, &context->control_qp_context_physical);
  context->control_qp_producer = 0;
  HwlFreeMemory(context->event_queue, __FILE__, __LINE__);
  HwlFreeMemory(context->cqs, __FILE__, __LINE__);
  HwlFreeMemory(context->qp, __FILE__, __LINE__);
  context->event_queue = nullptr;
  context->cqs = nullptr;
  context->qp = nullptr;
}

void _HwlLan10oPostControlWqe(HwlAdapter* adapter, const std::uint32_t (&wqe)[16]) {
  Lan10oContext* context = Lan10oCtx(adapter);
  std::uint8_t bytes[LAN10O_WQE_BYTES];
  for (std::uint32_t word = 0; word < 16; ++word) Put32(bytes, 4 * word, wqe[word]);
  (void)HwlCopyToMappedMemory(context->control_qp_ring + context->control_qp_producer * LAN10O_WQE_BYTES, bytes,
                              sizeof(bytes));
  context->control_qp_producer = (context->control_qp_producer + 1) % LAN10O_CONTROL_WQES;
  _HwlLan10oWrite32(adapter, LAN10O_WQE_DOORBELL, Lan10oControlId(context) | LAN10O_DOORBELL_SEND | 1u << 24);
}

HWL_STATUS _HwlLan10oCreateControlQp(HwlAdapter* adapter) {
  Lan10oContext* context = Lan10oCtx(adapter);
  context->control_qp_context =
      AllocateBlock(adapter, LAN10O_CONTROL_QP_CONTEXT_BYTES, &context->control_qp_context_physical);
  context->control_qp_ring = AllocateBlock(adapter, LAN10O_RING_BYTES, &context->control_qp_ring_physical);
  context->control_qp_producer = 0;
  HWL_STATUS status = HWL_SUCCESS;
  if (context->control_qp_context == 0 || context->control_qp_ring == 0) {
    status = HwlStatus(kHwlResourceAllocationFailed);
  } else {
    std::uint8_t block[LAN10O_CONTROL_QP_CONTEXT_BYTES] = {};
    Put32(block, 0, 0x400);
    Put64(block, 8, context->control_qp_ring_physical);
    (void)HwlCopyToMappedMemory(context->control_qp_context, block, sizeof(block));
    const std::uint64_t physical = context->control_qp_context_physical;
    _HwlLan10oWriteIndirect(adapter, LAN10O_IR_CONTROL_QP_HIGH + 8u * context->function,
                            static_cast<std::uint32_t>(physical >> 32));
    _HwlLan10oWriteIndirect(adapter, LAN10O_IR_CONTROL_QP_LOW + 8u * context->function,
                            static_cast<std::uint32_t>(physical));
    if (!WaitEngineStatus(adapter, LAN10O_STATUS_CONTROL_QP)) status = HwlStatus(kHwlTimeoutError);
  }
  if (status != HWL_SUCCESS) {
    FreeBlock(adapter, &context->control_qp_context, &context->control_qp_context_physical);
    FreeBlock(adapter, &context->control_qp_ring, &context->control_qp_ring_physical);
  }
  return status;
}

HWL_STATUS _HwlLan10oCreateCompletionQueue(HwlAdapter* adapter, std::uint32_t cq_id, std::uint32_t event_queue_id) {
  Lan10oContext* context = Lan10oCtx(adapter);
  const std::uint32_t index = _HwlLan10oGetQueueIndex(context, cq_id);
  if (index > kNicCq) return HwlStatus(kHwlInitializationFailed);
  Lan10oCompletionQueue* cq = &context->cqs[index];
  const bool control = index == kControlCq;
  const std::uint32_t entries = control ? LAN10O_CONTROL_CQES : LAN10O_NIC_CQES;
  const std::uint32_t entry_bytes = control ? LAN10O_CONTROL_CQE_BYTES : LAN10O_NIC_CQE_BYTES;
  cq->ring = AllocateBlock(adapter, entries * entry_bytes, &cq->ring_physical);
  cq->entry_count = entries;
  cq->consumer = 0;
  cq->event_queue = context->event_queue;
  cq->id = cq_id;
  if (cq->tag_block == 0) cq->tag_block = AllocateBlock(adapter, LAN10O_TAG_BLOCK_BYTES, &cq->tag_block_physical);
  HWL_STATUS status = HWL_SUCCESS;
  if (cq->ring == 0 || cq->tag_block == 0) {
    status = HwlStatus(kHwlResourceAllocationFailed);
  } else {
    std::uint8_t block[LAN10O_TAG_BLOCK_BYTES] = {};
    Put16(block, 4, static_cast<std::uint16_t>(cq_id << 8 | 1));
    Put16(block, 8, static_cast<std::uint16_t>(entries));
    Put64(block, 16, cq->ring_physical);
    Put64(block, 24, CqTag(*cq));
    (void)HwlCopyToMappedMemory(cq->tag_block, block, sizeof(block));
    std::uint32_t wqe[16] = {};
    wqe[0] = LAN10O_OP_CREATE_CQ | 0x400 | entries << 16;
    wqe[1] = cq_id | event_queue_id << 16;
    SetAddress(wqe, 2, cq->tag_block);
    SetAddress(wqe, 6, cq->ring_physical);
    SetAddress(wqe, 8, CqTag(*cq));
    _HwlLan10oPostControlWqe(adapter, wqe);
    if (control) {
      if (!WaitEngineStatus(adapter, LAN10O_STATUS_CONTROL_CQ)) status = HwlStatus(kHwlTimeoutError);
    } else {
      status = _HwlLan10oCheckControlCompletion(adapter, Lan10oControlId(context), LAN10O_OP_CREATE_CQ, false, nullptr);
    }
  }
  if (status != HWL_SUCCESS) FreeCqBlocks(adapter, cq);
  return status;
}

HWL_STATUS _HwlLan10oCreateEventQueue(HwlAdapter* adapter, std::uint32_t event_queue_id) {
  Lan10oContext* context = Lan10oCtx(adapter);
  Lan10oEventQueue* queue = context->event_queue;
  if (queue->descriptor_block == 0) {
    queue->descriptor_block = AllocateBlock(adapter, LAN10O_EVENT_DESCRIPTOR_BYTES, &queue->descriptor_physical);
  }
  if (queue->descriptor_block == 0) return HwlStatus(kHwlResourceAllocationFailed);
  std::uint8_t block[LAN10O_EVENT_DESCRIPTOR_BYTES] = {};
  Put32(block, 0, 0x80000000 | LAN10O_EVENTS);
  Put64(block, 8, queue->ring_physical);
  (void)HwlCopyToMappedMemory(queue->descriptor_block, block, sizeof(block));
  std::uint32_t wqe[16] = {};
  wqe[0] = LAN10O_OP_CREATE_EVENT_QUEUE | 0x4000 | event_queue_id << 8;
  wqe[1] = LAN10O_EVENTS;
  SetAddress(wqe, 2, context->cqs[kControlCq].tag_block);
  SetAddress(wqe, 6, queue->ring_physical);
  _HwlLan10oPostControlWqe(adapter, wqe);
  HWL_STATUS status = HwlStatus(kHwlTimeoutError);
  if (WaitEngineStatus(adapter, LAN10O_STATUS_EVENT_QUEUE)) {
    status = _HwlLan10oCheckControlCompletion(adapter, Lan10oControlId(context), LAN10O_OP_CREATE_EVENT_QUEUE, true,
                                              nullptr);
  }
  if (status != HWL_SUCCESS) FreeBlock(adapter, &queue->descriptor_block, &queue->descriptor_physical);
  return status;
}

HWL_STATUS _HwlLan10oCreateNicQp(HwlAdapter* adapter, std::uint32_t qp_id) {
  Lan10oContext* context = Lan10oCtx(adapter);
  if (qp_id < Lan10oNicId(context)) {
    HwlDebugPrint(LAN10O_TRACE, "Bad QP id %d\n", qp_id);
    return HwlStatus(kHwlInitializationFailed);
  }
  const std::uint32_t index = _HwlLan10oGetQueueIndex(context, qp_id);
  if (index != kNicCq) return HwlStatus(kHwlInitializationFailed);  // one NIC QP per function
  Lan10oQueuePair* qp = &context->qp[index - 1];
  Lan10oCompletionQueue* cq = &context->cqs[index];
  qp->send.ring = AllocateBlock(adapter, LAN10O_RING_BYTES, &qp->send.ring_physical);
  qp->send.entry_count = LAN10O_SEND_WQES;
  qp->send.cq = cq;
  qp->receive.ring = AllocateBlock(adapter, LAN10O_RING_BYTES, &qp->receive.ring_physical);
  qp->receive.entry_count = LAN10O_RECEIVE_WQES;
  qp->receive.cq = cq;
  qp->id = qp_id;
  qp->function = context->function;
  if (qp->context_block == 0) {
    qp->context_block = AllocateBlock(adapter, LAN10O_NIC_QP_CONTEXT_BYTES, &qp->context_physical);
  }
  HWL_STATUS status = HWL_SUCCESS;
  if (qp->send.ring == 0 || qp->receive.ring == 0 || qp->context_block == 0) {
    status = HwlStatus(kHwlResourceAllocationFailed);
  } else {
    std::uint8_t block[LAN10O_NIC_QP_CONTEXT_BYTES] = {};
    Put32(block, 0, 0x400 | 0x100 | static_cast<std::uint32_t>(context->function) << 12);
    Put64(block, 8, qp->send.ring_physical);
    Put64(block, 16, qp->receive.ring_physical);
    (void)HwlCopyToMappedMemory(qp->context_block, block, sizeof(block));
    std::uint32_t wqe[16] = {};
    wqe[0] = LAN10O_OP_CREATE_NIC_QP | 0x200000 | 0x50000 | 0x8000;
    wqe[1] = qp_id;
    SetAddress(wqe, 2, cq->tag_block);
    SetAddress(wqe, 6, qp->context_physical);
    _HwlLan10oPostControlWqe(adapter, wqe);
    status =
        _HwlLan10oCheckControlCompletion(adapter, Lan10oControlId(context), LAN10O_OP_CREATE_NIC_QP, false, nullptr);
  }
  if (status != HWL_SUCCESS) FreeQpBlocks(adapter, qp);
  return status;
}

HWL_STATUS _HwlLan10oCheckControlCompletion(HwlAdapter* adapter, std::uint32_t cq_id, std::uint32_t opcode,
                                            bool skip_event_check, std::uint64_t* completion) {
  Lan10oContext* context = Lan10oCtx(adapter);
  Lan10oCompletionQueue* cq = &context->cqs[kControlCq];
  HwlDelayMilliseconds(1);
  if (!skip_event_check) {
    bool valid = false;
    if (!TakeEvent(context->event_queue, CqTag(*cq), &valid)) return HwlStatus(kHwlInitializationFailed);
  }
  std::uint8_t cqe[LAN10O_CONTROL_CQE_BYTES] = {};
  (void)HwlCopyFromMappedMemory(cqe, cq->ring + cq->consumer * LAN10O_CONTROL_CQE_BYTES, sizeof(cqe));
  const std::uint32_t status = Get32(cqe, 28);
  if ((status & LAN10O_CQE_VALID) == 0 || Get32(cqe, 24) != 0 || (status & LAN10O_CQE_CONTROL) == 0 ||
      (status & LAN10O_CQE_OPCODE) != opcode) {
    return HwlStatus(kHwlInitializationFailed);
  }
  cq->consumer = (cq->consumer + 1) % LAN10O_CONTROL_CQES;
  HwlDebugPrint(LAN10O_TRACE, "QP ID in check completion for Control WQE %d\n", Get32(cqe, 20));
  HwlDebugPrint(LAN10O_TRACE, "Completion context in the CQE for Create Completion NIC QP  HIGH %x  LOW %x\n",
                Get32(cqe, 12), Get32(cqe, 8));
  if (completion != nullptr) *completion = Get32(cqe, 8) | static_cast<std::uint64_t>(Get32(cqe, 12)) << 32;
  _HwlLan10oRingCqDoorbell(adapter, cq_id, 1);
  return HWL_SUCCESS;
}

void _HwlLan10oDrainEventQueue(HwlAdapter* adapter) {
  Lan10oEventQueue* queue = Lan10oCtx(adapter)->event_queue;
  // At most a ring's worth: a device that keeps posting cannot hold the start.
  for (std::uint32_t taken = 0; taken < queue->entry_count; ++taken) {
    HwlDelayMilliseconds(1);
    const HWL_DEVICE_ADDRESS address = queue->ring + queue->consumer * LAN10O_EVENT_BYTES;
    const std::uint64_t entry = ReadEntry64(address);
    if ((entry & LAN10O_EVENT_VALID) == 0) return;
    WriteEntry64(address, entry & ~LAN10O_EVENT_VALID);
    queue->consumer = (queue->consumer + 1) % LAN10O_EVENTS;
  }
}

void _HwlLan10oClearCompletions(HwlAdapter* adapter, std::uint32_t cq_id) {
  Lan10oContext* context = Lan10oCtx(adapter);
  if (!Started(context)) return;
  const std::uint32_t index = _HwlLan10oGetQueueIndex(context, cq_id);
  if (index > kNicCq || context->cqs[index].ring == 0) return;
  const Lan10oCompletionQueue& cq = context->cqs[index];
  const std::uint32_t bytes = index == kControlCq ? LAN10O_CONTROL_CQE_BYTES : LAN10O_NIC_CQE_BYTES;
  for (std::uint32_t entry = 0; entry < cq.entry_count; ++entry) {
    if ((ReadWord(cq.ring + entry * bytes + bytes - 4) & LAN10O_CQE_VALID) == 0) continue;
    (void)HwlFillMappedMemory(cq.ring + entry * bytes, 0, bytes);
    _HwlLan10oRingCqDoorbell(adapter, cq_id, 1);
  }
}

void _HwlLan10oDestroyQueues(HwlAdapter* adapter) {
  Lan10oContext* context = Lan10oCtx(adapter);
  const std::uint32_t control_id = Lan10oControlId(context);
  const std::uint32_t nic_id = Lan10oNicId(context);
  const HWL_DEVICE_ADDRESS control_tag = context->cqs != nullptr ? context->cqs[kControlCq].tag_block : 0;
  // Only what exists is destroyed: after a start that failed midway, what it created before the failure.
  if (context->cqs != nullptr && context->qp != nullptr && context->qp->context_block != 0) {
    Lan10oQueuePair* qp = &context->qp[0];
    std::uint32_t wqe[16] = {};
    wqe[0] = LAN10O_OP_DESTROY_NIC_QP | 0x50000;
    wqe[1] = nic_id;
    SetAddress(wqe, 2, control_tag);
    SetAddress(wqe, 6, qp->context_physical);
    _HwlLan10oPostControlWqe(adapter, wqe);
    if (_HwlLan10oCheckControlCompletion(adapter, control_id, LAN10O_OP_DESTROY_NIC_QP, false, nullptr) !=
        HWL_SUCCESS) {
      HwlDebugPrint(LAN10O_TRACE, "Completion for Destroy QP WQE errored out\n");
    }
    FreeQpBlocks(adapter, qp);
  }
  if (context->cqs != nullptr) {
    for (const std::uint32_t index : {kNicCq, kControlCq}) {
      Lan10oCompletionQueue* cq = &context->cqs[index];
      if (cq->ring == 0 && cq->tag_block == 0) continue;
      std::uint32_t wqe[16] = {};
      wqe[0] = LAN10O_OP_DESTROY_CQ | 0x400 | 0x200000;
      wqe[1] = cq->id | control_id << 16;
      SetAddress(wqe, 2, cq->tag_block);
      SetAddress(wqe, 6, cq->ring_physical);
      SetAddress(wqe, 8, CqTag(*cq));
      _HwlLan10oPostControlWqe(adapter, wqe);
      if (index == kNicCq) {
        // Teardown goes on whatever the device answers.
        (void)_HwlLan10oCheckControlCompletion(adapter, control_id, LAN10O_OP_DESTROY_CQ, false, nullptr);
        FreeCqBlocks(adapter, cq);
      } else {
        // The event queue's destroy below still names the control CQ's tag: its block goes after it.
        FreeBlock(adapter, &cq->ring, &cq->ring_physical);
      }
    }
  }
  Lan10oEventQueue* queue = context->event_queue;
  if (queue != nullptr && queue->descriptor_block != 0) {
    std::uint32_t wqe[16] = {};
    wqe[0] = LAN10O_OP_DESTROY_EVENT_QUEUE | control_id << 8;
    wqe[1] = LAN10O_EVENTS;
    SetAddress(wqe, 2, control_tag);
    SetAddress(wqe, 6, queue->ring_physical);
    _HwlLan10oPostControlWqe(adapter, wqe);
    HwlDelayMilliseconds(10);
    FreeBlock(adapter, &queue->descriptor_block, &queue->descriptor_physical);
  }
  if (context->cqs != nullptr) {
    Lan10oCompletionQueue* cq = &context->cqs[kControlCq];
    FreeBlock(adapter, &cq->tag_block, &cq->tag_block_physical);
  }
  FreeBlock(adapter, &context->control_qp_ring, &context->control_qp_ring_physical);
  context->control_qp_producer = 0;
  FreeBlock(adapter, &context->control_qp_context, &context->control_qp_context_physical);
}

HWL_STATUS _HwlLan10oWaitTransmitCompletion(HwlAdapter* adapter, std::uint32_t cq_id, bool check_event_queue) {
  Lan10oContext* context = Lan10oCtx(adapter);
  const std::uint32_t index = _HwlLan10oGetQueueIndex(context, cq_id);
  if (!Started(context) || index != kNicCq || context->cqs[index].ring == 0) {
    return HwlStatus(kHwlInitializationFailed);
  }
  Lan10oCompletionQueue* cq = &context->cqs[index];
  Lan10oQueuePair* qp = &context->qp[index - 1];
  std::int32_t found = -1;
  std::uint32_t attempt = 0;
  for (; attempt < gLan10oPolls.TransmitCompletion && found < 0; ++attempt) {
    HwlDelayMicroseconds(10);
    if (check_event_queue) {
      bool valid = false;
      // An entry of another CQ ends the wait. An invalid one proves nothing:
      // a burst nobody waited for overruns the 32 entries and leaves the
      // reader behind where the device writes, so the CQ is looked at anyway.
      if (!TakeEvent(context->event_queue, CqTag(*cq), &valid) && valid) break;
    }
    for (std::uint32_t entry = 0; entry < cq->entry_count; ++entry) {
      const std::uint32_t status = NicCqeStatus(*cq, entry);
      if (GoodNicCqe(status) && (status & LAN10O_NIC_CQE_TRANSMIT) != 0) {
        found = static_cast<std::int32_t>(entry);
        break;
      }
    }
  }
  if (qp->transmit_buffers != nullptr && qp->completion_index < qp->transmit_buffer_count) {
    // Nothing to give back when the entry holds no buffer.
    (void)_HwlReleaseTransmitBuffer(adapter, &qp->transmit_buffers[qp->completion_index], context->current_tx_queue);
  }
  if (qp->outstanding > 0) {
    --qp->outstanding;
    qp->completion_index = (qp->completion_index + 1) % qp->send.entry_count;
  }
  if (found < 0) {
    HwlDebugPrint(LAN10O_TRACE, "Failed to recieve CQE after Attempt %d in check for NIC completion WQE \n", attempt);
    return HwlStatus(kHwlInitializationFailed);
  }
  (void)HwlFillMappedMemory(cq->ring + static_cast<std::uint32_t>(found) * LAN10O_NIC_CQE_BYTES, 0,
                            LAN10O_NIC_CQE_BYTES);
  cq->consumer = static_cast<std::uint32_t>(found);
  _HwlLan10oRingCqDoorbell(adapter, cq_id, 1);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oWaitReceiveCompletion(HwlAdapter* adapter, std::uint32_t cq_id, std::uint32_t* length) {
  Lan10oContext* context = Lan10oCtx(adapter);
  const std::uint32_t index = _HwlLan10oGetQueueIndex(context, cq_id);
  if (!Started(context) || index != kNicCq || context->cqs[index].ring == 0) {
    return HwlStatus(kHwlInitializationFailed);
  }
  Lan10oCompletionQueue* cq = &context->cqs[index];
  Lan10oEventQueue* queue = context->event_queue;
  for (std::uint32_t attempt = 0; attempt < gLan10oPolls.ReceiveCompletion; ++attempt) {
    // Any event entry is taken: receive completions are found in the CQ itself.
    const HWL_DEVICE_ADDRESS event = queue->ring + queue->consumer * LAN10O_EVENT_BYTES;
    const std::uint64_t entry = ReadEntry64(event);
    WriteEntry64(event, entry & ~LAN10O_EVENT_VALID);
    if ((entry & LAN10O_EVENT_VALID) != 0) queue->consumer = (queue->consumer + 1) % LAN10O_EVENTS;
    for (std::uint32_t slot = 0; slot < cq->entry_count; ++slot) {
      const std::uint32_t status = NicCqeStatus(*cq, slot);
      if (!GoodNicCqe(status)) continue;
      if ((status & LAN10O_NIC_CQE_TRANSMIT) != 0) {
        HwlDebugPrint(LAN10O_TRACE, "Transmit CQE found\n");
        continue;
      }
      HwlDebugPrint(LAN10O_TRACE, "receive CQE found\n");
      if (length != nullptr) *length = status & LAN10O_NIC_CQE_LENGTH;
      (void)HwlFillMappedMemory(cq->ring + slot * LAN10O_NIC_CQE_BYTES, 0, LAN10O_NIC_CQE_BYTES);
      _HwlLan10oRingCqDoorbell(adapter, cq_id, 1);
      return HWL_SUCCESS;
    }
    HwlDelayMicroseconds(10);
  }
  return HwlStatus(kHwlInitializationFailed);
}
