#include "rdma40g_post.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kWqe32 = 32;
constexpr std::uint32_t kInlineHead = 16;  // inline bytes sharing the first quantum with the header
constexpr std::uint32_t kMaxWqeBytes = 128;

std::uint64_t Field(std::uint64_t value, rdma40g_wqe_field field) {
  return rdma40g_field(value, field.shift, field.width);
}
std::uint64_t Bit(unsigned bit, bool set) { return set ? std::uint64_t{1} << bit : 0; }

// Positions outstanding on a ring whose figures the layer wrote; a ring
// whose figures were spoiled counts as full, so nothing is written.
bool RingSane(const rdma40g_ring& ring) { return ring.size != 0 && ring.head < ring.size && ring.tail < ring.size; }
std::uint32_t Used(const rdma40g_ring& ring) { return (ring.head + ring.size - ring.tail) % ring.size; }

// Takes one position of a receive-type ring (one WQE each): none when full.
bool TakeOne(rdma40g_ring* ring, std::uint8_t* polarity, std::uint32_t* position) {
  if (!RingSane(*ring) || Used(*ring) + 1 >= ring->size) return false;
  *position = ring->head;
  ring->head = (ring->head + 1) % ring->size;
  if (*position == 0) *polarity = static_cast<std::uint8_t>(*polarity ^ 1);
  return true;
}

std::uint8_t AddFragCount(std::uint32_t count) { return static_cast<std::uint8_t>(count > 1 ? count - 1 : 0); }

// Fragment 0 at byte 0 (zeros without one), the rest from byte 32.
void SetFragments(HWL_DEVICE_ADDRESS wqe, const rdma40g_sge* list, std::uint32_t count) {
  const rdma40g_sge none{};
  rdma40g_set_fragment(wqe, 0, count > 0 ? &list[0] : &none);
  for (std::uint32_t i = 1; i < count; ++i) rdma40g_set_fragment(wqe, rdma40g_fragment_offset(i), &list[i]);
}

void Post(rdma40g_qp_uk* qp, std::uint8_t post) {
  if (post != 0) rdma40g_qp_post_wr(qp);
}

// The inline forms' header: inline length and flag.
std::uint64_t InlineBits(std::uint32_t length) {
  return Field(length, RDMA40G_WQE_INLINE_LEN) | Bit(RDMA40G_WQE_INLINE, true);
}

}  // namespace

void rdma40g_write_dword(HWL_DEVICE_ADDRESS address, std::uint32_t offset, std::uint32_t value) {
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  HwlCopyToMappedMemory(address + (offset & ~std::uint32_t{3}), bytes, sizeof bytes);
}

void rdma40g_set_fragment(HWL_DEVICE_ADDRESS wqe, std::uint32_t offset, const rdma40g_sge* sge) {
  rdma40g_write_qword(wqe, offset, sge->tag_off);
  rdma40g_write_qword(wqe, offset + 8, std::uint64_t{sge->len} | std::uint64_t{sge->stag} << 32);
}

