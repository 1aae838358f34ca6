// The page-list pool: the physical buffer list entries (PBLEs) of the
// cache's object 14, handed out in chunks from two rows (row 0: chunks of
// 32 entries over the object's upper half, row 1: chunks of 512 over its
// lower half), their backing grown a page or a segment at a time as
// allocation reaches it.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"

constexpr rdma40g_status RDMA40G_ERR_NO_PBLE_BACKING =
    -42;                                                  // a chunk without backing, or row 1 cannot back a whole one
constexpr rdma40g_status RDMA40G_ERR_NO_FREE_PBLE = -43;  // every chunk of the row in use

constexpr std::uint32_t RDMA40G_PBLE_ROWS = 2;
constexpr std::uint32_t RDMA40G_PBLE_CHUNK_ROW0 = 32;   // entries of a row-0 chunk (256 bytes)
constexpr std::uint32_t RDMA40G_PBLE_CHUNK_ROW1 = 512;  // entries of a row-1 chunk (one 4 KB page)
constexpr std::uint32_t RDMA40G_PBLE_SIZE = 8;          // bytes of one entry
// Object 14's count must be a whole number of these: one row-1 chunk and
// sixteen row-0 chunks.
constexpr std::uint32_t RDMA40G_PBLE_COUNT_UNIT = 1024;

struct rdma40g_pble_chunk {
  std::uint64_t va;         // host address of the chunk's first entry (device-visible memory)
  std::uint32_t fpm_index;  // the chunk's first entry, within object 14
  std::uint8_t in_use;
  std::uint8_t backed;
};

struct rdma40g_pble_row {
  std::uint32_t first_pble;   // where the row's chunks begin, within object 14
  std::uint32_t chunk_count;  // chunks the row holds (its array may be longer)
  std::uint32_t search_pos;   // where a VF's allocation resumes
  std::int32_t last_backed;   // the last chunk with backing; -1 when none
  std::uint32_t chunk_size;   // entries of one chunk
  rdma40g_pble_chunk* chunks;
};

struct rdma40g_pble_info {
  std::uint32_t signature;  // RDMA40G_PBLE_SIGNATURE
  rdma40g_pble_row rows[RDMA40G_PBLE_ROWS];
};

// The rows' geometry from object 14's count (a multiple of 1024, else -26);
// the chunk arrays are the caller's, N / 64 and N / 1024 records.
[[nodiscard]] rdma40g_status rdma40g_hmc_init_pble(rdma40g_device* device);
// The row's first free chunk, backed first when it has no backing yet;
// -43 when every chunk is in use. `chunk` may be none.
[[nodiscard]] rdma40g_status rdma40g_pf_hmc_allocate_pble(rdma40g_device* device, std::uint32_t row,
                                                          std::uint32_t* chunk);
// Frees a chunk; its backing stays.
[[nodiscard]] rdma40g_status rdma40g_pfvf_hmc_free_pble(rdma40g_device* device, std::uint32_t row, std::uint32_t chunk);
// Releases every segment and page that backs object 14, cleared in the
// hardware first.
[[nodiscard]] rdma40g_status rdma40g_pf_hmc_delete_pble_objects(rdma40g_device* device);
[[nodiscard]] rdma40g_status rdma40g_pf_hmc_pble_get_va(rdma40g_device* device, std::uint32_t row, std::uint32_t chunk,
                                                        std::uint64_t* address);
[[nodiscard]] rdma40g_status rdma40g_pf_hmc_pble_get_first_fpm_index(rdma40g_device* device, std::uint32_t row,
                                                                     std::uint32_t chunk, std::uint32_t* index);
// Backs the row's next chunks: the rest of a 4 KB page, or a whole 2 MB
// segment when the next entry starts one.
[[nodiscard]] rdma40g_status rdma40g_pf_hmc_add_bp_for_pble(rdma40g_device* device, std::uint32_t row);

// ---- a VF's page-list space, backed by pages the VF hands in and the PF
// registers ----
// From the row's search position, the next chunk not in use (wrapping);
// -43 when every one is, -42 when it has no backing. The search resumes
// after it.
[[nodiscard]] rdma40g_status rdma40g_vf_hmc_allocate_pble(rdma40g_device* device, std::uint32_t row,
                                                          std::uint32_t* fpm_index, std::uint64_t* address,
                                                          std::uint32_t* chunk);
// The VF's own side: `page` backs the row's next chunks as a direct
// segment (type 2, `index` the segment) or one page of a paged one
// (type 1, `index` the page); the segment or page must not be valid (-44).
[[nodiscard]] rdma40g_status rdma40g_vf_hmc_add_bp(rdma40g_device* device, lan40g_dma_block* page,
                                                   std::uint32_t sd_type, std::uint32_t row, std::uint32_t* index);
// The PF registers a VF's backing page (`hmc_fn_id` 16 to 46, or its own):
// type 1 a page (`index` a page index), its segment made paged and
// registered when new; type 2 a direct segment (`index` a segment index).
[[nodiscard]] rdma40g_status rdma40g_pf_configure_vf_bp_for_pbles(rdma40g_device* device, std::uint8_t hmc_fn_id,
                                                                  std::uint32_t sd_type, std::uint32_t index,
                                                                  std::uint64_t pa);
// Invalidates and clears in the hardware every segment of the function's
// object 14, freeing the descriptor pages the PF gave.
[[nodiscard]] rdma40g_status rdma40g_pf_unconfigure_vf_pble_bp(rdma40g_device* device, std::uint8_t hmc_fn_id);
// The VF's own side: frees the backing of object 14's segments; no register.
[[nodiscard]] rdma40g_status rdma40g_vf_free_pble_bp(rdma40g_device* device);
