// The MAC-to-PHY interconnect behind one control/status register: commands
// as software gives them, the registers' defaults, the model's hooks and an
// answer that takes time to arrive.
#include "sim/devices/blocks/mac_phy_interconnect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/machine.h"

namespace {

using sim::InterconnectAccess;
using sim::MacPhyInterconnect;

constexpr std::uint32_t kInterconnectControl = 0x34;
constexpr std::uint32_t kReadEnable = 0x00200000;
constexpr sim::InterconnectDefault kDefaults[] = {{.reg = 31, .value = 0x0004}, {.reg = 9, .value = 0x0100}};

std::uint32_t ReadCommand(std::uint32_t reg) { return ((reg << 16) & 0x1F0000) | kReadEnable; }
std::uint32_t WriteCommand(std::uint32_t reg, std::uint16_t data) { return ((reg << 16) & 0x1F0000) | data; }

struct InterconnectBench {
  sim::Machine machine;
  const sim::Register rows[2] = {{.name = "STATUS", .offset = 0x08, .width = 4},
                                 {.name = "PVLN", .offset = kInterconnectControl, .width = 4}};
  sim::RegisterFile file{machine.clock, 0x40, rows};
  MacPhyInterconnect link{machine.clock, file, {.offset = kInterconnectControl}, kDefaults};

  std::uint16_t Read(std::uint32_t reg) {
    file.Write(kInterconnectControl, ReadCommand(reg), 4);
    return static_cast<std::uint16_t>(file.Read(kInterconnectControl, 4));
  }
  void Write(std::uint32_t reg, std::uint16_t data) { file.Write(kInterconnectControl, WriteCommand(reg, data), 4); }
};

TEST(SimInterconnect, CommandsReadAndWriteTheRegisters) {
  const struct Case {
    const char* name;
    std::vector<std::uint32_t> commands;  // written to the control register in turn
    std::uint32_t control_after;          // what it then reads
    std::vector<InterconnectAccess> log;
  } kCases[] = {
      {"a default", {ReadCommand(31)}, ReadCommand(31) | 0x0004, {{.write = false, .reg = 31, .value = 0x0004}}},
      {"a register never written", {ReadCommand(7)}, ReadCommand(7), {{.write = false, .reg = 7, .value = 0}}},
      {"written, then read",
       {WriteCommand(16, 0x0004), ReadCommand(16)},
       ReadCommand(16) | 0x0004,
       {{.write = true, .reg = 16, .value = 0x0004}, {.write = false, .reg = 16, .value = 0x0004}}},
      {"five register bits: 0x84 is register 4",
       {WriteCommand(0x84, 0xFFFF), ReadCommand(4)},
       ReadCommand(4) | 0xFFFF,
       {{.write = true, .reg = 4, .value = 0xFFFF}, {.write = false, .reg = 4, .value = 0xFFFF}}},
      {"bits above the register field count for nothing",
       {(0x89u << 16) | 0x0200, ReadCommand(9)},
       ReadCommand(9) | 0x0200,
       {{.write = true, .reg = 9, .value = 0x0200}, {.write = false, .reg = 9, .value = 0x0200}}},
      {"a write leaves the data bits as written", {WriteCommand(2, 0x0010)}, WriteCommand(2, 0x0010),
       {{.write = true, .reg = 2, .value = 0x0010}}},
      {"a read command's own data bits are not written",
       {ReadCommand(16) | 0x1234, ReadCommand(16)},
       ReadCommand(16),
       {{.write = false, .reg = 16, .value = 0}, {.write = false, .reg = 16, .value = 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InterconnectBench bench;
    for (std::uint32_t command : c.commands) bench.file.Write(kInterconnectControl, command, 4);
    EXPECT_EQ(bench.file.Read(kInterconnectControl, 4), c.control_after);
    EXPECT_EQ(bench.link.log(), c.log);
    EXPECT_EQ(bench.link.reads() + bench.link.writes(), c.commands.size());
  }
}

TEST(SimInterconnect, HooksGiveRegistersTheirMeaning) {
  InterconnectBench bench;
  // Register 31 answers from the model's state; the store keeps its own.
  bool fast_path = true;
  bench.link.OnRead(31, [&](std::uint8_t, std::uint16_t stored) {
    return static_cast<std::uint16_t>((stored & ~0x000C) | (fast_path ? 0x0004 : 0x0008));
  });
  std::vector<std::uint16_t> written;
  bench.link.OnWrite(9, [&](std::uint8_t reg, std::uint16_t value) {
    EXPECT_EQ(reg, 9);
    EXPECT_EQ(bench.link.Value(9), value) << "the hook runs after the store";
    written.push_back(value);
  });
  bench.Write(31, 0x2001);
  EXPECT_EQ(bench.Read(31), 0x2005);
  fast_path = false;
  EXPECT_EQ(bench.Read(31), 0x2009);
  EXPECT_EQ(bench.link.Value(31), 0x2001);
  bench.Write(0x89, 0x0300);
  bench.Write(10, 1);
  EXPECT_EQ(written, (std::vector<std::uint16_t>{0x0300}));
  // The model's own side: no hook, no log.
  bench.link.Set(33, 0x5555);
  EXPECT_EQ(bench.link.Value(1), 0x5555);
  EXPECT_EQ(bench.link.log().size(), 5u);
}

TEST(SimInterconnect, AnAnswerArrivesAfterItsTime) {
  InterconnectBench bench;
  bench.link.answer_ns = 2 * sim::kMicrosecond;
  bench.Write(16, 0x0004);
  bench.file.Write(kInterconnectControl, ReadCommand(16), 4);
  EXPECT_EQ(bench.file.Read(kInterconnectControl, 4), ReadCommand(16)) << "too early: the data bits as written";
  bench.machine.clock.AdvanceTo(bench.machine.clock.Now() + 2 * sim::kMicrosecond);
  EXPECT_EQ(bench.file.Read(kInterconnectControl, 4), ReadCommand(16) | 0x0004);
  // A reset drops an answer on its way and restores the defaults.
  bench.file.Write(kInterconnectControl, ReadCommand(16), 4);
  bench.link.Reset();
  bench.machine.clock.AdvanceTo(bench.machine.clock.Now() + 2 * sim::kMicrosecond);
  EXPECT_EQ(bench.file.Read(kInterconnectControl, 4), ReadCommand(16));
  EXPECT_EQ(bench.link.Value(16), 0);
  EXPECT_EQ(bench.link.Value(31), 0x0004);
  EXPECT_EQ(bench.link.Value(9), 0x0100);
}

}  // namespace
