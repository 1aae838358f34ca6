// The host interface to the adapter's management firmware (commands and
// the driver-version report) and the board thermal sensor the NVM
// describes, read over the PHY's I2C bus.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// Host interface control: enabled by firmware (bit 0), software's command
// (bit 1, cleared by firmware when done), status valid (bit 2); the
// message RAM, a dword register per dword.
constexpr std::uint32_t LAN10G_HICR = 0x15F00;
constexpr std::uint32_t LAN10G_HICR_EN = 0x01;
constexpr std::uint32_t LAN10G_HICR_C = 0x02;
constexpr std::uint32_t LAN10G_HICR_SV = 0x04;
constexpr std::uint32_t LAN10G_FLEX_MNG = 0x15800;
constexpr std::uint32_t LAN10G_HI_MAX_BLOCK_BYTE_LENGTH = 1792;

// A message's header dword: command, data length, the firmware's response
// (1 success) and the checksum, a byte each from the lowest.
constexpr std::uint32_t LAN10G_HI_HEADER_BYTES = 4;
constexpr std::uint8_t LAN10G_HI_RESPONSE_SUCCESS = 1;
// The driver-version message: command 0xDD with 5 data bytes (12 sent).
constexpr std::uint8_t LAN10G_FW_CEM_CMD_DRIVER_INFO = 0xDD;
constexpr std::uint8_t LAN10G_FW_CEM_CMD_DRIVER_INFO_LEN = 5;
constexpr std::uint32_t LAN10G_FW_DRIVER_INFO_BYTES = 12;
constexpr std::uint32_t LAN10G_FW_DRIVER_INFO_SUM_BYTES = 9;
constexpr std::uint32_t LAN10G_FW_DRIVER_INFO_ATTEMPTS = 4;

// The thermal sensor block: NVM word 0x26 points to it; its first word
// counts the sensors (bits 0-2), names their type (3-5, only 0 is read) and
// the low-threshold delta (6-10); one word a sensor follows (caution
// threshold 0-7, index on the chip 8-9, board location 10-13, 0 unused).
constexpr std::uint16_t LAN10G_ETS_CFG = 0x26;
constexpr std::uint16_t LAN10G_ETS_NUM_SENSORS_MASK = 0x0007;
constexpr std::uint16_t LAN10G_ETS_TYPE_MASK = 0x0038;
constexpr std::uint16_t LAN10G_ETS_LTHRES_DELTA_MASK = 0x07C0;
constexpr std::uint16_t LAN10G_ETS_LTHRES_DELTA_SHIFT = 6;
constexpr std::uint16_t LAN10G_ETS_DATA_HTHRESH_MASK = 0x00FF;
constexpr std::uint16_t LAN10G_ETS_DATA_INDEX_MASK = 0x0300;
constexpr std::uint16_t LAN10G_ETS_DATA_INDEX_SHIFT = 8;
constexpr std::uint16_t LAN10G_ETS_DATA_LOC_MASK = 0x3C00;
constexpr std::uint16_t LAN10G_ETS_DATA_LOC_SHIFT = 10;
constexpr std::uint8_t LAN10G_THERMAL_SENSOR_ADDRESS = 0xF8;
constexpr std::uint32_t LAN10G_MAX_SENSORS = 3;

// The two's complement of the bytes' sum; 0 for a null buffer.
std::uint8_t lan10g_calculate_checksum(const std::uint8_t* buffer, std::uint32_t length);
// Sends the message in `buffer` (`length` bytes, the buffer's size) and
// leaves the reply in it: 0, or LAN10G_ERR_HOST_INTERFACE_COMMAND. A reply
// is never read past `length`.
[[nodiscard]] std::int32_t lan10g_host_interface_command(lan10g_hw* hw, std::uint32_t* buffer, std::uint32_t length);
// Tells the firmware the driver's version; the firmware's refusal is
// LAN10G_ERR_HOST_INTERFACE_COMMAND.
[[nodiscard]] std::int32_t lan10g_set_fw_drv_ver_generic(lan10g_hw* hw, std::uint8_t major, std::uint8_t minor,
                                                         std::uint8_t build, std::uint8_t sub);
// The second generation's port 0 only; LAN10G_NOT_IMPLEMENTED where there
// is no sensor to read.
[[nodiscard]] std::int32_t lan10g_get_thermal_sensor_data_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_init_thermal_sensor_thresh_generic(lan10g_hw* hw);
