// The control messages the control path places on a QP's own send queue
// instead of the control QP: fast register, the two LSMM messages, RTR and
// the zeroing of a send WQE. Each takes one 32-byte WQE through the send
// ring's reservation and writes its header last; only a fast register with
// post set rings the WQE doorbell.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"
#include "rdma40g_qp.h"

constexpr std::uint8_t RDMA40G_OP_LSMM = 3;
constexpr std::uint8_t RDMA40G_OP_RTR_SET = 1;
constexpr std::uint8_t RDMA40G_OP_RTR_CLEAR = 0;
constexpr unsigned RDMA40G_LSMM_FLAG_A = 58;
constexpr unsigned RDMA40G_LSMM_FLAG_B = 59;

struct rdma40g_fast_reg_info {
  std::uint64_t wr_id;
  std::uint64_t va;
  std::uint32_t va32;  // taken with addressing type 1
  std::uint64_t addr_word;
  std::uint32_t field_46;    // 2 bits
  std::uint32_t chunk_size;  // 2 bits
  // Bits 0-11 in quadword 8, bits 0-15 in quadword 16's bits 48-63.
  std::uint32_t index_word;
  std::uint32_t addr_type;  // 1: virtual-address based
  std::uint32_t stag_idx;   // 24 bits
  std::uint16_t access_rights;
  std::uint8_t stag_key;
  std::uint8_t local_fence;
  std::uint8_t read_fence;
  std::uint8_t signaled;
};

[[nodiscard]] rdma40g_status rdma40g_mr_fast_register(rdma40g_qp* qp, rdma40g_fast_reg_info* info, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_qp_send_lsmm(rdma40g_qp* qp, void* buffer, std::uint32_t length,
                                                  std::uint32_t stag);
[[nodiscard]] rdma40g_status rdma40g_qp_send_lsmm_nostag(rdma40g_qp* qp, void* buffer, std::uint32_t length);
[[nodiscard]] rdma40g_status rdma40g_qp_send_rtr(rdma40g_qp* qp, std::uint8_t flag);
// The next send WQE made all zero (its header too: the engine skips it).
[[nodiscard]] rdma40g_status rdma40g_fill_sq_wqe_index0(rdma40g_qp* qp);
