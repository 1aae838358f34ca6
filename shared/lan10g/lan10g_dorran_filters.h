// The dorran generation's pool (VMDq) bits of its receive-address entries
// and its VLAN filter table with the pool index of each VLAN.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// The pool of a receive-address entry: bits 18-21 of its high word.
constexpr std::uint32_t LAN10G_RAH_VIND_MASK = 0x003C0000;
constexpr std::uint32_t LAN10G_RAH_VIND_SHIFT = 18;
// The pools a 4-bit pool field holds.
constexpr std::uint32_t LAN10G_DORRAN_MAX_POOL = 15;
// The pool index table: four banks of 128 words, each word a 4-bit field
// for eight VLANs.
constexpr std::uint32_t LAN10G_VFTAVIND(std::uint32_t bank, std::uint32_t word) {
  return 0x0A200 + 512 * bank + 4 * word;
}
constexpr std::uint32_t LAN10G_VFTAVIND_BANKS = 4;

// An index of no entry: LAN10G_ERR_INVALID_ARGUMENT; so is a pool above 15,
// which the field cannot hold. Nothing is written then.
[[nodiscard]] std::int32_t lan10g_set_vmdq_dorran(lan10g_hw* hw, std::uint32_t index, std::uint32_t pool);
[[nodiscard]] std::int32_t lan10g_clear_vmdq_dorran(lan10g_hw* hw, std::uint32_t index, std::uint32_t pool);
// A VLAN above 4095: LAN10G_ERR_PARAM; a pool above 15:
// LAN10G_ERR_INVALID_ARGUMENT; nothing written either way.
[[nodiscard]] std::int32_t lan10g_set_vfta_dorran(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool vlan_on);
[[nodiscard]] std::int32_t lan10g_clear_vfta_dorran(lan10g_hw* hw);
