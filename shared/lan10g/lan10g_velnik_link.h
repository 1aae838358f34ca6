// The velnik generation's link: how its link slots are chosen, its media and
// link capabilities, link set-up (direct, multispeed fiber, smart-speed
// downshift, copper), the transmit laser and module rate select, the link
// pipeline restart and the MAC reset that keeps the boot link.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"
#include "lan10g_i2c.h"  // the second device address

// Link control (its modes and abilities with the common MAC operations):
// the mode bit the restart's first write inverts.
constexpr std::uint32_t LAN10G_AUTOC_FLIP_BIT = 0x00004000;
// Second link control: the serial 10 Gb/s medium kind in bits 16-17, and
// bits 28-30 that must be clear before the link is used.
constexpr std::uint32_t LAN10G_AUTOC2 = 0x042A8;
constexpr std::uint32_t LAN10G_AUTOC2_10G_SERIAL_PMA_MASK = 0x00030000;
constexpr std::uint32_t LAN10G_AUTOC2_10G_SFI = 0x00020000;
constexpr std::uint32_t LAN10G_AUTOC2_LINK_DISABLE_MASK = 0x70000000;
constexpr std::uint32_t LAN10G_AUTOC2_UPPER_MASK = 0xFFFF0000;
// Partner ability seen by the negotiation (in the partner's first word).
constexpr std::uint32_t LAN10G_ANLP1_AN_STATE_MASK = 0x000F0000;
// The pins: transmit laser off (bit 3), the module's rate select (bit 5)
// and its output enable (bit 13).
constexpr std::uint32_t LAN10G_ESDP = 0x00020;
constexpr std::uint32_t LAN10G_ESDP_SDP3 = 0x00000008;
constexpr std::uint32_t LAN10G_ESDP_SDP5 = 0x00000020;
constexpr std::uint32_t LAN10G_ESDP_SDP5_DIR = 0x00002000;
// The module's rate-select bytes (SFF-8472, second device address) and the
// bit both carry.
constexpr std::uint8_t LAN10G_SFF_SFF_8472_OSCB = 110;
constexpr std::uint8_t LAN10G_SFF_SFF_8472_ESCB = 118;
constexpr std::uint8_t LAN10G_SFF_SOFT_RS_SELECT_MASK = 0x08;
constexpr std::uint8_t LAN10G_SFF_SOFT_RS_SELECT_10G = 0x08;
constexpr std::uint8_t LAN10G_SFF_SOFT_RS_SELECT_1G = 0x00;

void lan10g_init_mac_link_ops_velnik(lan10g_hw* hw);
// Copper for the external PHYs, else the media of the velnik device ID's
// row (unknown for any other ID); the dual-speed fiber ID also sets
// phy.dual_speed_fiber.
lan10g_media lan10g_get_media_type_velnik(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_get_link_capabilities_velnik(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg);

void lan10g_disable_tx_laser_multispeed_fiber(lan10g_hw* hw);
void lan10g_enable_tx_laser_multispeed_fiber(lan10g_hw* hw);
void lan10g_flap_tx_laser_multispeed_fiber(lan10g_hw* hw);
// Rate select of the module's receiver and transmitter for 0x20 or 0x80;
// any other speed changes nothing.
void lan10g_set_fiber_fixed_speed(lan10g_hw* hw, std::uint32_t speed);

[[nodiscard]] std::int32_t lan10g_setup_mac_link_velnik(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
[[nodiscard]] std::int32_t lan10g_setup_mac_link_multispeed_fiber(lan10g_hw* hw, std::uint32_t speed,
                                                                  bool wait_for_autoneg);
[[nodiscard]] std::int32_t lan10g_setup_mac_link_smartspeed(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
[[nodiscard]] std::int32_t lan10g_setup_copper_link_velnik(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
[[nodiscard]] std::int32_t lan10g_start_mac_link_velnik(lan10g_hw* hw, bool wait_for_autoneg);
// 0, or LAN10G_ERR_RESET_FAILED when the partner's ability never showed.
[[nodiscard]] std::int32_t lan10g_reset_pipeline_velnik(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_reset_hw_velnik(lan10g_hw* hw);

// Whether the link-establishment firmware is enabled in the NVM (1) or not,
// or cannot be read (0).
std::uint8_t lan10g_verify_lesm_fw_enabled_velnik(lan10g_hw* hw);
