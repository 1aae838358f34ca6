// The wake-up filter registers at the gigabit families' offsets and at
// another family's: the control keeps what software writes, the status
// keeps what the device set until software writes 1s over it.
#include "sim/devices/blocks/wake_up.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "sim/machine.h"

namespace {

TEST(SimWakeUp, ControlIsPlainAndStatusClearsWhereOnesAreWritten) {
  const struct {
    const char* name;
    sim::wake_up::Offsets offsets;
  } cases[] = {
      {"gigabit", {.control = sim::wake_up::kControl, .status = sim::wake_up::kStatus}},
      {"another family", {.control = 0x6B400, .status = 0x6B600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    const auto rows = sim::wake_up::Rows(c.offsets);
    sim::RegisterFile file(machine.clock, 0x80000, rows);
    file.Write(c.offsets.control, 0x8F, 4);
    EXPECT_EQ(file.Read(c.offsets.control, 4), 0x8Fu);
    file.Set(c.offsets.status, 0x81);  // two wake-ups seen
    file.Write(c.offsets.status, 0x01, 4);
    EXPECT_EQ(file.Read(c.offsets.status, 4), 0x80u);
    file.Write(c.offsets.status, 0xFFFFFFFF, 4);
    EXPECT_EQ(file.Read(c.offsets.status, 4), 0u);
  }
  EXPECT_EQ(sim::wake_up::kRows[0].offset, sim::wake_up::kControl);
  EXPECT_EQ(sim::wake_up::kRows[1].offset, sim::wake_up::kStatus);
}

}  // namespace
