// The shared code's set-up and configuration: the MAC type and shared-code
// initialisation, the PF reset, the link status and media, MAC-address
// checks, the LED pins, filter control, the hardware configuration step and
// the alternate-RAM (MFP) set-up.
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

// What lan40g_set_filter_control turns into the filter-control register.
struct lan40g_filter_control_settings {
  std::uint32_t code1;  // 0..10
  std::uint32_t code2;  // 0..9
  std::uint32_t code3;  // 0..5
  std::uint32_t code4;  // 0..3
  std::uint32_t selector;
  std::uint8_t enable1;
  std::uint8_t enable2;
  std::uint8_t enable3;
};

constexpr std::uint32_t LAN40G_PFGEN_CTRL = 0x92400;        // bit 0: PF software reset
constexpr std::uint32_t LAN40G_GLGEN_RTRIG = 0xB8190;       // 1 core reset, 2 global reset
constexpr std::uint32_t LAN40G_GLGEN_RSTAT = 0xB8188;       // bits 0-1: a reset in progress
constexpr std::uint32_t LAN40G_PFLAN_QALLOC = 0x1C0400;
constexpr std::uint32_t LAN40G_PRTQF_CTL = 0x1C0AC0;        // filter control

[[nodiscard]] std::int32_t lan40g_set_mac_type(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_init_shared_code(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_pf_reset(lan40g_hw* hw);
void lan40g_internally_validate_ptype_table();
[[nodiscard]] std::int32_t lan40g_validate_mac_addr(const std::uint8_t* address);
[[nodiscard]] std::int32_t lan40g_get_mac_address(lan40g_hw* hw, std::uint8_t* address);
[[nodiscard]] std::int32_t lan40g_aq_get_link_status(lan40g_hw* hw, bool enable_events, lan40g_link_state* state,
                                                     lan40g_aq_send_options* options);
std::uint32_t lan40g_get_link_up(lan40g_hw* hw);
std::uint32_t lan40g_get_media_type(lan40g_hw* hw);
std::uint32_t lan40g_get_phy_class(lan40g_hw* hw);
std::uint32_t lan40g_led_get(lan40g_hw* hw);
void lan40g_led_set(lan40g_hw* hw, std::uint32_t mode);
[[nodiscard]] std::int32_t lan40g_validate_filter_settings(lan40g_hw* hw,
                                                           const lan40g_filter_control_settings* settings);
[[nodiscard]] std::int32_t lan40g_set_filter_control(lan40g_hw* hw, const lan40g_filter_control_settings* settings);
[[nodiscard]] std::int32_t lan40g_configure_hw(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_configure_alternate_structure(lan40g_hw* hw, std::uint32_t pf_count);
[[nodiscard]] std::int32_t lan40g_init_mfp_altram(lan40g_hw* hw, std::uint32_t request);
