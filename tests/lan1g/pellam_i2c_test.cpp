// The server family's bit-banged I2C against the simulated controller's
// lines: a byte written and read on the thermal sensor, the nine tries of a
// read nothing acknowledges, the PHY-0 resource held through each try's bus
// clear and given back once per acquire, a refused resource, a clock held
// low and a stuck data line; and the thermal routines: only on tamsin
// function 0, the sensor block read from the NVM, seven limits programmed
// and entries 1 and 2 filled, sensors 1 and 2 read whatever the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_i2c.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/lan1g/lan1g.h"

namespace lan1g_test {
namespace {

using Lines = std::vector<std::string>;

// What the slots saw, in order, with the number of the lines register's
// writes so far.
struct Call {
  char kind;  // 'A' acquire, 'R' release, 'r' I2C read, 'w' I2C write
  std::uint32_t argument;
  std::size_t line_writes;
  bool operator==(const Call&) const = default;
};

class PellamI2c : public Lan1gAdapterTest {
 protected:
  PellamI2c() : model_(machine_.clock, sim::Lan1gPersonality::kGeneric) {
    current_ = this;
    UseRegisters(model_.registers);
    model_.features.i2c_bit_bang = true;
    sensor_.AttachTo(model_.i2c);
    hw_.mac.type = lan1g_tamsin;
    hw_.mac.ops.acquire_swfw_sync = Acquire;
    hw_.mac.ops.release_swfw_sync = Release;
    hw_.phy.ops.read_i2c_byte = lan1g_read_i2c_byte_generic;
    hw_.phy.ops.write_i2c_byte = lan1g_write_i2c_byte_generic;
    hw_.nvm.ops.read = ReadNvm;
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    // Bit-bang mode on, as the chip file leaves it.
    EXPECT_EQ(lan1g_set_i2c_bb(&hw_), LAN1G_SUCCESS);
    model_.registers.log.clear();
  }
  ~PellamI2c() override { current_ = nullptr; }

  static std::int32_t Acquire(lan1g_hw*, std::uint16_t mask) {
    current_->calls_.push_back({'A', mask, current_->LineWrites()});
    const bool refused = ++current_->acquires_ == current_->refuse_at_;
    return refused ? LAN1G_ERR_SWFW_SYNC : LAN1G_SUCCESS;
  }
  static void Release(lan1g_hw*, std::uint16_t mask) {
    current_->calls_.push_back({'R', mask, current_->LineWrites()});
  }
  static std::int32_t ReadNvm(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
    if (words != 1 || offset >= current_->nvm_.size() || current_->nvm_fails_.contains(offset)) return LAN1G_ERR_NVM;
    *data = current_->nvm_[offset];
    return LAN1G_SUCCESS;
  }
  // Thermal tests: I2C slots that record instead of driving the lines.
  static std::int32_t FakeRead(lan1g_hw*, std::uint8_t offset, std::uint8_t device, std::uint8_t* data) {
    current_->calls_.push_back({'r', std::uint32_t{device} << 8 | offset, 0});
    if (current_->i2c_status_ != LAN1G_SUCCESS) return current_->i2c_status_;
    *data = static_cast<std::uint8_t>(0x40 + offset);
    return LAN1G_SUCCESS;
  }
  static std::int32_t FakeWrite(lan1g_hw*, std::uint8_t offset, std::uint8_t device, std::uint8_t data) {
    current_->calls_.push_back({'w', std::uint32_t{device} << 16 | std::uint32_t{offset} << 8 | data, 0});
    return current_->i2c_status_;
  }
  void UseFakeI2c() {
    hw_.phy.ops.read_i2c_byte = FakeRead;
    hw_.phy.ops.write_i2c_byte = FakeWrite;
  }

