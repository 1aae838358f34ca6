#include "lan10g_host_interface.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_osdep.h"
#include "lan10g_polls.h"

// ---- host interface ----
namespace {

constexpr std::uint32_t HeaderDataLength(std::uint32_t header) { return (header >> 8) & 0xFF; }
constexpr std::uint8_t HeaderResponse(std::uint32_t header) { return static_cast<std::uint8_t>(header >> 16); }

}  // namespace

std::uint8_t lan10g_calculate_checksum(const std::uint8_t* buffer, std::uint32_t length) {
  LAN10G_TRACE_ENTER();
  if (buffer == nullptr) return 0;
  std::uint8_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + buffer[i]);
  return static_cast<std::uint8_t>(0 - sum);
}

std::int32_t lan10g_host_interface_command(lan10g_hw* hw, std::uint32_t* buffer, std::uint32_t length) {
  LAN10G_TRACE_ENTER();
  if (buffer == nullptr || length == 0 || length % 4 != 0 || length > LAN10G_HI_MAX_BLOCK_BYTE_LENGTH) {
    LAN10G_DIAG("%s: Buffer length failure.\n");
    return LAN10G_ERR_HOST_INTERFACE_COMMAND;
  }
  const std::uint32_t hicr = lan10g_read_reg(hw, LAN10G_HICR);
  if ((hicr & LAN10G_HICR_EN) == 0) {
    LAN10G_DIAG("%s: LAN10G_HOST_EN bit disabled.\n");
    return LAN10G_ERR_HOST_INTERFACE_COMMAND;
  }
  for (std::uint32_t i = 0; i < length / 4; ++i) lan10g_write_reg(hw, LAN10G_FLEX_MNG + 4 * i, buffer[i]);
  lan10g_write_reg(hw, LAN10G_HICR, hicr | LAN10G_HICR_C);

  std::uint32_t done = 0;
  for (std::uint32_t i = 0; i < lan10g_polls.host_command; ++i) {
    done = lan10g_read_reg(hw, LAN10G_HICR);
    if ((done & LAN10G_HICR_C) == 0) break;
    lan10g_msec_delay(1);
  }
  if ((done & LAN10G_HICR_C) != 0 || (done & LAN10G_HICR_SV) == 0) {
    LAN10G_DIAG("%s: Command has failed with no status valid.\n");
    return LAN10G_ERR_HOST_INTERFACE_COMMAND;
  }

  buffer[0] = lan10g_read_reg(hw, LAN10G_FLEX_MNG);
  const std::uint32_t data_length = HeaderDataLength(buffer[0]);
  if (data_length == 0) return LAN10G_SUCCESS;
  // The length is a multiple of 4, so the dwords the reply covers fit in it.
  if (length < data_length + LAN10G_HI_HEADER_BYTES) {
    LAN10G_DIAG("%s: Buffer not large enough for reply message.\n");
    return LAN10G_ERR_HOST_INTERFACE_COMMAND;
  }
  for (std::uint32_t i = 1; i <= (data_length + 3) / 4; ++i) buffer[i] = lan10g_read_reg(hw, LAN10G_FLEX_MNG + 4 * i);
  return LAN10G_SUCCESS;
}

