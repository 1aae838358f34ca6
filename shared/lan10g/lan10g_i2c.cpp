#include "lan10g_i2c.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint32_t kRetryPauseMs = 100;
constexpr int kBusClearPulses = 9;
constexpr std::uint32_t kClockHighUs = 4;
constexpr std::uint32_t kClockLowUs = 5;
constexpr std::uint32_t kStartSetupUs = 5;
constexpr std::uint32_t kStartHoldUs = 4;
constexpr std::uint32_t kStopSetupUs = 4;
constexpr std::uint32_t kStopHoldUs = 5;
constexpr std::uint32_t kDataSettleUs = 3;
constexpr std::uint32_t kEdgeUs = 1;
constexpr std::uint32_t kAckPollUs = 1;
constexpr std::uint8_t kReadBit = 0x01;

std::uint32_t ReadPins(lan10g_hw* hw) { return lan10g_read_reg(hw, LAN10G_I2CCTL); }

void WritePins(lan10g_hw* hw, std::uint32_t i2cctl) {
  lan10g_write_reg(hw, LAN10G_I2CCTL, i2cctl);
  lan10g_write_flush(hw);
}

// Address, offset, repeated start, address for reading, the byte, no
// acknowledge, stop; the first failure ends it.
std::int32_t ReadTransfer(lan10g_hw* hw, std::uint8_t byte_offset, std::uint8_t dev_addr, std::uint8_t* data) {
  lan10g_i2c_start(hw);
  std::int32_t status = lan10g_clock_out_i2c_byte(hw, dev_addr);
  if (status == LAN10G_SUCCESS) status = lan10g_get_i2c_ack(hw);
  if (status == LAN10G_SUCCESS) status = lan10g_clock_out_i2c_byte(hw, byte_offset);
  if (status == LAN10G_SUCCESS) status = lan10g_get_i2c_ack(hw);
  if (status != LAN10G_SUCCESS) return status;
  lan10g_i2c_start(hw);
  status = lan10g_clock_out_i2c_byte(hw, static_cast<std::uint8_t>(dev_addr | kReadBit));
  if (status == LAN10G_SUCCESS) status = lan10g_get_i2c_ack(hw);
  if (status != LAN10G_SUCCESS) return status;
  (void)lan10g_clock_in_i2c_byte(hw, data);  // answers 0
  status = lan10g_clock_out_i2c_bit(hw, true);
  if (status != LAN10G_SUCCESS) return status;
  lan10g_i2c_stop(hw);
  return LAN10G_SUCCESS;
}

std::int32_t WriteTransfer(lan10g_hw* hw, std::uint8_t byte_offset, std::uint8_t dev_addr, std::uint8_t data) {
  lan10g_i2c_start(hw);
  for (const std::uint8_t byte : {dev_addr, byte_offset, data}) {
    std::int32_t status = lan10g_clock_out_i2c_byte(hw, byte);
    if (status == LAN10G_SUCCESS) status = lan10g_get_i2c_ack(hw);
    if (status != LAN10G_SUCCESS) return status;
  }
  lan10g_i2c_stop(hw);
  return LAN10G_SUCCESS;
}

}  // namespace

void lan10g_set_i2c_slots(lan10g_phy_ops& ops) {
  ops.read_i2c_byte = lan10g_read_i2c_byte_generic;
  ops.write_i2c_byte = lan10g_write_i2c_byte_generic;
  ops.read_i2c_sff8472 = lan10g_read_i2c_sff8472_generic;
  ops.read_i2c_eeprom = lan10g_read_i2c_eeprom_generic;
  ops.write_i2c_eeprom = lan10g_write_i2c_eeprom_generic;
  ops.i2c_bus_clear = lan10g_i2c_bus_clear;
}

