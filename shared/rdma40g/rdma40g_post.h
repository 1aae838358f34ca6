// The posting side of the verbs layer: send-ring reservation (with the NOP
// padding that aligns WQEs of two and four quanta), the send operations
// (send, RDMA write and read, inline data with push, local invalidate,
// window bind, NOP), the WQE doorbell, and receive and SRQ posting. The
// slots of the QP verbs table point here. Plain memory work on the rings:
// no locks, no allocation, no waiting.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"
#include "rdma40g_uk.h"

// ---- status codes of the posting side (a full ring is RDMA40G_ERR_QP_RING_FULL) ----
constexpr rdma40g_status RDMA40G_ERR_INVALID_MSG_SIZE = -29;
constexpr rdma40g_status RDMA40G_ERR_SRQ_ASSOC = -52;

// ---- limits ----
constexpr std::uint64_t RDMA40G_MAX_RDMA_WRITE_BYTES = 0x7FC00000;
constexpr std::uint32_t RDMA40G_MAX_PUSH_INLINE = 96;
constexpr std::uint32_t RDMA40G_SHADOW_SQ_POSITION_MASK = 0x3FFF;  // shadow quadword 0 bits 0-13

// ---- send-WQE opcodes ----
constexpr std::uint8_t RDMA40G_OP_RDMA_WRITE = 0;
constexpr std::uint8_t RDMA40G_OP_RDMA_READ = 1;
constexpr std::uint8_t RDMA40G_OP_SEND = 3;
constexpr std::uint8_t RDMA40G_OP_SEND_INV = 4;
constexpr std::uint8_t RDMA40G_OP_BIND_MW = 8;
constexpr std::uint8_t RDMA40G_OP_FAST_REGISTER = 9;
constexpr std::uint8_t RDMA40G_OP_LOCAL_INVALIDATE = 10;
constexpr std::uint8_t RDMA40G_OP_RDMA_READ_INV_STAG = 11;
constexpr std::uint8_t RDMA40G_OP_NOP = 12;

// ---- WQE layout (byte offsets of its quadwords; quadword n is 8n) ----
constexpr std::uint32_t RDMA40G_WQE_ADDRESS_WORD = 16;  // quadword 2
constexpr std::uint32_t RDMA40G_WQE_HEADER = 24;        // quadword 3
constexpr std::uint32_t RDMA40G_FRAGMENT_BYTES = 16;

// Header fields: {shift, width}.
struct rdma40g_wqe_field {
  unsigned shift;
  unsigned width;
};
constexpr rdma40g_wqe_field RDMA40G_WQE_STAG = {0, 32};
constexpr rdma40g_wqe_field RDMA40G_WQE_OPCODE = {32, 6};
constexpr rdma40g_wqe_field RDMA40G_WQE_ADD_FRAG_CNT = {38, 3};
constexpr rdma40g_wqe_field RDMA40G_WQE_INLINE_LEN = {48, 7};
constexpr rdma40g_wqe_field RDMA40G_WQE_BIND_RIGHTS = {48, 5};
constexpr unsigned RDMA40G_WQE_BIND_VA_BASED = 53;
constexpr unsigned RDMA40G_WQE_PUSH = 56;
constexpr unsigned RDMA40G_WQE_INLINE = 57;
constexpr unsigned RDMA40G_WQE_READ_FENCE = 60;
constexpr unsigned RDMA40G_WQE_LOCAL_FENCE = 61;
constexpr unsigned RDMA40G_WQE_SIGNALED = 62;
constexpr unsigned RDMA40G_WQE_VALID = 63;
// The bind's two access flags in the rights field.
constexpr std::uint8_t RDMA40G_BIND_RIGHT_A = 1 << 2;
constexpr std::uint8_t RDMA40G_BIND_RIGHT_B = 1 << 3;
constexpr std::uint32_t RDMA40G_BIND_VA_BASED = 1;  // the addressing type that sets bit 53

// ---- requests ----
// A scatter-gather element: in a WQE the tagged offset, then the length
// (bits 0-31) with the STag (bits 32-63).
struct rdma40g_sge {
  std::uint64_t tag_off;
  std::uint32_t len;
  std::uint32_t stag;
};

struct rdma40g_rdma_write_info {
  rdma40g_sge* lo_sg_list;
  std::uint8_t num_lo_sges;
  rdma40g_sge rem_addr;
};
struct rdma40g_rdma_read_info {
  rdma40g_sge lo_addr;
  rdma40g_sge rem_addr;
};
struct rdma40g_post_send_info {
  rdma40g_sge* sg_list;
  std::uint8_t num_sges;
};
struct rdma40g_inline_rdma_write_info {
  const void* data;
  std::uint32_t len;
  rdma40g_sge rem_addr;
};
struct rdma40g_post_inline_send_info {
  const void* data;
  std::uint32_t len;
};
struct rdma40g_inv_local_stag_info {
  std::uint32_t target_stag;
};
struct rdma40g_bind_window_info {
  std::uint32_t mr_stag;  // STag A
  std::uint64_t bind_addr;
  std::uint32_t bind_len;
  std::uint32_t addressing_type;  // 1: virtual-address based
  std::uint8_t access_a;
  std::uint8_t access_b;
  std::uint32_t mw_stag;  // STag B
};

struct rdma40g_post_sq_info {
  std::uint64_t wr_id;
  std::uint8_t op_type;
  std::uint8_t signaled;
  std::uint8_t read_fence;
  std::uint8_t local_fence;
  union {
    rdma40g_rdma_write_info rdma_write;
    rdma40g_rdma_read_info rdma_read;
    rdma40g_post_send_info send;
    rdma40g_inline_rdma_write_info inline_rdma_write;
    rdma40g_post_inline_send_info inline_send;
    rdma40g_inv_local_stag_info inv_local_stag;
    rdma40g_bind_window_info bind_window;
  } op;
};

