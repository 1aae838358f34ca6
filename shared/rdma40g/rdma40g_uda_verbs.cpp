// The datagram QP's verbs operations: sends (fragments or inline, with
// push) and receive posting, on the rings the posting side reserves.
#include "rdma40g_post.h"
#include "rdma40g_uda.h"

namespace {

std::uint64_t Field(std::uint64_t value, unsigned shift, unsigned width) { return rdma40g_field(value, shift, width); }
std::uint64_t Field(std::uint64_t value, rdma40g_wqe_field field) {
  return rdma40g_field(value, field.shift, field.width);
}

constexpr unsigned kInlineQuantaShift = 4;  // the inline forms' bits 38-40: the length / 16

// Quadword 2 of every datagram send: D7 to D11; the fragment form adds D1 to D3.
std::uint64_t AddressWord(const rdma40g_uda_post_info& info, bool fragments) {
  std::uint64_t word = Field(info.d7, 56, 7) | Field(info.d8, 48, 7) | Field(info.d9, 30, 2) | Field(info.d10, 28, 2) |
                       Field(info.d11, 24, 4);
  if (fragments) word |= Field(info.d1, 32, 9) | Field(info.d2, 16, 8) | Field(info.d3, 0, 16);
  return word;
}

// The header bits every datagram send shares (no read fence).
std::uint64_t HeaderBits(const rdma40g_uda_post_info& info, std::uint8_t polarity) {
  return Field(info.op_type, RDMA40G_WQE_OPCODE) | Field(info.d13, 41, 1) | Field(info.d6, 42, 2) |
         Field(info.d12, 44, 1) | Field(info.d5, 45, 1) | Field(info.d4, 46, 1) |
         rdma40g_sq_header_flags(0, info.local_fence != 0 ? 1 : 0, info.signaled != 0 ? 1 : 0, polarity);
}

// The inline forms, their texts printed with `name` as the first argument.
rdma40g_status ImmSend(const char* name, rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, bool push_form,
                       std::uint8_t push, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: rdma40g_uda_imm_send: bad qp ptr\n", name);
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr || (info->op.inline_send.len > 0 && info->op.inline_send.data == nullptr)) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: rdma40g_uda_imm_send: bad info ptr\n", name);
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint32_t length = info->op.inline_send.len;
  std::uint8_t size = 0;
  if (length > RDMA40G_MAX_INLINE_DATA || rdma40g_imm_data_size_to_wqesize(length, &size) != RDMA40G_SUCCESS) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: rdma40g_uda_imm_send: invalid imm data size 0x%x\n", name, length);
    return RDMA40G_ERR_INVALID_IMM_DATA_SIZE;
  }
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, size);
  if (wqe == 0) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: rdma40g_uda_imm_send: sq is full\n", name);
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  const std::uint64_t address_word = AddressWord(*info, false);
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, address_word);
  rdma40g_write_inline(wqe, info->op.inline_send.data, length);
  const std::uint64_t header = HeaderBits(*info, qp->swqe_polarity) | Field(length, RDMA40G_WQE_INLINE_LEN) |
                               Field(1, RDMA40G_WQE_INLINE, 1) |
                               Field(length >> kInlineQuantaShift, RDMA40G_WQE_ADD_FRAG_CNT) |
                               Field(push_form && push != 0 ? 1 : 0, RDMA40G_WQE_PUSH, 1);
  rdma40g_write_qword(wqe, RDMA40G_WQE_HEADER, header);
  if (push_form && push != 0 && length <= RDMA40G_MAX_PUSH_INLINE && qp->push_wqe != 0) {
    // The copy in device memory: the position first, the data over it.
    rdma40g_write_qword(qp->push_wqe, 0, position);
    if (length > 0) rdma40g_write_inline(qp->push_wqe, info->op.inline_send.data, length);
    rdma40g_write_qword(qp->push_wqe, RDMA40G_WQE_ADDRESS_WORD, address_word);
    rdma40g_write_qword(qp->push_wqe, RDMA40G_WQE_HEADER, header);
    rdma40g_qp_ring_push_doorbell(qp);
    return RDMA40G_SUCCESS;
  }
  if (post != 0) rdma40g_qp_post_wr(qp);
  return RDMA40G_SUCCESS;
}

}  // namespace

