// Every command line the tool accepts, run on the bundled machine as a user
// runs it: what it prints after the banner and its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/quilmet_run.h"
#include "support/report_machines.h"

namespace {

TEST(CommandLines, EveryAcceptedLineOnTheBundledMachine) {
  const struct {
    std::vector<std::string> args;
    const char* golden;
    int exit_code;
  } kLines[] = {
      {{}, "report_default.txt", 0},
      {{"-DRAVIK", "-PAGE"}, "command_lines/report_dravik.txt", 0},
      {{"-H"}, "command_lines/help.txt", 0},
      {{"-FEAT", "FW Version"}, "command_lines/feat.txt", 0},
      {{"-DRAVIK", "-FEAT", "nfc irq pin", "-VERBOSE"}, "command_lines/feat_verbose.txt", 0},
      {{"-FEAT", "Sigil Group ID", "-VALUE", "0xb9a"}, "command_lines/feat_value.txt", 0},
      {{"-FEAT", "LSPCON Ports", "-VALUE", "B"}, "command_lines/feat_value_mismatch.txt", 1},
      {{"-FWSTS"}, "command_lines/fwsts.txt", 0},
      {{"-VER"}, "command_lines/ver.txt", 0},
      {{"-PRESSAVER"}, "command_lines/pressaver.txt", 0},
      {{"-NOTACTOR"}, "report_notactor.txt", 0},
      {{"-TACTOR"}, "command_lines/tactor.txt", 0},
      {{"-TACTOR", "-H"}, "command_lines/tactor_help.txt", 0},
      {{"-TACTOR", "-EXP"}, "command_lines/tactor_examples.txt", 0},
      {{"-TACTOR", "-FWStat"}, "command_lines/tactor_fwstat.txt", 0},
      {{"-TACTOR", "-SensorInfo"}, "command_lines/tactor_sensorinfo.txt", 0},
      {{"-INTVER"}, "command_lines/intver.txt", 0},
      {{"-EXP"}, "command_lines/examples.txt", 0},
      {{"-FEAT"}, "command_lines/incomplete.txt", 1},
  };
  for (const auto& line : kLines) {
    sim::Machine machine;
    test::LoadReportMachine(machine, test::ReportMachine::kDefault);
    const test::RunResult run = test::RunQuilmet(machine, line.args);
    EXPECT_EQ(run.exit_code, line.exit_code) << line.golden;
    test::ExpectGolden(run.output, std::string("tool/golden/") + line.golden);
  }
}

}  // namespace
