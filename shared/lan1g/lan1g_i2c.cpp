#include "lan1g_i2c.h"

#include <algorithm>

#include "lan1g_api.h"
#include "lan1g_defines.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kTryPauseMs = 100;
constexpr int kBusClearPulses = 9;

// The external sensor's registers by its index (two bits).
constexpr std::uint8_t kSensorTemperature[4] = {0x00, 0x01, 0x23, 0x2A};
constexpr std::uint8_t kSensorLimit[4] = {0x20, 0x19, 0x1A, 0x30};
constexpr std::uint16_t kSensorCount = 0x0007;
constexpr std::uint16_t kSensorType = 0x0038;
constexpr std::uint16_t kLowThresholdDelta = 0x07C0;
constexpr unsigned kLowThresholdDeltaShift = 6;
constexpr std::uint16_t kSensorLimitBits = 0x00FF;
constexpr unsigned kSensorIndexShift = 8;
constexpr std::uint16_t kSensorLocation = 0x3C00;
constexpr unsigned kSensorLocationShift = 10;
constexpr std::size_t kExternalEntries = 2;  // entries 1 and 2 of the thermal data

std::uint32_t ReadParams(lan1g_hw* hw) { return lan1g_read_reg(hw, LAN1G_I2C_PARAMS); }

void WriteParams(lan1g_hw* hw, std::uint32_t value) {
  lan1g_write_reg(hw, LAN1G_I2C_PARAMS, value);
  lan1g_write_flush(hw);
}

// A word of the NVM; a failed read counts as erased.
std::uint16_t ReadNvmWord(lan1g_hw* hw, std::uint16_t offset) {
  std::uint16_t word = 0xFFFF;
  if (lan1g_read_nvm(hw, offset, 1, &word) != LAN1G_SUCCESS) word = 0xFFFF;
  return word;
}

bool ThermalSupported(const lan1g_hw* hw) { return hw->mac.type == lan1g_tamsin && hw->bus.func == 0; }

std::int32_t AcquireBus(lan1g_hw* hw) {
  if (hw->mac.ops.acquire_swfw_sync == nullptr) return LAN1G_I2C_ERR_SWFW_SYNC;
  return hw->mac.ops.acquire_swfw_sync(hw, LAN1G_I2C_SWFW_MASK) == LAN1G_SUCCESS ? LAN1G_SUCCESS
                                                                                : LAN1G_I2C_ERR_SWFW_SYNC;
}

void ReleaseBus(lan1g_hw* hw) {
  if (hw->mac.ops.release_swfw_sync != nullptr) hw->mac.ops.release_swfw_sync(hw, LAN1G_I2C_SWFW_MASK);
}

// Address, offset, repeated start, address for reading, the byte, no
// acknowledge, stop; the earliest failure ends it.
std::int32_t ReadTransaction(lan1g_hw* hw, std::uint8_t byte_offset, std::uint8_t device_address,
                             std::uint8_t* data) {
  lan1g_i2c_start(hw);
  std::int32_t status = lan1g_clock_out_i2c_byte(hw, device_address);
  if (status == LAN1G_SUCCESS) status = lan1g_get_i2c_ack(hw);
  if (status == LAN1G_SUCCESS) status = lan1g_clock_out_i2c_byte(hw, byte_offset);
  if (status == LAN1G_SUCCESS) status = lan1g_get_i2c_ack(hw);
  if (status != LAN1G_SUCCESS) return status;
  lan1g_i2c_start(hw);
  status = lan1g_clock_out_i2c_byte(hw, static_cast<std::uint8_t>(device_address | 0x01));
  if (status == LAN1G_SUCCESS) status = lan1g_get_i2c_ack(hw);
  if (status != LAN1G_SUCCESS) return status;
  (void)lan1g_clock_in_i2c_byte(hw, data);
  status = lan1g_clock_out_i2c_bit(hw, true);
  if (status != LAN1G_SUCCESS) return status;
  lan1g_i2c_stop(hw);
  return LAN1G_SUCCESS;
}

