#include "lan10g_osdep.h"

std::uint32_t lan10g_read_reg(lan10g_hw* hw, std::uint32_t reg) { return HwlReadRegister32(hw->adapter, reg); }

void lan10g_write_reg(lan10g_hw* hw, std::uint32_t reg, std::uint32_t value) {
  // Register writes are not checked by the shared code.
  (void)HwlWriteMacRegister32(hw->adapter, reg, value);
}

void lan10g_write_flush(lan10g_hw* hw) { (void)lan10g_read_reg(hw, LAN10G_STATUS); }

std::uint16_t lan10g_read_pci_cfg_word(lan10g_hw* hw, std::uint32_t offset) {
  return HwlReadAdapterPciConfig16(hw->adapter, offset);
}

void lan10g_write_pci_cfg_word(lan10g_hw* hw, std::uint32_t offset, std::uint16_t value) {
  (void)HwlWriteAdapterPciConfig16(hw->adapter, offset, value);
}
