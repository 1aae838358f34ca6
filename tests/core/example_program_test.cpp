// The example program (examples/list_adapters.cpp), its main run on the
// bundled machine: it succeeds and leaves nothing of the machine's behind.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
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
  test::ExpectProgramLeftNothing(machine);
}

}  // namespace
