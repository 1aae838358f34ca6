// Start-up, dispatch, clean-up and the exit code, through the tool's main.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/tactor.h"
#include "quilmet.h"
#include "os/console.h"
#include "sim/windows/resources.h"
#include "support/machines.h"
#include "support/quilmet_run.h"
#include "support/report_machines.h"

namespace {

using test::Banner;
using test::ReadGolden;
using test::RunQuilmet;

const std::string kTactorHelp = "Sensor hub help line 1\nSensor hub help line 2";
const std::string kInvalid = "\nError 46: Invalid command line option(s) \n";
// What the engine-data commands print on a machine without status words.
const std::string kNoStatusWords = "\nError 79: Fail to read FW Status Register value \n";

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    machine_.tactor().help = kTactorHelp;
    machine_.registry().SetDword("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentMajorVersionNumber", 10);
    machine_.registry().SetDword("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentMinorVersionNumber", 0);
    machine_.tactor().commands["-EXP"] = {0, {{0, "Tactor example one"}, {0, "Tactor example two\nsecond line"}}, {}};
  }
  std::string TactorHelpText() const { return "\n" + kTactorHelp + "\n"; }

  sim::Machine machine_;
};

TEST_F(StartupTest, HelpRequestsShowHelpThenTheSensorHubHelp) {
  for (const char* option : {"-h", "/H", "-?", "/?"}) {
    sim::Machine machine;
    machine.tactor().help = kTactorHelp;
    const auto run = RunQuilmet(machine, {option});
    EXPECT_EQ(run.exit_code, 0) << option;
    EXPECT_EQ(run.output, Banner() + ReadGolden("tool/golden/help_screen.txt") + TactorHelpText()) << option;
    EXPECT_TRUE(machine.console.ctrl_handlers.empty()) << "nothing else is initialised";
  }
}

