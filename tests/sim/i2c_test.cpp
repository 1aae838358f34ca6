// The two-wire bus of byte devices: nothing answers at an empty address, an
// SFP module's two EEPROM halves by word, and a PHY read and written most
// significant byte first.
#include "sim/devices/blocks/i2c/i2c_bus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/phy/phy.h"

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

TEST(SimI2c, APhyOnTheBusGoesMostSignificantByteFirst) {
  sim::Clock clock;
  sim::Phy phy(clock, sim::PhyKind::kM88, 0x01410C20);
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

}  // namespace
