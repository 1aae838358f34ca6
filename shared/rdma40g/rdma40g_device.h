// The RDMA engine's device record, the signatures that open every
// control-path record, the status codes, the thirteen operation tables, the
// 64-bit field routines every WQE, completion entry and context goes
// through, and the device and protection-domain initialisers.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan40g_hw.h"

// ---- status codes: 0 is success, every failure one of these (one number
// space with the 40-gigabit shared code's) ----
using rdma40g_status = std::int32_t;
constexpr rdma40g_status RDMA40G_SUCCESS = 0;
constexpr rdma40g_status RDMA40G_ERR_BAD_PARAM = -5;
constexpr rdma40g_status RDMA40G_ERR_NO_FREE_SLOT = -18;
constexpr rdma40g_status RDMA40G_ERR_BAD_PTR = -19;
constexpr rdma40g_status RDMA40G_ERR_RING_FULL = -20;
constexpr rdma40g_status RDMA40G_ERR_INVALID_PD = -21;
constexpr rdma40g_status RDMA40G_ERR_INVALID_QP_ID = -22;
constexpr rdma40g_status RDMA40G_ERR_INVALID_CQ_ID = -23;
constexpr rdma40g_status RDMA40G_ERR_INVALID_CEQ_ID = -24;
constexpr rdma40g_status RDMA40G_ERR_INVALID_SIZE = -26;
constexpr rdma40g_status RDMA40G_ERR_INVALID_ARP_INDEX = -27;
constexpr rdma40g_status RDMA40G_ERR_QP_RING_FULL = -30;
constexpr rdma40g_status RDMA40G_ERR_QUEUE_EMPTY = -32;
constexpr rdma40g_status RDMA40G_ERR_INVALID_PUSH_PAGE_INDEX = -35;
constexpr rdma40g_status RDMA40G_ERR_TIMEOUT = -37;
constexpr rdma40g_status RDMA40G_ERR_CQP_COMPL_ERROR = -39;
constexpr rdma40g_status RDMA40G_ERR_INVALID_VF_ID = -40;
constexpr rdma40g_status RDMA40G_ERR_INVALID_HMCFN_ID = -41;
constexpr rdma40g_status RDMA40G_ERR_INVALID_PBLE_INDEX = -44;
constexpr rdma40g_status RDMA40G_ERR_INVALID_SRQ_LIMIT = -51;
constexpr rdma40g_status RDMA40G_ERR_DOORBELL_NOT_ENABLED = -61;

// ---- record signatures ----
constexpr std::uint32_t RDMA40G_DEVICE_SIGNATURE = 0x44565347;
constexpr std::uint32_t RDMA40G_QP_SIGNATURE = 0x51505347;  // the control QP and every QP
constexpr std::uint32_t RDMA40G_CQ_SIGNATURE = 0x43515347;  // the control CQ and every CQ
constexpr std::uint32_t RDMA40G_CEQ_SIGNATURE = 0x43455347;
constexpr std::uint32_t RDMA40G_AEQ_SIGNATURE = 0x41515347;
constexpr std::uint32_t RDMA40G_PD_SIGNATURE = 0x50445347;
constexpr std::uint32_t RDMA40G_SRQ_SIGNATURE = 0x53525347;
constexpr std::uint32_t RDMA40G_PBLE_SIGNATURE = 0x50495347;

// ---- traces: every failure one line under 0x40, its format starting
// "%s: <operation>: " and filled with the operation's own name ----
constexpr HWL_DEBUG_MASK RDMA40G_TRACE_DIAG = 0x40;
#define RDMA40G_DIAG(format, ...) HwlDebugPrint(RDMA40G_TRACE_DIAG, format, __func__ __VA_OPT__(, ) __VA_ARGS__)

// ---- registers the device itself reads ----
constexpr std::uint32_t RDMA40G_DOORBELL_MODE_REGISTER = 0xBE484;  // bits 4-5
constexpr std::uint32_t RDMA40G_DOORBELL_AREA_OFFSET = 0x3F0000;
constexpr std::uint32_t RDMA40G_SECOND_DOORBELL_AREA_OFFSET = 0x3F1000;
constexpr std::uint32_t RDMA40G_DOORBELL_AREA_SIZE_MODE1 = 0x3FF000;
constexpr std::uint32_t RDMA40G_DOORBELL_AREA_SIZE_MODE2 = 0x7FF000;

