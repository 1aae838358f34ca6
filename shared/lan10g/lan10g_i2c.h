// The I2C bus of a 10-gigabit port driven by software through the MAC's pin
// register: byte reads and writes of the pluggable module's EEPROM (0xA0),
// its diagnostic page (0xA2) and a board thermal sensor (0xF8), each under
// the port's PHY resource, and the bus steps down to a single clock edge.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// The pin register: the clock line (read), the clock driven high (0 pulls
// it low), the data line (read), the data driven high. Every write of it
// is flushed.
constexpr std::uint32_t LAN10G_I2CCTL = 0x00028;
constexpr std::uint32_t LAN10G_I2C_CLK_IN = 0x1;
constexpr std::uint32_t LAN10G_I2C_CLK_OUT = 0x2;
constexpr std::uint32_t LAN10G_I2C_DATA_IN = 0x4;
constexpr std::uint32_t LAN10G_I2C_DATA_OUT = 0x8;

// Address bytes on the bus.
constexpr std::uint8_t LAN10G_I2C_EEPROM_DEV_ADDR = 0xA0;
constexpr std::uint8_t LAN10G_I2C_EEPROM_DEV_ADDR2 = 0xA2;  // SFF-8472 diagnostics
constexpr std::uint8_t LAN10G_I2C_THERMAL_SENSOR_ADDR = 0xF8;

// The generic I2C slots of the PHY table.
void lan10g_set_i2c_slots(lan10g_phy_ops& ops);

// One byte of `dev_addr` (an address byte, bit 0 clear) at `byte_offset`:
// up to ten attempts 100 ms apart, each under the PHY resource and each
// starting from a clear byte. 0, -16 (the resource refused), -18 (the last
// attempt's failure); -32 without a place for the byte.
[[nodiscard]] std::int32_t lan10g_read_i2c_byte_generic(lan10g_hw* hw, std::uint8_t byte_offset,
                                                        std::uint8_t dev_addr, std::uint8_t* data);
// One attempt; a failure clears the bus. 0, -16, -18.
[[nodiscard]] std::int32_t lan10g_write_i2c_byte_generic(lan10g_hw* hw, std::uint8_t byte_offset,
                                                         std::uint8_t dev_addr, std::uint8_t data);
// Through the `read_i2c_byte` / `write_i2c_byte` slots: the module's
// EEPROM at 0xA0, its diagnostic page at 0xA2.
[[nodiscard]] std::int32_t lan10g_read_i2c_eeprom_generic(lan10g_hw* hw, std::uint8_t byte_offset,
                                                          std::uint8_t* eeprom_data);
[[nodiscard]] std::int32_t lan10g_read_i2c_sff8472_generic(lan10g_hw* hw, std::uint8_t byte_offset,
                                                           std::uint8_t* sff8472_data);
[[nodiscard]] std::int32_t lan10g_write_i2c_eeprom_generic(lan10g_hw* hw, std::uint8_t byte_offset,
                                                           std::uint8_t eeprom_data);

// A start, nine clock pulses with the data line let go, a start and a stop.
void lan10g_i2c_bus_clear(lan10g_hw* hw);

// Bus steps. Each reads the pin register once into a copy that the
// pin-level steps update and write, so clock and data keep each other's
// state.
void lan10g_i2c_start(lan10g_hw* hw);
void lan10g_i2c_stop(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_clock_out_i2c_byte(lan10g_hw* hw, std::uint8_t data);
// Each bit received is ORed into *data at its place.
std::int32_t lan10g_clock_in_i2c_byte(lan10g_hw* hw, std::uint8_t* data);
[[nodiscard]] std::int32_t lan10g_get_i2c_ack(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_clock_out_i2c_bit(lan10g_hw* hw, bool data);
std::int32_t lan10g_clock_in_i2c_bit(lan10g_hw* hw, bool* data);
// Drives the clock high until it reads high (a device may hold it low), at
// most `lan10g_polls.i2c_clock_high` times; then goes on whatever it reads.
void lan10g_raise_i2c_clk(lan10g_hw* hw, std::uint32_t* i2cctl);
void lan10g_lower_i2c_clk(lan10g_hw* hw, std::uint32_t* i2cctl);
// -18 when the data line does not follow.
[[nodiscard]] std::int32_t lan10g_set_i2c_data(lan10g_hw* hw, std::uint32_t* i2cctl, bool data);
bool lan10g_get_i2c_data(std::uint32_t* i2cctl);
