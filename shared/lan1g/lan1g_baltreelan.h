// The chipset-integrated family's chip file (MAC types 19-24: baltreelan,
// baltreelan_2, tollandlan, strelllan, strell2lan, strell_yorvel): a MAC in
// the platform's chipset with an external PHY behind the MAC-to-PHY
// interconnect. lan1g_baltreelan.cpp holds the set-up, the PHY bring-up
// (the later PHYs may stay silent on MDIO until the LANPHYPC pin is
// toggled), the software flag and the manageability checks;
// lan1g_baltreelan_reset.cpp the MAC and PHY resets, the post-reset chain
// that loads the PHY's configuration from the NVM, and initialisation. The
// NVM lives in lan1g_baltreelan_nvm.h.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- set-up -----------------------------------------------------------------------------
// The hand-off: installs the MAC, NVM and PHY init_params operations (the
// PHY's by generation; another type leaves that slot alone).
void lan1g_init_function_pointers_baltreelan(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_init_mac_params_baltreelan(lan1g_hw* hw);
// Types 19-21: address scan (retried on the grunde paths), identifier,
// type; -2 for an identifier of no PHY of these types.
[[nodiscard]] std::int32_t lan1g_init_phy_params_baltreelan(lan1g_hw* hw);
// Types 22-24: the bring-up, identifier (in slow MDIO mode when needed),
// type; -2 for a PHY that stays silent or is of no kind of these types.
[[nodiscard]] std::int32_t lan1g_init_phy_params_strelllan(lan1g_hw* hw);

// ---- PHY bring-up -------------------------------------------------------------------------
// Makes a possibly silent PHY answer (LANPHYPC toggle unless firmware
// blocks it: -2) and resets it.
[[nodiscard]] std::int32_t lan1g_init_phy_workarounds_strelllan(lan1g_hw* hw);
// With the PHY held: whether it answers on MDIO (slow mode tried last).
[[nodiscard]] bool lan1g_phy_answers_strelllan(lan1g_hw* hw);
void lan1g_toggle_lanphypc_strell_yorvel(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_mdio_slow_mode_dresk(lan1g_hw* hw);
// Types 23 and above: gate (true) or ungate the automatic PHY configuration.
void lan1g_gate_hw_phy_config_baltreelan(lan1g_hw* hw, bool gate);

// ---- software flag (EXTCNF_CTRL bit 5), manageability, reset block ------------------------------
// -3 when the flag stays set for 100 ms or never reads back set within 1 s.
[[nodiscard]] std::int32_t lan1g_acquire_swflag_baltreelan(lan1g_hw* hw);
void lan1g_release_swflag_baltreelan(lan1g_hw* hw);
[[nodiscard]] bool lan1g_check_mng_mode_baltreelan(lan1g_hw* hw);
[[nodiscard]] bool lan1g_check_mng_mode_strelllan(lan1g_hw* hw);
// 0, or LAN1G_BLK_PHY_RESET while firmware does not allow PHY resets.
[[nodiscard]] std::int32_t lan1g_check_reset_block_baltreelan(lan1g_hw* hw);

// ---- EMI registers (PHY registers 0x10 address, 0x11 data), the PHY held -------------------
[[nodiscard]] std::int32_t lan1g_access_emi_reg_locked(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data,
                                                       bool read);
[[nodiscard]] std::int32_t lan1g_read_emi_reg_locked(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_emi_reg_locked(lan1g_hw* hw, std::uint16_t address, std::uint16_t data);

// ---- resets, configuration done, post-reset chain -------------------------------------------
[[nodiscard]] std::int32_t lan1g_reset_hw_baltreelan(lan1g_hw* hw);
// -3 with "EEPROM not present" when types 21 and above find no valid NVM bank.
[[nodiscard]] std::int32_t lan1g_get_cfg_done_baltreelan(lan1g_hw* hw);
void lan1g_lan_init_done_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_hw_reset_baltreelan(lan1g_hw* hw);
// Workarounds by type, the port control bit, the LCD configuration and the
// OEM bits; 0 with nothing done while firmware blocks PHY resets.
[[nodiscard]] std::int32_t lan1g_post_phy_reset_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_dresk_phy_workarounds_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_tunsel_phy_workarounds_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_dresk_phy_tuning_workaround_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_dresk_phy_powerdown_workaround_baltreelan(lan1g_hw* hw);
// Loads the PHY configuration region of the NVM into the PHY.
[[nodiscard]] std::int32_t lan1g_sw_lcd_config_baltreelan(lan1g_hw* hw);
// The PHY held: SMBus address and frequency from 0x000C into 768.26.
[[nodiscard]] std::int32_t lan1g_write_smbus_addr(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_oem_bits_config_baltreelan(lan1g_hw* hw, bool d0_state);

// ---- initialisation -------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_init_hw_baltreelan(lan1g_hw* hw);
void lan1g_initialize_hw_bits_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_bus_info_baltreelan(lan1g_hw* hw);
void lan1g_phy_power_off_baltreelan(lan1g_hw* hw);

// ---- link, K1, EEE, latency reporting, LPLU (lan1g_baltreelan_link.cpp) ----------------------
[[nodiscard]] std::int32_t lan1g_setup_link_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_copper_link_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_copper_link_strell_yorvel(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_link_up_info_baltreelan(lan1g_hw* hw, std::uint16_t* speed,
                                                             std::uint16_t* duplex);
// Runs the family's workarounds at every link change; -3 after the link-up
// steps when speed and duplex are forced.
[[nodiscard]] std::int32_t lan1g_check_for_copper_link_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_k1_gig_workaround_dresk(lan1g_hw* hw, bool link);
// The caller holds the PHY.
[[nodiscard]] std::int32_t lan1g_configure_k1_baltreelan(lan1g_hw* hw, bool enable);
[[nodiscard]] std::int32_t lan1g_k1_workaround_tunsel(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_k1_speed_workaround_strell_yorvel(lan1g_hw* hw, bool link);
[[nodiscard]] std::int32_t lan1g_set_eee_strelllan(lan1g_hw* hw);
// Latency tolerance and the OBFF high water mark from the receive buffer,
// capped by the platform's limit; -3 for a latency that cannot be reported.
[[nodiscard]] std::int32_t lan1g_platform_pm_strell_yorvel(lan1g_hw* hw, bool link);
[[nodiscard]] std::uint64_t lan1g_ltr_latency_to_ns(std::uint16_t encoded);
[[nodiscard]] std::int32_t lan1g_set_obff_timer_strell_yorvel(lan1g_hw* hw, std::uint32_t itr);
[[nodiscard]] std::int32_t lan1g_set_lplu_state_strelllan(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_set_d0_lplu_state_baltreelan(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_set_d3_lplu_state_baltreelan(lan1g_hw* hw, bool active);
// Type 19: -2 after ten PHY resets that did not clear the lock loss
// (gigabit speed is switched off then).
[[nodiscard]] std::int32_t lan1g_pvln_lock_loss_workaround_baltreelan(lan1g_hw* hw);
[[nodiscard]] bool lan1g_get_pvln_lock_loss_workaround_baltreelan(lan1g_hw* hw);
void lan1g_set_pvln_lock_loss_workaround_baltreelan(lan1g_hw* hw, bool state);
void lan1g_gig_downshift_workaround_baltreelan(lan1g_hw* hw);
void lan1g_quarn3_phy_powerdown_workaround_baltreelan(lan1g_hw* hw);

// ---- receive addresses, PHY wake-up copies, jumbo frames, LEDs, counters, power -------------
// (lan1g_baltreelan_mac.cpp) Shared receive addresses (index 1 and up) are
// written under the software flag and only where firmware has not locked
// them; a refused address is reported by trace alone.
[[nodiscard]] std::int32_t lan1g_rar_set_strell2lan(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index);
[[nodiscard]] std::int32_t lan1g_rar_set_strell_yorvel(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index);
// The generic multicast table, then its copy into the PHY's wake-up page.
void lan1g_update_mc_addr_list_strell2lan(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count);
// Receive addresses 0 to rar_entry_count + 3 into the PHY's wake-up page.
void lan1g_copy_rx_addrs_to_phy_baltreelan(lan1g_hw* hw);
// Types 23 and 24 (others: 0): the MAC, interconnect and PHY settings for
// jumbo frames on or off; the first failing write is returned.
[[nodiscard]] std::int32_t lan1g_tunsel_jumbo_workaround_baltreelan(lan1g_hw* hw, bool enable);
// The IEEE 802.3 CRC-32 of a 6-byte address.
std::uint32_t lan1g_calc_rx_da_crc(const std::uint8_t address[6]);
[[nodiscard]] std::int32_t lan1g_id_led_init_strelllan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_led_strelllan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_cleanup_led_strelllan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_on_strelllan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_off_strelllan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_cleanup_led_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_on_baltreelan(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_off_baltreelan(lan1g_hw* hw);
// The MAC's counters and, on the types-22-24 PHYs, the PHY's (page 778).
void lan1g_clear_hw_cntrs_baltreelan(lan1g_hw* hw);
void lan1g_suspend_workarounds_baltreelan(lan1g_hw* hw);
void lan1g_resume_workarounds_strelllan(lan1g_hw* hw);