constexpr std::uint32_t RDMA40G_MAX_CEQS = 256;
constexpr std::uint32_t RDMA40G_FIRST_VF_HMC_FN_ID = 16;
constexpr std::uint32_t RDMA40G_VF_HMC_COUNT = 31;  // HMC function ids 16 to 46
constexpr std::uint32_t RDMA40G_HMC_PBLE_OBJECT = 14;
constexpr std::uint32_t RDMA40G_HMC_OBJECT_COUNT = 15;

// ---- records of the control path (those of later layers only named) ----
struct rdma40g_device;
struct rdma40g_cqp;
struct rdma40g_cqp_init_info;
struct rdma40g_ccq_cqe_info;
struct rdma40g_cq;
struct rdma40g_cq_uk;
struct rdma40g_ccq_init_info;
struct rdma40g_ceq;
struct rdma40g_ceq_init_info;
struct rdma40g_aeq;
struct rdma40g_aeq_init_info;
struct rdma40g_aeqe_info;
struct rdma40g_pd;
struct rdma40g_pble_info;
struct rdma40g_qp;
struct rdma40g_qp_uk;
struct rdma40g_srq;
struct rdma40g_srq_uk;
struct rdma40g_cq_init_info;
struct rdma40g_cq_modify_info;
struct rdma40g_cq_uk_init_info;
struct rdma40g_qp_init_info;
struct rdma40g_qp_uk_init_info;
struct rdma40g_qp_create_info;
struct rdma40g_qp_modify_info;
struct rdma40g_qp_flush_info;
struct rdma40g_upload_context_info;
struct rdma40g_qp_host_ctx_info;
struct rdma40g_fast_reg_info;
struct rdma40g_srq_init_info;
struct rdma40g_srq_uk_init_info;
struct rdma40g_srq_modify_info;
struct rdma40g_alloc_stag_info;
struct rdma40g_mr_reg_non_shared_info;
struct rdma40g_mr_reg_shared_info;
struct rdma40g_dealloc_stag_info;
struct rdma40g_push_page_info;
struct rdma40g_add_arp_entry_info;
struct rdma40g_apbvt_info;
struct rdma40g_local_mac_ip_info;
struct rdma40g_qhash_info;
struct rdma40g_addr_vect_info;
struct rdma40g_mcast_grp_info;
struct rdma40g_mcast_member;
struct rdma40g_uda_qp_init_info;
struct lan40g_iw_hmc_create_info;
struct lan40g_iw_hmc_delete_info;

// ---- the operation tables: one constant table each, its slots in order ----
// The device's verbs initialisers.
struct rdma40g_device_uk_ops {
  rdma40g_status (*cq_uk_init)(rdma40g_cq_uk* cq, rdma40g_cq_uk_init_info* info);
  rdma40g_status (*qp_uk_init)(rdma40g_qp_uk* qp, rdma40g_qp_uk_init_info* info);
  rdma40g_status (*srq_uk_init)(rdma40g_srq_uk* srq, rdma40g_srq_uk_init_info* info);
  rdma40g_status (*uda_qp_uk_init)(rdma40g_qp* qp);
};

// 1
struct rdma40g_cqp_ops {
  rdma40g_status (*cqp_init)(rdma40g_cqp* cqp, rdma40g_cqp_init_info* info);
  rdma40g_status (*cqp_create)(rdma40g_cqp* cqp, std::uint16_t* major, std::uint16_t* minor);
  rdma40g_status (*cqp_post_sq)(rdma40g_cqp* cqp);
  HWL_DEVICE_ADDRESS (*cqp_get_next_send_wqe)(rdma40g_cqp* cqp, std::uint32_t* index);
  rdma40g_status (*cqp_destroy)(rdma40g_cqp* cqp);
  rdma40g_status (*cqp_create_done)(rdma40g_cqp* cqp);
  rdma40g_status (*cqp_destroy_done)(rdma40g_cqp* cqp);
  rdma40g_status (*poll_for_cqp_op_done)(rdma40g_cqp* cqp, std::uint8_t opcode, rdma40g_ccq_cqe_info* info);
};

