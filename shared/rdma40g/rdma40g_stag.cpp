// The STag commands: allocate, register (non-shared and shared), deallocate,
// query and window allocation.
#include "rdma40g_stag.h"

#include "rdma40g_cqp.h"

namespace {

// Quadword 8.
constexpr unsigned kLengthHighShift = 32;
constexpr unsigned kLengthHighWidth = 13;
constexpr unsigned kPdIdShift = 48;
constexpr unsigned kPdIdWidth = 15;
// Quadword 16.
constexpr unsigned kStagKeyWidth = 8;
constexpr unsigned kStagIndexShift = 8;
constexpr unsigned kStagIndexWidth = 24;
constexpr unsigned kParentIndexShift = 32;
// Quadword 40.
constexpr unsigned kAllocFunctionWidth = 6;
constexpr unsigned kRegFunctionWidth = 8;
// Quadword 0 of a shared region that is not address based.
constexpr unsigned kPageOffsetWidth = 12;
// Header.
constexpr unsigned kMrShift = 43;  // a region, not a window
constexpr unsigned kChunkSizeShift = 44;
constexpr unsigned kChunkSizeWidth = 2;
constexpr unsigned kFlag46Shift = 46;
constexpr unsigned kAccessRightsShift = 48;
constexpr unsigned kAccessRightsWidth = 5;
constexpr unsigned kRemoteShift = 53;  // the allocation's flag 53 takes the same bit
constexpr unsigned kVaBasedShift = 59;
constexpr unsigned kFlag60Shift = 60;
constexpr unsigned kFlag61Shift = 61;
constexpr std::uint16_t kRemoteRights = 0x0C;  // rights bits 2 and 3

std::uint64_t Bit(bool set, unsigned shift) { return rdma40g_field(set ? 1 : 0, shift, 1); }

std::uint64_t PdField(std::uint16_t pd_id) { return rdma40g_field(pd_id, kPdIdShift, kPdIdWidth); }
std::uint64_t StagField(std::uint32_t index, std::uint8_t key) {
  return rdma40g_field(key, 0, kStagKeyWidth) | rdma40g_field(index, kStagIndexShift, kStagIndexWidth);
}
std::uint64_t RightsFields(std::uint16_t rights) {
  return rdma40g_field(rights, kAccessRightsShift, kAccessRightsWidth) |
         Bit((rights & kRemoteRights) != 0, kRemoteShift);
}
std::uint64_t SignExtended(std::uint32_t address) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(address)));
}

// The checks every STag command starts with: the device, its control QP,
// and (when the command takes one) the info record. Each message names the
// command.
rdma40g_cqp* CheckedCqp(rdma40g_device* device, const char* name, bool info_given, bool info_needed,
                        rdma40g_status* status) {
  *status = RDMA40G_ERR_BAD_PTR;
  if (!rdma40g_device_valid(device)) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s: bad dev ptr\n", name, name);
    return nullptr;
  }
  rdma40g_cqp* cqp = rdma40g_device_cqp(device);
  if (cqp == nullptr) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s: bad dev->cqp ptr\n", name, name);
    return nullptr;
  }
  if (info_needed && !info_given) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s: bad info ptr\n", name, name);
    return nullptr;
  }
  *status = RDMA40G_SUCCESS;
  return cqp;
}

rdma40g_cqp_wqe TakeSlot(rdma40g_cqp* cqp, std::uint64_t scratch, const char* name) {
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s: cqp sq ring full\n", name, name);
  return wqe;
}

}  // namespace

rdma40g_status rdma40g_alloc_stag(rdma40g_device* device, rdma40g_alloc_stag_info* info, std::uint64_t scratch,
                                  std::uint8_t post) {
  constexpr const char* kName = "rdma40g_alloc_stag";
  rdma40g_status status = RDMA40G_SUCCESS;
  rdma40g_cqp* cqp = CheckedCqp(device, kName, info != nullptr, true, &status);
  if (cqp == nullptr) return status;
  const rdma40g_cqp_wqe wqe = TakeSlot(cqp, scratch, kName);
  if (wqe.address == 0) return RDMA40G_ERR_RING_FULL;
  rdma40g_write_qword(wqe.address, 8,
                      rdma40g_field(info->total_len_low, 0, 32) |
                          rdma40g_field(info->total_len_high, kLengthHighShift, kLengthHighWidth) |
                          PdField(info->pd_id));
  rdma40g_write_qword(wqe.address, 16, StagField(info->stag_idx, 0));
  rdma40g_write_qword(wqe.address, 40, rdma40g_field(info->function, 0, kAllocFunctionWidth));
  const std::uint64_t header = Bit(true, kMrShift) | rdma40g_field(info->chunk_size, kChunkSizeShift, kChunkSizeWidth) |
                               rdma40g_field(info->flag_46, kFlag46Shift, 1) | Bit(info->flag_53 != 0, kRemoteShift) |
                               Bit(info->flag_60 != 0, kFlag60Shift) | Bit(info->flag_61 != 0, kFlag61Shift);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_ALLOC_STAG, header, post);
}