  std::size_t LineWrites() const {
    std::size_t count = 0;
    for (const sim::RegisterAccess& access : model_.registers.log) count += access.write && access.offset == 0x102C;
    return count;
  }
  Lines Diagnostics() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.starts_with("00000040 ")) lines.push_back(line.substr(9));
    }
    return lines;
  }
  // Every write of the lines fell between an acquire and its release.
  void ExpectLinesOnlyUnderTheResource() const {
    bool held = false;
    std::size_t covered = 0;
    for (const Call& call : calls_) {
      if (call.kind == 'A') {
        EXPECT_FALSE(held) << "acquired twice";
        EXPECT_EQ(call.line_writes, covered) << "lines written without the resource";
        held = true;
      } else if (call.kind == 'R') {
        EXPECT_TRUE(held) << "released without holding";
        held = false;
        covered = call.line_writes;
      }
    }
    EXPECT_FALSE(held);
    EXPECT_EQ(LineWrites(), covered);
  }

  static inline PellamI2c* current_ = nullptr;
  sim::Lan1g model_;
  sim::ThermalSensor sensor_;
  std::vector<Call> calls_;
  int acquires_ = 0;
  int refuse_at_ = 0;
  std::array<std::uint16_t, 0x100> nvm_{};
  std::set<std::uint16_t> nvm_fails_;
  std::int32_t i2c_status_ = LAN1G_SUCCESS;
};

TEST_F(PellamI2c, WritesAndReadsAByteOfTheSensorUnderTheResource) {
  EXPECT_NE(model_.registers.Value(LAN1G_CTRL_EXT) & 0x02000000, 0u);
  EXPECT_EQ(model_.registers.Value(0x102C) & 0x2F00, 0x2900u);  // enable, both outputs let go

  sensor_.SetTemperature(2, 0x2B);
  EXPECT_EQ(lan1g_write_i2c_byte_generic(&hw_, 0x19, 0xF8, 0x5A), LAN1G_SUCCESS);
  std::uint8_t value = 0;
  EXPECT_EQ(lan1g_read_i2c_byte_generic(&hw_, 0x23, 0xF8, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x2B);
  EXPECT_EQ(sensor_.Limit(1), 0x5A);
  EXPECT_EQ(model_.i2c_lines.transfers,
            (std::vector<sim::I2cLineTransfer>{{true, 0x7C, 0x19, 0x5A}, {false, 0x7C, 0x23, 0x2B}}));
  ASSERT_EQ(calls_.size(), 4u);
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    EXPECT_EQ(calls_[i].kind, i % 2 == 0 ? 'A' : 'R');
    EXPECT_EQ(calls_[i].argument, LAN1G_I2C_SWFW_MASK);
  }
  ExpectLinesOnlyUnderTheResource();
  EXPECT_TRUE(Diagnostics().empty());
  EXPECT_EQ(model_.i2c_lines.stops, 2u);
}

// Nothing acknowledges: nine tries 100 ms apart, each holding the resource
// through its bus clear and releasing it once.
TEST_F(PellamI2c, AReadNothingAcknowledgesTriesNineTimes) {
  std::uint8_t value = 0x77;
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_read_i2c_byte_generic(&hw_, 0x00, 0xA0, &value), LAN1G_I2C_ERR);
  EXPECT_GE(machine_.clock.Now() - before, 900 * sim::kMillisecond);
  EXPECT_EQ(model_.i2c_lines.unanswered, 18u);  // each try's address, and the ones its bus clear clocks
  ASSERT_EQ(calls_.size(), 18u);
  ExpectLinesOnlyUnderTheResource();
  Lines expected;
  for (int attempt = 1; attempt <= 9; ++attempt) {
    expected.push_back("lan1g_get_i2c_ack: I2C ack was not received.\n");
    expected.push_back(attempt < 9 ? "lan1g_read_i2c_byte_generic: I2C byte read error - Retrying.\n"
                                   : "lan1g_read_i2c_byte_generic: I2C byte read error.\n");
  }
  EXPECT_EQ(Diagnostics(), expected);
}