// 2
struct rdma40g_ccq_ops {
  rdma40g_status (*ccq_init)(rdma40g_cq* cq, rdma40g_ccq_init_info* info);
  rdma40g_status (*ccq_create)(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t check_overflow, std::uint8_t post);
  rdma40g_status (*ccq_destroy)(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*ccq_create_done)(rdma40g_cq* cq);
  rdma40g_status (*ccq_noop)(void* any);
  rdma40g_status (*ccq_get_cqe_info)(rdma40g_cq* cq, rdma40g_ccq_cqe_info* info);
  void (*ccq_arm)(rdma40g_cq* cq);
};

// 3
struct rdma40g_ceq_ops {
  rdma40g_status (*ceq_init)(rdma40g_ceq* ceq, rdma40g_ceq_init_info* info);
  rdma40g_status (*ceq_create)(rdma40g_ceq* ceq, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*cceq_create_done)(rdma40g_ceq* ceq);
  rdma40g_status (*cceq_destroy_done)(rdma40g_ceq* ceq);
  rdma40g_status (*cceq_create)(rdma40g_ceq* ceq, std::uint64_t scratch);
  rdma40g_status (*ceq_destroy)(rdma40g_ceq* ceq, std::uint64_t scratch, std::uint8_t post);
  rdma40g_cq* (*process_ceq)(rdma40g_device* device, rdma40g_ceq* ceq);
};

// 4
struct rdma40g_aeq_ops {
  rdma40g_status (*aeq_init)(rdma40g_aeq* aeq, rdma40g_aeq_init_info* info);
  rdma40g_status (*aeq_create)(rdma40g_aeq* aeq, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*aeq_destroy)(rdma40g_aeq* aeq, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*get_next_aeqe)(rdma40g_aeq* aeq, rdma40g_aeqe_info* info);
  rdma40g_status (*repost_aeq_entries)(rdma40g_device* device, std::uint32_t count);
  rdma40g_status (*aeq_create_done)(rdma40g_aeq* aeq);
  rdma40g_status (*aeq_destroy_done)(rdma40g_aeq* aeq);
  void* empty;
};

// 5
struct rdma40g_pd_ops {
  rdma40g_status (*pd_init)(rdma40g_device* device, rdma40g_pd* pd, std::uint32_t pd_id);
};

// 6
struct rdma40g_qp_ops {
  rdma40g_status (*qp_init)(rdma40g_qp* qp, rdma40g_qp_init_info* info);
  rdma40g_status (*qp_create)(rdma40g_qp* qp, rdma40g_qp_create_info* info, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*qp_modify)(rdma40g_qp* qp, rdma40g_qp_modify_info* info, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*qp_destroy)(rdma40g_qp* qp, std::uint64_t scratch, std::uint8_t argument1, std::uint8_t argument2,
                               std::uint8_t post);
  rdma40g_status (*qp_flush_wqes)(rdma40g_qp* qp, rdma40g_qp_flush_info* info, std::uint64_t scratch,
                                  std::uint8_t post);
  rdma40g_status (*qp_upload_context)(rdma40g_device* device, rdma40g_upload_context_info* info, std::uint64_t scratch,
                                      std::uint8_t post);
  rdma40g_status (*qp_setctx)(rdma40g_qp* qp, HWL_DEVICE_ADDRESS host_context, rdma40g_qp_host_ctx_info* info);
  rdma40g_status (*qp_send_lsmm)(rdma40g_qp* qp, void* buffer, std::uint32_t length, std::uint32_t stag);
  rdma40g_status (*qp_send_lsmm_nostag)(rdma40g_qp* qp, void* buffer, std::uint32_t length);
  rdma40g_status (*qp_send_rtr)(rdma40g_qp* qp, std::uint8_t flag);
  rdma40g_status (*mr_fast_register)(rdma40g_qp* qp, rdma40g_fast_reg_info* info, std::uint8_t post);
};

