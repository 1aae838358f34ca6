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

constexpr std::uint32_t kRam = 0x100;  // 16 bytes
constexpr std::uint32_t kControl = 0x120;
constexpr std::uint32_t kEnabled = 0x10, kCommand = 0x20, kValid = 0x40;

struct Bench {
  Bench() { agent.Apply(); }
  std::uint32_t Control() { return static_cast<std::uint32_t>(file.Read(kControl, 4)); }
  void Wait(std::uint64_t microseconds) {
    machine.clock.AdvanceTo(machine.clock.Now() + microseconds * sim::kMicrosecond);
  }

  static constexpr sim::Register kRows[] = {
      {.name = "RAM0", .offset = kRam, .width = 4},
      {.name = "RAM1", .offset = kRam + 4, .width = 4},
      {.name = "RAM2", .offset = kRam + 8, .width = 4},
      {.name = "RAM3", .offset = kRam + 12, .width = 4},
      {.name = "CONTROL", .offset = kControl, .width = 4, .read_only = kEnabled | kValid},
  };
  sim::Machine machine;
  sim::RegisterFile file{machine.clock, 0x200, kRows};
  sim::HostInterfaceFirmware firmware;
  sim::EventLog<sim::HostInterfaceCommand> log;
  sim::HostInterfaceAgent agent{machine.clock, file,
                                {.ram = kRam,
                                 .ram_bytes = 16,
                                 .control = kControl,
                                 .enabled = kEnabled,
                                 .command = kCommand,
                                 .status_valid = kValid},
                                firmware, log};
};

TEST(HostInterfaceAgent, TakesACommandItsTimeLaterAndAnswersInTheRam) {
  Bench b;
  b.firmware.command_us = 200;
  b.firmware.reply = [](std::vector<std::uint32_t>& ram) { ram[3] = ram[2] + 1; };
  b.file.Write(kRam, 0x7, 4);
  b.file.Write(kRam + 4, 0x00040000, 4);  // 4 bytes follow the header
  b.file.Write(kRam + 8, 0x41, 4);
  b.file.Write(kRam + 12, 0x99, 4);
  b.file.Write(kControl, kCommand, 4);
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0].ram, (std::vector<std::uint32_t>{0x7, 0x00040000, 0x41}))
      << "the header and what its length covers";
  b.Wait(199);
  EXPECT_EQ(b.Control(), kEnabled | kCommand);
  b.Wait(1);
  EXPECT_EQ(b.Control(), kEnabled | kValid);
  EXPECT_EQ(b.agent.Bytes(12, 8), (std::vector<std::uint8_t>{0x42, 0, 0, 0})) << "the RAM ends at 16 bytes";
  const std::uint8_t cookie[] = {0xAA, 0xBB};
  b.agent.SetBytes(15, cookie);
  EXPECT_EQ(b.file.Value(kRam + 12), 0xAA000042u);
}

TEST(HostInterfaceAgent, FaultsAndReset) {
  const struct Case {
    const char* name;
    std::function<void(Bench&)> set_up;
    bool reset;  // the device resets after the command
    std::size_t logged;
    std::uint32_t control;  // long after the command
  } kCases[] = {
      {"stays busy", [](Bench& b) { b.firmware.stays_busy = true; }, false, 1, kEnabled | kCommand},
      {"no status valid", [](Bench& b) { b.firmware.status_valid = false; }, false, 1, kEnabled},
      {"no firmware", [](Bench& b) { b.firmware.host_interface = false; }, false, 0, kCommand},
      {"a reset drops the command", [](Bench&) {}, true, 1, kEnabled | kCommand},
  };
  for (const Case& c : kCases) {
    Bench b;
    c.set_up(b);
    b.agent.Apply();
    b.file.Write(kControl, kCommand, 4);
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
  sim::RegisterFile file{machine.clock, 0x200, Bench::kRows};
  sim::HostInterfaceFirmware firmware;
  sim::EventLog<sim::HostInterfaceCommand> log;
  sim::HostInterfaceAgent agent{machine.clock,
                                file,
                                {.ram = kRam,
                                 .ram_bytes = 16,
                                 .control = kControl,
                                 .enabled = kEnabled,
                                 .command = kCommand,
                                 .status_valid = kValid,
                                 .header_words = 1,
                                 .length_word = 0,
                                 .length_shift = 8,
                                 .length_mask = 0xFF,
                                 .response_byte = 2},
                                firmware,
                                log};
  agent.Apply();
  const auto send = [&] {
    file.Write(kRam, 0x140005DD, 4);  // 5 bytes follow
    file.Write(kRam + 4, 0x02030400, 4);
    file.Write(kRam + 8, 0x00000001, 4);
    file.Write(kRam + 12, 0x99, 4);
    file.Write(kControl, kCommand, 4);
    machine.clock.AdvanceTo(machine.clock.Now() + firmware.command_us * sim::kMicrosecond);
  };
  send();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].ram, (std::vector<std::uint32_t>{0x140005DD, 0x02030400, 0x00000001}));
  EXPECT_EQ(file.Value(kRam), 0x140105DDu) << "done";
  EXPECT_EQ(file.Value(kRam + 12), 0x99u);
  EXPECT_EQ(file.Value(kControl), kEnabled | kValid);

  firmware.reply = [](std::vector<std::uint32_t>& ram) { ram[0] &= ~0x00FF0000u; };
  send();
  EXPECT_EQ(file.Value(kRam), 0x140005DDu) << "refused";
}

}  // namespace
