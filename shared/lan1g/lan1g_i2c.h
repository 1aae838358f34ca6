// The server family's software-driven I2C bus (the I2C parameters register's
// clock and data lines toggled bit by bit) and the thermal sensors reached
// through it: the controller's own and up to two external ones described in
// the NVM.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- statuses of this file: positive ----------------------------------------------
constexpr std::int32_t LAN1G_I2C_ERR = 19;               // no acknowledge, a line not following
constexpr std::int32_t LAN1G_I2C_ERR_SWFW_SYNC = 13;     // the PHY-0 resource was not obtained
constexpr std::int32_t LAN1G_THERMAL_NOT_SUPPORTED = 14;  // no thermal feature on this type or function

// ---- the I2C parameters register -------------------------------------------------------
constexpr std::uint32_t LAN1G_I2C_PARAMS = 0x0102C;
constexpr std::uint32_t LAN1G_I2C_PARAMS_BB_EN = 0x0100;         // bit-bang mode
constexpr std::uint32_t LAN1G_I2C_PARAMS_CLK_OUT = 0x0200;
constexpr std::uint32_t LAN1G_I2C_PARAMS_DATA_OUT = 0x0400;
constexpr std::uint32_t LAN1G_I2C_PARAMS_DATA_OE_N = 0x0800;     // set: data line released
constexpr std::uint32_t LAN1G_I2C_PARAMS_DATA_IN = 0x1000;
constexpr std::uint32_t LAN1G_I2C_PARAMS_CLK_OE_N = 0x2000;
constexpr std::uint32_t LAN1G_I2C_PARAMS_CLK_IN = 0x4000;
constexpr std::uint32_t LAN1G_CTRL_EXT_I2C_ENABLE = 0x02000000;  // extended device control

// The resource of `SW_FW_SYNC` a transaction holds, whatever the function.
constexpr std::uint16_t LAN1G_I2C_SWFW_MASK = 0x0002;

// ---- the external sensor -----------------------------------------------------------------
constexpr std::uint8_t LAN1G_THERMAL_SENSOR_ADDRESS = 0xF8;  // the address byte; reads send 0xF9
constexpr std::uint16_t LAN1G_NVM_ETS_OFFSET = 0x3E;          // word offset of the sensor block
constexpr std::uint32_t LAN1G_THERMAL_STATUS = 0x08100;       // the controller's sensor: low byte
constexpr std::uint32_t LAN1G_THERMAL_LOW_THRESHOLD = 0x08104;
constexpr std::uint32_t LAN1G_THERMAL_HIGH_THRESHOLD = 0x0810C;

// Bit-bang mode on, both lines released. 0.
std::int32_t lan1g_set_i2c_bb(lan1g_hw* hw);
// One byte of `device_address` (an address byte, bit 0 clear) at
// `byte_offset`, under the PHY-0 resource. Nine tries; 13 when the resource
// is refused, else the last try's status.
[[nodiscard]] std::int32_t lan1g_read_i2c_byte_generic(lan1g_hw* hw, std::uint8_t byte_offset,
                                                       std::uint8_t device_address, std::uint8_t* data);
// One try; a failure clears the bus.
[[nodiscard]] std::int32_t lan1g_write_i2c_byte_generic(lan1g_hw* hw, std::uint8_t byte_offset,
                                                        std::uint8_t device_address, std::uint8_t data);

// Bus conditions and bits. Each routine reads the register once into a copy
// the step routines update and write.
void lan1g_i2c_start(lan1g_hw* hw);
void lan1g_i2c_stop(lan1g_hw* hw);
void lan1g_i2c_bus_clear(lan1g_hw* hw);
std::int32_t lan1g_clock_in_i2c_byte(lan1g_hw* hw, std::uint8_t* data);
[[nodiscard]] std::int32_t lan1g_clock_out_i2c_byte(lan1g_hw* hw, std::uint8_t data);
[[nodiscard]] std::int32_t lan1g_get_i2c_ack(lan1g_hw* hw);
std::int32_t lan1g_clock_in_i2c_bit(lan1g_hw* hw, bool* data);
[[nodiscard]] std::int32_t lan1g_clock_out_i2c_bit(lan1g_hw* hw, bool data);
void lan1g_raise_i2c_clk(lan1g_hw* hw, std::uint32_t* i2cctl);
void lan1g_lower_i2c_clk(lan1g_hw* hw, std::uint32_t* i2cctl);
[[nodiscard]] std::int32_t lan1g_set_i2c_data(lan1g_hw* hw, std::uint32_t* i2cctl, bool data);
bool lan1g_get_i2c_data(std::uint32_t i2cctl);

// The controller's sensor into entry 0 and the fitted external ones into
// entries 1 and 2. 14 on any type but tamsin or a function other than 0.
[[nodiscard]] std::int32_t lan1g_get_thermal_sensor_data_generic(lan1g_hw* hw);
// Programs every external sensor's limit and fills the entries' thresholds.
[[nodiscard]] std::int32_t lan1g_init_thermal_sensor_thresh_generic(lan1g_hw* hw);