TEST_F(PellamI2c, ARefusedResourceIsThirteen) {
  struct Case {
    const char* name;
    int refuse_at;
    std::uint8_t device;
    std::size_t releases;
  };
  for (const Case& c : {Case{"first acquire", 1, 0xF8, 0}, Case{"third try", 3, 0xA0, 2}}) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    acquires_ = 0;
    refuse_at_ = c.refuse_at;
    model_.registers.log.clear();
    std::uint8_t value = 0;
    EXPECT_EQ(lan1g_read_i2c_byte_generic(&hw_, 0x00, c.device, &value), LAN1G_I2C_ERR_SWFW_SYNC);
    EXPECT_EQ(std::count_if(calls_.begin(), calls_.end(), [](const Call& call) { return call.kind == 'R'; }),
              static_cast<std::ptrdiff_t>(c.releases));
    if (c.releases == 0) {
      EXPECT_EQ(LineWrites(), 0u);
    }
  }
  calls_.clear();
  acquires_ = 0;
  refuse_at_ = 1;
  model_.registers.log.clear();
  EXPECT_EQ(lan1g_write_i2c_byte_generic(&hw_, 0x20, 0xF8, 1), LAN1G_I2C_ERR_SWFW_SYNC);
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_EQ(LineWrites(), 0u);
  EXPECT_EQ(sensor_.writes, 0u);
}

TEST_F(PellamI2c, AClockHeldLowFailsTheAcknowledgeWithTheClockDrivenHigh) {
  model_.i2c_lines.faults.clock_held_low = true;
  EXPECT_EQ(lan1g_get_i2c_ack(&hw_), LAN1G_I2C_ERR);
  std::size_t reads = 0;
  std::optional<std::uint32_t> last_written;
  for (const sim::RegisterAccess& access : model_.registers.log) {
    if (access.offset != 0x102C) continue;
    if (access.write) last_written = static_cast<std::uint32_t>(access.value);
    reads += !access.write;
  }
  EXPECT_EQ(reads, 11u);  // the copy, then ten polls
  ASSERT_TRUE(last_written.has_value());
  EXPECT_EQ(*last_written & (LAN1G_I2C_PARAMS_CLK_OUT | LAN1G_I2C_PARAMS_CLK_OE_N), LAN1G_I2C_PARAMS_CLK_OUT);
  EXPECT_TRUE(Diagnostics().empty());

  model_.registers.log.clear();
  std::uint8_t value = 0;
  EXPECT_EQ(lan1g_read_i2c_byte_generic(&hw_, 0x00, 0xF8, &value), LAN1G_I2C_ERR);
  ExpectLinesOnlyUnderTheResource();
  EXPECT_EQ(sensor_.reads, 0u);
}

// A write has no retry: one bus clear under the resource, one release.
TEST_F(PellamI2c, AStuckDataLineFailsAWriteOnce) {
  model_.i2c_lines.faults.data_stuck = false;
  EXPECT_EQ(lan1g_write_i2c_byte_generic(&hw_, 0x20, 0xF8, 0x33), LAN1G_I2C_ERR);
  EXPECT_EQ(calls_.size(), 2u);
  ExpectLinesOnlyUnderTheResource();
  const Lines lines = Diagnostics();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "lan1g_write_i2c_byte_generic: I2C byte write error.\n");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "lan1g_set_i2c_data: Error - I2C data was not set to 1.\n"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "lan1g_clock_out_i2c_bit: I2C data was not set to 1\n"),
            lines.end());
  EXPECT_EQ(sensor_.writes, 0u);
}

// ---- thermal ---------------------------------------------------------------------------

constexpr std::uint16_t kBlock = 0x40;
std::uint16_t SensorWord(std::uint8_t limit, std::uint8_t index, std::uint8_t location) {
  return static_cast<std::uint16_t>(limit | index << 8 | location << 10);
}

TEST_F(PellamI2c, ThermalOnlyOnTamsinFunctionZero) {
  UseFakeI2c();
  nvm_[LAN1G_NVM_ETS_OFFSET] = kBlock;
  nvm_[kBlock] = 1;
  nvm_[kBlock + 1] = SensorWord(0x50, 1, 1);
  struct Case {
    lan1g_mac_type type;
    std::uint16_t func;
  };
  for (const Case c : {Case{lan1g_tamsin, 1}, Case{lan1g_pellam, 0}, Case{static_cast<lan1g_mac_type>(27), 0},
                       Case{static_cast<lan1g_mac_type>(29), 0}}) {
    SCOPED_TRACE(testing::Message() << c.type << " function " << c.func);
    hw_.mac.type = c.type;
    hw_.bus.func = c.func;
    hw_.mac.thermal_sensor_data[1].temp = 0x11;
    EXPECT_EQ(lan1g_get_thermal_sensor_data_generic(&hw_), LAN1G_THERMAL_NOT_SUPPORTED);
    EXPECT_EQ(lan1g_init_thermal_sensor_thresh_generic(&hw_), LAN1G_THERMAL_NOT_SUPPORTED);
    EXPECT_EQ(hw_.mac.thermal_sensor_data[1].temp, 0x11);
    EXPECT_EQ(hw_.mac.thermal_sensor_data[0].location, 0);
  }
  EXPECT_TRUE(model_.registers.log.empty());
  EXPECT_TRUE(calls_.empty());
}

