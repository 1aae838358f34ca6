// The control completion queue and the event queues: their records, their
// create and destroy commands, their entries and the valid-bit polarity by
// which a new entry is told from an old one; and the CQ commands' WQE, which
// the control CQ shares with every CQ.
#pragma once

#include <cstdint>

#include "rdma40g_cqp.h"
#include "rdma40g_device.h"

struct rdma40g_cq_uk_ops;

// ---- registers: the PF's, or the VF's at the base + 4 × the VF index ----
constexpr std::uint32_t RDMA40G_CQARM = 0x131080;  // written with the CQ id
constexpr std::uint32_t RDMA40G_VF_CQARM = 0x130400;
constexpr std::uint32_t RDMA40G_CQACK = 0x131100;  // the CQ id of the CEQ entry just taken
constexpr std::uint32_t RDMA40G_VF_CQACK = 0x130800;
constexpr std::uint32_t RDMA40G_AEQALLOC = 0x131180;  // AEQ entries given back
constexpr std::uint32_t RDMA40G_VF_AEQALLOC = 0x130C00;

// ---- limits ----
constexpr std::uint32_t RDMA40G_MAX_CQ_SIZE = 0x3FFFF;
constexpr std::uint32_t RDMA40G_MAX_CEQ_ENTRIES = 0x1FFFF;
constexpr std::uint32_t RDMA40G_MAX_AEQ_ENTRIES = 0x7FFFF;
constexpr std::uint32_t RDMA40G_MAX_CEQ_ID = 256;  // a CQ's `ceq_id` may be 256 itself
constexpr std::uint32_t RDMA40G_MAX_CQ_ID = 0x1FFFF;
constexpr std::uint32_t RDMA40G_MAX_AEQ_REPOST = 255;

// ---- entries ----
constexpr std::uint32_t RDMA40G_CQE_SIZE = 32;
constexpr std::uint32_t RDMA40G_LARGE_CQE_SIZE = 64;
constexpr std::uint32_t RDMA40G_CEQE_SIZE = 8;
constexpr std::uint32_t RDMA40G_AEQE_SIZE = 16;
constexpr std::uint8_t RDMA40G_CQ_TYPE_IO = 1;
constexpr std::uint8_t RDMA40G_CQ_TYPE_CCQ = 3;

// The leading (verbs) part of every CQ record.
struct rdma40g_cq_uk {
  std::uint32_t signature;
  HWL_DEVICE_ADDRESS cq_base;        // the completion ring; never none
  HWL_DEVICE_ADDRESS cqe_alloc_reg;  // arm doorbell: 0 for the control CQ (a register arms it)
  HWL_DEVICE_ADDRESS shadow_area;    // quadword 0 the head, quadword 32 the arm word
  std::uint32_t cq_id;
  std::uint32_t cq_size;
  std::uint32_t head;
  std::uint32_t tail;
  std::uint32_t size;
  std::uint8_t polarity;
  std::uint8_t avoid_mem_cflct;  // 1: entries 64 bytes apart, else 32
  const rdma40g_cq_uk_ops* ops;  // the verbs operations of an ordinary CQ
};

struct rdma40g_cq {
  rdma40g_cq_uk cq_uk;
  std::uint64_t cq_pa;
  std::uint64_t shadow_area_pa;
  rdma40g_device* device;
  std::uint32_t ceq_id;
  std::uint32_t shadow_read_threshold;  // low 18 bits sent
  std::uint8_t ceqe_mask;               // header bit 48
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;  // 2 bits
  std::uint8_t cq_type;
  std::uint8_t ceq_id_valid;
  std::uint8_t flag60;
  std::uint8_t byte56;
  std::uint32_t first_pm_pbl_idx;
  std::uint8_t check_overflow;  // kept by CQ modify
  rdma40g_cq* next_created;     // the device's list of the CQs it created
  // Work requests posted for this CQ whose completion entry the ring still
  // holds or is still to get (an entry leaves as a poll reports it, or as
  // an error's run that reported it takes its place or a poll drops it):
  // the engine writes a completion over an unread one, so no more than
  // cq_size may be due.
  std::uint32_t completions_due;
};

