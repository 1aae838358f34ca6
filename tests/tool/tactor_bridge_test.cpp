// The sensor-hub commands and single features, as the user sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "console/output.h"
#include "report/tactor_bridge.h"
#include "support/machines.h"
#include "support/quilmet_run.h"

namespace {

using test::Banner;
using test::RunQuilmet;

struct Case {
  std::vector<std::string> args;
  const char* command;
};

TEST(TactorCommands, EachOptionRunsItsLibraryCommand) {
  const Case cases[] = {{{"-TACTOR"}, "-PAGE"},
                        {{"-TACTOR", "-FWStat"}, "-FWSTAT"},
                        {{"/tactor", "-sensorinfo", "-VERBOSE"}, "-SensorInfo"}};
  for (const Case& c : cases) {
    sim::Machine machine;
    test::AddPlatform(machine);
    machine.tactor().commands[c.command] = {0, {{0, "Firmware Version: 3.1\nStatus: Running"}}, {}};
    const auto run = RunQuilmet(machine, c.args);
    EXPECT_EQ(run.exit_code, 0) << c.command;
    EXPECT_NE(run.output.find("Firmware Version: 3.1\nStatus: Running\n"), std::string::npos) << c.command;
    EXPECT_EQ(machine.tactor().parsed_commands, std::vector<std::string>{c.command});
    EXPECT_EQ(machine.tactor().releases, 1);
    EXPECT_EQ(machine.tactor().live_results, 0);
  }
}

TEST(TactorCommands, SensorBlocksAndFailingEntries) {
  sim::Machine machine;
  test::AddPlatform(machine);
  machine.tactor().commands["-FWSTAT"] = {
      0, {{0, "Sensors: 2\nSensor LUID: 0x11\nType: Accelerometer\n"}, {0x2A, "Sensor LUID: 0x12"}}, {}};
  const auto run = RunQuilmet(machine, {"-TACTOR", "-FWStat"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, Banner() +
                            "Sensors: 2\n\n\nSensor LUID: 0x11\nType: Accelerometer\n"
                            "\n\nSensor LUID: 0x12\n"
                            "\nError 478: Tactor error. Library status: 0x0000002A\n");
}

TEST(TactorCommands, RefusedOrMissingLibraryIsError477) {
  for (bool present : {true, false}) {
    sim::Machine machine;
    test::AddPlatform(machine);
    machine.tactor().present = present;
    machine.tactor().commands["-PAGE"] = {7, {{0, "never shown"}}, {}};
    const auto run = RunQuilmet(machine, {"-TACTOR"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, Banner() + "\nError 477: Attempt to communicate to Tactor library failed\n \n");
    EXPECT_EQ(machine.tactor().executions, 0);
  }
}

TEST(TactorCommands, CountsOfZeroOrLessAreNoEntries) {
  for (std::int32_t count : {0, -1, -100000}) {
    sim::Machine machine;
    test::AddPlatform(machine);
    machine.tactor().commands["-PAGE"] = {0, {{0, "hidden"}}, count};
    const auto run = RunQuilmet(machine, {"-TACTOR"});
    EXPECT_EQ(run.exit_code, 0) << count;
    EXPECT_EQ(run.output, Banner()) << count;
    EXPECT_EQ(machine.tactor().live_results, 0);
  }
}

class TactorFeatureTest : public ::testing::Test {
 protected:
  TactorFeatureTest() : use_(machine_) {
    ResetOutputState();
    std::memset(&gSettings, 0, sizeof(gSettings));
    machine_.tactor().features["Sensor Hub Version"] = "Sensor Hub Version:   5.2.1  ";
    machine_.tactor().features["Sensors"] = "Sensor 1\nSensor 2\nSensor 3\nSensor 4";
    machine_.tactor().features["Bare"] = "  plain  ";
  }
  ~TactorFeatureTest() override { machine_.RunExitHandlers(); }
  void Ask(const char* name, const char* value = "") {
    std::strcpy(gSettings.FeatureName, name);
    std::strcpy(gSettings.ExpectedValue, value);
    machine_.console.text.clear();
  }
  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(TactorFeatureTest, ShowsOneLineOrABlock) {
  Ask("Sensor Hub Version");
  EXPECT_EQ(ShowTactorFeature(), 0);
  EXPECT_EQ(machine_.console.text, "Sensor Hub Version: 5.2.1\n");
  Ask("Sensors");
  EXPECT_EQ(ShowTactorFeature(), 0);
  EXPECT_EQ(machine_.console.text, "Sensors:\n Sensor 1\n Sensor 2\n Sensor 3\n Sensor 4\n\n");
  Ask("Bare");
  EXPECT_EQ(ShowTactorFeature(), 0);
  EXPECT_EQ(machine_.console.text, "Bare: plain\n");
  Ask("Unknown");
  EXPECT_EQ(ShowTactorFeature(), 89);
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(TactorFeatureTest, ComparesWithoutRegardToCase) {
  Ask("Sensor Hub Version", "5.2.1");
  EXPECT_EQ(CompareTactorFeature(), 0);
  EXPECT_EQ(machine_.console.text, "Sensor Hub Version: Success - Value matches FW value.\n");
  EXPECT_EQ(machine_.console.runs.back().attributes, 0x0A);
  Ask("Bare", "PLAIN");
  EXPECT_EQ(CompareTactorFeature(), 0);
  Ask("Sensor Hub Version", "5.2.0");
  EXPECT_EQ(CompareTactorFeature(), 91);
  EXPECT_EQ(machine_.console.text, "\nError 91: Sensor Hub Version actual value is - 5.2.1.\n");
  Ask("Sensors", "x");
  EXPECT_EQ(CompareTactorFeature(), 90);
  Ask("Unknown", "x");
  EXPECT_EQ(CompareTactorFeature(), 89);
}

}  // namespace
