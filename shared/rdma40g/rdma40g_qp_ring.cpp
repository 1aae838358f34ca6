// QP-ring control messages.
#include "rdma40g_qp_ring.h"

#include "rdma40g_cqp.h"
#include "rdma40g_post.h"
#include "rdma40g_stag.h"

namespace {

constexpr std::uint8_t kWqe32 = 32;
constexpr unsigned kIndexLowWidth = 12;
constexpr unsigned kIndexHighShift = 48;
constexpr unsigned kIndexHighWidth = 16;
constexpr unsigned kStagKeyWidth = 8;
constexpr unsigned kStagIndexShift = 8;
constexpr unsigned kStagIndexWidth = 24;
constexpr unsigned kChunkSizeShift = 44;
constexpr unsigned kField46Shift = 46;
constexpr unsigned kAccessRightsShift = 48;
constexpr unsigned kAccessRightsWidth = 5;
constexpr unsigned kVaBasedShift = 53;

std::uint64_t SignExtended(std::uint32_t address) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(address)));
}

// A QP the control path may write on: signed, with a send queue, a PD and
// a device whose control QP is up. The messages name the operation.
bool QpValid(const rdma40g_qp* qp) {
  return qp != nullptr && qp->qp_uk.signature == RDMA40G_QP_SIGNATURE && qp->qp_uk.sq_base != 0 && qp->pd != nullptr &&
         qp->pd->signature == RDMA40G_PD_SIGNATURE && rdma40g_device_cqp(qp->pd->device) != nullptr;
}

// One 32-byte WQE: the send ID of its position set (when one is given),
// quadwords 0, 8 and 16, then the header with the valid bit. 0 when the
// ring is full (nothing reserved).
bool WriteMessage(rdma40g_qp* qp, const std::uint64_t* wr_id, std::uint64_t q0, std::uint64_t q8, std::uint64_t q16,
                  std::uint64_t header, bool valid) {
  rdma40g_qp_uk& uk = qp->qp_uk;
  std::uint32_t position = 0;
  const HWL_DEVICE_ADDRESS wqe = rdma40g_qp_get_next_send_wqe(&uk, &position, kWqe32);
  if (wqe == 0) return false;
  if (wr_id != nullptr && uk.sq_wrtrk_array != nullptr) uk.sq_wrtrk_array[position] = *wr_id;
  rdma40g_write_qword(wqe, 0, q0);
  rdma40g_write_qword(wqe, 8, q8);
  rdma40g_write_qword(wqe, RDMA40G_WQE_ADDRESS_WORD, q16);
  rdma40g_write_qword(wqe, RDMA40G_WQE_HEADER,
                      header | (valid ? rdma40g_sq_header_flags(0, 0, 0, uk.swqe_polarity) : 0));
  return true;
}

std::uint64_t Opcode(std::uint8_t opcode) { return rdma40g_field(opcode, 32, 6); }

std::uint64_t LsmmHeader() {
  return Opcode(RDMA40G_OP_LSMM) | rdma40g_field(1, RDMA40G_LSMM_FLAG_A, 1) | rdma40g_field(1, RDMA40G_LSMM_FLAG_B, 1);
}

}  // namespace

rdma40g_status rdma40g_mr_fast_register(rdma40g_qp* qp, rdma40g_fast_reg_info* info, std::uint8_t post) {
  if (!QpValid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_mr_fast_register: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_mr_fast_register: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const bool va_based = info->addr_type == RDMA40G_ADDR_TYPE_VA_BASED;
  const std::uint64_t q0 = va_based ? SignExtended(info->va32) : info->va;
  const std::uint64_t q8 = rdma40g_field(info->index_word, 0, kIndexLowWidth);
  const std::uint64_t q16 = info->addr_word | rdma40g_field(info->index_word, kIndexHighShift, kIndexHighWidth);
  const std::uint64_t header = rdma40g_field(info->stag_key, 0, kStagKeyWidth) |
                               rdma40g_field(info->stag_idx, kStagIndexShift, kStagIndexWidth) |
                               Opcode(RDMA40G_OP_FAST_REGISTER) | rdma40g_field(info->chunk_size, kChunkSizeShift, 2) |
                               rdma40g_field(info->field_46, kField46Shift, 2) |
                               rdma40g_field(info->access_rights, kAccessRightsShift, kAccessRightsWidth) |
                               rdma40g_field(info->addr_type, kVaBasedShift, 1) |
                               rdma40g_sq_header_flags(info->read_fence, info->local_fence, info->signaled, 0);
  if (!WriteMessage(qp, &info->wr_id, q0, q8, q16, header, true)) {
    RDMA40G_DIAG("%s: rdma40g_mr_fast_register: sq is full\n");
    return RDMA40G_ERR_QP_RING_FULL;
  }
  if (post != 0) rdma40g_qp_post_wr(&qp->qp_uk);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_qp_send_lsmm(rdma40g_qp* qp, void* buffer, std::uint32_t length, std::uint32_t stag) {
  if (!QpValid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_qp_send_lsmm: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (buffer == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_send_lsmm: bad lsmm_buf ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint64_t id = 0;
  const std::uint64_t address = SignExtended(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer)));
  if (!WriteMessage(qp, &id, address, rdma40g_field(length, 0, 32) | rdma40g_field(stag, 32, 32), 0, LsmmHeader(),
                    true)) {
    return RDMA40G_ERR_QP_RING_FULL;
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_qp_send_lsmm_nostag(rdma40g_qp* qp, void* buffer, std::uint32_t length) {
  if (!QpValid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_qp_send_lsmm_nostag: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (buffer == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_send_lsmm_nostag: bad lsmm_buf ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint64_t id = 0;
  const std::uint64_t address = SignExtended(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer)));
  if (!WriteMessage(qp, &id, address, rdma40g_field(length, 0, 32), 0, LsmmHeader(), true)) {
    return RDMA40G_ERR_QP_RING_FULL;
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_qp_send_rtr(rdma40g_qp* qp, std::uint8_t flag) {
  if (!QpValid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_qp_send_rtr: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint64_t id = 0;
  const std::uint8_t opcode = flag != 0 ? RDMA40G_OP_RTR_SET : RDMA40G_OP_RTR_CLEAR;
  if (!WriteMessage(qp, &id, 0, 0, 0, Opcode(opcode), true)) return RDMA40G_ERR_QP_RING_FULL;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_fill_sq_wqe_index0(rdma40g_qp* qp) {
  if (!QpValid(qp)) {
    RDMA40G_DIAG("%s: rdma40g_fill_sq_wqe_index0: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!WriteMessage(qp, nullptr, 0, 0, 0, 0, false)) return RDMA40G_ERR_QP_RING_FULL;
  return RDMA40G_SUCCESS;
}
