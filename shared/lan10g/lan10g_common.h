// The MAC operations every 10-gigabit generation shares.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// PCI configuration words of the MSI-X message control: the first
// generation's and the later ones'.
constexpr std::uint32_t LAN10G_PCI_MSIX_CONTROL_DORRAN = 0x62;
constexpr std::uint32_t LAN10G_PCI_MSIX_CONTROL = 0x72;
// Firmware status; bits 1-3 not all zero: manageability firmware present.
constexpr std::uint32_t LAN10G_FWSM = 0x10148;
constexpr std::uint32_t LAN10G_FWSM_MODE_MASK = 0x0E;

// The MSI-X vectors the function offers, cut to its generation's maximum;
// 1, without reading, for the virtual functions.
std::uint16_t lan10g_get_pcie_msix_count_generic(lan10g_hw* hw);

// What a generation's filler sets besides its slots.
struct lan10g_mac_sizes {
  std::uint32_t rar_count;
  std::uint32_t rx_buffer_kb;
  std::uint32_t tx_queue_count;
  std::uint32_t rx_queue_count;
};
// The sizes, the 128-register multicast and VLAN tables and the MSI-X count.
void lan10g_set_mac_sizes(lan10g_hw* hw, const lan10g_mac_sizes& sizes);
// Whether manageability firmware runs, from the firmware status register.
void lan10g_read_fw_mng_present(lan10g_hw* hw);
