// The RDMA engine's host memory cache: FPM, cache commands, objects, and the
// engine's cache set-up and teardown.
#include "rdma40g_hmc.h"

#include <cstring>
#include <optional>

#include "hwl_status.h"
#include "lan40g_osdep.h"
#include "rdma40g_cqp.h"
#include "rdma40g_pble.h"

namespace {

constexpr std::uint64_t kSegmentBytes = LAN40G_HMC_DIRECT_BP_SIZE;
constexpr std::uint32_t kPdsPerSd = LAN40G_HMC_PD_CNT_IN_SD;
constexpr std::uint32_t kPageBytes = LAN40G_HMC_PAGED_BP_SIZE;

// FPM answers.
constexpr std::uint32_t kQuerySegments = 0;  // bits 0-13 the first segment, 32-45 how many
constexpr std::uint32_t kQueryByte = 120;    // bits 0-7
constexpr unsigned kSegmentFieldWidth = 14;
constexpr unsigned kHighHalf = 32;
constexpr unsigned kMaxSizeExponent = 63;
constexpr std::uint64_t kCommitBaseUnit = 512;

// Fixed attributes of a function's objects.
constexpr std::uint64_t kFreeListObjectSize = 4;
constexpr std::uint64_t kApbvtSize = 8192;

// Command fields.
constexpr unsigned kPmFreeShift = 62;
constexpr unsigned kVfIndexWidth = 7;
constexpr unsigned kPushPageIndexWidth = 10;
constexpr unsigned kPushPageValueWidth = 16;
constexpr unsigned kSdEntryCountWidth = 16;
constexpr unsigned kStaticFnIdWidth = 6;
constexpr unsigned kFnIdWidth = 8;

// The engine's cache as the bring-up sizes it.
constexpr std::uint32_t kObjectCount = 512;
constexpr std::uint32_t kXfCount = 50560;
constexpr std::uint64_t kCqObjectSize = 64;
constexpr std::uint32_t kPbleCount = 0x80000;
constexpr std::uint32_t kApbvtCount = 1;

std::uint32_t SdEntriesHeld(const lan40g_hmc_info& info) {
  if (info.sd_entry == nullptr) return 0;
  if (info.sd_table.va == nullptr) return info.sd_cnt;
  return info.sd_table.size / static_cast<std::uint32_t>(sizeof(lan40g_hmc_sd_entry));
}

// The segments the cache may index: its count, never past the table it holds.
std::uint32_t SdLimit(const lan40g_hmc_info& info) {
  const std::uint32_t held = SdEntriesHeld(info);
  return info.sd_cnt < held ? info.sd_cnt : held;
}

std::uint32_t ObjectsHeld(const lan40g_hmc_info& info) {
  if (info.hmc_obj == nullptr) return 0;
  if (info.hmc_obj_mem.va == nullptr) return RDMA40G_HMC_OBJECT_COUNT;
  return info.hmc_obj_mem.size / static_cast<std::uint32_t>(sizeof(lan40g_hmc_obj_info));
}

bool FnIdAccepted(const rdma40g_device* device, std::uint8_t id) {
  return id <= RDMA40G_HMC_MAX_FN_ID && (id == device->hmc_fn_id || id >= RDMA40G_FIRST_VF_HMC_FN_ID);
}

// Where object `index`'s maximum count and size sit in the query answer
// (object 5 has no entry).
std::uint32_t QueryOffsetOf(std::uint32_t index) { return index < RDMA40G_HMC_IW_APBVT ? 8 * (index + 1) : 8 * index; }

// The APBVT has no row in the query answer: it is one 8 KB object, and
// without these it would be created with no backing at all.
void SetApbvtAttributes(lan40g_hmc_obj_info* objects) {
  objects[RDMA40G_HMC_IW_APBVT].size = kApbvtSize;
  objects[RDMA40G_HMC_IW_APBVT].max_cnt = 1;
}

std::uint64_t ReadQword(HWL_DEVICE_ADDRESS buffer, std::uint32_t offset) {
  std::uint64_t value = 0;
  rdma40g_read_qword(buffer, offset, &value);
  return value;
}

// The segment range of a query answer: [first, limit).
struct SegmentRange {
  std::uint32_t first;
  std::uint32_t limit;
};
SegmentRange SegmentRangeOf(HWL_DEVICE_ADDRESS buffer) {
  const std::uint64_t word = ReadQword(buffer, kQuerySegments);
  const auto first = static_cast<std::uint32_t>(rdma40g_get_field(word, 0, kSegmentFieldWidth));
  const auto count = static_cast<std::uint32_t>(rdma40g_get_field(word, kHighHalf, kSegmentFieldWidth));
  return {first, first + count};
}

// The object whose size exponent is past 63, or none.
std::optional<std::uint32_t> OversizedObject(HWL_DEVICE_ADDRESS buffer, std::uint32_t* exponent) {
  for (std::uint32_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) {
    if (i == RDMA40G_HMC_IW_APBVT) continue;
    const std::uint64_t shift = ReadQword(buffer, QueryOffsetOf(i)) >> kHighHalf;
    if (shift > kMaxSizeExponent) {
      *exponent = static_cast<std::uint32_t>(shift);
      return i;
    }
  }
  return std::nullopt;
}

// An object range's bytes [start, end] and the segments and pages it
// covers; false when it overflows the FPM space.
struct Span {
  std::uint64_t start, end;
  std::uint32_t sd_first, sd_last;
  std::uint32_t pd_first, pd_last;
};
bool SpanOf(const lan40g_hmc_obj_info& object, std::uint32_t first, std::uint32_t count, Span* span) {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(object.size, std::uint64_t{first}, &offset)) return false;
  if (__builtin_mul_overflow(object.size, std::uint64_t{count}, &bytes)) return false;
  if (__builtin_add_overflow(object.base, offset, &span->start)) return false;
  if (__builtin_add_overflow(span->start, bytes - 1, &span->end)) return false;
  const std::uint64_t sd_last = span->end / kSegmentBytes;
  if (sd_last > UINT32_MAX) return false;
  span->sd_first = static_cast<std::uint32_t>(span->start / kSegmentBytes);
  span->sd_last = static_cast<std::uint32_t>(sd_last);
  span->pd_first = static_cast<std::uint32_t>(span->start / kPageBytes);
  span->pd_last = static_cast<std::uint32_t>(span->end / kPageBytes);
  return true;
}

