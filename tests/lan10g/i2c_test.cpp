// The bit-banged I2C bus against the 10-gigabit model's pin register and the
// SFP module and thermal sensor on it: bytes read and written under the
// port's PHY resource, the ten attempts of a read nothing acknowledges (once
// at full length), a table of outcomes with the attempts cut short, a retry
// that starts from a clear byte, and a clock that a device holds past the
// poll limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lan10g_fixture.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_i2c.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/blocks/i2c/i2c_bit_bang.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/swfw_sync.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint8_t kSensor = LAN10G_I2C_THERMAL_SENSOR_ADDR;

class Lan10gI2c : public Lan10gAdapterTest {
 protected:
  Lan10gI2c() : model_(machine_.clock, sim::Lan10gPersonality::kVelnik) {
    State().window = test::RegisterWindow(model_.registers);
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    hw_.mac.ops.acquire_swfw_sync = lan10g_acquire_swfw_sync;
    hw_.mac.ops.release_swfw_sync = lan10g_release_swfw_sync;
    EXPECT_EQ(lan10g_init_phy_ops_generic(&hw_), LAN10G_SUCCESS);
    std::vector<std::uint8_t> image(512, 0);
    image[0] = 3;
    image[3] = 0x10;
    image[256 + 0x5F] = 0x3C;
    model_.UseSfp(image);
    sensor_ = &model_.UseThermalSensor();
    sensor_->SetTemperature(0, 0x2A);
    Restart();
  }

  // The logs and the trace empty, the clock's start taken.
  void Restart() {
    model_.registers.log.clear();
    model_.i2c_lines().transfers.clear();
    ClearTrace();
    start_ = machine_.clock.Now();
  }
  std::uint64_t ElapsedUs() const { return (machine_.clock.Now() - start_) / sim::kMicrosecond; }
  std::size_t PinWrites() const {
    return static_cast<std::size_t>(std::count_if(model_.registers.log.begin(), model_.registers.log.end(),
                                                  [](const sim::RegisterAccess& a) {
                                                    return a.write && a.offset == LAN10G_I2CCTL;
                                                  }));
  }
  Lines Diagnostics() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.starts_with("00000040 ")) lines.push_back(line.substr(9));
    }
    return lines;
  }
  std::size_t EntryLines(const std::string& function) const {
    const Lines trace = Trace();
    return static_cast<std::size_t>(
        std::count(trace.begin(), trace.end(), "00010000 Entering " + function + "\n"));
  }
  // The resource bits software set and cleared in SW_FW_SYNC, in order
  // (+mask taken, -mask given back), and whether every write of the pins
  // fell while it was held.
  struct Holds {
    std::vector<int> changes;
    bool pins_only_held = true;
  };
  Holds ResourceHolds() const {
    Holds holds;
    std::uint32_t held = 0;
    for (const sim::RegisterAccess& a : model_.registers.log) {
      if (!a.write) continue;
      if (a.offset == LAN10G_SW_FW_SYNC) {
        const auto now = static_cast<std::uint32_t>(a.value) & (LAN10G_SWFW_PHY0 | LAN10G_SWFW_PHY1);
        if (now != held) holds.changes.push_back(now > held ? static_cast<int>(now) : -static_cast<int>(held));
        held = now;
      } else if (a.offset == LAN10G_I2CCTL && held == 0) {
        holds.pins_only_held = false;
      }
    }
    return holds;
  }

  sim::Lan10g model_;
  sim::ThermalSensor* sensor_ = nullptr;
  std::uint64_t start_ = 0;
};

