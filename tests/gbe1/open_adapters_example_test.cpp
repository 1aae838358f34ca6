// The example program that opens the adapters (examples/open_adapters.cpp),
// its main run on the sample gigabit machine: every adapter of the module
// opens, loops its frames and is released, and the library leaves nothing
// of the machine's behind.
#include <gtest/gtest.h>

#include <string>

#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

int OpenAdaptersMain();  // the example's main, renamed by the build

namespace {

TEST(OpenAdaptersExample, OpensEveryAdapterAndLeavesNothingBehind) {
  sim::Machine machine;
  ASSERT_EQ(test::LoadSampleMachine(machine, "gigabit.toml"), "");
  sim::ScopedMachine use(machine);
  machine.KeepRecords(false);  // nothing here reads the register logs
  HwlResetTraceState();
  testing::internal::CaptureStdout();
  const int exit_code = OpenAdaptersMain();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(exit_code, 0) << printed;
  EXPECT_NE(printed.find("26 adapters of the gigabit module\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find(": 0xC86A"), std::string::npos) << printed;
  test::ExpectProgramLeftNothing(machine);
}

}  // namespace
