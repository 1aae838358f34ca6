// The RDMA protocol engine on an open adapter: its bring-up (shared-code
// device, VSI enables and loopback, control queue pair, host memory cache
// objects and page-list pool, control CQ, CEQ 0, AEQ), each step on its
// own, the destroys and the teardown; on an engine that is up, its address
// tables, protection domains, CQs and QPs, memory regions, one
// connection's resources with their release, and the work requests posted
// and completions polled on it. The control path is reached only through
// the device's operation tables, the data path through the verbs tables.
#include "lan40g_iwarp.h"

#include <cstring>
#include <new>

#include "hwl_status.h"
#include "lan40g_osdep.h"
#include "rdma40g_cqp.h"
#include "rdma40g_device.h"
#include "rdma40g_hmc.h"
#include "rdma40g_poll.h"
#include "rdma40g_post.h"
#include "rdma40g_qp.h"
#include "rdma40g_qp_context.h"
#include "rdma40g_queues.h"
#include "rdma40g_stag.h"
#include "rdma40g_tables.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceEntry = 0x10000;
constexpr HWL_DEBUG_MASK kTraceStep = 0x2000200;     // bring-up, teardown and connection steps
constexpr HWL_DEBUG_MASK kTraceCommand = 0x2000000;  // a control-path operation's answer

constexpr std::uint32_t kPeEnableRegister = 0xB81A0;
constexpr std::uint32_t kPeEnabled = 0x1;
constexpr std::uint32_t kVsiEnableRegister = 0x20D800;  // + 4 x VSI
constexpr std::uint32_t kVsiRdma = 0x2;
constexpr std::uint32_t kVsiUda = 0x2C;
constexpr std::uint32_t kVsiLoopbackRegister = 0x209800;  // + 4 x VSI
constexpr std::uint32_t kVsiLoopback = 0x100000;

constexpr std::uint32_t kFpmBufferBytes = 128;
constexpr std::uint32_t kFpmBufferAlignment = 4;
constexpr std::uint32_t kFirstSegmentDescriptors = 8;  // until the FPM answer tells how many

constexpr std::uint32_t kQueueAlignment = 128;
constexpr std::uint32_t kCqpSlots = 4;
constexpr std::uint32_t kCqpSlotBytes = 128;
// The engine reads the whole host context: eight quadwords.
constexpr std::uint32_t kCqpHostContextBytes = 64;
constexpr std::uint32_t kCcqEntries = 4;
constexpr std::uint32_t kCcqEntryBytes = 64;
constexpr std::uint32_t kShadowAreaBytes = 64;
constexpr std::uint32_t kEventRingAlignment = 256;
constexpr std::uint32_t kCeqEntryBytes = 64;
constexpr std::uint32_t kAeqEntryBytes = 128;
constexpr std::uint32_t kControlCeq = 0;
constexpr std::uint32_t kBringUpEventEntries = 1;

// The context of an open adapter of this module, or none for any other
// handle: the engine's records live only in this module's block.
Lan40gAdapterContext* Engine(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || !Lan40gIsPhysicalWord(adapter->MacType)) {
    return nullptr;
  }
  return Lan40gContext(adapter);
}

rdma40g_device* Device(Lan40gAdapterContext* context) { return &context->RdmaDevice; }

// The shared-code device was set up: its tables are there to call.
bool HasTables(const rdma40g_device* device) { return rdma40g_device_valid(device) && device->cqp_ops != nullptr; }

HWL_STATUS NotEnoughSpace() { return HwlStatus(kHwlNotEnoughSpace); }
HWL_STATUS InitializationFailed() { return HwlStatus(kHwlInitializationFailed); }

// ---- memory ----

void* AllocateZeroed(std::uint32_t bytes) {
  void* block = HwlAllocateMemory(bytes, __FILE__, __LINE__);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}
void Free(void* block) {
  if (block != nullptr) HwlFreeMemory(block, __FILE__, __LINE__);
}

// A zeroed DMA block; false when none could be had.
bool AllocateDma(lan40g_hw* hw, lan40g_dma_block* block, std::uint32_t bytes, std::uint32_t alignment) {
  *block = {};
  if (lan40g_alloc_dma_memory(hw, block, 0, bytes, alignment) != LAN40G_SUCCESS) return false;
  HwlFillMappedMemory(block->va, 0, bytes);
  return true;
}
void FreeDma(lan40g_hw* hw, HWL_DEVICE_ADDRESS address, std::uint64_t physical, std::uint64_t bytes) {
  if (address == 0) return;
  lan40g_dma_block block = {.va = address, .pa = physical, .size = bytes};
  (void)lan40g_free_dma_memory(hw, &block);  // a block of ours: cannot fail
}
void FreeDma(lan40g_hw* hw, lan40g_dma_block* block) { FreeDma(hw, block->va, block->pa, block->size); }

// ---- the control queue pair's slot as a witness of a posted command ----

// Whether a queue the engine failed to create may still be the engine's:
// its command took a slot of the control queue pair (and was posted with
// it), and no completion refused it. Its ring cannot go before a destroy.
struct CreateWitness {
  const rdma40g_cqp* cqp;
  std::uint32_t head;
  explicit CreateWitness(const rdma40g_cqp* queue_pair) : cqp(queue_pair), head(queue_pair->head) {}
  bool EngineMayHold(rdma40g_status status) const { return cqp->head != head && status != RDMA40G_ERR_CQP_COMPL_ERROR; }
};

// ---- the shared-code device's memory ----

void FreeHmcInfo(lan40g_hw* hw, rdma40g_device* device) {
  lan40g_hmc_info* info = device->hmc_info;
  if (info == nullptr) return;
  (void)lan40g_free_virtual_memory(hw, &info->hmc_obj_mem);  // ours: cannot fail
  (void)lan40g_free_virtual_memory(hw, &info->sd_table);
  Free(info);
  device->hmc_info = nullptr;
}

// The cache holds the engine's objects and page-list pool, or segments a
// failed deletion left: its descriptor and the FPM buffers must outlive
// them, or nothing would find them to free.
bool CacheInUse(const rdma40g_device* device) {
  return device->pble_info != nullptr || (device->hmc_info != nullptr && device->hmc_info->sd_in_use != 0);
}

void FreeFpmBuffers(lan40g_hw* hw, rdma40g_device* device) {
  FreeDma(hw, device->fpm_commit_buf, device->fpm_commit_buf_pa, kFpmBufferBytes);
  FreeDma(hw, device->fpm_query_buf, device->fpm_query_buf_pa, kFpmBufferBytes);
  device->fpm_commit_buf = 0;
  device->fpm_commit_buf_pa = 0;
  device->fpm_query_buf = 0;
  device->fpm_query_buf_pa = 0;
}

// The RDMA cache descriptor with its 15 objects and a first table of
// segment descriptors; null when memory ran out.
lan40g_hmc_info* AllocateHmcInfo(lan40g_hw* hw) {
  auto* info = static_cast<lan40g_hmc_info*>(AllocateZeroed(sizeof(lan40g_hmc_info)));
  if (info == nullptr) return nullptr;
  info->signature = LAN40G_HMC_INFO_SIGNATURE;
  const std::uint32_t objects = RDMA40G_HMC_OBJECT_COUNT * sizeof(lan40g_hmc_obj_info);
  const std::uint32_t segments = kFirstSegmentDescriptors * sizeof(lan40g_hmc_sd_entry);
  if (lan40g_alloc_virtual_memory(hw, &info->hmc_obj_mem, objects) != LAN40G_SUCCESS ||
      lan40g_alloc_virtual_memory(hw, &info->sd_table, segments) != LAN40G_SUCCESS) {
    (void)lan40g_free_virtual_memory(hw, &info->hmc_obj_mem);
    Free(info);
    return nullptr;
  }
  std::memset(info->hmc_obj_mem.va, 0, objects);
  std::memset(info->sd_table.va, 0, segments);
  info->hmc_obj = static_cast<lan40g_hmc_obj_info*>(info->hmc_obj_mem.va);
  info->sd_entry = static_cast<lan40g_hmc_sd_entry*>(info->sd_table.va);
  info->sd_cnt = kFirstSegmentDescriptors;
  return info;
}

// ---- queue records ----

void FreeCqp(lan40g_hw* hw, rdma40g_cqp* cqp) {
  FreeDma(hw, cqp->sq_base, cqp->sq_pa, kCqpSlots * kCqpSlotBytes);
  FreeDma(hw, cqp->host_ctx, cqp->host_ctx_pa, kCqpHostContextBytes);
  Free(cqp->scratch_array);
  Free(cqp);
}

void FreeCcq(lan40g_hw* hw, rdma40g_cq* cq) {
  FreeDma(hw, cq->cq_uk.cq_base, cq->cq_pa, kCcqEntries * kCcqEntryBytes);
  FreeDma(hw, cq->cq_uk.shadow_area, cq->shadow_area_pa, kShadowAreaBytes);
  Free(cq);
}

