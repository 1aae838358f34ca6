// The PHY families' register schemes over MDI control: m88, the quarn page
// select, the grunde pages with their wake-up page, the dresk pages with the
// wake-up page and the debug window, and the wimbrel page select.
#include "lan1g_defines.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_lock.h"

namespace {

constexpr std::uint32_t kRegisterMask = 0x1F;
constexpr std::uint32_t kMaxDirectRegister = 15;   // above it a register needs its page selected
constexpr std::uint32_t kPageMask = 0xFFFF;        // bits 5-20 of a paged offset
constexpr std::uint32_t kUpperRegisterShift = 21;  // wake-up register numbers above 31 sit here

constexpr std::uint32_t kQuarnPageSelect = 31;
constexpr std::uint32_t kGrundePageSelect = 22;  // PHY address 2, and the grunde2 PHY
constexpr std::uint32_t kGrundeLowerPageAddress = 2;
constexpr std::uint32_t kGrundeUpperPageAddress = 1;
constexpr std::uint32_t kGrundeUpperPagesFrom = 768;
constexpr std::uint32_t kGrundePortControlRegister = 25;  // page 0 register 25 sits at address 1 too

constexpr std::uint32_t kWakeupControl = 17;  // on page 769
constexpr std::uint16_t kWakeupEnable = 0x0004;
constexpr std::uint16_t kWakeupHostAndManageability = 0x0030;  // wake-up bits the window must not fire
constexpr std::uint32_t kWakeupAddressOpcode = 17;             // on page 800
constexpr std::uint32_t kWakeupData = 18;

constexpr std::uint32_t kDreskPageZeroAlias = 768;
constexpr std::uint32_t kDebugAddress = 16;
constexpr std::uint32_t kDebugAddressKestow = 29;
constexpr std::uint32_t kDebugOffsetMask = 0x3F;
constexpr std::uint32_t kDebugPhyAddress = 2;
// Powering the kestow PHY down (control bit 11) needs a debug register set first.
constexpr std::uint16_t kPowerDown = 0x0800;
constexpr std::uint32_t kKestowPowerDownDebugRegister = 67;
constexpr std::uint16_t kKestowPowerDownDebugValue = 0x7EFF;

constexpr std::uint32_t kWimbrelPageSelect = 22;
constexpr std::uint32_t kWimbrelPageShift = 16;
constexpr std::uint32_t kWimbrelRegisterMask = 0xFFFF;

[[nodiscard]] std::int32_t Mdic(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data, bool read) {
  return read ? lan1g_read_phy_reg_mdic(hw, reg, data) : lan1g_write_phy_reg_mdic(hw, reg, *data);
}

std::uint32_t PageOf(std::uint32_t offset) { return (offset >> LAN1G_PHY_PAGE_SHIFT) & kPageMask; }
// The register of a dresk or wake-up offset: its low five bits and the bits
// above the page.
std::uint32_t RegisterOf(std::uint32_t offset) {
  return ((offset >> kUpperRegisterShift) << LAN1G_PHY_PAGE_SHIFT) | (offset & kRegisterMask);
}

// ---- m88 and quarn ------------------------------------------------------------------------
[[nodiscard]] std::int32_t M88Access(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read) {
  return lan1g_under_phy_lock(hw, false, lan1g_no_phy_lock::answer_success,
                              [&] { return Mdic(hw, offset & kRegisterMask, data, read); });
}

[[nodiscard]] std::int32_t QuarnAccess(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read,
                                       bool locked) {
  return lan1g_under_phy_lock(hw, locked, lan1g_no_phy_lock::answer_success, [&] {
    if (offset > kMaxDirectRegister) {
      const std::int32_t status = lan1g_write_phy_reg_mdic(hw, kQuarnPageSelect, static_cast<std::uint16_t>(offset));
      if (status != LAN1G_SUCCESS) return status;
    }
    return Mdic(hw, offset & kRegisterMask, data, read);
  });
}

// ---- grunde ------------------------------------------------------------------------------
[[nodiscard]] std::int32_t GrundeAccess(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read,
                                        bool second_generation) {
  return lan1g_under_phy_lock(hw, false, lan1g_no_phy_lock::access_anyway, [&] {
    const std::uint32_t page = PageOf(offset);
    if (page == LAN1G_PHY_WAKEUP_PAGE) return lan1g_access_phy_wakeup_reg_grunde(hw, offset, data, read, false);
    const std::uint32_t reg = offset & kRegisterMask;
    hw->phy.addr = second_generation ? kGrundeUpperPageAddress : lan1g_phy_address_for_page_grunde(page, reg);
    if (offset > kMaxDirectRegister) {
      const bool upper = hw->phy.addr == kGrundeUpperPageAddress && !second_generation;
      const std::uint32_t select = upper ? kQuarnPageSelect : kGrundePageSelect;
      const std::uint32_t value = upper ? page << LAN1G_PHY_PAGE_SHIFT : page;
      const std::int32_t status = lan1g_write_phy_reg_mdic(hw, select, static_cast<std::uint16_t>(value));
      if (status != LAN1G_SUCCESS) return status;
    }
    return Mdic(hw, reg, data, read);
  });
}

// ---- dresk -------------------------------------------------------------------------------
[[nodiscard]] std::int32_t DreskAccess(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read, bool locked,
                                       bool page_set, const char* function) {
  std::uint32_t page = PageOf(offset);
  const std::uint32_t reg = RegisterOf(offset);
  hw->phy.addr = lan1g_phy_address_for_page_dresk(page);
  return lan1g_under_phy_lock(hw, locked, lan1g_no_phy_lock::access_anyway, [&] {
    if (page == LAN1G_PHY_WAKEUP_PAGE) return lan1g_access_phy_wakeup_reg_grunde(hw, offset, data, read, page_set);
    if (page > 0 && page < kDreskPageZeroAlias) return lan1g_access_phy_debug_regs_dresk(hw, offset, data, read);
    if (!page_set) {
      if (page == kDreskPageZeroAlias) page = 0;
      if (!read && hw->phy.type == lan1g_phy_kestow && hw->phy.revision != 0 && hw->phy.addr == kDebugPhyAddress &&
          (reg & kRegisterMask) == 0 && (*data & kPowerDown) != 0) {
        std::uint16_t value = kKestowPowerDownDebugValue;
        const std::int32_t status = lan1g_access_phy_debug_regs_dresk(hw, kKestowPowerDownDebugRegister, &value, false);
        if (status != LAN1G_SUCCESS) return status;
      }
      if (reg > kMaxDirectRegister) {
        const std::uint32_t addr = hw->phy.addr;
        const std::int32_t status = lan1g_set_page_quarn(hw, static_cast<std::uint16_t>(page << LAN1G_PHY_PAGE_SHIFT));
        hw->phy.addr = addr;
        if (status != LAN1G_SUCCESS) return status;
      }
    }
    HwlDebugPrint(LAN1G_TRACE_DIAG,
                  read ? "%s: reading PHY page %d (or 0x%x shifted) reg 0x%x\n"
                       : "%s: writing PHY page %d (or 0x%x shifted) reg 0x%x\n",
                  function, page, page << LAN1G_PHY_PAGE_SHIFT, reg);
    return Mdic(hw, reg & kRegisterMask, data, read);
  });
}

// ---- wimbrel -----------------------------------------------------------------------------
[[nodiscard]] std::int32_t WimbrelAccess(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read) {
  return lan1g_under_phy_lock(hw, false, lan1g_no_phy_lock::access_anyway, [&] {
    const std::int32_t status =
        lan1g_write_phy_reg_mdic(hw, kWimbrelPageSelect, static_cast<std::uint16_t>(offset >> kWimbrelPageShift));
    if (status != LAN1G_SUCCESS) return status;
    return Mdic(hw, offset & kWimbrelRegisterMask, data, read);
  });
}

}  // namespace

