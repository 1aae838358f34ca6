// The command-line grammar: which command lines are accepted, the command
// each one chooses, what it stores into the settings, and when the help
// screen appears.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_tables.h"
#include "console/output.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

struct Parsed {
  std::uint32_t status = 0;
  std::uint32_t command = 0;
  std::string console;
};

Parsed Parse(const std::vector<std::string>& args) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ResetOutputState();
  InitCommandLineEngine();
  std::vector<std::string> storage{"QuilmetWin.exe"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Parsed parsed;
  parsed.command = 0xFFFF;
  parsed.status = ParseCommandLine(static_cast<int>(storage.size()), argv.data(), &parsed.command);
  parsed.console = machine.console.text;
  machine.RunExitHandlers();
  return parsed;
}

struct Settings {
  std::uint32_t verbose = 0;
  std::uint32_t page = 0;
  std::uint32_t no_tactor = 0;
  std::uint32_t dravik = 0;
  std::string feature;
  std::string value;
  std::string log;
};

void ExpectSettings(const Settings& want) {
  EXPECT_EQ(gSettings.Verbose, want.verbose);
  EXPECT_EQ(gSettings.Page, want.page);
  EXPECT_EQ(gSettings.NoTactor, want.no_tactor);
  EXPECT_EQ(gSettings.Dravik, want.dravik);
  EXPECT_EQ(std::string(gSettings.FeatureName), want.feature);
  EXPECT_EQ(std::string(gSettings.ExpectedValue), want.value);
  EXPECT_EQ(std::string(gSettings.VerboseLogName), want.log);
}

std::string Text(std::size_t length) { return std::string(length, 'n'); }

constexpr std::uint32_t kValid = kParseValid;
constexpr std::uint32_t kHelp = kParseValid | kParseHelpShown;

struct AcceptedCase {
  std::vector<std::string> args;
  std::uint32_t status;
  std::uint32_t command;
  Settings settings;
};

TEST(CommandLine, AcceptedLinesChooseTheirCommandAndStoreTheirValues) {
  // settings: Verbose, Page, NoTactor, Dravik, FeatureName, ExpectedValue, VerboseLogName
  const AcceptedCase cases[] = {
      {{}, kValid, kCommandDefaultReport, {}},
      {{"-verbose", "/PaGe"}, kValid, kCommandDefaultReport, {1, 1, 0, 0, "", "", ""}},
      // An optional value gives way to a following option...
      {{"-VERBOSE", "-PAGE"}, kValid, kCommandDefaultReport, {1, 1, 0, 0, "", "", ""}},
      {{"-VERBOSE", "out.log", "-PAGE"}, kValid, kCommandDefaultReport, {1, 1, 0, 0, "", "", "out.log"}},
      // ...but not to a word that merely looks like one.
      {{"-VERBOSE", "-x"}, kValid, kCommandDefaultReport, {1, 0, 0, 0, "", "", "-x"}},
      {{"/DRAVIK"}, kValid, kCommandDefaultReport, {0, 0, 0, 1, "", "", ""}},
      // A required value takes the next argument whatever it is.
      {{"-FEAT", "-VERBOSE"}, kValid, kCommandFeature, {0, 0, 0, 0, "-VERBOSE", "", ""}},
      {{"-dravik", "-feat", "BIOS Boot State", "-page"}, kValid, kCommandFeature,
       {0, 1, 0, 1, "BIOS Boot State", "", ""}},
      {{"-VALUE", "Enabled", "-FEAT", "Local FWUpdate"}, kValid, kCommandFeatureValue,
       {0, 0, 0, 0, "Local FWUpdate", "Enabled", ""}},
      {{"-FWSTS", "-VERBOSE", "fw.log"}, kValid, kCommandFwStatus, {1, 0, 0, 0, "", "", "fw.log"}},
      {{"-ver"}, kValid, kCommandVersion, {}},
      {{"-PRESSAVER"}, kValid, kCommandPressaVersion, {}},
      {{"-IntVer", "-PAGE"}, kValid, kCommandInternalVersion, {0, 1, 0, 0, "", "", ""}},
      {{"-NOTACTOR", "-VERBOSE"}, kValid, kCommandNoTactor, {1, 0, 1, 0, "", "", ""}},
      {{"-TACTOR"}, kValid, kCommandTactor, {}},
      {{"-TACTOR", "-?"}, kValid, kCommandTactorHelp, {}},
      {{"-EXP", "-TACTOR"}, kValid, kCommandTactorExamples, {}},
      {{"-tactor", "-fwstat"}, kValid, kCommandTactorFwStat, {}},
      {{"-TACTOR", "/SensorInfo", "-PAGE"}, kValid, kCommandTactorSensorInfo, {0, 1, 0, 0, "", "", ""}},
      // The longest texts that fit their destinations, kept whole.
      {{"-FEAT", Text(198)}, kValid, kCommandFeature, {0, 0, 0, 0, Text(198), "", ""}},
      {{"-VERBOSE", Text(126)}, kValid, kCommandDefaultReport, {1, 0, 0, 0, "", "", Text(126)}},
      // A lone help request shows the help screen and sets nothing.
      {{"-h"}, kHelp, kCommandDefaultReport, {}},
      {{"/H"}, kHelp, kCommandDefaultReport, {}},
      {{"-?"}, kHelp, kCommandDefaultReport, {}},
      {{"/?"}, kHelp, kCommandDefaultReport, {}},
  };
  const std::string help = test::ReadGolden("tool/golden/help_screen.txt");
  ASSERT_FALSE(help.empty());
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.status, c.status);
    EXPECT_EQ(parsed.command, c.command);
    EXPECT_EQ(parsed.console, (c.status & kParseHelpShown) != 0 ? help : "");
    ExpectSettings(c.settings);
  }
}

