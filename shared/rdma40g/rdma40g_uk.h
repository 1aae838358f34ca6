// The verbs part of the QP, CQ and SRQ records: the leading fields the data
// path works on, their initialisers (installed in the device's verbs table),
// the WQE size rules and the verbs operation tables those initialisers
// install. Posting and polling fill the tables' slots; none is here.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"
#include "rdma40g_queues.h"

// ---- status codes of the verbs layer ----
constexpr rdma40g_status RDMA40G_ERR_INVALID_FRAG_COUNT = -31;
constexpr rdma40g_status RDMA40G_ERR_INVALID_IMM_DATA_SIZE = -36;

// ---- limits ----
constexpr std::uint8_t RDMA40G_MAX_WQE_FRAGMENTS = 7;
constexpr std::uint32_t RDMA40G_MAX_INLINE_DATA = 112;
constexpr std::uint32_t RDMA40G_QUANTUM_BYTES = 32;  // send quanta and receive WQEs of shift 0
constexpr std::uint32_t RDMA40G_MIN_QUEUE_SIZE = 4;
constexpr std::uint32_t RDMA40G_MAX_QUEUE_QUANTA = 16384;  // size << WQE shift

// The records the verbs operations take (built by the data path).
struct rdma40g_sge;
struct rdma40g_post_sq_info;
struct rdma40g_post_rq_info;
struct rdma40g_cq_poll_info;
struct rdma40g_uda_post_info;
struct rdma40g_uda_recv_info;

// ---- the verbs operation tables, their slots in order ----
struct rdma40g_qp_uk_ops {
  void (*qp_post_wr)(rdma40g_qp_uk* qp);
  void (*qp_ring_push_db)(rdma40g_qp_uk* qp);
  rdma40g_status (*rdma_write)(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post);
  rdma40g_status (*rdma_read)(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t invalidate,
                              std::uint8_t post);
  rdma40g_status (*send)(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint32_t stag_to_invalidate,
                         std::uint8_t post);
  rdma40g_status (*imm_rdma_write)(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post);
  rdma40g_status (*imm_send)(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint32_t stag_to_invalidate,
                             std::uint8_t push, std::uint8_t post);
  rdma40g_status (*stag_local_invalidate)(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post);
  rdma40g_status (*mw_bind)(rdma40g_qp_uk* qp, rdma40g_post_sq_info* info, std::uint8_t post);
  rdma40g_status (*post_receive)(rdma40g_qp_uk* qp, rdma40g_post_rq_info* info);
  rdma40g_status (*post_receive_srq)(rdma40g_srq_uk* srq, rdma40g_post_rq_info* info);
  rdma40g_status (*nop)(rdma40g_qp_uk* qp, std::uint64_t wr_id, std::uint8_t signaled, std::uint8_t post);
};

struct rdma40g_cq_uk_ops {
  rdma40g_status (*cq_arm)(rdma40g_cq_uk* cq, std::uint32_t notify);
  rdma40g_status (*cq_poll_completion)(rdma40g_cq_uk* cq, rdma40g_cq_poll_info* info, std::uint8_t post);
  rdma40g_status (*cq_post_entries)(rdma40g_cq_uk* cq, std::uint8_t count);
  rdma40g_status (*cq_clean_qp_entries)(void* qp, rdma40g_cq_uk* cq);
};

struct rdma40g_uda_uk_ops {
  rdma40g_status (*uda_send)(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t post);
  rdma40g_status (*uda_imm_send)(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t post);
  rdma40g_status (*uda_imm_send_push)(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t push,
                                      std::uint8_t post);
  rdma40g_status (*uda_post_recv)(rdma40g_qp_uk* qp, rdma40g_uda_recv_info* info);
};

static_assert(sizeof(rdma40g_qp_uk_ops) == 12 * sizeof(void*));
static_assert(sizeof(rdma40g_cq_uk_ops) == 4 * sizeof(void*));
static_assert(sizeof(rdma40g_uda_uk_ops) == 4 * sizeof(void*));

extern const rdma40g_qp_uk_ops rdma40g_qp_uk_ops_table;
extern const rdma40g_cq_uk_ops rdma40g_cq_uk_ops_table;
extern const rdma40g_uda_uk_ops rdma40g_uda_uk_ops_table;

// A work ring: positions count quanta (send), WQEs (receive, SRQ) or
// entries.
struct rdma40g_ring {
  std::uint32_t head;
  std::uint32_t tail;
  std::uint32_t size;
};

