#include "rdma40g_device.h"

#include "lan40g_osdep.h"
#include "rdma40g_cqp.h"
#include "rdma40g_hmc.h"
#include "rdma40g_mcast.h"
#include "rdma40g_qp.h"
#include "rdma40g_qp_context.h"
#include "rdma40g_qp_ring.h"
#include "rdma40g_queues.h"
#include "rdma40g_stag.h"
#include "rdma40g_tables.h"
#include "rdma40g_uda.h"
#include "rdma40g_uk.h"

namespace {
constexpr std::uint32_t kDoorbellModeShift = 4;
constexpr std::uint32_t kDoorbellModeMask = 0x3;
constexpr std::uint32_t kAddressBits = 0x7;  // a quadword's offset drops them
}  // namespace

const rdma40g_device_uk_ops rdma40g_device_uk_ops_table = {
    .cq_uk_init = rdma40g_cq_uk_init,
    .qp_uk_init = rdma40g_qp_uk_init,
    .srq_uk_init = rdma40g_srq_uk_init,
    .uda_qp_uk_init = rdma40g_uda_qp_uk_init,
};

const rdma40g_cqp_ops rdma40g_cqp_ops_table = {
    .cqp_init = rdma40g_cqp_init,
    .cqp_create = rdma40g_cqp_create,
    .cqp_post_sq = rdma40g_cqp_post_sq,
    .cqp_get_next_send_wqe = rdma40g_cqp_get_next_send_wqe,
    .cqp_destroy = rdma40g_cqp_destroy,
    .cqp_create_done = rdma40g_cqp_create_done,
    .cqp_destroy_done = rdma40g_cqp_destroy_done,
    .poll_for_cqp_op_done = rdma40g_poll_for_cqp_op_done,
};

const rdma40g_ccq_ops rdma40g_ccq_ops_table = {
    .ccq_init = rdma40g_ccq_init,
    .ccq_create = rdma40g_ccq_create,
    .ccq_destroy = rdma40g_ccq_destroy,
    .ccq_create_done = rdma40g_ccq_create_done,
    .ccq_noop = rdma40g_ccq_noop,
    .ccq_get_cqe_info = rdma40g_ccq_get_cqe_info,
    .ccq_arm = rdma40g_ccq_arm,
};

const rdma40g_ceq_ops rdma40g_ceq_ops_table = {
    .ceq_init = rdma40g_ceq_init,
    .ceq_create = rdma40g_ceq_create,
    .cceq_create_done = rdma40g_cceq_create_done,
    .cceq_destroy_done = rdma40g_cceq_destroy_done,
    .cceq_create = rdma40g_cceq_create,
    .ceq_destroy = rdma40g_ceq_destroy,
    .process_ceq = rdma40g_process_ceq,
};

const rdma40g_aeq_ops rdma40g_aeq_ops_table = {
    .aeq_init = rdma40g_aeq_init,
    .aeq_create = rdma40g_aeq_create,
    .aeq_destroy = rdma40g_aeq_destroy,
    .get_next_aeqe = rdma40g_get_next_aeqe,
    .repost_aeq_entries = rdma40g_repost_aeq_entries,
    .aeq_create_done = rdma40g_aeq_create_done,
    .aeq_destroy_done = rdma40g_aeq_destroy_done,
    .empty = nullptr,
};

const rdma40g_pd_ops rdma40g_pd_ops_table = {.pd_init = rdma40g_pd_init};
const rdma40g_qp_ops rdma40g_qp_ops_table = {
    .qp_init = rdma40g_qp_init,
    .qp_create = rdma40g_qp_create,
    .qp_modify = rdma40g_qp_modify,
    .qp_destroy = rdma40g_qp_destroy,
    .qp_flush_wqes = rdma40g_qp_flush_wqes,
    .qp_upload_context = rdma40g_qp_upload_context,
    .qp_setctx = rdma40g_qp_setctx,
    .qp_send_lsmm = rdma40g_qp_send_lsmm,
    .qp_send_lsmm_nostag = rdma40g_qp_send_lsmm_nostag,
    .qp_send_rtr = rdma40g_qp_send_rtr,
    .mr_fast_register = rdma40g_mr_fast_register,
};

const rdma40g_cq_ops rdma40g_cq_ops_table = {
    .cq_init = rdma40g_cq_init,
    .cq_create = rdma40g_cq_create,
    .cq_destroy = rdma40g_cq_destroy,
    .cq_modify = rdma40g_cq_modify,
};