// Each byte under the port's PHY resource, taken and given back once; the
// second port's resource by status bit 2. The module's EEPROM and its
// diagnostic page through their slots.
TEST_F(Lan10gI2c, BytesGoUnderThePortsPhyResource) {
  EXPECT_EQ(lan10g_write_i2c_byte(&hw_, 0x20, kSensor, 0x55), LAN10G_SUCCESS);
  std::uint8_t byte = 0xEE;
  EXPECT_EQ(lan10g_read_i2c_byte(&hw_, 0x00, kSensor, &byte), LAN10G_SUCCESS);
  EXPECT_EQ(byte, 0x2A);
  EXPECT_EQ(sensor_->Limit(0), 0x55);
  EXPECT_EQ(lan10g_read_i2c_eeprom(&hw_, 0x03, &byte), LAN10G_SUCCESS);
  EXPECT_EQ(byte, 0x10);
  EXPECT_EQ(hw_.phy.ops.read_i2c_sff8472(&hw_, 0x5F, &byte), LAN10G_SUCCESS);
  EXPECT_EQ(byte, 0x3C);
  EXPECT_EQ(lan10g_write_i2c_eeprom(&hw_, 0x80, 0x77), LAN10G_SUCCESS);
  EXPECT_EQ(model_.sfp()->Byte(0x80), 0x77);
  EXPECT_EQ(model_.i2c_lines().transfers, (std::vector<sim::I2cLineTransfer>{{true, 0x7C, 0x20, 0x55},
                                                                             {false, 0x7C, 0x00, 0x2A},
                                                                             {false, 0x50, 0x03, 0x10},
                                                                             {false, 0x51, 0x5F, 0x3C},
                                                                             {true, 0x50, 0x80, 0x77}}));
  Holds holds = ResourceHolds();
  EXPECT_EQ(holds.changes, (std::vector<int>{2, -2, 2, -2, 2, -2, 2, -2, 2, -2}));
  EXPECT_TRUE(holds.pins_only_held);
  EXPECT_TRUE(Diagnostics().empty());
  EXPECT_EQ(model_.i2c_lines().stops, 5u);

  model_.lan_swap = true;  // function 0 is now the second port
  model_.Apply();
  Restart();
  EXPECT_EQ(lan10g_read_i2c_byte(&hw_, 0x00, kSensor, &byte), LAN10G_SUCCESS);
  holds = ResourceHolds();
  EXPECT_EQ(holds.changes, (std::vector<int>{4, -4}));
  EXPECT_TRUE(holds.pins_only_held);
}

// What one byte read costs: its register accesses and virtual time, with
// the entry trace off and on (every bus step down to a clock edge prints).
TEST_F(Lan10gI2c, OneByteReadsCost) {
  std::uint8_t byte = 0;
  EXPECT_EQ(lan10g_read_i2c_byte(&hw_, 0x00, kSensor, &byte), LAN10G_SUCCESS);
  const std::size_t accesses = model_.registers.log.size();
  // Pins, flushes and the resource's semaphore: any step added or lost shows.
  EXPECT_EQ(accesses, 364u);
  const std::uint64_t us = ElapsedUs();
  EXPECT_GE(us, 400u);
  EXPECT_TRUE(Trace().empty());
  Restart();
  HwlSetDebugMask(LAN10G_TRACE_DIAG | LAN10G_TRACE_ENTRY);
  EXPECT_EQ(lan10g_read_i2c_byte(&hw_, 0x00, kSensor, &byte), LAN10G_SUCCESS);
  EXPECT_EQ(model_.registers.log.size(), accesses);
  const std::size_t lines = Trace().size();
  RecordProperty("accesses", static_cast<int>(accesses));
  RecordProperty("microseconds", static_cast<int>(us));
  RecordProperty("microseconds_traced", static_cast<int>(ElapsedUs()));
  RecordProperty("trace_lines", static_cast<int>(lines));
  EXPECT_EQ(EntryLines("lan10g_read_i2c_byte_generic"), 1u);
  EXPECT_EQ(EntryLines("lan10g_clock_out_i2c_bit"), 25u);  // three bytes and the no-acknowledge bit
  EXPECT_EQ(EntryLines("lan10g_clock_in_i2c_bit"), 8u);
}

// Nothing answers at 0xA0: ten attempts 100 ms apart, each holding the
// resource through its bus clear; nine "Retrying" lines and one final one.
TEST_F(Lan10gI2c, AReadNothingAcknowledgesTriesTenTimes) {
  model_.RemoveSfp();
  std::uint8_t byte = 0x77;
  EXPECT_EQ(lan10g_read_i2c_eeprom(&hw_, 0x00, &byte), LAN10G_ERR_I2C);
  EXPECT_EQ(byte, 0);
  EXPECT_GE(ElapsedUs(), 1000000u);
  EXPECT_LT(ElapsedUs(), 1100000u);
  Lines expected;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    expected.push_back("lan10g_get_i2c_ack: I2C ack was not received.\n");
    expected.push_back(attempt < 10 ? "lan10g_read_i2c_byte_generic: I2C byte read error - Retrying.\n"
                                    : "lan10g_read_i2c_byte_generic: I2C byte read error.\n");
  }
  EXPECT_EQ(Diagnostics(), expected);
  const Holds holds = ResourceHolds();
  EXPECT_EQ(holds.changes.size(), 20u);
  EXPECT_TRUE(holds.pins_only_held);
}