std::int32_t lan1g_read_phy_reg_m88(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return M88Access(hw, offset, data, true);
}
std::int32_t lan1g_write_phy_reg_m88(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return M88Access(hw, offset, &data, false);
}

std::int32_t lan1g_set_page_quarn(lan1g_hw* hw, std::uint16_t page) {
  LAN1G_DIAG("%s: Setting page 0x%x\n", page);
  hw->phy.addr = 1;
  return lan1g_write_phy_reg_mdic(hw, kQuarnPageSelect, page);
}

std::int32_t lan1g_read_phy_reg_quarn(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return QuarnAccess(hw, offset, data, true, false);
}
std::int32_t lan1g_read_phy_reg_quarn_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return QuarnAccess(hw, offset, data, true, true);
}
std::int32_t lan1g_write_phy_reg_quarn(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return QuarnAccess(hw, offset, &data, false, false);
}
std::int32_t lan1g_write_phy_reg_quarn_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return QuarnAccess(hw, offset, &data, false, true);
}

std::int32_t lan1g_read_phy_reg_grunde(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return GrundeAccess(hw, offset, data, true, false);
}
std::int32_t lan1g_write_phy_reg_grunde(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return GrundeAccess(hw, offset, &data, false, false);
}
std::int32_t lan1g_read_phy_reg_grunde2(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return GrundeAccess(hw, offset, data, true, true);
}
std::int32_t lan1g_write_phy_reg_grunde2(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return GrundeAccess(hw, offset, &data, false, true);
}

std::uint32_t lan1g_phy_address_for_page_grunde(std::uint32_t page, std::uint32_t reg) {
  const bool upper =
      page >= kGrundeUpperPagesFrom || (page == 0 && reg == kGrundePortControlRegister) || reg == kQuarnPageSelect;
  return upper ? kGrundeUpperPageAddress : kGrundeLowerPageAddress;
}