std::int32_t WriteTransaction(lan1g_hw* hw, std::uint8_t byte_offset, std::uint8_t device_address,
                              std::uint8_t data) {
  lan1g_i2c_start(hw);
  for (const std::uint8_t byte : {device_address, byte_offset, data}) {
    std::int32_t status = lan1g_clock_out_i2c_byte(hw, byte);
    if (status == LAN1G_SUCCESS) status = lan1g_get_i2c_ack(hw);
    if (status != LAN1G_SUCCESS) return status;
  }
  lan1g_i2c_stop(hw);
  return LAN1G_SUCCESS;
}

}  // namespace

std::int32_t lan1g_set_i2c_bb(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) | LAN1G_CTRL_EXT_I2C_ENABLE);
  lan1g_write_flush(hw);
  WriteParams(hw, ReadParams(hw) | LAN1G_I2C_PARAMS_BB_EN | LAN1G_I2C_PARAMS_DATA_OE_N | LAN1G_I2C_PARAMS_CLK_OE_N);
  return LAN1G_SUCCESS;
}

// Each try holds the resource through its bus clear and gives it back once.
std::int32_t lan1g_read_i2c_byte_generic(lan1g_hw* hw, std::uint8_t byte_offset, std::uint8_t device_address,
                                         std::uint8_t* data) {
  LAN1G_TRACE_ENTER();
  std::uint8_t scratch = 0;
  if (data == nullptr) data = &scratch;
  std::int32_t status = LAN1G_SUCCESS;
  for (std::uint32_t attempt = 1; attempt <= lan1g_polls.i2c_read_tries; ++attempt) {
    if (AcquireBus(hw) != LAN1G_SUCCESS) return LAN1G_I2C_ERR_SWFW_SYNC;
    status = ReadTransaction(hw, byte_offset, device_address, data);
    if (status == LAN1G_SUCCESS) {
      ReleaseBus(hw);
      return LAN1G_SUCCESS;
    }
    lan1g_i2c_bus_clear(hw);
    ReleaseBus(hw);
    lan1g_msec_delay(kTryPauseMs);
    if (attempt < lan1g_polls.i2c_read_tries) {
      LAN1G_DIAG("%s: I2C byte read error - Retrying.\n");
    } else {
      LAN1G_DIAG("%s: I2C byte read error.\n");
    }
  }
  return status;
}

std::int32_t lan1g_write_i2c_byte_generic(lan1g_hw* hw, std::uint8_t byte_offset, std::uint8_t device_address,
                                          std::uint8_t data) {
  LAN1G_TRACE_ENTER();
  if (AcquireBus(hw) != LAN1G_SUCCESS) return LAN1G_I2C_ERR_SWFW_SYNC;
  const std::int32_t status = WriteTransaction(hw, byte_offset, device_address, data);
  if (status != LAN1G_SUCCESS) {
    lan1g_i2c_bus_clear(hw);
    LAN1G_DIAG("%s: I2C byte write error.\n");
  }
  ReleaseBus(hw);
  return status;
}

void lan1g_i2c_start(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadParams(hw);
  (void)lan1g_set_i2c_data(hw, &i2cctl, true);
  lan1g_raise_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(5);
  (void)lan1g_set_i2c_data(hw, &i2cctl, false);
  lan1g_usec_delay(4);
  lan1g_lower_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(5);
}

void lan1g_i2c_stop(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadParams(hw);
  (void)lan1g_set_i2c_data(hw, &i2cctl, false);
  lan1g_raise_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(4);
  (void)lan1g_set_i2c_data(hw, &i2cctl, true);
  lan1g_usec_delay(5);
}

void lan1g_i2c_bus_clear(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_i2c_start(hw);
  std::uint32_t i2cctl = ReadParams(hw);
  (void)lan1g_set_i2c_data(hw, &i2cctl, true);
  for (int pulse = 0; pulse < kBusClearPulses; ++pulse) {
    lan1g_raise_i2c_clk(hw, &i2cctl);
    lan1g_usec_delay(4);
    lan1g_lower_i2c_clk(hw, &i2cctl);
    lan1g_usec_delay(5);
  }
  lan1g_i2c_start(hw);
  lan1g_i2c_stop(hw);
}