// 7
struct rdma40g_cq_ops {
  rdma40g_status (*cq_init)(rdma40g_cq* cq, rdma40g_cq_init_info* info);
  rdma40g_status (*cq_create)(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t check_overflow, std::uint8_t post);
  rdma40g_status (*cq_destroy)(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*cq_modify)(rdma40g_cq* cq, rdma40g_cq_modify_info* info, std::uint64_t scratch, std::uint8_t post);
};

// 8
struct rdma40g_mr_ops {
  rdma40g_status (*alloc_stag)(rdma40g_device* device, rdma40g_alloc_stag_info* info, std::uint64_t scratch,
                               std::uint8_t post);
  rdma40g_status (*mr_reg_non_shared)(rdma40g_device* device, rdma40g_mr_reg_non_shared_info* info,
                                      std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*mr_reg_shared)(rdma40g_device* device, rdma40g_mr_reg_shared_info* info, std::uint64_t scratch,
                                  std::uint8_t post);
  rdma40g_status (*dealloc_stag)(rdma40g_device* device, rdma40g_dealloc_stag_info* info, std::uint64_t scratch,
                                 std::uint8_t post);
  rdma40g_status (*query_stag)(rdma40g_device* device, std::uint64_t scratch, std::uint32_t stag_index,
                               std::uint8_t post);
  rdma40g_status (*mw_alloc)(rdma40g_device* device, std::uint64_t scratch, std::uint32_t stag_index,
                             std::uint16_t pd_id, std::uint8_t post);
};

// 9
struct rdma40g_cqp_misc_ops {
  rdma40g_status (*manage_push_page)(rdma40g_cqp* cqp, rdma40g_push_page_info* info, std::uint64_t scratch,
                                     std::uint8_t post);
  rdma40g_status (*manage_hmc_pm_func_table)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t vf_index,
                                             std::uint8_t free, std::uint8_t post);
  rdma40g_status (*commit_fpm_values)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id,
                                      std::uint8_t post, std::uint8_t wait_by_register);
  rdma40g_status (*query_fpm_values)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id, std::uint8_t post,
                                     std::uint8_t wait_by_register);
  rdma40g_status (*static_hmc_pages_allocated)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id,
                                               std::uint8_t post, std::uint8_t wait_by_register);
  rdma40g_status (*add_arp_cache_entry)(rdma40g_cqp* cqp, rdma40g_add_arp_entry_info* info, std::uint64_t scratch,
                                        std::uint8_t post);
  rdma40g_status (*delete_arp_cache_entry)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint16_t arp_index,
                                           std::uint8_t post);
  rdma40g_status (*query_arp_cache_entry)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint16_t arp_index,
                                          std::uint8_t post);
  rdma40g_status (*manage_apbvt_entry)(rdma40g_cqp* cqp, rdma40g_apbvt_info* info, std::uint64_t scratch,
                                       std::uint8_t post);
  rdma40g_status (*alloc_local_mac_ipaddr_entry)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*add_local_mac_ipaddr_entry)(rdma40g_cqp* cqp, rdma40g_local_mac_ip_info* info, std::uint64_t scratch,
                                               std::uint8_t post);
  rdma40g_status (*delete_local_mac_ipaddr_entry)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t entry_index,
                                                  std::uint8_t post);
  rdma40g_status (*cqp_nop)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*commit_fpm_values_done)(rdma40g_cqp* cqp);
  rdma40g_status (*query_fpm_values_done)(rdma40g_cqp* cqp);
  rdma40g_status (*manage_hmc_pm_func_table_done)(rdma40g_cqp* cqp);
  rdma40g_status (*update_pe_sds)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint64_t entries_pa,
                                  std::uint16_t entry_count, std::uint8_t hmc_fn_id, std::uint8_t post);
  rdma40g_status (*suspend_qp)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint32_t qp_id, std::uint8_t post);
  rdma40g_status (*resume_qp)(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint32_t qp_id, std::uint16_t value,
                              std::uint8_t post);
};

