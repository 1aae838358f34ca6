// The sarrow family (MAC types 9 sarrow, 10 sarrow_2, 11 nessil, 12
// nessil_2): copper MACs with the integrated quarn PHY and a Microwire or
// SPI EEPROM. The first revisions (9, 11) run a PHY script at every reset,
// reset the PHY with the MAC, force MDI and carry a receive-signal (TTL)
// workaround; the second revisions (10, 12) run a one-register script and
// handle D3 low-power link-up themselves; the nessil (11) also trims the
// PHY's analog fuse and works around a transmit FIFO stall. After each link
// change the PHY's DSP and FFE settings follow the measured cable length.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// The hand-off: installs the three init_params operations.
void lan1g_init_function_pointers_sarrow(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_init_mac_params_sarrow(lan1g_hw* hw);
// SPI or Microwire from the override or the strap; an SPI part's size from
// NVM word 0x12 (the status of that read is the result).
[[nodiscard]] std::int32_t lan1g_init_nvm_params_sarrow(lan1g_hw* hw);
// -2 for a PHY identifier other than the quarn's.
[[nodiscard]] std::int32_t lan1g_init_phy_params_sarrow(lan1g_hw* hw);

// ---- MAC operations ----------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_reset_hw_sarrow(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_hw_sarrow(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_copper_link_sarrow(lan1g_hw* hw);
// -3 for a link that came up without autonegotiation.
[[nodiscard]] std::int32_t lan1g_check_for_link_sarrow(lan1g_hw* hw);
// A downshifted link reports half duplex where the partner's abilities say so.
[[nodiscard]] std::int32_t lan1g_get_link_up_info_sarrow(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex);
[[nodiscard]] std::int32_t lan1g_setup_led_sarrow(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_cleanup_led_sarrow(lan1g_hw* hw);
void lan1g_clear_hw_cntrs_sarrow(lan1g_hw* hw);

// ---- PHY operations ----------------------------------------------------------------------
// Cable length from the four channel gains; -2 for a gain index of 0 or
// 127 and above.
[[nodiscard]] std::int32_t lan1g_get_cable_length_quarn_sarrow(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_hw_reset_sarrow(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_d3_lplu_state_sarrow(lan1g_hw* hw, bool active);
// Leaves the PHY powered while manageability needs it.
void lan1g_power_down_phy_copper_sarrow(lan1g_hw* hw);

// ---- PHY script and adaptation -----------------------------------------------------------
// 0 at once unless run_phy_script is set. A failed read of the gate register
// it must restore ends it before any write; the writes are not checked.
[[nodiscard]] std::int32_t lan1g_phy_init_script_sarrow(lan1g_hw* hw);
// DSP and FFE settings after the link came up or went down.
[[nodiscard]] std::int32_t lan1g_config_dsp_after_link_change_sarrow(lan1g_hw* hw, bool link_up);

// ---- entry points for callers outside the tables (no caller in the library) ---------------
// Only for the quarn PHY; else traced and nothing changes.
void lan1g_init_script_state_sarrow(lan1g_hw* hw, bool state);
void lan1g_get_dsp_config_sarrow(lan1g_hw* hw, std::uint32_t* state);
void lan1g_get_ffe_config_sarrow(lan1g_hw* hw, std::uint32_t* state);
void lan1g_set_dsp_config_sarrow(lan1g_hw* hw, std::uint32_t state);
void lan1g_set_ffe_config_sarrow(lan1g_hw* hw, std::uint32_t state);
// Types 9 and 11 only.
void lan1g_set_ttl_workaround_state_sarrow(lan1g_hw* hw, bool state);
bool lan1g_ttl_workaround_enabled_sarrow(lan1g_hw* hw);
// Type 11: before a frame of `length` bytes is queued, resets the transmit
// FIFO pointers when the frame could wrap it; -8 while the FIFO is busy.
[[nodiscard]] std::int32_t lan1g_fifo_workaround_nessil(lan1g_hw* hw, std::uint16_t length);
// Type 11: accounts a queued frame of `length` bytes.
void lan1g_update_tx_fifo_head_nessil(lan1g_hw* hw, std::uint32_t length);
// Types 9 and 11 with the workaround on: toggles the PHY's receive signal
// setting while parallel detection faults persist without link.
[[nodiscard]] std::int32_t lan1g_quarn_ttl_workaround_nessil(lan1g_hw* hw);