void FreeCeq(lan40g_hw* hw, rdma40g_ceq* ceq) {
  FreeDma(hw, ceq->ceqe_base, ceq->ceq_elem_pa, static_cast<std::uint64_t>(ceq->elem_cnt) * kCeqEntryBytes);
  Free(ceq);
}

void FreeAeq(lan40g_hw* hw, rdma40g_aeq* aeq) {
  FreeDma(hw, aeq->aeqe_base, aeq->aeq_elem_pa, static_cast<std::uint64_t>(aeq->elem_cnt) * kAeqEntryBytes);
  Free(aeq);
}

// ---- queue destroys and the release of a queue whose create failed ----

// Destroys CEQ 0 or the AEQ: the command, its completion, the memory, the
// registration. A queue the engine would not give back stays registered:
// it may still write to its ring. Also what undoes a create the engine saw
// but did not complete.
HWL_STATUS DestroyCeq(Lan40gAdapterContext* context) {
  rdma40g_device* device = Device(context);
  rdma40g_ceq* ceq = device->ceq[kControlCeq];
  if (ceq == nullptr || !HasTables(device)) return HwlStatus(kHwlFailedToEnableTheQueue);
  if (device->ceq_ops->ceq_destroy(ceq, 0, 1) != RDMA40G_SUCCESS ||
      device->ceq_ops->cceq_destroy_done(ceq) != RDMA40G_SUCCESS) {
    return HwlStatus(kHwlFailedToDisableTheQueue);
  }
  device->ceq[kControlCeq] = nullptr;
  FreeCeq(&context->Hw, ceq);
  return HWL_SUCCESS;
}

HWL_STATUS DestroyAeq(Lan40gAdapterContext* context) {
  rdma40g_device* device = Device(context);
  rdma40g_aeq* aeq = device->aeq;
  if (aeq == nullptr || !HasTables(device)) return HwlStatus(kHwlFailedToEnableTheQueue);
  if (device->aeq_ops->aeq_destroy(aeq, 0, 1) != RDMA40G_SUCCESS ||
      device->aeq_ops->aeq_destroy_done(aeq) != RDMA40G_SUCCESS) {
    return HwlStatus(kHwlFailedToDisableTheQueue);
  }
  device->aeq = nullptr;
  FreeAeq(&context->Hw, aeq);
  return HWL_SUCCESS;
}

// Whether the engine still runs the control queue pair: a reset of the
// function takes it down, and every queue with it.
bool CqpRunning(const rdma40g_device* device) {
  return rdma40g_rd32(device, rdma40g_register(device, RDMA40G_CCQPSTATUS, RDMA40G_VF_CCQPSTATUS)) != 0;
}

// The queues of a control queue pair the engine no longer runs left the
// engine with it: they go without the commands nothing would answer.
void ForgetQueues(Lan40gAdapterContext* context) {
  rdma40g_device* device = Device(context);
  if (device->aeq != nullptr) FreeAeq(&context->Hw, device->aeq);
  if (device->ceq[kControlCeq] != nullptr) FreeCeq(&context->Hw, device->ceq[kControlCeq]);
  if (device->ccq != nullptr) FreeCcq(&context->Hw, device->ccq);
  device->aeq = nullptr;
  device->ceq[kControlCeq] = nullptr;
  device->ccq = nullptr;
}

}  // namespace

std::uint8_t _HwlLan40gIsProtocolEngineEnabled(HwlAdapter* adapter, std::uint8_t pf) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (pf != 1 || Engine(adapter) == nullptr) return 0;
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, kPeEnableRegister, &value) != HWL_SUCCESS) return 0;
  return (value & kPeEnabled) != 0 ? 1 : 0;
}

