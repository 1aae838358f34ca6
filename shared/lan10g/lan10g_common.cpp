#include "lan10g_common.h"

#include <algorithm>

#include "lan10g_osdep.h"

namespace {

constexpr std::uint16_t kMsixTableSizeMask = 0x7FF;

struct MsixSource {
  lan10g_mac_type type;
  std::uint32_t control_word;
  std::uint16_t max_vectors;
};

constexpr MsixSource kMsixSources[] = {
    {.type = lan10g_mac_dorran, .control_word = LAN10G_PCI_MSIX_CONTROL_DORRAN, .max_vectors = 19},
    {.type = lan10g_mac_velnik, .control_word = LAN10G_PCI_MSIX_CONTROL, .max_vectors = 64},
    {.type = lan10g_mac_tessal, .control_word = LAN10G_PCI_MSIX_CONTROL, .max_vectors = 64},
    {.type = lan10g_mac_orvik, .control_word = LAN10G_PCI_MSIX_CONTROL, .max_vectors = 64},
};

}  // namespace

std::uint16_t lan10g_get_pcie_msix_count_generic(lan10g_hw* hw) {
  for (const MsixSource& source : kMsixSources) {
    if (source.type != hw->mac.type) continue;
    LAN10G_TRACE_ENTER();
    const std::uint16_t word = lan10g_read_pci_cfg_word(hw, source.control_word);
    const std::uint16_t vectors = static_cast<std::uint16_t>((word & kMsixTableSizeMask) + 1);
    return std::min(vectors, source.max_vectors);
  }
  return 1;  // a virtual function has one vector
}

void lan10g_set_mac_sizes(lan10g_hw* hw, const lan10g_mac_sizes& sizes) {
  hw->mac.mc_table_size = LAN10G_MC_TABLE_WORDS;
  hw->mac.vlan_table_size = LAN10G_VLAN_TABLE_WORDS;
  hw->mac.rar_count = sizes.rar_count;
  hw->mac.rx_buffer_kb = sizes.rx_buffer_kb;
  hw->mac.tx_queue_count = sizes.tx_queue_count;
  hw->mac.rx_queue_count = sizes.rx_queue_count;
  hw->mac.msix_vector_count = lan10g_get_pcie_msix_count_generic(hw);
}

void lan10g_read_fw_mng_present(lan10g_hw* hw) {
  hw->mac.fw_mng_present = (lan10g_read_reg(hw, LAN10G_FWSM) & LAN10G_FWSM_MODE_MASK) != 0 ? 1 : 0;
}
