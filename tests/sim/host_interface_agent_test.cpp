// The firmware's host interface agent on a RAM and control register the
// test places: when it takes a command, what it logs and answers, and its
// faults.
#include "sim/devices/blocks/host_interface/host_interface_agent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/machine.h"

namespace {

constexpr std::uint32_t kAgentRam = 0x100;  // 16 bytes
constexpr std::uint32_t kAgentControl = 0x120;
constexpr std::uint32_t kAgentEnabled = 0x10, kAgentCommand = 0x20, kAgentValid = 0x40;

struct AgentBench {
  AgentBench() { agent.Apply(); }
  std::uint32_t Control() { return static_cast<std::uint32_t>(file.Read(kAgentControl, 4)); }
  void Wait(std::uint64_t microseconds) {
    machine.clock.AdvanceTo(machine.clock.Now() + microseconds * sim::kMicrosecond);
  }

  static constexpr sim::Register kRows[] = {
      {.name = "RAM0", .offset = kAgentRam, .width = 4},
      {.name = "RAM1", .offset = kAgentRam + 4, .width = 4},
      {.name = "RAM2", .offset = kAgentRam + 8, .width = 4},
      {.name = "RAM3", .offset = kAgentRam + 12, .width = 4},
      {.name = "CONTROL", .offset = kAgentControl, .width = 4, .read_only = kAgentEnabled | kAgentValid},
  };
  sim::Machine machine;
  sim::RegisterFile file{machine.clock, 0x200, kRows};
  sim::HostInterfaceFirmware firmware;
  sim::EventLog<sim::HostInterfaceCommand> log;
  sim::HostInterfaceAgent agent{machine.clock,
                                file,
                                {.ram = kAgentRam,
                                 .ram_bytes = 16,
                                 .control = kAgentControl,
                                 .enabled = kAgentEnabled,
                                 .command = kAgentCommand,
                                 .status_valid = kAgentValid},
                                firmware,
                                log};
};

TEST(HostInterfaceAgent, TakesACommandItsTimeLaterAndAnswersInTheRam) {
  AgentBench b;
  b.firmware.command_us = 200;
  b.firmware.reply = [](std::vector<std::uint32_t>& ram) { ram[3] = ram[2] + 1; };
  b.file.Write(kAgentRam, 0x7, 4);
  b.file.Write(kAgentRam + 4, 0x00040000, 4);  // 4 bytes follow the header
  b.file.Write(kAgentRam + 8, 0x41, 4);
  b.file.Write(kAgentRam + 12, 0x99, 4);
  b.file.Write(kAgentControl, kAgentCommand, 4);
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0].ram, (std::vector<std::uint32_t>{0x7, 0x00040000, 0x41}))
      << "the header and what its length covers";
  b.Wait(199);
  EXPECT_EQ(b.Control(), kAgentEnabled | kAgentCommand);
  b.Wait(1);
  EXPECT_EQ(b.Control(), kAgentEnabled | kAgentValid);
  EXPECT_EQ(b.agent.Bytes(12, 8), (std::vector<std::uint8_t>{0x42, 0, 0, 0})) << "the RAM ends at 16 bytes";
  const std::uint8_t cookie[] = {0xAA, 0xBB};
  b.agent.SetBytes(15, cookie);
  EXPECT_EQ(b.file.Value(kAgentRam + 12), 0xAA000042u);
}

TEST(HostInterfaceAgent, FaultsAndReset) {
  const struct Case {
    const char* name;
    std::function<void(AgentBench&)> set_up;
    bool reset;  // the device resets after the command
    std::size_t logged;
    std::uint32_t control;  // long after the command
  } kCases[] = {
      {"stays busy", [](AgentBench& b) { b.firmware.stays_busy = true; }, false, 1, kAgentEnabled | kAgentCommand},
      {"no status valid", [](AgentBench& b) { b.firmware.status_valid = false; }, false, 1, kAgentEnabled},
      {"no firmware", [](AgentBench& b) { b.firmware.host_interface = false; }, false, 0, kAgentCommand},
      {"a reset drops the command", [](AgentBench&) {}, true, 1, kAgentEnabled | kAgentCommand},
  };
  for (const Case& c : kCases) {
    AgentBench b;
    c.set_up(b);
    b.agent.Apply();
    b.file.Write(kAgentControl, kAgentCommand, 4);
    if (c.reset) b.agent.Reset();
    b.Wait(10000);
    EXPECT_EQ(b.log.size(), c.logged) << c.name;
    EXPECT_EQ(b.Control(), c.control) << c.name;
  }
}

}  // namespace

namespace {

// A one-dword header with the length in its second byte and the firmware's
// response in its third: the message and what its length covers are
// logged, the response is 1 unless the reply refuses.
TEST(HostInterfaceAgent, AOneDwordHeaderWithAResponseByte) {
  sim::Machine machine;
  sim::RegisterFile file{machine.clock, 0x200, AgentBench::kRows};
  sim::HostInterfaceFirmware firmware;
  sim::EventLog<sim::HostInterfaceCommand> log;
  sim::HostInterfaceAgent agent{machine.clock,
                                file,
                                {.ram = kAgentRam,
                                 .ram_bytes = 16,
                                 .control = kAgentControl,
                                 .enabled = kAgentEnabled,
                                 .command = kAgentCommand,
                                 .status_valid = kAgentValid,
                                 .header_words = 1,
                                 .length_word = 0,
                                 .length_shift = 8,
                                 .length_mask = 0xFF,
                                 .response_byte = 2},
                                firmware,
                                log};
  agent.Apply();
  const auto send = [&] {
    file.Write(kAgentRam, 0x140005DD, 4);  // 5 bytes follow
    file.Write(kAgentRam + 4, 0x02030400, 4);
    file.Write(kAgentRam + 8, 0x00000001, 4);
    file.Write(kAgentRam + 12, 0x99, 4);
    file.Write(kAgentControl, kAgentCommand, 4);
    machine.clock.AdvanceTo(machine.clock.Now() + firmware.command_us * sim::kMicrosecond);
  };
  send();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].ram, (std::vector<std::uint32_t>{0x140005DD, 0x02030400, 0x00000001}));
  EXPECT_EQ(file.Value(kAgentRam), 0x140105DDu) << "done";
  EXPECT_EQ(file.Value(kAgentRam + 12), 0x99u);
  EXPECT_EQ(file.Value(kAgentControl), kAgentEnabled | kAgentValid);

  firmware.reply = [](std::vector<std::uint32_t>& ram) { ram[0] &= ~0x00FF0000u; };
  send();
  EXPECT_EQ(file.Value(kAgentRam), 0x140005DDu) << "refused";
}

}  // namespace