// Each attempt holds the resource through its bus clear and gives it back
// before the pause.
std::int32_t lan10g_read_i2c_byte_generic(lan10g_hw* hw, std::uint8_t byte_offset, std::uint8_t dev_addr,
                                          std::uint8_t* data) {
  LAN10G_TRACE_ENTER();
  if (data == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint16_t resource = lan10g_phy_resource(hw);
  std::int32_t status = LAN10G_ERR_I2C;
  for (std::uint32_t attempt = 1; attempt <= lan10g_polls.i2c_read_attempts; ++attempt) {
    // A failed attempt may have left bits of another byte here.
    *data = 0;
    if (lan10g_acquire_swfw_sync_api(hw, resource) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
    status = ReadTransfer(hw, byte_offset, dev_addr, data);
    if (status == LAN10G_SUCCESS) {
      lan10g_release_swfw_sync_api(hw, resource);
      return LAN10G_SUCCESS;
    }
    lan10g_i2c_bus_clear(hw);
    lan10g_release_swfw_sync_api(hw, resource);
    lan10g_msec_delay(kRetryPauseMs);
    if (attempt < lan10g_polls.i2c_read_attempts) {
      LAN10G_DIAG("%s: I2C byte read error - Retrying.\n");
    } else {
      LAN10G_DIAG("%s: I2C byte read error.\n");
    }
  }
  return status;
}

std::int32_t lan10g_write_i2c_byte_generic(lan10g_hw* hw, std::uint8_t byte_offset, std::uint8_t dev_addr,
                                           std::uint8_t data) {
  LAN10G_TRACE_ENTER();
  const std::uint16_t resource = lan10g_phy_resource(hw);
  if (lan10g_acquire_swfw_sync_api(hw, resource) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  const std::int32_t status = WriteTransfer(hw, byte_offset, dev_addr, data);
  if (status != LAN10G_SUCCESS) {
    lan10g_i2c_bus_clear(hw);
    LAN10G_DIAG("%s: I2C byte write error.\n");
  }
  lan10g_release_swfw_sync_api(hw, resource);
  return status;
}

std::int32_t lan10g_read_i2c_eeprom_generic(lan10g_hw* hw, std::uint8_t byte_offset, std::uint8_t* eeprom_data) {
  LAN10G_TRACE_ENTER();
  return lan10g_read_i2c_byte(hw, byte_offset, LAN10G_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

std::int32_t lan10g_read_i2c_sff8472_generic(lan10g_hw* hw, std::uint8_t byte_offset, std::uint8_t* sff8472_data) {
  return lan10g_read_i2c_byte(hw, byte_offset, LAN10G_I2C_EEPROM_DEV_ADDR2, sff8472_data);
}

std::int32_t lan10g_write_i2c_eeprom_generic(lan10g_hw* hw, std::uint8_t byte_offset, std::uint8_t eeprom_data) {
  LAN10G_TRACE_ENTER();
  return lan10g_write_i2c_byte(hw, byte_offset, LAN10G_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

void lan10g_i2c_bus_clear(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_i2c_start(hw);
  std::uint32_t i2cctl = ReadPins(hw);
  (void)lan10g_set_i2c_data(hw, &i2cctl, true);  // a device holding it low is what the pulses clear
  for (int pulse = 0; pulse < kBusClearPulses; ++pulse) {
    lan10g_raise_i2c_clk(hw, &i2cctl);
    lan10g_usec_delay(kClockHighUs);
    lan10g_lower_i2c_clk(hw, &i2cctl);
    lan10g_usec_delay(kClockLowUs);
  }
  lan10g_i2c_start(hw);
  lan10g_i2c_stop(hw);
}

// The data line falls while the clock is high. A line that does not follow
// shows in the transfer's next bit.
void lan10g_i2c_start(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadPins(hw);
  (void)lan10g_set_i2c_data(hw, &i2cctl, true);
  lan10g_raise_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kStartSetupUs);
  (void)lan10g_set_i2c_data(hw, &i2cctl, false);
  lan10g_usec_delay(kStartHoldUs);
  lan10g_lower_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kClockLowUs);
}

// The data line rises while the clock is high.
void lan10g_i2c_stop(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadPins(hw);
  (void)lan10g_set_i2c_data(hw, &i2cctl, false);
  lan10g_raise_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kStopSetupUs);
  (void)lan10g_set_i2c_data(hw, &i2cctl, true);
  lan10g_usec_delay(kStopHoldUs);
}

std::int32_t lan10g_clock_out_i2c_byte(lan10g_hw* hw, std::uint8_t data) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = LAN10G_SUCCESS;
  for (int bit = 7; bit >= 0 && status == LAN10G_SUCCESS; --bit) {
    status = lan10g_clock_out_i2c_bit(hw, ((data >> bit) & 1) != 0);
  }
  // Let go of the data line for the acknowledge.
  WritePins(hw, ReadPins(hw) | LAN10G_I2C_DATA_OUT);
  return status;
}

std::int32_t lan10g_clock_in_i2c_byte(lan10g_hw* hw, std::uint8_t* data) {
  LAN10G_TRACE_ENTER();
  for (int bit = 7; bit >= 0; --bit) {
    bool value = false;
    (void)lan10g_clock_in_i2c_bit(hw, &value);  // answers 0
    *data = static_cast<std::uint8_t>(*data | (value ? 1u << bit : 0u));
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_get_i2c_ack(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadPins(hw);
  lan10g_raise_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kClockHighUs);
  bool high = true;
  for (std::uint32_t poll = 0; poll < lan10g_polls.i2c_ack; ++poll) {
    if (poll != 0) lan10g_usec_delay(kAckPollUs);
    i2cctl = ReadPins(hw);
    high = lan10g_get_i2c_data(&i2cctl);
    if (!high) break;
  }
  std::int32_t status = LAN10G_SUCCESS;
  if (high) {
    LAN10G_DIAG("%s: I2C ack was not received.\n");
    status = LAN10G_ERR_I2C;
  }
  lan10g_lower_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kClockLowUs);
  return status;
}

std::int32_t lan10g_clock_out_i2c_bit(lan10g_hw* hw, bool data) {
  LAN10G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadPins(hw);
  if (lan10g_set_i2c_data(hw, &i2cctl, data) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: I2C data was not set to %X\n", data ? 1u : 0u);
    return LAN10G_ERR_I2C;
  }
  lan10g_raise_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kClockHighUs);
  lan10g_lower_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kClockLowUs);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_clock_in_i2c_bit(lan10g_hw* hw, bool* data) {
  LAN10G_TRACE_ENTER();
  std::uint32_t i2cctl = ReadPins(hw);
  lan10g_raise_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kClockHighUs);
  i2cctl = ReadPins(hw);
  *data = lan10g_get_i2c_data(&i2cctl);
  lan10g_lower_i2c_clk(hw, &i2cctl);
  lan10g_usec_delay(kClockLowUs);
  return LAN10G_SUCCESS;
}

void lan10g_raise_i2c_clk(lan10g_hw* hw, std::uint32_t* i2cctl) {
  LAN10G_TRACE_ENTER();
  for (std::uint32_t poll = 0; poll < lan10g_polls.i2c_clock_high; ++poll) {
    *i2cctl |= LAN10G_I2C_CLK_OUT;
    WritePins(hw, *i2cctl);
    lan10g_usec_delay(kEdgeUs);
    if ((ReadPins(hw) & LAN10G_I2C_CLK_IN) != 0) break;
  }
}

void lan10g_lower_i2c_clk(lan10g_hw* hw, std::uint32_t* i2cctl) {
  LAN10G_TRACE_ENTER();
  *i2cctl &= ~LAN10G_I2C_CLK_OUT;
  WritePins(hw, *i2cctl);
  lan10g_usec_delay(kEdgeUs);
}

std::int32_t lan10g_set_i2c_data(lan10g_hw* hw, std::uint32_t* i2cctl, bool data) {
  LAN10G_TRACE_ENTER();
  if (data) {
    *i2cctl |= LAN10G_I2C_DATA_OUT;
  } else {
    *i2cctl &= ~LAN10G_I2C_DATA_OUT;
  }
  WritePins(hw, *i2cctl);
  lan10g_usec_delay(kDataSettleUs);
  *i2cctl = ReadPins(hw);
  if (lan10g_get_i2c_data(i2cctl) != data) {
    LAN10G_DIAG("%s: Error - I2C data was not set to %X.\n", data ? 1u : 0u);
    return LAN10G_ERR_I2C;
  }
  return LAN10G_SUCCESS;
}

bool lan10g_get_i2c_data(std::uint32_t* i2cctl) {
  LAN10G_TRACE_ENTER();
  return (*i2cctl & LAN10G_I2C_DATA_IN) != 0;
}