TEST_F(StartupTest, VersionPrintsTheBannerOnly) {
  const auto run = RunQuilmet(machine_, {"-VER"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Banner());
  EXPECT_EQ(Banner(), "\nArvane(R) Quilmet Version: 12.0.25.1015\n" + std::string(kLegalNotice) + "\n\n");
  EXPECT_EQ(machine_.libraries.loaded, 0);
}

TEST_F(StartupTest, ExamplesScreens) {
  struct Case {
    std::vector<std::string> args;
    const char* golden;
    int exit_code;
  };
  const Case cases[] = {
      {{"-EXP"}, "tool/golden/examples_screen.txt", 0},
      {{"/exp", "FEAT"}, "tool/golden/examples_feat.txt", 0},
      {{"-EXP", "INTVER"}, "tool/golden/examples_intver.txt", 0},
      {{"-EXP", "bogus"}, "tool/golden/examples_bogus.txt", 1},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    const auto run = RunQuilmet(machine, c.args);
    EXPECT_EQ(run.output, Banner() + ReadGolden(c.golden)) << c.golden;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.golden;
  }
}

TEST_F(StartupTest, SensorHubHelpAndExamples) {
  auto run = RunQuilmet(machine_, {"-TACTOR", "-H"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Banner() + TactorHelpText());

  run = RunQuilmet(machine_, {"-EXP", "-TACTOR"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Banner() + "Tactor example one\nTactor example two\nsecond line\n");
  EXPECT_EQ(machine_.tactor().parsed_commands, std::vector<std::string>{"-EXP"});
  EXPECT_EQ(machine_.tactor().releases, 1);
  EXPECT_EQ(machine_.tactor().live_results, 0);
}

TEST_F(StartupTest, SensorHubExamplesRefusedOrMissing) {
  const std::string refused = "\nError 477: Attempt to communicate to Tactor library failed\n \n";
  struct Case {
    const char* name;
    bool present;
    int parse_status;
    int exit_code;
  };
  const Case cases[] = {{"refused", true, 5, 1}, {"refused with 246", true, 246, 2}, {"absent", false, 0, 1}};
  for (const Case& c : cases) {
    sim::Machine machine;
    machine.tactor().present = c.present;
    machine.tactor().commands["-EXP"] = {c.parse_status, {{0, "never printed"}}, {}};
    const auto run = RunQuilmet(machine, {"-TACTOR", "-EXP", "-VERBOSE"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(run.output, Banner() + refused) << c.name;
    EXPECT_EQ(machine.tactor().executions, 0) << c.name;
  }
}

TEST_F(StartupTest, SensorHubEntriesAreBoundedAndCountsTrusted) {
  // An entry whose text fills its whole field without a terminator.
  machine_.tactor().commands["-EXP"] = {0, {{0, std::string(os::kTactorTextSize + 10, 'z')}}, {}};
  const auto run = RunQuilmet(machine_, {"-EXP", "-TACTOR"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Banner() + std::string(os::kTactorTextSize - 1, 'z') + "\n");
}

TEST_F(StartupTest, InvalidCommandLines) {
  const std::string help = ReadGolden("tool/golden/help_screen.txt");
  struct Case {
    std::vector<std::string> args;
    bool help_screen;
  };
  const Case cases[] = {
      {{"-bogus"}, true},
      {{"--VERBOSE"}, true},
      {{"-FWSTS", "-PAGE"}, true},
      {{"-h", "-VERBOSE"}, true},
      {{"-FEAT", std::string(199, 'n')}, false},  // a refused value shows no help screen
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    machine.tactor().help = kTactorHelp;
    const auto run = RunQuilmet(machine, c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[0];
    EXPECT_EQ(run.output, Banner() + (c.help_screen ? help : "") + TactorHelpText() + kInvalid) << c.args[0];
  }
}

TEST_F(StartupTest, DispatchesEachCommandToItsSlot) {
  struct Case {
    std::vector<std::string> args;
    const char* shows;  // a line only that command prints
  };
  const Case cases[] = {
      {{}, "Tactor FW Version: 3.1.0.1042\n"},
      {{"-DRAVIK", "-VERBOSE", "-PAGE"}, "FW Status Register1: "},
      {{"-FEAT", "GbE Version"}, "GbE Version: 0.1\n"},
      {{"-VALUE", "0.1", "-FEAT", "GbE Version"}, "GbE Version: Success - Value matches FW value.\n"},
      {{"-NOTACTOR"}, "Touch - SPI I/O Mode "},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    test::LoadReportMachine(machine, test::ReportMachine::kDefault);
    const auto run = RunQuilmet(machine, c.args);
    EXPECT_NE(run.output.find(c.shows), std::string::npos) << c.shows;
    EXPECT_EQ(run.output.find("Tactor FW Version") != std::string::npos, c.args.empty() || c.args[0] == "-DRAVIK")
        << c.shows;
    EXPECT_EQ(machine.console.ctrl_handlers.size(), 1u);
  }
}

TEST(StatusToExitCode, MapsResults) {
  EXPECT_EQ(StatusToExitCode(0), 0);
  EXPECT_EQ(StatusToExitCode(246), 2);
  EXPECT_EQ(StatusToExitCode(1), 1);
  EXPECT_EQ(StatusToExitCode(111), 1);
  EXPECT_EQ(StatusToExitCode(-1), 1);
  EXPECT_EQ(StatusToExitCode(245), 1);
}

TEST_F(StartupTest, ControlHandlerThatCannotBeRegisteredIsAnError) {
  machine_.console.ctrl_handler_fails = true;
  const auto run = RunQuilmet(machine_, {"-FWSTS"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, Banner() + "\nError 3: Internal Error. Unexpected error occurred \n");
}

TEST_F(StartupTest, ControlHandlerCleansUpAndLetsTheSystemEnd) {
  // Ctrl+C at the paging prompt: the handler runs while the main thread waits.
  test::AddPlatform(machine_);
  machine_.console.window_bottom = 1;  // a page of one line
  os::BOOL handled = os::TRUE;
  int destroys_in_handler = -1;
  std::size_t mappings_in_handler = 99;
  machine_.console.on_key_wait = [&] {
    if (destroys_in_handler >= 0) return;
    ASSERT_EQ(machine_.console.ctrl_handlers.size(), 1u);
    handled = machine_.console.RaiseControlEvent(os::CTRL_C_EVENT);
    destroys_in_handler = machine_.kpa().destroys;
    mappings_in_handler = machine_.memory.mappings.size();
  };
  RunQuilmet(machine_, {"-TACTOR", "-SensorInfo", "-PAGE"});
  EXPECT_EQ(handled, os::FALSE);  // the default handler ends the process
  EXPECT_EQ(destroys_in_handler, 1);
  EXPECT_EQ(mappings_in_handler, 0u);
  EXPECT_EQ(machine_.kpa().destroys, 1) << "the main thread's clean-up must not release it again";
}

TEST_F(StartupTest, LogsThatFailAreReportedOnceAndFailTheRun) {
  test::AddPlatform(machine_);
  // Room for the driver file and the banner only: the report's lines cannot be logged.
  machine_.files.write_limit = sim::DriverBlob(148).size() + Banner().size() + 10;
  const auto run = RunQuilmet(machine_, {"-VERBOSE", "run.log", "-FWSTS"});
  EXPECT_NE(run.output.find("FW Status Register1"), std::string::npos) << run.output;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(machine_.console.errors, "\nError 15: Error occurred while writing to the file \"run.log\"\n");
  EXPECT_EQ(machine_.files.open_streams, 0);
}

// A console that takes no output: said once on standard error, and the run
// fails, whichever road it takes.
TEST_F(StartupTest, OutputThatCannotBeWrittenFailsTheRun) {
  test::AddPlatform(machine_);
  machine_.console.write_fails = true;
  const std::vector<std::string> kCommandLines[] = {{"-VER"}, {"-h"}, {"-FWSTS"}, {"-bogus"}, {"-FEAT", "x"}};
  for (const auto& args : kCommandLines) {
    machine_.console.errors.clear();
    const auto run = RunQuilmet(machine_, args);
    EXPECT_EQ(run.exit_code, 1) << args[0];
    EXPECT_EQ(run.output, "") << args[0];
    EXPECT_EQ(machine_.console.errors, "\nError 56: Printf function failed \n") << args[0];
  }
  machine_.console.write_fails = false;
  machine_.console.errors.clear();
  EXPECT_EQ(RunQuilmet(machine_, {"-FWSTS"}).exit_code, 0);
  EXPECT_EQ(machine_.console.errors, "");
}

TEST_F(StartupTest, TheVerboseLogMayBeTheErrorLog) {
  const auto run = RunQuilmet(machine_, {"-VERBOSE", "error.log"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(test::ReadMachineFile(machine_, "error.log"), run.output);  // every message once, nothing overwritten
  EXPECT_EQ(machine_.console.errors, "");
  EXPECT_EQ(machine_.files.open_streams, 0);
}

TEST_F(StartupTest, VerboseLogHoldsTheBannerAndLaterMessages) {
  const auto run = RunQuilmet(machine_, {"-VERBOSE", "run.log"});
  EXPECT_EQ(run.exit_code, 1);
  const std::string head = Banner() + "\nWindows OS Version : 10.0\n\n";
  EXPECT_EQ(run.output.compare(0, head.size(), head), 0) << run.output;
  EXPECT_TRUE(run.output.ends_with(kNoStatusWords)) << run.output;
  EXPECT_EQ(test::ReadMachineFile(machine_, "run.log"), run.output);
  EXPECT_EQ(machine_.files.open_streams, 0);
}

TEST_F(StartupTest, VerboseLogThatCannotBeCreated) {
  machine_.files.create_fails_for.insert("run.log");
  const auto run = RunQuilmet(machine_, {"-VERBOSE", "run.log"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, Banner() + "\nError 80: Fail to create verbose log file run.log\n\n");
}

TEST_F(StartupTest, ErrorLogHoldsTheFirstErrorAndWhatFollows) {
  const auto run = RunQuilmet(machine_, {"-FEAT", "x"});
  EXPECT_EQ(test::ReadMachineFile(machine_, "error.log"), kNoStatusWords);
}

TEST_F(StartupTest, WindowsVersionLine) {
  const char* kKey = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  struct Case {
    bool minor_in_registry;
    os::DWORD major, minor;
    const char* line;
  };
  const Case cases[] = {
      {true, 0, 0, "\nWindows OS Version : 10.0\n\n"}, {false, 6, 3, "\nWindows OS Version : 8.1\n\n"},
      {false, 6, 2, "\nWindows OS Version : 8.0\n\n"}, {false, 6, 1, "\nWindows OS Version : 7.0\n\n"},
      {false, 6, 0, ""},                                {false, 5, 1, ""},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    machine.registry().SetDword(kKey, "CurrentMajorVersionNumber", 10);
    if (c.minor_in_registry) machine.registry().SetDword(kKey, "CurrentMinorVersionNumber", 0);
    machine.os_identity().major = c.major;
    machine.os_identity().minor = c.minor;
    const auto run = RunQuilmet(machine, {"-VERBOSE"});
    const std::string head = Banner() + c.line;
    EXPECT_EQ(run.output.compare(0, head.size(), head), 0) << c.major << "." << c.minor;
    EXPECT_EQ(run.output.find("Windows OS Version") != std::string::npos, *c.line != '\0') << c.major << "." << c.minor;
  }
}

}  // namespace
