// The six status words: where they come from, the functional check and -FWSTS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kpa_glue.h"
#include "report/fw_status.h"
#include "sim/hardware/pci.h"
#include "sim/hardware/smbios.h"
#include "support/machines.h"
#include "support/quilmet_run.h"

namespace {

using test::Banner;
using test::RunQuilmet;

const std::string kReadError = "\nError 79: Fail to read FW Status Register value \n";

// The formatted data of an OEM structure with one "WDX1" entry holding the words.
std::vector<std::uint8_t> StatusStructure(const test::StatusWords& status) {
  std::vector<std::uint8_t> oem = {1, 1, 1};  // version 1, one entry, its name is string 1
  for (std::uint32_t word : status.fwsts) {
    for (int i = 0; i < 4; ++i) oem.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  return oem;
}

// An SMBIOS table holding the status copy: a "$WDX" group naming OEM type
// 0xDD, and that structure.
std::vector<std::uint8_t> TableWithStatusCopy(const test::StatusWords& status) {
  return sim::SmbiosBuilder()
      .Add(14, 0x40, {1, 0xDD, 0x41, 0x00}, {"$WDX"})
      .Add(0xDD, 0x41, StatusStructure(status), {"WDX1"})
      .Build();
}

constexpr test::StatusWords kCopy = {{0x90000255, 0x30120106, 0x20, 0x4000, 0x11, 0x40000000}};

TEST(FwStatusCommand, PrintsTheWordsAndTheirDecoding) {
  sim::Machine machine;
  test::AddPlatform(machine);
  machine.smbios().table = TableWithStatusCopy(kCopy);  // ignored while the device is visible
  const auto run = RunQuilmet(machine, {"-FWSTS"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, Banner() + test::ReadGolden("tool/golden/fwsts_command_healthy.txt"));
}

TEST(FwStatusCommand, HiddenDeviceUsesTheSmbiosCopy) {
  const struct Case {
    const char* name;
    std::vector<std::uint8_t> table;
  } cases[] = {
      {"named by the group", TableWithStatusCopy(kCopy)},
      // No "$WDX" group: the copy is looked for in type 0xFF.
      {"type 0xFF without a group", sim::SmbiosBuilder().Add(0xFF, 0x41, StatusStructure(kCopy), {"WDX1"}).Build()},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    test::AddPlatform(machine);
    machine.pci().functions.erase(sim::Pci::Key(0, 22, 0));
    machine.smbios().table = c.table;
    const auto run = RunQuilmet(machine, {"-FWSTS"});
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_NE(run.output.find("FW Status Register1: 0x90000255\n"), std::string::npos) << c.name;
    EXPECT_NE(run.output.find("FW Status Register5: 0x00000011\n"), std::string::npos) << c.name;
    EXPECT_TRUE(machine.allocations.live.empty()) << c.name;
  }
}

TEST(FwStatusCommand, NoSourceOrBadFirstWordIsError79) {
  struct Case {
    const char* name;
    bool device;
    std::uint32_t fwsts1;
  };
  const Case cases[] = {{"hidden device, no copy", false, 0}, {"FWSTS1 zero", true, 0},
                        {"FWSTS1 all ones", true, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    sim::Machine machine;
    test::StatusWords status = test::kHealthyStatus;
    status.fwsts[0] = c.fwsts1;
    test::AddPlatform(machine, test::kSupportedLpc, status);
    if (!c.device) machine.pci().functions.erase(sim::Pci::Key(0, 22, 0));
    const auto run = RunQuilmet(machine, {"-FWSTS"});
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.output, Banner() + kReadError) << c.name;
  }
}

TEST(FwStatusRegisters, ResultsAndTheFunctionalCheck) {
  struct Case {
    std::uint32_t fwsts1;
    int functional;
  };
  // Mode of operation in bits 16-19, current state in bits 0-3.
  const Case cases[] = {{0x00000245, 0}, {0x00030242, 0}, {0x00030245, 369}, {0xFFFFFFFF, 542}};
  for (const Case& c : cases) {
    sim::Machine machine;
    test::StatusWords status = test::kHealthyStatus;
    status.fwsts[0] = c.fwsts1;
    test::AddPlatform(machine, test::kSupportedLpc, status);
    sim::ScopedMachine use(machine);
    ResetKpaGlue();
    ASSERT_NE(InitKPADriver(), 0);
    EXPECT_EQ(CheckEngineFunctional(), c.functional) << std::hex << c.fwsts1;
    std::uint32_t w[6] = {};
    EXPECT_EQ(ReadFwStatusRegisters(&w[0], &w[1], nullptr, &w[3], &w[4], &w[5]), 3);
    DestroyKPA();
  }
}

}  // namespace