struct rdma40g_post_rq_info {
  std::uint64_t wr_id;
  rdma40g_sge* sg_list;
  std::uint32_t num_sges;
};

// ---- steps the posting operations share (the datagram and QP-ring
// messages use them too) ----
// Stores the 32-bit value at `address` + `offset` (rounded down to 4).
void rdma40g_write_dword(HWL_DEVICE_ADDRESS address, std::uint32_t offset, std::uint32_t value);
// Writes the fragment's two quadwords at byte `offset` of the WQE.
void rdma40g_set_fragment(HWL_DEVICE_ADDRESS wqe, std::uint32_t offset, const rdma40g_sge* sge);
// Byte offset of fragment `index` in a WQE: 0, then 32 + 16 (index - 1).
constexpr std::uint32_t rdma40g_fragment_offset(std::uint32_t index) {
  return index == 0 ? 0 : 32 + RDMA40G_FRAGMENT_BYTES * (index - 1);
}
// Writes `length` inline bytes into the WQE: bytes 0-15 at 0-15, byte i
// from 16 on at i + 16; the quadwords they touch are filled with zeros past
// the data. The header quadword is left alone.
void rdma40g_write_inline(HWL_DEVICE_ADDRESS wqe, const void* data, std::uint32_t length);
// The header bits every send WQE shares: fences, signaled, valid.
std::uint64_t rdma40g_sq_header_flags(std::uint8_t read_fence, std::uint8_t local_fence, std::uint8_t signaled,
                                      std::uint8_t polarity);

// Reserves a send WQE of `wqe_size` bytes (32, 64 or 128) and returns its
// address (0 when the ring has no room; nothing then changes) with its
// position in quanta. A WQE of two quanta starts on an even quantum and one
// of four on a multiple of four: the quanta skipped for this are taken too
// and each gets an unsignaled NOP (work request ID 0) written before the
// call returns. The polarity flips whenever position 0 is taken.
HWL_DEVICE_ADDRESS rdma40g_qp_get_next_send_wqe(rdma40g_qp_uk* qp, std::uint32_t* position, std::uint8_t wqe_size);
// The quanta of the send WQE at `position` as its header gives them (from
// the inline length with the inline flag, else from the additional
// fragment count): 1, 2 or 4. A completion retires this many.
std::uint32_t rdma40g_sq_wqe_quanta(const rdma40g_qp_uk* qp, std::uint32_t position);
// The next receive WQE of the QP, or of the SRQ (0 when full).
HWL_DEVICE_ADDRESS rdma40g_qp_get_next_recv_wqe(rdma40g_qp_uk* qp, std::uint32_t* position);
HWL_DEVICE_ADDRESS rdma40g_srq_get_next_recv_wqe(rdma40g_srq_uk* srq, std::uint32_t* position);
// Takes a free SRQ slot (marked in use) or answers -1.
std::int32_t rdma40g_srq_alloc_slot(rdma40g_srq_uk* srq);
// The SRQ's software WQE copies: one array of slot-sized entries (the
// SRQ's WQE size); the slot of a copy is (copy - base) / entry bytes.
inline std::uint32_t rdma40g_srq_copy_bytes(const rdma40g_srq_uk* srq) {
  return RDMA40G_QUANTUM_BYTES << srq->wqe_shift;
}
inline HWL_DEVICE_ADDRESS rdma40g_srq_copy(const rdma40g_srq_uk* srq, std::uint32_t slot) {
  return srq->sw_wqe + static_cast<HWL_DEVICE_ADDRESS>(slot) * rdma40g_srq_copy_bytes(srq);
}

// Whether the records are signed and have their rings.
bool rdma40g_qp_uk_valid(const rdma40g_qp_uk* qp);
bool rdma40g_srq_uk_valid(const rdma40g_srq_uk* srq);

// ---- the QP verbs table's operations ----
// Writes the QP id to the WQE doorbell when the engine's position (shadow
// quadword 0 bits 0-13) equals the send tail, or the first position reserved
// since the last call (the engine has run all before it and waits): never
// while the engine is still working behind them.
void rdma40g_qp_post_wr(rdma40g_qp_uk* qp);
void rdma40g_qp_ring_push_doorbell(rdma40g_qp_uk* qp);
[[nodiscard]] rdma40g_status rdma40g_rdma_write(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_rdma_read(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t invalidate,
                                               std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_send(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info,
                                          std::uint32_t stag_to_invalidate, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_imm_rdma_write(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post);
// With push and at most 96 inline bytes the WQE is also copied to the push
// area and the push doorbell rung; otherwise `post` decides.
[[nodiscard]] rdma40g_status rdma40g_imm_send(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info,
                                              std::uint32_t stag_to_invalidate, std::uint8_t push, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_stag_local_invalidate(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info,
                                                           std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_mw_bind(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_post_receive(rdma40g_qp_uk* qp, rdma40g_post_rq_info* info);
// A full SRQ ring or no free slot: -30 with nothing reserved.
[[nodiscard]] rdma40g_status rdma40g_post_receive_srq(rdma40g_srq_uk* srq, rdma40g_post_rq_info* info);
[[nodiscard]] rdma40g_status rdma40g_nop(rdma40g_qp_uk* qp, std::uint64_t wr_id, std::uint8_t signaled,
                                         std::uint8_t post);
