// The lomrey family (MAC types 4 lomrey, 5 fenlow, 6 fenlow_2, 7 grisby,
// 8 grisby_2): PCI and PCI-X MACs with an m88 PHY and a Microwire EEPROM;
// types 5-8 also come as fiber parts, types 6 and 8 as internal-SerDes
// parts. The second revisions (6, 8) take the MAC reset through memory and
// tune the SerDes amplitude and the PHY VCO; type 6 may switch its PHY to
// class-A mode from the NVM.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// The hand-off: installs the three init_params operations.
void lan1g_init_function_pointers_lomrey(lan1g_hw* hw);

// -3 for a media type without a link check.
[[nodiscard]] std::int32_t lan1g_init_mac_params_lomrey(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_nvm_params_lomrey(lan1g_hw* hw);
// Reads the PHY id on every media: -2 unless it is the family's m88.
[[nodiscard]] std::int32_t lan1g_init_phy_params_lomrey(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_reset_hw_lomrey(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_hw_lomrey(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_copper_link_lomrey(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_fiber_serdes_link_lomrey(lan1g_hw* hw);
// perm_addr and addr from NVM words 0-2; the second LAN function flips
// the last bit.
[[nodiscard]] std::int32_t lan1g_read_mac_addr_lomrey(lan1g_hw* hw);
void lan1g_clear_hw_cntrs_lomrey(lan1g_hw* hw);
// Leaves the PHY powered while manageability needs it.
void lan1g_power_down_phy_copper_lomrey(lan1g_hw* hw);

// SerDes output amplitude from NVM word 6 (0xFFFF: left as it is).
[[nodiscard]] std::int32_t lan1g_adjust_serdes_amplitude_lomrey(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_vco_speed_lomrey(lan1g_hw* hw);
// Type 6: class-A PHY mode when NVM word 7 asks for it.
[[nodiscard]] std::int32_t lan1g_set_phy_mode_lomrey(lan1g_hw* hw);