std::int32_t lan1g_clock_in_i2c_byte(lan1g_hw* hw, std::uint8_t* data) {
  LAN1G_TRACE_ENTER();
  std::uint8_t byte = 0;
  for (int bit = 7; bit >= 0; --bit) {
    bool value = false;
    (void)lan1g_clock_in_i2c_bit(hw, &value);
    byte = static_cast<std::uint8_t>(byte | (value ? 1u << bit : 0u));
  }
  *data = byte;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_clock_out_i2c_byte(lan1g_hw* hw, std::uint8_t data) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = LAN1G_SUCCESS;
  for (int bit = 7; bit >= 0 && status == LAN1G_SUCCESS; --bit) {
    status = lan1g_clock_out_i2c_bit(hw, ((data >> bit) & 1) != 0);
  }
  // Let go of the data line for the acknowledge.
  WriteParams(hw, ReadParams(hw) | LAN1G_I2C_PARAMS_DATA_OE_N);
  return status;
}

std::int32_t lan1g_get_i2c_ack(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadParams(hw);
  lan1g_raise_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(4);
  // A device may stretch the clock.
  for (std::uint32_t poll = 0; poll < lan1g_polls.i2c_clock; ++poll) {
    lan1g_usec_delay(1);
    i2cctl = ReadParams(hw);
    if ((i2cctl & LAN1G_I2C_PARAMS_CLK_IN) != 0) break;
  }
  if ((i2cctl & LAN1G_I2C_PARAMS_CLK_IN) == 0) return LAN1G_I2C_ERR;
  std::int32_t status = LAN1G_SUCCESS;
  if (lan1g_get_i2c_data(i2cctl)) {
    LAN1G_DIAG("%s: I2C ack was not received.\n");
    status = LAN1G_I2C_ERR;
  }
  lan1g_lower_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(5);
  return status;
}

std::int32_t lan1g_clock_in_i2c_bit(lan1g_hw* hw, bool* data) {
  LAN1G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadParams(hw);
  lan1g_raise_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(4);
  i2cctl = ReadParams(hw);
  *data = lan1g_get_i2c_data(i2cctl);
  lan1g_lower_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(5);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_clock_out_i2c_bit(lan1g_hw* hw, bool data) {
  LAN1G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadParams(hw);
  const std::int32_t status = lan1g_set_i2c_data(hw, &i2cctl, data);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: I2C data was not set to %X\n", data ? 1u : 0u);
    return LAN1G_I2C_ERR;
  }
  lan1g_raise_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(4);
  lan1g_lower_i2c_clk(hw, &i2cctl);
  lan1g_usec_delay(5);
  return LAN1G_SUCCESS;
}

void lan1g_raise_i2c_clk(lan1g_hw* hw, std::uint32_t* i2cctl) {
  LAN1G_TRACE_ENTER();
  *i2cctl = (*i2cctl | LAN1G_I2C_PARAMS_CLK_OUT) & ~LAN1G_I2C_PARAMS_CLK_OE_N;
  WriteParams(hw, *i2cctl);
  lan1g_usec_delay(1);
}

void lan1g_lower_i2c_clk(lan1g_hw* hw, std::uint32_t* i2cctl) {
  LAN1G_TRACE_ENTER();
  *i2cctl &= ~(LAN1G_I2C_PARAMS_CLK_OUT | LAN1G_I2C_PARAMS_CLK_OE_N);
  WriteParams(hw, *i2cctl);
  lan1g_usec_delay(1);
}

std::int32_t lan1g_set_i2c_data(lan1g_hw* hw, std::uint32_t* i2cctl, bool data) {
  LAN1G_TRACE_ENTER();
  if (data) {
    *i2cctl |= LAN1G_I2C_PARAMS_DATA_OUT;
  } else {
    *i2cctl &= ~LAN1G_I2C_PARAMS_DATA_OUT;
  }
  *i2cctl = (*i2cctl & ~LAN1G_I2C_PARAMS_DATA_OE_N) | LAN1G_I2C_PARAMS_CLK_OE_N;
  WriteParams(hw, *i2cctl);
  lan1g_usec_delay(3);
  *i2cctl = ReadParams(hw);
  if (lan1g_get_i2c_data(*i2cctl) != data) {
    LAN1G_DIAG("%s: Error - I2C data was not set to %X.\n", data ? 1u : 0u);
    return LAN1G_I2C_ERR;
  }
  return LAN1G_SUCCESS;
}