// Whether the span lies in the segments the cache may use.
bool SpanFits(const lan40g_hmc_info& info, const Span& span) {
  return span.sd_first >= info.first_sd_index && span.sd_last < SdLimit(info);
}

std::uint32_t FirstPdIn(const Span& span, std::uint32_t sd) {
  const std::uint32_t first = sd * kPdsPerSd;
  return span.pd_first > first ? span.pd_first : first;
}
std::uint32_t LastPdIn(const Span& span, std::uint32_t sd) {
  const std::uint32_t last = sd * kPdsPerSd + kPdsPerSd - 1;
  return span.pd_last < last ? span.pd_last : last;
}

// -49 for a first object not below the object's count (or an object the
// cache does not hold), -50 for a range past it.
rdma40g_status RangeStatus(const lan40g_hmc_info& info, std::uint32_t type, std::uint32_t first, std::uint32_t count) {
  if (type >= ObjectsHeld(info) || first >= info.hmc_obj[type].cnt) return LAN40G_ERR_HMC_OBJECT_INDEX;
  if (count > info.hmc_obj[type].cnt - first) return LAN40G_ERR_HMC_OBJECT_COUNT;
  return RDMA40G_SUCCESS;
}

// Gives back a segment this call added and never registered.
void DropNewSegment(lan40g_hw* hw, lan40g_hmc_info* info, std::uint32_t sd) {
  lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
  if (entry.pd_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.pd_page);
  if (entry.backing_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.backing_page);
  if (entry.pd_entry_mem.va != nullptr) (void)lan40g_free_virtual_memory(hw, &entry.pd_entry_mem);
  entry = {};
  if (info->sd_in_use != 0) --info->sd_in_use;
}

// Undoes segments [span.sd_first, newest] of a creation that failed, newest
// first: the page references it took in each paged one, its reference of a
// direct one, and the segments it made valid (its list, ascending).
rdma40g_status UndoCreation(lan40g_hw* hw, lan40g_iw_hmc_create_info* request, const Span& span, std::int64_t newest,
                            rdma40g_status status) {
  lan40g_hmc_info* info = request->hmc_info;
  const auto* listed = static_cast<const std::uint32_t*>(request->add_sd_list.va);
  std::uint32_t left = request->add_sd_cnt;
  for (std::int64_t at = newest; at >= static_cast<std::int64_t>(span.sd_first); --at) {
    const auto sd = static_cast<std::uint32_t>(at);
    lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
    const bool added = left != 0 && listed[left - 1] == sd;
    if (added) --left;
    if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
      for (std::uint32_t pd = LastPdIn(span, sd) + 1; pd-- > FirstPdIn(span, sd);) {
        if (entry.pd_entry != nullptr && entry.pd_entry[pd % kPdsPerSd].valid != 0) {
          (void)lan40g_remove_pd_bp(hw, info, pd, request->is_pf != 0);
        }
      }
    } else if (entry.entry_type == LAN40G_SD_TYPE_DIRECT) {
      if (!added) (void)lan40g_invalidate_direct_sd(info, sd);  // only this call's reference goes
    } else {
      status = LAN40G_ERR_SD_TYPE;
    }
    if (added) DropNewSegment(hw, info, sd);
  }
  (void)lan40g_free_virtual_memory(hw, &request->add_sd_list);
  request->add_sd_cnt = 0;
  return status;
}

// A segment's registers as it is now: its page (the PD page of a paged one,
// the backing of a direct one) marked valid.
void RegisterSegment(lan40g_hw* hw, const lan40g_hmc_info* info, bool is_pf, std::uint32_t sd) {
  const lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
  const bool direct = entry.entry_type == LAN40G_SD_TYPE_DIRECT;
  const std::uint64_t address = direct ? entry.backing_page.pa : entry.pd_page.pa;
  lan40g_write_sd_registers(hw, info, is_pf, sd, address,
                            LAN40G_HMC_SD_BP_COUNT | (direct ? LAN40G_HMC_SD_DIRECT : 0) | LAN40G_HMC_SD_VALID);
}

// The entries of a request's list that its memory holds.
std::uint32_t ListedCount(const lan40g_mem_block& list, std::uint32_t count) {
  if (list.va == nullptr) return 0;
  const std::uint32_t held = list.size / static_cast<std::uint32_t>(sizeof(std::uint32_t));
  return count < held ? count : held;
}

// Every counted object inside the function's segments.
bool ObjectsFit(const lan40g_hmc_info& info) {
  for (std::uint32_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) {
    const lan40g_hmc_obj_info& object = info.hmc_obj[i];
    if (object.cnt == 0 || object.size == 0) continue;
    Span span{};
    if (!SpanOf(object, 0, object.cnt, &span) || !SpanFits(info, span)) return false;
  }
  return true;
}

rdma40g_status RegisterCommand(rdma40g_cqp* cqp, const rdma40g_register_command& command, std::uint64_t scratch,
                               std::uint8_t post, std::uint8_t wait_by_register) {
  return rdma40g_cqp_register_command(cqp, command, scratch, post, wait_by_register);
}

HWL_STATUS SetupFailed(rdma40g_device* device, const HwlStatusText& status) {
  (void)rdma40g_free_pe_hmc(device);
  return HwlStatus(status);
}

struct PeObject {
  std::uint32_t index;
  const char* create_failed;
  const char* delete_failed;  // none: the teardown does not say
};
// Created in this order, deleted in the same.
constexpr PeObject kPeObjects[] = {
    {RDMA40G_HMC_IW_HTE, "Create_hmc_object returned error 0x%x for HTE\n",
     "delete_hmc_object returned error 0x%x for HTE\n"},
    {RDMA40G_HMC_IW_ARP, "Create_hmc_object returned error 0x%x for ARP Table\n",
     "delete_hmc_object returned error 0x%x for ARP Table\n"},
    {RDMA40G_HMC_IW_APBVT, "Create_hmc_object returned error 0x%x for APBVT\n",
     "delete_hmc_object returned error 0x%x for APBVT\n"},
    {RDMA40G_HMC_IW_XF, "Create_hmc_object returned error 0x%x for XF\n",
     "delete_hmc_object returned error 0x%x for XF\n"},
    {RDMA40G_HMC_IW_XFFL, "Create_hmc_object returned error 0x%x for XFFL\n",
     "delete_hmc_object returned error 0x%x for XFFL\n"},
    {RDMA40G_HMC_IW_Q1, "Create_hmc_object returned error 0x%x for Q1\n",
     "delete_hmc_object returned error 0x%x for Q1\n"},
    {RDMA40G_HMC_IW_Q1FL, "Create_hmc_object returned error 0x%x for Q1FL\n",
     "delete_hmc_object returned error 0x%x for Q1FL\n"},
    {RDMA40G_HMC_IW_CQ, "Create_hmc_object returned error 0x%x for CQ\n", nullptr},
};