// ---- the QP's verbs part: the leading part of rdma40g_qp ----
struct rdma40g_qp_uk {
  std::uint32_t signature;
  HWL_DEVICE_ADDRESS sq_base;        // send quanta
  HWL_DEVICE_ADDRESS rq_base;        // receive WQEs
  HWL_DEVICE_ADDRESS wqe_alloc_reg;  // WQE doorbell: receives the QP id
  std::uint64_t* sq_wrtrk_array;     // one work request ID per send quantum
  std::uint64_t* rq_wrid_array;      // one per receive WQE
  HWL_DEVICE_ADDRESS shadow_area;    // quadword 0 bits 0-13 the engine's send position
  HWL_DEVICE_ADDRESS push_db;        // receives the QP id
  HWL_DEVICE_ADDRESS push_wqe;       // device memory a pushed WQE is copied to
  rdma40g_ring sq_ring;              // size = sq_size << send shift
  rdma40g_ring rq_ring;
  std::uint32_t qp_id;
  std::uint32_t sq_size;
  std::uint32_t rq_size;  // 0 with an SRQ
  const rdma40g_qp_uk_ops* ops;
  std::uint8_t use_srq;
  std::uint8_t swqe_polarity;
  std::uint8_t rwqe_polarity;
  std::uint8_t rq_wqe_size;             // receive WQE shift: 0, 1 or 2
  std::uint8_t rq_wqe_size_multiplier;  // receive WQE quadwords: 4 << shift
  std::uint8_t max_sq_frag_cnt;
  std::uint8_t max_rq_frag_cnt;
  const rdma40g_uda_uk_ops* uda_ops;  // datagram QPs only
  std::uint32_t pass_through[2];      // the request's, not read here
  // The first send position reserved since the doorbell was last
  // considered: an engine idle there has run all before it and must be rung.
  std::uint8_t sq_unrung;
  std::uint32_t sq_unrung_start;
};

struct rdma40g_qp_uk_init_info {
  HWL_DEVICE_ADDRESS sq_base;
  HWL_DEVICE_ADDRESS rq_base;
  HWL_DEVICE_ADDRESS wqe_alloc_reg;  // the QP init computes it
  HWL_DEVICE_ADDRESS shadow_area;
  std::uint64_t* sq_wrtrk_array;
  std::uint64_t* rq_wrid_array;
  HWL_DEVICE_ADDRESS push_db;
  HWL_DEVICE_ADDRESS push_wqe;
  std::uint32_t qp_id;
  std::uint32_t sq_size;
  std::uint32_t rq_size;
  std::uint8_t max_sq_frag_cnt;
  std::uint8_t max_rq_frag_cnt;
  std::uint8_t reserve_first_position;  // send ring position 0 kept for the control path
  std::uint32_t pass_through[2];
};

struct rdma40g_cq_uk_init_info {
  HWL_DEVICE_ADDRESS cqe_alloc_reg;  // arm doorbell: the CQ init computes it
  HWL_DEVICE_ADDRESS cq_base;
  HWL_DEVICE_ADDRESS shadow_area;
  std::uint32_t cq_size;
  std::uint32_t cq_id;
  std::uint8_t avoid_mem_cflct;  // 64-byte entries
};

// ---- the SRQ's verbs part: the leading part of rdma40g_srq ----
struct rdma40g_srq_uk {
  std::uint32_t signature;
  HWL_DEVICE_ADDRESS srq_base;   // the WQEs
  std::uint64_t* rq_wrid_array;  // one work request ID per slot
  HWL_DEVICE_ADDRESS sw_wqe;     // the slots' software WQE copies
  std::uint64_t* slot_use;       // non-zero while a slot holds a posted receive
  void* unread;                  // the request's, not read here
  rdma40g_ring srq_ring;
  std::uint32_t slot_count;  // the SRQ size
  std::uint8_t wqe_shift;
  std::uint8_t max_frag_cnt;
  std::uint8_t wqe_size_multiplier;  // quadwords: 4 << shift
  std::uint8_t slot_search_start;
  std::uint8_t polarity;
};

struct rdma40g_srq_uk_init_info {
  HWL_DEVICE_ADDRESS srq_base;
  std::uint64_t* rq_wrid_array;
  HWL_DEVICE_ADDRESS sw_wqe;
  std::uint64_t* slot_use;
  void* unread;
  std::uint32_t srq_size;
  std::uint8_t max_frag_cnt;
};

// ---- WQE size rules ----
// Bytes of a WQE carrying `frag_cnt` fragments: 32, 64 or 128; 8 or more: -31.
[[nodiscard]] rdma40g_status rdma40g_fragcnt_to_wqesize(std::uint8_t frag_cnt, std::uint8_t* wqe_size);
// Bytes of a WQE carrying `length` inline bytes; above 112: -36.
[[nodiscard]] rdma40g_status rdma40g_imm_data_size_to_wqesize(std::uint32_t length, std::uint8_t* wqe_size);
// The WQE shift for `frag_cnt` fragments (always stored); -26 when `size`
// is below 4, not a power of two, or size << shift exceeds 16384.
[[nodiscard]] rdma40g_status rdma40g_get_wqe_shift(std::uint32_t size, std::uint8_t frag_cnt, std::uint8_t* shift);

// ---- the initialisers (the device's verbs table) ----
[[nodiscard]] rdma40g_status rdma40g_qp_uk_init(rdma40g_qp_uk* qp, rdma40g_qp_uk_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_cq_uk_init(rdma40g_cq_uk* cq, rdma40g_cq_uk_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_srq_uk_init(rdma40g_srq_uk* srq, rdma40g_srq_uk_init_info* info);
// Installs the datagram operations in the QP.
[[nodiscard]] rdma40g_status rdma40g_uda_qp_uk_init(rdma40g_qp* qp);
