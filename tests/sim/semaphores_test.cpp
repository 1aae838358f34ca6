// Bits software and firmware share a resource by, with firmware holding
// them or refusing them, wherever the model puts them.
#include "sim/devices/blocks/semaphores.h"

#include <gtest/gtest.h>

#include <cstdint>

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
}

}  // namespace
