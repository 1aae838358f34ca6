// What the PF and the VF share: the bus query and the MSI-X count.
#include <cstddef>

#include "lansw_osdep.h"

std::int32_t lansw_init_ops_generic(lansw_hw* hw) {
  hw->mac.get_bus_info = lansw_get_bus_info_generic;
  return 0;
}

namespace {

// A field's value for each code it may hold; a code not listed gives 0.
struct lansw_field_code {
  std::uint16_t bits;
  std::uint32_t value;
};
constexpr lansw_field_code kLinkWidths[] = {{0x10, 1}, {0x20, 2}, {0x40, 4}, {0x80, 8}};           // bits 4-9
constexpr lansw_field_code kLinkSpeeds[] = {{1, 2500}, {2, 5000}, {3, 8000}};                      // bits 0-3
constexpr lansw_field_code kPayloads[] = {{0x00, 1}, {0x20, 2}, {0x40, 3}, {0x60, 4}, {0x80, 5}};  // bits 5-7

template <std::size_t N>
std::uint32_t lansw_field_value(const lansw_field_code (&codes)[N], std::uint16_t bits) {
  for (const lansw_field_code& code : codes) {
    if (code.bits == bits) return code.value;
  }
  return 0;
}

}  // namespace

void lansw_decode_bus_info(lansw_hw* hw, std::uint16_t link_status, std::uint16_t device_control) {
  hw->bus_width = lansw_field_value(kLinkWidths, link_status & 0x3F0);
  hw->bus_speed = lansw_field_value(kLinkSpeeds, link_status & 0xF);
  hw->payload_code = lansw_field_value(kPayloads, device_control & 0xE0);
}

std::int32_t lansw_get_bus_info_generic(lansw_hw* hw) {
  const std::uint16_t link_status = lansw_read_pci_cfg_word(hw, LANSW_PCI_LINK_STATUS);
  const std::uint16_t device_control = lansw_read_pci_cfg_word(hw, LANSW_PCI_DEVICE_CONTROL);
  lansw_decode_bus_info(hw, link_status, device_control);
  return 0;
}

std::uint16_t lansw_get_pcie_msix_count_generic(lansw_hw*) { return 1; }