HWL_STATUS _HwlLan40gInitializeProtocolEngineSharedCodeDevice(HwlAdapter* adapter, std::uint8_t pf) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  rdma40g_device* device = Device(context);
  // One set up already is kept: its cache may hold the engine's objects.
  if (device->hmc_info != nullptr || device->fpm_query_buf != 0) return InitializationFailed();

  lan40g_dma_block commit{};
  lan40g_dma_block query{};
  if (!AllocateDma(hw, &commit, kFpmBufferBytes, kFpmBufferAlignment)) return NotEnoughSpace();
  if (!AllocateDma(hw, &query, kFpmBufferBytes, kFpmBufferAlignment)) {
    FreeDma(hw, &commit);
    return NotEnoughSpace();
  }
  // A failed set-up keeps nothing: no release would find it without a
  // control queue pair.
  lan40g_hmc_info* hmc_info = AllocateHmcInfo(hw);
  if (hmc_info == nullptr) {
    FreeDma(hw, &query);
    FreeDma(hw, &commit);
    return NotEnoughSpace();
  }
  device->hmc_info = hmc_info;

  rdma40g_device_init_info info{};
  info.fpm_query_buf_pa = query.pa;
  info.fpm_commit_buf_pa = commit.pa;
  info.fpm_query_buf = query.va;
  info.fpm_commit_buf = commit.va;
  info.hw = hw;
  info.bar0 = static_cast<std::uint32_t>(adapter->RegisterWindow);
  info.hmc_fn_id = 0;
  info.is_pf = pf;
  if (rdma40g_device_init(device, &info) != RDMA40G_SUCCESS) {
    FreeDma(hw, &query);
    FreeDma(hw, &commit);
    device->fpm_query_buf = 0;
    device->fpm_query_buf_pa = 0;
    device->fpm_commit_buf = 0;
    device->fpm_commit_buf_pa = 0;
    FreeHmcInfo(hw, device);
    return InitializationFailed();
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gFreeProtocolEngineSharedCodeDevice(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (CacheInUse(Device(context))) return HwlStatus(kHwlAdapterIsAlreadyInUse);
  FreeFpmBuffers(&context->Hw, Device(context));
  FreeHmcInfo(&context->Hw, Device(context));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gEnableProtocolEngineForVsi(HwlAdapter* adapter, std::uint16_t vsi, std::uint8_t rdma,
                                                std::uint8_t uda) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (Engine(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (vsi >= HWL_RDMA_VSI_COUNT) return HWL_INVALID_PARAMETER;
  const std::uint32_t offset = kVsiEnableRegister + 4u * vsi;
  std::uint32_t value = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, offset, &value);
  if (status != HWL_SUCCESS) return status;
  value = rdma == 1 ? value | kVsiRdma : value & ~kVsiRdma;
  value = uda == 1 ? value | kVsiUda : value & ~kVsiUda;
  return HwlWriteMacRegister32(adapter, offset, value);
}

HWL_STATUS _HwlLan40gEnableVsiLoopback(HwlAdapter* adapter, std::uint16_t vsi, std::uint8_t enable) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (Engine(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (vsi >= HWL_RDMA_VSI_COUNT) return HWL_INVALID_PARAMETER;
  const std::uint32_t offset = kVsiLoopbackRegister + 4u * vsi;
  std::uint32_t value = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, offset, &value);
  if (status != HWL_SUCCESS) return status;
  value = enable == 1 ? value | kVsiLoopback : value & ~kVsiLoopback;
  return HwlWriteMacRegister32(adapter, offset, value);
}

HWL_STATUS _HwlLan40gInitializePeControlQueuePair(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  rdma40g_device* device = Device(context);
  // A second one would take the engine from the first, whose queues stay.
  if (!HasTables(device) || device->cqp != nullptr) return InitializationFailed();

  auto* scratch = static_cast<std::uint64_t*>(AllocateZeroed(kCqpSlots * sizeof(std::uint64_t)));
  auto* cqp = static_cast<rdma40g_cqp*>(AllocateZeroed(sizeof(rdma40g_cqp)));
  lan40g_dma_block ring{};
  lan40g_dma_block host_context{};
  if (scratch == nullptr || cqp == nullptr || !AllocateDma(hw, &ring, kCqpSlots * kCqpSlotBytes, kQueueAlignment) ||
      !AllocateDma(hw, &host_context, kCqpHostContextBytes, kQueueAlignment)) {
    FreeDma(hw, &ring);
    Free(scratch);
    Free(cqp);
    return NotEnoughSpace();
  }
  rdma40g_cqp_init_info info{};
  info.host_ctx_pa = host_context.pa;
  info.sq_pa = ring.pa;
  info.device = device;
  info.sq_base = ring.va;
  info.host_ctx = host_context.va;
  info.scratch_array = scratch;
  info.sq_size = kCqpSlots;
  info.host_ctx_byte = 0;
  info.host_ctx_flag = 0;

  const rdma40g_cqp_ops* ops = device->cqp_ops;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  if (ops->cqp_init(cqp, &info) == RDMA40G_SUCCESS) {
    if (ops->cqp_create(cqp, &major, &minor) == RDMA40G_SUCCESS && ops->cqp_create_done(cqp) == RDMA40G_SUCCESS) {
      return HWL_SUCCESS;
    }
    // The engine was given the host context's address: take it back before
    // the memory goes.
    (void)ops->cqp_destroy(cqp);  // the registers are cleared whatever it answers
  }
  if (device->cqp == cqp) device->cqp = nullptr;
  FreeCqp(hw, cqp);
  return InitializationFailed();
}

HWL_STATUS _HwlLan40gInitializePeControlCompletionQueue(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  rdma40g_device* device = Device(context);
  if (!HasTables(device) || device->cqp == nullptr || device->ccq != nullptr) return InitializationFailed();

  auto* cq = static_cast<rdma40g_cq*>(AllocateZeroed(sizeof(rdma40g_cq)));
  lan40g_dma_block ring{};
  lan40g_dma_block shadow{};
  if (cq == nullptr || !AllocateDma(hw, &ring, kCcqEntries * kCcqEntryBytes, kQueueAlignment) ||
      !AllocateDma(hw, &shadow, kShadowAreaBytes, kQueueAlignment)) {
    FreeDma(hw, &ring);
    Free(cq);
    return NotEnoughSpace();
  }
  rdma40g_ccq_init_info info{};
  info.cq_pa = ring.pa;
  info.shadow_area_pa = shadow.pa;
  info.device = device;
  info.cq_base = ring.va;
  info.shadow_area = shadow.va;
  info.num_elem = kCcqEntries;
  info.ceq_id = kControlCeq;
  info.ceqe_mask = 1;
  info.ceq_id_valid = 0;
  info.flag60 = 1;

  if (device->ccq_ops->ccq_init(cq, &info) != RDMA40G_SUCCESS) {
    if (device->ccq == cq) device->ccq = nullptr;
    FreeDma(hw, &ring);
    FreeDma(hw, &shadow);
    Free(cq);
    return InitializationFailed();
  }
  const CreateWitness create(device->cqp);
  const rdma40g_status status = device->ccq_ops->ccq_create(cq, 0, 1, 1);
  if (status == RDMA40G_SUCCESS) return HWL_SUCCESS;
  // One the engine may hold stays registered: the teardown destroys it
  // before its ring goes (a destroy's completion would land on the ring a
  // wait here reads).
  if (!create.EngineMayHold(status)) {
    device->ccq = nullptr;
    FreeCcq(hw, cq);
  }
  return InitializationFailed();
}

HWL_STATUS _HwlLan40gInitializePeControlCompletionEventQueue(HwlAdapter* adapter, std::uint32_t elements) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (elements == 0 || elements > HWL_RDMA_MOST_CEQ_ELEMENTS) return HWL_INVALID_PARAMETER;
  lan40g_hw* hw = &context->Hw;
  rdma40g_device* device = Device(context);
  if (!HasTables(device) || device->cqp == nullptr || device->ceq[kControlCeq] != nullptr) {
    return InitializationFailed();
  }

  auto* ceq = static_cast<rdma40g_ceq*>(AllocateZeroed(sizeof(rdma40g_ceq)));
  lan40g_dma_block ring{};
  if (ceq == nullptr || !AllocateDma(hw, &ring, elements * kCeqEntryBytes, kEventRingAlignment)) {
    Free(ceq);
    return NotEnoughSpace();
  }
  rdma40g_ceq_init_info info{};
  info.ceqe_pa = ring.pa;
  info.device = device;
  info.ceqe_base = ring.va;
  info.elem_cnt = elements;
  info.ceq_id = kControlCeq;

  if (device->ceq_ops->ceq_init(ceq, &info) != RDMA40G_SUCCESS) {
    if (device->ceq[kControlCeq] == ceq) device->ceq[kControlCeq] = nullptr;
    FreeDma(hw, &ring);
    Free(ceq);
    return InitializationFailed();
  }
  const CreateWitness create(device->cqp);
  const rdma40g_status status = device->ceq_ops->cceq_create(ceq, 0);
  if (status == RDMA40G_SUCCESS) return HWL_SUCCESS;
  if (create.EngineMayHold(status)) {
    (void)DestroyCeq(context);  // on failure the CEQ stays registered
  } else {
    device->ceq[kControlCeq] = nullptr;
    FreeCeq(hw, ceq);
  }
  return InitializationFailed();
}

HWL_STATUS _HwlLan40gInitializePeAsynchronousEventQueue(HwlAdapter* adapter, std::uint32_t elements) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (elements == 0 || elements > HWL_RDMA_MOST_AEQ_ELEMENTS) return HWL_INVALID_PARAMETER;
  lan40g_hw* hw = &context->Hw;
  rdma40g_device* device = Device(context);
  if (!HasTables(device) || device->cqp == nullptr || device->aeq != nullptr) return InitializationFailed();

  auto* aeq = static_cast<rdma40g_aeq*>(AllocateZeroed(sizeof(rdma40g_aeq)));
  lan40g_dma_block ring{};
  if (aeq == nullptr || !AllocateDma(hw, &ring, elements * kAeqEntryBytes, kEventRingAlignment)) {
    Free(aeq);
    return NotEnoughSpace();
  }
  rdma40g_aeq_init_info info{};
  info.aeq_elem_pa = ring.pa;
  info.device = device;
  info.aeqe_base = ring.va;
  info.elem_cnt = elements;

  if (device->aeq_ops->aeq_init(aeq, &info) != RDMA40G_SUCCESS) {
    if (device->aeq == aeq) device->aeq = nullptr;
    FreeDma(hw, &ring);
    Free(aeq);
    return InitializationFailed();
  }
  const CreateWitness create(device->cqp);
  rdma40g_status status = device->aeq_ops->aeq_create(aeq, 0, 1);
  if (status == RDMA40G_SUCCESS) status = device->aeq_ops->aeq_create_done(aeq);
  if (status == RDMA40G_SUCCESS) return HWL_SUCCESS;
  if (create.EngineMayHold(status)) {
    (void)DestroyAeq(context);  // on failure the AEQ stays registered
  } else {
    device->aeq = nullptr;
    FreeAeq(hw, aeq);
  }
  return InitializationFailed();
}

HWL_STATUS _HwlLan40gAllocateHmcForProtocolEngine(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  rdma40g_device* device = Device(context);
  if (!HasTables(device) || device->hmc_info == nullptr || device->cqp == nullptr || device->pble_info != nullptr) {
    return InitializationFailed();
  }
  return rdma40g_allocate_pe_hmc(device);  // a failure has run the teardown
}

HWL_STATUS _HwlLan40gFreeHmcForProtocolEngine(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return rdma40g_free_pe_hmc(Device(context));
}

HWL_STATUS _HwlLan40gDestroyPeAsynchronousEventQueue(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return DestroyAeq(context);
}

HWL_STATUS _HwlLan40gDestroyPeControlCompletionEventQueue(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return DestroyCeq(context);
}

