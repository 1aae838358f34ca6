// CQs, QPs and SRQs on the control path: their records (behind the verbs
// part), the init operations that fill them and compute their doorbells,
// and their control-QP commands: CQ create, modify and destroy; QP create,
// modify, destroy, flush, context upload, suspend and resume; SRQ create,
// modify and destroy.
#pragma once

#include <cstdint>

#include "rdma40g_cqp.h"
#include "rdma40g_device.h"
#include "rdma40g_queues.h"
#include "rdma40g_uk.h"

// ---- doorbells: the register window base + these (0 without a base) ----
constexpr std::uint32_t RDMA40G_WQE_ALLOC = 0x4E3000;
constexpr std::uint32_t RDMA40G_VF_WQE_ALLOC = 0x4E0000;  // + 16 × the VF index

// ---- limits ----
constexpr std::uint32_t RDMA40G_MAX_QP_ID = 0x3FFFF;  // 0 is no QP
constexpr std::uint8_t RDMA40G_QP_TYPE_IWARP = 1;
constexpr std::uint8_t RDMA40G_QP_NEXT_STATE_ACTIONS = 5;  // the state whose modify counts the action flags

// ---- CQ ----
struct rdma40g_cq_init_info {
  rdma40g_device* device;
  std::uint64_t cq_pa;
  std::uint64_t shadow_area_pa;
  std::uint32_t ceq_id;
  std::uint32_t shadow_read_threshold;
  std::uint8_t virtual_map;
  std::uint8_t ceqe_mask;
  std::uint8_t pbl_chunk_size;
  std::uint32_t first_pm_pbl_idx;
  std::uint8_t ceq_id_valid;
  std::uint8_t flag60;
  std::uint8_t byte56;
  rdma40g_cq_uk_init_info cq_uk_init_info;
};

struct rdma40g_cq_modify_info {
  std::uint64_t cq_pa;
  std::uint32_t ceq_id;
  std::uint32_t cq_size;
  std::uint32_t shadow_read_threshold;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint8_t check_overflow;
  std::uint8_t cq_resize;
  std::uint8_t ceq_change;
  std::uint8_t check_overflow_change;
  std::uint32_t first_pm_pbl_idx;
  std::uint8_t ceq_id_valid;
};