const rdma40g_mr_ops rdma40g_mr_ops_table = {
    .alloc_stag = rdma40g_alloc_stag,
    .mr_reg_non_shared = rdma40g_mr_reg_non_shared,
    .mr_reg_shared = rdma40g_mr_reg_shared,
    .dealloc_stag = rdma40g_dealloc_stag,
    .query_stag = rdma40g_query_stag,
    .mw_alloc = rdma40g_mw_alloc,
};

const rdma40g_cqp_misc_ops rdma40g_cqp_misc_ops_table = {
    .manage_push_page = rdma40g_manage_push_page,
    .manage_hmc_pm_func_table = rdma40g_manage_hmc_pm_func_table,
    .commit_fpm_values = rdma40g_commit_fpm_values,
    .query_fpm_values = rdma40g_query_fpm_values,
    .static_hmc_pages_allocated = rdma40g_static_hmc_pages_allocated,
    .add_arp_cache_entry = rdma40g_add_arp_cache_entry,
    .delete_arp_cache_entry = rdma40g_delete_arp_cache_entry,
    .query_arp_cache_entry = rdma40g_query_arp_cache_entry,
    .manage_apbvt_entry = rdma40g_manage_apbvt_entry,
    .alloc_local_mac_ipaddr_entry = rdma40g_alloc_local_mac_ipaddr_entry,
    .add_local_mac_ipaddr_entry = rdma40g_add_local_mac_ipaddr_entry,
    .delete_local_mac_ipaddr_entry = rdma40g_delete_local_mac_ipaddr_entry,
    .cqp_nop = rdma40g_cqp_nop,
    .commit_fpm_values_done = rdma40g_commit_fpm_values_done,
    .query_fpm_values_done = rdma40g_query_fpm_values_done,
    .manage_hmc_pm_func_table_done = rdma40g_manage_hmc_pm_func_table_done,
    .update_pe_sds = rdma40g_update_pe_sds,
    .suspend_qp = rdma40g_suspend_qp,
    .resume_qp = rdma40g_resume_qp,
};

const rdma40g_srq_ops rdma40g_srq_ops_table = {
    .srq_init = rdma40g_srq_init,
    .srq_create = rdma40g_srq_create,
    .srq_modify = rdma40g_srq_modify,
    .srq_destroy = rdma40g_srq_destroy,
};
const rdma40g_ah_mcast_ops rdma40g_ah_mcast_ops_table = {
    .addr_vect_op_1c = rdma40g_addr_vect_op_1c,
    .addr_vect_op_1d = rdma40g_addr_vect_op_1d,
    .addr_vect_op_1e = rdma40g_addr_vect_op_1e,
    .manage_quad_hash_table_entry = rdma40g_manage_quad_hash_table_entry,
    .mcast_grp_op_26 = rdma40g_mcast_grp_op_26,
    .mcast_grp_op_27 = rdma40g_mcast_grp_op_27,
    .mcast_grp_op_28 = rdma40g_mcast_grp_op_28,
    .add_mcast_grp = rdma40g_add_mcast_grp,
    .del_mcast_grp = rdma40g_del_mcast_grp,
};
const rdma40g_uda_ops rdma40g_uda_ops_table = {
    .uda_qp_init = rdma40g_uda_qp_init,
    .uda_qp_create = rdma40g_uda_qp_create,
    .uda_qp_modify = rdma40g_uda_qp_modify,
    .uda_qp_destroy = rdma40g_uda_qp_destroy,
    .uda_qp_flush_wqes = rdma40g_uda_qp_flush_wqes,
    .uda_qp_setctx = rdma40g_uda_qp_setctx,
    .empty = nullptr,
};

void rdma40g_write_qword(HWL_DEVICE_ADDRESS buffer, std::uint32_t offset, std::uint64_t value) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  HwlCopyToMappedMemory(buffer + (offset & ~kAddressBits), bytes, sizeof bytes);
}

void rdma40g_read_qword(HWL_DEVICE_ADDRESS buffer, std::uint32_t offset, std::uint64_t* value) {
  std::uint8_t bytes[8];
  HwlCopyFromMappedMemory(bytes, buffer + (offset & ~kAddressBits), sizeof bytes);
  std::uint64_t read = 0;
  for (int i = 7; i >= 0; --i) read = read << 8 | bytes[i];
  *value = read;
}