void FreePool(rdma40g_device* device) {
  rdma40g_pble_info* pool = device->pble_info;
  if (pool == nullptr) return;
  for (rdma40g_pble_row& row : pool->rows) {
    if (row.chunks != nullptr) HwlFreeMemory(row.chunks, __FILE__, __LINE__);
  }
  HwlFreeMemory(pool, __FILE__, __LINE__);
  device->pble_info = nullptr;
}

// A zero-filled array of `count` chunks (none for 0); false when it cannot be had.
bool AllocateChunks(std::uint32_t count, rdma40g_pble_chunk** chunks) {
  *chunks = nullptr;
  if (count == 0) return true;
  const std::uint32_t bytes = count * static_cast<std::uint32_t>(sizeof(rdma40g_pble_chunk));
  void* memory = HwlAllocateMemory(bytes, __FILE__, __LINE__);
  if (memory == nullptr) return false;
  std::memset(memory, 0, bytes);
  *chunks = static_cast<rdma40g_pble_chunk*>(memory);
  return true;
}

// The delete finishers check their arguments and walk the listed segments
// alike; each diagnostic still carries the calling finisher's name, as the
// macro would print it.
template <typename ReleaseSd>
rdma40g_status FinishDeleteSd(const char* caller, lan40g_hw* hw, lan40g_iw_hmc_delete_info* info, const char* failure,
                              ReleaseSd release_sd) {
  const auto diag = [caller](const char* what) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s: %s\n", caller, caller, what);
  };
  if (info == nullptr) {
    diag("bad info ptr");
    return RDMA40G_ERR_BAD_PTR;
  }
  lan40g_hmc_info* hmc = info->hmc_info;
  if (hmc == nullptr) {
    diag("bad hmc_info ptr");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (hmc->signature != LAN40G_HMC_INFO_SIGNATURE) {
    diag("bad signature");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (hmc->sd_entry == nullptr) {
    diag("bad sd_entry");
    return RDMA40G_ERR_BAD_PTR;
  }
  const auto* list = static_cast<const std::uint32_t*>(info->del_sd_list.va);
  const std::uint32_t listed = ListedCount(info->del_sd_list, info->del_sd_cnt);
  for (std::uint32_t i = 0; i < listed; ++i) {
    const std::uint32_t sd = list[i];
    const rdma40g_status status = sd < SdLimit(*hmc) ? release_sd(hmc, sd) : LAN40G_ERR_SD_INDEX;
    if (status != RDMA40G_SUCCESS) diag(failure);
  }
  const rdma40g_status freed = lan40g_free_virtual_memory(hw, &info->del_sd_list);
  if (freed == RDMA40G_SUCCESS) info->del_sd_cnt = 0;
  return freed;
}

}  // namespace

// ---- control-QP commands ----

rdma40g_status rdma40g_query_fpm_values(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id,
                                        std::uint8_t post, std::uint8_t wait_by_register) {
  const rdma40g_device* device = rdma40g_cqp_valid(cqp) ? cqp->device : nullptr;
  const rdma40g_register_command command = {
      .name = "rdma40g_query_fpm_values",
      .bad_cqp = "rdma40g_query_fpm_values: bad cqp ptr\n",
      .ring_full = "rdma40g_query_fpm_values: cqp sq ring full\n",
      .prev_error = "rdma40g_query_fpm_values: error from prev op\n",
      .timeout = "rdma40g_query_fpm_values: timeout\n",
      .opcode = RDMA40G_CQP_OP_QUERY_FPM_VALUES,
      .quadword16 = rdma40g_field(hmc_fn_id, 0, kFnIdWidth),
      .quadword32 = device != nullptr ? device->fpm_query_buf_pa : 0,
      .register_polls = RDMA40G_FPM_REGISTER_POLLS,
  };
  return RegisterCommand(cqp, command, scratch, post, wait_by_register);
}

rdma40g_status rdma40g_commit_fpm_values(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id,
                                         std::uint8_t post, std::uint8_t wait_by_register) {
  const rdma40g_device* device = rdma40g_cqp_valid(cqp) ? cqp->device : nullptr;
  const rdma40g_register_command command = {
      .name = "rdma40g_commit_fpm_values",
      .bad_cqp = "rdma40g_commit_fpm_values: bad cqp ptr\n",
      .ring_full = "rdma40g_commit_fpm_values: cqp sq ring full\n",
      .prev_error = "rdma40g_commit_fpm_values: error from prev op\n",
      .timeout = "rdma40g_commit_fpm_values: timeout\n",
      .opcode = RDMA40G_CQP_OP_COMMIT_FPM_VALUES,
      .quadword16 = rdma40g_field(hmc_fn_id, 0, kFnIdWidth),
      .quadword32 = device != nullptr ? device->fpm_commit_buf_pa : 0,
      .register_polls = RDMA40G_FPM_REGISTER_POLLS,
  };
  return RegisterCommand(cqp, command, scratch, post, wait_by_register);
}

rdma40g_status rdma40g_static_hmc_pages_allocated(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t hmc_fn_id,
                                                  std::uint8_t post, std::uint8_t wait_by_register) {
  const rdma40g_register_command command = {
      .name = "rdma40g_static_hmc_pages_allocated",
      .bad_cqp = "rdma40g_static_hmc_pages_allocated: bad cqp ptr\n",
      .ring_full = "rdma40g_static_hmc_pages_allocated: sq ring full\n",
      .prev_error = "static_hmc_pages_allocated: error from prev op\n",
      .timeout = "rdma40g_static_hmc_pages_allocated: timeout\n",
      .opcode = RDMA40G_CQP_OP_SHMC_PAGES_ALLOCATED,
      .quadword16 = rdma40g_field(hmc_fn_id, 0, kStaticFnIdWidth),
      .quadword32 = 0,
      .register_polls = RDMA40G_SHMC_REGISTER_POLLS,
  };
  return RegisterCommand(cqp, command, scratch, post, wait_by_register);
}