TEST(CommandLine, RejectedLinesShowTheHelpScreenAndSetNothing) {
  const std::vector<std::string> cases[] = {
      {"--VERBOSE"},
      {"VERBOSE"},  // no prefix
      {"-"},
      {"-FEAT"},  // its required name is missing
      {"-FWSTS", "-PAGE"},
      {"-FEAT", "x", "-FEAT", "y"},
      {"-PAGE", "-PAGE"},
      {"-VERBOSE", "a.log", "-VERBOSE"},
      {"-h", "-VERBOSE"},
      {"-VER", "-VERBOSE"},
      {"-VALUE", "Enabled"},
      {"-TACTOR", "-FWSTS"},
      {"-FEAT", "a", "b"},
      {"-EXP", "-FEAT"},  // a prefixed name is not the examples request
      {"-" + std::string(300, 'V')},
      {"/" + std::string(5000, 'x'), "-PAGE"},
  };
  const std::string help = test::ReadGolden("tool/golden/help_screen.txt");
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args).substr(0, 80));
    const Parsed parsed = Parse(args);
    EXPECT_EQ(parsed.status, 0u);
    EXPECT_EQ(parsed.command, 0u);
    EXPECT_EQ(parsed.console, help);
    ExpectSettings({});
  }
}

TEST(CommandLine, TooLongValueIsRefusedWithoutHelpScreen) {
  struct RefusedCase {
    std::vector<std::string> args;
    const char* destination;
  };
  const RefusedCase cases[] = {
      {{"-FEAT", Text(199)}, gSettings.FeatureName},
      {{"-FEAT", Text(5000)}, gSettings.FeatureName},
      {{"-FEAT", "x", "-VALUE", Text(199)}, gSettings.ExpectedValue},
      {{"-VERBOSE", Text(127)}, gSettings.VerboseLogName},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.args.back().size());
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.status, kParseValueRefused);
    EXPECT_EQ(parsed.command, 0u);
    EXPECT_EQ(parsed.console, "");
    EXPECT_STREQ(c.destination, "") << "a refused text is not stored, not even cut short";
  }
}

// Stores never reach past their destination, whatever size a record names.
TEST(ValueDescriptors, WriteOnlyInsideTheirDestination) {
  struct Case {
    std::uint32_t kind;
    std::uint32_t size;
    const char* argument;
    int result;
    std::array<std::uint8_t, 6> bytes;  // the destination and the bytes after it
  };
  constexpr std::uint8_t G = 0xEE;  // guard
  const Case cases[] = {
      {kValueStoreConstant, 4, "-X", 0, {0x78, 0x56, 0x34, 0x12, G, G}},
      {kValueStoreConstant, 2, "-X", 0, {0x78, 0x56, G, G, G, G}},
      {kValueStoreConstant, 1, "-X", 0, {0x78, G, G, G, G, G}},
      {kValueStoreConstant, 0, "-X", 49, {G, G, G, G, G, G}},
      {kValueCopyText, 4, "ab", 0, {'a', 'b', 0, G, G, G}},
      {kValueCopyText, 4, "abc", 3, {G, G, G, G, G, G}},
      {kValueCopyText, 0, "", 49, {G, G, G, G, G, G}},
      {kValueCopyText, 4, nullptr, 1, {G, G, G, G, G, G}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " size " << c.size);
    std::array<std::uint8_t, 6> memory;
    memory.fill(G);
    const ValueDescriptor list[] = {{memory.data(), c.kind, 0, c.size, 0x12345678, ""}, {}};
    EXPECT_EQ(ApplyValueDescriptors(list, c.argument), c.result);
    EXPECT_EQ(memory, c.bytes);
  }
  EXPECT_EQ(ApplyValueDescriptors(nullptr, "x"), 1);
}

}  // namespace
