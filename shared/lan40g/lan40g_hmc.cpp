// The host memory cache's backing store, objects and context packing.
#include "lan40g_hmc.h"

#include <cstring>

#include "lan40g_osdep.h"

namespace {

constexpr std::uint32_t kPageAlignment = 4096;
constexpr std::uint32_t kFunctionStride = 4;  // another function's register: + 4 × its id
constexpr std::uint32_t kPdInvalidatePdShift = 16;
constexpr std::uint32_t kMaxContextBytes = 9;  // a 64-bit field that starts mid-byte

void* AsPointer(HWL_DEVICE_ADDRESS address) { return reinterpret_cast<void*>(address); }

// The object type's record, or none for a type beyond the array the
// record's owner allocated.
lan40g_hmc_obj_info* ObjectOf(lan40g_hmc_info* info, std::uint32_t type) {
  const std::uint32_t held = info->hmc_obj_mem.size / sizeof(lan40g_hmc_obj_info);
  if (info->hmc_obj_mem.size != 0 && type >= held) return nullptr;
  return &info->hmc_obj[type];
}

// -49 for a first object not below the type's count, -50 for a range
// that runs past it.
std::int32_t RangeStatus(const lan40g_hmc_obj_info* object, std::uint32_t first, std::uint32_t count) {
  if (object == nullptr || first >= object->cnt) return LAN40G_ERR_HMC_OBJECT_INDEX;
  if (count > object->cnt - first) return LAN40G_ERR_HMC_OBJECT_COUNT;
  return LAN40G_SUCCESS;
}

// The first and last segment (and page) an object range covers.
struct Span {
  std::uint32_t sd_first, sd_last;
  std::uint32_t pd_first, pd_last;
};

Span SpanOf(const lan40g_hmc_obj_info& object, std::uint32_t first, std::uint32_t count) {
  const std::uint64_t start = object.base + object.size * first;
  const std::uint64_t end = start + object.size * count - 1;
  return {static_cast<std::uint32_t>(start / LAN40G_HMC_DIRECT_BP_SIZE),
          static_cast<std::uint32_t>(end / LAN40G_HMC_DIRECT_BP_SIZE),
          static_cast<std::uint32_t>(start / LAN40G_HMC_PAGED_BP_SIZE),
          static_cast<std::uint32_t>(end / LAN40G_HMC_PAGED_BP_SIZE)};
}

// The page descriptors of [pd_first, pd_last] that lie in segment `sd`.
std::uint32_t FirstPdIn(const Span& span, std::uint32_t sd) {
  const std::uint32_t first = sd * LAN40G_HMC_PD_CNT_IN_SD;
  return span.pd_first > first ? span.pd_first : first;
}
std::uint32_t LastPdIn(const Span& span, std::uint32_t sd) {
  const std::uint32_t last = sd * LAN40G_HMC_PD_CNT_IN_SD + LAN40G_HMC_PD_CNT_IN_SD - 1;
  return span.pd_last < last ? span.pd_last : last;
}

// Gives back the segments [sd_first, sd_newest] of a creation that failed,
// newest first, with the pages each paged one took in the range.
std::int32_t UndoSegments(lan40g_hw* hw, lan40g_hmc_info* info, const Span& span, std::uint32_t sd_newest,
                          std::int32_t status) {
  for (std::uint32_t sd = sd_newest + 1; sd-- > span.sd_first;) {
    const lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
    if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
      for (std::uint32_t pd = LastPdIn(span, sd) + 1; pd-- > FirstPdIn(span, sd);) {
        if (entry.pd_entry != nullptr && entry.pd_entry[pd % LAN40G_HMC_PD_CNT_IN_SD].valid != 0) {
          (void)lan40g_remove_pd_bp(hw, info, pd, true);
        }
      }
      (void)lan40g_remove_paged_sd(hw, info, sd);
    } else if (entry.entry_type == LAN40G_SD_TYPE_DIRECT) {
      (void)lan40g_remove_direct_sd(hw, info, sd);
    } else {
      status = LAN40G_ERR_SD_TYPE;
    }
  }
  return status;
}

