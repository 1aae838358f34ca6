// The plimsby family (MAC types 2 plimsby and 3 cobbet): each a copper part
// with an external m88 PHY or a fiber part, with a 64-word Microwire EEPROM.
// The plimsby reaches its PHY by bit-banging the management clock and data
// on device-control pins, has a TBI-compatibility mode (store bad packets at
// 1000 Mb/s and correct the statistics for frames one byte too long) and a
// polarity workaround at forced 10 Mb/s; the cobbet uses the MDI control
// register and takes its reset through the I/O-port window.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// The receive statistics the TBI correction adjusts, as the caller keeps them.
struct lan1g_tbi_stats {
  std::uint64_t crc_errors;
  std::uint64_t good_packets_received;
  std::uint64_t good_octets_received;
  std::uint64_t broadcast_received;
  std::uint64_t multicast_received;
  std::uint64_t oversize_received;
  std::uint64_t rx_size_64;
  std::uint64_t rx_size_65_127;
  std::uint64_t rx_size_128_255;
  std::uint64_t rx_size_256_511;
  std::uint64_t rx_size_512_1023;
  std::uint64_t rx_size_1024_1522;
};

// The hand-off: installs the three init_params operations.
void lan1g_init_function_pointers_plimsby(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_init_mac_params_plimsby(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_nvm_params_plimsby(lan1g_hw* hw);
// Copper only: resets the PHY (unless told not to), then -2 for an id that
// is not the type's m88.
[[nodiscard]] std::int32_t lan1g_init_phy_params_plimsby(lan1g_hw* hw);

// ---- MAC operations ----------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_reset_hw_plimsby(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_hw_plimsby(lan1g_hw* hw);
// The plimsby takes its software-definable pin directions from NVM word
// 0x0F first (-1 when it cannot be read).
[[nodiscard]] std::int32_t lan1g_setup_link_plimsby(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_copper_link_plimsby(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_fiber_link_plimsby(lan1g_hw* hw);
// -3 for a copper link that came up without autonegotiation.
[[nodiscard]] std::int32_t lan1g_check_for_copper_link_plimsby(lan1g_hw* hw);
// Forces the link up at the second check without /C/ words, and returns to
// autonegotiation when they come.
[[nodiscard]] std::int32_t lan1g_check_for_fiber_link_plimsby(lan1g_hw* hw);
// Speed, duplex and collision distance in device control from the PHY.
[[nodiscard]] std::int32_t lan1g_config_mac_to_phy_plimsby(lan1g_hw* hw);
void lan1g_write_vfta_plimsby(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] std::int32_t lan1g_led_on_plimsby(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_off_plimsby(lan1g_hw* hw);
void lan1g_clear_hw_cntrs_plimsby(lan1g_hw* hw);

// ---- PHY operations ----------------------------------------------------------------------
// The bit-banged management interface (plimsby): registers 0-31, -4 above.
[[nodiscard]] std::int32_t lan1g_read_phy_reg_plimsby(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_phy_reg_plimsby(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
void lan1g_raise_mdi_clk_plimsby(lan1g_hw* hw, std::uint32_t* ctrl);
void lan1g_lower_mdi_clk_plimsby(lan1g_hw* hw, std::uint32_t* ctrl);
void lan1g_shift_out_mdi_bits_plimsby(lan1g_hw* hw, std::uint32_t data, std::uint16_t count);
std::uint16_t lan1g_shift_in_mdi_bits_plimsby(lan1g_hw* hw);

// PHY reset through extended device control (plimsby).
[[nodiscard]] std::int32_t lan1g_phy_hw_reset_plimsby(lan1g_hw* hw);
// The m88 forcing, plus the polarity workaround at forced 10 Mb/s.
[[nodiscard]] std::int32_t lan1g_phy_force_speed_duplex_plimsby(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_polarity_reversal_workaround_plimsby(lan1g_hw* hw);

// ---- TBI compatibility and PHY reset at init (plimsby only) ------------------------------
void lan1g_set_tbi_compatibility_plimsby(lan1g_hw* hw, bool state);
bool lan1g_tbi_compatibility_enabled_plimsby(lan1g_hw* hw);
void lan1g_set_tbi_sbp_plimsby(lan1g_hw* hw, bool state);
bool lan1g_tbi_sbp_enabled_plimsby(lan1g_hw* hw);
void lan1g_disable_init_phy_plimsby(lan1g_hw* hw, bool state);
bool lan1g_init_phy_disabled_plimsby(lan1g_hw* hw);

// With store-bad-packets on, corrects `stats` for one frame of `frame_len`
// bytes (its trailing byte included) that the MAC counted as a CRC error.
// A length of 0 changes nothing, and no counter goes below 0.
void lan1g_tbi_adjust_stats_plimsby(lan1g_hw* hw, lan1g_tbi_stats* stats, std::uint32_t frame_len,
                                    const std::uint8_t* mac_addr, std::uint32_t max_frame_size);
