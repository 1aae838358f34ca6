// The example program (examples/list_adapters.cpp), its main run on the
// bundled machine: it succeeds and leaves nothing of the machine's behind.
#include <gtest/gtest.h>

#include "hwl_internal.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

int ListAdaptersMain();  // the example's main, renamed by the build

namespace {

TEST(ExampleProgram, LeavesNothingBehind) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  sim::ScopedMachine use(machine);
  HwlResetTraceState();
  testing::internal::CaptureStdout();
  const int exit_code = ListAdaptersMain();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(exit_code, 0) << printed;
  EXPECT_TRUE(machine.handles.open.empty());
  EXPECT_TRUE(machine.allocations.live.empty());
  EXPECT_TRUE(machine.memory.mappings.empty());
  EXPECT_EQ(machine.hwl_driver().live(), 0u);
  EXPECT_FALSE(machine.hwl_driver().present);
  EXPECT_EQ(machine.services().Find("HWL"), nullptr);
  // What the program found stays with the process; the next test's machine
  // is another.
  HwlResetMcfgCache();
  HwlResetPciConfigAccess();
  HwlResetTraceState();
}

}  // namespace
