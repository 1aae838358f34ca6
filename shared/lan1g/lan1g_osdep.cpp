#include "lan1g_osdep.h"

#include "hwl_pci.h"
#include "hwl_status.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kIoFailedRead = 0xFFFFFFFF;

bool CanReachConfig(const lan1g_hw* hw) {
  return hw != nullptr && HwlIsAdapterHandleValid(hw->back, __FILE__, __LINE__);
}

[[nodiscard]] HWL_STATUS WritePciCommand(lan1g_hw* hw, bool mwi) {
  std::uint32_t flags = 0;
  if (!CanReachConfig(hw) || HwlGetInitFlags(hw->back, &flags) != HWL_SUCCESS) return 0;
  if ((flags & HWL_INIT_PCI_COMMAND) == 0) return 0;
  const std::uint16_t saved = hw->bus.pci_cmd_word;
  const std::uint16_t command =
      mwi ? static_cast<std::uint16_t>(saved | LAN1G_PCI_COMMAND_MWI)
          : static_cast<std::uint16_t>(saved & ~LAN1G_PCI_COMMAND_MWI);
  return HwlWritePciConfig16(&hw->back->Location, LAN1G_PCI_COMMAND, command);
}

}  // namespace

// ---- MAC registers ------------------------------------------------------------------
std::uint32_t lan1g_register_offset(const lan1g_hw* hw, std::uint32_t reg) {
  return hw->mac.type < lan1g_plimsby ? lan1g_translate_register_kelbin(reg) : reg;
}

std::uint32_t lan1g_read_reg(lan1g_hw* hw, std::uint32_t reg) {
  return HwlReadRegister32(hw->back, lan1g_register_offset(hw, reg));
}

void lan1g_write_reg(lan1g_hw* hw, std::uint32_t reg, std::uint32_t value) {
  // Register writes are not checked by the shared code.
  (void)HwlWriteMacRegister32(hw->back, lan1g_register_offset(hw, reg), value);
}

std::uint32_t lan1g_read_reg_array(lan1g_hw* hw, std::uint32_t reg, std::uint32_t index) {
  return HwlReadRegister32(hw->back, lan1g_register_offset(hw, reg) + (index << 2));
}

void lan1g_write_reg_array(lan1g_hw* hw, std::uint32_t reg, std::uint32_t index, std::uint32_t value) {
  (void)HwlWriteMacRegister32(hw->back, lan1g_register_offset(hw, reg) + (index << 2), value);
}

void lan1g_write_flush(lan1g_hw* hw) { lan1g_read_reg(hw, LAN1G_STATUS); }

std::uint8_t lan1g_read_window8(lan1g_hw* hw, std::uint32_t offset) { return HwlReadMmio8(hw->hw_addr + offset); }

void lan1g_write_window8(lan1g_hw* hw, std::uint32_t offset, std::uint8_t value) {
  // Like register writes, a byte store is not checked.
  (void)HwlWriteMmio8(hw->hw_addr + offset, value);
}

// ---- I/O ports --------------------------------------------------------------------------
// Through the module's port pair, so the module's checks hold on this road
// too. A context without a pair has no port window: the answers of a module
// whose adapter has none.
std::uint32_t lan1g_read_reg_io(lan1g_hw* hw, std::uint32_t offset) {
  if (hw == nullptr || hw->io.read == nullptr) return kIoFailedRead;
  std::uint32_t value = 0;
  if (hw->io.read(hw->back, offset, &value) != HWL_SUCCESS) return kIoFailedRead;
  return value;
}

HWL_STATUS lan1g_write_reg_io(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value) {
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (hw->io.write == nullptr) return HwlStatus(kHwlIoFailure);
  return hw->io.write(hw->back, offset, value);
}

std::uint8_t lan1g_io_write(lan1g_hw*, std::uint32_t port, std::uint32_t value) {
  return HwlWritePort32(port, value);
}

std::uint32_t lan1g_io_read(lan1g_hw*, std::uint32_t port) { return HwlReadPort32(port); }