HWL_STATUS _HwlLan40gInitializeProtocolEngine(HwlAdapter* adapter, std::uint16_t vsi, std::uint8_t pf) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (Engine(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (vsi >= HWL_RDMA_VSI_COUNT) return HWL_INVALID_PARAMETER;
  if (_HwlLan40gIsProtocolEngineEnabled(adapter, pf) != 1) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Protocol Engine is disabled\n");
    return InitializationFailed();
  }
  // Each step's failure answers its status; what came before stays for the
  // teardown.
  HWL_STATUS status = _HwlLan40gInitializeProtocolEngineSharedCodeDevice(adapter, pf);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Protocol Engine is disabled\n");
    return status;
  }
  status = _HwlLan40gEnableProtocolEngineForVsi(adapter, vsi, 1, 1);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Can't enable RDMA and UDA for corresponding VSI\n");
    return status;
  }
  status = _HwlLan40gEnableVsiLoopback(adapter, vsi, 1);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Can't enable VSI loopback\n");
    return status;
  }
  status = _HwlLan40gInitializePeControlQueuePair(adapter);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Failed to initialize CQP\n");
    return status;
  }
  status = _HwlLan40gAllocateHmcForProtocolEngine(adapter);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Failed to setup HMC for Protocol Engine\n");
    return status;
  }
  status = _HwlLan40gInitializePeControlCompletionQueue(adapter);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Failed to initialize CCQ/CQ0\n");
    return status;
  }
  status = _HwlLan40gInitializePeControlCompletionEventQueue(adapter, kBringUpEventEntries);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Failed to initialize CCEQ/CEQ0\n");
    return status;
  }
  status = _HwlLan40gInitializePeAsynchronousEventQueue(adapter, kBringUpEventEntries);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to initialize PE: Failed to initialize AEQ\n");
    return status;
  }
  HwlDebugPrint(kTraceStep, "Protocol Engine initialization completed successfully\n");
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gDestroyPeControlQueuePair(HwlAdapter* adapter) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  rdma40g_device* device = Device(context);

  // A destroy that fails does not end the teardown: the control queue
  // pair's own destroy needs no slot of its ring, and takes every queue it
  // made with it. The first failure is the answer.
  HWL_STATUS failure = HWL_SUCCESS;
  const auto failed = [&failure](const char* text) {
    HwlDebugPrint(kTraceStep, "%s", text);
    if (failure == HWL_SUCCESS) failure = HwlStatus(kHwlFailedToDisableTheQueue);
  };
  if (device->cqp != nullptr && HasTables(device)) {
    if (!CqpRunning(device)) ForgetQueues(context);
    if (rdma40g_cq* ccq = device->ccq; ccq != nullptr) {
      if (device->aeq != nullptr && DestroyAeq(context) != HWL_SUCCESS) {
        failed("Failed to deinitialize PE: Failed to destroy AEQ\n");
      }
      if (device->ceq[kControlCeq] != nullptr && DestroyCeq(context) != HWL_SUCCESS) {
        failed("Failed to deinitialize PE: Failed to destroy CCEQ\n");
      }
      if (device->ccq_ops->ccq_destroy(ccq, 0, 1) != RDMA40G_SUCCESS) {
        failed("Failed to deinitialize PE: Failed to destroy CCQ\n");
      } else {
        device->ccq = nullptr;
        FreeCcq(hw, ccq);
      }
    }
    rdma40g_cqp* cqp = device->cqp;
    if (device->cqp_ops->cqp_destroy(cqp) != RDMA40G_SUCCESS) {
      // The engine may still run it, with its queues and the objects in the
      // cache: all stay for a later teardown (or the release).
      failed("Failed to deinitialize PE: Failed to destroy CQP\n");
      return failure;
    }
    ForgetQueues(context);  // what would not be destroyed left the engine with the control queue pair
    device->cqp = nullptr;
    FreeCqp(hw, cqp);
  }
  if (_HwlLan40gFreeHmcForProtocolEngine(adapter) != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to free HMC structure\n");
  }
  const HWL_STATUS status = _HwlLan40gFreeProtocolEngineSharedCodeDevice(adapter);
  if (status != HWL_SUCCESS) HwlDebugPrint(kTraceStep, "Failed to destroy Shared Code device structure\n");
  return failure != HWL_SUCCESS ? failure : status;
}

void _HwlLan40gReleaseProtocolEngine(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return;
  rdma40g_device* device = Device(context);
  if (device->cqp != nullptr) {
    (void)_HwlLan40gDestroyPeControlQueuePair(adapter);  // its failures are traced
  }
  // The adapter goes, and its records with it: a control queue pair the
  // engine would not give back goes too, or nothing would ever free it.
  if (device->cqp != nullptr) {
    ForgetQueues(context);
    FreeCqp(&context->Hw, device->cqp);
    device->cqp = nullptr;
  }
  if (device->hmc_info != nullptr || device->fpm_query_buf != 0 || device->fpm_commit_buf != 0) {
    // Segments an earlier teardown could not delete get another try first.
    if (CacheInUse(device)) (void)_HwlLan40gFreeHmcForProtocolEngine(adapter);
    (void)_HwlLan40gFreeProtocolEngineSharedCodeDevice(adapter);
  }
}

// ---- tables, queues, memory regions and one connection ----

namespace {

constexpr std::uint32_t kQpWqes = 32;  // send and receive
constexpr std::uint32_t kQpFragments = 4;
constexpr std::uint32_t kQpWqeBytes = 128;    // four quanta: room for four fragments
constexpr std::uint32_t kQpSendQuanta = 128;  // 32 WQEs of four quanta
constexpr std::uint32_t kQpShadowBytes = 64;
constexpr std::uint32_t kQpContextBytes = 248;
constexpr std::uint32_t kQpSecondBufferBytes = 8;
constexpr std::uint32_t kCqEntries = 32;
constexpr std::uint32_t kCqEntryBytes = 64;
constexpr std::uint32_t kStagAlignment = 4096;  // the region's page size

static_assert(sizeof(rdma40g_pd) <= sizeof(HwlRdmaProtectionDomain::Record));
static_assert(sizeof(rdma40g_qp) <= sizeof(HwlRdmaQueuePair::Record));
static_assert(sizeof(rdma40g_cq) <= sizeof(HwlRdmaCompletionQueue::Record));
static_assert(alignof(rdma40g_qp) <= 8 && alignof(rdma40g_cq) <= 8 && alignof(rdma40g_pd) <= 8);

// The engine's records in the caller's storage: made (zeroed) by the set-up
// that fills them, read back where they are.
rdma40g_pd* MakePd(HwlRdmaProtectionDomain* pd) { return new (pd->Record) rdma40g_pd{}; }
rdma40g_qp* MakeQp(HwlRdmaQueuePair* qp) { return new (qp->Record) rdma40g_qp{}; }
rdma40g_cq* MakeCq(HwlRdmaCompletionQueue* cq) { return new (cq->Record) rdma40g_cq{}; }
rdma40g_pd* Pd(HwlRdmaProtectionDomain* pd) { return std::launder(reinterpret_cast<rdma40g_pd*>(pd->Record)); }
rdma40g_qp* Qp(HwlRdmaQueuePair* qp) { return std::launder(reinterpret_cast<rdma40g_qp*>(qp->Record)); }
rdma40g_cq* Cq(HwlRdmaCompletionQueue* cq) { return std::launder(reinterpret_cast<rdma40g_cq*>(cq->Record)); }

// The device of an engine whose control queue pair is up, else the status
// in `status`.
rdma40g_device* ControlPath(HwlAdapter* adapter, HWL_STATUS* status) {
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) {
    *status = HwlStatus(kHwlAdapterHandleIsInvalid);
    return nullptr;
  }
  rdma40g_device* device = Device(context);
  if (!HasTables(device) || device->cqp == nullptr) {
    *status = HwlStatus(kHwlFailedToEnableTheQueue);
    return nullptr;
  }
  *status = HWL_SUCCESS;
  return device;
}

// The command's answer, then its completion: the operation's status is
// traced with `failure`, the wait's with its own text.
HWL_STATUS Await(rdma40g_device* device, rdma40g_status posted, const char* failure, std::uint8_t opcode,
                 rdma40g_ccq_cqe_info* completion = nullptr, rdma40g_status* waited = nullptr) {
  if (posted != RDMA40G_SUCCESS) {
    HwlDebugPrint(kTraceCommand, failure, posted);
    return InitializationFailed();
  }
  rdma40g_ccq_cqe_info info{};
  const rdma40g_status status = device->cqp_ops->poll_for_cqp_op_done(device->cqp, opcode, &info);
  if (waited != nullptr) *waited = status;
  if (status != RDMA40G_SUCCESS) {
    HwlDebugPrint(kTraceCommand, "poll_for_cqp_op_done returned error 0x%x \n", status);
    return InitializationFailed();
  }
  if (completion != nullptr) *completion = info;
  return HWL_SUCCESS;
}

// A slot of a table the device has not got answers as a refused operation.
template <typename Operation, typename... Arguments>
rdma40g_status Run(Operation operation, Arguments... arguments) {
  return operation != nullptr ? operation(arguments...) : RDMA40G_ERR_BAD_PTR;
}

// Whether a queue whose command was answered with `waited` may be the
// engine's: only a completion that refused it says it is not.
bool EngineMayHold(rdma40g_status waited) { return waited != RDMA40G_SUCCESS && waited != RDMA40G_ERR_CQP_COMPL_ERROR; }

void FreeQpMemory(lan40g_hw* hw, rdma40g_qp* qp) {
  FreeDma(hw, qp->qp_uk.shadow_area, qp->shadow_area_pa, kQpShadowBytes);
  FreeDma(hw, qp->hw_host_ctx, qp->hw_host_ctx_pa, kQpContextBytes);
  FreeDma(hw, reinterpret_cast<HWL_DEVICE_ADDRESS>(qp->caller_buffer), qp->q2_pa, kQpSecondBufferBytes);
  FreeDma(hw, qp->qp_uk.sq_base, qp->sq_pa, kQpWqes * kQpWqeBytes);
  FreeDma(hw, qp->qp_uk.rq_base, qp->rq_pa, kQpWqes * kQpWqeBytes);
  Free(qp->qp_uk.sq_wrtrk_array);
  Free(qp->qp_uk.rq_wrid_array);
  *qp = {};
}

void FreeCqMemory(lan40g_hw* hw, rdma40g_cq* cq) {
  FreeDma(hw, cq->cq_uk.cq_base, cq->cq_pa, kCqEntries * kCqEntryBytes);
  FreeDma(hw, cq->cq_uk.shadow_area, cq->shadow_area_pa, kShadowAreaBytes);
  *cq = {};
}

