// The help and examples screens: their exact texts, and paging while they print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "console/output.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

struct Screen {
  std::uint32_t status = 0;
  std::string text;
  std::uint32_t paging_after = 0;
};

Screen Show(sim::Machine& machine, const std::vector<std::string>& args) {
  sim::ScopedMachine use(machine);
  ResetOutputState();
  InitCommandLineEngine();
  std::vector<std::string> storage{"QuilmetWin.exe"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::uint32_t command = 0;
  Screen screen;
  screen.status = ParseCommandLine(static_cast<int>(storage.size()), argv.data(), &command);
  screen.text = machine.console.text;
  screen.paging_after = PagingOn();
  machine.RunExitHandlers();
  return screen;
}

Screen Show(const std::vector<std::string>& args) {
  sim::Machine machine;
  return Show(machine, args);
}

constexpr std::uint32_t kExamplesShown = kParseValid | kParseExamplesShown;

TEST(HelpScreen, MatchesGolden) {
  const Screen screen = Show({"-H"});
  EXPECT_EQ(screen.status, kParseValid | kParseHelpShown);
  EXPECT_EQ(screen.text, test::ReadGolden("tool/golden/help_screen.txt"));
}

TEST(ExamplesScreen, MatchesGoldens) {
  struct Case {
    std::vector<std::string> args;
    const char* golden;
    std::uint32_t status;
  };
  const Case cases[] = {
      {{"-EXP"}, "tool/golden/examples_screen.txt", kExamplesShown},
      {{"/exp", "feat"}, "tool/golden/examples_feat.txt", kExamplesShown},
      // INTVER is accepted but undescribed, so no sequence is shown for it.
      {{"-EXP", "INTVER"}, "tool/golden/examples_intver.txt", kExamplesShown},
      // An unknown name is an error: the screen was shown, the line is not valid.
      {{"-EXP", "bogus"}, "tool/golden/examples_bogus.txt", kParseExamplesShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string golden = test::ReadGolden(c.golden);
    ASSERT_FALSE(golden.empty());
    const Screen screen = Show(c.args);
    EXPECT_EQ(screen.status, c.status);
    EXPECT_EQ(screen.text, golden);
  }
}

TEST(ExamplesScreen, UnknownNameIsReportedAsAnError) {
  sim::Machine machine;
  // Names after the first are compared with their prefix.
  EXPECT_EQ(Show(machine, {"-EXP", "FEAT", "-PAGE"}).status, kParseExamplesShown);
  const std::string header = "\nError 47: ";
  const std::string message = "The following Parameter is not a valid option: -PAGE \n";
  EXPECT_EQ(machine.console.text, "\n" + header + message);
  // Both parts print as an error: bright red.
  std::string red;
  for (const sim::ConsoleRun& run : machine.console.runs) {
    if ((run.attributes & 0x0F) == 0x0C) red += run.text;
  }
  EXPECT_EQ(red, header + message);
}

TEST(ExamplesScreen, SequencesNeedingHiddenOptionsAreNotListed) {
  // TACTOR also heads the FWStat and SensorInfo lines, which stay hidden.
  const Screen screen = Show({"-EXP", "TACTOR"});
  EXPECT_EQ(screen.text,
            "\n The parameters provided are supported in the following command-line sequences:\n\n"
            "  1. TACTOR [VERBOSE[[filename]]] [PAGE] \n"
            "  2. TACTOR H|? [VERBOSE[[filename]]] [PAGE] \n"
            "  3. TACTOR EXP [VERBOSE[[filename]]] [PAGE] \n"
            "\n Using -EXP without any additional input will display examples of \n common command-line input.\n");
}

TEST(ExamplesScreen, TakesEveryNameHoweverMany) {
  std::vector<std::string> args{"-EXP"};
  args.insert(args.end(), 40, "VERBOSE");
  args.push_back("FWSTS");  // only this last name narrows the list to one line
  const Screen screen = Show(args);
  EXPECT_EQ(screen.status, kExamplesShown);
  EXPECT_NE(screen.text.find("  1. FWSTS [VERBOSE[[filename]]] \n"), std::string::npos) << screen.text;
  EXPECT_EQ(screen.text.find("  2."), std::string::npos) << screen.text;
}

TEST(Screens, PageWhilePrintingAndSwitchPagingOffAfterwards) {
  const std::vector<std::string> cases[] = {{"-h"}, {"-EXP"}, {"-EXP", "FEAT"}, {"-EXP", "nothing"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    sim::Machine machine;
    machine.console.window_bottom = 2;  // a page of two rows
    const Screen screen = Show(machine, args);
    EXPECT_NE(screen.text.find("- Press any key to continue -"), std::string::npos);
    EXPECT_GT(machine.console.keys_read, 0);
    EXPECT_EQ(screen.paging_after, 0u);
  }
}

}  // namespace