struct rdma40g_ccq_init_info {
  std::uint64_t cq_pa;
  std::uint64_t shadow_area_pa;
  rdma40g_device* device;
  HWL_DEVICE_ADDRESS cq_base;
  HWL_DEVICE_ADDRESS shadow_area;
  std::uint32_t num_elem;
  std::uint32_t ceq_id;
  std::uint32_t shadow_read_threshold;
  std::uint8_t ceqe_mask;
  std::uint8_t ceq_id_valid;
  std::uint8_t flag60;
  std::uint8_t byte56;
  std::uint8_t avoid_mem_cflct;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint32_t first_pm_pbl_idx;
};

struct rdma40g_ceq {
  std::uint32_t signature;
  std::uint32_t size;  // of the record
  std::uint64_t ceq_elem_pa;
  rdma40g_device* device;
  HWL_DEVICE_ADDRESS ceqe_base;  // never none
  HWL_DEVICE_ADDRESS pbl_list;   // 0 without virtual map
  std::uint32_t ceq_id;
  std::uint32_t elem_cnt;
  std::uint32_t tail;
  std::uint32_t head;
  std::uint32_t ring_size;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint8_t flag60;
  std::uint8_t byte56;
  std::uint32_t first_pm_pbl_idx;
  std::uint8_t polarity;
};

struct rdma40g_ceq_init_info {
  std::uint64_t ceqe_pa;
  rdma40g_device* device;
  HWL_DEVICE_ADDRESS ceqe_base;
  HWL_DEVICE_ADDRESS pbl_list;
  std::uint32_t elem_cnt;
  std::uint32_t ceq_id;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint8_t flag60;
  std::uint8_t byte56;
  std::uint32_t first_pm_pbl_idx;
};

struct rdma40g_aeq {
  std::uint32_t signature;
  std::uint32_t size;  // of the record
  std::uint64_t aeq_elem_pa;
  rdma40g_device* device;
  HWL_DEVICE_ADDRESS aeqe_base;  // never none
  HWL_DEVICE_ADDRESS pbl_list;   // 0 without virtual map
  std::uint32_t elem_cnt;
  std::uint32_t tail;
  std::uint32_t head;
  std::uint32_t ring_size;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint32_t first_pm_pbl_idx;
  std::uint8_t polarity;
};

struct rdma40g_aeq_init_info {
  std::uint64_t aeq_elem_pa;
  rdma40g_device* device;
  HWL_DEVICE_ADDRESS aeqe_base;
  HWL_DEVICE_ADDRESS pbl_list;
  std::uint32_t elem_cnt;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint32_t first_pm_pbl_idx;
};

// One asynchronous event.
struct rdma40g_aeqe_info {
  std::uint64_t compl_ctx;
  std::uint32_t qp_cq_id;
  std::uint16_t ae_id;
  std::uint16_t wqe_idx;
  std::uint8_t tcp_state;    // state field 57
  std::uint8_t iwarp_state;  // state field 54
  std::uint8_t qp;           // first flag
  std::uint8_t cq;           // second flag
  std::uint8_t sq;           // third flag
  std::uint8_t in_rdrsp_wr;  // fourth flag
  std::uint8_t out_rdrsp;    // fifth flag
  std::uint8_t field61;
  std::uint8_t flag33;
};