rdma40g_status rdma40g_device_init_uk(rdma40g_device* device) {
  if (device == nullptr) {
    // The verbs layer's message names the CQ initialiser.
    RDMA40G_DIAG("%s: rdma40g_cq_init: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  device->signature = RDMA40G_DEVICE_SIGNATURE;
  device->device_uk_ops = &rdma40g_device_uk_ops_table;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_device_init(rdma40g_device* device, rdma40g_device_init_info* info) {
  if (device == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_device_init: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_device_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->bar0 == 0) {
    RDMA40G_DIAG("%s: rdma40g_device_init: bad bar0 ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  // The register window is reached through the hardware context: without
  // one nothing can be read.
  if (info->hw == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_device_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_status status = rdma40g_device_init_uk(device);
  if (status != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_device_init: rdma40g_device_init_uk failed\n");
    return status;
  }
  device->hmc_fn_id = info->hmc_fn_id;
  device->qp_ctx_value1 = info->qp_ctx_value1;
  device->qp_ctx_value2 = info->qp_ctx_value2;
  device->is_pf = info->is_pf;
  device->fpm_query_buf_pa = info->fpm_query_buf_pa;
  device->fpm_commit_buf_pa = info->fpm_commit_buf_pa;
  device->fpm_query_buf = info->fpm_query_buf;
  device->fpm_commit_buf = info->fpm_commit_buf;
  device->hw = info->hw;
  device->hw->hw_addr = info->bar0;

  const std::uint32_t value = HwlReadRegister32(device->hw->adapter, RDMA40G_DOORBELL_MODE_REGISTER);
  const std::uint32_t mode = (value >> kDoorbellModeShift) & kDoorbellModeMask;
  if (mode != 1 && mode != 2) {
    RDMA40G_DIAG("%s: rdma40g_device_init: PE doorbell is not enabled in CSR val 0x%x\n", value);
    return RDMA40G_ERR_DOORBELL_NOT_ENABLED;
  }
  device->db_area = info->bar0 + RDMA40G_DOORBELL_AREA_OFFSET;
  device->db_area2 = info->bar0 + RDMA40G_SECOND_DOORBELL_AREA_OFFSET;
  device->db_area_size = mode == 1 ? RDMA40G_DOORBELL_AREA_SIZE_MODE1 : RDMA40G_DOORBELL_AREA_SIZE_MODE2;

  device->cqp_ops = &rdma40g_cqp_ops_table;
  device->ccq_ops = &rdma40g_ccq_ops_table;
  device->ceq_ops = &rdma40g_ceq_ops_table;
  device->aeq_ops = &rdma40g_aeq_ops_table;
  device->pd_ops = &rdma40g_pd_ops_table;
  device->qp_ops = &rdma40g_qp_ops_table;
  device->cq_ops = &rdma40g_cq_ops_table;
  device->mr_ops = &rdma40g_mr_ops_table;
  device->cqp_misc_ops = &rdma40g_cqp_misc_ops_table;
  device->hmc_ops = &rdma40g_hmc_ops_table;
  device->srq_ops = &rdma40g_srq_ops_table;
  device->ah_mcast_ops = &rdma40g_ah_mcast_ops_table;
  device->uda_ops = &rdma40g_uda_ops_table;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pd_init(rdma40g_device* device, rdma40g_pd* pd, std::uint32_t pd_id) {
  if (!rdma40g_device_valid(device)) {
    RDMA40G_DIAG("%s: rdma40g_pd_init: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (pd == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_pd_init: bad pd ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  pd->signature = RDMA40G_PD_SIGNATURE;
  pd->size = sizeof(rdma40g_pd);
  pd->device = device;
  pd->pd_id = pd_id;
  return RDMA40G_SUCCESS;
}

lan40g_hmc_info* rdma40g_device_hmc_info(const rdma40g_device* device) {
  if (device->is_pf != 0) return device->hmc_info;
  if (device->hmc_fn_id < RDMA40G_FIRST_VF_HMC_FN_ID ||
      device->hmc_fn_id >= RDMA40G_FIRST_VF_HMC_FN_ID + RDMA40G_VF_HMC_COUNT) {
    return nullptr;
  }
  return device->vf_hmc_info[device->hmc_fn_id - RDMA40G_FIRST_VF_HMC_FN_ID];
}

std::uint32_t rdma40g_pble_count(const rdma40g_device* device) {
  const lan40g_hmc_info* info = rdma40g_device_hmc_info(device);
  if (info == nullptr || info->hmc_obj == nullptr) return 0;
  return info->hmc_obj[RDMA40G_HMC_PBLE_OBJECT].cnt;
}

std::uint32_t rdma40g_rd32(const rdma40g_device* device, std::uint32_t reg) {
  return HwlReadRegister32(device->hw->adapter, reg);
}

void rdma40g_wr32(const rdma40g_device* device, std::uint32_t reg, std::uint32_t value) {
  lan40g_wr32(device->hw, reg, value);
}
