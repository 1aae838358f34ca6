// The prattonlan (MAC type 18): a dual-port MAC with an external thessby
// copper PHY (or, on its SerDes part, an internal SerDes) that it reaches
// through the MAC-to-PHY interconnect. The PHY, the NVM and the
// interconnect window are shared with the management firmware and the other
// port through the firmware-shared semaphore (SW_FW_SYNC), taken on top of
// the generic hardware semaphore; PHY registers are paged, with an optional
// read-back check of the page select; the interconnect is reconfigured on
// every link-up.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// Resource bits of SW_FW_SYNC: the software bit is the mask, the firmware's
// the mask shifted left by 16.
constexpr std::uint16_t LAN1G_SWFW_NVM = 0x0001;
constexpr std::uint16_t LAN1G_SWFW_PHY0 = 0x0002;
constexpr std::uint16_t LAN1G_SWFW_PHY1 = 0x0004;
constexpr std::uint16_t LAN1G_SWFW_MAC_CSR = 0x0008;  // the interconnect window

// The hand-off: installs the three init_params operations.
void lan1g_init_function_pointers_prattonlan(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_init_mac_params_prattonlan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_nvm_params_prattonlan(lan1g_hw* hw);
// Copper only: -2 unless the PHY answers with the thessby identifier.
[[nodiscard]] std::int32_t lan1g_init_phy_params_prattonlan(lan1g_hw* hw);

// ---- semaphores ---------------------------------------------------------------------------
// Up to 50 tries 5 ms apart; -13 on time-out or when the hardware semaphore
// is refused.
[[nodiscard]] std::int32_t lan1g_acquire_swfw_sync_prattonlan(lan1g_hw* hw, std::uint16_t mask);
// Gives up after 10 refusals of the hardware semaphore, leaving the bits set.
void lan1g_release_swfw_sync_prattonlan(lan1g_hw* hw, std::uint16_t mask);
// The PHY of this LAN function.
[[nodiscard]] std::int32_t lan1g_acquire_phy_prattonlan(lan1g_hw* hw);
void lan1g_release_phy_prattonlan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_acquire_mac_csr_prattonlan(lan1g_hw* hw);
void lan1g_release_mac_csr_prattonlan(lan1g_hw* hw);
// The NVM bit, then the EEPROM request/grant.
[[nodiscard]] std::int32_t lan1g_acquire_nvm_prattonlan(lan1g_hw* hw);
void lan1g_release_nvm_prattonlan(lan1g_hw* hw);

// ---- interconnect and PHY registers -------------------------------------------------------
// Interconnect register reg & 0x1F under the MAC control-register resource.
[[nodiscard]] std::int32_t lan1g_read_pvln_reg_prattonlan(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_pvln_reg_prattonlan(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data);
// offset = page << 5 | register; page select 29 for registers 30 and 31,
// else 22. With mdic_page_check a page that reads back wrong is -2.
[[nodiscard]] std::int32_t lan1g_read_phy_reg_thessby_prattonlan(lan1g_hw* hw, std::uint32_t offset,
                                                                 std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_thessby_prattonlan(lan1g_hw* hw, std::uint32_t offset,
                                                                  std::uint16_t data);

// ---- MAC operations -----------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_reset_hw_prattonlan(lan1g_hw* hw);
// The status of the closing read of interconnect register 31.
[[nodiscard]] std::int32_t lan1g_init_hw_prattonlan(lan1g_hw* hw);
void lan1g_initialize_hw_bits_prattonlan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_copper_link_prattonlan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_copper_link_setup_thessby_prattonlan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_link_up_info_prattonlan(lan1g_hw* hw, std::uint16_t* speed,
                                                             std::uint16_t* duplex);
[[nodiscard]] std::int32_t lan1g_read_mac_addr_prattonlan(lan1g_hw* hw);
void lan1g_clear_hw_cntrs_prattonlan(lan1g_hw* hw);

// ---- link-up reconfiguration of the interconnect -------------------------------------------
[[nodiscard]] std::int32_t lan1g_cfg_on_link_up_prattonlan(lan1g_hw* hw);
// duplex: 1 half, 2 full.
[[nodiscard]] std::int32_t lan1g_cfg_pvln_10_100_prattonlan(lan1g_hw* hw, std::uint16_t duplex);
[[nodiscard]] std::int32_t lan1g_cfg_pvln_1000_prattonlan(lan1g_hw* hw);

// ---- PHY operations -----------------------------------------------------------------------
// -9 when the management configuration cycle of this port does not end.
[[nodiscard]] std::int32_t lan1g_get_cfg_done_prattonlan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_force_speed_duplex_prattonlan(lan1g_hw* hw);
// -2 for a distance index of 6 or 7.
[[nodiscard]] std::int32_t lan1g_get_cable_length_prattonlan(lan1g_hw* hw);
// Leaves the PHY powered while manageability needs it or resets are blocked.
void lan1g_power_down_phy_copper_prattonlan(lan1g_hw* hw);

// ---- NVM ----------------------------------------------------------------------------------
// Word 0x19 gets bit 0x1000 and word 0x1B keeps mask 0xFC3F on the way to
// the part; the caller's buffer is left as it was.
[[nodiscard]] std::int32_t lan1g_write_nvm_prattonlan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                      std::uint16_t* data);
// Adjusts words 0x19 and 0x1B among `words` words from `offset` in `data`
// as the part must hold them; always 0 (callers ignore it).
std::int32_t lan1g_validate_nvm_bits_prattonlan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                std::uint16_t* data);
