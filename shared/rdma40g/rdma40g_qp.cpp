#include "rdma40g_qp.h"

namespace {

// QP commands, by byte offset.
constexpr std::uint32_t kQpModify = 8;
constexpr std::uint32_t kQpFlushEvent = 8;
constexpr std::uint32_t kQpHostContext = 16;
constexpr std::uint32_t kQpFlushCodes = 16;
constexpr std::uint32_t kQpShadowArea = 40;
constexpr unsigned kQpIdBits = 18;

// SRQ commands, by byte offset.
constexpr std::uint32_t kSrqSizes = 0;
constexpr std::uint32_t kSrqS2 = 8;
constexpr std::uint32_t kSrqPd = 16;
constexpr std::uint32_t kSrqRing = 32;
constexpr std::uint32_t kSrqS1 = 40;
constexpr std::uint32_t kSrqPbl = 48;
constexpr std::uint32_t kSrqS3 = 56;
constexpr unsigned kSrqLimitShift = 32;
constexpr unsigned kSrqLimitBits = 12;

constexpr std::uint32_t kVfWqeAllocStride = 16;

std::uint8_t Bit(std::uint8_t flag) { return flag != 0 ? 1 : 0; }

// A doorbell: the register window base + the PF's offset, or the VF's
// base + `vf_stride` × the VF index; 0 without a base.
HWL_DEVICE_ADDRESS Doorbell(const rdma40g_device* device, std::uint32_t pf, std::uint32_t vf_base,
                            std::uint32_t vf_stride) {
  const HWL_DEVICE_ADDRESS base = device->hw != nullptr ? device->hw->hw_addr : 0;
  if (base == 0) return 0;
  return base + (device->is_pf != 0 ? pf : vf_base + vf_stride * std::uint32_t{device->vf_index});
}

bool PdValid(const rdma40g_pd* pd) {
  return pd != nullptr && pd->signature == RDMA40G_PD_SIGNATURE && rdma40g_device_valid(pd->device);
}

// Records fit for a command: the CQP that takes it, else none.
rdma40g_cqp* CqCqp(const rdma40g_cq* cq) {
  if (cq == nullptr || cq->cq_uk.signature != RDMA40G_CQ_SIGNATURE) return nullptr;
  return rdma40g_device_cqp(cq->device);
}
rdma40g_cqp* QpCqp(const rdma40g_qp* qp) {
  if (qp == nullptr || qp->qp_uk.signature != RDMA40G_QP_SIGNATURE || qp->qp_uk.sq_base == 0 || !PdValid(qp->pd)) {
    return nullptr;
  }
  return rdma40g_device_cqp(qp->pd->device);
}
rdma40g_cqp* SrqCqp(const rdma40g_srq* srq) {
  if (srq == nullptr || srq->srq_uk.signature != RDMA40G_SRQ_SIGNATURE || srq->srq_uk.srq_base == 0 ||
      !PdValid(srq->pd)) {
    return nullptr;
  }
  return rdma40g_device_cqp(srq->pd->device);
}

// The page-list count of the device's own RDMA cache, whether or not it is a PF.
std::uint32_t RdmaCachePbleCount(const rdma40g_device* device) {
  const lan40g_hmc_info* info = device->hmc_info;
  if (info == nullptr || info->hmc_obj == nullptr) return 0;
  return info->hmc_obj[RDMA40G_HMC_PBLE_OBJECT].cnt;
}

// The quadwords every QP command but flush carries: the host context and
// the shadow area.
void WriteQpAddresses(const rdma40g_cqp_wqe& wqe, const rdma40g_qp* qp) {
  rdma40g_write_qword(wqe.address, kQpHostContext, qp->hw_host_ctx_pa);
  rdma40g_write_qword(wqe.address, kQpShadowArea, qp->shadow_area_pa);
}

std::uint64_t QpId(std::uint32_t qp_id) { return rdma40g_field(qp_id, 0, 32); }

}  // namespace

