// The RDMA engine's host memory cache: the FPM query and commit that size
// its fifteen objects and place them, the other cache commands of the
// control QP (static pages, the PM function table, PE segment descriptors,
// push pages), the objects' creation and deletion with the registration of
// their segments deferred to a finishing call, and the engine's whole cache
// set-up and teardown. The segment and page routines are lan40g_hmc.h's.
#pragma once

#include <cstdint>

#include "hwl.h"
#include "lan40g_hmc.h"
#include "rdma40g_device.h"

// The objects, by index (the unnamed ones get counts but no backing).
constexpr std::uint32_t RDMA40G_HMC_IW_CQ = 1;
constexpr std::uint32_t RDMA40G_HMC_IW_HTE = 3;
constexpr std::uint32_t RDMA40G_HMC_IW_ARP = 4;
constexpr std::uint32_t RDMA40G_HMC_IW_APBVT = 5;  // not in the FPM answers
constexpr std::uint32_t RDMA40G_HMC_IW_XF = 7;
constexpr std::uint32_t RDMA40G_HMC_IW_XFFL = 8;
constexpr std::uint32_t RDMA40G_HMC_IW_Q1 = 9;
constexpr std::uint32_t RDMA40G_HMC_IW_Q1FL = 10;
constexpr std::uint32_t RDMA40G_HMC_IW_PBLE = RDMA40G_HMC_PBLE_OBJECT;

constexpr rdma40g_status RDMA40G_ERR_INVALID_SD_INDEX = LAN40G_ERR_SD_INDEX;  // -45

constexpr std::uint32_t RDMA40G_HMC_MAX_FN_ID = 46;
constexpr std::uint32_t RDMA40G_FPM_BUFFER_SIZE = 128;
// The segment command names a segment in 12 bits: an FPM answer whose
// range runs past them does not fit.
constexpr std::uint32_t RDMA40G_HMC_MAX_SD_COUNT = 4096;
constexpr std::uint32_t RDMA40G_FPM_REGISTER_POLLS = 1000;  // tail-register reads, 10 µs apart
constexpr std::uint32_t RDMA40G_SHMC_REGISTER_POLLS = 10;
constexpr std::uint32_t RDMA40G_MAX_PUSH_PAGE_INDEX = 4096;  // indexes below it
constexpr std::uint32_t RDMA40G_MAX_VF_INDEX = 127;          // indexes below it

// Segment types of a creation.
constexpr std::uint32_t RDMA40G_SD_TYPE_PAGED = 1;
constexpr std::uint32_t RDMA40G_SD_TYPE_DIRECT = 2;

// Trace category of the set-up's and teardown's own lines.
constexpr HWL_DEBUG_MASK RDMA40G_TRACE_HMC = 0x2000000;

struct rdma40g_push_page_info {
  std::uint32_t push_page_index;
  std::uint16_t push_page_value;
};

// An object range to back: the segments the call made valid are listed
// (u32 indexes) for the finishing call to register.
struct lan40g_iw_hmc_create_info {
  lan40g_hmc_info* hmc_info;
  lan40g_mem_block add_sd_list;
  std::uint32_t rsrc_type;
  std::uint32_t start_idx;
  std::uint32_t count;
  std::uint32_t add_sd_cnt;
  std::uint32_t entry_type;  // of new segments: 1 paged, 2 direct
  std::uint8_t is_pf;        // 1: the PF's registers, else those of the cache's function
};

struct lan40g_iw_hmc_delete_info {
  lan40g_hmc_info* hmc_info;
  lan40g_mem_block del_sd_list;
  std::uint32_t rsrc_type;
  std::uint32_t start_idx;
  std::uint32_t count;
  std::uint32_t del_sd_cnt;
  std::uint8_t is_pf;
};

// ---- control-QP commands ----
[[nodiscard]] rdma40g_status rdma40g_query_fpm_values(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id,
                                                      std::uint8_t post, std::uint8_t wait_by_register);
[[nodiscard]] rdma40g_status rdma40g_commit_fpm_values(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id,
                                                       std::uint8_t post, std::uint8_t wait_by_register);
[[nodiscard]] rdma40g_status rdma40g_static_hmc_pages_allocated(rdma40g_cqp* cqp, std::uint64_t scratch,
                                                                std::uint8_t hmc_fn_id, std::uint8_t post,
                                                                std::uint8_t wait_by_register);