rdma40g_status rdma40g_query_fpm_values_done(rdma40g_cqp* cqp) {
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_QUERY_FPM_VALUES, nullptr);
}

rdma40g_status rdma40g_commit_fpm_values_done(rdma40g_cqp* cqp) {
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_COMMIT_FPM_VALUES, nullptr);
}

rdma40g_status rdma40g_manage_hmc_pm_func_table_done(rdma40g_cqp* cqp) {
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE, nullptr);
}

rdma40g_status rdma40g_manage_hmc_pm_func_table(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t vf_index,
                                                std::uint8_t free, std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_manage_hmc_pm_func_table: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (vf_index >= RDMA40G_MAX_VF_INDEX) {
    RDMA40G_DIAG("%s: rdma40g_manage_hmc_pm_func_table: vf_index\n");
    return RDMA40G_ERR_INVALID_VF_ID;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_manage_hmc_pm_func_table: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const std::uint64_t header = rdma40g_field(vf_index, 0, kVfIndexWidth) | rdma40g_field(free, kPmFreeShift, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE, header, post);
}

rdma40g_status rdma40g_update_pe_sds(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint64_t entries_pa,
                                     std::uint16_t entry_count, std::uint8_t hmc_fn_id, std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_update_pe_sds: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_update_pe_sds: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, 0, rdma40g_field(entry_count, 0, kSdEntryCountWidth));
  rdma40g_write_qword(wqe.address, 8, entries_pa);
  rdma40g_write_qword(wqe.address, 16, rdma40g_field(hmc_fn_id, 0, kStaticFnIdWidth));
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_UPDATE_PE_SDS, 0, post);
}

rdma40g_status rdma40g_manage_push_page(rdma40g_cqp* cqp, rdma40g_push_page_info* info, std::uint64_t scratch,
                                        std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_manage_push_page: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_manage_push_page: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->push_page_index >= RDMA40G_MAX_PUSH_PAGE_INDEX) {
    RDMA40G_DIAG("%s: rdma40g_manage_push_page: push page index (0x%x) is more than max 0x%x\n", info->push_page_index,
                 RDMA40G_MAX_PUSH_PAGE_INDEX);
    return RDMA40G_ERR_INVALID_PUSH_PAGE_INDEX;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_manage_push_page: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, 16, rdma40g_field(info->push_page_value, 0, kPushPageValueWidth));
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_PUSH_PAGES,
                                rdma40g_field(info->push_page_index, 0, kPushPageIndexWidth), post);
}

// ---- FPM ----

