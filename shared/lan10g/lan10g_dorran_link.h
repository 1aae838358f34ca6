// The dorran generation's link: capabilities from the MAC's link mode, link
// start, check and set-up (the MAC's own, the nl PHY's and copper), the
// copper part's link-ready check, and its flow control registers.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// The nl PHY's link: a latched status (read twice) whose bit 0 says up, and
// a fault register whose bit 0 says down.
constexpr std::uint32_t LAN10G_NL_LINK_STATUS = 0xC79F;
constexpr std::uint32_t LAN10G_NL_LINK_FAULT = 0xC00C;
constexpr std::uint16_t LAN10G_NL_LINK_UP = 0x1;
constexpr std::uint16_t LAN10G_NL_LINK_FAULTED = 0x1;
// LINKS bit 29: the link runs at 10 Gb/s (else 1 Gb/s).
constexpr std::uint32_t LAN10G_LINKS_SPEED_10G_DORRAN = 0x20000000;
// Register 1 of the copper PHY's auto-negotiation device: link (bit 2) and
// negotiation complete (bit 5).
constexpr std::uint32_t LAN10G_MDIO_AUTO_NEG_STATUS = 1;
constexpr std::uint16_t LAN10G_MDIO_AUTO_NEG_LINK_READY = 0x0024;
// Flow control: FCTRL's receive pause (bit 15), priority pause (bit 14) and
// pause-frame discard (bit 13); the per-class water marks, 8 apart; the
// four pause-time registers, two classes each.
constexpr std::uint32_t LAN10G_FCTRL_RFCE = 0x00008000;
constexpr std::uint32_t LAN10G_FCTRL_RPFCE = 0x00004000;
constexpr std::uint32_t LAN10G_FCTRL_DPF = 0x00002000;
constexpr std::uint32_t LAN10G_FCRTL_DORRAN(std::uint32_t i) { return 0x03220 + 8 * i; }
constexpr std::uint32_t LAN10G_FCRTH_DORRAN(std::uint32_t i) { return 0x03260 + 8 * i; }

// An AUTOC of no mode the generation has: LAN10G_ERR_LINK_SETUP, outputs left.
[[nodiscard]] std::int32_t lan10g_get_link_capabilities_dorran(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg);
// Restarts negotiation; waiting in a negotiating mode that does not complete
// answers LAN10G_ERR_AUTONEG_NOT_COMPLETE.
[[nodiscard]] std::int32_t lan10g_start_mac_link_dorran(lan10g_hw* hw, bool wait_for_autoneg);
// 0 on every device but the copper one whose link is validated.
[[nodiscard]] std::int32_t lan10g_validate_link_ready(lan10g_hw* hw);
// Always 0; a link the nl PHY reports down leaves the speed as it was.
[[nodiscard]] std::int32_t lan10g_check_mac_link_dorran(lan10g_hw* hw, std::uint32_t* speed, bool* link_up,
                                                        bool wait_to_complete);
// A speed the link cannot run writes nothing: LAN10G_ERR_LINK_SETUP.
[[nodiscard]] std::int32_t lan10g_setup_mac_link_dorran(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
[[nodiscard]] std::int32_t lan10g_setup_copper_link_dorran(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
// Water marks are checked against the mode the resolution settles, before
// anything is written.
[[nodiscard]] std::int32_t lan10g_fc_enable_dorran(lan10g_hw* hw);
