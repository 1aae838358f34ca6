// Bits software and firmware share a resource by, with firmware holding
// them or refusing them, wherever the model puts them.
#include "sim/devices/blocks/semaphores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/machine.h"

namespace {

constexpr std::uint32_t kLock = 0x10;  // two bits here, a flag at 0x14
constexpr std::uint32_t kFlags = 0x14;

struct Firmware {
  bool holds_software = false, holds_firmware = false, holds_flag = false, refuses_flag = false;
};

TEST(Semaphores, FirmwareHoldsAndRefusalsOverSoftwaresWrites) {
  const struct Case {
    const char* name;
    Firmware firmware;
    std::uint32_t lock_after_set, flags_after_set;      // software wrote every bit
    std::uint32_t lock_after_clear, flags_after_clear;  // then 0
  } kCases[] = {
      {"nobody else", {}, 0x3, 0x20, 0, 0},
      {"firmware holds the bit that reads set", {true, false, false, false}, 0x3, 0x20, 0x1, 0},
      {"firmware holds the bit that reads clear", {false, true, false, false}, 0x1, 0x20, 0, 0},
      {"firmware holds the flag", {false, false, true, false}, 0x3, 0x20, 0, 0x20},
      {"the flag is refused", {false, false, false, true}, 0x3, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    const sim::Register rows[] = {{.name = "LOCK", .offset = kLock, .width = 4},
                                  {.name = "FLAGS", .offset = kFlags, .width = 4}};
    sim::RegisterFile file(machine.clock, 0x20, rows);
    Firmware firmware = c.firmware;
    sim::Semaphores semaphores(
        file, {{.offset = kLock, .bit = 0x1, .held_set = &firmware.holds_software},
               {.offset = kLock, .bit = 0x2, .held_clear = &firmware.holds_firmware},
               {.offset = kFlags, .bit = 0x20, .held_set = &firmware.holds_flag, .refused = &firmware.refuses_flag}});
    semaphores.Apply();
    file.Write(kLock, 0x3, 4);
    file.Write(kFlags, 0x20, 4);
    EXPECT_EQ(file.Read(kLock, 4), c.lock_after_set);
    EXPECT_EQ(file.Read(kFlags, 4), c.flags_after_set);
    file.Write(kLock, 0, 4);
    file.Write(kFlags, 0, 4);
    EXPECT_EQ(file.Read(kLock, 4), c.lock_after_clear);
    EXPECT_EQ(file.Read(kFlags, 4), c.flags_after_clear);
    // Firmware lets go: what it held reads clear, software takes it again.
    firmware = {};
    semaphores.Apply();
    EXPECT_EQ(file.Read(kLock, 4), 0u);
    EXPECT_EQ(file.Read(kFlags, 4), 0u);
    file.Write(kLock, 0x3, 4);
    EXPECT_EQ(file.Read(kLock, 4), 0x3u);
  }
}

TEST(Semaphores, ApplyClearsOnlyHoldsGivenUp) {
  sim::Machine machine;
  const sim::Register rows[] = {{.name = "LOCK", .offset = kLock, .width = 4}};
  sim::RegisterFile file(machine.clock, 0x20, rows);
  bool held = false;
  sim::Semaphores semaphores(file, {{.offset = kLock, .bit = 0x1, .held_set = &held}});
  file.Write(kLock, 0x1, 4);
  semaphores.Apply();
  EXPECT_EQ(file.Read(kLock, 4), 0x1u) << "software's own hold stays";
  held = true;
  semaphores.Apply();
  held = false;
  semaphores.Apply();
  EXPECT_EQ(file.Read(kLock, 4), 0u) << "firmware's hold given up";
  using sim::SemaphoreChange;
  const std::vector<sim::SemaphoreEvent> changes = {
      {.offset = kLock, .bit = 0x1, .change = SemaphoreChange::kFirmwareTook, .time = 0},
      {.offset = kLock, .bit = 0x1, .change = SemaphoreChange::kFirmwareGaveBack, .time = 0},
  };
  EXPECT_EQ(semaphores.log, changes);
}

// The pair of one register a driver takes in turn: bit 0 taken by the read
// that finds it clear, bit 1 by a 1 written that reads back (unless the
// firmware holds its side).
TEST(Semaphores, ABitAReadTakesAndTheBitBesideItThatReadsBack) {
  constexpr std::uint64_t kRead = 0x1, kWritten = 0x2;
  enum Op { kReadAll, kReadHighByte, kWrite };
  struct Step {
    Op op;
    std::uint32_t value;  // written, or expected
  };
  struct Switches {
    bool held = false, refused = false, left_set = false, firmware_side = false;
  };
  const struct Case {
    const char* name;
    Switches switches;
    std::vector<Step> steps;
    std::size_t takes_by_read;
  } kCases[] = {
      {"free: the first read finds it clear, the next set",
       {},
       {{kReadAll, 0}, {kReadAll, 1}, {kWrite, 3}, {kReadAll, 3}, {kWrite, 0}, {kReadHighByte, 0}, {kReadAll, 0},
        {kReadAll, 1}},
       2},
      {"another holder keeps it", {.held = true}, {{kReadAll, 1}, {kReadAll, 1}, {kWrite, 0}, {kReadAll, 1}}, 0},
      {"refused: no read takes it", {.refused = true}, {{kReadAll, 0}, {kReadAll, 0}}, 0},
      {"firmware holds the other side: the 1 written does not read back",
       {.firmware_side = true},
       {{kReadAll, 0}, {kWrite, 3}, {kReadAll, 1}},
       1},
      {"left set: set until software clears it once",
       {.left_set = true},
       {{kReadAll, 1}, {kReadAll, 1}, {kWrite, 0}, {kReadAll, 0}, {kReadAll, 1}, {kWrite, 0}, {kReadAll, 0}},
       2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    const sim::Register rows[] = {{.name = "LOCK", .offset = kLock, .width = 4}};
    sim::RegisterFile file(machine.clock, 0x20, rows);
    Switches switches = c.switches;
    sim::Semaphores semaphores(file, {{.offset = kLock,
                                       .bit = kRead,
                                       .taken_by_read = true,
                                       .held_set = &switches.held,
                                       .refused = &switches.refused,
                                       .left_set = &switches.left_set},
                                      {.offset = kLock, .bit = kWritten, .held_clear = &switches.firmware_side}});
    semaphores.Apply();
    semaphores.Apply();  // a fault set once, not at every look
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      if (step.op == kWrite) {
        file.Write(kLock, step.value, 4);
      } else if (step.op == kReadHighByte) {
        EXPECT_EQ(file.Read(kLock + 1, 1), step.value) << "a read not covering the bit does not take it";
      } else {
        EXPECT_EQ(file.Read(kLock, 4), step.value);
      }
    }
    std::size_t takes = 0;
    for (const sim::SemaphoreEvent& event : semaphores.log) {
      if (event.change == sim::SemaphoreChange::kTakenByRead) ++takes;
    }
    EXPECT_EQ(takes, c.takes_by_read);
  }
}

}  // namespace
