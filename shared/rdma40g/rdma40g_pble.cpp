// The page-list pool: rows, chunk allocation, backing growth, lookups and
// the release of object 14's backing.
#include "rdma40g_pble.h"

#include <cstring>

#include "lan40g_hmc.h"
#include "lan40g_osdep.h"
#include "rdma40g_hmc.h"

namespace {

constexpr std::uint64_t kSegmentBytes = LAN40G_HMC_DIRECT_BP_SIZE;
constexpr std::uint32_t kPageBytes = LAN40G_HMC_PAGED_BP_SIZE;
constexpr std::uint32_t kPdsPerSd = LAN40G_HMC_PD_CNT_IN_SD;
constexpr std::uint32_t kPdInvalidatePdShift = 16;
constexpr std::uint32_t kFunctionStride = 4;

// The segments the cache may index: its count, never past the table it holds.
std::uint32_t SdLimit(const lan40g_hmc_info& info) {
  if (info.sd_entry == nullptr) return 0;
  if (info.sd_table.va == nullptr) return info.sd_cnt;
  const std::uint32_t held = info.sd_table.size / static_cast<std::uint32_t>(sizeof(lan40g_hmc_sd_entry));
  return info.sd_cnt < held ? info.sd_cnt : held;
}

// The device's cache when it is set up with its objects and segments.
lan40g_hmc_info* CacheOf(const rdma40g_device* device) {
  if (!rdma40g_device_valid(device)) return nullptr;
  lan40g_hmc_info* info = rdma40g_device_hmc_info(device);
  if (info == nullptr || info->signature != LAN40G_HMC_INFO_SIGNATURE || info->hmc_obj == nullptr) return nullptr;
  return info;
}

// The device's pool row, when the pool is set up and the row is one of its two.
rdma40g_pble_row* RowOf(const rdma40g_device* device, std::uint32_t row) {
  if (!rdma40g_device_valid(device) || device->pble_info == nullptr) return nullptr;
  rdma40g_pble_info* pool = device->pble_info;
  if (pool->signature != RDMA40G_PBLE_SIGNATURE || row >= RDMA40G_PBLE_ROWS) return nullptr;
  return &pool->rows[row];
}

void InitRow(rdma40g_pble_row* row, std::uint32_t first, std::uint32_t chunks, std::uint32_t chunk_size) {
  row->first_pble = first;
  row->chunk_count = chunks;
  row->search_pos = 0;
  row->last_backed = -1;
  row->chunk_size = chunk_size;
}

// Gives back a segment this call added before it was registered.
void DropNewSegment(lan40g_hw* hw, lan40g_hmc_info* info, std::uint32_t sd) {
  lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
  if (entry.pd_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.pd_page);
  if (entry.backing_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.backing_page);
  if (entry.pd_entry_mem.va != nullptr) (void)lan40g_free_virtual_memory(hw, &entry.pd_entry_mem);
  entry = {};
  if (info->sd_in_use != 0) --info->sd_in_use;
}

}  // namespace