std::uint64_t FieldMask(std::uint32_t width) { return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1; }

// Host fields of 1, 2, 4 or 8 bytes, no wider than their field.
bool RowIsValid(const lan40g_ctx_field& row) {
  const bool sized = row.size_of == 1 || row.size_of == 2 || row.size_of == 4 || row.size_of == 8;
  return sized && row.width <= 8u * row.size_of;
}

std::uint64_t ReadHostField(const void* host, const lan40g_ctx_field& row) {
  std::uint64_t field = 0;
  std::memcpy(&field, static_cast<const std::uint8_t*>(host) + row.offset, row.size_of);  // little-endian host
  return field;
}

void WriteHostField(void* host, const lan40g_ctx_field& row, std::uint64_t value) {
  std::memcpy(static_cast<std::uint8_t*>(host) + row.offset, &value, row.size_of);  // its low bytes
}

// The context bytes a field's bits lie in: from its lowest bit's byte up to
// the byte of its last bit, at most nine.
std::uint32_t FieldBytes(const lan40g_ctx_field& row) { return (row.lsb % 8 + row.width + 7) / 8; }

}  // namespace

void lan40g_write_sd_registers(lan40g_hw* hw, const lan40g_hmc_info* info, bool is_pf, std::uint32_t sd,
                               std::uint64_t address, std::uint32_t low_flags) {
  const std::uint32_t function = kFunctionStride * info->hmc_fn_id;
  lan40g_wr32(hw, is_pf ? LAN40G_PFHMC_SDDATAHIGH : LAN40G_GLHMC_VFSDDATAHIGH + function,
              static_cast<std::uint32_t>(address >> 32));
  lan40g_wr32(hw, is_pf ? LAN40G_PFHMC_SDDATALOW : LAN40G_GLHMC_VFSDDATALOW + function,
              static_cast<std::uint32_t>(address) | low_flags);
  lan40g_wr32(hw, is_pf ? LAN40G_PFHMC_SDCMD : LAN40G_GLHMC_VFSDCMD + function, sd | LAN40G_HMC_SD_WRITE);
}