std::int32_t lan1g_enable_phy_wakeup_reg_access_grunde(lan1g_hw* hw, std::uint16_t* phy_reg) {
  if (phy_reg == nullptr) return LAN1G_ERR_PARAM;
  hw->phy.addr = 1;
  std::int32_t status = lan1g_set_page_quarn(hw, LAN1G_PHY_PORT_CONTROL_PAGE << LAN1G_PHY_PAGE_SHIFT);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not set Port Control page\n");
    return status;
  }
  status = lan1g_read_phy_reg_mdic(hw, kWakeupControl, phy_reg);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not read PHY register %d.%d\n", LAN1G_PHY_PORT_CONTROL_PAGE, kWakeupControl);
    return status;
  }
  const std::uint16_t control = static_cast<std::uint16_t>((*phy_reg & ~kWakeupHostAndManageability) | kWakeupEnable);
  status = lan1g_write_phy_reg_mdic(hw, kWakeupControl, control);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not write PHY register %d.%d\n", LAN1G_PHY_PORT_CONTROL_PAGE, kWakeupControl);
    return status;
  }
  return lan1g_set_page_quarn(hw, LAN1G_PHY_WAKEUP_PAGE << LAN1G_PHY_PAGE_SHIFT);
}

std::int32_t lan1g_disable_phy_wakeup_reg_access_grunde(lan1g_hw* hw, std::uint16_t* phy_reg) {
  if (phy_reg == nullptr) return LAN1G_ERR_PARAM;
  std::int32_t status = lan1g_set_page_quarn(hw, LAN1G_PHY_PORT_CONTROL_PAGE << LAN1G_PHY_PAGE_SHIFT);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not set Port Control page\n");
    return status;
  }
  status = lan1g_write_phy_reg_mdic(hw, kWakeupControl, *phy_reg);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not restore PHY register %d.%d\n", LAN1G_PHY_PORT_CONTROL_PAGE, kWakeupControl);
  }
  return status;
}

std::int32_t lan1g_access_phy_wakeup_reg_grunde(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read,
                                                bool page_set) {
  const std::uint32_t page = PageOf(offset);
  const std::uint32_t reg = RegisterOf(offset);
  if (hw->mac.type == lan1g_strelllan && !(lan1g_read_reg(hw, LAN1G_PHY_CTRL) & LAN1G_PHY_CTRL_GBE_DISABLE)) {
    LAN1G_DIAG("%s: Attempting to access page %d while gig enabled.\n", page);
  }
  std::uint16_t saved = 0;
  std::int32_t status = LAN1G_SUCCESS;
  if (!page_set) {
    status = lan1g_enable_phy_wakeup_reg_access_grunde(hw, &saved);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Could not enable PHY wakeup reg access\n");
      return status;
    }
  }
  LAN1G_DIAG("%s: Accessing PHY page %d reg 0x%x\n", page, reg);
  status = lan1g_write_phy_reg_mdic(hw, kWakeupAddressOpcode, static_cast<std::uint16_t>(reg));
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not write address opcode to page %d\n", page);
  } else {
    status = Mdic(hw, kWakeupData, data, read);
    if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: Could not access PHY reg %d.%d\n", page, reg);
  }
  // The port control register is put back after a failed access too: left
  // as the window set it, the PHY keeps its wake-up bits cleared.
  if (!page_set) {
    const std::int32_t restored = lan1g_disable_phy_wakeup_reg_access_grunde(hw, &saved);
    if (status == LAN1G_SUCCESS) status = restored;
  }
  return status;
}

std::int32_t lan1g_read_phy_reg_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return DreskAccess(hw, offset, data, true, false, false, __func__);
}
std::int32_t lan1g_read_phy_reg_dresk_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return DreskAccess(hw, offset, data, true, true, false, __func__);
}
std::int32_t lan1g_read_phy_reg_page_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return DreskAccess(hw, offset, data, true, true, true, __func__);
}
std::int32_t lan1g_write_phy_reg_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return DreskAccess(hw, offset, &data, false, false, false, __func__);
}
std::int32_t lan1g_write_phy_reg_dresk_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return DreskAccess(hw, offset, &data, false, true, false, __func__);
}
std::int32_t lan1g_write_phy_reg_page_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return DreskAccess(hw, offset, &data, false, true, true, __func__);
}

std::uint32_t lan1g_phy_address_for_page_dresk(std::uint32_t page) {
  return page < kDreskPageZeroAlias ? kDebugPhyAddress : 1;
}

std::int32_t lan1g_access_phy_debug_regs_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read) {
  hw->phy.addr = kDebugPhyAddress;
  const std::uint32_t address_port = hw->phy.type == lan1g_phy_kestow ? kDebugAddressKestow : kDebugAddress;
  std::int32_t status =
      lan1g_write_phy_reg_mdic(hw, address_port, static_cast<std::uint16_t>(offset & kDebugOffsetMask));
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not write the Address Offset port register\n");
    return status;
  }
  status = Mdic(hw, address_port + 1, data, read);
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: Could not access the Data port register\n");
  return status;
}

std::int32_t lan1g_read_phy_reg_wimbrel(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return WimbrelAccess(hw, offset, data, true);
}
std::int32_t lan1g_write_phy_reg_wimbrel(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return WimbrelAccess(hw, offset, &data, false);
}
