// The two-wire bus of byte devices: nothing answers at an empty address, an
// SFP module's two EEPROM halves by word, and a PHY read and written most
// significant byte first; the bit-banged lines in front of it with their
// faults, on any register, and as the gigabit controller's switch; the
// thermal sensor.
#include "sim/devices/blocks/i2c/i2c_bus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/i2c/i2c_bit_bang.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/i2c_master.h"

namespace {

using sim::I2cBytes;

TEST(SimI2c, NothingAnswersAtAnEmptyAddress) {
  sim::I2cBus bus;
  sim::SfpModule sfp;
  bus.Attach(200, sfp);  // beyond seven bits: ignored
  EXPECT_FALSE(bus.Answers(0x50));
  EXPECT_FALSE(bus.Read(0x50, 0).has_value());
  EXPECT_FALSE(bus.Write(0x50, 0, {1, 2}));
  for (std::uint8_t address = 0; address < sim::I2cBus::kAddresses; ++address) EXPECT_FALSE(bus.Answers(address));
  sfp.AttachTo(bus);
  EXPECT_TRUE(bus.Answers(0x51));
  bus.Detach(0x51);
  EXPECT_FALSE(bus.Read(0x51, 0).has_value());
  EXPECT_EQ(sfp.reads, 0u);
}

TEST(SimI2c, SfpModuleWordsAcrossBothHalves) {
  std::vector<std::uint8_t> image(300);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  sim::SfpModule sfp(image);
  sim::I2cBus bus;
  sfp.AttachTo(bus, 0x50);

  EXPECT_EQ(bus.Read(0x50, 0x10), (I2cBytes{0x70, 0x77}));
  EXPECT_EQ(bus.Read(0x51, 0x00), (I2cBytes{static_cast<std::uint8_t>(256 * 7), static_cast<std::uint8_t>(257 * 7)}));
  EXPECT_EQ(bus.Read(0x51, 0x2B), (I2cBytes{static_cast<std::uint8_t>(299 * 7), 0xFF}));  // past the image: erased
  EXPECT_EQ(bus.Read(0x50, 0xFF), (I2cBytes{static_cast<std::uint8_t>(255 * 7), 0x00}));  // wraps in its half

  // The read-modify-write of one byte: first byte new, second as read.
  const I2cBytes word = *bus.Read(0x51, 0x80);
  EXPECT_TRUE(bus.Write(0x51, 0x80, {0xA5, word.second}));
  EXPECT_EQ(sfp.Byte(0x180), 0xA5);
  EXPECT_EQ(sfp.Byte(0x181), word.second);
  EXPECT_EQ(sfp.Byte(0x080), image[0x80]);  // the other half untouched
  EXPECT_TRUE(bus.Write(0x50, 0xFF, {0x11, 0x22}));
  EXPECT_EQ(sfp.Byte(0x0FF), 0x11);
  EXPECT_EQ(sfp.Byte(0x000), 0x22);
  EXPECT_EQ(sfp.Byte(0x100), static_cast<std::uint8_t>(256 * 7));

  sfp.write_protected = true;
  EXPECT_TRUE(bus.Write(0x50, 0x00, {0, 0}));  // acknowledged, kept out
  EXPECT_EQ(sfp.Byte(0), 0x22);
  EXPECT_EQ(sfp.reads, 5u);
  EXPECT_EQ(sfp.writes, 3u);

  // More than 512 bytes: the rest is not there.
  sim::SfpModule big(std::vector<std::uint8_t>(600, 0x3C));
  EXPECT_EQ(big.Byte(511), 0x3C);
}

// What a module runs follows its compliance codes; one that has both
// speeds and a rate identifier runs at what rate select picks, by the pins
// or by the soft bits software writes over the bus.
TEST(SimI2c, SfpModuleSpeedFollowsRateSelect) {
  constexpr std::uint8_t kBoth = sim::SfpModule::kRuns1G | sim::SfpModule::kRuns10G;
  struct Case {
    const char* name;
    std::uint8_t byte3, byte6, byte13;
    std::uint8_t rs0, rs1;  // bytes 110 and 118 of the diagnostic page
    bool pins;
    std::uint8_t speeds;
  };
  const Case cases[] = {
      {"10 Gb/s only", 0x10, 0x00, 0x04, 0x00, 0x00, false, sim::SfpModule::kRuns10G},
      {"1 Gb/s only", 0x00, 0x01, 0x04, 0x08, 0x08, true, sim::SfpModule::kRuns1G},
      {"a cable", 0x00, 0x00, 0x00, 0x00, 0x00, false, kBoth},
      {"both codes, no rate identifier", 0x10, 0x01, 0x00, 0x00, 0x00, false, sim::SfpModule::kRuns10G},
      {"dual, soft bits clear", 0x10, 0x01, 0x04, 0x00, 0x00, false, sim::SfpModule::kRuns1G},
      {"dual, RS0 only", 0x10, 0x01, 0x04, 0x08, 0x00, false, sim::SfpModule::kRuns1G},
      {"dual, both soft bits", 0x20, 0x02, 0x04, 0xF7 | 0x08, 0x08, false, sim::SfpModule::kRuns10G},
      {"dual, the pins", 0x10, 0x01, 0x04, 0x00, 0x00, true, sim::SfpModule::kRuns10G},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image(512, 0);
    image[3] = c.byte3;
    image[6] = c.byte6;
    image[13] = c.byte13;
    sim::SfpModule sfp(image);
    sim::I2cBus bus;
    sfp.AttachTo(bus, 0x50);
    EXPECT_TRUE(bus.WriteByte(0x51, 110, c.rs0));
    EXPECT_TRUE(bus.WriteByte(0x51, 118, c.rs1));
    sfp.rate_pins = c.pins;
    EXPECT_EQ(sfp.Speeds(), c.speeds);
  }
}

TEST(SimI2c, APhyOnTheBusGoesMostSignificantByteFirst) {
  sim::Clock clock;
  sim::Phy phy(clock, sim::lan1g_phy::kM88, 0x01410C20);
  sim::I2cPhy on_bus(phy);
  sim::I2cBus bus;
  EXPECT_FALSE(on_bus.AttachTo(bus, 0));
  EXPECT_FALSE(on_bus.AttachTo(bus, 8));
  ASSERT_TRUE(on_bus.AttachTo(bus, 1));
  EXPECT_FALSE(bus.Answers(0));

  EXPECT_EQ(bus.Read(1, 2), (I2cBytes{0x01, 0x41}));
  EXPECT_EQ(bus.Read(1, 3), (I2cBytes{0x0C, 0x20}));
  EXPECT_TRUE(bus.Write(1, 4, {0x0D, 0xE1}));
  EXPECT_EQ(phy.Read(1, 4), 0x0DE1);
  EXPECT_EQ(bus.Read(1, 32), (I2cBytes{0xFF, 0xFF}));
  EXPECT_TRUE(bus.Write(1, 36, {0, 0}));
  EXPECT_EQ(phy.Read(1, 4), 0x0DE1);
  EXPECT_EQ(phy.counters().writes, 1u);
}

// ---- the bit-banged lines ------------------------------------------------------------

using test::I2cMaster;

I2cMaster On(sim::I2cBitBang& lines) {
  return I2cMaster([&lines](std::uint32_t value) { lines.Written(value); }, [&lines] { return lines.Read(0); },
                lines.bits());
}

using Transfer = sim::I2cLineTransfer;

TEST(SimI2cBitBang, WritesAndReadsBytesOfTheThermalSensor) {
  sim::I2cBus bus;
  sim::ThermalSensor sensor;
  sensor.AttachTo(bus);
  sensor.SetTemperature(2, 0x3A);
  sim::I2cBitBang lines(bus);
  I2cMaster master = On(lines);

  // Limits of sensors 1 and 2 in one write; a temperature register takes none.
  master.Start();
  EXPECT_TRUE(master.Send(0xF8));
  EXPECT_TRUE(master.Send(0x19));
  EXPECT_TRUE(master.Send(0x55));
  EXPECT_TRUE(master.Send(0x66));
  master.Stop();
  master.Start();
  EXPECT_TRUE(master.Send(0xF8));
  EXPECT_TRUE(master.Send(0x23));
  EXPECT_TRUE(master.Send(0x99));
  EXPECT_EQ(sensor.Limit(1), 0x55);
  EXPECT_EQ(sensor.Limit(2), 0x66);
  EXPECT_EQ(sensor.Register(0x23), 0x3A);

  // Offset, repeated start, two bytes read: the master's acknowledge asks the next.
  master.Start();
  EXPECT_TRUE(master.Send(0xF8));
  EXPECT_TRUE(master.Send(0x19));
  master.Start();
  EXPECT_TRUE(master.Send(0xF9));
  EXPECT_EQ(master.Receive(true), 0x55);
  EXPECT_EQ(master.Receive(false), 0x66);
  EXPECT_TRUE(master.Data());  // let go after the last byte
  master.Stop();

  EXPECT_EQ(lines.transfers, (std::vector<Transfer>{{true, 0x7C, 0x19, 0x55},
                                                    {true, 0x7C, 0x1A, 0x66},
                                                    {true, 0x7C, 0x23, 0x99},
                                                    {false, 0x7C, 0x19, 0x55},
                                                    {false, 0x7C, 0x1A, 0x66}}));
  EXPECT_EQ(lines.starts, 4u);
  EXPECT_EQ(lines.stops, 2u);
  EXPECT_EQ(lines.unanswered, 0u);
  EXPECT_EQ(sensor.writes, 3u);
}

TEST(SimI2cBitBang, Faults) {
  struct Case {
    const char* name;
    std::function<void(sim::I2cBitBang&)> arrange;
    std::uint8_t address;
    bool acknowledged;
    std::uint32_t starts;
    std::uint32_t unanswered;
  };
  const Case cases[] = {
      {"answered", [](sim::I2cBitBang&) {}, 0xF8, true, 1, 0},
      {"empty address", [](sim::I2cBitBang&) {}, 0xA0, false, 1, 1},
      {"no acknowledge", [](sim::I2cBitBang& l) { l.faults.no_acknowledge = true; }, 0xF8, false, 1, 1},
      {"clock held low", [](sim::I2cBitBang& l) { l.faults.clock_held_low = true; }, 0xF8, false, 0, 0},
      // The master takes the stuck line for an acknowledge; no device saw a start.
      {"data stuck low", [](sim::I2cBitBang& l) { l.faults.data_stuck = false; }, 0xF8, true, 0, 0},
      {"data stuck high", [](sim::I2cBitBang& l) { l.faults.data_stuck = true; }, 0xF8, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::I2cBus bus;
    sim::ThermalSensor sensor;
    sensor.AttachTo(bus);
    sim::I2cBitBang lines(bus);
    c.arrange(lines);
    I2cMaster master = On(lines);
    master.Start();
    EXPECT_EQ(master.Send(c.address), c.acknowledged);
    EXPECT_EQ(lines.starts, c.starts);
    EXPECT_EQ(lines.unanswered, c.unanswered);
    master.Drive(true, true);
    EXPECT_EQ(master.Clock(), !lines.faults.clock_held_low);
    // An unanswered transfer leaves the line to the master until the next start.
    if (!c.acknowledged) {
      EXPECT_FALSE(master.Send(0x20));
      EXPECT_EQ(sensor.writes, 0u);
    }
  }
}

// Another model's register and bits; bit-bang mode off lets go of both
// lines; a released clock output holds the level it last drove.
TEST(SimI2cBitBang, LinesOnAnyRegisterBits) {
  sim::Clock clock;
  const sim::Register rows[] = {{.name = "pins", .offset = 0x40, .width = 4}};
  sim::RegisterFile file(clock, 0x100, rows);
  const sim::I2cLineBits bits = {.offset = 0x40, .enable = 1u << 0, .clock_out = 1u << 1, .data_out = 1u << 2,
                                 .data_release = 1u << 3, .data_in = 1u << 4, .clock_release = 1u << 5,
                                 .clock_in = 1u << 6};
  sim::I2cBus bus;
  sim::ThermalSensor sensor;
  sensor.AttachTo(bus, 0x48);
  sim::I2cBitBang lines(bus, bits);
  lines.Wire(file);
  I2cMaster master([&file](std::uint32_t v) { file.Write(0x40, v, 4); },
                [&file] { return static_cast<std::uint32_t>(file.Read(0x40, 4)); }, bits);

  master.Start();
  EXPECT_TRUE(master.Send(0x90));
  EXPECT_TRUE(master.Send(0x30));
  EXPECT_TRUE(master.Send(0x42));
  master.Stop();
  EXPECT_EQ(sensor.Limit(3), 0x42);

  file.Write(0x40, 0, 4);
  EXPECT_EQ(file.Read(0x40, 4), bits.data_in | bits.clock_in);
  file.Write(0x40, bits.enable, 4);  // clock driven low, data low
  EXPECT_EQ(file.Read(0x40, 4), bits.enable);
  file.Write(0x40, bits.enable | bits.clock_release | bits.data_release, 4);
  EXPECT_FALSE(lines.clock());
  EXPECT_TRUE(lines.data());
  file.Write(0x40, bits.enable | bits.clock_out, 4);
  file.Write(0x40, bits.enable | bits.clock_release, 4);
  EXPECT_TRUE(lines.clock());
}

// A register with neither enable nor let-go bits: the outputs drive the
// lines open drain, and out of reset both let go.
TEST(SimI2cBitBang, LinesWithoutEnableOrLetGoBits) {
  const sim::I2cLineBits bits = {.offset = 0x28, .enable = 0, .clock_out = 1u << 1, .data_out = 1u << 3,
                                 .data_release = 0, .data_in = 1u << 2, .clock_release = 0, .clock_in = 1u << 0};
  sim::I2cBus bus;
  sim::ThermalSensor sensor;
  sensor.AttachTo(bus);
  sensor.SetTemperature(1, 0x27);
  sim::I2cBitBang lines(bus, bits);
  EXPECT_EQ(lines.released(), 0xAu);
  EXPECT_EQ(lines.Read(lines.released()), 0xFu);
  I2cMaster master = On(lines);

  master.Start();
  EXPECT_TRUE(master.Send(0xF8));
  EXPECT_TRUE(master.Send(0x01));
  master.Start();
  EXPECT_TRUE(master.Send(0xF9));
  EXPECT_EQ(master.Receive(false), 0x27);
  master.Stop();
  EXPECT_EQ(lines.transfers, (std::vector<Transfer>{{false, 0x7C, 0x01, 0x27}}));

  // Clock low, data low; a reset lets go of both.
  lines.Written(0);
  EXPECT_EQ(lines.Read(0), 0u);
  lines.Reset();
  EXPECT_TRUE(lines.clock());
  EXPECT_TRUE(lines.data());
}

// A stretching device holds the clock low past the ninth clock of each byte
// it answered: the master's next rise shows only once the time has passed,
// and the transfer goes on unharmed. An unanswered byte is not stretched,
// and without a clock nothing is.
TEST(SimI2cBitBang, ClockStretchedForAWhileAfterEachAnsweredByte) {
  sim::Clock clock;
  sim::I2cBus bus;
  sim::ThermalSensor sensor;
  sensor.AttachTo(bus);
  sim::I2cBitBang lines(bus, {}, &clock);
  lines.faults.clock_stretch_us = 50;
  I2cMaster master = On(lines);
  master.wait = [&clock] { clock.AdvanceTo(clock.Now() + sim::kMicrosecond); };

  master.Start();
  EXPECT_TRUE(master.Send(0xF8));
  EXPECT_EQ(master.waited_us, 0u);
  EXPECT_TRUE(master.Send(0x20));
  EXPECT_EQ(master.waited_us, 50u);  // at the first bit
  EXPECT_TRUE(master.Send(0x44));
  master.Stop();
  EXPECT_EQ(master.waited_us, 150u);
  EXPECT_EQ(sensor.Limit(0), 0x44);
  EXPECT_EQ(lines.stops, 1u);

  master.Start();
  EXPECT_FALSE(master.Send(0xA0));
  master.Stop();
  EXPECT_EQ(master.waited_us, 150u);

  sim::I2cBitBang timeless(bus);
  timeless.faults.clock_stretch_us = 50;
  I2cMaster other = On(timeless);
  other.wait = master.wait;
  other.Start();
  EXPECT_TRUE(other.Send(0xF8));
  EXPECT_TRUE(other.Send(0x20));
  EXPECT_EQ(other.waited_us, 0u);
}

// Off, the gigabit controller's 0x102C stays the EEPROM write register;
// on, its bits 8-14 are the lines of its bus.
TEST(SimI2cBitBang, Lan1gSwitch) {
  sim::Clock clock;
  sim::Lan1g model(clock, sim::Lan1gPersonality::kGeneric);
  sim::ThermalSensor sensor;
  sensor.AttachTo(model.i2c);
  I2cMaster master([&model](std::uint32_t v) { model.registers.Write(0x102C, v, 4); },
                [&model] { return static_cast<std::uint32_t>(model.registers.Read(0x102C, 4)); });

  EXPECT_FALSE(model.features.i2c_bit_bang);
  master.Start();
  EXPECT_EQ(model.i2c_lines.starts, 0u);
  EXPECT_NE(model.registers.Read(0x102C, 4) & 0x2, 0u);  // write done

  model.features.i2c_bit_bang = true;
  master.Start();
  EXPECT_TRUE(master.Send(0xF8));
  EXPECT_TRUE(master.Send(0x20));
  EXPECT_TRUE(master.Send(0x50));
  master.Stop();
  EXPECT_EQ(sensor.Limit(0), 0x50);
  EXPECT_EQ(model.i2c_lines.starts, 1u);
  EXPECT_EQ(model.nvm_writes, 0u);

  // A device reset lets go of the lines mid-transfer.
  master.Start();
  EXPECT_TRUE(master.Send(0xF8));
  model.Reset();
  EXPECT_TRUE(model.i2c_lines.clock());
  EXPECT_TRUE(model.i2c_lines.data());
}

}  // namespace