// ---- PCI configuration ----------------------------------------------------------------
void lan1g_read_pci_cfg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* value) {
  // A word must lie wholly inside the header; past it the dword index is out
  // of range and the read would hand back whatever the failed call left.
  if (value == nullptr || reg > LAN1G_PCI_HEADER_BYTES - 2 || !CanReachConfig(hw)) return;
  const bool low = reg % 4 == 0;
  std::uint32_t dword = 0;
  if (HwlReadPciConfig32Masked(&hw->back->Location, reg / 4, low ? HWL_PCI_MASK_LOW_WORD : HWL_PCI_MASK_HIGH_WORD,
                               &dword) != HWL_SUCCESS) {
    return;
  }
  *value = static_cast<std::uint16_t>(low ? dword : dword >> 16);
}

HWL_STATUS lan1g_write_pci_cfg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* value) {
  if (value == nullptr || !CanReachConfig(hw)) return HWL_INVALID_PARAMETER;
  return HwlWritePciConfig16(&hw->back->Location, reg, *value);
}

std::int32_t lan1g_read_pcie_capability(lan1g_hw*, std::uint32_t, std::uint16_t*) { return 1; }

HWL_STATUS lan1g_pci_set_mwi(lan1g_hw* hw) { return WritePciCommand(hw, true); }

HWL_STATUS lan1g_pci_clear_mwi(lan1g_hw* hw) { return WritePciCommand(hw, false); }

// ---- flash register window --------------------------------------------------------------
std::uint32_t lan1g_read_flash_reg32(HwlAdapter*, HWL_DEVICE_ADDRESS base, std::uint32_t offset) {
  return HwlReadMmio32(base + offset);
}

std::uint16_t lan1g_read_flash_reg16(HwlAdapter*, HWL_DEVICE_ADDRESS base, std::uint32_t offset) {
  return HwlReadMmio16(base + offset);
}

std::uint8_t lan1g_read_flash_reg8(HwlAdapter*, HWL_DEVICE_ADDRESS base, std::uint32_t offset) {
  return HwlReadMmio8(base + offset);
}

std::uint8_t lan1g_write_flash_reg32(HwlAdapter*, HWL_DEVICE_ADDRESS base, std::uint32_t offset,
                                     std::uint32_t value) {
  return HwlWriteMmio32(base + offset, value);
}

std::uint8_t lan1g_write_flash_reg16(HwlAdapter*, HWL_DEVICE_ADDRESS base, std::uint32_t offset,
                                     std::uint16_t value) {
  return HwlWriteMmio16(base + offset, value);
}

std::uint8_t lan1g_write_flash_reg8(HwlAdapter*, HWL_DEVICE_ADDRESS base, std::uint32_t offset,
                                    std::uint8_t value) {
  return HwlWriteMmio8(base + offset, value);
}

// ---- software flag ------------------------------------------------------------------------
std::int32_t lan1g_acquire_swflag_baltreelan_jx(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->chip_spec.baltreelan.swflag_owned = false;

  std::uint32_t extcnf = 0;
  bool free = false;
  for (std::uint32_t reads = 0; reads < lan1g_polls.swflag_free_jx && !free; ++reads) {
    extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
    free = (extcnf & LAN1G_EXTCNF_CTRL_SWFLAG) == 0;
    if (!free) lan1g_msec_delay(1);
  }
  if (!free) {
    LAN1G_DIAG("%s: SW/FW/HW has locked the resource for too long, ignoring. Flag is set, leaving it set.\n");
    return LAN1G_SUCCESS;
  }

  lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, extcnf | LAN1G_EXTCNF_CTRL_SWFLAG);
  for (std::uint32_t reads = 0; reads < lan1g_polls.swflag_set_jx; ++reads) {
    if ((lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL) & LAN1G_EXTCNF_CTRL_SWFLAG) != 0) {
      hw->chip_spec.baltreelan.swflag_owned = true;
      return LAN1G_SUCCESS;
    }
    lan1g_msec_delay(1);
  }
  LAN1G_DIAG("%s: Failed to acquire the semaphore. Ignoring anyway\n");
  return LAN1G_SUCCESS;
}

void lan1g_release_swflag_baltreelan_jx(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // A flag the acquire did not take belongs to firmware (or to nobody): it
  // is not ours to clear.
  if (!hw->chip_spec.baltreelan.swflag_owned) return;
  hw->chip_spec.baltreelan.swflag_owned = false;
  const std::uint32_t extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
  lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, extcnf & ~LAN1G_EXTCNF_CTRL_SWFLAG);
}
