// The velnik flow director: the table's set-up and re-initialisation, the
// signature and perfect-match hashes the hardware computes, the input mask
// and the filter commands. The adapter module calls these directly.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// The hash keys, also written to the hardware, and their common bits.
constexpr std::uint32_t LAN10G_FDIR_BUCKET_KEY = 0x3DAD14E2;
constexpr std::uint32_t LAN10G_FDIR_SIGNATURE_KEY = 0x174D3614;
constexpr std::uint32_t LAN10G_FDIR_COMMON_KEY = LAN10G_FDIR_BUCKET_KEY & LAN10G_FDIR_SIGNATURE_KEY;

constexpr std::uint32_t LAN10G_FDIRCTRL = 0x0EE00;
constexpr std::uint32_t LAN10G_FDIRCTRL_INIT_DONE = 0x00000008;
constexpr std::uint32_t LAN10G_FDIRSIP4M = 0x0EE3C;  // first address mask
constexpr std::uint32_t LAN10G_FDIRDIP4M = 0x0EE40;  // second address mask
constexpr std::uint32_t LAN10G_FDIRTCPM = 0x0EE44;
constexpr std::uint32_t LAN10G_FDIRUDPM = 0x0EE48;
constexpr std::uint32_t LAN10G_FDIRSIPv6 = 0x0EE1C;  // first address
constexpr std::uint32_t LAN10G_FDIRIPDA = 0x0EE18;   // second address
constexpr std::uint32_t LAN10G_FDIRPORT = 0x0EE20;
constexpr std::uint32_t LAN10G_FDIRVLAN = 0x0EE24;
constexpr std::uint32_t LAN10G_FDIRHASH = 0x0EE28;
constexpr std::uint32_t LAN10G_FDIRCMD = 0x0EE2C;
constexpr std::uint32_t LAN10G_FDIRCMD_BUSY = 0x00000003;
constexpr std::uint32_t LAN10G_FDIRCMD_REMOVE = 0x00000002;
constexpr std::uint32_t LAN10G_FDIRCMD_QUERY = 0x00000003;
constexpr std::uint32_t LAN10G_FDIRCMD_FILTER_VALID = 0x00000004;
constexpr std::uint32_t LAN10G_FDIRCMD_CLEARHT = 0x00000100;
constexpr std::uint32_t LAN10G_FDIRFREE = 0x0EE38;
constexpr std::uint32_t LAN10G_FDIRLEN = 0x0EE4C;  // statistics, cleared by reading
constexpr std::uint32_t LAN10G_FDIRUSTAT = 0x0EE50;
constexpr std::uint32_t LAN10G_FDIRFSTAT = 0x0EE54;
constexpr std::uint32_t LAN10G_FDIRMATCH = 0x0EE58;
constexpr std::uint32_t LAN10G_FDIRMISS = 0x0EE5C;
constexpr std::uint32_t LAN10G_FDIRHKEY = 0x0EE68;
constexpr std::uint32_t LAN10G_FDIRSKEY = 0x0EE6C;
constexpr std::uint32_t LAN10G_FDIRM = 0x0EE70;
// What the set-ups OR into the caller's control value.
constexpr std::uint32_t LAN10G_FDIR_SIGNATURE_CONTROL = 0x4A060000;
constexpr std::uint32_t LAN10G_FDIR_PERFECT_CONTROL = 0x4A067F30;
constexpr std::uint32_t LAN10G_FDIR_PBALLOC_MASK = 0x1F;  // the packet-buffer size code
constexpr std::uint32_t LAN10G_FDIR_SIGNATURE_INPUT_MASK = 7;
// The perfect-filter command's base, and its base for the drop queue.
constexpr std::uint32_t LAN10G_FDIRCMD_ADD = 0x8809;
constexpr std::uint32_t LAN10G_FDIRCMD_ADD_DROP = 0x8A09;
constexpr std::uint8_t LAN10G_FDIR_DROP_QUEUE = 127;

// A flow as the hashes and the mask see it: eleven 32-bit words, packed.
// Ports and the VLAN tag are in network byte order.
struct lan10g_fdir_input {
  std::uint8_t vm_pool;
  std::uint8_t flow_type;  // bits 0-1 the layer-4 kind, bit 2 the second IP version
  std::uint16_t vlan_id;
  std::uint32_t ip_a[4];
  std::uint32_t ip_b[4];
  std::uint16_t port_a;
  std::uint16_t port_b;
  std::uint16_t flex_bytes;
  std::uint16_t bucket_hash;  // 13 bits, filled by the hash; 0 in a mask
};
constexpr std::uint32_t LAN10G_FDIR_INPUT_WORDS = 11;
static_assert(sizeof(lan10g_fdir_input) == LAN10G_FDIR_INPUT_WORDS * 4);

[[nodiscard]] std::int32_t lan10g_init_fdir_signature_velnik(lan10g_hw* hw, std::uint32_t control);
[[nodiscard]] std::int32_t lan10g_init_fdir_perfect_velnik(lan10g_hw* hw, std::uint32_t control);
// Keys, control, and a wait for the table; a table that is not ready is only traced.
void lan10g_fdir_enable_velnik(lan10g_hw* hw, std::uint32_t control);
[[nodiscard]] std::int32_t lan10g_reinit_fdir_tables_velnik(lan10g_hw* hw);
// Bits 0-14 the bucket hash, bits 16-30 the signature.
std::uint32_t lan10g_fdir_compute_signature_hash_velnik(std::uint32_t stream, std::uint32_t common);
[[nodiscard]] std::int32_t lan10g_fdir_add_signature_filter_velnik(lan10g_hw* hw, std::uint32_t stream,
                                                                   std::uint32_t common, std::uint8_t queue);
[[nodiscard]] std::int32_t lan10g_fdir_set_input_mask_velnik(lan10g_hw* hw, const lan10g_fdir_input* mask);
// Masks the input in place, then stores its bucket hash in it.
void lan10g_fdir_compute_perfect_bucket_hash_velnik(lan10g_fdir_input* input, const lan10g_fdir_input* mask);
[[nodiscard]] std::int32_t lan10g_fdir_write_perfect_filter_velnik(lan10g_hw* hw, const lan10g_fdir_input* input,
                                                                   std::uint32_t soft_id, std::uint8_t queue);
// The mask's flow type is set for the input's kind before it is programmed.
[[nodiscard]] std::int32_t lan10g_fdir_add_perfect_filter_velnik(lan10g_hw* hw, lan10g_fdir_input* input,
                                                                 lan10g_fdir_input* mask, std::uint32_t soft_id,
                                                                 std::uint8_t queue);
[[nodiscard]] std::int32_t lan10g_fdir_erase_perfect_filter_velnik(lan10g_hw* hw, const lan10g_fdir_input* input,
                                                                   std::uint32_t soft_id);
// Both port masks, byte-swapped, each 16-bit half bit-reversed.
std::uint32_t lan10g_fdir_reverse_port_mask_velnik(const lan10g_fdir_input* mask);
