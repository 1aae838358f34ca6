// The 10-gigabit model's analog core: writes and read requests through its
// control register on the two generations that have one, the page register
// 1 picks, and the log an SFP script leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"

namespace {

using sim::Lan10g;
using sim::Lan10gAnalogWrite;
using sim::Lan10gPersonality;

std::uint32_t ReadRequest(std::uint32_t reg) { return (reg & 0xFFFFFF) << 8 | sim::lan10g::kAnalogRead; }

TEST(Lan10gModel, AnalogCoreTakesWritesAndReadRequests) {
  for (const auto& [personality, control] : {std::pair{Lan10gPersonality::kDorran, sim::lan10g::kAnalogDorran},
                                             std::pair{Lan10gPersonality::kVelnik, sim::lan10g::kAnalog}}) {
    SCOPED_TRACE(control);
    sim::Clock clock;
    Lan10g nic(clock, personality);
    nic.SetLogging(true);
    ASSERT_EQ(nic.analog_control(), control);
    nic.SetAnalog(0x0B, 0x3C);
    const auto write = [&](std::uint32_t value) { nic.registers.Write(control, value, 4); };
    const auto read = [&](std::uint32_t reg) {
      write(ReadRequest(reg));
      return static_cast<std::uint32_t>(nic.registers.Read(control, 4) & 0xFF);
    };

    // A script's words, as the NVM holds them: the page, then registers on it.
    for (const std::uint16_t word : {0x0102, 0x0B55, 0x2413}) write(word);
    EXPECT_EQ(nic.Analog(0x0B, 2), 0x55);
    EXPECT_EQ(nic.Analog(0x24, 2), 0x13);
    EXPECT_EQ(nic.Analog(0x0B), 0x3C) << "page 0 untouched";
    EXPECT_EQ(read(0x0B), 0x55u) << "read on the page register 1 picks";
    EXPECT_EQ(read(sim::lan10g::kAnalogPage), 2u);
    write(0x0100);
    EXPECT_EQ(read(0x0B), 0x3Cu);
    EXPECT_EQ(read(0x77), 0u) << "never written";
    EXPECT_EQ(nic.analog_writes, (std::vector<Lan10gAnalogWrite>{{.page = 0, .reg = 1, .value = 2},
                                                              {.page = 2, .reg = 0x0B, .value = 0x55},
                                                              {.page = 2, .reg = 0x24, .value = 0x13},
                                                              {.page = 0, .reg = 1, .value = 0}}))
        << "read requests write nothing";

    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
    EXPECT_EQ(read(0x0B), 0x3Cu) << "the core keeps its registers across a device reset";
  }
  sim::Clock clock;
  Lan10g later(clock, Lan10gPersonality::kTessal);
  EXPECT_EQ(later.analog_control(), 0u);
  later.registers.Write(sim::lan10g::kAnalog, 0x2413, 4);
  EXPECT_EQ(later.registers.Read(sim::lan10g::kAnalog, 4), 0u);
  EXPECT_TRUE(later.analog_writes.empty());
}

}  // namespace