rdma40g_status rdma40g_parse_fpm_qry_buf(HWL_DEVICE_ADDRESS buffer, lan40g_hmc_info* info, std::uint8_t* value) {
  if (buffer == 0) {
    RDMA40G_DIAG("%s: rdma40g_parse_fpm_qry_buf: bad buf ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr || ObjectsHeld(*info) < RDMA40G_HMC_OBJECT_COUNT) {
    RDMA40G_DIAG("%s: rdma40g_parse_fpm_qry_buf: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  // The whole answer is checked before any of it is taken.
  const SegmentRange range = SegmentRangeOf(buffer);
  if (range.limit > RDMA40G_HMC_MAX_SD_COUNT || range.limit > SdEntriesHeld(*info) ||
      (info->sd_in_use != 0 && range.limit < info->sd_cnt)) {
    RDMA40G_DIAG("%s: rdma40g_parse_fpm_qry_buf: segments 0x%x to 0x%x do not fit the table of 0x%x\n", range.first,
                 range.limit, SdEntriesHeld(*info));
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  std::uint32_t exponent = 0;
  if (const std::optional<std::uint32_t> object = OversizedObject(buffer, &exponent)) {
    RDMA40G_DIAG("%s: rdma40g_parse_fpm_qry_buf: object %u size exponent %u above 63\n", *object, exponent);
    return RDMA40G_ERR_INVALID_SIZE;
  }
  info->first_sd_index = range.first;
  info->sd_cnt = range.limit;
  if (value != nullptr) *value = static_cast<std::uint8_t>(ReadQword(buffer, kQueryByte));
  for (std::uint32_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) {
    if (i == RDMA40G_HMC_IW_APBVT) continue;
    const std::uint64_t word = ReadQword(buffer, QueryOffsetOf(i));
    info->hmc_obj[i].max_cnt = static_cast<std::uint32_t>(word);
    info->hmc_obj[i].size = std::uint64_t{1} << (word >> kHighHalf);
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_parse_fpm_cmt_buf(HWL_DEVICE_ADDRESS buffer, lan40g_hmc_obj_info* objects) {
  if (buffer == 0) {
    RDMA40G_DIAG("%s: rdma40g_parse_fpm_cmt_buf: bad buf ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (objects == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_parse_fpm_cmt_buf: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  for (std::uint32_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) {
    objects[i].base = (ReadQword(buffer, 8 * i) >> kHighHalf) * kCommitBaseUnit;
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_hmc_fit_sd_table(lan40g_hw* hw, lan40g_hmc_info* info, HWL_DEVICE_ADDRESS buffer) {
  if (info == nullptr || buffer == 0) {
    RDMA40G_DIAG("%s: rdma40g_hmc_fit_sd_table: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const SegmentRange range = SegmentRangeOf(buffer);
  if (range.limit > RDMA40G_HMC_MAX_SD_COUNT) {
    RDMA40G_DIAG("%s: rdma40g_hmc_fit_sd_table: segments 0x%x to 0x%x beyond 0x%x\n", range.first, range.limit,
                 RDMA40G_HMC_MAX_SD_COUNT);
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  // Nothing is taken for an answer that will be refused.
  std::uint32_t exponent = 0;
  if (const std::optional<std::uint32_t> object = OversizedObject(buffer, &exponent)) {
    RDMA40G_DIAG("%s: rdma40g_hmc_fit_sd_table: object %u size exponent %u above 63\n", *object, exponent);
    return RDMA40G_ERR_INVALID_SIZE;
  }
  if (range.limit <= SdEntriesHeld(*info)) return RDMA40G_SUCCESS;
  // Segments in use stay where the engine knows them: the table only grows empty.
  if (info->sd_in_use != 0) {
    RDMA40G_DIAG("%s: rdma40g_hmc_fit_sd_table: 0x%x segments in use\n", info->sd_in_use);
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  lan40g_mem_block table{};
  const rdma40g_status status =
      lan40g_alloc_virtual_memory(hw, &table, range.limit * static_cast<std::uint32_t>(sizeof(lan40g_hmc_sd_entry)));
  if (status != RDMA40G_SUCCESS) return status;
  std::memset(table.va, 0, table.size);
  if (info->sd_table.va != nullptr) (void)lan40g_free_virtual_memory(hw, &info->sd_table);
  info->sd_table = table;
  info->sd_entry = static_cast<lan40g_hmc_sd_entry*>(table.va);
  return RDMA40G_SUCCESS;
}

lan40g_hmc_info* rdma40g_hmc_info_for(const rdma40g_device* device, std::uint8_t hmc_fn_id) {
  if (!rdma40g_device_valid(device) || !FnIdAccepted(device, hmc_fn_id)) return nullptr;
  if (hmc_fn_id == device->hmc_fn_id && device->is_pf != 0) return device->hmc_info;
  if (hmc_fn_id < RDMA40G_FIRST_VF_HMC_FN_ID) return nullptr;
  return device->vf_hmc_info[hmc_fn_id - RDMA40G_FIRST_VF_HMC_FN_ID];
}

rdma40g_status rdma40g_init_iw_hmc(rdma40g_device* device, std::uint8_t hmc_fn_id) {
  if (!rdma40g_device_valid(device) || device->fpm_query_buf == 0) {
    RDMA40G_DIAG("%s: rdma40g_init_iw_hmc: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!FnIdAccepted(device, hmc_fn_id)) {
    RDMA40G_DIAG("%s: rdma40g_init_iw_hmc: invalid hmc_fn_id 0x%x\n", hmc_fn_id);
    return RDMA40G_ERR_INVALID_HMCFN_ID;
  }
  lan40g_hmc_info* info = rdma40g_hmc_info_for(device, hmc_fn_id);
  if (info == nullptr || ObjectsHeld(*info) < RDMA40G_HMC_OBJECT_COUNT) {
    RDMA40G_DIAG("%s: rdma40g_init_iw_hmc: bad hmc_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  // Another function's answer comes on the CCQ; the own by register.
  const std::uint8_t wait_by_register = device->is_pf != 0 && hmc_fn_id != device->hmc_fn_id ? 0 : 1;
  info->hmc_fn_id = hmc_fn_id;
  info->signature = LAN40G_HMC_INFO_SIGNATURE;
  rdma40g_status status = rdma40g_query_fpm_values(device->cqp, 0, hmc_fn_id, 1, wait_by_register);
  if (status != RDMA40G_SUCCESS) return status;
  status = rdma40g_hmc_fit_sd_table(device->hw, info, device->fpm_query_buf);
  if (status != RDMA40G_SUCCESS) return status;
  std::uint8_t value = 0;
  status = rdma40g_parse_fpm_qry_buf(device->fpm_query_buf, info, &value);
  if (status != RDMA40G_SUCCESS) return status;
  info->hmc_obj[RDMA40G_HMC_IW_XFFL].size = kFreeListObjectSize;
  info->hmc_obj[RDMA40G_HMC_IW_Q1FL].size = kFreeListObjectSize;
  info->hmc_obj[RDMA40G_HMC_IW_PBLE].size = RDMA40G_PBLE_SIZE;
  SetApbvtAttributes(info->hmc_obj);
  device->fpm_byte = value;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_configure_iw_fpm(rdma40g_device* device, std::uint8_t hmc_fn_id) {
  if (!rdma40g_device_valid(device) || device->fpm_commit_buf == 0) {
    RDMA40G_DIAG("%s: rdma40g_configure_iw_fpm: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!FnIdAccepted(device, hmc_fn_id)) {
    RDMA40G_DIAG("%s: rdma40g_configure_iw_fpm:invalid hmc_fn_id 0x%x\n", hmc_fn_id);
    return RDMA40G_ERR_INVALID_HMCFN_ID;
  }
  lan40g_hmc_info* info = rdma40g_hmc_info_for(device, hmc_fn_id);
  if (info == nullptr || info->signature != LAN40G_HMC_INFO_SIGNATURE ||
      ObjectsHeld(*info) < RDMA40G_HMC_OBJECT_COUNT) {
    RDMA40G_DIAG("%s: rdma40g_configure_iw_fpm: bad hmc_info->signature\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  for (std::uint32_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) {
    rdma40g_write_qword(device->fpm_commit_buf, 8 * i, info->hmc_obj[i].cnt);
  }
  rdma40g_write_qword(device->fpm_commit_buf, 8 * RDMA40G_HMC_IW_APBVT, 0);
  rdma40g_status status = rdma40g_commit_fpm_values(device->cqp, 0, info->hmc_fn_id, 1, 1);
  if (status != RDMA40G_SUCCESS) return status;
  status = rdma40g_parse_fpm_cmt_buf(device->fpm_commit_buf, info->hmc_obj);
  if (status != RDMA40G_SUCCESS) return status;
  if (!ObjectsFit(*info)) {
    RDMA40G_DIAG("%s: rdma40g_configure_iw_fpm: objects beyond segments 0x%x to 0x%x\n", info->first_sd_index,
                 info->sd_cnt);
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  return RDMA40G_SUCCESS;
}

// ---- objects ----

rdma40g_status lan40g_create_iw_hmc_obj(lan40g_hw* hw, lan40g_iw_hmc_create_info* info) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  lan40g_hmc_info* hmc = info->hmc_info;
  if (hmc == nullptr) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: bad info->hmc_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (hmc->signature != LAN40G_HMC_INFO_SIGNATURE || hmc->hmc_obj == nullptr || hmc->sd_entry == nullptr) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: bad hmc_info->signature\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_status status = RangeStatus(*hmc, info->rsrc_type, info->start_idx, info->count);
  if (status != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: returns error %d\n", status);
    return status;
  }
  info->add_sd_cnt = 0;
  const lan40g_hmc_obj_info& object = hmc->hmc_obj[info->rsrc_type];
  if (info->count == 0 || object.size == 0) return RDMA40G_SUCCESS;  // nothing to back
  Span span{};
  if (!SpanOf(object, info->start_idx, info->count, &span) || !SpanFits(*hmc, span)) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: returns error %d\n", RDMA40G_ERR_INVALID_SD_INDEX);
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  std::uint32_t fresh = 0;
  for (std::uint32_t sd = span.sd_first; sd <= span.sd_last; ++sd) fresh += hmc->sd_entry[sd].valid == 0 ? 1 : 0;
  if (fresh != 0) {
    // A list left by a creation never finished is given up.
    if (info->add_sd_list.va != nullptr) (void)lan40g_free_virtual_memory(hw, &info->add_sd_list);
    status =
        lan40g_alloc_virtual_memory(hw, &info->add_sd_list, fresh * static_cast<std::uint32_t>(sizeof(std::uint32_t)));
    if (status != RDMA40G_SUCCESS) return status;
  }
  auto* list = static_cast<std::uint32_t*>(info->add_sd_list.va);

  for (std::uint32_t sd = span.sd_first; sd <= span.sd_last; ++sd) {
    lan40g_hmc_sd_entry& entry = hmc->sd_entry[sd];
    const bool was_valid = entry.valid != 0;
    status = lan40g_add_sd_table_entry(hw, hmc, sd, info->entry_type, kSegmentBytes);
    if (status != RDMA40G_SUCCESS) return UndoCreation(hw, info, span, std::int64_t{sd} - 1, status);
    if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
      for (std::uint32_t pd = FirstPdIn(span, sd); pd <= LastPdIn(span, sd); ++pd) {
        status = lan40g_add_pd_table_entry(hw, hmc, pd);
        if (status == RDMA40G_SUCCESS) continue;
        for (std::uint32_t added = pd; added-- > FirstPdIn(span, sd);) {
          (void)lan40g_remove_pd_bp(hw, hmc, added, info->is_pf != 0);
        }
        if (!was_valid) DropNewSegment(hw, hmc, sd);
        return UndoCreation(hw, info, span, std::int64_t{sd} - 1, status);
      }
    }
    if (!was_valid) {
      list[info->add_sd_cnt++] = sd;
      entry.valid = 1;
    }
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status lan40g_hmc_iw_finish_add_sd_reg(lan40g_hw* hw, lan40g_iw_hmc_create_info* info) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  lan40g_hmc_info* hmc = info->hmc_info;
  if (hmc == nullptr) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: bad info->hmc_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (hmc->signature != LAN40G_HMC_INFO_SIGNATURE || hmc->hmc_obj == nullptr) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: bad hmc_info->signature\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_status status = RangeStatus(*hmc, info->rsrc_type, info->start_idx, info->count);
  if (status != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: lan40g_create_iw_hmc_obj: returns error %d\n", status);
    return status;
  }
  if (info->add_sd_list.va == nullptr || info->add_sd_cnt == 0) return RDMA40G_SUCCESS;
  const auto* list = static_cast<const std::uint32_t*>(info->add_sd_list.va);
  const std::uint32_t listed = ListedCount(info->add_sd_list, info->add_sd_cnt);
  for (std::uint32_t i = 0; i < listed; ++i) {
    const std::uint32_t sd = list[i];
    if (sd >= SdLimit(*hmc)) continue;
    const std::uint32_t type = hmc->sd_entry[sd].entry_type;
    if (type == LAN40G_SD_TYPE_PAGED || type == LAN40G_SD_TYPE_DIRECT) RegisterSegment(hw, hmc, info->is_pf != 0, sd);
  }
  const rdma40g_status freed = lan40g_free_virtual_memory(hw, &info->add_sd_list);
  if (freed == RDMA40G_SUCCESS) info->add_sd_cnt = 0;
  return freed;
}

rdma40g_status lan40g_del_iw_hmc_obj(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: lan40g_del_iw_hmc_obj: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  lan40g_hmc_info* hmc = info->hmc_info;
  if (hmc == nullptr) {
    RDMA40G_DIAG("%s: lan40g_del_iw_hmc_obj: bad info->hmc_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (hmc->signature != LAN40G_HMC_INFO_SIGNATURE || hmc->hmc_obj == nullptr) {
    RDMA40G_DIAG("%s: lan40g_del_iw_hmc_obj: bad hmc_info->signature\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (hmc->sd_entry == nullptr) {
    RDMA40G_DIAG("%s: lan40g_del_iw_hmc_obj: bad sd_entry\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_status status = RangeStatus(*hmc, info->rsrc_type, info->start_idx, info->count);
  if (status != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: lan40g_del_iw_hmc_obj: returns error %d\n", status);
    return status;
  }
  info->del_sd_cnt = 0;
  const lan40g_hmc_obj_info& object = hmc->hmc_obj[info->rsrc_type];
  if (info->count == 0 || object.size == 0) return RDMA40G_SUCCESS;
  // The range is checked before anything goes: one beyond the table removes nothing.
  Span span{};
  if (!SpanOf(object, info->start_idx, info->count, &span) || !SpanFits(*hmc, span)) {
    RDMA40G_DIAG("%s: lan40g_del_iw_hmc_obj: returns error %d\n", RDMA40G_ERR_INVALID_SD_INDEX);
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  for (std::uint32_t pd = span.pd_first; pd <= span.pd_last; ++pd) {
    const lan40g_hmc_sd_entry& segment = hmc->sd_entry[pd / kPdsPerSd];
    if (segment.entry_type != LAN40G_SD_TYPE_PAGED || segment.pd_entry == nullptr) continue;
    if (segment.pd_entry[pd % kPdsPerSd].valid == 0) continue;
    status = lan40g_remove_pd_bp(hw, hmc, pd, info->is_pf != 0);
    if (status != RDMA40G_SUCCESS) return status;
  }
  std::uint32_t valid = 0;
  for (std::uint32_t sd = span.sd_first; sd <= span.sd_last; ++sd) valid += hmc->sd_entry[sd].valid != 0 ? 1 : 0;
  if (valid == 0) return RDMA40G_SUCCESS;
  if (info->del_sd_list.va != nullptr) (void)lan40g_free_virtual_memory(hw, &info->del_sd_list);
  status =
      lan40g_alloc_virtual_memory(hw, &info->del_sd_list, valid * static_cast<std::uint32_t>(sizeof(std::uint32_t)));
  if (status != RDMA40G_SUCCESS) return status;
  auto* list = static_cast<std::uint32_t*>(info->del_sd_list.va);
  for (std::uint32_t sd = span.sd_first; sd <= span.sd_last; ++sd) {
    const lan40g_hmc_sd_entry& segment = hmc->sd_entry[sd];
    if (segment.valid == 0) continue;
    if (segment.entry_type == LAN40G_SD_TYPE_PAGED) {
      if (lan40g_invalidate_paged_sd(hmc, sd) == RDMA40G_SUCCESS) list[info->del_sd_cnt++] = sd;
    } else if (segment.entry_type == LAN40G_SD_TYPE_DIRECT) {
      if (lan40g_invalidate_direct_sd(hmc, sd) == RDMA40G_SUCCESS) list[info->del_sd_cnt++] = sd;
    }
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status lan40g_iw_finish_del_sd_reg(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info) {
  const bool is_pf = info != nullptr && info->is_pf != 0;
  const auto clear = [hw, is_pf](lan40g_hmc_info* hmc, std::uint32_t sd) -> rdma40g_status {
    const std::uint32_t type = hmc->sd_entry[sd].entry_type;
    if (type == LAN40G_SD_TYPE_PAGED) return lan40g_clear_paged_sd_entry(hw, hmc, sd, is_pf);
    if (type == LAN40G_SD_TYPE_DIRECT) return lan40g_clear_direct_sd_entry(hw, hmc, sd, is_pf);
    return LAN40G_ERR_SD_TYPE;
  };
  return FinishDeleteSd(__func__, hw, info, "failure", clear);
}

rdma40g_status lan40g_hmc_iw_finish_add_sd_noreg(lan40g_hw* hw, lan40g_iw_hmc_create_info* info) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: lan40g_hmc_iw_finish_add_sd_noreg: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_status freed = lan40g_free_virtual_memory(hw, &info->add_sd_list);
  if (freed == RDMA40G_SUCCESS) info->add_sd_cnt = 0;
  return freed;
}

rdma40g_status lan40g_iw_finish_del_sd_noreg(lan40g_hw* hw, lan40g_iw_hmc_delete_info* info) {
  const auto release = [hw](lan40g_hmc_info* hmc, std::uint32_t sd) -> rdma40g_status {
    lan40g_hmc_sd_entry& entry = hmc->sd_entry[sd];
    // Listed segments are no longer valid: a segment valid again belongs
    // to a later creation and keeps its memory.
    if (entry.valid != 0) return LAN40G_ERR_NOT_READY;
    rdma40g_status status = LAN40G_ERR_SD_TYPE;
    if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
      status = lan40g_free_dma_memory(hw, &entry.pd_page);
      if (entry.pd_entry_mem.va != nullptr) (void)lan40g_free_virtual_memory(hw, &entry.pd_entry_mem);
      if (status == RDMA40G_SUCCESS) entry = {};
    } else if (entry.entry_type == LAN40G_SD_TYPE_DIRECT) {
      status = lan40g_free_dma_memory(hw, &entry.backing_page);
      if (status == RDMA40G_SUCCESS) entry = {};
    }
    return status;
  };
  return FinishDeleteSd(__func__, hw, info, "free dma mem failed", release);
}

// ---- a VF's cache ----

rdma40g_status rdma40g_pf_init_vfhmc(rdma40g_device* device, std::uint8_t vf_hmc_fn_id, const std::uint32_t* counts) {
  if (counts == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_pf_init_vfhmc: invalid vf_cnt_array  0x%x\n", 0u);
    return RDMA40G_ERR_BAD_PTR;
  }
  if (vf_hmc_fn_id < RDMA40G_FIRST_VF_HMC_FN_ID || vf_hmc_fn_id > RDMA40G_HMC_MAX_FN_ID + 1) {
    RDMA40G_DIAG("%s: rdma40g_pf_init_vfhmc: invalid vf_hmc_fn_id  0x%x\n", vf_hmc_fn_id);
    return RDMA40G_ERR_INVALID_HMCFN_ID;
  }
  const rdma40g_status status = rdma40g_init_iw_hmc(device, vf_hmc_fn_id);
  if (status != RDMA40G_SUCCESS) return status;
  lan40g_hmc_info* info = device->vf_hmc_info[vf_hmc_fn_id - RDMA40G_FIRST_VF_HMC_FN_ID];
  if (info == nullptr || ObjectsHeld(*info) < RDMA40G_HMC_OBJECT_COUNT) return RDMA40G_ERR_BAD_PTR;
  for (std::uint32_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) info->hmc_obj[i].cnt = counts[i];
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_vf_configure_vffpm(rdma40g_device* device, const std::uint32_t* bases) {
  lan40g_hmc_info* info = rdma40g_device_valid(device) ? rdma40g_device_hmc_info(device) : nullptr;
  if (info == nullptr || ObjectsHeld(*info) < RDMA40G_HMC_OBJECT_COUNT) {
    RDMA40G_DIAG("%s: rdma40g_vf_configure_vffpm: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (bases == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_vf_configure_vffpm: bad base_addr_array ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  for (std::uint32_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) info->hmc_obj[i].base = bases[i];
  return RDMA40G_SUCCESS;
}

// ---- the engine's cache ----

HWL_STATUS rdma40g_allocate_pe_hmc(rdma40g_device* device) {
  if (!rdma40g_device_valid(device) || device->hmc_info == nullptr || device->hmc_info->hmc_obj == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_allocate_pe_hmc: bad dev ptr\n");
    return SetupFailed(device, kHwlInitializationFailed);
  }
  lan40g_hmc_info* hmc = device->hmc_info;
  if (rdma40g_query_fpm_values(device->cqp, 0, hmc->hmc_fn_id, 1, 1) != RDMA40G_SUCCESS ||
      rdma40g_hmc_fit_sd_table(device->hw, hmc, device->fpm_query_buf) != RDMA40G_SUCCESS ||
      rdma40g_parse_fpm_qry_buf(device->fpm_query_buf, hmc, &device->fpm_byte) != RDMA40G_SUCCESS) {
    return SetupFailed(device, kHwlInitializationFailed);
  }
  lan40g_hmc_obj_info* objects = hmc->hmc_obj;
  SetApbvtAttributes(objects);
  for (std::uint32_t i = 0; i < RDMA40G_HMC_PBLE_OBJECT; ++i) objects[i].cnt = kObjectCount;
  objects[RDMA40G_HMC_IW_XF].cnt = kXfCount;
  objects[RDMA40G_HMC_IW_CQ].size = kCqObjectSize;
  objects[RDMA40G_HMC_IW_PBLE].cnt = kPbleCount;
  objects[RDMA40G_HMC_IW_PBLE].size = RDMA40G_PBLE_SIZE;
  objects[RDMA40G_HMC_IW_APBVT].cnt = kApbvtCount;
  if (rdma40g_configure_iw_fpm(device, 0) != RDMA40G_SUCCESS) return SetupFailed(device, kHwlInitializationFailed);

  for (const PeObject& object : kPeObjects) {
    lan40g_iw_hmc_create_info info{};
    info.hmc_info = hmc;
    info.rsrc_type = object.index;
    info.start_idx = 0;
    info.count = objects[object.index].cnt;
    info.entry_type = RDMA40G_SD_TYPE_PAGED;
    info.is_pf = 1;
    rdma40g_status status = lan40g_create_iw_hmc_obj(device->hw, &info);
    if (status != RDMA40G_SUCCESS && object.index == RDMA40G_HMC_IW_XF) {
      // XF gets a second chance at half its count.
      HwlDebugPrint(RDMA40G_TRACE_HMC, object.create_failed, static_cast<std::uint32_t>(status));
      info.count /= 2;
      status = lan40g_create_iw_hmc_obj(device->hw, &info);
      // Only what has backing is the object's: the teardown then deletes
      // no page a neighbour shares past it.
      if (status == RDMA40G_SUCCESS) objects[object.index].cnt = info.count;
    }
    if (status != RDMA40G_SUCCESS) {
      HwlDebugPrint(RDMA40G_TRACE_HMC, object.create_failed, static_cast<std::uint32_t>(status));
      return SetupFailed(device, kHwlInitializationFailed);
    }
    (void)lan40g_hmc_iw_finish_add_sd_reg(device->hw, &info);
  }

  HwlDebugPrint(RDMA40G_TRACE_HMC, "PBLE hmc initialization \n");
  void* pool = HwlAllocateMemory(sizeof(rdma40g_pble_info), __FILE__, __LINE__);
  if (pool == nullptr) return SetupFailed(device, kHwlNotEnoughSpace);
  std::memset(pool, 0, sizeof(rdma40g_pble_info));
  device->pble_info = static_cast<rdma40g_pble_info*>(pool);
  const std::uint32_t pbles = objects[RDMA40G_HMC_IW_PBLE].cnt;
  if (!AllocateChunks(pbles / (RDMA40G_PBLE_COUNT_UNIT / 16), &device->pble_info->rows[0].chunks) ||
      !AllocateChunks(pbles / RDMA40G_PBLE_COUNT_UNIT, &device->pble_info->rows[1].chunks)) {
    return SetupFailed(device, kHwlNotEnoughSpace);
  }
  rdma40g_status status = rdma40g_hmc_init_pble(device);
  if (status != RDMA40G_SUCCESS) {
    HwlDebugPrint(RDMA40G_TRACE_HMC, "pf_hmc_init_pble returned error 0x%x \n", static_cast<std::uint32_t>(status));
    return SetupFailed(device, kHwlInitializationFailed);
  }
  status = rdma40g_pf_hmc_allocate_pble(device, 1, nullptr);
  if (status != RDMA40G_SUCCESS) {
    HwlDebugPrint(RDMA40G_TRACE_HMC, "pf_hmc_allocate_pble returned error 0x%x \n", static_cast<std::uint32_t>(status));
    return SetupFailed(device, kHwlInitializationFailed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS rdma40g_free_pe_hmc(rdma40g_device* device) {
  if (!rdma40g_device_valid(device) || device->hmc_info == nullptr) return 1;
  lan40g_hmc_info* hmc = device->hmc_info;
  for (const PeObject& object : kPeObjects) {
    lan40g_iw_hmc_delete_info info{};
    info.hmc_info = hmc;
    info.rsrc_type = object.index;
    info.start_idx = 0;
    info.count = hmc->hmc_obj != nullptr ? hmc->hmc_obj[object.index].cnt : 0;
    info.is_pf = 1;
    const rdma40g_status status = lan40g_del_iw_hmc_obj(device->hw, &info);
    if (status != RDMA40G_SUCCESS && object.delete_failed != nullptr) {
      HwlDebugPrint(RDMA40G_TRACE_HMC, object.delete_failed, static_cast<std::uint32_t>(status));
    }
    (void)lan40g_iw_finish_del_sd_reg(device->hw, &info);
  }
  (void)rdma40g_pf_hmc_delete_pble_objects(device);
  FreePool(device);
  return HWL_SUCCESS;
}

// clang-format off
const rdma40g_hmc_ops rdma40g_hmc_ops_table = {
    rdma40g_init_iw_hmc,
    rdma40g_parse_fpm_qry_buf,
    rdma40g_configure_iw_fpm,
    rdma40g_parse_fpm_cmt_buf,
    rdma40g_hmc_init_pble,
    rdma40g_pf_hmc_allocate_pble,
    rdma40g_pfvf_hmc_free_pble,
    rdma40g_pf_hmc_delete_pble_objects,
    lan40g_create_iw_hmc_obj,
    lan40g_hmc_iw_finish_add_sd_reg,
    lan40g_del_iw_hmc_obj,
    lan40g_iw_finish_del_sd_reg,
    rdma40g_pf_hmc_pble_get_va,
    rdma40g_pf_hmc_pble_get_first_fpm_index,
};
// clang-format on