bool lan1g_get_i2c_data(std::uint32_t i2cctl) {
  LAN1G_TRACE_ENTER();
  return (i2cctl & LAN1G_I2C_PARAMS_DATA_IN) != 0;
}

std::int32_t lan1g_get_thermal_sensor_data_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!ThermalSupported(hw)) return LAN1G_THERMAL_NOT_SUPPORTED;
  lan1g_thermal_sensor_data* const data = hw->mac.thermal_sensor_data;
  data[0].temp = static_cast<std::uint8_t>(lan1g_read_reg(hw, LAN1G_THERMAL_STATUS));
  const std::uint16_t block = ReadNvmWord(hw, LAN1G_NVM_ETS_OFFSET);
  if (block == 0x0000 || block == 0xFFFF) return LAN1G_SUCCESS;
  const std::uint16_t config = ReadNvmWord(hw, block);
  if ((config & kSensorType) != 0) return LAN1G_THERMAL_NOT_SUPPORTED;
  // Entries 1 and 2 only, however many sensors the block counts.
  const std::size_t count = std::min<std::size_t>(config & kSensorCount, kExternalEntries);
  for (std::size_t i = 1; i <= count; ++i) {
    const std::uint16_t sensor = ReadNvmWord(hw, static_cast<std::uint16_t>(block + i));
    if ((sensor & kSensorLocation) == 0) continue;
    const std::uint8_t index = (sensor >> kSensorIndexShift) & 0x3;
    // A failed read leaves the entry as it was.
    if (hw->phy.ops.read_i2c_byte != nullptr) {
      (void)hw->phy.ops.read_i2c_byte(hw, kSensorTemperature[index], LAN1G_THERMAL_SENSOR_ADDRESS, &data[i].temp);
    }
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_thermal_sensor_thresh_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!ThermalSupported(hw)) return LAN1G_THERMAL_NOT_SUPPORTED;
  lan1g_thermal_sensor_data* const data = hw->mac.thermal_sensor_data;
  for (std::size_t i = 0; i <= kExternalEntries; ++i) data[i] = {};
  data[0].location = 1;
  data[0].caution_thresh = static_cast<std::uint8_t>(lan1g_read_reg(hw, LAN1G_THERMAL_HIGH_THRESHOLD));
  data[0].max_op_thresh = static_cast<std::uint8_t>(lan1g_read_reg(hw, LAN1G_THERMAL_LOW_THRESHOLD));
  const std::uint16_t block = ReadNvmWord(hw, LAN1G_NVM_ETS_OFFSET);
  if (block == 0x0000 || block == 0xFFFF) return LAN1G_SUCCESS;
  const std::uint16_t config = ReadNvmWord(hw, block);
  if ((config & kSensorType) != 0) return LAN1G_THERMAL_NOT_SUPPORTED;
  const auto delta = static_cast<std::uint8_t>((config & kLowThresholdDelta) >> kLowThresholdDeltaShift);
  const std::uint16_t count = config & kSensorCount;
  for (std::uint16_t i = 1; i <= count; ++i) {
    const std::uint16_t sensor = ReadNvmWord(hw, static_cast<std::uint16_t>(block + i));
    const std::uint8_t index = (sensor >> kSensorIndexShift) & 0x3;
    const auto limit = static_cast<std::uint8_t>(sensor & kSensorLimitBits);
    if (hw->phy.ops.write_i2c_byte != nullptr) {
      (void)hw->phy.ops.write_i2c_byte(hw, kSensorLimit[index], LAN1G_THERMAL_SENSOR_ADDRESS, limit);
    }
    const auto location = static_cast<std::uint8_t>((sensor & kSensorLocation) >> kSensorLocationShift);
    if (i <= kExternalEntries && location != 0) {
      data[i].location = location;
      data[i].caution_thresh = limit;
      data[i].max_op_thresh = static_cast<std::uint8_t>(limit - delta);
    }
  }
  return LAN1G_SUCCESS;
}
