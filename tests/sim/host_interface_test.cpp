// The manageability firmware's reload and flex memory on registers the
// test places, beside the host interface agent that shares the control
// register: the reset and its time, the image through the window, the
// start, the faults, the busy bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/devices/blocks/host_interface/firmware_load.h"
#include "sim/devices/blocks/host_interface/host_interface_agent.h"
#include "sim/machine.h"

namespace {

using sim::FirmwareLoadAgent;
using AgentState = FirmwareLoadAgent::State;

constexpr std::uint32_t kRam = 0x100;  // 4 words of window (the agent's RAM: 16 bytes)
constexpr std::uint32_t kControl = 0x120, kBase = 0x124, kResetStatus = 0x128, kStatus = 0x12C, kManc = 0x130;
constexpr std::uint32_t kEnabled = 0x1, kCommand = 0x2, kValid = 0x4;
constexpr std::uint32_t kRequest = 0x40, kGo = 0x80, kWindow = 0x200;
constexpr std::uint32_t kResetDone = 0x40000, kFirmwareValid = 0x8000, kMode = 0xE, kLoadMode = 0x8;
constexpr std::uint32_t kBusy = 0x40000000;
constexpr std::uint32_t kFirst = 0x10000, kStep = 0x400;

struct HostInterfaceBench {
  HostInterfaceBench() {
    agent.Apply();
    file.Set(kStatus, 0x6);  // running in mode 3
  }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(file.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { file.Write(offset, value, 4); }
  void Wait(std::uint64_t microseconds) {
    machine.clock.AdvanceTo(machine.clock.Now() + microseconds * sim::kMicrosecond);
  }
  void AskReset() {
    Write(kControl, Read(kControl) | kRequest);
    Write(kControl, Read(kControl) | kRequest | kGo);
  }
  std::vector<std::uint32_t> Window() {
    std::vector<std::uint32_t> words;
    for (std::uint32_t i = 0; i < 4; ++i) words.push_back(Read(kRam + 4 * i));
    return words;
  }

  static constexpr sim::Register kRows[] = {
      {.name = "RAM", .offset = kRam, .width = 4},          {.name = "RAM", .offset = kRam + 4, .width = 4},
      {.name = "RAM", .offset = kRam + 8, .width = 4},      {.name = "RAM", .offset = kRam + 12, .width = 4},
      {.name = "CONTROL", .offset = kControl, .width = 4, .read_only = kEnabled | kValid},
      {.name = "BASE", .offset = kBase, .width = 4},        {.name = "MANC", .offset = kManc, .width = 4},
      {.name = "RESET_STATUS", .offset = kResetStatus, .width = 4, .read_only = 0xFFFFFFFF},
      {.name = "STATUS", .offset = kStatus, .width = 4, .read_only = 0xFFFFFFFF},
  };
  sim::Machine machine;
  sim::RegisterFile file{machine.clock, 0x200, kRows};
  // The agent taking commands shares the control register.
  sim::HostInterfaceFirmware commands;
  sim::EventLog<sim::HostInterfaceCommand> log;
  sim::HostInterfaceAgent agent{machine.clock, file,
                                {.ram = kRam, .ram_bytes = 16, .control = kControl, .enabled = kEnabled,
                                 .command = kCommand, .status_valid = kValid},
                                commands, log};
  sim::LoadingFirmware firmware;
  FirmwareLoadAgent load{
      machine.clock, file,
      {.ram = kRam, .window_words = 4, .image_words = 16, .control = kControl, .command = kCommand,
       .reset_request = kRequest, .reset_go = kGo, .window_enabled = kWindow,
       .window_base = kBase, .base_first = kFirst, .base_step = kStep,
       .reset_status = kResetStatus, .reset_done = kResetDone,
       .status = kStatus, .valid = kFirmwareValid, .mode = kMode, .load_mode = kLoadMode,
       .manageability = kManc, .flex_busy = kBusy},
      firmware};
};

TEST(SimHostInterface, AReloadTakesTheImageThroughTheWindowAndStartsIt) {
  HostInterfaceBench b;
  EXPECT_EQ(b.Read(kControl), kEnabled) << "no window unless the firmware offers it";
  b.firmware.ram_window = true;
  b.firmware.reload_us = 300;
  EXPECT_EQ(b.Read(kControl), kEnabled | kWindow);
  EXPECT_EQ(b.Read(kStatus), 0x6u);
  b.AskReset();
  EXPECT_EQ(b.load.state(), AgentState::kResetting);
  EXPECT_EQ(b.Read(kResetStatus) & kResetDone, 0u);
  EXPECT_EQ(b.Read(kStatus), 0x0u) << "not valid while it resets";
  b.Wait(299);
  EXPECT_EQ(b.load.state(), AgentState::kResetting);
  b.Wait(1);
  EXPECT_EQ(b.load.state(), AgentState::kLoading);
  EXPECT_EQ(b.Read(kResetStatus), kResetDone);
  EXPECT_EQ(b.Read(kStatus), kFirmwareValid | kLoadMode);
  EXPECT_EQ(b.Read(kControl), kEnabled | kWindow) << "the request is taken";

  // Parts 0 and 2, then back to 0: the window shows the part selected.
  for (const std::uint32_t part : {0u, 2u}) {
    b.Write(kBase, kFirst + part * kStep);
    for (std::uint32_t i = 0; i < 4; ++i) b.Write(kRam + 4 * i, 0x100 * part + i);
  }
  b.Write(kBase, kFirst);
  EXPECT_EQ(b.Window(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  b.Write(kBase, kFirst + kStep);
  EXPECT_EQ(b.Window(), (std::vector<std::uint32_t>{0, 0, 0, 0}));
  const std::vector<std::uint32_t> image = {0, 1, 2, 3, 0, 0, 0, 0, 0x200, 0x201, 0x202, 0x203};
  EXPECT_EQ(std::vector<std::uint32_t>(b.load.image().begin(), b.load.image().end()), image);

  // The go starts it; the command bit is still the host interface agent's.
  b.Write(kControl, b.Read(kControl) | kCommand);
  EXPECT_EQ(b.load.state(), AgentState::kRunning);
  EXPECT_EQ(b.load.started, 1u);
  EXPECT_EQ(b.log.size(), 1u);
  b.Wait(b.commands.command_us);
  EXPECT_EQ(b.Read(kControl) & kCommand, 0u);
  EXPECT_EQ(b.Read(kStatus), 0x6u) << "the running firmware's status again";
  b.Write(kRam, 0xDEAD);
  EXPECT_EQ(b.load.image()[0], 0u) << "the RAM is the host interface's again; the image is kept";

  // A new reload drops the old image.
  b.AskReset();
  EXPECT_EQ(b.load.resets, 2u);
  EXPECT_TRUE(b.load.image().empty());
}

TEST(SimHostInterface, ReloadFaultsAndWhatIsNoReload) {
  const struct Case {
    const char* name;
    std::function<void(HostInterfaceBench&)> act;  // after the firmware's switches are set, before the wait
    std::uint32_t resets;
    AgentState state;
    std::uint32_t reset_status;
    std::uint32_t status;
    std::size_t image_words;
    std::uint32_t stray_words;
  } kCases[] = {
      {"never valid",
       [](HostInterfaceBench& b) {
         b.firmware.reload_never_valid = true;
         b.AskReset();
       },
       1, AgentState::kNeverValid, kResetDone, 0x0, 0, 0},
      {"request and go apart (a flash update's reset)",
       [](HostInterfaceBench& b) {
         b.Write(kControl, kRequest);
         b.Write(kControl, kGo);
       },
       0, AgentState::kRunning, 0, 0x6, 0, 0},
      {"a base of no part",
       [](HostInterfaceBench& b) {
         b.AskReset();
         b.Write(kBase, kFirst + 4 * kStep);  // past a 16-word image
       },
       1, AgentState::kLoading, kResetDone, kFirmwareValid | kLoadMode, 0, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HostInterfaceBench b;
    c.act(b);
    b.Wait(b.firmware.reload_us);
    for (std::uint32_t i = 0; i < 4; ++i) b.Write(kRam + 4 * i, 0x55);
    EXPECT_EQ(b.load.resets, c.resets);
    EXPECT_EQ(b.load.state(), c.state);
    EXPECT_EQ(b.Read(kResetStatus), c.reset_status);
    EXPECT_EQ(b.Read(kStatus), c.status);
    EXPECT_EQ(b.load.image().size(), c.image_words);
    EXPECT_EQ(b.load.stray_words, c.stray_words);
  }
}

TEST(SimHostInterface, FlexBusyForSomeReadsOfEachPollOrForEver) {
  HostInterfaceBench b;
  b.file.Set(kManc, 0x1);
  b.firmware.flex_busy_reads = 2;
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(b.Read(kManc));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{kBusy | 1, kBusy | 1, 1, kBusy | 1, kBusy | 1, 1}));
  b.firmware.flex_busy_forever = true;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(b.Read(kManc), kBusy | 1);
  b.firmware = {};
  EXPECT_EQ(b.Read(kManc), 1u);
}

}  // namespace
