// Steering tags: the control-QP commands that allocate, register, query
// and free the STags (24-bit index << 8 | 8-bit key) naming memory regions
// and windows. Each takes the device and goes on the device's control QP.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"

constexpr std::uint32_t RDMA40G_ADDR_TYPE_VA_BASED = 1;  // addressing type: the 32-bit address is sent

struct rdma40g_alloc_stag_info {
  std::uint32_t total_len_low;
  std::uint32_t total_len_high;  // 13 bits
  std::uint32_t chunk_size;      // 2 bits
  std::uint32_t stag_idx;        // 24 bits
  std::uint32_t flag_46;         // bit 0
  std::uint16_t pd_id;           // 15 bits
  std::uint8_t flag_53;
  std::uint8_t flag_60;
  std::uint8_t function;  // 6 bits
  std::uint8_t flag_61;
};

struct rdma40g_mr_reg_non_shared_info {
  std::uint64_t reg_addr_pa;  // physical address
  std::uint64_t va;
  std::uint32_t va32;  // taken with addressing type 1
  std::uint32_t total_len;
  std::uint32_t flag_46;           // bit 0
  std::uint32_t chunk_size;        // non-zero: the region is described by page-list entries
  std::uint32_t first_pm_pbl_idx;  // with a chunk size: below the device's page-list count
  std::uint32_t addr_type;         // 1: virtual-address based
  std::uint32_t stag_idx;
  std::uint16_t access_rights;  // 5 bits
  std::uint16_t pd_id;
  std::uint8_t stag_key;
  std::uint8_t flag_60;
  std::uint8_t function;
  std::uint8_t flag_61;
};

struct rdma40g_mr_reg_shared_info {
  std::uint32_t va;
  std::uint32_t addr_type;
  std::uint32_t new_stag_idx;
  std::uint32_t parent_stag_idx;  // 24 bits
  std::uint16_t access_rights;
  std::uint16_t pd_id;
  std::uint8_t new_stag_key;
};

struct rdma40g_dealloc_stag_info {
  std::uint32_t stag_idx;
  std::uint16_t pd_id;
  std::uint8_t mr;  // a region (not a window)
};

[[nodiscard]] rdma40g_status rdma40g_alloc_stag(rdma40g_device* device, rdma40g_alloc_stag_info* info,
                                                std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_mr_reg_non_shared(rdma40g_device* device, rdma40g_mr_reg_non_shared_info* info,
                                                       std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_mr_reg_shared(rdma40g_device* device, rdma40g_mr_reg_shared_info* info,
                                                   std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_dealloc_stag(rdma40g_device* device, rdma40g_dealloc_stag_info* info,
                                                  std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_query_stag(rdma40g_device* device, std::uint64_t scratch, std::uint32_t stag_index,
                                                std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_mw_alloc(rdma40g_device* device, std::uint64_t scratch, std::uint32_t stag_index,
                                              std::uint16_t pd_id, std::uint8_t post);
