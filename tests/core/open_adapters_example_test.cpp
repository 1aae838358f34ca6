// The example program that opens every adapter (examples/open_adapters.cpp),
// its main run on each sample machine: it succeeds, and the library leaves
// nothing of the machine's behind, whichever modules it opened.
#include <gtest/gtest.h>

#include <string>

#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

int OpenAdaptersMain();  // the example's main, renamed by the build

namespace {

struct SampleRun {
  const char* machine;
  const char* summary;
};

class OpenAdaptersExample : public testing::TestWithParam<SampleRun> {};

TEST_P(OpenAdaptersExample, OpensEveryAdapterAndLeavesNothingBehind) {
  sim::Machine machine;
  ASSERT_EQ(test::LoadSampleMachine(machine, GetParam().machine), "");
  sim::ScopedMachine use(machine);
  machine.KeepRecords(false);  // nothing here reads the register logs
  HwlResetTraceState();
  testing::internal::CaptureStdout();
  const int exit_code = OpenAdaptersMain();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(exit_code, 0) << printed;
  EXPECT_NE(printed.find(GetParam().summary), std::string::npos) << printed;
  test::ExpectProgramLeftNothing(machine);
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachines, OpenAdaptersExample,
    testing::Values(SampleRun{"default.toml", "no adapters\n"},
                    SampleRun{"gigabit.toml", "26 adapters opened, 0 functions refused by design\n"},
                    SampleRun{"fe100.toml", "6 adapters opened, 0 functions refused by design\n"},
                    SampleRun{"xge10.toml", "5 adapters opened, 0 functions refused by design\n"},
                    SampleRun{"tengig.toml", "14 adapters opened, 0 functions refused by design\n"},
                    SampleRun{"lan10o.toml", "6 adapters opened, 2 functions refused by design\n"},
                    SampleRun{"fortygig.toml", " adapters opened, 0 functions refused by design\n"}),
    [](const testing::TestParamInfo<SampleRun>& info) {
      std::string name = info.param.machine;
      return name.substr(0, name.find('.'));
    });

}  // namespace