// ---- CQ ----

rdma40g_status rdma40g_cq_init(rdma40g_cq* cq, rdma40g_cq_init_info* info) {
  if (cq == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_init: bad cq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_device* device = info->device;
  if (!rdma40g_device_valid(device)) {
    RDMA40G_DIAG("%s: rdma40g_cq_init: bad info->dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->virtual_map != 0 && info->first_pm_pbl_idx >= rdma40g_pble_count(device)) {
    RDMA40G_DIAG("%s: rdma40g_cq_init: Invalid first_pm_pbl_idx 0x%x\n", info->first_pm_pbl_idx);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  cq->cq_pa = info->cq_pa;
  cq->shadow_area_pa = info->shadow_area_pa;
  cq->device = device;
  cq->ceq_id = info->ceq_id;
  info->cq_uk_init_info.cqe_alloc_reg = Doorbell(device, RDMA40G_CQARM, RDMA40G_VF_CQARM, 4);
  const rdma40g_status status = rdma40g_cq_uk_init(&cq->cq_uk, &info->cq_uk_init_info);
  if (status != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_cq_init: rdma40g_cq_uk_init failed status x%x\n", status);
    return status;
  }
  cq->virtual_map = info->virtual_map;
  cq->pbl_chunk_size = info->pbl_chunk_size;
  cq->ceqe_mask = info->ceqe_mask;
  cq->shadow_read_threshold = info->shadow_read_threshold;
  cq->ceq_id_valid = info->ceq_id_valid;
  cq->flag60 = info->flag60;
  cq->byte56 = info->byte56;
  cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
  cq->cq_type = RDMA40G_CQ_TYPE_IO;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_cq_create(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t check_overflow,
                                 std::uint8_t post) {
  rdma40g_cqp* cqp = CqCqp(cq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_create: bad cq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (cq->cq_uk.cq_id > RDMA40G_MAX_CQ_ID) {
    RDMA40G_DIAG("%s: rdma40g_cq_create: invalid cq_id 0x%x\n", cq->cq_uk.cq_id);
    return RDMA40G_ERR_INVALID_CQ_ID;
  }
  if (cq->ceq_id > RDMA40G_MAX_CEQ_ID) {
    RDMA40G_DIAG("%s: rdma40g_cq_create: invalid ceq_id 0x%x\n", cq->ceq_id);
    return RDMA40G_ERR_INVALID_CEQ_ID;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_cq_create: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  // Kept for a later modify that leaves the overflow check as it is.
  cq->check_overflow = check_overflow;
  // From now on a CEQ entry may name it.
  rdma40g_device_add_cq(cq->device, cq);
  const rdma40g_cq_wqe_layout layout{.threshold_ring_byte56 = true,
                                     .first_pm_pbl_idx = true,
                                     .virtual_map_bits = true,
                                     .check_overflow = true,
                                     .resize = false};
  return rdma40g_cq_command(cqp, wqe, cq, RDMA40G_CQP_OP_CREATE_CQ, rdma40g_cq_fields(cq, cq->check_overflow), layout,
                            post);
}

rdma40g_status rdma40g_cq_destroy(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = CqCqp(cq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_destroy: bad cq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_cq_destroy: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_device_remove_cq(cq->device, cq);
  const rdma40g_cq_wqe_layout layout{.threshold_ring_byte56 = false,
                                     .first_pm_pbl_idx = true,
                                     .virtual_map_bits = true,
                                     .check_overflow = false,
                                     .resize = false};
  return rdma40g_cq_command(cqp, wqe, cq, RDMA40G_CQP_OP_DESTROY_CQ, rdma40g_cq_fields(cq, cq->check_overflow), layout,
                            post);
}

rdma40g_status rdma40g_cq_modify(rdma40g_cq* cq, rdma40g_cq_modify_info* info, std::uint64_t scratch,
                                 std::uint8_t post) {
  rdma40g_cqp* cqp = CqCqp(cq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_modify: bad cq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_modify: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->ceq_id_valid != 0 && info->ceq_id > RDMA40G_MAX_CEQ_ID) {
    RDMA40G_DIAG("%s: rdma40g_cq_modify: invalid ceq_id 0x%x\n", info->ceq_id);
    return RDMA40G_ERR_INVALID_CEQ_ID;
  }
  if (info->cq_resize != 0 && info->virtual_map != 0 && info->first_pm_pbl_idx >= rdma40g_pble_count(cq->device)) {
    RDMA40G_DIAG("%s: rdma40g_cq_modify: Invalid first_pm_pbl_idx 0x%x\n", info->first_pm_pbl_idx);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_cq_modify: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  // The CQ changes only once the command has its slot, and its ring only
  // with a resize: a modify of the CEQ or overflow check keeps the ring the
  // engine has.
  const bool resize = info->cq_resize != 0;
  if (resize) {
    cq->cq_pa = info->cq_pa;
    cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
    cq->cq_uk.cq_size = info->cq_size;
  }
  if (info->ceq_change != 0) {
    cq->ceq_id_valid = 1;
    cq->ceq_id = info->ceq_id;
  } else if (cq->ceq_id_valid == 0) {
    cq->ceq_id = 0;
  }
  const std::uint8_t virtual_map = resize ? info->virtual_map : cq->virtual_map;
  const std::uint8_t chunk_size = resize ? info->pbl_chunk_size : cq->pbl_chunk_size;
  cq->first_pm_pbl_idx = virtual_map != 0 ? cq->first_pm_pbl_idx : 0;
  cq->pbl_chunk_size = virtual_map != 0 ? chunk_size : 0;
  cq->virtual_map = virtual_map;
  if (info->check_overflow_change != 0) cq->check_overflow = info->check_overflow;

  rdma40g_cq_wqe_fields fields = rdma40g_cq_fields(cq, cq->check_overflow);
  fields.shadow_read_threshold = info->shadow_read_threshold;
  fields.resize = info->cq_resize;
  const rdma40g_cq_wqe_layout layout{.threshold_ring_byte56 = true,
                                     .first_pm_pbl_idx = true,
                                     .virtual_map_bits = true,
                                     .check_overflow = true,
                                     .resize = true};
  return rdma40g_cq_command(cqp, wqe, cq, RDMA40G_CQP_OP_MODIFY_CQ, fields, layout, post);
}

// ---- QP ----

rdma40g_status rdma40g_qp_init(rdma40g_qp* qp, rdma40g_qp_init_info* info) {
  if (qp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_init: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->pd == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_init: bad info->pd ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_device* device = info->pd->device;
  if (!rdma40g_device_valid(device)) {
    RDMA40G_DIAG("%s: rdma40g_qp_init: bad info->pd->dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->use_srq != 0) {
    const rdma40g_srq* srq = info->srq;
    const bool valid = srq != nullptr && srq->srq_uk.signature == RDMA40G_SRQ_SIGNATURE && srq->srq_uk.srq_base != 0 &&
                       srq->pd != nullptr && srq->pd->signature == RDMA40G_PD_SIGNATURE &&
                       rdma40g_device_valid(srq->pd->device);
    if (!valid) {
      RDMA40G_DIAG("%s: rdma40g_qp_init: bad srq ptr\n");
      return RDMA40G_ERR_BAD_PTR;
    }
  }
  qp->sq_pa = info->sq_pa;
  qp->rq_pa = info->rq_pa;
  qp->hw_host_ctx_pa = info->host_ctx_pa;
  qp->q2_pa = info->q2_pa;
  qp->shadow_area_pa = info->shadow_area_pa;
  qp->caller_buffer = info->caller_buffer;
  qp->pd = info->pd;
  qp->hw_host_ctx = info->host_ctx;
  // The verbs part sizes its receive ring by it.
  qp->qp_uk.use_srq = info->use_srq;
  info->qp_uk_init_info.wqe_alloc_reg = Doorbell(device, RDMA40G_WQE_ALLOC, RDMA40G_VF_WQE_ALLOC, kVfWqeAllocStride);

  rdma40g_status status = rdma40g_qp_uk_init(&qp->qp_uk, &info->qp_uk_init_info);
  if (status != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_qp_init:rdma40g_qp_uk_init failed status 0x%x\n", status);
    return status;
  }
  qp->virtual_map = info->virtual_map;
  if (qp->virtual_map != 0) {
    const std::uint32_t count = rdma40g_pble_count(device);
    if (info->sq_pa >= count) {
      RDMA40G_DIAG("%s: rdma40g_qp_init: Invalid sq first_pm_pbl_idx 0x%llx\n",
                   static_cast<unsigned long long>(info->sq_pa));
      return RDMA40G_ERR_INVALID_PBLE_INDEX;
    }
    if (info->rq_pa >= count) {
      RDMA40G_DIAG("%s: rdma40g_qp_init: Invalid rq first_pm_pbl_idx 0x%llx\n",
                   static_cast<unsigned long long>(info->rq_pa));
      return RDMA40G_ERR_INVALID_PBLE_INDEX;
    }
  }
  qp->qp_type = RDMA40G_QP_TYPE_IWARP;
  qp->hw_sq_size = rdma40g_size_encoding(qp->qp_uk.sq_ring.size, 0);
  qp->use_srq = info->use_srq;
  if (info->use_srq != 0) {
    qp->srq = info->srq;
  } else {
    qp->srq = nullptr;
    std::uint8_t wqe_size = 0;
    status = rdma40g_fragcnt_to_wqesize(qp->qp_uk.max_rq_frag_cnt, &wqe_size);
    if (status != RDMA40G_SUCCESS) return status;
    qp->hw_rq_size = rdma40g_size_encoding(wqe_size / RDMA40G_QUANTUM_BYTES * qp->qp_uk.rq_size, 0);
  }
  for (int i = 0; i < 6; ++i) qp->ctx_bytes[i] = info->ctx_bytes[i];
  qp->qp_ctx_value1 = device->qp_ctx_value1;
  qp->qp_ctx_value2 = device->qp_ctx_value2;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_qp_create(rdma40g_qp* qp, rdma40g_qp_create_info* info, std::uint64_t scratch,
                                 std::uint8_t post) {
  rdma40g_cqp* cqp = QpCqp(qp);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_create: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_create: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint32_t qp_id = qp->qp_uk.qp_id;
  if (qp_id == 0 || qp_id > RDMA40G_MAX_QP_ID) {
    RDMA40G_DIAG("%s: rdma40g_qp_create: invalid qp id 0x%x\n", qp_id);
    return RDMA40G_ERR_INVALID_QP_ID;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_qp_create: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  // From now on a completion entry may name it.
  rdma40g_device_add_qp(qp->pd->device, qp);
  WriteQpAddresses(wqe, qp);
  const std::uint64_t header = QpId(qp_id) | rdma40g_field(Bit(info->q1), 42, 1) | rdma40g_field(info->q2, 43, 1) |
                               rdma40g_field(qp->virtual_map, 45, 1) | rdma40g_field(info->q3, 47, 1) |
                               rdma40g_field(qp->qp_type, 48, 2) | rdma40g_field(info->q4, 53, 1) |
                               rdma40g_field(info->q5, 59, 1) | rdma40g_field(info->q0, 60, 3);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_CREATE_QP, header, post);
}

rdma40g_status rdma40g_qp_modify(rdma40g_qp* qp, rdma40g_qp_modify_info* info, std::uint64_t scratch,
                                 std::uint8_t post) {
  rdma40g_cqp* cqp = QpCqp(qp);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_modify: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_modify: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_qp_modify: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  std::uint8_t action_count = 0;
  std::uint8_t length = 0;
  if (info->next_state == RDMA40G_QP_NEXT_STATE_ACTIONS) {
    if (info->action_flag1 != 0) action_count += 1;
    if (info->action_flag2 != 0) action_count += 2;
    if (action_count < 2) length = info->length;
  }
  rdma40g_write_qword(wqe.address, kQpModify, rdma40g_field(info->value, 32, 14) | rdma40g_field(length, 48, 4));
  WriteQpAddresses(wqe, qp);
  const std::uint64_t header =
      QpId(qp->qp_uk.qp_id) | rdma40g_field(info->flag42, 42, 1) | rdma40g_field(info->flag43, 43, 1) |
      rdma40g_field(info->flag44, 44, 1) | rdma40g_field(qp->virtual_map, 45, 1) | rdma40g_field(info->flag47, 47, 1) |
      rdma40g_field(qp->qp_type, 48, 2) | rdma40g_field(info->flag52, 52, 1) | rdma40g_field(info->flag53, 53, 1) |
      rdma40g_field(info->flag55, 55, 1) | rdma40g_field(action_count, 56, 2) | rdma40g_field(info->flag58, 58, 1) |
      rdma40g_field(info->flag59, 59, 1) | rdma40g_field(info->next_state, 60, 3);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MODIFY_QP, header, post);
}

rdma40g_status rdma40g_qp_destroy(rdma40g_qp* qp, std::uint64_t scratch, std::uint8_t argument1, std::uint8_t argument2,
                                  std::uint8_t post) {
  rdma40g_cqp* cqp = QpCqp(qp);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_destroy: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_qp_destroy: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_device_remove_qp(qp->pd->device, qp);
  WriteQpAddresses(wqe, qp);
  const std::uint64_t header = QpId(qp->qp_uk.qp_id) | rdma40g_field(qp->qp_type, 48, 2) |
                               rdma40g_field(argument2, 54, 1) | rdma40g_field(argument1, 55, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_DESTROY_QP, header, post);
}

rdma40g_status rdma40g_qp_flush_wqes(rdma40g_qp* qp, rdma40g_qp_flush_info* info, std::uint64_t scratch,
                                     std::uint8_t post) {
  rdma40g_cqp* cqp = QpCqp(qp);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_flush_wqes: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_flush_wqes: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const bool half_a = info->flush_half_a != 0 && qp->flush_half_a == 0;
  const bool half_b = info->flush_half_b != 0 && qp->flush_half_b == 0;
  if (!half_a && !half_b) return RDMA40G_SUCCESS;
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    // Unmarked: a later flush still sends it.
    RDMA40G_DIAG("%s: rdma40g_qp_flush_wqes: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const bool event = info->event_valid != 0;
  const bool codes = info->codes_valid != 0;
  if (event) {
    rdma40g_write_qword(wqe.address, kQpFlushEvent,
                        rdma40g_field(info->event_code, 0, 16) | rdma40g_field(info->event_source, 16, 4));
  }
  std::uint64_t code_words = 0;
  if (codes && half_b)
    code_words |= rdma40g_field(info->half_b_code1, 0, 16) | rdma40g_field(info->half_b_code2, 16, 16);
  if (codes && half_a) {
    code_words |= rdma40g_field(info->half_a_code1, 32, 16) | rdma40g_field(info->half_a_code2, 48, 16);
  }
  rdma40g_write_qword(wqe.address, kQpFlushCodes, code_words);
  const std::uint64_t header = QpId(qp->qp_uk.qp_id) | rdma40g_field(event ? 1 : 0, 59, 1) |
                               rdma40g_field(codes ? 1 : 0, 60, 1) | rdma40g_field(half_a ? 1 : 0, 61, 1) |
                               rdma40g_field(half_b ? 1 : 0, 62, 1);
  const rdma40g_status status = rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_FLUSH_WQES, header, post);
  if (half_a) qp->flush_half_a = 1;
  if (half_b) qp->flush_half_b = 1;
  return status;
}

rdma40g_status rdma40g_qp_upload_context(rdma40g_device* device, rdma40g_upload_context_info* info,
                                         std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = rdma40g_device_cqp(device);
  if (cqp == nullptr) return RDMA40G_ERR_BAD_PTR;
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_upload_context: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_qp_upload_context: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, kQpHostContext, info->buffer_pa);
  const std::uint64_t header = rdma40g_field(info->qp_id, 0, kQpIdBits) | rdma40g_field(info->qp_type, 48, 4) |
                               rdma40g_field(info->flag61, 61, 1) | rdma40g_field(info->flag62, 62, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_UPLOAD_CONTEXT, header, post);
}

rdma40g_status rdma40g_suspend_qp(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint32_t qp_id, std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_suspend_qp: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_suspend_qp: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_SUSPEND_QP, rdma40g_field(qp_id, 0, kQpIdBits), post);
}

rdma40g_status rdma40g_resume_qp(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint32_t qp_id, std::uint16_t value,
                                 std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_resume_qp: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_resume_qp: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, kQpHostContext, value);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_RESUME_QP, rdma40g_field(qp_id, 0, kQpIdBits), post);
}

// ---- SRQ ----

rdma40g_status rdma40g_srq_init(rdma40g_srq* srq, rdma40g_srq_init_info* info) {
  if (srq == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_init: bad srq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!PdValid(info->pd)) {
    RDMA40G_DIAG("%s: rdma40g_srq_init: invalid info->pd\n");
    return RDMA40G_ERR_INVALID_PD;
  }
  const rdma40g_status status = rdma40g_srq_uk_init(&srq->srq_uk, &info->srq_uk_init_info);
  if (status != RDMA40G_SUCCESS) return status;
  const bool paged = info->virtual_map != 0;
  srq->srq_id = info->srq_id;
  srq->s1 = info->s1;
  srq->s2 = info->s2;
  srq->pd = info->pd;
  srq->srq_limit = info->srq_limit;
  srq->s3 = info->s3;
  srq->flag60 = info->flag60;
  srq->flag61 = info->flag61;
  srq->virtual_map = info->virtual_map;
  srq->pbl_chunk_size = paged ? info->pbl_chunk_size : 0;
  srq->first_pm_pbl_idx = paged ? info->first_pm_pbl_idx : 0;
  srq->srq_pa = paged ? 0 : info->srq_pa;
  if (paged && info->first_pm_pbl_idx >= RdmaCachePbleCount(info->pd->device)) {
    RDMA40G_DIAG("%s: rdma40g_srq_init: Invalid first_pm_pbl_idx 0x%x\n", info->first_pm_pbl_idx);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  srq->hw_srq_size = rdma40g_size_encoding(srq->srq_uk.slot_count, 0);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_srq_create(rdma40g_srq* srq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = SrqCqp(srq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_create: bad srq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_srq_create: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  // From now on a completion entry may name its WQE copies.
  rdma40g_device_add_srq(srq->pd->device, srq);
  rdma40g_write_qword(wqe.address, kSrqSizes,
                      rdma40g_field(srq->hw_srq_size, 0, 4) | rdma40g_field(srq->srq_uk.wqe_shift, 4, 3) |
                          rdma40g_field(srq->srq_limit, kSrqLimitShift, kSrqLimitBits));
  rdma40g_write_qword(wqe.address, kSrqS2, srq->s2);
  rdma40g_write_qword(wqe.address, kSrqPd, rdma40g_field(srq->pd->pd_id, 16, 15));
  rdma40g_write_qword(wqe.address, kSrqRing, srq->virtual_map != 0 ? 0 : srq->srq_pa);
  rdma40g_write_qword(wqe.address, kSrqS1, srq->s1);
  rdma40g_write_qword(wqe.address, kSrqPbl, srq->first_pm_pbl_idx);
  rdma40g_write_qword(wqe.address, kSrqS3, srq->s3);
  const std::uint64_t header = rdma40g_field(srq->srq_id, 0, 32) | rdma40g_field(srq->pbl_chunk_size, 44, 2) |
                               rdma40g_field(srq->virtual_map, 47, 1) | rdma40g_field(srq->flag60, 60, 1) |
                               rdma40g_field(srq->flag61, 61, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_CREATE_SRQ, header, post);
}

rdma40g_status rdma40g_srq_modify(rdma40g_srq* srq, rdma40g_srq_modify_info* info, std::uint64_t scratch,
                                  std::uint8_t post) {
  rdma40g_cqp* cqp = SrqCqp(srq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_modify: bad srq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_modify: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->limit_valid != 0 && info->new_srq_limit >= srq->srq_uk.slot_count) {
    RDMA40G_DIAG("%s: rdma40g_srq_modify: new_srq_limit 0x%x is more than rq_size 0x%x\n", info->new_srq_limit,
                 srq->srq_uk.slot_count);
    return RDMA40G_ERR_INVALID_SRQ_LIMIT;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    // The record keeps the limit the engine has.
    RDMA40G_DIAG("%s: rdma40g_srq_modify: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  if (info->limit_valid != 0) srq->srq_limit = info->new_srq_limit;
  srq->flag61 = srq->srq_limit != 0 ? info->flag61 : 0;
  rdma40g_write_qword(wqe.address, kSrqSizes, rdma40g_field(srq->srq_limit, kSrqLimitShift, kSrqLimitBits));
  const std::uint64_t header = rdma40g_field(srq->srq_id, 0, 32) | rdma40g_field(srq->flag61, 61, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MODIFY_SRQ, header, post);
}

rdma40g_status rdma40g_srq_destroy(rdma40g_srq* srq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = SrqCqp(srq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_destroy: bad srq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_srq_destroy: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_device_remove_srq(srq->pd->device, srq);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_DESTROY_SRQ, rdma40g_field(srq->srq_id, 0, 32), post);
}

// ---- the device's lists of created QPs and SRQs ----

namespace {

template <typename Record>
bool ListHolds(const Record* list, const void* record) {
  for (const Record* known = list; known != nullptr; known = known->next_created) {
    if (known == record) return true;
  }
  return false;
}

template <typename Record>
void ListAdd(Record** list, Record* record) {
  if (record == nullptr || ListHolds(*list, record)) return;
  record->next_created = *list;
  *list = record;
}

template <typename Record>
void ListRemove(Record** list, Record* record) {
  if (record == nullptr) return;
  for (Record** link = list; *link != nullptr; link = &(*link)->next_created) {
    if (*link == record) {
      *link = record->next_created;
      record->next_created = nullptr;
      return;
    }
  }
}

}  // namespace

bool rdma40g_device_knows_qp(const rdma40g_device* device, const void* qp) {
  return rdma40g_device_valid(device) && qp != nullptr && ListHolds(device->created_qps, qp);
}

bool rdma40g_device_knows_srq(const rdma40g_device* device, const void* srq) {
  return rdma40g_device_valid(device) && srq != nullptr && ListHolds(device->created_srqs, srq);
}

void rdma40g_device_add_qp(rdma40g_device* device, rdma40g_qp* qp) {
  if (device != nullptr) ListAdd(&device->created_qps, qp);
}

void rdma40g_device_remove_qp(rdma40g_device* device, rdma40g_qp* qp) {
  if (device != nullptr) ListRemove(&device->created_qps, qp);
}

void rdma40g_device_add_srq(rdma40g_device* device, rdma40g_srq* srq) {
  if (device != nullptr) ListAdd(&device->created_srqs, srq);
}

void rdma40g_device_remove_srq(rdma40g_device* device, rdma40g_srq* srq) {
  if (device != nullptr) ListRemove(&device->created_srqs, srq);
}