rdma40g_status rdma40g_hmc_init_pble(rdma40g_device* device) {
  if (!rdma40g_device_valid(device) || device->pble_info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_hmc_init_pble: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const lan40g_hmc_info* info = CacheOf(device);
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_hmc_init_pble: bad hmc_info->signature\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint32_t pbles = info->hmc_obj[RDMA40G_HMC_PBLE_OBJECT].cnt;
  const std::uint32_t row1_chunks = pbles / RDMA40G_PBLE_COUNT_UNIT;
  const std::uint32_t row0_chunks = pbles / (RDMA40G_PBLE_COUNT_UNIT / 16);
  if (row1_chunks * RDMA40G_PBLE_CHUNK_ROW1 + row0_chunks * RDMA40G_PBLE_CHUNK_ROW0 != pbles) {
    RDMA40G_DIAG("%s: rdma40g_hmc_init_pble: wrong chunk cnt calculation\n");
    return RDMA40G_ERR_INVALID_SIZE;
  }
  rdma40g_pble_info* pool = device->pble_info;
  pool->signature = RDMA40G_PBLE_SIGNATURE;
  InitRow(&pool->rows[0], row1_chunks * RDMA40G_PBLE_CHUNK_ROW1, row0_chunks, RDMA40G_PBLE_CHUNK_ROW0);
  InitRow(&pool->rows[1], 0, row1_chunks, RDMA40G_PBLE_CHUNK_ROW1);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pf_hmc_add_bp_for_pble(rdma40g_device* device, std::uint32_t row_index) {
  rdma40g_pble_row* row = RowOf(device, row_index);
  lan40g_hmc_info* info = CacheOf(device);
  if (row == nullptr || info == nullptr || info->sd_entry == nullptr || row->chunks == nullptr) {
    RDMA40G_DIAG("%s: pf_hmc_add_bp_for_pble: error\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  lan40g_hw* hw = device->hw;
  const std::uint64_t base = info->hmc_obj[RDMA40G_HMC_PBLE_OBJECT].base;
  std::uint64_t next = static_cast<std::uint64_t>(row->last_backed + 1) * row->chunk_size + row->first_pble;
  // Whether the entry begins a segment decides the segment's type, as the
  // first chunk finds it.
  const bool starts_segment = (base + next * RDMA40G_PBLE_SIZE) / kPageBytes % kPdsPerSd == 0;
  if (next == 0 && base % kSegmentBytes != 0) {
    // Row 1's chunks are whole pages: it starts at the first page boundary
    // past the base, a chunk (two when the base is on a page) shorter.
    const std::uint64_t skip = kPageBytes - (base % kSegmentBytes) % kPageBytes;
    const std::uint64_t fewer = 1 + skip / kPageBytes;
    if (row->chunk_count <= fewer) {
      RDMA40G_DIAG("%s: pf_hmc_add_bp_for_pble: error\n");
      return RDMA40G_ERR_NO_PBLE_BACKING;
    }
    row->first_pble += static_cast<std::uint32_t>(skip / RDMA40G_PBLE_SIZE);
    row->chunk_count -= static_cast<std::uint32_t>(fewer);
    next = row->first_pble;
  }
  // Segment and page of the entry once the row starts where its chunks fit,
  // checked before the table is read.
  const std::uint64_t address = base + next * RDMA40G_PBLE_SIZE;
  const std::uint64_t sd64 = address / kSegmentBytes;
  if (sd64 < info->first_sd_index || sd64 >= SdLimit(*info)) {
    RDMA40G_DIAG("%s: pf_hmc_add_bp_for_pble: error\n");
    return LAN40G_ERR_SD_INDEX;
  }
  const auto sd = static_cast<std::uint32_t>(sd64);
  const auto page = static_cast<std::uint32_t>(address / kPageBytes);
  lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
  const bool was_valid = entry.valid != 0;
  if (!was_valid) {
    const std::uint32_t type = starts_segment ? LAN40G_SD_TYPE_DIRECT : LAN40G_SD_TYPE_PAGED;
    rdma40g_status status = lan40g_add_sd_table_entry(hw, info, sd, type, kSegmentBytes);
    if (status != RDMA40G_SUCCESS)
      status = lan40g_add_sd_table_entry(hw, info, sd, LAN40G_SD_TYPE_PAGED, kSegmentBytes);
    if (status != RDMA40G_SUCCESS) {
      RDMA40G_DIAG("%s: pf_hmc_add_bp_for_pble: error\n");
      return status;
    }
  }

  const std::uint64_t chunk_bytes = std::uint64_t{row->chunk_size} * RDMA40G_PBLE_SIZE;
  std::uint64_t start = 0;
  std::uint64_t offset = 0;
  std::uint64_t region = 0;  // bytes of the page or segment the chunks lie in
  if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
    const lan40g_hmc_pd_entry* pd = entry.pd_entry != nullptr ? &entry.pd_entry[page % kPdsPerSd] : nullptr;
    if (pd == nullptr || pd->valid == 0) {
      const rdma40g_status status = lan40g_add_pd_table_entry(hw, info, page);
      if (status != RDMA40G_SUCCESS) {
        if (!was_valid) DropNewSegment(hw, info, sd);
        return status;
      }
      pd = &entry.pd_entry[page % kPdsPerSd];
    }
    offset = address % kPageBytes;
    region = pd->bp.size;
    start = pd->bp.va + offset;
  } else if (entry.entry_type == LAN40G_SD_TYPE_DIRECT) {
    offset = address % kSegmentBytes;
    region = entry.backing_page.size;
    start = entry.backing_page.va + offset;
  } else {
    return LAN40G_ERR_SD_TYPE;
  }
  // Only chunks wholly inside the page or segment get it.
  const std::uint64_t fit = region > offset ? (region - offset) / chunk_bytes : 0;
  if (!was_valid) {
    if (device->is_pf != 0) {
      const bool direct = entry.entry_type == LAN40G_SD_TYPE_DIRECT;
      lan40g_write_sd_registers(hw, info, true, sd, direct ? entry.backing_page.pa : entry.pd_page.pa,
                                LAN40G_HMC_SD_BP_COUNT | (direct ? LAN40G_HMC_SD_DIRECT : 0) | LAN40G_HMC_SD_VALID);
    }
    entry.valid = 1;
  }

  const std::int64_t last = row->last_backed;
  const std::int64_t left = static_cast<std::int64_t>(row->chunk_count) - last - 1;
  const std::int64_t backed = static_cast<std::int64_t>(fit) < left ? static_cast<std::int64_t>(fit) : left;
  if (row_index == 1 && backed < static_cast<std::int64_t>(fit)) {
    RDMA40G_DIAG("%s: pf_hmc_add_bp_for_pble: error\n");
    return RDMA40G_ERR_NO_PBLE_BACKING;
  }
  for (std::int64_t i = 1; i <= backed; ++i) {
    rdma40g_pble_chunk& chunk = row->chunks[last + i];
    chunk.va = start + static_cast<std::uint64_t>(i - 1) * chunk_bytes;
    chunk.fpm_index = static_cast<std::uint32_t>(last + i) * row->chunk_size + row->first_pble;
    chunk.backed = 1;
    chunk.in_use = 0;
  }
  row->last_backed = static_cast<std::int32_t>(last + backed);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pf_hmc_allocate_pble(rdma40g_device* device, std::uint32_t row_index, std::uint32_t* chunk) {
  rdma40g_pble_row* row = RowOf(device, row_index);
  if (row == nullptr || (row->chunks == nullptr && row->chunk_count != 0)) {
    RDMA40G_DIAG("%s: rdma40g_pf_hmc_allocate_pble: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  std::uint32_t found = 0;
  while (found < row->chunk_count && row->chunks[found].in_use != 0) ++found;
  if (found == row->chunk_count) {
    RDMA40G_DIAG("%s: rdma40g_pf_hmc_allocate_pble: no free chunk in row %u\n", row_index);
    return RDMA40G_ERR_NO_FREE_PBLE;
  }
  if (row->chunks[found].backed == 0) {
    const rdma40g_status status = rdma40g_pf_hmc_add_bp_for_pble(device, row_index);
    if (status != RDMA40G_SUCCESS) return status;
    // Backing grows in index order from the first chunk without it: the
    // row's start may have moved, never past this chunk.
    if (found >= row->chunk_count || row->chunks[found].backed == 0) {
      RDMA40G_DIAG("%s: rdma40g_pf_hmc_allocate_pble: chunk 0x%x has no backing\n", found);
      return RDMA40G_ERR_NO_PBLE_BACKING;
    }
  }
  row->chunks[found].in_use = 1;
  if (chunk != nullptr) *chunk = found;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pfvf_hmc_free_pble(rdma40g_device* device, std::uint32_t row_index, std::uint32_t chunk) {
  rdma40g_pble_row* row = RowOf(device, row_index);
  if (row == nullptr || chunk >= row->chunk_count || row->chunks == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_pfvf_hmc_free_pble: invalid pble index 0x%x\n", chunk);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  row->chunks[chunk].in_use = 0;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pf_hmc_pble_get_va(rdma40g_device* device, std::uint32_t row_index, std::uint32_t chunk,
                                          std::uint64_t* address) {
  rdma40g_pble_row* row = RowOf(device, row_index);
  if (row == nullptr || chunk >= row->chunk_count || row->chunks == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_pf_hmc_pble_get_va: invalid pble index 0x%x\n", chunk);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  if (address == nullptr) return RDMA40G_ERR_BAD_PTR;
  *address = row->chunks[chunk].va;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pf_hmc_pble_get_first_fpm_index(rdma40g_device* device, std::uint32_t row_index,
                                                       std::uint32_t chunk, std::uint32_t* index) {
  rdma40g_pble_row* row = RowOf(device, row_index);
  if (row == nullptr || chunk >= row->chunk_count || row->chunks == nullptr) {
    RDMA40G_DIAG("%s: pble_get_first_fpm_index: invalid pble index 0x%x\n", chunk);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  if (index == nullptr) return RDMA40G_ERR_BAD_PTR;
  *index = row->chunks[chunk].fpm_index;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pf_hmc_delete_pble_objects(rdma40g_device* device) {
  lan40g_hmc_info* info = rdma40g_device_valid(device) ? CacheOf(device) : nullptr;
  if (info == nullptr || info->sd_entry == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_pf_hmc_delete_pble_objects: bad hmc_info->sd_table.sd_entry\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  lan40g_hw* hw = device->hw;
  const lan40g_hmc_obj_info& object = info->hmc_obj[RDMA40G_HMC_PBLE_OBJECT];
  if (object.cnt == 0 || object.size == 0) return RDMA40G_SUCCESS;
  std::uint64_t bytes = 0;
  std::uint64_t end = 0;
  if (__builtin_mul_overflow(object.size, std::uint64_t{object.cnt}, &bytes) ||
      __builtin_add_overflow(object.base, bytes - 1, &end)) {
    end = UINT64_MAX;
  }
  // Only segments the table holds: an object the answer placed past them has none.
  const std::uint64_t limit = SdLimit(*info);
  const std::uint64_t first = object.base / kSegmentBytes;
  const std::uint64_t last = end / kSegmentBytes < limit ? end / kSegmentBytes : limit - 1;
  const bool is_pf = device->is_pf != 0;
  const std::uint32_t pd_invalidate =
      is_pf ? LAN40G_PFHMC_PDINV : LAN40G_GLHMC_VFPDINV + kFunctionStride * info->hmc_fn_id;
  for (std::uint64_t at = first; limit != 0 && at <= last; ++at) {
    const auto sd = static_cast<std::uint32_t>(at);
    lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
    if (entry.valid == 0) continue;
    if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
      for (std::uint32_t pd = 0; entry.pd_entry != nullptr && pd < kPdsPerSd; ++pd) {
        lan40g_hmc_pd_entry& page = entry.pd_entry[pd];
        if (page.valid == 0) continue;
        lan40g_wr32(hw, pd_invalidate, pd << kPdInvalidatePdShift | sd);
        (void)lan40g_free_dma_memory(hw, &page.bp);
        page.valid = 0;
        page.ref_cnt = 0;
      }
      // The segment leaves the hardware before its descriptor page goes.
      (void)lan40g_clear_paged_sd_entry(hw, info, sd, is_pf);
    } else if (entry.entry_type == LAN40G_SD_TYPE_DIRECT) {
      (void)lan40g_clear_direct_sd_entry(hw, info, sd, is_pf);
    }
    entry.valid = 0;
    if (info->sd_in_use != 0) --info->sd_in_use;
  }
  return RDMA40G_SUCCESS;
}

// ---- a VF's page-list space ----

namespace {

// The cache a PF configures for function `id`: its own for its own id, a
// VF's entry for 16 to 46; none for another id (`*refused` then set).
lan40g_hmc_info* FunctionCache(const rdma40g_device* device, std::uint8_t id, bool* refused) {
  *refused = id > RDMA40G_HMC_MAX_FN_ID || (id != device->hmc_fn_id && id < RDMA40G_FIRST_VF_HMC_FN_ID);
  if (*refused) return nullptr;
  lan40g_hmc_info* info =
      id == device->hmc_fn_id ? rdma40g_device_hmc_info(device) : device->vf_hmc_info[id - RDMA40G_FIRST_VF_HMC_FN_ID];
  if (info == nullptr || info->signature != LAN40G_HMC_INFO_SIGNATURE || info->hmc_obj == nullptr ||
      info->sd_entry == nullptr) {
    return nullptr;
  }
  return info;
}

// A segment's registers in the PF's set or function `id`'s.
void WriteSegment(lan40g_hw* hw, bool is_pf, std::uint32_t id, std::uint32_t sd, std::uint64_t address,
                  std::uint32_t low) {
  const std::uint32_t function = kFunctionStride * id;
  lan40g_wr32(hw, is_pf ? LAN40G_PFHMC_SDDATAHIGH : LAN40G_GLHMC_VFSDDATAHIGH + function,
              static_cast<std::uint32_t>(address >> 32));
  lan40g_wr32(hw, is_pf ? LAN40G_PFHMC_SDDATALOW : LAN40G_GLHMC_VFSDDATALOW + function,
              static_cast<std::uint32_t>(address) | low);
  lan40g_wr32(hw, is_pf ? LAN40G_PFHMC_SDCMD : LAN40G_GLHMC_VFSDCMD + function, sd | LAN40G_HMC_SD_WRITE);
}

// Object 14's segments [first, last] within those the cache holds; false
// when it has none there.
bool PbleSegments(const lan40g_hmc_info& info, std::uint32_t* first, std::uint32_t* last) {
  const lan40g_hmc_obj_info& object = info.hmc_obj[RDMA40G_HMC_PBLE_OBJECT];
  const std::uint32_t limit = SdLimit(info);
  if (object.cnt == 0 || object.size == 0 || limit == 0) return false;
  std::uint64_t bytes = 0;
  std::uint64_t end = 0;
  if (__builtin_mul_overflow(object.size, std::uint64_t{object.cnt}, &bytes) ||
      __builtin_add_overflow(object.base, bytes - 1, &end)) {
    end = UINT64_MAX;
  }
  const std::uint64_t start = object.base / kSegmentBytes;
  if (start >= limit) return false;
  *first = static_cast<std::uint32_t>(start);
  *last = end / kSegmentBytes < limit ? static_cast<std::uint32_t>(end / kSegmentBytes) : limit - 1;
  return true;
}

// Page-descriptor records for a paged segment that has none.
rdma40g_status EnsurePdRecords(lan40g_hw* hw, lan40g_hmc_sd_entry* entry) {
  if (entry->pd_entry != nullptr) return RDMA40G_SUCCESS;
  const std::uint32_t bytes = kPdsPerSd * static_cast<std::uint32_t>(sizeof(lan40g_hmc_pd_entry));
  const rdma40g_status status = lan40g_alloc_virtual_memory(hw, &entry->pd_entry_mem, bytes);
  if (status != RDMA40G_SUCCESS) return status;
  std::memset(entry->pd_entry_mem.va, 0, bytes);
  entry->pd_entry = static_cast<lan40g_hmc_pd_entry*>(entry->pd_entry_mem.va);
  return RDMA40G_SUCCESS;
}

// Chunks [last backed + 1, + count] get their addresses from `start`.
void BackChunks(rdma40g_pble_row* row, HWL_DEVICE_ADDRESS start, std::int64_t count) {
  const std::int64_t last = row->last_backed;
  const std::uint64_t chunk_bytes = std::uint64_t{row->chunk_size} * RDMA40G_PBLE_SIZE;
  for (std::int64_t i = 1; i <= count; ++i) {
    rdma40g_pble_chunk& chunk = row->chunks[last + i];
    chunk.va = start + static_cast<std::uint64_t>(i - 1) * chunk_bytes;
    chunk.fpm_index = static_cast<std::uint32_t>(last + i) * row->chunk_size + row->first_pble;
    chunk.backed = 1;
    chunk.in_use = 0;
  }
  row->last_backed = static_cast<std::int32_t>(last + count);
}

}  // namespace

rdma40g_status rdma40g_vf_hmc_allocate_pble(rdma40g_device* device, std::uint32_t row_index, std::uint32_t* fpm_index,
                                            std::uint64_t* address, std::uint32_t* chunk) {
  rdma40g_pble_row* row = RowOf(device, row_index);
  if (row == nullptr || (row->chunks == nullptr && row->chunk_count != 0) || fpm_index == nullptr ||
      address == nullptr || chunk == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_allocate_pble: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (row->chunk_count == 0) return RDMA40G_ERR_NO_FREE_PBLE;
  // A position past the row (it may have shrunk) starts over.
  const std::uint32_t start = row->search_pos < row->chunk_count ? row->search_pos : 0;
  std::uint32_t found = start;
  while (row->chunks[found].in_use != 0) {
    found = (found + 1) % row->chunk_count;
    if (found == start) {
      RDMA40G_DIAG("%s: rdma40g_vf_hmc_allocate_pble: no free chunk in row %u\n", row_index);
      return RDMA40G_ERR_NO_FREE_PBLE;
    }
  }
  rdma40g_pble_chunk& taken = row->chunks[found];
  if (taken.backed == 0) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_allocate_pble: backing page no valid\n");
    return RDMA40G_ERR_NO_PBLE_BACKING;
  }
  taken.in_use = 1;
  *fpm_index = taken.fpm_index;
  *address = taken.va;
  *chunk = found;
  row->search_pos = (found + 1) % row->chunk_count;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_vf_hmc_add_bp(rdma40g_device* device, lan40g_dma_block* page, std::uint32_t sd_type,
                                     std::uint32_t row_index, std::uint32_t* index) {
  if (index == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_add_bp: invalid pd_sd_idx 0x%x\n", 0u);
    return RDMA40G_ERR_BAD_PTR;
  }
  if (page == nullptr || page->va == 0) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_add_bp: bad bp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_pble_row* row = RowOf(device, row_index);
  lan40g_hmc_info* info = CacheOf(device);
  if (row == nullptr || info == nullptr || info->sd_entry == nullptr || row->chunks == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_add_bp: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (sd_type != LAN40G_SD_TYPE_PAGED && sd_type != LAN40G_SD_TYPE_DIRECT) return LAN40G_ERR_SD_TYPE;
  const std::uint64_t base = info->hmc_obj[RDMA40G_HMC_PBLE_OBJECT].base;
  const std::uint64_t next = static_cast<std::uint64_t>(row->last_backed + 1) * row->chunk_size + row->first_pble;
  const std::uint64_t address = base + next * RDMA40G_PBLE_SIZE;
  const std::uint64_t sd64 = address / kSegmentBytes;
  if (sd64 < info->first_sd_index || sd64 >= SdLimit(*info)) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_add_bp: invalid pd_sd_idx 0x%x\n", static_cast<std::uint32_t>(sd64));
    return LAN40G_ERR_SD_INDEX;
  }
  const auto sd = static_cast<std::uint32_t>(sd64);
  const auto page_index = static_cast<std::uint32_t>(address / kPageBytes);
  lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
  const bool direct = sd_type == LAN40G_SD_TYPE_DIRECT;
  if (direct && entry.valid != 0) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_add_bp: invalid pble idx sd\n");
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  // A segment of the other type cannot take the page either.
  if (!direct && entry.valid != 0 &&
      (entry.entry_type != LAN40G_SD_TYPE_PAGED || entry.pd_entry == nullptr ||
       entry.pd_entry[page_index % kPdsPerSd].valid != 0)) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_add_bp: invalid pble idx pd\n");
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  // The chunks the page backs: those that lie wholly in it from the next
  // entry on, as many as the row has left. Row 1 must back a whole chunk;
  // a refused page is not kept.
  const std::uint64_t offset = address % (direct ? kSegmentBytes : kPageBytes);
  const std::uint64_t chunk_bytes = std::uint64_t{row->chunk_size} * RDMA40G_PBLE_SIZE;
  const std::uint64_t nominal = (direct ? kSegmentBytes : kPageBytes) / chunk_bytes;
  const std::uint64_t held = page->size > offset ? (page->size - offset) / chunk_bytes : 0;
  const std::int64_t fit = static_cast<std::int64_t>(held < nominal ? held : nominal);
  const std::int64_t left = static_cast<std::int64_t>(row->chunk_count) - row->last_backed - 1;
  const std::int64_t backed = fit < left ? fit : left;
  if (backed <= 0 || (row_index == 1 && backed < static_cast<std::int64_t>(nominal))) {
    RDMA40G_DIAG("%s: rdma40g_vf_hmc_add_bp: backing page no valid\n");
    return RDMA40G_ERR_NO_PBLE_BACKING;
  }
  if (direct) {
    entry.backing_page = *page;
    entry.sd_index = sd;
    *index = sd;
  } else {
    const rdma40g_status status = EnsurePdRecords(device->hw, &entry);
    if (status != RDMA40G_SUCCESS) return status;
    lan40g_hmc_pd_entry& pd = entry.pd_entry[page_index % kPdsPerSd];
    pd.bp_type = LAN40G_SD_TYPE_PAGED;
    pd.bp = *page;
    pd.pd_index = page_index;
    pd.sd_index = sd;
    pd.ref_cnt = 1;
    pd.valid = 1;
    ++entry.ref_cnt;
    *index = page_index;
  }
  if (entry.valid == 0) ++info->sd_in_use;
  entry.entry_type = sd_type;
  entry.valid = 1;
  BackChunks(row, page->va + offset, backed);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pf_configure_vf_bp_for_pbles(rdma40g_device* device, std::uint8_t hmc_fn_id,
                                                    std::uint32_t sd_type, std::uint32_t index, std::uint64_t pa) {
  if (!rdma40g_device_valid(device)) {
    RDMA40G_DIAG("%s: rdma40g_pf_configure_vf_bp_for_pbles: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  bool refused = false;
  lan40g_hmc_info* info = FunctionCache(device, hmc_fn_id, &refused);
  if (refused) {
    RDMA40G_DIAG("%s: rdma40g_pf_configure_vf_bp_for_pbles: invalid hmc_fn_id 0x%x\n", hmc_fn_id);
    return RDMA40G_ERR_INVALID_HMCFN_ID;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_pf_configure_vf_bp_for_pbles: bad hmc_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  lan40g_hw* hw = device->hw;
  const bool is_pf = device->is_pf != 0;
  if (sd_type == LAN40G_SD_TYPE_DIRECT) {
    if (index < info->first_sd_index || index >= SdLimit(*info) || info->sd_entry[index].valid != 0) {
      RDMA40G_DIAG("%s: rdma40g_pf_configure_vf_bp_for_pbles: invalid sd index 0x%x\n", index);
      return RDMA40G_ERR_INVALID_SD_INDEX;
    }
    lan40g_hmc_sd_entry& entry = info->sd_entry[index];
    entry = {};
    entry.entry_type = LAN40G_SD_TYPE_DIRECT;
    entry.backing_page.pa = pa;  // the VF's memory: the PF holds only its address
    entry.backing_page.size = kSegmentBytes;
    entry.sd_index = index;
    entry.ref_cnt = 1;
    entry.valid = 1;
    ++info->sd_in_use;
    WriteSegment(hw, is_pf, hmc_fn_id, index, pa, LAN40G_HMC_SD_BP_COUNT | LAN40G_HMC_SD_DIRECT | LAN40G_HMC_SD_VALID);
    return RDMA40G_SUCCESS;
  }
  if (sd_type != LAN40G_SD_TYPE_PAGED) return LAN40G_ERR_SD_TYPE;
  const std::uint32_t sd = index / kPdsPerSd;
  if (sd < info->first_sd_index || sd >= SdLimit(*info)) {
    RDMA40G_DIAG("%s: rdma40g_pf_configure_vf_bp_for_pbles: invalid sd index 0x%x\n", sd);
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
  if (entry.valid != 0 && (entry.entry_type != LAN40G_SD_TYPE_PAGED || entry.pd_entry == nullptr)) {
    RDMA40G_DIAG("%s: rdma40g_pf_configure_vf_bp_for_pbles: invalid sd index 0x%x\n", sd);
    return RDMA40G_ERR_INVALID_SD_INDEX;
  }
  if (entry.valid != 0 && entry.pd_entry[index % kPdsPerSd].valid != 0) {
    RDMA40G_DIAG("%s: rdma40g_pf_configure_vf_bp_for_pbles: invalid pd index 0x%x\n", index);
    return LAN40G_ERR_PD_INDEX;
  }
  if (entry.valid == 0) {
    // The descriptor page and its records come together: the descriptors
    // filled below and later need both.
    lan40g_hmc_sd_entry fresh{};
    rdma40g_status status = lan40g_alloc_dma_memory(hw, &fresh.pd_page, 0, kPageBytes, kPageBytes);
    if (status != RDMA40G_SUCCESS) return status;
    status = EnsurePdRecords(hw, &fresh);
    if (status != RDMA40G_SUCCESS) {
      (void)lan40g_free_dma_memory(hw, &fresh.pd_page);
      return status;
    }
    HwlFillMappedMemory(fresh.pd_page.va, 0, kPageBytes);
    fresh.entry_type = LAN40G_SD_TYPE_PAGED;
    fresh.valid = 1;
    entry = fresh;
    ++info->sd_in_use;
    WriteSegment(hw, is_pf, hmc_fn_id, sd, entry.pd_page.pa, LAN40G_HMC_SD_BP_COUNT | LAN40G_HMC_SD_VALID);
  }
  lan40g_hmc_pd_entry& pd = entry.pd_entry[index % kPdsPerSd];
  pd = {};
  pd.bp_type = LAN40G_SD_TYPE_PAGED;
  pd.bp.pa = pa;  // the VF's page
  pd.bp.size = kPageBytes;
  pd.pd_index = index;
  pd.sd_index = sd;
  pd.ref_cnt = 1;
  // The engine reads the descriptor from the segment's page.
  rdma40g_write_qword(entry.pd_page.va, 8 * (index % kPdsPerSd), pa | LAN40G_HMC_SD_VALID);
  ++entry.ref_cnt;
  pd.valid = 1;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_pf_unconfigure_vf_pble_bp(rdma40g_device* device, std::uint8_t hmc_fn_id) {
  if (!rdma40g_device_valid(device)) {
    RDMA40G_DIAG("%s: rdma40g_pf_unconfigure_vf_pble_bp: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  bool refused = false;
  lan40g_hmc_info* info = FunctionCache(device, hmc_fn_id, &refused);
  if (refused) {
    RDMA40G_DIAG("%s: rdma40g_pf_unconfigure_vf_pble_bp: invalid hmc_fn_id 0x%x\n", hmc_fn_id);
    return RDMA40G_ERR_INVALID_HMCFN_ID;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_pf_unconfigure_vf_pble_bp: bad hmc_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  if (!PbleSegments(*info, &first, &last)) return RDMA40G_SUCCESS;
  lan40g_hw* hw = device->hw;
  const bool is_pf = device->is_pf != 0;
  const std::uint32_t pd_invalidate =
      is_pf ? LAN40G_PFHMC_PDINV : LAN40G_GLHMC_VFPDINV + kFunctionStride * std::uint32_t{hmc_fn_id};
  for (std::uint32_t sd = first; sd <= last; ++sd) {
    lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
    if (entry.valid == 0) continue;
    if (entry.entry_type == LAN40G_SD_TYPE_PAGED) {
      for (std::uint32_t pd = 0; entry.pd_entry != nullptr && pd < kPdsPerSd; ++pd) {
        if (entry.pd_entry[pd].valid == 0) continue;
        lan40g_wr32(hw, pd_invalidate, pd << kPdInvalidatePdShift | sd);
        entry.pd_entry[pd] = {};  // the page is the VF's to free
      }
      // The segment leaves the hardware before its descriptor page goes.
      WriteSegment(hw, is_pf, hmc_fn_id, sd, 0, LAN40G_HMC_SD_BP_COUNT);
      if (entry.pd_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.pd_page);
      if (entry.pd_entry_mem.va != nullptr) (void)lan40g_free_virtual_memory(hw, &entry.pd_entry_mem);
    } else {
      WriteSegment(hw, is_pf, hmc_fn_id, sd, 0, LAN40G_HMC_SD_BP_COUNT | LAN40G_HMC_SD_DIRECT);
    }
    entry = {};
    if (info->sd_in_use != 0) --info->sd_in_use;
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_vf_free_pble_bp(rdma40g_device* device) {
  lan40g_hmc_info* info = CacheOf(device);
  if (info == nullptr || info->sd_entry == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_vf_free_pble_bp: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  if (!PbleSegments(*info, &first, &last)) return RDMA40G_SUCCESS;
  lan40g_hw* hw = device->hw;
  for (std::uint32_t sd = first; sd <= last; ++sd) {
    lan40g_hmc_sd_entry& entry = info->sd_entry[sd];
    if (entry.valid == 0) continue;
    if (entry.entry_type == LAN40G_SD_TYPE_DIRECT) {
      if (entry.backing_page.va != 0) (void)lan40g_free_dma_memory(hw, &entry.backing_page);
    } else {
      for (std::uint32_t pd = 0; entry.pd_entry != nullptr && pd < kPdsPerSd; ++pd) {
        if (entry.pd_entry[pd].valid != 0 && entry.pd_entry[pd].bp.va != 0) {
          (void)lan40g_free_dma_memory(hw, &entry.pd_entry[pd].bp);
        }
      }
      if (entry.pd_entry_mem.va != nullptr) (void)lan40g_free_virtual_memory(hw, &entry.pd_entry_mem);
    }
    entry = {};
    if (info->sd_in_use != 0) --info->sd_in_use;
  }
  return RDMA40G_SUCCESS;
}