struct Outcome {
  const char* name;
  void (*arrange)(sim::Lan10g&);
  bool write;
  std::int32_t status;
  std::uint8_t value;        // a read's byte
  std::size_t bus_clears;    // at two attempts
  Lines diagnostics;         // the first ones
  std::uint64_t at_least_us;
};

// Reads get two attempts here; the full ten are above.
TEST_F(Lan10gI2c, Outcomes) {
  test::ScopedRestore restore_polls(lan10g_polls);
  lan10g_polls.i2c_read_attempts = 2;
  lan10g_polls.i2c_clock_high = 20;
  lan10g_polls.swfw_sync = 2;
  const Outcome outcomes[] = {
      {"read", [](sim::Lan10g&) {}, false, LAN10G_SUCCESS, 0x2A, 0, {}, 0},
      {"write", [](sim::Lan10g&) {}, true, LAN10G_SUCCESS, 0, 0, {}, 0},
      {"no acknowledge", [](sim::Lan10g& m) { m.i2c_lines().faults.no_acknowledge = true; }, false, LAN10G_ERR_I2C, 0,
       2, {"lan10g_get_i2c_ack: I2C ack was not received.\n"}, 200000},
      {"write not acknowledged", [](sim::Lan10g& m) { m.i2c_lines().faults.no_acknowledge = true; }, true,
       LAN10G_ERR_I2C, 0, 1,
       {"lan10g_get_i2c_ack: I2C ack was not received.\n", "lan10g_write_i2c_byte_generic: I2C byte write error.\n"},
       0},
      {"data stuck low", [](sim::Lan10g& m) { m.i2c_lines().faults.data_stuck = false; }, false, LAN10G_ERR_I2C, 0, 2,
       {"lan10g_set_i2c_data: Error - I2C data was not set to 1.\n"}, 200000},
      {"data stuck high", [](sim::Lan10g& m) { m.i2c_lines().faults.data_stuck = true; }, true, LAN10G_ERR_I2C, 0, 1,
       {"lan10g_set_i2c_data: Error - I2C data was not set to 0.\n"}, 0},
      // Held under the poll limit the clock only stretches each answered byte.
      {"clock stretched 15 us", [](sim::Lan10g& m) { m.i2c_lines().faults.clock_stretch_us = 15; }, false,
       LAN10G_SUCCESS, 0x2A, 0, {}, 45},
      {"clock held low", [](sim::Lan10g& m) { m.i2c_lines().faults.clock_held_low = true; }, false, LAN10G_ERR_I2C, 0,
       2, {"lan10g_get_i2c_ack: I2C ack was not received.\n"}, 200000},
      {"resource refused", [](sim::Lan10g& m) { m.swfw_sync().Hold(LAN10G_SWFW_PHY0, std::nullopt); }, false,
       LAN10G_ERR_SWFW_SYNC, 0, 0, {"lan10g_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"},
       0},
      {"write refused", [](sim::Lan10g& m) { m.swfw_sync().Hold(LAN10G_SWFW_PHY0, std::nullopt); }, true,
       LAN10G_ERR_SWFW_SYNC, 0, 0, {"lan10g_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"},
       0},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG | LAN10G_TRACE_ENTRY);
  for (const Outcome& c : outcomes) {
    SCOPED_TRACE(c.name);
    model_.i2c_lines().faults = {};
    model_.swfw_sync().ReleaseAll();
    model_.Reset();
    c.arrange(model_);
    sensor_->SetTemperature(0, 0x2A);
    const std::uint8_t limit = sensor_->Limit(1);
    Restart();
    std::uint8_t byte = 0xEE;
    const std::int32_t status =
        c.write ? lan10g_write_i2c_byte(&hw_, 0x19, kSensor, 0x66) : lan10g_read_i2c_byte(&hw_, 0x00, kSensor, &byte);
    EXPECT_EQ(status, c.status);
    if (!c.write) EXPECT_EQ(byte, c.value);
    EXPECT_EQ(sensor_->Limit(1), c.write && c.status == LAN10G_SUCCESS ? 0x66 : limit);
    EXPECT_EQ(EntryLines("lan10g_i2c_bus_clear"), c.bus_clears);
    const Lines lines = Diagnostics();
    ASSERT_GE(lines.size(), c.diagnostics.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(c.diagnostics.size())), c.diagnostics);
    EXPECT_GE(ElapsedUs(), c.at_least_us);
    const Holds holds = ResourceHolds();
    EXPECT_TRUE(holds.pins_only_held);
    if (c.status == LAN10G_ERR_SWFW_SYNC) EXPECT_EQ(PinWrites(), 0u);
  }
  model_.swfw_sync().ReleaseAll();
}

