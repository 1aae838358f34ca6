// The generic MAC-side link logic: link checks for copper, fiber and internal
// serdes media, the common link set-up with its flow-control defaults,
// fiber/serdes set-up through the transmit configuration word, speed and
// duplex reporting, the collision distance, the receive-FIFO watermarks and
// the flow-control resolution after link-up; with the PHY link poll and the
// downshift check they use.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- link checks (MAC slot check_for_link) -------------------------------------------
[[nodiscard]] std::int32_t lan1g_check_for_copper_link_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_for_fiber_link_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_for_serdes_link_generic(lan1g_hw* hw);

// ---- link set-up and flow control ------------------------------------------------------
// requested_mode from NVM word 0x000F; a failed read still leaves full.
[[nodiscard]] std::int32_t lan1g_set_default_fc_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_link_generic(lan1g_hw* hw);
// Writes the transmit configuration word for current_mode; -3 for a bad mode.
[[nodiscard]] std::int32_t lan1g_commit_fc_settings_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_poll_fiber_serdes_link_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_fiber_serdes_link_generic(lan1g_hw* hw);
void lan1g_config_collision_dist_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_fc_watermarks_generic(lan1g_hw* hw);
// Pause enables in device control from current_mode; -3 for a bad mode.
[[nodiscard]] std::int32_t lan1g_force_mac_fc_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_config_fc_after_link_up_generic(lan1g_hw* hw);

// ---- speed and duplex (MAC slot get_link_up_info) ----------------------------------------
// speed 10, 100, 1000 or 2500; duplex 1 half, 2 full.
[[nodiscard]] std::int32_t lan1g_get_speed_and_duplex_copper_generic(lan1g_hw* hw, std::uint16_t* speed,
                                                                     std::uint16_t* duplex);
[[nodiscard]] std::int32_t lan1g_get_speed_and_duplex_fiber_serdes_generic(lan1g_hw* hw, std::uint16_t* speed,
                                                                           std::uint16_t* duplex);
// Speed (bit 7 1000, else bit 6 100, else 10) and duplex (bit 0 full) of a
// device status word, traced in `caller`'s name.
void lan1g_speed_and_duplex_of_status(std::uint32_t status, std::uint16_t* speed, std::uint16_t* duplex,
                                      const char* caller);

// ---- PHY helpers ------------------------------------------------------------------------
// Polls PHY status for link; the status of the last read is returned and the
// link answer is only meaningful when it is 0. Interval in microseconds.
[[nodiscard]] std::int32_t lan1g_phy_has_link_generic(lan1g_hw* hw, std::uint32_t iterations,
                                                      std::uint32_t usec_interval, bool* success);
// Sets phy.speed_downgraded from the PHY's status.
[[nodiscard]] std::int32_t lan1g_check_downshift_generic(lan1g_hw* hw);