// Seven sensors: seven limits at the registers their indexes name, entries
// 1 and 2 filled; the delta comes off the limit in eight bits.
TEST_F(PellamI2c, ThresholdsProgramEveryLimitAndFillTwoEntries) {
  const sim::Register rows[] = {
      {.name = "thermal status", .offset = LAN1G_THERMAL_STATUS, .width = 4, .reset = 0x1234},
      {.name = "low threshold", .offset = LAN1G_THERMAL_LOW_THRESHOLD, .width = 4, .reset = 0x0155},
      {.name = "high threshold", .offset = LAN1G_THERMAL_HIGH_THRESHOLD, .width = 4, .reset = 0x0266},
  };
  sim::RegisterFile thermal(machine_.clock, 0x10000, rows);
  UseRegisters(thermal);
  UseFakeI2c();
  nvm_[LAN1G_NVM_ETS_OFFSET] = kBlock;
  nvm_[kBlock] = 7 | 0x10 << 6;  // delta 16
  const std::uint16_t words[7] = {SensorWord(0x08, 2, 3), SensorWord(0x60, 0, 0), SensorWord(0x61, 3, 1),
                                  SensorWord(0x62, 1, 2), SensorWord(0x63, 2, 0), SensorWord(0x64, 0, 4),
                                  SensorWord(0x65, 1, 15)};
  for (int i = 0; i < 7; ++i) nvm_[kBlock + 1 + i] = words[i];
  hw_.mac.thermal_sensor_data[2] = {9, 9, 9, 9};

  EXPECT_EQ(lan1g_init_thermal_sensor_thresh_generic(&hw_), LAN1G_SUCCESS);
  const std::uint8_t limit_register[4] = {0x20, 0x19, 0x1A, 0x30};
  std::vector<Call> expected;
  for (const std::uint16_t word : words) {
    expected.push_back({'w', 0xF8u << 16 | std::uint32_t{limit_register[(word >> 8) & 3]} << 8 | (word & 0xFF), 0});
  }
  EXPECT_EQ(calls_, expected);
  const lan1g_thermal_sensor_data* data = hw_.mac.thermal_sensor_data;
  EXPECT_EQ(data[0].location, 1);
  EXPECT_EQ(data[0].caution_thresh, 0x66);
  EXPECT_EQ(data[0].max_op_thresh, 0x55);
  EXPECT_EQ(data[1].location, 3);
  EXPECT_EQ(data[1].caution_thresh, 0x08);
  EXPECT_EQ(data[1].max_op_thresh, 0xF8);  // 0x08 - 16 in eight bits
  EXPECT_EQ(data[2].location, 0);          // not fitted: cleared
  EXPECT_EQ(data[2].caution_thresh, 0);
  EXPECT_EQ(data[2].temp, 0);

  // A failed limit write changes nothing of the above.
  calls_.clear();
  i2c_status_ = LAN1G_I2C_ERR;
  EXPECT_EQ(lan1g_init_thermal_sensor_thresh_generic(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(calls_.size(), 7u);
  EXPECT_EQ(data[1].location, 3);

  // Data: entry 0 from the status register's low byte.
  EXPECT_EQ(lan1g_get_thermal_sensor_data_generic(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(data[0].temp, 0x34);
}

// Sensors 1 to min(count, 2), fitted ones only; a failed read leaves the entry.
TEST_F(PellamI2c, DataReadsSensorsOneAndTwoAtMost) {
  UseFakeI2c();
  nvm_[LAN1G_NVM_ETS_OFFSET] = kBlock;
  nvm_[kBlock + 1] = SensorWord(0x50, 1, 1);
  nvm_[kBlock + 2] = SensorWord(0x50, 2, 2);
  nvm_[kBlock + 3] = SensorWord(0x50, 3, 3);
  struct Case {
    std::uint16_t count;
    std::vector<std::uint32_t> reads;
  };
  const Case cases[] = {{0, {}},
                        {1, {0xF801}},
                        {2, {0xF801, 0xF823}},
                        {3, {0xF801, 0xF823}},
                        {7, {0xF801, 0xF823}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    nvm_[kBlock] = c.count;
    calls_.clear();
    for (auto& entry : hw_.mac.thermal_sensor_data) entry.temp = 0x11;
    EXPECT_EQ(lan1g_get_thermal_sensor_data_generic(&hw_), LAN1G_SUCCESS);
    std::vector<std::uint32_t> reads;
    for (const Call& call : calls_) reads.push_back(call.argument);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(hw_.mac.thermal_sensor_data[1].temp, c.count >= 1 ? 0x41 : 0x11);
    EXPECT_EQ(hw_.mac.thermal_sensor_data[2].temp, c.count >= 2 ? 0x63 : 0x11);
  }
  nvm_[kBlock + 2] = SensorWord(0x50, 2, 0);  // not fitted
  i2c_status_ = LAN1G_I2C_ERR;
  calls_.clear();
  for (auto& entry : hw_.mac.thermal_sensor_data) entry.temp = 0x11;
  EXPECT_EQ(lan1g_get_thermal_sensor_data_generic(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_EQ(hw_.mac.thermal_sensor_data[1].temp, 0x11);
}

// No block, an unsupported sensor type, and NVM reads that fail (taken as
// 0xFFFF: no block, or a configuration of an unknown type).
TEST_F(PellamI2c, SensorBlockCases) {
  UseFakeI2c();
  struct Case {
    const char* name;
    std::uint16_t pointer;
    std::uint16_t config;
    std::set<std::uint16_t> fails;
    std::int32_t status;
  };
  const Case cases[] = {
      {"no block", 0x0000, 1, {}, LAN1G_SUCCESS},
      {"erased pointer", 0xFFFF, 1, {}, LAN1G_SUCCESS},
      {"sensor type 1", kBlock, 1 | 1 << 3, {}, LAN1G_THERMAL_NOT_SUPPORTED},
      {"pointer unreadable", kBlock, 1, {LAN1G_NVM_ETS_OFFSET}, LAN1G_SUCCESS},
      {"configuration unreadable", kBlock, 1, {kBlock}, LAN1G_THERMAL_NOT_SUPPORTED},
  };
  nvm_[kBlock + 1] = SensorWord(0x50, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nvm_[LAN1G_NVM_ETS_OFFSET] = c.pointer;
    nvm_[kBlock] = c.config;
    nvm_fails_ = c.fails;
    calls_.clear();
    EXPECT_EQ(lan1g_get_thermal_sensor_data_generic(&hw_), c.status);
    EXPECT_EQ(lan1g_init_thermal_sensor_thresh_generic(&hw_), c.status);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(hw_.mac.thermal_sensor_data[0].location, 1);
    EXPECT_EQ(hw_.mac.thermal_sensor_data[1].location, 0);
  }
}

// Through the lines to the simulated sensor.
TEST_F(PellamI2c, ThermalRoutinesReachTheSensorOverTheLines) {
  nvm_[LAN1G_NVM_ETS_OFFSET] = kBlock;
  nvm_[kBlock] = 2;
  nvm_[kBlock + 1] = SensorWord(0x55, 3, 1);
  nvm_[kBlock + 2] = SensorWord(0x66, 0, 2);
  sensor_.SetTemperature(3, 0x31);
  sensor_.SetTemperature(0, 0x2F);
  EXPECT_EQ(lan1g_init_thermal_sensor_thresh_generic(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(sensor_.Limit(3), 0x55);
  EXPECT_EQ(sensor_.Limit(0), 0x66);
  EXPECT_EQ(lan1g_get_thermal_sensor_data_generic(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.mac.thermal_sensor_data[1].temp, 0x31);
  EXPECT_EQ(hw_.mac.thermal_sensor_data[2].temp, 0x2F);
  ExpectLinesOnlyUnderTheResource();
}

}  // namespace
}  // namespace lan1g_test