// ---- the control CQ ----
[[nodiscard]] rdma40g_status rdma40g_ccq_init(rdma40g_cq* cq, rdma40g_ccq_init_info* info);
// With post set it also waits for the completion.
[[nodiscard]] rdma40g_status rdma40g_ccq_create(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t check_overflow,
                                                std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_ccq_destroy(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_ccq_create_done(rdma40g_cq* cq);
[[nodiscard]] rdma40g_status rdma40g_ccq_noop(void* any);
// 0 when a completion was taken; -32 when none is new.
[[nodiscard]] rdma40g_status rdma40g_ccq_get_cqe_info(rdma40g_cq* cq, rdma40g_ccq_cqe_info* info);
void rdma40g_ccq_arm(rdma40g_cq* cq);

// ---- completion event queues ----
[[nodiscard]] rdma40g_status rdma40g_ceq_init(rdma40g_ceq* ceq, rdma40g_ceq_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_ceq_create(rdma40g_ceq* ceq, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_ceq_destroy(rdma40g_ceq* ceq, std::uint64_t scratch, std::uint8_t post);
// Create posted at once, then its completion awaited.
[[nodiscard]] rdma40g_status rdma40g_cceq_create(rdma40g_ceq* ceq, std::uint64_t scratch);
[[nodiscard]] rdma40g_status rdma40g_cceq_create_done(rdma40g_ceq* ceq);
[[nodiscard]] rdma40g_status rdma40g_cceq_destroy_done(rdma40g_ceq* ceq);
// The CQ the next entry names (a CQ the device knows), or none.
rdma40g_cq* rdma40g_process_ceq(rdma40g_device* device, rdma40g_ceq* ceq);

// ---- the asynchronous event queue ----
[[nodiscard]] rdma40g_status rdma40g_aeq_init(rdma40g_aeq* aeq, rdma40g_aeq_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_aeq_create(rdma40g_aeq* aeq, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_aeq_destroy(rdma40g_aeq* aeq, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_aeq_create_done(rdma40g_aeq* aeq);
[[nodiscard]] rdma40g_status rdma40g_aeq_destroy_done(rdma40g_aeq* aeq);
// 0 with `info` filled; -32 when no entry is new.
[[nodiscard]] rdma40g_status rdma40g_get_next_aeqe(rdma40g_aeq* aeq, rdma40g_aeqe_info* info);
[[nodiscard]] rdma40g_status rdma40g_repost_aeq_entries(rdma40g_device* device, std::uint32_t count);

// ---- the CQ commands' WQE (create 0x03, modify 0x04, destroy 0x05) ----
struct rdma40g_cq_wqe_fields {
  std::uint32_t cq_size;
  std::uint32_t cq_id;
  std::uint32_t ceq_id;  // sent in 7 bits, only when `ceq_id_valid`
  std::uint32_t shadow_read_threshold;
  std::uint64_t cq_pa;  // 0 is sent with virtual map
  std::uint64_t shadow_area_pa;
  std::uint32_t first_pm_pbl_idx;  // sent only with virtual map
  std::uint8_t byte56;
  std::uint8_t ceq_id_valid;
  std::uint8_t ceqe_mask;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint8_t check_overflow;
  std::uint8_t resize;
  std::uint8_t flag60;
  std::uint8_t avoid_mem_cflct;
};
// A CQ record's fields as its commands send them, with `check_overflow`
// (no resize).
[[nodiscard]] rdma40g_cq_wqe_fields rdma40g_cq_fields(const rdma40g_cq* cq, std::uint8_t check_overflow);
// Which quadwords and bits a CQ command carries.
struct rdma40g_cq_wqe_layout {
  bool threshold_ring_byte56;  // quadwords 16, 32 and 56 (create, modify)
  bool first_pm_pbl_idx;       // quadword 48
  bool virtual_map_bits;       // header bits 44-45 and 47
  bool check_overflow;         // header bit 46
  bool resize;                 // header bit 43
};
// The body and header of a CQ command on a slot `rdma40g_cqp_start_wqe`
// gave, for `cq` (quadword 8 carries its address shifted right by one);
// finished (and posted when asked) as any command.
[[nodiscard]] rdma40g_status rdma40g_cq_command(rdma40g_cqp* cqp, const rdma40g_cqp_wqe& wqe, const rdma40g_cq* cq,
                                                std::uint8_t opcode, const rdma40g_cq_wqe_fields& fields,
                                                const rdma40g_cq_wqe_layout& layout, std::uint8_t post);

// Whether the CQ record is one the device made: its control CQ or a CQ on
// its list of created CQs. Compares addresses only: an untrusted address
// is never followed.
bool rdma40g_device_knows_cq(const rdma40g_device* device, const void* cq);
// The device's list of created CQs (the CQ commands keep it).
void rdma40g_device_add_cq(rdma40g_device* device, rdma40g_cq* cq);
void rdma40g_device_remove_cq(rdma40g_device* device, rdma40g_cq* cq);
