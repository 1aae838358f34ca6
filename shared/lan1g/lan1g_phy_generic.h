// Generic PHY register paths. So far the MAC-to-PHY interconnect (its
// registers sit behind one control/status register of the MAC).
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// Unlocked forms take the PHY lock around the access; without an acquire slot
// they answer 0 and touch nothing. The locked forms expect the caller to hold
// the lock.
[[nodiscard]] std::int32_t lan1g_read_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data);
[[nodiscard]] std::int32_t lan1g_write_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data);