std::int32_t lan40g_add_sd_table_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t sd_index,
                                       std::uint32_t type, std::uint64_t direct_mode_sz) {
  if (hmc_info == nullptr || hmc_info->sd_entry == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_add_sd_table_entry: bad sd_entry\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (sd_index >= hmc_info->sd_cnt) {
    LAN40G_DIAG(hw, "%s: lan40g_add_sd_table_entry: bad sd_index\n");
    return LAN40G_ERR_SD_INDEX;
  }
  if (type != LAN40G_SD_TYPE_PAGED && type != LAN40G_SD_TYPE_DIRECT) return LAN40G_ERR_SD_TYPE;
  lan40g_hmc_sd_entry& entry = hmc_info->sd_entry[sd_index];
  if (entry.valid == 0) {
    const bool paged = type == LAN40G_SD_TYPE_PAGED;
    lan40g_dma_block memory{};
    std::int32_t status =
        lan40g_alloc_dma_memory(hw, &memory, 0, paged ? LAN40G_HMC_PAGED_BP_SIZE : direct_mode_sz, kPageAlignment);
    if (status != LAN40G_SUCCESS) return status;
    if (paged) {
      lan40g_mem_block records{};
      status = lan40g_alloc_virtual_memory(hw, &records, LAN40G_HMC_PD_CNT_IN_SD * sizeof(lan40g_hmc_pd_entry));
      if (status != LAN40G_SUCCESS) {
        (void)lan40g_free_dma_memory(hw, &memory);
        return status;
      }
      entry.pd_entry_mem = records;
      entry.pd_entry = static_cast<lan40g_hmc_pd_entry*>(records.va);
      entry.pd_page = memory;
    } else {
      entry.backing_page = memory;
      entry.sd_index = sd_index;
    }
    entry.entry_type = type;
    ++hmc_info->sd_in_use;
  }
  if (entry.entry_type == LAN40G_SD_TYPE_DIRECT) ++entry.ref_cnt;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_add_pd_table_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t pd_index) {
  const std::uint32_t sd = pd_index / LAN40G_HMC_PD_CNT_IN_SD;
  if (hmc_info == nullptr || hmc_info->sd_entry == nullptr || sd >= hmc_info->sd_cnt) {
    LAN40G_DIAG(hw, "%s: lan40g_add_pd_table_entry: bad pd_index\n");
    return LAN40G_ERR_PD_INDEX;
  }
  lan40g_hmc_sd_entry& segment = hmc_info->sd_entry[sd];
  if (segment.entry_type != LAN40G_SD_TYPE_PAGED) return LAN40G_SUCCESS;
  // A paged segment whose records went with its last page has nowhere to
  // keep another.
  if (segment.pd_entry == nullptr) return LAN40G_ERR_BAD_PTR;
  lan40g_hmc_pd_entry& record = segment.pd_entry[pd_index % LAN40G_HMC_PD_CNT_IN_SD];
  if (record.valid != 0) {
    ++record.ref_cnt;
    return LAN40G_SUCCESS;
  }
  lan40g_dma_block page{};
  const std::int32_t status = lan40g_alloc_dma_memory(hw, &page, 0, LAN40G_HMC_PAGED_BP_SIZE, kPageAlignment);
  if (status != LAN40G_SUCCESS) return status;
  record.bp_type = LAN40G_SD_TYPE_PAGED;
  record.bp = page;
  record.pd_index = pd_index;
  record.sd_index = sd;
  const std::uint64_t hardware_pd = page.pa | LAN40G_HMC_SD_VALID;
  lan40g_copy_memory(AsPointer(segment.pd_page.va + 8 * (pd_index % LAN40G_HMC_PD_CNT_IN_SD)), &hardware_pd,
                     sizeof(hardware_pd), LAN40G_NONDMA_TO_DMA);
  record.valid = 1;
  ++segment.ref_cnt;
  ++record.ref_cnt;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_remove_pd_bp(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx, bool is_pf) {
  const std::uint32_t sd = idx / LAN40G_HMC_PD_CNT_IN_SD;
  if (hmc_info == nullptr || hmc_info->sd_entry == nullptr || sd >= hmc_info->sd_cnt) {
    LAN40G_DIAG(hw, "%s: lan40g_remove_pd_bp: bad idx\n");
    return LAN40G_ERR_PD_INDEX;
  }
  lan40g_hmc_sd_entry& segment = hmc_info->sd_entry[sd];
  if (segment.entry_type != LAN40G_SD_TYPE_PAGED) {
    LAN40G_DIAG(hw, "%s: lan40g_remove_pd_bp: wrong sd_entry type\n");
    return LAN40G_ERR_SD_TYPE;
  }
  // A page never added (or already gone) has no reference to drop.
  if (segment.pd_entry == nullptr) return LAN40G_SUCCESS;
  lan40g_hmc_pd_entry& record = segment.pd_entry[idx % LAN40G_HMC_PD_CNT_IN_SD];
  if (record.valid == 0 || record.ref_cnt == 0) return LAN40G_SUCCESS;
  if (--record.ref_cnt != 0) return LAN40G_SUCCESS;
  record.valid = 0;
  --segment.ref_cnt;
  lan40g_set_memory(AsPointer(segment.pd_page.va + 8 * (idx % LAN40G_HMC_PD_CNT_IN_SD)), 0, sizeof(std::uint64_t),
                    LAN40G_DMA_MEM);
  lan40g_wr32(hw, is_pf ? LAN40G_PFHMC_PDINV : LAN40G_GLHMC_VFPDINV + kFunctionStride * hmc_info->hmc_fn_id,
              sd | idx << kPdInvalidatePdShift);
  (void)lan40g_free_dma_memory(hw, &record.bp);
  if (segment.ref_cnt == 0) {
    (void)lan40g_free_virtual_memory(hw, &segment.pd_entry_mem);
    segment.pd_entry = nullptr;
  }
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_invalidate_direct_sd(lan40g_hmc_info* hmc_info, std::uint32_t idx) {
  if (hmc_info == nullptr || hmc_info->sd_entry == nullptr) return LAN40G_ERR_BAD_PTR;
  if (idx >= hmc_info->sd_cnt) return LAN40G_ERR_SD_INDEX;
  lan40g_hmc_sd_entry& entry = hmc_info->sd_entry[idx];
  if (entry.ref_cnt != 0) --entry.ref_cnt;
  if (entry.ref_cnt != 0) return LAN40G_ERR_NOT_READY;
  entry.valid = 0;
  if (hmc_info->sd_in_use != 0) --hmc_info->sd_in_use;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_clear_direct_sd_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx, bool is_pf) {
  if (hmc_info == nullptr || hmc_info->sd_entry == nullptr) return LAN40G_ERR_BAD_PTR;
  if (idx >= hmc_info->sd_cnt) return LAN40G_ERR_SD_INDEX;
  lan40g_write_sd_registers(hw, hmc_info, is_pf, idx, 0, LAN40G_HMC_SD_BP_COUNT | LAN40G_HMC_SD_DIRECT);
  lan40g_hmc_sd_entry& entry = hmc_info->sd_entry[idx];
  if (entry.backing_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.backing_page);
  entry = {};
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_invalidate_paged_sd(lan40g_hmc_info* hmc_info, std::uint32_t idx) {
  if (hmc_info == nullptr || hmc_info->sd_entry == nullptr) return LAN40G_ERR_BAD_PTR;
  if (idx >= hmc_info->sd_cnt) return LAN40G_ERR_SD_INDEX;
  lan40g_hmc_sd_entry& entry = hmc_info->sd_entry[idx];
  if (entry.ref_cnt != 0) return LAN40G_ERR_NOT_READY;
  entry.valid = 0;
  if (hmc_info->sd_in_use != 0) --hmc_info->sd_in_use;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_clear_paged_sd_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx, bool is_pf) {
  if (hmc_info == nullptr || hmc_info->sd_entry == nullptr) return LAN40G_ERR_BAD_PTR;
  if (idx >= hmc_info->sd_cnt) return LAN40G_ERR_SD_INDEX;
  lan40g_write_sd_registers(hw, hmc_info, is_pf, idx, 0, LAN40G_HMC_SD_BP_COUNT);
  lan40g_hmc_sd_entry& entry = hmc_info->sd_entry[idx];
  if (entry.pd_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.pd_page);
  // Records of a segment that never gained a page are still held.
  if (entry.pd_entry_mem.va != nullptr) (void)lan40g_free_virtual_memory(hw, &entry.pd_entry_mem);
  entry = {};
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_remove_paged_sd(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx) {
  const std::int32_t status = lan40g_invalidate_paged_sd(hmc_info, idx);
  if (status == LAN40G_ERR_NOT_READY) return LAN40G_SUCCESS;  // still in use: stays
  if (status != LAN40G_SUCCESS) return status;
  return lan40g_clear_paged_sd_entry(hw, hmc_info, idx, true);
}

std::int32_t lan40g_remove_direct_sd(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx) {
  const std::int32_t status = lan40g_invalidate_direct_sd(hmc_info, idx);
  if (status == LAN40G_ERR_NOT_READY) return LAN40G_SUCCESS;  // still in use: stays
  if (status != LAN40G_SUCCESS) return status;
  return lan40g_clear_direct_sd_entry(hw, hmc_info, idx, true);
}

std::int32_t lan40g_create_lan_hmc_object(lan40g_hw* hw, lan40g_hmc_lan_create_info* info) {
  if (info == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_create_lan_hmc_object: bad info ptr\n");
    return LAN40G_ERR_BAD_PTR;
  }
  lan40g_hmc_info* hmc = info->hmc_info;
  if (hmc == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_create_lan_hmc_object: bad hmc_info ptr\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (hmc->signature != LAN40G_HMC_INFO_SIGNATURE || hmc->hmc_obj == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_create_lan_hmc_object: bad signature\n");
    return LAN40G_ERR_BAD_PTR;
  }
  const lan40g_hmc_obj_info* object = ObjectOf(hmc, info->rsrc_type);
  std::int32_t status = RangeStatus(object, info->start_idx, info->count);
  if (status != LAN40G_SUCCESS) {
    LAN40G_DIAG(hw, "%s: lan40g_create_lan_hmc_object: returns error %d\n", status);
    return status;
  }
  if (info->count == 0) return LAN40G_SUCCESS;
  if (info->entry_type != LAN40G_SD_TYPE_PAGED && info->entry_type != LAN40G_SD_TYPE_DIRECT) {
    return LAN40G_ERR_SD_TYPE;
  }
  const Span span = SpanOf(*object, info->start_idx, info->count);
  if (span.sd_first >= hmc->sd_cnt || span.sd_last >= hmc->sd_cnt) return LAN40G_ERR_SD_INDEX;
  const std::uint64_t direct_size = info->direct_mode_sz != 0 ? info->direct_mode_sz : LAN40G_HMC_DIRECT_BP_SIZE;

  for (std::uint32_t sd = span.sd_first; sd <= span.sd_last; ++sd) {
    status = lan40g_add_sd_table_entry(hw, hmc, sd, info->entry_type, direct_size);
    if (status != LAN40G_SUCCESS) {
      return sd == span.sd_first ? status : UndoSegments(hw, hmc, span, sd - 1, status);
    }
    lan40g_hmc_sd_entry& entry = hmc->sd_entry[sd];
    if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
      for (std::uint32_t pd = FirstPdIn(span, sd); pd <= LastPdIn(span, sd); ++pd) {
        status = lan40g_add_pd_table_entry(hw, hmc, pd);
        if (status == LAN40G_SUCCESS) continue;
        // This segment's new pages go, then the segment itself when this
        // creation brought it, then the segments before it: a failed
        // creation leaves nothing behind.
        for (std::uint32_t added = pd; added-- > FirstPdIn(span, sd);) {
          (void)lan40g_remove_pd_bp(hw, hmc, added, true);
        }
        if (entry.valid == 0) (void)lan40g_remove_paged_sd(hw, hmc, sd);
        return sd == span.sd_first ? status : UndoSegments(hw, hmc, span, sd - 1, status);
      }
    }
    if (entry.valid == 0) {
      entry.valid = 1;
      const bool direct = entry.entry_type == LAN40G_SD_TYPE_DIRECT;
      const std::uint64_t address = direct ? entry.backing_page.pa : entry.pd_page.pa;
      lan40g_write_sd_registers(hw, hmc, true, sd, address,
                                LAN40G_HMC_SD_BP_COUNT | (direct ? LAN40G_HMC_SD_DIRECT : 0) | LAN40G_HMC_SD_VALID);
    }
  }
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_delete_lan_hmc_object(lan40g_hw* hw, lan40g_hmc_lan_delete_info* info) {
  if (info == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_delete_hmc_object: bad info ptr\n");
    return LAN40G_ERR_BAD_PTR;
  }
  lan40g_hmc_info* hmc = info->hmc_info;
  if (hmc == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_delete_hmc_object: bad info->hmc_info ptr\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (hmc->signature != LAN40G_HMC_INFO_SIGNATURE) {
    LAN40G_DIAG(hw, "%s: lan40g_delete_hmc_object: bad hmc_info->signature\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (hmc->sd_entry == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_delete_hmc_object: bad sd_entry\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (hmc->hmc_obj == nullptr) {
    LAN40G_DIAG(hw, "%s: lan40g_delete_hmc_object: bad hmc_info->hmc_obj\n");
    return LAN40G_ERR_BAD_PTR;
  }
  const lan40g_hmc_obj_info* object = ObjectOf(hmc, info->rsrc_type);
  std::int32_t status = RangeStatus(object, info->start_idx, info->count);
  if (status != LAN40G_SUCCESS) {
    LAN40G_DIAG(hw, "%s: lan40g_delete_hmc_object: returns error %d\n", status);
    return status;
  }
  if (info->count == 0) return LAN40G_SUCCESS;
  const Span span = SpanOf(*object, info->start_idx, info->count);
  // Checked before anything goes, so a range beyond the table removes nothing.
  if (span.sd_first >= hmc->sd_cnt || span.sd_last >= hmc->sd_cnt) return LAN40G_ERR_SD_INDEX;

  for (std::uint32_t pd = span.pd_first; pd <= span.pd_last; ++pd) {
    const lan40g_hmc_sd_entry& segment = hmc->sd_entry[pd / LAN40G_HMC_PD_CNT_IN_SD];
    if (segment.entry_type != LAN40G_SD_TYPE_PAGED || segment.pd_entry == nullptr) continue;
    if (segment.pd_entry[pd % LAN40G_HMC_PD_CNT_IN_SD].valid == 0) continue;
    status = lan40g_remove_pd_bp(hw, hmc, pd, true);
    if (status != LAN40G_SUCCESS) return status;
  }
  for (std::uint32_t sd = span.sd_first; sd <= span.sd_last; ++sd) {
    const lan40g_hmc_sd_entry& segment = hmc->sd_entry[sd];
    if (segment.valid == 0) continue;
    if (segment.entry_type == LAN40G_SD_TYPE_DIRECT) {
      status = lan40g_remove_direct_sd(hw, hmc, sd);
    } else if (segment.entry_type == LAN40G_SD_TYPE_PAGED) {
      status = lan40g_remove_paged_sd(hw, hmc, sd);
    } else {
      status = LAN40G_ERR_SD_TYPE;
    }
    if (status != LAN40G_SUCCESS) return status;
  }
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_hmc_get_object_va(lan40g_hmc_info* hmc_info, HWL_DEVICE_ADDRESS* object_base,
                                      std::uint32_t rsrc_type, std::uint32_t idx) {
  if (hmc_info == nullptr) {
    LAN40G_DIAG(nullptr, "%s: lan40g_hmc_get_object_va: bad hmc_info ptr\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (hmc_info->hmc_obj == nullptr) {
    LAN40G_DIAG(nullptr, "%s: lan40g_hmc_get_object_va: bad hmc_info->hmc_obj ptr\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (object_base == nullptr) {
    LAN40G_DIAG(nullptr, "%s: lan40g_hmc_get_object_va: bad object_base ptr\n");
    return LAN40G_ERR_BAD_PTR;
  }
  if (hmc_info->signature != LAN40G_HMC_INFO_SIGNATURE) {
    LAN40G_DIAG(nullptr, "%s: lan40g_hmc_get_object_va: bad hmc_info->signature\n");
    return LAN40G_ERR_BAD_PTR;
  }
  const lan40g_hmc_obj_info* object = ObjectOf(hmc_info, rsrc_type);
  if (object == nullptr || idx >= object->cnt) {
    LAN40G_DIAG(nullptr, "%s: lan40g_hmc_get_object_va: returns error %d\n", LAN40G_ERR_HMC_OBJECT_INDEX);
    return LAN40G_ERR_HMC_OBJECT_INDEX;
  }
  // Only an address inside memory the segment holds is given out.
  const std::uint64_t offset = object->base + object->size * idx;
  const std::uint64_t sd = offset / LAN40G_HMC_DIRECT_BP_SIZE;
  if (hmc_info->sd_entry == nullptr || sd >= hmc_info->sd_cnt) return LAN40G_ERR_SD_INDEX;
  const lan40g_hmc_sd_entry& segment = hmc_info->sd_entry[sd];
  if (segment.entry_type == LAN40G_SD_TYPE_DIRECT) {
    const std::uint64_t within = offset % LAN40G_HMC_DIRECT_BP_SIZE;
    if (segment.backing_page.va == 0 || within + object->size > segment.backing_page.size) {
      return LAN40G_ERR_SD_TYPE;
    }
    *object_base = segment.backing_page.va + static_cast<HWL_DEVICE_ADDRESS>(within);
    return LAN40G_SUCCESS;
  }
  if (segment.entry_type != LAN40G_SD_TYPE_PAGED || segment.pd_page.va == 0) return LAN40G_ERR_SD_TYPE;
  const std::uint64_t within = offset % LAN40G_HMC_PAGED_BP_SIZE;
  const lan40g_hmc_pd_entry* page =
      segment.pd_entry != nullptr ? &segment.pd_entry[(offset / LAN40G_HMC_PAGED_BP_SIZE) % LAN40G_HMC_PD_CNT_IN_SD]
                                  : nullptr;
  if (page == nullptr || page->valid == 0 || page->bp.va == 0 || within + object->size > page->bp.size) {
    return LAN40G_ERR_PD_INDEX;
  }
  *object_base = page->bp.va + static_cast<HWL_DEVICE_ADDRESS>(within);
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_set_hmc_context(HWL_DEVICE_ADDRESS context, const lan40g_ctx_field* table, const void* host) {
  if (context == 0 || table == nullptr || host == nullptr) return LAN40G_ERR_PARAM;
  for (const lan40g_ctx_field* row = table; row->width != 0; ++row) {
    if (!RowIsValid(*row)) return LAN40G_ERR_PARAM;
    std::uint64_t value = ReadHostField(host, *row);
    const std::uint32_t shift = row->lsb % 8;
    const std::uint64_t mask = FieldMask(row->width);
    value &= mask;
    // The field's bits over nine bytes: the low eight and what spills past.
    const std::uint64_t mask_low = mask << shift;
    const std::uint64_t value_low = value << shift;
    const std::uint8_t mask_spill = shift == 0 ? 0 : static_cast<std::uint8_t>(mask >> (64 - shift));
    const std::uint8_t value_spill = shift == 0 ? 0 : static_cast<std::uint8_t>(value >> (64 - shift));
    const std::uint32_t bytes = FieldBytes(*row);
    void* at = AsPointer(context + row->lsb / 8);
    std::uint8_t image[kMaxContextBytes];
    lan40g_copy_memory(image, at, bytes, LAN40G_DMA_TO_NONDMA);
    for (std::uint32_t i = 0; i < bytes; ++i) {
      const std::uint8_t field = i < 8 ? static_cast<std::uint8_t>(mask_low >> (8 * i)) : mask_spill;
      const std::uint8_t bits = i < 8 ? static_cast<std::uint8_t>(value_low >> (8 * i)) : value_spill;
      image[i] = static_cast<std::uint8_t>((image[i] & ~field) | bits);
    }
    lan40g_copy_memory(at, image, bytes, LAN40G_NONDMA_TO_DMA);
  }
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_get_hmc_context(HWL_DEVICE_ADDRESS context, const lan40g_ctx_field* table, void* host) {
  if (context == 0 || table == nullptr || host == nullptr) return LAN40G_ERR_PARAM;
  for (const lan40g_ctx_field* row = table; row->width != 0; ++row) {
    if (!RowIsValid(*row)) return LAN40G_ERR_PARAM;
    const std::uint32_t shift = row->lsb % 8;
    const std::uint32_t bytes = FieldBytes(*row);
    std::uint8_t image[kMaxContextBytes] = {};
    lan40g_copy_memory(image, AsPointer(context + row->lsb / 8), bytes, LAN40G_DMA_TO_NONDMA);
    std::uint64_t low = 0;
    std::memcpy(&low, image, bytes < 8 ? bytes : 8);
    std::uint64_t value = low >> shift;
    if (bytes > 8) value |= static_cast<std::uint64_t>(image[8]) << (64 - shift);
    WriteHostField(host, *row, value & FieldMask(row->width));
  }
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_clear_hmc_context(HWL_DEVICE_ADDRESS context, std::uint32_t size) {
  if (context == 0) return LAN40G_ERR_PARAM;
  lan40g_set_memory(AsPointer(context), 0, size, LAN40G_DMA_MEM);
  return LAN40G_SUCCESS;
}