const rdma40g_uda_uk_ops rdma40g_uda_uk_ops_table = {
    .uda_send = rdma40g_uda_send,
    .uda_imm_send = rdma40g_uda_imm_send,
    .uda_imm_send_push = rdma40g_uda_imm_send_push,
    .uda_post_recv = rdma40g_uda_post_recv,
};

rdma40g_status rdma40g_uda_send(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t post) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_uda_send: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr || (info->op.send.num_sges > 0 && info->op.send.sg_list == nullptr)) {
    RDMA40G_DIAG("%s: rdma40g_uda_send: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint8_t count = info->op.send.num_sges;
  std::uint8_t size = 0;
  if (count > qp->max_sq_frag_cnt || rdma40g_fragcnt_to_wqesize(count, &size) != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_uda_send: frag cnt (0x%x) more than max  (0x%x)\n", count, qp->max_sq_frag_cnt);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(qp, &position, size);
  if (wqe == 0) {
    // The datagram send reports a full ring as the plain send does.
    RDMA40G_DIAG("%s: rdma40g_send: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  qp->sq_wrtrk_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, AddressWord(*info, true));
  if (count == 0) {
    rdma40g_write_qword(wqe, 0, 0);
    rdma40g_write_qword(wqe, 8, 0);
  }
  for (std::uint32_t i = 0; i < count; ++i)
    rdma40g_set_fragment(wqe, rdma40g_fragment_offset(i), &info->op.send.sg_list[i]);
  const std::uint64_t additional = count > 1 ? count - 1 : 0;
  rdma40g_write_qword(wqe, RDMA40G_WQE_HEADER,
                      HeaderBits(*info, qp->swqe_polarity) | Field(additional, RDMA40G_WQE_ADD_FRAG_CNT));
  if (post != 0) rdma40g_qp_post_wr(qp);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_uda_imm_send(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t post) {
  return ImmSend(__func__, qp, info, false, 0, post);
}

rdma40g_status rdma40g_uda_imm_send_push(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t push,
                                         std::uint8_t post) {
  return ImmSend(__func__, qp, info, true, push, post);
}

rdma40g_status rdma40g_uda_post_recv(rdma40g_qp_uk* qp, rdma40g_uda_recv_info* info) {
  if (!rdma40g_qp_uk_valid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_uda_post_recv: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_uda_post_recv: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->list.sg_list == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_uda_post_recv: bad info->sg_list ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  // Before the fragment count: a QP on an SRQ has no receive maximum of its own.
  if (qp->use_srq != 0) {
    RDMA40G_DIAG("%s: rdma40g_uda_post_recv: qp has srq assoc. wrong func");
    return RDMA40G_ERR_SRQ_ASSOC;
  }
  if (info->num_sges > qp->max_rq_frag_cnt) {
    RDMA40G_DIAG("%s: rdma40g_uda_post_recv: frag count 0x%x more than max 0x%x\n",
                 static_cast<std::uint32_t>(info->num_sges), qp->max_rq_frag_cnt);
    return RDMA40G_ERR_INVALID_FRAG_COUNT;
  }
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_recv_wqe(qp, &position);
  if (wqe == 0) return RDMA40G_ERR_QP_RING_FULL;
  qp->rq_wrid_array[position] = info->wr_id;
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, 0);
  const auto count = static_cast<std::uint32_t>(info->num_sges);
  for (std::uint32_t i = 0; i < count; ++i)
    rdma40g_set_fragment(wqe, rdma40g_fragment_offset(i), &info->list.sg_list[i]);
  const std::uint64_t additional = count > 1 ? count - 1 : 0;
  rdma40g_write_qword(wqe, RDMA40G_WQE_HEADER,
                      Field(additional, RDMA40G_WQE_ADD_FRAG_CNT) | Field(qp->rwqe_polarity, RDMA40G_WQE_VALID, 1));
  return RDMA40G_SUCCESS;
}