[[nodiscard]] rdma40g_status rdma40g_cq_init(rdma40g_cq* cq, rdma40g_cq_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_cq_create(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t check_overflow,
                                               std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_cq_destroy(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_cq_modify(rdma40g_cq* cq, rdma40g_cq_modify_info* info, std::uint64_t scratch,
                                               std::uint8_t post);

// ---- QP ----
struct rdma40g_qp {
  rdma40g_qp_uk qp_uk;
  std::uint64_t sq_pa;  // with virtual map: page-list indexes
  std::uint64_t rq_pa;
  std::uint64_t hw_host_ctx_pa;  // quadword 16 of every QP command
  std::uint64_t shadow_area_pa;  // quadword 40 of every QP command
  std::uint64_t q2_pa;           // the second buffer: host context quadword 144
  rdma40g_pd* pd;                // its device is the QP's
  HWL_DEVICE_ADDRESS hw_host_ctx;
  rdma40g_srq* srq;     // none without an SRQ
  void* caller_buffer;  // kept for the caller; the control path never reads it
  std::int16_t qp_ctx_value1;
  std::int16_t qp_ctx_value2;
  std::uint8_t ctx_bytes[6];  // context bytes 1 to 6
  std::uint8_t virtual_map;
  std::uint8_t flush_half_a;  // set once by the first flush of each half
  std::uint8_t flush_half_b;
  std::uint8_t qp_type;     // 2 bits
  std::uint8_t hw_sq_size;  // size encodings
  std::uint8_t hw_rq_size;
  std::uint8_t use_srq;
  rdma40g_qp* next_created;  // the device's list of the QPs it created
};

struct rdma40g_qp_init_info {
  rdma40g_qp_uk_init_info qp_uk_init_info;
  rdma40g_pd* pd;
  rdma40g_srq* srq;
  HWL_DEVICE_ADDRESS host_ctx;
  void* caller_buffer;
  std::uint64_t sq_pa;
  std::uint64_t rq_pa;
  std::uint64_t host_ctx_pa;
  std::uint64_t q2_pa;
  std::uint64_t shadow_area_pa;
  std::uint8_t ctx_bytes[6];
  std::uint8_t use_srq;
  std::uint8_t virtual_map;
};

// Bytes Q0 to Q5: create header bits 60-62, 42 (any non-zero), 43, 47, 53, 59.
struct rdma40g_qp_create_info {
  std::uint8_t q0;
  std::uint8_t q1;
  std::uint8_t q2;
  std::uint8_t q3;
  std::uint8_t q4;
  std::uint8_t q5;
};

struct rdma40g_qp_modify_info {
  std::uint16_t value;      // quadword 8 bits 32-45
  std::uint8_t next_state;  // 3 bits
  std::uint8_t length;      // 4 bits
  std::uint8_t flag42;      // flag bytes by the header bit they set
  std::uint8_t flag43;
  std::uint8_t flag47;
  std::uint8_t flag53;
  std::uint8_t flag59;
  std::uint8_t flag58;
  std::uint8_t flag55;
  std::uint8_t action_flag2;
  std::uint8_t action_flag1;
  std::uint8_t flag44;
  std::uint8_t flag52;
};

struct rdma40g_qp_flush_info {
  std::uint16_t half_a_code1;
  std::uint16_t half_a_code2;
  std::uint16_t half_b_code1;
  std::uint16_t half_b_code2;
  std::uint16_t event_code;
  std::uint8_t event_source;  // 4 bits
  std::uint8_t flush_half_a;
  std::uint8_t flush_half_b;
  std::uint8_t codes_valid;
  std::uint8_t event_valid;
};

struct rdma40g_upload_context_info {
  std::uint64_t buffer_pa;
  std::uint8_t flag62;
  std::uint8_t flag61;
  std::uint32_t qp_id;
  std::uint8_t qp_type;  // 4 bits
};

[[nodiscard]] rdma40g_status rdma40g_qp_init(rdma40g_qp* qp, rdma40g_qp_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_qp_create(rdma40g_qp* qp, rdma40g_qp_create_info* info, std::uint64_t scratch,
                                               std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_qp_modify(rdma40g_qp* qp, rdma40g_qp_modify_info* info, std::uint64_t scratch,
                                               std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_qp_destroy(rdma40g_qp* qp, std::uint64_t scratch, std::uint8_t argument1,
                                                std::uint8_t argument2, std::uint8_t post);
// Each half is flushed at most once: a half already flushed is left out,
// and with neither left nothing is posted (0). A half is marked flushed
// once its command is written.
[[nodiscard]] rdma40g_status rdma40g_qp_flush_wqes(rdma40g_qp* qp, rdma40g_qp_flush_info* info, std::uint64_t scratch,
                                                   std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_qp_upload_context(rdma40g_device* device, rdma40g_upload_context_info* info,
                                                       std::uint64_t scratch, std::uint8_t post);
// The QP id goes in header bits 0-17, as in the other QP commands.
[[nodiscard]] rdma40g_status rdma40g_suspend_qp(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint32_t qp_id,
                                                std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_resume_qp(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint32_t qp_id,
                                               std::uint16_t value, std::uint8_t post);

// ---- SRQ ----
struct rdma40g_srq {
  rdma40g_srq_uk srq_uk;
  std::uint64_t srq_pa;  // 0 with virtual map
  std::uint64_t s1;
  std::uint64_t s2;
  rdma40g_pd* pd;
  std::uint32_t srq_id;
  std::uint32_t srq_limit;         // 12 bits sent
  std::uint32_t first_pm_pbl_idx;  // 0 without virtual map
  std::uint8_t pbl_chunk_size;     // 0 without virtual map
  std::uint8_t s3;
  std::uint8_t hw_srq_size;  // size encoding of the slot count
  std::uint8_t virtual_map;
  std::uint8_t flag60;
  std::uint8_t flag61;
  rdma40g_srq* next_created;  // the device's list of the SRQs it created
};

struct rdma40g_srq_init_info {
  std::uint64_t srq_pa;
  std::uint64_t s1;
  std::uint64_t s2;
  rdma40g_pd* pd;
  std::uint32_t srq_id;
  std::uint32_t srq_limit;
  std::uint32_t first_pm_pbl_idx;
  std::uint8_t pbl_chunk_size;
  std::uint8_t s3;
  std::uint8_t virtual_map;
  std::uint8_t flag60;
  std::uint8_t flag61;
  rdma40g_srq_uk_init_info srq_uk_init_info;
};

struct rdma40g_srq_modify_info {
  std::uint32_t new_srq_limit;
  std::uint8_t limit_valid;
  std::uint8_t flag61;
};

[[nodiscard]] rdma40g_status rdma40g_srq_init(rdma40g_srq* srq, rdma40g_srq_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_srq_create(rdma40g_srq* srq, std::uint64_t scratch, std::uint8_t post);
// The new limit and flag reach the record once the command is written.
[[nodiscard]] rdma40g_status rdma40g_srq_modify(rdma40g_srq* srq, rdma40g_srq_modify_info* info, std::uint64_t scratch,
                                                std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_srq_destroy(rdma40g_srq* srq, std::uint64_t scratch, std::uint8_t post);

// ---- the device's lists of created QPs and SRQs (their create and destroy
// commands keep them) ----
// Whether the record is a QP or SRQ on the device's list. Compares
// addresses only: an untrusted address is never followed.
bool rdma40g_device_knows_qp(const rdma40g_device* device, const void* qp);
bool rdma40g_device_knows_srq(const rdma40g_device* device, const void* srq);
void rdma40g_device_add_qp(rdma40g_device* device, rdma40g_qp* qp);
void rdma40g_device_remove_qp(rdma40g_device* device, rdma40g_qp* qp);
void rdma40g_device_add_srq(rdma40g_device* device, rdma40g_srq* srq);
void rdma40g_device_remove_srq(rdma40g_device* device, rdma40g_srq* srq);
