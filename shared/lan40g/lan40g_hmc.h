// The host memory cache's backing store (segments and page descriptors, as
// the hardware's registers describe them), its objects' creation, deletion
// and addresses, and the packing of host records into the bits of a
// context. The LAN area and its queue contexts are lan40g_lan_hmc.h's; the
// RDMA engine builds its own objects on the same routines.
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

// Segment-descriptor registers: the PF's, and another function's at + 4 × its
// id.
constexpr std::uint32_t LAN40G_PFHMC_SDDATAHIGH = 0xC0200;
constexpr std::uint32_t LAN40G_PFHMC_SDDATALOW = 0xC0100;
constexpr std::uint32_t LAN40G_PFHMC_SDCMD = 0xC0000;
constexpr std::uint32_t LAN40G_PFHMC_PDINV = 0xC0300;
constexpr std::uint32_t LAN40G_GLHMC_VFSDDATAHIGH = 0xC81C0;
constexpr std::uint32_t LAN40G_GLHMC_VFSDDATALOW = 0xC80C0;
constexpr std::uint32_t LAN40G_GLHMC_VFSDCMD = 0xC7FC0;
constexpr std::uint32_t LAN40G_GLHMC_VFPDINV = 0xC82C0;
constexpr std::uint32_t LAN40G_HMC_SD_WRITE = 0x80000000;  // SD command: write the entry
constexpr std::uint32_t LAN40G_HMC_SD_BP_COUNT = 0x800;    // SD data low: 512 backing pages
constexpr std::uint32_t LAN40G_HMC_SD_DIRECT = 0x2;        // SD data low: a direct segment
constexpr std::uint32_t LAN40G_HMC_SD_VALID = 0x1;         // SD data low and a hardware PD

// A creation: `count` objects of `rsrc_type` from `start_idx`, in segments
// of `entry_type` (direct ones of `direct_mode_sz` bytes, 0: 2 MB).
struct lan40g_hmc_lan_create_info {
  lan40g_hmc_info* hmc_info;
  std::uint32_t rsrc_type;
  std::uint32_t start_idx;
  std::uint32_t count;
  std::uint32_t entry_type;
  std::uint64_t direct_mode_sz;
};

struct lan40g_hmc_lan_delete_info {
  lan40g_hmc_info* hmc_info;
  std::uint32_t rsrc_type;
  std::uint32_t start_idx;
  std::uint32_t count;
};

// One field of a context: where it is in the host record (bytes, 1/2/4/8),
// its width in bits and its lowest bit in the hardware context. A table
// ends at the first row of width 0.
struct lan40g_ctx_field {
  std::uint16_t offset;
  std::uint16_t size_of;
  std::uint16_t width;
  std::uint16_t lsb;
};

[[nodiscard]] std::int32_t lan40g_add_sd_table_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t sd_index,
                                                     std::uint32_t type, std::uint64_t direct_mode_sz);
[[nodiscard]] std::int32_t lan40g_add_pd_table_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t pd_index);
[[nodiscard]] std::int32_t lan40g_remove_pd_bp(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx, bool is_pf);
[[nodiscard]] std::int32_t lan40g_invalidate_direct_sd(lan40g_hmc_info* hmc_info, std::uint32_t idx);
[[nodiscard]] std::int32_t lan40g_clear_direct_sd_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx,
                                                        bool is_pf);
[[nodiscard]] std::int32_t lan40g_invalidate_paged_sd(lan40g_hmc_info* hmc_info, std::uint32_t idx);
[[nodiscard]] std::int32_t lan40g_clear_paged_sd_entry(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx,
                                                       bool is_pf);
// Writes segment `idx`'s registers (the PF's set, or the cache's function's):
// data high and low from `address` | `low_flags`, then the command.
void lan40g_write_sd_registers(lan40g_hw* hw, const lan40g_hmc_info* hmc_info, bool is_pf, std::uint32_t idx,
                               std::uint64_t address, std::uint32_t low_flags);
[[nodiscard]] std::int32_t lan40g_remove_paged_sd(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx);
[[nodiscard]] std::int32_t lan40g_remove_direct_sd(lan40g_hw* hw, lan40g_hmc_info* hmc_info, std::uint32_t idx);

[[nodiscard]] std::int32_t lan40g_create_lan_hmc_object(lan40g_hw* hw, lan40g_hmc_lan_create_info* info);
[[nodiscard]] std::int32_t lan40g_delete_lan_hmc_object(lan40g_hw* hw, lan40g_hmc_lan_delete_info* info);

// The host address (a device-visible address) of object `idx` of `rsrc_type`.
[[nodiscard]] std::int32_t lan40g_hmc_get_object_va(lan40g_hmc_info* hmc_info, HWL_DEVICE_ADDRESS* object_base,
                                                    std::uint32_t rsrc_type, std::uint32_t idx);

// Packing into and out of a context in device-visible memory (an address
// as lan40g_copy_memory takes it); clearing zeroes `size` bytes there.
[[nodiscard]] std::int32_t lan40g_set_hmc_context(HWL_DEVICE_ADDRESS context, const lan40g_ctx_field* table,
                                                  const void* host);
[[nodiscard]] std::int32_t lan40g_get_hmc_context(HWL_DEVICE_ADDRESS context, const lan40g_ctx_field* table,
                                                  void* host);
[[nodiscard]] std::int32_t lan40g_clear_hmc_context(HWL_DEVICE_ADDRESS context, std::uint32_t size);
