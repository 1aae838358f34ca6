// The RDMA protocol engine on an open adapter: its bring-up (shared-code
// device, VSI enables and loopback, control queue pair, host memory cache
// objects and page-list pool, control CQ, CEQ 0, AEQ), each step on its
// own, the destroys and the teardown. The control path is reached only
// through the device's operation tables.
#include "lan40g_iwarp.h"

#include <cstring>

#include "hwl_status.h"
#include "lan40g_osdep.h"
#include "rdma40g_cqp.h"
#include "rdma40g_device.h"
#include "rdma40g_hmc.h"
#include "rdma40g_queues.h"

namespace {

constexpr HWL_DEBUG_MASK kTraceEntry = 0x10000;
constexpr HWL_DEBUG_MASK kTraceStep = 0x2000200;  // bring-up and teardown steps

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

  if (device->cqp != nullptr && HasTables(device)) {
    if (!CqpRunning(device)) ForgetQueues(context);
    if (rdma40g_cq* ccq = device->ccq; ccq != nullptr) {
      if (device->aeq != nullptr && DestroyAeq(context) != HWL_SUCCESS) {
        HwlDebugPrint(kTraceStep, "Failed to deinitialize PE: Failed to destroy AEQ\n");
        return HwlStatus(kHwlFailedToDisableTheQueue);
      }
      if (device->ceq[kControlCeq] != nullptr && DestroyCeq(context) != HWL_SUCCESS) {
        HwlDebugPrint(kTraceStep, "Failed to deinitialize PE: Failed to destroy CCEQ\n");
        return HwlStatus(kHwlFailedToDisableTheQueue);
      }
      if (device->ccq_ops->ccq_destroy(ccq, 0, 1) != RDMA40G_SUCCESS) {
        HwlDebugPrint(kTraceStep, "Failed to deinitialize PE: Failed to destroy CCQ\n");
        return HwlStatus(kHwlFailedToDisableTheQueue);
      }
      device->ccq = nullptr;
      FreeCcq(hw, ccq);
    }
    rdma40g_cqp* cqp = device->cqp;
    if (device->cqp_ops->cqp_destroy(cqp) != RDMA40G_SUCCESS) {
      HwlDebugPrint(kTraceStep, "Failed to deinitialize PE: Failed to destroy CQP\n");
      return HwlStatus(kHwlFailedToDisableTheQueue);
    }
    device->cqp = nullptr;
    FreeCqp(hw, cqp);
  }
  if (_HwlLan40gFreeHmcForProtocolEngine(adapter) != HWL_SUCCESS) {
    HwlDebugPrint(kTraceStep, "Failed to free HMC structure\n");
  }
  const HWL_STATUS status = _HwlLan40gFreeProtocolEngineSharedCodeDevice(adapter);
  if (status != HWL_SUCCESS) HwlDebugPrint(kTraceStep, "Failed to destroy Shared Code device structure\n");
  return status;
}

void _HwlLan40gReleaseProtocolEngine(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return;
  rdma40g_device* device = Device(context);
  if (device->cqp != nullptr) {
    (void)_HwlLan40gDestroyPeControlQueuePair(adapter);  // its failures are traced; what the engine holds stays
  } else if (device->hmc_info != nullptr || device->fpm_query_buf != 0 || device->fpm_commit_buf != 0) {
    (void)_HwlLan40gFreeProtocolEngineSharedCodeDevice(adapter);  // always 0 with a context
  }
}