// The IP table's steps on a device whose control path is up.
HWL_STATUS AllocateIpEntry(rdma40g_device* device, std::uint8_t* index) {
  rdma40g_ccq_cqe_info completion{};
  const HWL_STATUS status = Await(device, Run(device->cqp_misc_ops->alloc_local_mac_ipaddr_entry, device->cqp, 0, 1),
                                  "alloc_local_mac_ipaddr_entry returned error 0x%x \n",
                                  RDMA40G_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY, &completion);
  if (status != HWL_SUCCESS) return status;
  // The engine's answer names the entry: one past the table is no entry of it.
  const std::uint8_t allocated = static_cast<std::uint8_t>(completion.op_ret_val & 0xFF);
  if (allocated >= HWL_RDMA_IP_ENTRIES) {
    HwlDebugPrint(kTraceCommand, "alloc_local_mac_ipaddr_entry returned error 0x%x \n", allocated);
    return InitializationFailed();
  }
  *index = allocated;
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlLan40gManagePeArpTable(HwlAdapter* adapter, const std::uint8_t* mac, std::uint16_t arp_index) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (mac == nullptr) {
    return Await(device, Run(device->cqp_misc_ops->delete_arp_cache_entry, device->cqp, 0, arp_index, 1),
                 "delete_arp_cache_entry returned error 0x%x \n", RDMA40G_CQP_OP_MANAGE_ARP);
  }
  rdma40g_add_arp_entry_info info{};
  info.mac_addr = mac;
  info.ip_addr = 0xFFFFFFFF;
  info.arp_index = arp_index;
  info.permanent = 1;
  return Await(device, Run(device->cqp_misc_ops->add_arp_cache_entry, device->cqp, &info, 0, 1),
               "add_arp_cache_entry returned error 0x%x \n", RDMA40G_CQP_OP_MANAGE_ARP);
}

HWL_STATUS _HwlLan40gAllocatePeIpTableEntry(HwlAdapter* adapter, std::uint8_t* index) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (index == nullptr) return HWL_INVALID_PARAMETER;
  return AllocateIpEntry(device, index);
}

HWL_STATUS _HwlLan40gManagePeIpTable(HwlAdapter* adapter, const std::uint8_t* mac, std::uint32_t ipv4,
                                     std::uint32_t ipv6_0, std::uint32_t ipv6_1, std::uint32_t ipv6_2,
                                     std::uint32_t ipv6_3, std::uint8_t action, std::uint8_t* index) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (index == nullptr) return HWL_INVALID_PARAMETER;
  switch (action) {
    case HWL_RDMA_IP_ALLOCATE:
      return AllocateIpEntry(device, index);
    case HWL_RDMA_IP_ADD: {
      const bool has_ipv6 = (ipv6_0 != 0 || ipv6_1 != 0) && (ipv6_2 != 0 || ipv6_3 != 0);
      if (mac == nullptr || (ipv4 == 0 && !has_ipv6)) return HWL_INVALID_PARAMETER;
      std::uint8_t entry = 0;
      status = AllocateIpEntry(device, &entry);
      if (status != HWL_SUCCESS) return status;
      rdma40g_local_mac_ip_info info{};
      // The engine takes the IPv6 address's halves swapped.
      info.ip_addr[0] = ipv6_2;
      info.ip_addr[1] = ipv6_3;
      info.ip_addr[2] = ipv6_0;
      info.ip_addr[3] = ipv6_1;
      info.ipv4_addr = ipv4;
      info.ipv4_valid = ipv4 != 0 ? 1 : 0;
      info.ipv6_valid = has_ipv6 ? 1 : 0;
      info.mac_addr = mac;
      info.entry_idx = entry;
      status = Await(device, Run(device->cqp_misc_ops->add_local_mac_ipaddr_entry, device->cqp, &info, 0, 1),
                     "add_local_mac_ipaddr_entry returned error 0x%x \n", RDMA40G_CQP_OP_MANAGE_LOC_MAC_IP_TABLE);
      if (status == HWL_SUCCESS) {
        *index = entry;
      } else {
        // The entry allocated for it goes back: the table is small, and no
        // record names it.
        (void)Await(device, Run(device->cqp_misc_ops->delete_local_mac_ipaddr_entry, device->cqp, 0, entry, 1),
                    "delete_local_ipaddr_entry returned error 0x%x \n", RDMA40G_CQP_OP_MANAGE_LOC_MAC_IP_TABLE);
      }
      return status;
    }
    case HWL_RDMA_IP_DELETE:
      if (*index >= HWL_RDMA_IP_ENTRIES) return HWL_INVALID_PARAMETER;
      return Await(device, Run(device->cqp_misc_ops->delete_local_mac_ipaddr_entry, device->cqp, 0, *index, 1),
                   "delete_local_ipaddr_entry returned error 0x%x \n", RDMA40G_CQP_OP_MANAGE_LOC_MAC_IP_TABLE);
    default:
      return HWL_INVALID_PARAMETER;
  }
}

HWL_STATUS _HwlLan40gCreateProtectionDomain(HwlAdapter* adapter, std::uint32_t pd_id, HwlRdmaProtectionDomain* pd) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (pd == nullptr) return HWL_INVALID_PARAMETER;
  const rdma40g_status initialised = Run(device->pd_ops->pd_init, device, MakePd(pd), pd_id);
  if (initialised != RDMA40G_SUCCESS) {
    HwlDebugPrint(kTraceCommand, "iwarp_pd_init returned error 0x%x \n", initialised);
    return InitializationFailed();
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gManageAcceleratedPortBitVectorTable(HwlAdapter* adapter, std::uint16_t port, std::uint8_t add) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  rdma40g_apbvt_info info{};
  info.port = port;
  info.add = add;
  return Await(device, Run(device->cqp_misc_ops->manage_apbvt_entry, device->cqp, &info, 0, 1),
               "manage_apbvt_entry returned error 0x%x \n", RDMA40G_CQP_OP_MANAGE_APBVT);
}

HWL_STATUS _HwlLan40gManageQuadHashTable(HwlAdapter* adapter, std::uint8_t type, std::uint32_t qp_id,
                                         std::uint32_t second_id, std::uint32_t local_ipv4, std::uint32_t remote_ipv4,
                                         std::uint16_t local_port, std::uint16_t remote_port, std::uint8_t add) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  rdma40g_qhash_info info{};
  info.manage = add == 1 ? 1 : 0;
  info.entry_type = type;
  info.ipv4_valid = 1;
  switch (type) {
    case 1:
      info.qp_num = qp_id;
      info.entry.connection.port_a = local_port;
      info.entry.connection.port_b = remote_port;
      info.entry.connection.addr1[0] = local_ipv4;
      info.entry.connection.addr2[0] = remote_ipv4;
      break;
    case 2:
    case 3:
      info.qp_num = qp_id;
      info.entry.listen.port = remote_port;
      info.entry.listen.addr[0] = remote_ipv4;
      break;
    case 4:
      info.qp_num = second_id;
      info.entry.mcast.addr[0] = remote_ipv4;
      break;
    default:
      return HWL_INVALID_PARAMETER;
  }
  return Await(device, Run(device->ah_mcast_ops->manage_quad_hash_table_entry, device->cqp, &info, 0, 1),
               "manage_quad_hash_table_entry returned error 0x%x \n", RDMA40G_CQP_OP_MANAGE_QUAD_HASH_TABLE_ENTRY);
}

