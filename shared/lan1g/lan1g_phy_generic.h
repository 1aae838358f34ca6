// Generic PHY register paths: the MAC's MDI control register, the I2C command
// register (PHYs and SFP modules behind I2C), the MAC-to-PHY interconnect, the
// mPHY window, and the paged schemes of the PHY families on top of MDI
// control. The read/write routines are what the chip files store in the PHY
// read_reg/write_reg slots (and their locked and page variants).
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// Failures of the hardware paths: a time-out, an error bit or a reply for
// another register is LAN1G_ERR_PHY; an I2C PHY address out of range is
// LAN1G_ERR_CONFIG; a missing saved-value pointer LAN1G_ERR_PARAM.

// ---- MDI control: register 0-31 of the PHY at `addr` of `phy` ----------------------------
[[nodiscard]] std::int32_t lan1g_read_phy_reg_mdic(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_mdic(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);

// ---- I2C command register ---------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_read_phy_reg_i2c(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_i2c(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
// One byte of an SFP module's EEPROM, byte addresses 0-511.
[[nodiscard]] std::int32_t lan1g_read_sfp_data_byte(lan1g_hw* hw, std::uint16_t offset, std::uint8_t* data);
[[nodiscard]] std::int32_t lan1g_write_sfp_data_byte(lan1g_hw* hw, std::uint16_t offset, std::uint8_t data);

// ---- PHY lock conventions of the paged paths ---------------------------------------------
// Unlocked forms take the PHY lock (acquire/release slots) around the access
// and release it on every road out once it was taken; a failing acquire is
// returned unchanged. The m88, quarn and interconnect forms answer 0 and touch
// nothing when there is no acquire slot. The locked forms expect the caller to
// hold the lock.

// ---- m88: MDI control access of offset & 0x1F ----------------------------------------------
[[nodiscard]] std::int32_t lan1g_read_phy_reg_m88(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_m88(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);

// ---- quarn: offsets above 15 are written whole to page select register 31 -----------------
// Writes `page` to register 31 of the PHY at address 1 (and sets `addr` to 1).
[[nodiscard]] std::int32_t lan1g_set_page_quarn(lan1g_hw* hw, std::uint16_t page);
[[nodiscard]] std::int32_t lan1g_read_phy_reg_quarn(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_phy_reg_quarn_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_quarn(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_quarn_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);

// ---- MAC-to-PHY interconnect (its registers sit behind one control/status register) -----
[[nodiscard]] std::int32_t lan1g_read_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_write_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data);

// ---- grunde: offset = page << 5 | register; page 800 is the wake-up page ------------------
// The wake-up page's register number is ((offset >> 21) << 5) | (offset & 0x1F).
constexpr std::uint32_t LAN1G_PHY_WAKEUP_PAGE = 800;
constexpr std::uint32_t LAN1G_PHY_PORT_CONTROL_PAGE = 769;
constexpr std::uint32_t LAN1G_PHY_PAGE_SHIFT = 5;
// Page, register and PHY register offset of the paged families.
constexpr std::uint32_t lan1g_phy_reg(std::uint32_t page, std::uint32_t reg) {
  return (page << LAN1G_PHY_PAGE_SHIFT) | (reg & 0x1F) | ((reg & ~0x1Fu) << 16);
}

[[nodiscard]] std::int32_t lan1g_read_phy_reg_grunde(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_grunde(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
// Always PHY address 1, page select register 22 with the page unshifted.
[[nodiscard]] std::int32_t lan1g_read_phy_reg_grunde2(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_grunde2(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
// 1 for pages 768 and above, page 0 register 25, and register 31; else 2.
std::uint32_t lan1g_phy_address_for_page_grunde(std::uint32_t page, std::uint32_t reg);

// Wake-up registers: enable saves register 769.17 in `phy_reg` and opens the
// wake-up page; disable writes the saved value back.
[[nodiscard]] std::int32_t lan1g_enable_phy_wakeup_reg_access_grunde(lan1g_hw* hw, std::uint16_t* phy_reg);
[[nodiscard]] std::int32_t lan1g_disable_phy_wakeup_reg_access_grunde(lan1g_hw* hw, std::uint16_t* phy_reg);
// With page_set the caller has enabled the wake-up page already (and
// disables it itself). The caller holds the PHY lock.
[[nodiscard]] std::int32_t lan1g_access_phy_wakeup_reg_grunde(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data,
                                                              bool read, bool page_set);

// ---- dresk: page = bits 5-20, register = ((offset >> 21) << 5) | (offset & 0x1F) ---------
// Page 800 is the wake-up page, pages 1-767 the debug window, 768 means page 0.
// The "locked" forms expect the caller to hold the lock; the "page" forms also
// expect the page to be selected already.
[[nodiscard]] std::int32_t lan1g_read_phy_reg_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_phy_reg_dresk_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_phy_reg_page_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_dresk_locked(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_page_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
// 2 below page 768, else 1.
std::uint32_t lan1g_phy_address_for_page_dresk(std::uint32_t page);
// The debug window at PHY address 2: offset & 0x3F into the address register
// (29 on the kestow PHY, else 16), the data through the next register.
[[nodiscard]] std::int32_t lan1g_access_phy_debug_regs_dresk(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data,
                                                             bool read);

// ---- wimbrel: offset = page << 16 | register, page select register 22 ----------------------
[[nodiscard]] std::int32_t lan1g_read_phy_reg_wimbrel(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_wimbrel(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);

// ---- clause-45 registers through the MMD access registers 13 (control) and 14 ------------
// Through the PHY read_reg/write_reg slots; the first failing access is
// returned at once (a failure of the data access leaves register 13 in data
// mode).
[[nodiscard]] std::int32_t lan1g_access_xmdio_reg(lan1g_hw* hw, std::uint16_t address, std::uint8_t device,
                                                  std::uint16_t* data, bool read);
[[nodiscard]] std::int32_t lan1g_read_xmdio_reg(lan1g_hw* hw, std::uint16_t address, std::uint8_t device,
                                                std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_xmdio_reg(lan1g_hw* hw, std::uint16_t address, std::uint8_t device,
                                                 std::uint16_t data);

// ---- mPHY window: every access ends with access disabled --------------------------------
[[nodiscard]] std::int32_t lan1g_read_phy_reg_mphy(lan1g_hw* hw, std::uint32_t address, std::uint32_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_mphy(lan1g_hw* hw, std::uint32_t address, std::uint32_t data);
// The address-control register's busy bit clears within two reads, 20 us apart.
[[nodiscard]] bool lan1g_is_mphy_ready(lan1g_hw* hw);