rdma40g_status rdma40g_mr_reg_non_shared(rdma40g_device* device, rdma40g_mr_reg_non_shared_info* info,
                                         std::uint64_t scratch, std::uint8_t post) {
  constexpr const char* kName = "rdma40g_mr_reg_non_shared";
  rdma40g_status status = RDMA40G_SUCCESS;
  rdma40g_cqp* cqp = CheckedCqp(device, kName, info != nullptr, true, &status);
  if (cqp == nullptr) return status;
  const bool paged = info->chunk_size != 0;
  if (paged && info->first_pm_pbl_idx >= rdma40g_pble_count(device)) {
    RDMA40G_DIAG("%s: rdma40g_mr_reg_non_shared:Invalid first_pm_pbl_idx 0x%x\n", info->first_pm_pbl_idx);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  // Every quadword is written below: the slot needs no clearing first.
  rdma40g_cqp_wqe wqe{};
  wqe.address = rdma40g_cqp_get_next_send_wqe(cqp, &wqe.index);
  if (wqe.address == 0) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s: cqp sq ring full\n", kName, kName);
    return RDMA40G_ERR_RING_FULL;
  }
  if (cqp->scratch_array != nullptr) cqp->scratch_array[wqe.index] = scratch;
  const bool va_based = info->addr_type == RDMA40G_ADDR_TYPE_VA_BASED;
  rdma40g_write_qword(wqe.address, 0, va_based ? SignExtended(info->va32) : info->va);
  rdma40g_write_qword(wqe.address, 8, rdma40g_field(info->total_len, 0, 32) | PdField(info->pd_id));
  rdma40g_write_qword(wqe.address, 16, StagField(info->stag_idx, info->stag_key));
  rdma40g_write_qword(wqe.address, 32, paged ? 0 : info->reg_addr_pa);
  rdma40g_write_qword(wqe.address, 40, rdma40g_field(info->function, 0, kRegFunctionWidth));
  rdma40g_write_qword(wqe.address, 48, paged ? info->first_pm_pbl_idx : 0);
  rdma40g_write_qword(wqe.address, 56, 0);
  const std::uint64_t header = Bit(true, kMrShift) | rdma40g_field(info->chunk_size, kChunkSizeShift, kChunkSizeWidth) |
                               rdma40g_field(info->flag_46, kFlag46Shift, 1) | RightsFields(info->access_rights) |
                               Bit(va_based, kVaBasedShift) | Bit(info->flag_60 != 0, kFlag60Shift) |
                               Bit(info->flag_61 != 0, kFlag61Shift);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_REG_MR, header, post);
}

rdma40g_status rdma40g_mr_reg_shared(rdma40g_device* device, rdma40g_mr_reg_shared_info* info, std::uint64_t scratch,
                                     std::uint8_t post) {
  constexpr const char* kName = "rdma40g_mr_reg_shared";
  rdma40g_status status = RDMA40G_SUCCESS;
  rdma40g_cqp* cqp = CheckedCqp(device, kName, info != nullptr, true, &status);
  if (cqp == nullptr) return status;
  const rdma40g_cqp_wqe wqe = TakeSlot(cqp, scratch, kName);
  if (wqe.address == 0) return RDMA40G_ERR_RING_FULL;
  const bool va_based = info->addr_type == RDMA40G_ADDR_TYPE_VA_BASED;
  rdma40g_write_qword(wqe.address, 0, va_based ? SignExtended(info->va) : rdma40g_field(info->va, 0, kPageOffsetWidth));
  rdma40g_write_qword(wqe.address, 8, PdField(info->pd_id));
  rdma40g_write_qword(wqe.address, 16,
                      StagField(info->new_stag_idx, info->new_stag_key) |
                          rdma40g_field(info->parent_stag_idx, kParentIndexShift, kStagIndexWidth));
  const std::uint64_t header = Bit(true, kMrShift) | RightsFields(info->access_rights) | Bit(va_based, kVaBasedShift);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_REG_SMR, header, post);
}

rdma40g_status rdma40g_dealloc_stag(rdma40g_device* device, rdma40g_dealloc_stag_info* info, std::uint64_t scratch,
                                    std::uint8_t post) {
  constexpr const char* kName = "rdma40g_dealloc_stag";
  rdma40g_status status = RDMA40G_SUCCESS;
  rdma40g_cqp* cqp = CheckedCqp(device, kName, info != nullptr, true, &status);
  if (cqp == nullptr) return status;
  const rdma40g_cqp_wqe wqe = TakeSlot(cqp, scratch, kName);
  if (wqe.address == 0) return RDMA40G_ERR_RING_FULL;
  rdma40g_write_qword(wqe.address, 8, PdField(info->pd_id));
  rdma40g_write_qword(wqe.address, 16, StagField(info->stag_idx, 0));
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_DEALLOC_STAG, Bit(info->mr != 0, kMrShift), post);
}

rdma40g_status rdma40g_query_stag(rdma40g_device* device, std::uint64_t scratch, std::uint32_t stag_index,
                                  std::uint8_t post) {
  constexpr const char* kName = "rdma40g_query_stag";
  rdma40g_status status = RDMA40G_SUCCESS;
  rdma40g_cqp* cqp = CheckedCqp(device, kName, true, false, &status);
  if (cqp == nullptr) return status;
  const rdma40g_cqp_wqe wqe = TakeSlot(cqp, scratch, kName);
  if (wqe.address == 0) return RDMA40G_ERR_RING_FULL;
  rdma40g_write_qword(wqe.address, 16, StagField(stag_index, 0));
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_QUERY_STAG, 0, post);
}

rdma40g_status rdma40g_mw_alloc(rdma40g_device* device, std::uint64_t scratch, std::uint32_t stag_index,
                                std::uint16_t pd_id, std::uint8_t post) {
  constexpr const char* kName = "rdma40g_mw_alloc";
  rdma40g_status status = RDMA40G_SUCCESS;
  rdma40g_cqp* cqp = CheckedCqp(device, kName, true, false, &status);
  if (cqp == nullptr) return status;
  const rdma40g_cqp_wqe wqe = TakeSlot(cqp, scratch, kName);
  if (wqe.address == 0) return RDMA40G_ERR_RING_FULL;
  rdma40g_write_qword(wqe.address, 8, PdField(pd_id));
  rdma40g_write_qword(wqe.address, 16, StagField(stag_index, 0));
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_ALLOC_STAG, 0, post);
}
