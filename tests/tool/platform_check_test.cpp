// Platform identification from the chipset's LPC bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "console/output.h"
#include "platform/kpa_glue.h"
#include "platform/platform_check.h"
#include "support/machines.h"
#include "support/quilmet_run.h"
#include "support/report_machines.h"
#include "sim/hardware/pci.h"

namespace {

TEST(PlatformTable, RowsAreWellFormed) {
  std::set<std::uint16_t> ids;
  int modern = 0;
  for (std::uint32_t i = 0; i + 1 < kPlatformRows; ++i) {
    const PlatformEntry& row = kPlatformTable[i];
    EXPECT_TRUE(ids.insert(row.lpc_device_id).second) << std::hex << row.lpc_device_id;
    EXPECT_NE(row.lpc_device_id, 0xFFFF);
    EXPECT_LE(row.generation, 17u);
    EXPECT_LT(std::string(row.chipset_name).size(), 102u);
    if (row.generation >= 11) ++modern;
  }
  EXPECT_EQ(modern, 212);
  const PlatformEntry& last = kPlatformTable[kPlatformRows - 1];
  EXPECT_EQ(last.lpc_device_id, 0xFFFF);
  EXPECT_STREQ(last.chipset_name, "Unknown platform");
  EXPECT_EQ(last.generation, 0xFFFFFFFFu);
}

TEST(PlatformClass, FromGeneration) {
  const std::pair<std::uint32_t, std::uint8_t> cases[] = {{5, 255}, {6, 5},   {13, 5},  {14, 10},         {15, 10},
                                                          {16, 16}, {17, 10}, {18, 255}, {0xFFFFFFFF, 255}};
  for (const auto& [generation, klass] : cases) EXPECT_EQ(PlatformClassOf(generation), klass) << generation;
}

struct Identified {
  int result;
  std::uint32_t generation;
  std::uint8_t klass;
  std::string verbose;
};

Identified Identify(sim::Machine& machine) {
  sim::ScopedMachine use(machine);
  ResetOutputState();
  ResetKpaGlue();
  EXPECT_NE(InitKPADriver(), 0);
  SetVerboseOutput(1);
  PlatformClass = 0;
  Identified out{};
  out.result = CheckPlatform();
  out.generation = PlatformGeneration;
  out.klass = PlatformClass;
  out.verbose = machine.console.text;
  DestroyKPA();
  machine.RunExitHandlers();
  return out;
}

TEST(IdentifyPlatform, SupportedUnsupportedAndUnknownChipsets) {
  const std::string header = "Number of LPC Devices supported: 386\n";
  {
    sim::Machine machine;
    test::AddPlatform(machine, test::kSupportedLpc);
    const auto out = Identify(machine);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.generation, 14u);
    EXPECT_EQ(out.klass, 10);
    EXPECT_EQ(out.verbose, header + "LPC Device Id: 2100.\n"
                                    "Platform: Arvane(R) Oxley Chipset Family LPC Controller - Desktop (2100) \n");
  }
  {
    sim::Machine machine;
    test::AddPlatform(machine, test::kUnsupportedLpc);
    const auto out = Identify(machine);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.generation, 9u);
    EXPECT_EQ(out.verbose,
              header + "LPC Device Id: 1E81.\n"
                       "Platform: \"Arvane(R) Jessop Chipset Family LPC Controller - Desktop (1E81)\" is not supported "
                       "in version of program.\n");
  }
  {
    sim::Machine machine;
    test::AddPlatform(machine, 0x0BAD);
    const auto out = Identify(machine);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.generation, 0xFFFFFFFFu);
    EXPECT_EQ(out.klass, 255);
    EXPECT_EQ(out.verbose, header);
  }
}

TEST(IdentifyPlatform, LpcBridgeOnALaterBus) {
  sim::Machine machine;
  test::AddPlatform(machine, 0x0BAD);
  machine.pci().Add(9, 31, 0, 0x7A1C, test::kSupportedLpc);
  EXPECT_EQ(Identify(machine).generation, 14u);
  // Only 64 buses decode when the base register has bit 0 or 2 set.
  sim::Machine narrow;
  test::AddPlatform(narrow, 0x0BAD);
  narrow.pci().Add(70, 31, 0, 0x7A1C, test::kSupportedLpc);
  EXPECT_EQ(Identify(narrow).generation, 0xFFFFFFFFu);
  narrow.pci().functions[sim::Pci::Key(0, 0, 0)].SetDword(0x60, 0xE0000000);
  EXPECT_EQ(Identify(narrow).generation, 14u);
}

TEST(PlatformStartup, UnsupportedChipsetStopsWithError82) {
  sim::Machine machine;
  test::AddPlatform(machine, test::kUnsupportedLpc);
  const auto run = test::RunQuilmet(machine, {"-FWSTS", "-VERBOSE"});
  EXPECT_EQ(run.exit_code, 1);
  // The identification lines come before -VERBOSE is in force.
  EXPECT_EQ(run.output, test::Banner() + "\nError 82: Unknown or unsupported hardware platform \n");
  EXPECT_EQ(machine.kpa().destroys, 1);
}

// A chipset the table lacks passes with the generic roads, and is looked
// for once: the commands that need the generation must not search again.
TEST(PlatformStartup, UnknownChipsetIsIdentifiedOnce) {
  sim::Machine machine;
  test::LoadReportMachine(machine, test::ReportMachine::kDefault);
  machine.pci().functions[sim::Pci::Key(0, 31, 0)].SetDword(0, 0x99997A1C);
  const auto run = test::RunQuilmet(machine, {"-FEAT", "BIOS Config Lock", "-VERBOSE"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\nBIOS Config Lock: Enabled\n"), std::string::npos) << run.output;
  // Start-up identifies before -VERBOSE is in force: no identification line.
  EXPECT_EQ(run.output.find("Number of LPC Devices supported"), std::string::npos) << run.output;
  // Only the search reads device 31 on the last bus that decodes: once per row.
  const auto& reads = machine.kpa().pci_reads;
  EXPECT_EQ(std::count(reads.begin(), reads.end(), PciAddress(63, 31, 0, 0)), 386);
}

}  // namespace