namespace {

// The driver-version message as it is sent, its checksum over the header
// and the five data bytes.
void DriverInfoMessage(lan10g_hw* hw, std::uint8_t major, std::uint8_t minor, std::uint8_t build, std::uint8_t sub,
                       std::uint32_t (&message)[LAN10G_FW_DRIVER_INFO_BYTES / 4]) {
  std::uint8_t bytes[LAN10G_FW_DRIVER_INFO_BYTES] = {LAN10G_FW_CEM_CMD_DRIVER_INFO,
                                                    LAN10G_FW_CEM_CMD_DRIVER_INFO_LEN,
                                                    0,
                                                    0,
                                                    static_cast<std::uint8_t>(hw->bus.function),
                                                    sub,
                                                    build,
                                                    minor,
                                                    major};
  bytes[3] = lan10g_calculate_checksum(bytes, LAN10G_FW_DRIVER_INFO_SUM_BYTES);
  for (std::uint32_t i = 0; i < LAN10G_FW_DRIVER_INFO_BYTES / 4; ++i) {
    message[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                 std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
  }
}

}  // namespace

std::int32_t lan10g_set_fw_drv_ver_generic(lan10g_hw* hw, std::uint8_t major, std::uint8_t minor, std::uint8_t build,
                                           std::uint8_t sub) {
  LAN10G_TRACE_ENTER();
  if (lan10g_acquire_swfw_sync_api(hw, LAN10G_SWFW_HOST_INTERFACE) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  std::int32_t status = LAN10G_ERR_HOST_INTERFACE_COMMAND;
  for (std::uint32_t attempt = 0; attempt < LAN10G_FW_DRIVER_INFO_ATTEMPTS; ++attempt) {
    // Made again for every attempt: a failed one may have left a reply
    // header in the buffer.
    std::uint32_t message[LAN10G_FW_DRIVER_INFO_BYTES / 4];
    DriverInfoMessage(hw, major, minor, build, sub, message);
    status = lan10g_host_interface_command(hw, message, sizeof message);
    if (status != LAN10G_SUCCESS) continue;
    status = HeaderResponse(message[0]) == LAN10G_HI_RESPONSE_SUCCESS ? LAN10G_SUCCESS
                                                                       : LAN10G_ERR_HOST_INTERFACE_COMMAND;
    break;
  }
  lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_HOST_INTERFACE);
  return status;
}

// ---- thermal sensors ----
namespace {

constexpr std::uint32_t kStatusLanId1 = 0x4;  // status bit 2: the port's second function
// The chip's registers by the sensor's index.
constexpr std::uint8_t kTemperatureRegister[] = {0x00, 0x01, 0x23, 0x2A};
constexpr std::uint8_t kLimitRegister[] = {0x20, 0x19, 0x1A, 0x30};

// Only the second generation's first port reads the sensor.
bool ThermalSensorPort(lan10g_hw* hw) {
  return hw->mac.type == lan10g_mac_velnik && (lan10g_read_reg(hw, LAN10G_STATUS) & kStatusLanId1) == 0;
}

struct Sensor {
  std::uint8_t caution;
  std::uint8_t index;
  std::uint8_t location;
};
constexpr Sensor SensorOf(std::uint16_t word) {
  return {.caution = static_cast<std::uint8_t>(word & LAN10G_ETS_DATA_HTHRESH_MASK),
          .index = static_cast<std::uint8_t>((word & LAN10G_ETS_DATA_INDEX_MASK) >> LAN10G_ETS_DATA_INDEX_SHIFT),
          .location = static_cast<std::uint8_t>((word & LAN10G_ETS_DATA_LOC_MASK) >> LAN10G_ETS_DATA_LOC_SHIFT)};
}

}  // namespace

std::int32_t lan10g_get_thermal_sensor_data_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (!ThermalSensorPort(hw)) return LAN10G_NOT_IMPLEMENTED;
  std::uint16_t block = 0;
  std::int32_t status = lan10g_read_eeprom(hw, LAN10G_ETS_CFG, &block);
  if (status != LAN10G_SUCCESS) return status;
  if (block == 0 || block == 0xFFFF) return LAN10G_NOT_IMPLEMENTED;
  std::uint16_t config = 0;
  status = lan10g_read_eeprom(hw, block, &config);
  if (status != LAN10G_SUCCESS) return status;
  if ((config & LAN10G_ETS_TYPE_MASK) != 0) return LAN10G_NOT_IMPLEMENTED;

  std::uint32_t count = config & LAN10G_ETS_NUM_SENSORS_MASK;
  if (count > LAN10G_MAX_SENSORS) count = LAN10G_MAX_SENSORS;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t word = 0;
    status = lan10g_read_eeprom_at(hw, std::uint32_t{block} + 1 + i, &word);
    if (status != LAN10G_SUCCESS) return status;
    const Sensor sensor = SensorOf(word);
    if (sensor.location == 0) continue;
    status = lan10g_read_i2c_byte(hw, kTemperatureRegister[sensor.index], LAN10G_THERMAL_SENSOR_ADDRESS,
                                  &hw->mac.thermal_sensors[i].temperature);
    if (status != LAN10G_SUCCESS) return status;
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_init_thermal_sensor_thresh_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (lan10g_thermal_sensor& record : hw->mac.thermal_sensors) record = {};
  if (!ThermalSensorPort(hw)) return LAN10G_NOT_IMPLEMENTED;
  std::uint16_t block = 0;
  if (lan10g_read_eeprom(hw, LAN10G_ETS_CFG, &block) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(LAN10G_ETS_CFG));
    return LAN10G_NOT_IMPLEMENTED;
  }
  if (block == 0 || block == 0xFFFF) return LAN10G_NOT_IMPLEMENTED;
  std::uint16_t config = 0;
  if (lan10g_read_eeprom(hw, block, &config) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(block));
    return LAN10G_NOT_IMPLEMENTED;
  }
  if ((config & LAN10G_ETS_TYPE_MASK) != 0) return LAN10G_NOT_IMPLEMENTED;

  const auto delta = static_cast<std::uint8_t>((config & LAN10G_ETS_LTHRES_DELTA_MASK) >> LAN10G_ETS_LTHRES_DELTA_SHIFT);
  const std::uint32_t count = config & LAN10G_ETS_NUM_SENSORS_MASK;  // every sensor gets its limit
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = std::uint32_t{block} + 1 + i;
    std::uint16_t word = 0;
    if (lan10g_read_eeprom_at(hw, offset, &word) != LAN10G_SUCCESS) {
      LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(offset));
      continue;
    }
    const Sensor sensor = SensorOf(word);
    // A limit the chip does not take leaves the records as they are.
    (void)lan10g_write_i2c_byte(hw, kLimitRegister[sensor.index], LAN10G_THERMAL_SENSOR_ADDRESS, sensor.caution);
    if (i < LAN10G_MAX_SENSORS && sensor.location != 0) {
      lan10g_thermal_sensor& record = hw->mac.thermal_sensors[i];
      record.location = sensor.location;
      record.caution_threshold = sensor.caution;
      record.max_op_threshold = static_cast<std::uint8_t>(sensor.caution - delta);
    }
  }
  return LAN10G_SUCCESS;
}