// 10
struct rdma40g_hmc_ops {
  rdma40g_status (*init_iw_hmc)(rdma40g_device* device, std::uint8_t hmc_fn_id);
  rdma40g_status (*parse_fpm_qry_buf)(HWL_DEVICE_ADDRESS buffer, lan40g_hmc_info* info, std::uint8_t* value);
  rdma40g_status (*configure_iw_fpm)(rdma40g_device* device, std::uint8_t hmc_fn_id);
  rdma40g_status (*parse_fpm_cmt_buf)(HWL_DEVICE_ADDRESS buffer, lan40g_hmc_obj_info* objects);
  rdma40g_status (*hmc_init_pble)(rdma40g_device* device);
  rdma40g_status (*pf_hmc_allocate_pble)(rdma40g_device* device, std::uint32_t row, std::uint32_t* chunk);
  rdma40g_status (*pfvf_hmc_free_pble)(rdma40g_device* device, std::uint32_t row, std::uint32_t chunk);
  rdma40g_status (*pf_hmc_delete_pble_objects)(rdma40g_device* device);
  rdma40g_status (*create_iw_hmc_obj)(lan40g_hw* hw, lan40g_iw_hmc_create_info* info);
  rdma40g_status (*hmc_iw_finish_add_sd_reg)(lan40g_hw* hw, lan40g_iw_hmc_create_info* info);
  rdma40g_status (*del_iw_hmc_obj)(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info);
  rdma40g_status (*iw_finish_del_sd_reg)(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info);
  rdma40g_status (*pf_hmc_pble_get_va)(rdma40g_device* device, std::uint32_t row, std::uint32_t chunk,
                                       std::uint64_t* address);
  rdma40g_status (*pf_hmc_pble_get_first_fpm_index)(rdma40g_device* device, std::uint32_t row, std::uint32_t chunk,
                                                    std::uint32_t* index);
};

// 11
struct rdma40g_srq_ops {
  rdma40g_status (*srq_init)(rdma40g_srq* srq, rdma40g_srq_init_info* info);
  rdma40g_status (*srq_create)(rdma40g_srq* srq, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*srq_modify)(rdma40g_srq* srq, rdma40g_srq_modify_info* info, std::uint64_t scratch,
                               std::uint8_t post);
  rdma40g_status (*srq_destroy)(rdma40g_srq* srq, std::uint64_t scratch, std::uint8_t post);
};

// 12
struct rdma40g_ah_mcast_ops {
  using addr_vect_op = rdma40g_status (*)(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info, std::uint64_t scratch,
                                          std::uint8_t post);
  using mcast_grp_op = rdma40g_status (*)(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info, std::uint64_t scratch,
                                          std::uint8_t post);
  addr_vect_op addr_vect_op_1c;
  addr_vect_op addr_vect_op_1d;
  addr_vect_op addr_vect_op_1e;
  rdma40g_status (*manage_quad_hash_table_entry)(rdma40g_cqp* cqp, rdma40g_qhash_info* info, std::uint64_t scratch,
                                                 std::uint8_t post);
  mcast_grp_op mcast_grp_op_26;
  mcast_grp_op mcast_grp_op_27;
  mcast_grp_op mcast_grp_op_28;
  rdma40g_status (*add_mcast_grp)(rdma40g_mcast_grp_info* info, rdma40g_mcast_member* member);
  rdma40g_status (*del_mcast_grp)(rdma40g_mcast_grp_info* info, rdma40g_mcast_member* member);
};

// 13
struct rdma40g_uda_ops {
  rdma40g_status (*uda_qp_init)(rdma40g_qp* qp, rdma40g_uda_qp_init_info* info, const std::uint8_t* value);
  rdma40g_status (*uda_qp_create)(rdma40g_qp* qp, rdma40g_qp_create_info* info, std::uint64_t scratch,
                                  std::uint8_t post);
  rdma40g_status (*uda_qp_modify)(rdma40g_qp* qp, rdma40g_qp_modify_info* info, std::uint64_t scratch,
                                  std::uint8_t post);
  rdma40g_status (*uda_qp_destroy)(rdma40g_qp* qp, std::uint64_t scratch, std::uint8_t post);
  rdma40g_status (*uda_qp_flush_wqes)(rdma40g_qp* qp, rdma40g_qp_flush_info* info, std::uint64_t scratch,
                                      std::uint8_t post);
  rdma40g_status (*uda_qp_setctx)(rdma40g_qp* qp);
  void* empty;
};