// No place for the byte: nothing on the bus.
TEST_F(Lan10gI2c, AReadWithoutAPlaceForTheByteTouchesNothing) {
  EXPECT_EQ(lan10g_read_i2c_byte(&hw_, 0x00, kSensor, nullptr), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(model_.registers.log.empty());
}

// The temperature changes between a failed attempt, which received 0x3F
// before its no-acknowledge bit failed, and the next: the byte read is the
// second attempt's alone.
TEST_F(Lan10gI2c, ARetriedReadStartsFromAClearByte) {
  sensor_->SetTemperature(0, 0x3F);
  // The line sticks low once the eighth bit is in, and comes free again
  // with the bus clear's first write; the temperature changes as the
  // attempt gives back the resource.
  struct Fault {
    sim::Lan10g* model;
    sim::ThermalSensor* sensor;
    bool clock_out = true;
    int rises = -1;  // since the byte was loaded
    int writes_stuck = 0;
    bool armed = false;
    bool done = false;
  } fault{&model_, sensor_};
  model_.registers.AlsoOnWrite(LAN10G_I2CCTL, [&fault](sim::RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    sim::I2cBitBang& lines = fault.model->i2c_lines();
    const bool clock_out = (file.Value(offset) & LAN10G_I2C_CLK_OUT) != 0;
    if (fault.armed) {
      // The no-acknowledge bit's data write, then the bus clear's first.
      if (++fault.writes_stuck == 2) lines.faults.data_stuck.reset();
      return;
    }
    if (!lines.transfers.empty() && fault.rises < 0) fault.rises = 0;
    if (fault.rises >= 0 && clock_out && !fault.clock_out) ++fault.rises;
    if (fault.rises == 8 && !clock_out) {
      fault.armed = true;
      lines.faults.data_stuck = false;
    }
    fault.clock_out = clock_out;
  });
  model_.registers.AlsoOnWrite(LAN10G_SW_FW_SYNC, [&fault](sim::RegisterFile&, std::uint32_t, std::uint64_t) {
    if (!fault.armed || fault.done) return;
    fault.done = true;
    fault.sensor->SetTemperature(0, 0x40);
  });
  std::uint8_t byte = 0;
  EXPECT_EQ(lan10g_read_i2c_byte(&hw_, 0x00, kSensor, &byte), LAN10G_SUCCESS);
  EXPECT_TRUE(fault.done);
  EXPECT_EQ(byte, 0x40);
  EXPECT_EQ(Diagnostics(), (Lines{"lan10g_set_i2c_data: Error - I2C data was not set to 1.\n",
                                  "lan10g_clock_out_i2c_bit: I2C data was not set to 1\n",
                                  "lan10g_read_i2c_byte_generic: I2C byte read error - Retrying.\n"}));
}

// Past the poll limit the clock step gives up quietly, the line still low,
// and the transfer goes on: a device that lets go later has missed the edge.
TEST_F(Lan10gI2c, AClockHeldPastThePollLimitLetsTheStepGoOn) {
  test::ScopedRestore restore_polls(lan10g_polls);
  lan10g_polls.i2c_clock_high = 7;
  model_.i2c_lines().faults.clock_held_low = true;
  std::uint32_t i2cctl = LAN10G_I2C_DATA_OUT;
  lan10g_raise_i2c_clk(&hw_, &i2cctl);
  EXPECT_EQ(i2cctl, LAN10G_I2C_DATA_OUT | LAN10G_I2C_CLK_OUT);
  EXPECT_EQ(PinWrites(), 7u);
  EXPECT_GE(ElapsedUs(), 7u);
  EXPECT_FALSE(model_.i2c_lines().clock());
  EXPECT_TRUE(Diagnostics().empty());

  // Let go of at once: one write.
  model_.i2c_lines().faults.clock_held_low = false;
  Restart();
  lan10g_raise_i2c_clk(&hw_, &i2cctl);
  EXPECT_EQ(PinWrites(), 1u);
  EXPECT_TRUE(model_.i2c_lines().clock());
}

}  // namespace
}  // namespace lan10g_test
