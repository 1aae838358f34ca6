#include "rdma40g_uk.h"

#include "rdma40g_post.h"
#include "rdma40g_qp.h"

namespace {

constexpr std::uint8_t kWqe32 = 32;
constexpr std::uint8_t kWqe64 = 64;
constexpr std::uint8_t kWqe128 = 128;
constexpr std::uint8_t kQuadwordsPerQuantum = 4;

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

// The completion side's and the datagram operations' tables are with them.
const rdma40g_qp_uk_ops rdma40g_qp_uk_ops_table = {
    .qp_post_wr = rdma40g_qp_post_wr,
    .qp_ring_push_db = rdma40g_qp_ring_push_doorbell,
    .rdma_write = rdma40g_rdma_write,
    .rdma_read = rdma40g_rdma_read,
    .send = rdma40g_send,
    .imm_rdma_write = rdma40g_imm_rdma_write,
    .imm_send = rdma40g_imm_send,
    .stag_local_invalidate = rdma40g_stag_local_invalidate,
    .mw_bind = rdma40g_mw_bind,
    .post_receive = rdma40g_post_receive,
    .post_receive_srq = rdma40g_post_receive_srq,
    .nop = rdma40g_nop,
};

rdma40g_status rdma40g_fragcnt_to_wqesize(std::uint8_t frag_cnt, std::uint8_t* wqe_size) {
  if (frag_cnt > RDMA40G_MAX_WQE_FRAGMENTS) {
    RDMA40G_DIAG("%s: rdma40g_fragcnt_to_wqesize: invalid frag count 0x%x\n", frag_cnt);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  const std::uint8_t size = frag_cnt < 2 ? kWqe32 : frag_cnt < 4 ? kWqe64 : kWqe128;
  if (wqe_size != nullptr) *wqe_size = size;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_imm_data_size_to_wqesize(std::uint32_t length, std::uint8_t* wqe_size) {
  if (length > RDMA40G_MAX_INLINE_DATA) {
    RDMA40G_DIAG("%s: rdma40g_imm_data_size_to_wqesize: invalid imm data size 0x%x\n", length);
    return RDMA40G_ERR_INVALID_IMM_DATA_SIZE;
  }
  // The first 16 bytes share the first quantum with the header; the rest
  // follow from byte 32.
  const std::uint8_t size = length <= 16 ? kWqe32 : length <= 48 ? kWqe64 : kWqe128;
  if (wqe_size != nullptr) *wqe_size = size;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_get_wqe_shift(std::uint32_t size, std::uint8_t frag_cnt, std::uint8_t* shift) {
  const std::uint8_t computed = frag_cnt < 2 ? 0 : frag_cnt < 4 ? 1 : 2;
  if (shift != nullptr) *shift = computed;
  if (size < RDMA40G_MIN_QUEUE_SIZE || !PowerOfTwo(size) ||
      std::uint64_t{size} << computed > RDMA40G_MAX_QUEUE_QUANTA) {
    return RDMA40G_ERR_INVALID_SIZE;
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_qp_uk_init(rdma40g_qp_uk* qp, rdma40g_qp_uk_init_info* info) {
  if (qp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_uk_init: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_uk_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->max_sq_frag_cnt > RDMA40G_MAX_WQE_FRAGMENTS) {
    RDMA40G_DIAG("%s: rdma40g_qp_uk_init: sq frag count 0x%x more than max 0x%x\n", info->max_sq_frag_cnt,
                 RDMA40G_MAX_WQE_FRAGMENTS);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  if (info->max_rq_frag_cnt > RDMA40G_MAX_WQE_FRAGMENTS) {
    RDMA40G_DIAG("%s: rdma40g_qp_uk_init: rq frag count 0x%x more than max 0x%x\n", info->max_rq_frag_cnt,
                 RDMA40G_MAX_WQE_FRAGMENTS);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  std::uint8_t sq_shift = 0;
  rdma40g_status status = rdma40g_get_wqe_shift(info->sq_size, info->max_sq_frag_cnt, &sq_shift);
  if (status != RDMA40G_SUCCESS) return status;
  std::uint8_t rq_shift = 0;
  status = rdma40g_get_wqe_shift(info->rq_size, info->max_rq_frag_cnt, &rq_shift);
  if (status != RDMA40G_SUCCESS) return status;

  qp->signature = RDMA40G_QP_SIGNATURE;
  qp->sq_base = info->sq_base;
  qp->rq_base = info->rq_base;
  qp->wqe_alloc_reg = info->wqe_alloc_reg;
  qp->sq_wrtrk_array = info->sq_wrtrk_array;
  qp->rq_wrid_array = info->rq_wrid_array;
  qp->shadow_area = info->shadow_area;
  qp->push_db = info->push_db;
  qp->push_wqe = info->push_wqe;
  qp->qp_id = info->qp_id;
  qp->sq_size = info->sq_size;
  qp->max_sq_frag_cnt = info->max_sq_frag_cnt;
  qp->pass_through[0] = info->pass_through[0];
  qp->pass_through[1] = info->pass_through[1];
  qp->sq_ring = {.head = 0, .tail = 0, .size = info->sq_size << sq_shift};
  qp->sq_unrung = 0;
  qp->sq_unrung_start = 0;
  if (info->reserve_first_position != 0) {
    // Position 0 stays for the control path's first WQE, whose pass has begun.
    qp->sq_ring.head = 1;
    qp->sq_ring.tail = 1;
    qp->swqe_polarity = 1;
  } else {
    // The first reservation, at position 0, flips it to 1.
    qp->swqe_polarity = 0;
  }
  qp->rwqe_polarity = 0;
  if (qp->use_srq == 0) {
    qp->rq_size = info->rq_size;
    qp->max_rq_frag_cnt = info->max_rq_frag_cnt;
    qp->rq_wqe_size = rq_shift;
    qp->rq_ring = {.head = 0, .tail = 0, .size = info->rq_size};
    qp->rq_wqe_size_multiplier = static_cast<std::uint8_t>(kQuadwordsPerQuantum << rq_shift);
  } else {
    qp->rq_size = 0;
    qp->rq_wqe_size = 0;
    qp->rq_wqe_size_multiplier = 0;
  }
  qp->ops = &rdma40g_qp_uk_ops_table;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_cq_uk_init(rdma40g_cq_uk* cq, rdma40g_cq_uk_init_info* info) {
  if (cq == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_uk_init: bad cq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_uk_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->cq_size == 0 || info->cq_size > RDMA40G_MAX_CQ_SIZE) return RDMA40G_ERR_INVALID_SIZE;
  cq->signature = RDMA40G_CQ_SIGNATURE;
  cq->cq_base = info->cq_base;
  cq->cqe_alloc_reg = info->cqe_alloc_reg;
  cq->shadow_area = info->shadow_area;
  cq->cq_id = info->cq_id;
  cq->cq_size = info->cq_size;
  cq->head = 0;
  cq->tail = 0;
  cq->size = info->cq_size;
  cq->polarity = 1;  // the engine's first pass writes valid bit 1
  cq->avoid_mem_cflct = info->avoid_mem_cflct;
  cq->ops = &rdma40g_cq_uk_ops_table;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_srq_uk_init(rdma40g_srq_uk* srq, rdma40g_srq_uk_init_info* info) {
  if (srq == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_uk_init: bad srq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_srq_uk_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  std::uint8_t shift = 0;
  const rdma40g_status status = rdma40g_get_wqe_shift(info->srq_size, info->max_frag_cnt, &shift);
  if (status != RDMA40G_SUCCESS) return status;
  if (info->max_frag_cnt > RDMA40G_MAX_WQE_FRAGMENTS) {
    RDMA40G_DIAG("%s: rdma40g_srq_uk_init: rq frag count 0x%x more than max 0x%x\n", info->max_frag_cnt,
                 RDMA40G_MAX_WQE_FRAGMENTS);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  srq->signature = RDMA40G_SRQ_SIGNATURE;
  srq->srq_base = info->srq_base;
  srq->rq_wrid_array = info->rq_wrid_array;
  srq->sw_wqe = info->sw_wqe;
  srq->slot_use = info->slot_use;
  srq->unread = info->unread;
  srq->slot_count = info->srq_size;
  srq->srq_ring = {.head = 0, .tail = 0, .size = info->srq_size};
  srq->wqe_shift = shift;
  srq->max_frag_cnt = info->max_frag_cnt;
  srq->wqe_size_multiplier = static_cast<std::uint8_t>(kQuadwordsPerQuantum << shift);
  srq->slot_search_start = 0;
  srq->polarity = 0;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_uda_qp_uk_init(rdma40g_qp* qp) {
  if (qp == nullptr) return RDMA40G_ERR_BAD_PTR;
  qp->qp_uk.uda_ops = &rdma40g_uda_uk_ops_table;
  return RDMA40G_SUCCESS;
}