// Each table a plain array of pointers, as callers that index it by slot see it.
static_assert(sizeof(rdma40g_cqp_ops) == 8 * sizeof(void*));
static_assert(sizeof(rdma40g_ccq_ops) == 7 * sizeof(void*));
static_assert(sizeof(rdma40g_ceq_ops) == 7 * sizeof(void*));
static_assert(sizeof(rdma40g_aeq_ops) == 8 * sizeof(void*));
static_assert(sizeof(rdma40g_qp_ops) == 11 * sizeof(void*));
static_assert(sizeof(rdma40g_cq_ops) == 4 * sizeof(void*));
static_assert(sizeof(rdma40g_mr_ops) == 6 * sizeof(void*));
static_assert(sizeof(rdma40g_cqp_misc_ops) == 19 * sizeof(void*));
static_assert(sizeof(rdma40g_hmc_ops) == 14 * sizeof(void*));
static_assert(sizeof(rdma40g_srq_ops) == 4 * sizeof(void*));
static_assert(sizeof(rdma40g_ah_mcast_ops) == 9 * sizeof(void*));
static_assert(sizeof(rdma40g_uda_ops) == 7 * sizeof(void*));

// ---- the device record: in the 40-gigabit module's private block, right
// after lan40g_hw, zero at allocation ----
struct rdma40g_device {
  std::uint32_t signature;
  const rdma40g_device_uk_ops* device_uk_ops;
  std::uint64_t fpm_query_buf_pa;
  std::uint64_t fpm_commit_buf_pa;
  HWL_DEVICE_ADDRESS fpm_query_buf;
  HWL_DEVICE_ADDRESS fpm_commit_buf;
  lan40g_hw* hw;  // its first word is the register window base (`bar0`)
  HWL_DEVICE_ADDRESS db_area;
  HWL_DEVICE_ADDRESS db_area2;
  std::uint32_t db_area_size;
  lan40g_hmc_info* hmc_info;  // the RDMA engine's own cache; object 14 the page-list object
  rdma40g_pble_info* pble_info;
  lan40g_hmc_info* vf_hmc_info[RDMA40G_VF_HMC_COUNT];  // HMC function id - 16; none where no VF is set up
  std::int16_t qp_ctx_value1;
  std::int16_t qp_ctx_value2;
  std::uint8_t hmc_fn_id;
  std::uint8_t fpm_byte;
  std::uint8_t is_pf;
  std::uint8_t vf_index;  // nothing sets it: 0
  rdma40g_cqp* cqp;
  rdma40g_aeq* aeq;
  rdma40g_ceq* ceq[RDMA40G_MAX_CEQS];
  rdma40g_cq* ccq;
  const rdma40g_cqp_ops* cqp_ops;
  const rdma40g_ccq_ops* ccq_ops;
  const rdma40g_ceq_ops* ceq_ops;
  const rdma40g_aeq_ops* aeq_ops;
  const rdma40g_pd_ops* pd_ops;
  const rdma40g_qp_ops* qp_ops;
  const rdma40g_cq_ops* cq_ops;
  const rdma40g_mr_ops* mr_ops;
  const rdma40g_cqp_misc_ops* cqp_misc_ops;
  const rdma40g_hmc_ops* hmc_ops;
  const rdma40g_srq_ops* srq_ops;
  const rdma40g_ah_mcast_ops* ah_mcast_ops;
  const rdma40g_uda_ops* uda_ops;
  // Ordinary CQs the device created, linked through rdma40g_cq::next_created:
  // a CEQ entry may name only these or the control CQ.
  rdma40g_cq* created_cqs;
  // QPs and SRQs the device created, linked through their `next_created`: a
  // completion entry may name only these (or an SRQ's WQE copy).
  rdma40g_qp* created_qps;
  rdma40g_srq* created_srqs;
};