HWL_STATUS _HwlLan40gInitializePeQueuePair(HwlAdapter* adapter, HwlRdmaProtectionDomain* pd,
                                           rdma40g_qp_host_ctx_info* context, std::uint32_t qp_id,
                                           HwlRdmaQueuePair* queue_pair) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (pd == nullptr || context == nullptr || queue_pair == nullptr) return HWL_INVALID_PARAMETER;
  lan40g_hw* hw = &Engine(adapter)->Hw;
  rdma40g_qp* qp = MakeQp(queue_pair);

  lan40g_dma_block shadow{};
  lan40g_dma_block host_context{};
  lan40g_dma_block second{};
  lan40g_dma_block send{};
  lan40g_dma_block receive{};
  auto* send_ids = static_cast<std::uint64_t*>(AllocateZeroed(kQpSendQuanta * sizeof(std::uint64_t)));
  auto* receive_ids = static_cast<std::uint64_t*>(AllocateZeroed(kQpWqes * sizeof(std::uint64_t)));
  if (send_ids == nullptr || receive_ids == nullptr || !AllocateDma(hw, &shadow, kQpShadowBytes, kQueueAlignment) ||
      !AllocateDma(hw, &host_context, kQpContextBytes, kQueueAlignment) ||
      !AllocateDma(hw, &second, kQpSecondBufferBytes, kQueueAlignment) ||
      !AllocateDma(hw, &send, kQpWqes * kQpWqeBytes, kQueueAlignment) ||
      !AllocateDma(hw, &receive, kQpWqes * kQpWqeBytes, kQueueAlignment)) {
    FreeDma(hw, &shadow);
    FreeDma(hw, &host_context);
    FreeDma(hw, &second);
    FreeDma(hw, &send);
    Free(send_ids);
    Free(receive_ids);
    return NotEnoughSpace();
  }
  rdma40g_qp_init_info info{};
  info.qp_uk_init_info.sq_base = send.va;
  info.qp_uk_init_info.rq_base = receive.va;
  info.qp_uk_init_info.shadow_area = shadow.va;
  info.qp_uk_init_info.sq_wrtrk_array = send_ids;
  info.qp_uk_init_info.rq_wrid_array = receive_ids;
  info.qp_uk_init_info.qp_id = qp_id;
  info.qp_uk_init_info.sq_size = kQpWqes;
  info.qp_uk_init_info.rq_size = kQpWqes;
  info.qp_uk_init_info.max_sq_frag_cnt = kQpFragments;
  info.qp_uk_init_info.max_rq_frag_cnt = kQpFragments;
  info.pd = Pd(pd);
  info.host_ctx = host_context.va;
  info.caller_buffer = reinterpret_cast<void*>(second.va);
  info.sq_pa = send.pa;
  info.rq_pa = receive.pa;
  info.host_ctx_pa = host_context.pa;
  info.q2_pa = second.pa;
  info.shadow_area_pa = shadow.pa;

  rdma40g_status operation = Run(device->qp_ops->qp_init, qp, &info);
  const char* failure = "iwarp_qp_init returned error 0x%x \n";
  if (operation == RDMA40G_SUCCESS) {
    operation = Run(device->qp_ops->qp_setctx, qp, host_context.va, context);
    failure = "iwarp_qp_setctx returned error 0x%x \n";
  }
  if (operation != RDMA40G_SUCCESS) {
    HwlDebugPrint(kTraceCommand, failure, operation);
    FreeDma(hw, &shadow);
    FreeDma(hw, &host_context);
    FreeDma(hw, &second);
    FreeDma(hw, &send);
    FreeDma(hw, &receive);
    Free(send_ids);
    Free(receive_ids);
    *qp = {};
    return InitializationFailed();
  }
  // Posted and waited for: a create left on the ring would hand every later
  // wait the completion before its own.
  rdma40g_qp_create_info create{};
  rdma40g_status waited = RDMA40G_SUCCESS;
  status = Await(device, Run(device->qp_ops->qp_create, qp, &create, 0, 1), "iwarp_qp_create returned error 0x%x \n",
                 RDMA40G_CQP_OP_CREATE_QP, nullptr, &waited);
  // A create the engine may have taken keeps its memory in the record, for
  // the destroy; otherwise no completion will name the QP, and its record goes.
  if (status != HWL_SUCCESS && !EngineMayHold(waited)) {
    rdma40g_device_remove_qp(device, qp);
    FreeQpMemory(hw, qp);
  }
  return status;
}

HWL_STATUS _HwlLan40gDestroyPeQueuePair(HwlAdapter* adapter, HwlRdmaQueuePair* queue_pair) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (queue_pair == nullptr) return HWL_INVALID_PARAMETER;
  rdma40g_qp* qp = Qp(queue_pair);
  status = Await(device, Run(device->qp_ops->qp_destroy, qp, 0, 0, 0, 1), "iwarp_qp_destroy returned error 0x%x \n",
                 RDMA40G_CQP_OP_DESTROY_QP);
  if (status == HWL_SUCCESS) FreeQpMemory(&Engine(adapter)->Hw, qp);
  return status;
}

HWL_STATUS _HwlLan40gInitializePeCompletionQueue(HwlAdapter* adapter, std::uint32_t cq_id,
                                                 HwlRdmaCompletionQueue* completion_queue) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (completion_queue == nullptr) return HWL_INVALID_PARAMETER;
  lan40g_hw* hw = &Engine(adapter)->Hw;
  rdma40g_cq* cq = MakeCq(completion_queue);

  lan40g_dma_block shadow{};
  lan40g_dma_block ring{};
  if (!AllocateDma(hw, &shadow, kShadowAreaBytes, kQueueAlignment) ||
      !AllocateDma(hw, &ring, kCqEntries * kCqEntryBytes, kQueueAlignment)) {
    FreeDma(hw, &shadow);
    return NotEnoughSpace();
  }
  rdma40g_cq_init_info info{};
  info.device = device;
  info.cq_pa = ring.pa;
  info.shadow_area_pa = shadow.pa;
  info.cq_uk_init_info.cq_base = ring.va;
  info.cq_uk_init_info.shadow_area = shadow.va;
  info.cq_uk_init_info.cq_size = kCqEntries;
  info.cq_uk_init_info.cq_id = cq_id;
  info.cq_uk_init_info.avoid_mem_cflct = 1;  // 64-byte entries

  const rdma40g_status initialised = Run(device->cq_ops->cq_init, cq, &info);
  if (initialised != RDMA40G_SUCCESS) {
    HwlDebugPrint(kTraceCommand, "iwarp_cq_init returned error 0x%x \n", initialised);
    FreeDma(hw, &shadow);
    FreeDma(hw, &ring);
    *cq = {};
    return InitializationFailed();
  }
  rdma40g_status waited = RDMA40G_SUCCESS;
  status = Await(device, Run(device->cq_ops->cq_create, cq, 0, 1, 1), "iwarp_cq_create returned error 0x%x \n",
                 RDMA40G_CQP_OP_CREATE_CQ, nullptr, &waited);
  if (status != HWL_SUCCESS && !EngineMayHold(waited)) {
    // No CEQ entry will name a CQ the engine refused, and its record goes.
    rdma40g_device_remove_cq(device, cq);
    FreeCqMemory(hw, cq);
  }
  return status;
}

HWL_STATUS _HwlLan40gDestroyPeCompletionQueue(HwlAdapter* adapter, HwlRdmaCompletionQueue* completion_queue) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_device* device = ControlPath(adapter, &status);
  if (device == nullptr) return status;
  if (completion_queue == nullptr) return HWL_INVALID_PARAMETER;
  rdma40g_cq* cq = Cq(completion_queue);
  status = Await(device, Run(device->cq_ops->cq_destroy, cq, 0, 1), "iwarp_cq_destroy returned error 0x%x \n",
                 RDMA40G_CQP_OP_DESTROY_CQ);
  if (status == HWL_SUCCESS) FreeCqMemory(&Engine(adapter)->Hw, cq);
  return status;
}

