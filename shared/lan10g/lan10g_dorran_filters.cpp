#include "lan10g_dorran_filters.h"

#include "lan10g_common.h"
#include "lan10g_osdep.h"

namespace {

// Whether the entry exists; its line when not.
bool EntryExists(lan10g_hw* hw, std::uint32_t index, const char* function) {
  if (index < hw->mac.rar_count) return true;
  HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: RAR index %d is out of range.\n", function, static_cast<int>(index));
  return false;
}

}  // namespace

std::int32_t lan10g_set_vmdq_dorran(lan10g_hw* hw, std::uint32_t index, std::uint32_t pool) {
  LAN10G_TRACE_ENTER();
  if (!EntryExists(hw, index, __func__)) return LAN10G_ERR_INVALID_ARGUMENT;
  // A larger pool would land in another pool's place.
  if (pool > LAN10G_DORRAN_MAX_POOL) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t rah = lan10g_read_reg(hw, LAN10G_RAH(index)) & ~LAN10G_RAH_VIND_MASK;
  lan10g_write_reg(hw, LAN10G_RAH(index), rah | pool << LAN10G_RAH_VIND_SHIFT);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_clear_vmdq_dorran(lan10g_hw* hw, std::uint32_t index, std::uint32_t) {
  if (!EntryExists(hw, index, __func__)) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t rah = lan10g_read_reg(hw, LAN10G_RAH(index));
  if ((rah & LAN10G_RAH_VIND_MASK) != 0) lan10g_write_reg(hw, LAN10G_RAH(index), rah & ~LAN10G_RAH_VIND_MASK);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_set_vfta_dorran(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool vlan_on) {
  LAN10G_TRACE_ENTER();
  if (vlan > LAN10G_MAX_VLAN) return LAN10G_ERR_PARAM;
  // A larger pool would spill into the next VLAN's field.
  if (pool > LAN10G_DORRAN_MAX_POOL) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t word = (vlan >> 5) & 0x7F;
  const std::uint32_t bank = (vlan >> 3) & 0x3;
  const std::uint32_t shift = 4 * (vlan & 0x7);
  const std::uint32_t pools = lan10g_read_reg(hw, LAN10G_VFTAVIND(bank, word)) & ~(0xFu << shift);
  lan10g_write_reg(hw, LAN10G_VFTAVIND(bank, word), pools | pool << shift);

  const std::uint32_t bit = 1u << (vlan & 0x1F);
  std::uint32_t vfta = lan10g_read_reg(hw, LAN10G_VFTA(word));
  vfta = vlan_on ? vfta | bit : vfta & ~bit;
  lan10g_write_reg(hw, LAN10G_VFTA(word), vfta);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_clear_vfta_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (std::uint32_t w = 0; w < hw->mac.vlan_table_size; ++w) lan10g_write_reg(hw, LAN10G_VFTA(w), 0);
  for (std::uint32_t bank = 0; bank < LAN10G_VFTAVIND_BANKS; ++bank) {
    for (std::uint32_t w = 0; w < hw->mac.vlan_table_size; ++w) lan10g_write_reg(hw, LAN10G_VFTAVIND(bank, w), 0);
  }
  return LAN10G_SUCCESS;
}