struct rdma40g_device_init_info {
  std::uint64_t fpm_query_buf_pa;
  std::uint64_t fpm_commit_buf_pa;
  HWL_DEVICE_ADDRESS fpm_query_buf;
  HWL_DEVICE_ADDRESS fpm_commit_buf;
  lan40g_hw* hw;
  std::uint32_t bar0;
  std::int16_t qp_ctx_value1;
  std::int16_t qp_ctx_value2;
  std::uint8_t hmc_fn_id;
  std::uint8_t is_pf;
};

struct rdma40g_pd {
  std::uint32_t signature;
  std::uint32_t size;
  rdma40g_device* device;
  std::uint32_t pd_id;
};

// The constant tables the device installs.
extern const rdma40g_device_uk_ops rdma40g_device_uk_ops_table;
extern const rdma40g_cqp_ops rdma40g_cqp_ops_table;
extern const rdma40g_ccq_ops rdma40g_ccq_ops_table;
extern const rdma40g_ceq_ops rdma40g_ceq_ops_table;
extern const rdma40g_aeq_ops rdma40g_aeq_ops_table;
extern const rdma40g_pd_ops rdma40g_pd_ops_table;
extern const rdma40g_qp_ops rdma40g_qp_ops_table;
extern const rdma40g_cq_ops rdma40g_cq_ops_table;
extern const rdma40g_mr_ops rdma40g_mr_ops_table;
extern const rdma40g_cqp_misc_ops rdma40g_cqp_misc_ops_table;
extern const rdma40g_hmc_ops rdma40g_hmc_ops_table;
extern const rdma40g_srq_ops rdma40g_srq_ops_table;
extern const rdma40g_ah_mcast_ops rdma40g_ah_mcast_ops_table;
extern const rdma40g_uda_ops rdma40g_uda_ops_table;

// ---- 64-bit fields of device-visible records ----
// The quadword at `buffer` + `offset` (its low three bits cleared), little-endian.
void rdma40g_write_qword(HWL_DEVICE_ADDRESS buffer, std::uint32_t offset, std::uint64_t value);
void rdma40g_read_qword(HWL_DEVICE_ADDRESS buffer, std::uint32_t offset, std::uint64_t* value);

// A field of `width` bits at `shift`: the value cut to the field and placed;
// read back the same way.
constexpr std::uint64_t rdma40g_field(std::uint64_t value, unsigned shift, unsigned width) {
  const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  return (value & mask) << shift;
}
constexpr std::uint64_t rdma40g_get_field(std::uint64_t quadword, unsigned shift, unsigned width) {
  const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  return (quadword >> shift) & mask;
}

// ---- the device ----
[[nodiscard]] rdma40g_status rdma40g_device_init(rdma40g_device* device, rdma40g_device_init_info* info);
// Signature and verbs table only.
[[nodiscard]] rdma40g_status rdma40g_device_init_uk(rdma40g_device* device);
[[nodiscard]] rdma40g_status rdma40g_pd_init(rdma40g_device* device, rdma40g_pd* pd, std::uint32_t pd_id);

// Whether the record carries the device signature.
inline bool rdma40g_device_valid(const rdma40g_device* device) {
  return device != nullptr && device->signature == RDMA40G_DEVICE_SIGNATURE;
}
// The device's own host memory cache: the RDMA one on a PF, else its VF
// entry (none when missing).
lan40g_hmc_info* rdma40g_device_hmc_info(const rdma40g_device* device);
// Object 14's count in that cache: the bound of every first_pm_pbl_idx (0
// without a cache).
std::uint32_t rdma40g_pble_count(const rdma40g_device* device);

// The instance of a register the PF and every VF have: the PF's, or the
// VF's at `vf_base` + 4 × the device's VF index.
inline std::uint32_t rdma40g_register(const rdma40g_device* device, std::uint32_t pf, std::uint32_t vf_base) {
  return device->is_pf != 0 ? pf : vf_base + 4 * static_cast<std::uint32_t>(device->vf_index);
}
std::uint32_t rdma40g_rd32(const rdma40g_device* device, std::uint32_t reg);
void rdma40g_wr32(const rdma40g_device* device, std::uint32_t reg, std::uint32_t value);