void rdma40g_write_inline(HWL_DEVICE_ADDRESS wqe, const void* data, std::uint32_t length) {
  length = std::min(length, RDMA40G_MAX_INLINE_DATA);
  std::uint8_t image[kMaxWqeBytes] = {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint32_t head = std::min(length, kInlineHead);
  if (head > 0) std::memcpy(image, bytes, head);
  if (length > kInlineHead) std::memcpy(image + 2 * kInlineHead, bytes + kInlineHead, length - kInlineHead);
  // Quadwords 0 and 1, then those the rest reaches from byte 32.
  for (std::uint32_t offset = 0; offset < kInlineHead; offset += 8) {
    std::uint64_t quadword = 0;
    for (int i = 7; i >= 0; --i) quadword = quadword << 8 | image[offset + i];
    rdma40g_write_qword(wqe, offset, quadword);
  }
  const std::uint32_t end = length > kInlineHead ? 2 * kInlineHead + (length - kInlineHead + 7) / 8 * 8 : 0;
  for (std::uint32_t offset = 2 * kInlineHead; offset < end; offset += 8) {
    std::uint64_t quadword = 0;
    for (int i = 7; i >= 0; --i) quadword = quadword << 8 | image[offset + i];
    rdma40g_write_qword(wqe, offset, quadword);
  }
}

std::uint64_t rdma40g_sq_header_flags(std::uint8_t read_fence, std::uint8_t local_fence, std::uint8_t signaled,
                                      std::uint8_t polarity) {
  return Bit(RDMA40G_WQE_READ_FENCE, read_fence != 0) | Bit(RDMA40G_WQE_LOCAL_FENCE, local_fence != 0) |
         Bit(RDMA40G_WQE_SIGNALED, signaled != 0) | Bit(RDMA40G_WQE_VALID, (polarity & 1) != 0);
}

bool rdma40g_qp_uk_valid(const rdma40g_qp_uk* qp) {
  return qp != nullptr && qp->signature == RDMA40G_QP_SIGNATURE && qp->sq_base != 0 && qp->sq_wrtrk_array != nullptr;
}

bool rdma40g_srq_uk_valid(const rdma40g_srq_uk* srq) {
  return srq != nullptr && srq->signature == RDMA40G_SRQ_SIGNATURE && srq->srq_base != 0 && srq->sw_wqe != 0 &&
         srq->slot_use != nullptr && srq->rq_wrid_array != nullptr;
}

HWL_DEVICE_ADDRESS rdma40g_qp_get_next_send_wqe(rdma40g_qp_uk* qp, std::uint32_t* position, std::uint8_t wqe_size) {
  rdma40g_ring& ring = qp->sq_ring;
  const std::uint32_t quanta = wqe_size <= kWqe32 ? 1 : wqe_size <= 2 * kWqe32 ? 2 : 4;
  if (!RingSane(ring)) return 0;
  // The quanta skipped to align the WQE count against the room as well.
  const std::uint32_t pad = (quanta - ring.head % quanta) % quanta;
  if (Used(ring) + pad + quanta > ring.size - 1) return 0;
  if (qp->sq_unrung == 0) {
    qp->sq_unrung = 1;
    qp->sq_unrung_start = ring.head;
  }
  for (std::uint32_t i = 0; i < pad; ++i) {
    const std::uint32_t at = ring.head;
    ring.head = (ring.head + 1) % ring.size;
    if (at == 0) qp->swqe_polarity ^= 1;
    const HWL_DEVICE_ADDRESS nop = qp->sq_base + static_cast<HWL_DEVICE_ADDRESS>(at) * RDMA40G_QUANTUM_BYTES;
    qp->sq_wrtrk_array[at] = 0;
    rdma40g_write_qword(nop, 0, 0);
    rdma40g_write_qword(nop, 8, 0);
    rdma40g_write_qword(nop, RDMA40G_WQE_ADDRESS_WORD, 0);
    rdma40g_write_qword(
        nop, RDMA40G_WQE_HEADER,
        Field(RDMA40G_OP_NOP, RDMA40G_WQE_OPCODE) | rdma40g_sq_header_flags(0, 0, 0, qp->swqe_polarity));
  }
  const std::uint32_t at = ring.head;
  ring.head = (ring.head + quanta) % ring.size;
  if (at == 0) qp->swqe_polarity ^= 1;
  if (position != nullptr) *position = at;
  return qp->sq_base + static_cast<HWL_DEVICE_ADDRESS>(at) * RDMA40G_QUANTUM_BYTES;
}

std::uint32_t rdma40g_sq_wqe_quanta(const rdma40g_qp_uk* qp, std::uint32_t position) {
  if (!rdma40g_qp_uk_valid(qp) || qp->sq_ring.size == 0) return 1;
  std::uint64_t header = 0;
  rdma40g_read_qword(qp->sq_base + static_cast<HWL_DEVICE_ADDRESS>(position % qp->sq_ring.size) * RDMA40G_QUANTUM_BYTES,
                     RDMA40G_WQE_HEADER, &header);
  std::uint32_t bytes = kMaxWqeBytes;
  if (rdma40g_get_field(header, RDMA40G_WQE_INLINE, 1) != 0) {
    const auto length = static_cast<std::uint32_t>(
        rdma40g_get_field(header, RDMA40G_WQE_INLINE_LEN.shift, RDMA40G_WQE_INLINE_LEN.width));
    bytes = length <= kInlineHead ? 32 : length <= 48 ? 64 : 128;
  } else {
    const auto added = static_cast<std::uint32_t>(
        rdma40g_get_field(header, RDMA40G_WQE_ADD_FRAG_CNT.shift, RDMA40G_WQE_ADD_FRAG_CNT.width));
    bytes = added == 0 ? 32 : added < 3 ? 64 : 128;
  }
  return bytes / RDMA40G_QUANTUM_BYTES;
}

HWL_DEVICE_ADDRESS rdma40g_qp_get_next_recv_wqe(rdma40g_qp_uk* qp, std::uint32_t* position) {
  std::uint32_t at = 0;
  if (qp->rq_base == 0 || qp->rq_wrid_array == nullptr || !TakeOne(&qp->rq_ring, &qp->rwqe_polarity, &at)) return 0;
  if (position != nullptr) *position = at;
  return qp->rq_base + static_cast<HWL_DEVICE_ADDRESS>(at) * (RDMA40G_QUANTUM_BYTES << qp->rq_wqe_size);
}

HWL_DEVICE_ADDRESS rdma40g_srq_get_next_recv_wqe(rdma40g_srq_uk* srq, std::uint32_t* position) {
  std::uint32_t at = 0;
  if (!TakeOne(&srq->srq_ring, &srq->polarity, &at)) return 0;
  if (position != nullptr) *position = at;
  return srq->srq_base + static_cast<HWL_DEVICE_ADDRESS>(at) * (RDMA40G_QUANTUM_BYTES << srq->wqe_shift);
}

std::int32_t rdma40g_srq_alloc_slot(rdma40g_srq_uk* srq) {
  const std::uint32_t count = srq->slot_count;
  const std::uint32_t start = std::min<std::uint32_t>(srq->slot_search_start, count);
  for (std::uint32_t n = 0; n < count; ++n) {
    const std::uint32_t slot = (start + n) % count;
    if (srq->slot_use[slot] == 0) {
      srq->slot_use[slot] = 1;
      return static_cast<std::int32_t>(slot);
    }
  }
  return -1;
}

void rdma40g_qp_post_wr(rdma40g_qp_uk* qp) {
  if (!rdma40g_qp_uk_valid(qp)) return;
  if (qp->shadow_area == 0) {
    qp->sq_unrung = 0;
    return;
  }
  std::uint64_t shadow = 0;
  rdma40g_read_qword(qp->shadow_area, 0, &shadow);
  const std::uint64_t position = shadow & RDMA40G_SHADOW_SQ_POSITION_MASK;
  // An engine at the tail, or idle at the first WQE posted since, is rung;
  // one still working behind them finds the new WQEs by their valid bits.
  const bool idle = position == qp->sq_ring.tail || (qp->sq_unrung != 0 && position == qp->sq_unrung_start);
  qp->sq_unrung = 0;
  if (idle) rdma40g_write_dword(qp->wqe_alloc_reg, 0, qp->qp_id);
}

void rdma40g_qp_ring_push_doorbell(rdma40g_qp_uk* qp) {
  if (!rdma40g_qp_uk_valid(qp)) return;
  rdma40g_write_dword(qp->push_db, 0, qp->qp_id);
}

rdma40g_status rdma40g_rdma_write(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_rdma_write: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_rdma_write_info* op = info != nullptr ? &info->op.rdma_write : nullptr;
  if (op == nullptr || (op->num_lo_sges > 0 && op->lo_sg_list == nullptr)) {
    RDMA40G_DIAG("%s: rdma40g_rdma_write: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (op->num_lo_sges > qp->max_sq_frag_cnt) {
    RDMA40G_DIAG("%s: rdma40g_rdma_write: invalid frag count 0x%x\n", op->num_lo_sges);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  // Summed wide: seven fragments of up to 4 GB each cannot wrap past the limit.
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < op->num_lo_sges; ++i) total += op->lo_sg_list[i].len;
  if (total > RDMA40G_MAX_RDMA_WRITE_BYTES) {
    RDMA40G_DIAG("%s: rdma40g_rdma_write: invalid message size 0x%x\n",
                 static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFF)));
    return RDMA40G_ERR_INVALID_MSG_SIZE;
  }
  std::uint8_t size = 0;
  rdma40g_status status = rdma40g_fragcnt_to_wqesize(op->num_lo_sges, &size);
  if (status != RDMA40G_SUCCESS) return status;
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, size);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_rdma_write: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, op->rem_addr.tag_off);
  SetFragments(wqe, op->lo_sg_list, op->num_lo_sges);
  rdma40g_write_qword(
      wqe, RDMA40G_WQE_HEADER,
      Field(op->rem_addr.stag, RDMA40G_WQE_STAG) | Field(RDMA40G_OP_RDMA_WRITE, RDMA40G_WQE_OPCODE) |
          Field(AddFragCount(op->num_lo_sges), RDMA40G_WQE_ADD_FRAG_CNT) |
          rdma40g_sq_header_flags(info->read_fence, info->local_fence, info->signaled, qp->swqe_polarity));
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_rdma_read(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t invalidate,
                                 std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_rdma_read: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_rdma_read: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_rdma_read_info& op = info->op.rdma_read;
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, kWqe32);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_rdma_read: sq is full sq tail 0x%x head 0x%x\n", qp->sq_ring.tail, qp->sq_ring.head);
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, op.rem_addr.tag_off);
  rdma40g_set_fragment(wqe, 0, &op.lo_addr);
  const std::uint8_t opcode = invalidate != 0 ? RDMA40G_OP_RDMA_READ_INV_STAG : RDMA40G_OP_RDMA_READ;
  rdma40g_write_qword(
      wqe, RDMA40G_WQE_HEADER,
      Field(op.rem_addr.stag, RDMA40G_WQE_STAG) | Field(opcode, RDMA40G_WQE_OPCODE) |
          rdma40g_sq_header_flags(info->read_fence, info->local_fence, info->signaled, qp->swqe_polarity));
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_send(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint32_t stag_to_invalidate,
                            std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_send: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_post_send_info* op = info != nullptr ? &info->op.send : nullptr;
  if (op == nullptr || (op->num_sges > 0 && op->sg_list == nullptr)) {
    RDMA40G_DIAG("%s: rdma40g_send: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (op->num_sges > qp->max_sq_frag_cnt) {
    RDMA40G_DIAG("%s: rdma40g_send: frag cnt (0x%x) more than max  (0x%x)\n", op->num_sges, qp->max_sq_frag_cnt);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  std::uint8_t size = 0;
  rdma40g_status status = rdma40g_fragcnt_to_wqesize(op->num_sges, &size);
  if (status != RDMA40G_SUCCESS) return status;
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, size);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_send: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, 0);
  SetFragments(wqe, op->sg_list, op->num_sges);
  rdma40g_write_qword(
      wqe, RDMA40G_WQE_HEADER,
      Field(stag_to_invalidate, RDMA40G_WQE_STAG) | Field(info->op_type, RDMA40G_WQE_OPCODE) |
          Field(AddFragCount(op->num_sges), RDMA40G_WQE_ADD_FRAG_CNT) |
          rdma40g_sq_header_flags(info->read_fence, info->local_fence, info->signaled, qp->swqe_polarity));
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_imm_rdma_write(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_imm_rdma_write: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_inline_rdma_write_info* op = info != nullptr ? &info->op.inline_rdma_write : nullptr;
  if (op == nullptr || (op->len > 0 && op->data == nullptr)) {
    RDMA40G_DIAG("%s: rdma40g_imm_rdma_write: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  std::uint8_t size = 0;
  if (op->len > RDMA40G_MAX_INLINE_DATA || rdma40g_imm_data_size_to_wqesize(op->len, &size) != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_imm_rdma_write: invalid imm data size 0x%x\n", op->len);
    return RDMA40G_ERR_INVALID_IMM_DATA_SIZE;
  }
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, size);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_imm_rdma_write: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, op->rem_addr.tag_off);
  rdma40g_write_inline(wqe, op->data, op->len);
  rdma40g_write_qword(
      wqe, RDMA40G_WQE_HEADER,
      Field(op->rem_addr.stag, RDMA40G_WQE_STAG) | Field(RDMA40G_OP_RDMA_WRITE, RDMA40G_WQE_OPCODE) |
          InlineBits(op->len) |
          rdma40g_sq_header_flags(info->read_fence, info->local_fence, info->signaled, qp->swqe_polarity));
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_imm_send(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint32_t stag_to_invalidate,
                                std::uint8_t push, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_imm_send: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_post_inline_send_info* op = info != nullptr ? &info->op.inline_send : nullptr;
  if (op == nullptr || (op->len > 0 && op->data == nullptr)) {
    RDMA40G_DIAG("%s: rdma40g_imm_send: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  std::uint8_t size = 0;
  if (op->len > RDMA40G_MAX_INLINE_DATA || rdma40g_imm_data_size_to_wqesize(op->len, &size) != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_imm_send: invalid imm data size 0x%x\n", op->len);
    return RDMA40G_ERR_INVALID_IMM_DATA_SIZE;
  }
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, size);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_imm_send: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  rdma40g_write_inline(wqe, op->data, op->len);
  const std::uint64_t common = Field(stag_to_invalidate, RDMA40G_WQE_STAG) | InlineBits(op->len) |
                               Bit(RDMA40G_WQE_READ_FENCE, info->read_fence != 0) |
                               Bit(RDMA40G_WQE_SIGNALED, info->signaled != 0) |
                               Bit(RDMA40G_WQE_VALID, (qp->swqe_polarity & 1) != 0);
  rdma40g_write_qword(wqe, RDMA40G_WQE_HEADER,
                      common | Field(info->op_type, RDMA40G_WQE_OPCODE) | Bit(RDMA40G_WQE_PUSH, push != 0) |
                          Bit(RDMA40G_WQE_LOCAL_FENCE, info->local_fence != 0));
  if (push != 0 && op->len <= RDMA40G_MAX_PUSH_INLINE && qp->push_wqe != 0) {
    // The copy in device memory: the position first, the data over it.
    rdma40g_write_qword(qp->push_wqe, 0, position);
    if (op->len > 0) rdma40g_write_inline(qp->push_wqe, op->data, op->len);
    const std::uint8_t opcode = stag_to_invalidate != 0 ? RDMA40G_OP_SEND_INV : RDMA40G_OP_SEND;
    rdma40g_write_qword(qp->push_wqe, RDMA40G_WQE_HEADER,
                        common | Field(opcode, RDMA40G_WQE_OPCODE) | Bit(RDMA40G_WQE_PUSH, true));
    rdma40g_qp_ring_push_doorbell(qp);
    return RDMA40G_SUCCESS;
  }
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_stag_local_invalidate(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_stag_local_invalidate: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_stag_local_invalidate: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, kWqe32);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_stag_local_invalidate: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, 0, 0);
  rdma40g_write_qword(wqe, 8, std::uint64_t{info->op.inv_local_stag.target_stag} << 32);
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, 0);
  rdma40g_write_qword(
      wqe, RDMA40G_WQE_HEADER,
      Field(RDMA40G_OP_LOCAL_INVALIDATE, RDMA40G_WQE_OPCODE) |
          rdma40g_sq_header_flags(info->read_fence, info->local_fence, info->signaled, qp->swqe_polarity));
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_mw_bind(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_mw_bind: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_mw_bind: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_bind_window_info& op = info->op.bind_window;
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, kWqe32);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_mw_bind: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  const auto length = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(op.bind_len)));
  rdma40g_write_qword(wqe, 0, length);
  rdma40g_write_qword(wqe, 8, std::uint64_t{op.mr_stag} | std::uint64_t{op.mw_stag} << 32);
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, op.bind_addr);
  const std::uint8_t rights =
      (op.access_a != 0 ? RDMA40G_BIND_RIGHT_A : 0) | (op.access_b != 0 ? RDMA40G_BIND_RIGHT_B : 0);
  rdma40g_write_qword(
      wqe, RDMA40G_WQE_HEADER,
      Field(RDMA40G_OP_BIND_MW, RDMA40G_WQE_OPCODE) | Field(rights, RDMA40G_WQE_BIND_RIGHTS) |
          Bit(RDMA40G_WQE_BIND_VA_BASED, op.addressing_type == RDMA40G_BIND_VA_BASED) |
          rdma40g_sq_header_flags(info->read_fence, info->local_fence, info->signaled, qp->swqe_polarity));
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_nop(rdma40g_qp_uk* qp, std::uint64_t wr_id, std::uint8_t signaled, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) return RDMA40G_ERR_BAD_PTR;
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, kWqe32);
  if (wqe == 0) {
    RDMA40G_DIAG("%s: rdma40g_nop: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = wr_id;
  rdma40g_write_qword(wqe, 0, 0);
  rdma40g_write_qword(wqe, 8, 0);
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, 0);
  rdma40g_write_qword(
      wqe, RDMA40G_WQE_HEADER,
      Field(RDMA40G_OP_NOP, RDMA40G_WQE_OPCODE) | rdma40g_sq_header_flags(0, 0, signaled, qp->swqe_polarity));
  Post(qp, post);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_post_receive(rdma40g_qp_uk* qp, rdma40g_post_rq_info* info) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_post_receive: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_post_receive: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->sg_list == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_post_receive: bad info->sg_list ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  // Before the fragment count: an SRQ's QP has no receive maximum of its own.
  if (qp->use_srq != 0) {
    RDMA40G_DIAG("%s: rdma40g_post_receive: qp has srq assoc. wrong func");
    return RDMA40G_ERR_SRQ_ASSOC;
  }
  if (info->num_sges > qp->max_rq_frag_cnt) {
    RDMA40G_DIAG("%s: rdma40g_post_receive: frag count 0x%x more than max 0x%x\n", info->num_sges, qp->max_rq_frag_cnt);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_recv_wqe(qp, &position);
  if (wqe == 0) return RDMA40G_ERR_QP_RING_FULL;
  qp->rq_wrid_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, 0);
  SetFragments(wqe, info->sg_list, info->num_sges);
  rdma40g_write_qword(wqe, RDMA40G_WQE_HEADER,
                      Field(AddFragCount(info->num_sges), RDMA40G_WQE_ADD_FRAG_CNT) |
                          Bit(RDMA40G_WQE_VALID, (qp->rwqe_polarity & 1) != 0));
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_post_receive_srq(rdma40g_srq_uk* srq, rdma40g_post_rq_info* info) {
  if (!rdma40g_srq_uk_valid(srq)) {
    RDMA40G_DIAG("%s: rdma40g_post_receive_srq: bad srq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_post_receive_srq: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->sg_list == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_post_receive_srq: bad info->sg_list ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->num_sges > srq->max_frag_cnt) {
    RDMA40G_DIAG("%s: rdma40g_post_receive_srq: frag count 0x%x more than max 0x%x\n", info->num_sges,
                 srq->max_frag_cnt);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  // Room on the ring and a free slot both before anything is taken, so that
  // a refused post leaves no reserved WQE the engine would stop on.
  const rdma40g_ring& ring = srq->srq_ring;
  if (!RingSane(ring) || Used(ring) + 1 >= ring.size) return RDMA40G_ERR_QP_RING_FULL;
  const std::int32_t slot = rdma40g_srq_alloc_slot(srq);
  if (slot < 0) return RDMA40G_ERR_QP_RING_FULL;
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_srq_get_next_recv_wqe(srq, &position);
  srq->rq_wrid_array[slot] = info->wr_id;
  const HWL_DEVICE_ADDRESS copy = rdma40g_srq_copy(srq, static_cast<std::uint32_t>(slot));
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, copy);
  SetFragments(wqe, info->sg_list, info->num_sges);
  const std::uint64_t header =
      Field(AddFragCount(info->num_sges), RDMA40G_WQE_ADD_FRAG_CNT) | Bit(RDMA40G_WQE_VALID, (srq->polarity & 1) != 0);
  SetFragments(copy, info->sg_list, info->num_sges);
  rdma40g_write_qword(copy, RDMA40G_WQE_ADDRESS_WORD, reinterpret_cast<std::uintptr_t>(srq));
  rdma40g_write_qword(copy, RDMA40G_WQE_HEADER, header);
  rdma40g_write_qword(wqe, RDMA40G_WQE_HEADER, header);
  return RDMA40G_SUCCESS;
}