namespace {

// Gives back an STag whose region did not come about; whether the engine
// let it go.
bool DeallocateStag(rdma40g_device* device, std::uint32_t stag, std::uint16_t pd_id) {
  rdma40g_dealloc_stag_info info{};
  info.stag_idx = stag;
  info.pd_id = pd_id;
  info.mr = 1;
  return Await(device, Run(device->mr_ops->dealloc_stag, device, &info, 0, 1), "dealloc_stag returned error 0x%x \n",
               RDMA40G_CQP_OP_DEALLOC_STAG) == HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlLan40gRegisterPeSteeringTag(HwlAdapter* adapter, HwlRdmaProtectionDomain* pd, std::uint32_t stag,
                                           std::uint32_t length, std::uint32_t access_rights,
                                           HwlIwarpMemoryRegion* region) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (pd == nullptr || region == nullptr) return HWL_INVALID_PARAMETER;
  rdma40g_device* device = Device(context);
  if (!HasTables(device)) return InitializationFailed();
  const std::uint16_t pd_id = static_cast<std::uint16_t>(Pd(pd)->pd_id);

  rdma40g_alloc_stag_info allocation{};
  allocation.total_len_low = length;
  allocation.total_len_high = 0;
  allocation.stag_idx = stag;
  allocation.pd_id = pd_id;
  allocation.flag_53 = 1;
  allocation.flag_61 = 1;
  HWL_STATUS status = Await(device, Run(device->mr_ops->alloc_stag, device, &allocation, 0, 1),
                            "alloc_stag returned error 0x%x \n", RDMA40G_CQP_OP_ALLOC_STAG);
  if (status != HWL_SUCCESS) return status;

  lan40g_dma_block buffer{};
  if (!AllocateDma(&context->Hw, &buffer, length, kStagAlignment)) {
    (void)DeallocateStag(device, stag, pd_id);  // traced; nothing of the caller's is at stake
    return NotEnoughSpace();
  }
  rdma40g_mr_reg_non_shared_info registration{};
  registration.reg_addr_pa = buffer.pa;
  registration.va = buffer.va;
  registration.total_len = length;
  registration.stag_idx = stag;
  registration.access_rights = static_cast<std::uint16_t>(access_rights);
  registration.pd_id = pd_id;
  registration.flag_61 = 1;
  status = Await(device, Run(device->mr_ops->mr_reg_non_shared, device, &registration, 0, 1),
                 "mr_reg_non_shared returned error 0x%x \n", RDMA40G_CQP_OP_REG_MR);
  *region = {};
  region->ProtectionDomain = pd;
  region->Stag = stag;
  region->AccessRights = access_rights;
  if (status != HWL_SUCCESS) {
    // The allocated STag goes back; a buffer the engine may still map stays
    // in the record, for _HwlLan40gFreePeSteeringTag.
    if (DeallocateStag(device, stag, pd_id)) {
      FreeDma(&context->Hw, &buffer);
      *region = {};
      return status;
    }
  }
  region->Buffer = buffer.va;
  region->PhysicalAddress = buffer.pa;
  region->Length = length;
  return status;
}

HWL_STATUS _HwlLan40gFreePeSteeringTag(HwlAdapter* adapter, HwlIwarpMemoryRegion* region) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  Lan40gAdapterContext* context = Engine(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (region == nullptr || region->ProtectionDomain == nullptr) return HWL_INVALID_PARAMETER;
  rdma40g_device* device = Device(context);
  if (!HasTables(device)) return InitializationFailed();
  // The engine keeps an STag it would not give back, and with it the
  // buffer: both stay.
  if (!DeallocateStag(device, region->Stag, static_cast<std::uint16_t>(Pd(region->ProtectionDomain)->pd_id))) {
    return InitializationFailed();
  }
  FreeDma(&context->Hw, region->Buffer, region->PhysicalAddress, region->Length);
  *region = {};
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gInitTcpOffloadDefaults(rdma40g_tcp_offload_info* tcp) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (tcp == nullptr) return HWL_INVALID_PARAMETER;
  *tcp = {};
  tcp->t1 = 1;
  tcp->t2 = 1;
  tcp->t7 = 1;
  tcp->t10 = 255;
  tcp->d4 = 1482;
  tcp->v[3] = 1482;
  tcp->v[5] = 1482;
  tcp->v[11] = 1482;
  tcp->d6 = 1482;
  tcp->v[9] = 50;
  tcp->t21 = 50;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gInitIwarpOptionDefaults(rdma40g_iwarp_offload_info* iwarp) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (iwarp == nullptr) return HWL_INVALID_PARAMETER;
  *iwarp = {};
  iwarp->b[2] = 4;
  for (std::uint32_t b = 4; b <= 10; ++b) iwarp->b[b] = 1;
  iwarp->b[13] = 1;
  iwarp->b[15] = 1;
  return HWL_SUCCESS;
}

namespace {

// The records a connection's set-up borrows: the QP-context request and
// the option records it built for a request that gave none.
struct ConnectionScratch {
  rdma40g_qp_host_ctx_info* context = nullptr;
  rdma40g_tcp_offload_info* own_tcp = nullptr;
  rdma40g_iwarp_offload_info* own_iwarp = nullptr;
  ~ConnectionScratch() {
    Free(context);
    Free(own_tcp);
    Free(own_iwarp);
  }
};

HWL_STATUS StepFailed(const char* text, HWL_STATUS status) {
  HwlDebugPrint(kTraceStep, "%s", text);
  return status;
}

bool HasMac(const HwlIwarpResources& resources) {
  for (const std::uint8_t byte : resources.LocalMac) {
    if (byte != 0) return true;
  }
  return false;
}

}  // namespace

HWL_STATUS _HwlLan40gInitializeIwarpResources(HwlAdapter* adapter, const HwlIwarpResourceRequest* request,
                                              HwlIwarpResources* resources) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (Engine(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (request == nullptr || resources == nullptr || request->LocalMac == nullptr) return HWL_INVALID_PARAMETER;
  // What the release reads is made before any step: a failed set-up leaves
  // a record it can take apart.
  *resources = {};
  (void)MakePd(&resources->ProtectionDomain);
  (void)MakeQp(&resources->QueuePair);
  (void)MakeCq(&resources->CompletionQueue);

  ConnectionScratch scratch;
  scratch.context = static_cast<rdma40g_qp_host_ctx_info*>(AllocateZeroed(sizeof(rdma40g_qp_host_ctx_info)));
  if (scratch.context == nullptr) return NotEnoughSpace();
  rdma40g_tcp_offload_info* tcp = request->TcpOptions;
  if (tcp == nullptr) {
    scratch.own_tcp = static_cast<rdma40g_tcp_offload_info*>(AllocateZeroed(sizeof(rdma40g_tcp_offload_info)));
    if (scratch.own_tcp == nullptr) return NotEnoughSpace();
    tcp = scratch.own_tcp;
    (void)_HwlLan40gInitTcpOffloadDefaults(tcp);
  }
  rdma40g_iwarp_offload_info* iwarp = request->IwarpOptions;
  if (iwarp == nullptr) {
    scratch.own_iwarp = static_cast<rdma40g_iwarp_offload_info*>(AllocateZeroed(sizeof(rdma40g_iwarp_offload_info)));
    if (scratch.own_iwarp == nullptr) return NotEnoughSpace();
    iwarp = scratch.own_iwarp;
    (void)_HwlLan40gInitIwarpOptionDefaults(iwarp);
  }

  HWL_STATUS status = _HwlLan40gManagePeArpTable(adapter, request->LocalMac, request->ArpIndex);
  if (status != HWL_SUCCESS) return StepFailed("Failed to initialize ARP Table entry\n", status);
  resources->ArpIndex = request->ArpIndex;
  std::memcpy(resources->LocalMac, request->LocalMac, sizeof(resources->LocalMac));

  std::uint8_t ip_index = 0;
  status =
      _HwlLan40gManagePeIpTable(adapter, request->LocalMac, request->LocalIpv4, 0, 0, 0, 0, HWL_RDMA_IP_ADD, &ip_index);
  if (status != HWL_SUCCESS) {
    resources->IpIndex = 0;
    return StepFailed("Failed to initialize IP Table entry\n", status);
  }
  resources->IpIndex = ip_index;
  resources->LocalIpv4 = request->LocalIpv4;

  status = _HwlLan40gManageAcceleratedPortBitVectorTable(adapter, request->LocalPort, 1);
  if (status != HWL_SUCCESS) return StepFailed("Failed to initialize APBVT entry\n", status);
  resources->LocalPort = request->LocalPort;

  status = _HwlLan40gCreateProtectionDomain(adapter, request->PdId, &resources->ProtectionDomain);
  if (status != HWL_SUCCESS) {
    (void)MakePd(&resources->ProtectionDomain);
    return StepFailed("Failed to initialize Protection Domain\n", status);
  }

  status = _HwlLan40gInitializePeCompletionQueue(adapter, request->CqId, &resources->CompletionQueue);
  if (status != HWL_SUCCESS) return StepFailed("Failed to initialize Completion Queue\n", status);

  // The remote side comes from the request: the resources get it only with
  // the quad-hash entry below.
  tcp->u0 = resources->LocalPort;
  tcp->u1 = request->RemotePort;
  tcp->d3 = request->RemoteIpv4;
  tcp->u3 = resources->ArpIndex;
  tcp->t16 = 0;
  for (const std::uint32_t v : {2, 4, 6, 7, 12, 13}) tcp->v[v] = 0;
  iwarp->w2 = static_cast<std::uint16_t>(Pd(&resources->ProtectionDomain)->pd_id);
  rdma40g_qp_host_ctx_info* context = scratch.context;
  // The engine's completions name the QP by its record.
  context->qp_compl_ctx = reinterpret_cast<std::uintptr_t>(Qp(&resources->QueuePair));
  context->tcp_info = tcp;
  context->iwarp_info = iwarp;
  context->h1 = static_cast<std::uint16_t>(request->CqId);
  context->h2 = static_cast<std::uint16_t>(request->CqId);
  context->h3 = 0;
  context->h4 = 0;
  context->tcp_info_valid = 1;
  context->iwarp_info_valid = 1;
  status = _HwlLan40gInitializePeQueuePair(adapter, &resources->ProtectionDomain, context, request->QpId,
                                           &resources->QueuePair);
  if (status != HWL_SUCCESS) return StepFailed("Failed to initialize Queue Pair\n", status);

  status = _HwlLan40gManageQuadHashTable(adapter, HWL_RDMA_QUAD_HASH_CONNECTION, request->QpId, 0, request->LocalIpv4,
                                         request->RemoteIpv4, request->LocalPort, request->RemotePort, 1);
  if (status != HWL_SUCCESS) return StepFailed("Failed to initialize Quad Hash entry\n", status);
  resources->RemoteIpv4 = request->RemoteIpv4;
  resources->RemotePort = request->RemotePort;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gFreeIwarpResources(HwlAdapter* adapter, HwlIwarpResources* resources) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (Engine(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (resources == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = HWL_SUCCESS;
  rdma40g_qp* qp = Qp(&resources->QueuePair);
  if (resources->RemoteIpv4 != 0) {
    status =
        _HwlLan40gManageQuadHashTable(adapter, HWL_RDMA_QUAD_HASH_CONNECTION, qp->qp_uk.qp_id, 0, resources->LocalIpv4,
                                      resources->RemoteIpv4, resources->LocalPort, resources->RemotePort, 0);
    if (status != HWL_SUCCESS) return StepFailed("Failed to free Quad Hash entry\n", status);
    resources->RemoteIpv4 = 0;
    resources->RemotePort = 0;
  }
  if (qp->qp_uk.sq_base != 0) {
    status = _HwlLan40gDestroyPeQueuePair(adapter, &resources->QueuePair);
    if (status != HWL_SUCCESS) return StepFailed("Failed to free Queue Pair\n", status);
  }
  if (Cq(&resources->CompletionQueue)->cq_uk.cq_base != 0) {
    status = _HwlLan40gDestroyPeCompletionQueue(adapter, &resources->CompletionQueue);
    if (status != HWL_SUCCESS) return StepFailed("Failed to free Completion Queue\n", status);
  }
  if (resources->LocalPort != 0) {
    status = _HwlLan40gManageAcceleratedPortBitVectorTable(adapter, resources->LocalPort, 0);
    if (status != HWL_SUCCESS) return StepFailed("Failed to delete APBVT entry\n", status);
    resources->LocalPort = 0;
  }
  if (resources->LocalIpv4 != 0) {
    std::uint8_t index = resources->IpIndex;
    status = _HwlLan40gManagePeIpTable(adapter, nullptr, 0, 0, 0, 0, 0, HWL_RDMA_IP_DELETE, &index);
    if (status != HWL_SUCCESS) return StepFailed("Failed to delete IP Table entry\n", status);
    resources->LocalIpv4 = 0;
    resources->IpIndex = 0;
  }
  // A record whose ARP entry is gone (or never came) names none: entry 0 may
  // be another connection's.
  if (!HasMac(*resources)) return HWL_SUCCESS;
  status = _HwlLan40gManagePeArpTable(adapter, nullptr, resources->ArpIndex);
  if (status != HWL_SUCCESS) return StepFailed("Failed to delete ARP Table entry\n", status);
  std::memset(resources->LocalMac, 0, sizeof(resources->LocalMac));
  resources->ArpIndex = 0;
  return HWL_SUCCESS;
}

// ---- work requests and completions ----

namespace {

HWL_STATUS FeatureNotEnabled() { return HwlStatus(kHwlFeatureNotEnabledInHw); }

// The connection's QP and CQ, for a post of `region`: "Feature not enabled
// in HW" without a QP ring, a CQ ring or the region's protection domain,
// "Protection Domain Mismatch" for a region of another domain, "Resource is
// unavailable" while the CQ has no room for one more completion.
HWL_STATUS CheckPost(HwlIwarpMemoryRegion* region, HwlIwarpResources* resources) {
  if (region == nullptr || resources == nullptr) return HWL_INVALID_PARAMETER;
  const rdma40g_qp* qp = Qp(&resources->QueuePair);
  const rdma40g_cq* cq = Cq(&resources->CompletionQueue);
  if (qp->qp_uk.sq_base == 0 || qp->qp_uk.ops == nullptr || cq->cq_uk.cq_base == 0 ||
      region->ProtectionDomain == nullptr) {
    return FeatureNotEnabled();
  }
  if (Pd(region->ProtectionDomain)->pd_id != Pd(&resources->ProtectionDomain)->pd_id) {
    return HwlStatus(kHwlProtectionDomainMismatch);
  }
  // The engine writes a completion whether or not the CQ has room, over
  // the oldest unread one: a post it could not hold is refused until a
  // poll makes room.
  if (cq->completions_due >= cq->cq_uk.cq_size) return HwlStatus(kHwlResourceIsUnavailable);
  return HWL_SUCCESS;
}

// The whole region as one fragment, in a block of its own.
rdma40g_sge* RegionFragment(const HwlIwarpMemoryRegion* region) {
  auto* fragment = static_cast<rdma40g_sge*>(AllocateZeroed(sizeof(rdma40g_sge)));
  if (fragment == nullptr) return nullptr;
  fragment->tag_off = 0;
  fragment->len = region->Length;
  fragment->stag = region->Stag;
  return fragment;
}

// A verbs operation's refusal: traced, and nothing was posted. A post
// taken is owed a completion on the connection's CQ.
HWL_STATUS Posted(rdma40g_status posted, const char* failure, HwlIwarpResources* resources) {
  if (posted == RDMA40G_SUCCESS) {
    ++Cq(&resources->CompletionQueue)->completions_due;
    return HWL_SUCCESS;
  }
  HwlDebugPrint(kTraceCommand, failure, posted);
  return InitializationFailed();
}

}  // namespace

HWL_STATUS _HwlLan40gPostWorkRequestToIwarpSendQueue(HwlIwarpMemoryRegion* region, HwlIwarpResources* resources,
                                                     std::uint64_t work_request_id) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  const HWL_STATUS status = CheckPost(region, resources);
  if (status != HWL_SUCCESS) return status;
  rdma40g_sge* fragment = RegionFragment(region);
  if (fragment == nullptr) return NotEnoughSpace();
  rdma40g_post_sq_info info{};
  info.wr_id = work_request_id;
  info.op_type = RDMA40G_OP_SEND;
  info.signaled = 1;
  info.read_fence = 0;
  info.local_fence = 0;
  info.op.send.sg_list = fragment;
  info.op.send.num_sges = 1;
  rdma40g_qp_uk* qp = &Qp(&resources->QueuePair)->qp_uk;
  const rdma40g_status posted = Run(qp->ops->send, qp, &info, 0, 1);
  Free(fragment);
  return Posted(posted, "iw_send returned error 0x%x \n", resources);
}

HWL_STATUS _HwlLan40gPostWorkRequestToIwarpReceiveQueue(HwlIwarpMemoryRegion* region, HwlIwarpResources* resources,
                                                        std::uint64_t work_request_id) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  const HWL_STATUS status = CheckPost(region, resources);
  if (status != HWL_SUCCESS) return status;
  rdma40g_sge* fragment = RegionFragment(region);
  if (fragment == nullptr) return NotEnoughSpace();
  rdma40g_post_rq_info info{};
  info.wr_id = work_request_id;
  info.sg_list = fragment;
  info.num_sges = 1;
  rdma40g_qp_uk* qp = &Qp(&resources->QueuePair)->qp_uk;
  const rdma40g_status posted = Run(qp->ops->post_receive, qp, &info);
  Free(fragment);
  return Posted(posted, "iw_post_receive returned error 0x%x \n", resources);
}

HWL_STATUS _HwlLan40gGetWorkQueueCompletion(HwlIwarpResources* resources, HwlIwarpCompletion* completion) {
  HwlDebugPrint(kTraceEntry, "Entering %s\n", __func__);
  if (resources == nullptr || completion == nullptr) return HWL_INVALID_PARAMETER;
  rdma40g_cq* record = Cq(&resources->CompletionQueue);
  rdma40g_cq_uk* cq = &record->cq_uk;
  if (cq->cq_base == 0 || cq->ops == nullptr) return FeatureNotEnabled();
  rdma40g_cq_poll_info info{};
  rdma40g_status polled = RDMA40G_ERR_QUEUE_EMPTY;
  // An entry naming nothing outstanding (a completion an error's run
  // already reported, one of a QP cleaned away) is dropped and the poll
  // goes on past it: an answer of "nothing" means the CQ is empty. Each
  // entry dropped moves the head, so the ring bounds the walk.
  for (std::uint32_t entries = 0; entries <= cq->size; ++entries) {
    const std::uint32_t head = cq->head;
    polled = Run(cq->ops->cq_poll_completion, cq, &info, 1);
    // An entry taken off the ring, reported or dropped, is room for the
    // next post; one an error's run still stands on took none.
    const bool taken = cq->head != head;
    if (taken && record->completions_due != 0) --record->completions_due;
    if (polled != RDMA40G_ERR_INVALID_COMPLETION_CONTEXT || !taken) break;
    HwlDebugPrint(kTraceCommand, "iw_cq_poll_completion returned error 0x%x \n", polled);
  }
  if (polled != RDMA40G_SUCCESS) {
    // An empty CQ among others: the caller's record stays as it was.
    HwlDebugPrint(kTraceCommand, "iw_cq_poll_completion returned error 0x%x \n", polled);
    return InitializationFailed();
  }
  completion->WorkRequestId = info.wr_id;
  // The QP's verbs part leads its record, which leads the caller's.
  completion->QueuePair = reinterpret_cast<HwlRdmaQueuePair*>(info.qp_handle);
  completion->BytesTransferred = info.bytes_xfered;
  completion->CompletionByte = info.byte_b;
  completion->InvalidatedStag = info.inv_stag;
  completion->ErrorStatus = info.error;
  completion->MajorError = info.major_err;
  completion->MinorError = info.minor_err;
  completion->OperationType = info.op_type;
  completion->StagInvalidated = info.stag_invalid_set;
  completion->CompletionFlag = info.flag_f;
  completion->Error = info.error_flag;
  completion->SharedReceiveQueue = info.is_srq;
  return HWL_SUCCESS;
}
