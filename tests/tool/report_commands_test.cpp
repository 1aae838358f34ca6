// The default report, -FEAT and -FEAT -VALUE as the user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/messages.h"
#include "sim/standins/engine.h"
#include "support/quilmet_run.h"
#include "support/report_machines.h"

namespace {

using test::Banner;
using test::ReportMachine;
using test::RunQuilmet;

void ExpectGolden(const std::string& output, const std::string& name) {
  test::ExpectGolden(output, "tool/golden/" + name);
}

struct GoldenCase {
  const char* golden;
  ReportMachine machine;
  std::vector<std::string> args;
  int exit_code;
};

TEST(ReportCommands, GoldenReports) {
  const GoldenCase cases[] = {
      {"report_default.txt", ReportMachine::kDefault, {}, 0},
      {"report_notactor.txt", ReportMachine::kDefault, {"-NOTACTOR"}, 0},
      {"report_server.txt", ReportMachine::kServer, {}, 0},
      {"report_no_remote_management.txt", ReportMachine::kNoRemoteManagement, {}, 0},
      {"feat_fw_capabilities.txt", ReportMachine::kDefault, {"-FEAT", "FW Capabilities"}, 0},
      {"feat_fw_capabilities_server.txt", ReportMachine::kServer, {"-FEAT", "fw capabilities", "-VERBOSE"}, 0},
  };
  for (const GoldenCase& c : cases) {
    sim::Machine machine;
    test::LoadReportMachine(machine, c.machine);
    const auto run = RunQuilmet(machine, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.golden;
    ExpectGolden(run.output, c.golden);
  }
}

TEST(ReportCommands, SensorHubBlockFollowsTheRows) {
  struct Case {
    const char* name;
    ReportMachine machine;
    std::vector<std::string> args;
    bool block;
  };
  const Case cases[] = {
      {"sensor hub enabled", ReportMachine::kDefault, {}, true},
      {"-NOTACTOR", ReportMachine::kDefault, {"-NOTACTOR"}, false},
      {"sensor hub not enabled", ReportMachine::kServer, {}, false},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    test::LoadReportMachine(machine, c.machine);
    const auto run = RunQuilmet(machine, c.args);
    const std::vector<std::string> expected = c.block ? std::vector<std::string>{"-PAGE"} : std::vector<std::string>{};
    EXPECT_EQ(machine.tactor().parsed_commands, expected) << c.name;
    const std::size_t block = run.output.find("Tactor FW Version: 3.1.0.1042\n");
    EXPECT_EQ(block != std::string::npos, c.block) << c.name;
    if (c.block) {
      EXPECT_GT(block, run.output.find("Touch - SPI I/O Mode")) << c.name;
    }
  }
}

TEST(ReportCommands, FailingSensorHubBlockDecidesTheResult) {
  for (bool fails : {false, true}) {
    sim::Machine machine;
    test::LoadReportMachine(machine, ReportMachine::kServer);
    test::SetFwuWord(machine, 0x0A, 0x400);  // the sensor hub alone
    if (fails) machine.tactor().commands["-PAGE"].entries[0].status = 0x2A;
    const auto run = RunQuilmet(machine, {});
    EXPECT_EQ(run.exit_code, fails ? 1 : 0);
    EXPECT_EQ(run.output.find("Error 478") != std::string::npos, fails);
  }
}

TEST(ReportCommands, VerboseShowsTheStatusWordsBeforeTheRows) {
  for (bool verbose : {false, true}) {
    sim::Machine machine;
    test::LoadReportMachine(machine, ReportMachine::kDefault);
    const auto run = RunQuilmet(machine, verbose ? std::vector<std::string>{"-VERBOSE"} : std::vector<std::string>{});
    const std::size_t words = run.output.find("FW Status Register1: 0x90000245\n");
    const std::size_t rows = run.output.find("BIOS Version ");
    ASSERT_NE(rows, std::string::npos);
    EXPECT_EQ(words != std::string::npos, verbose);
    if (verbose) {
      EXPECT_LT(words, rows);
    }
    // Capabilities the firmware lacks show only with -VERBOSE.
    EXPECT_EQ(run.output.find("\tArvane(R) Vantrel - NOT PRESENT\n") != std::string::npos, verbose);
  }
}

struct LookupCase {
  const char* name;
  ReportMachine machine;
  std::vector<std::string> args;
  int exit_code;
  std::string output;  // after the banner
};

TEST(ReportCommands, Lookups) {
  const auto error89 = [](const std::string& name) { return "\nError 89: " + name + " feature was not found.\n\n"; };
  const auto error90 = [](const std::string& name) {
    return "\nError 90: " + name + " feature was not available.\n\n";
  };
  const LookupCase cases[] = {
      {"name in any case, the table's spelling", ReportMachine::kDefault, {"-FEAT", "gbe VERSION"}, 0,
       "GbE Version: 0.1\n\n"},
      {"unknown to table and library", ReportMachine::kDefault, {"-FEAT", "bogus"}, 1, error89("bogus")},
      {"not queryable", ReportMachine::kDefault, {"-FEAT", "Arvane(R) Lockbox - "}, 1,
       error90("Arvane(R) Lockbox - ") + error89("Arvane(R) Lockbox - ")},
      {"not available", ReportMachine::kDefault, {"-FEAT", "Lockbox Override Enforcement FPF"}, 1,
       error90("Lockbox Override Enforcement FPF") + error89("Lockbox Override Enforcement FPF")},
      {"Dravik without -DRAVIK", ReportMachine::kDefault, {"-FEAT", "Arvane(R) Dravik - "}, 1,
       error90("Arvane(R) Dravik - ") + error89("Arvane(R) Dravik - ")},
      {"the table's spelling in the answer", ReportMachine::kDefault, {"-FEAT", "fw version"}, 0,
       "FW Version: 16.1.25.1258 H\n\n"},
      {"the library knows it", ReportMachine::kDefault, {"-FEAT", "Sensor Count"}, 0, "Sensor Count: 4\n"},
      {"no sensor hub: the library is not asked", ReportMachine::kServer, {"-FEAT", "Sensor Count"}, 1,
       error89("Sensor Count")},
      {"values match but for case", ReportMachine::kDefault, {"-FEAT", "platform is re-key capable", "-VALUE", "TRUE"},
       0, "platform is re-key capable: Success - Value matches FW value.\n"},
      {"values differ", ReportMachine::kDefault, {"-FEAT", "GbE Version", "-VALUE", "1.0"}, 1,
       "\nError 91: GbE Version actual value is - 0.1.\n"},
      {"compare, not queryable, library asked", ReportMachine::kDefault,
       {"-FEAT", "Arvane(R) Lockbox - ", "-VALUE", "x"}, 1,
       error90("Arvane(R) Lockbox - ") + error89("Arvane(R) Lockbox - ")},
      {"compare through the library", ReportMachine::kDefault, {"-FEAT", "Sensor Count", "-VALUE", "4"}, 0,
       "Sensor Count: Success - Value matches FW value.\n"},
      {"compare through the library without sensor hub", ReportMachine::kServer,
       {"-FEAT", "Sensor Count", "-VALUE", "5"}, 1, "\nError 91: Sensor Count actual value is - 4.\n"},
      {"compare, unknown everywhere", ReportMachine::kServer, {"-FEAT", "bogus", "-VALUE", "1"}, 1, error89("bogus")},
      {"compare a block of lines", ReportMachine::kDefault, {"-FEAT", "Sensor List", "-VALUE", "x"}, 1,
       error90("Sensor List")},
  };
  for (const LookupCase& c : cases) {
    sim::Machine machine;
    test::LoadReportMachine(machine, c.machine);
    // A library that would answer a name the table holds: never asked for it.
    machine.tactor().features["GbE Version"] = "GbE Version: 1.0";
    const auto run = RunQuilmet(machine, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(run.output, Banner() + c.output) << c.name;
  }
}

// A getter that fails: its own error, then the lookup's, then the sensor-hub
// library's not-found answer. In the report such a row shows "Unknown", the
// walk goes on, and the last row alone decides the result.
TEST(ReportCommands, AFailingGetter) {
  // The link-state request answered too short for the byte it reads.
  const auto short_link_answer = [](sim::Machine& machine) {
    machine.engine()
        .FindClient(*sim::ParseGuid("{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}"))
        ->OnFirst({1, 1, 0, 0, 0x01, 0, 0, 0x01, 16, 0, 0, 0}, std::vector<std::uint8_t>(36, 0));
  };
  const std::string unexpected = "\nError 32: " + std::string(GetMessageText(32)) + "\n";
  sim::Machine machine;
  test::LoadReportMachine(machine, ReportMachine::kDefault);
  short_link_answer(machine);
  const auto run = RunQuilmet(machine, {"-FEAT", "Link Status"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, Banner() + unexpected + "\nError 110: Failed to retrieve feature Link Status\n" +
                            "\nError 89: Link Status feature was not found.\n\n");

  sim::Machine again;
  test::LoadReportMachine(again, ReportMachine::kDefault);
  short_link_answer(again);
  const auto report = RunQuilmet(again, {});
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_NE(report.output.find(unexpected + "Link Status                                  Unknown\n"), std::string::npos);
  EXPECT_NE(report.output.find("Touch - SPI I/O Mode                         Quad\n"), std::string::npos);
}

TEST(ReportCommands, PreparationFailuresStopTheCommand) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-FEAT", "GbE Version"}}) {
    sim::Machine machine;
    test::LoadReportMachine(machine, ReportMachine::kDefault);
    machine.engine().clients.erase(machine.engine().clients.begin());  // no firmware-update client
    const auto run = RunQuilmet(machine, args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("\nError 81: Internal error (Could not determine FW features information) \n"),
              std::string::npos);
    EXPECT_EQ(run.output.find("BIOS Version"), std::string::npos);
    EXPECT_EQ(run.output.find("GbE Version:"), std::string::npos);
  }
}

}  // namespace
