// The dorran generation's reads of the pluggable module's bytes, through the
// I2C window of its nl PHY.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// The window, in the PHY's physical-medium device: the command (device
// address in bits 8-15, offset in 0-7, bit 8 of the address word asks for a
// read), the byte read in the data register's upper byte, and the status in
// bits 0-1.
constexpr std::uint32_t LAN10G_NL_I2C_COMMAND = 0xC30A;
constexpr std::uint32_t LAN10G_NL_I2C_DATA = 0xC30B;
constexpr std::uint32_t LAN10G_NL_I2C_STATUS = 0xC30C;
constexpr std::uint16_t LAN10G_NL_I2C_READ = 0x0100;
constexpr std::uint16_t LAN10G_NL_I2C_STATUS_MASK = 0x3;
constexpr std::uint16_t LAN10G_NL_I2C_PASSED = 0x1;
constexpr std::uint16_t LAN10G_NL_I2C_IN_PROGRESS = 0x3;

// Holds the port's PHY resource for the whole read: LAN10G_ERR_SWFW_SYNC
// when it is refused, LAN10G_ERR_PHY without an nl PHY,
// LAN10G_ERR_SFP_NOT_PRESENT when the read does not pass.
[[nodiscard]] std::int32_t lan10g_read_i2c_phy_dorran(lan10g_hw* hw, std::uint8_t device_address,
                                                      std::uint8_t offset, std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_read_i2c_eeprom_dorran(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_read_i2c_sff8472_dorran(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value);