[[nodiscard]] rdma40g_status rdma40g_query_fpm_values_done(rdma40g_cqp* cqp);
[[nodiscard]] rdma40g_status rdma40g_commit_fpm_values_done(rdma40g_cqp* cqp);
[[nodiscard]] rdma40g_status rdma40g_manage_hmc_pm_func_table_done(rdma40g_cqp* cqp);
[[nodiscard]] rdma40g_status rdma40g_manage_hmc_pm_func_table(rdma40g_cqp* cqp, std::uint64_t scratch,
                                                              std::uint8_t vf_index, std::uint8_t free,
                                                              std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_update_pe_sds(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint64_t entries_pa,
                                                   std::uint16_t entry_count, std::uint8_t hmc_fn_id,
                                                   std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_manage_push_page(rdma40g_cqp* cqp, rdma40g_push_page_info* info,
                                                      std::uint64_t scratch, std::uint8_t post);

// ---- FPM ----
// The query answer into `info`: the segment range (its first index and the
// segment count, which the descriptor table must already hold), each
// object's maximum count and size; the byte at quadword 120 in `value`.
// Nothing changes when a size exponent is above 63 (-26) or the range does
// not fit (-45).
[[nodiscard]] rdma40g_status rdma40g_parse_fpm_qry_buf(HWL_DEVICE_ADDRESS buffer, lan40g_hmc_info* info,
                                                       std::uint8_t* value);
// The commit answer: the fifteen objects' bases.
[[nodiscard]] rdma40g_status rdma40g_parse_fpm_cmt_buf(HWL_DEVICE_ADDRESS buffer, lan40g_hmc_obj_info* objects);
// Grows `info`'s descriptor table to the segment range of the query answer
// in `buffer` (while no segment is in use), once the whole answer is known
// to fit: -45 for a range that does not, -26 for a size exponent above 63.
[[nodiscard]] rdma40g_status rdma40g_hmc_fit_sd_table(lan40g_hw* hw, lan40g_hmc_info* info, HWL_DEVICE_ADDRESS buffer);
[[nodiscard]] rdma40g_status rdma40g_init_iw_hmc(rdma40g_device* device, std::uint8_t hmc_fn_id);
// Commits the counts; the answer's bases must place every counted object
// inside the function's segment range (-45).
[[nodiscard]] rdma40g_status rdma40g_configure_iw_fpm(rdma40g_device* device, std::uint8_t hmc_fn_id);
// The cache that operations for `hmc_fn_id` work on: the device's RDMA one
// for its own id on a PF, else the VF entry (none when the id is refused or
// the entry missing).
lan40g_hmc_info* rdma40g_hmc_info_for(const rdma40g_device* device, std::uint8_t hmc_fn_id);

// ---- objects ----
[[nodiscard]] rdma40g_status lan40g_create_iw_hmc_obj(lan40g_hw* hw, lan40g_iw_hmc_create_info* info);
[[nodiscard]] rdma40g_status lan40g_hmc_iw_finish_add_sd_reg(lan40g_hw* hw, lan40g_iw_hmc_create_info* info);
[[nodiscard]] rdma40g_status lan40g_del_iw_hmc_obj(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info);
[[nodiscard]] rdma40g_status lan40g_iw_finish_del_sd_reg(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info);
// The finishers where another function writes the registers: adding only
// gives up the list; deleting frees each listed segment's memory, then the list.
[[nodiscard]] rdma40g_status lan40g_hmc_iw_finish_add_sd_noreg(lan40g_hw* hw, lan40g_iw_hmc_create_info* info);
[[nodiscard]] rdma40g_status lan40g_iw_finish_del_sd_noreg(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info);

// ---- a VF's cache ----
// The PF queries the VF's FPM values (function `vf_hmc_fn_id`, 16 to 47)
// into its VF entry and sets its fifteen object counts.
[[nodiscard]] rdma40g_status rdma40g_pf_init_vfhmc(rdma40g_device* device, std::uint8_t vf_hmc_fn_id,
                                                   const std::uint32_t* counts);
// The VF takes the fifteen object bases the PF committed for it.
[[nodiscard]] rdma40g_status rdma40g_vf_configure_vffpm(rdma40g_device* device, const std::uint32_t* bases);

// ---- the engine's cache as the bring-up sets it up ----
// Query, counts, commit, the objects (XF at half its count when the whole
// does not fit), the page-list pool with one row-1 chunk backed. A failure
// runs the teardown and answers "Initialization Failed" (the pool's
// records: "Not enough space").
[[nodiscard]] HWL_STATUS rdma40g_allocate_pe_hmc(rdma40g_device* device);
// Deletes the objects, the page-list backing and the pool, each step
// whatever the one before gave; 1 without an RDMA cache, else 0.
[[nodiscard]] HWL_STATUS rdma40g_free_pe_hmc(rdma40g_device* device);
