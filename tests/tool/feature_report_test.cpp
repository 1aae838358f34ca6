// The report framework: availability, display styles, sub-rows, the
// lookups and what a failing getter shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "engine/fwu_client.h"
#include "platform/spi_controller.h"
#include "report/capability_words.h"
#include "report/feature_report.h"
#include "support/machines.h"
#include "support/spi_machines.h"

namespace {

const FeatureRow& Row(int number) { return FeatureTable[number - 1]; }
std::uint32_t NameIndex(const char* name) { return FindFeatureRow(name)->name_index; }
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(text.size() < width ? width - text.size() : 0, ' ');
}

// The process state the framework reads, set by each test: the capability
// words (built), the engine's words, the switches, the console.
class FeatureReportTest : public ::testing::Test {
 protected:
  FeatureReportTest() { Clear(); }
  ~FeatureReportTest() override { Clear(); }
  static void Clear() {
    ResetOutputState();
    ResetCapabilityWords();
    ResetFwuClient();
    std::memset(&gSettings, 0, sizeof(gSettings));
    CapabilityWordsBuilt = 1;
    FwFeatureInfoLoaded = 1;
  }
  std::string Printed() {
    std::string text = machine_.console.text;
    machine_.console.text.clear();
    return text;
  }
  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

FeatureRow Masks(std::uint32_t a_clear, std::uint32_t b_clear, std::uint32_t a_set, std::uint32_t b_set,
                 std::uint32_t alt_a_set, std::uint32_t alt_b_set = 0) {
  FeatureRow row = Row(3);
  row.a_clear = a_clear;
  row.b_clear = b_clear;
  row.a_set = a_set;
  row.b_set = b_set;
  row.alt_a_set = alt_a_set;
  row.alt_b_set = alt_b_set;
  return row;
}

TEST_F(FeatureReportTest, Availability) {
  const FeatureRow& dravik = *FindFeatureRow("Arvane(R) Dravik - ");
  const struct Case {
    const char* name;
    FeatureRow row;
    CapabilityWordPair words;
    std::uint32_t no_tactor, dravik;
    int code;
    std::uint32_t available;
  } kCases[] = {
      {"no masks", Row(3), {0, 0}, 0, 0, 0, 1},
      {"must-be-set met", Row(10), {test::Bit(14), 0}, 0, 0, 0, 1},
      {"must-be-set missing", Row(10), {0, 0}, 0, 0, 0, 0},
      {"must-be-clear set", Row(25), {0, test::Bit(5)}, 0, 0, 0, 0},
      {"main masks (Brimwell)", Row(53), {test::Bit(3), 0}, 0, 0, 0, 1},
      {"alternative masks (wired Farlink)", Row(53), {test::Bit(22), 0}, 0, 0, 0, 1},
      {"alternative keeps must-be-clear", Row(53), {test::Bit(22) | test::Bit(4), 0}, 0, 0, 0, 0},
      {"alternative needing a bit never set", Row(11), {0, 0}, 0, 0, 0, 0},
      {"alternative on B", Masks(0, 0, test::Bit(1), 0, 0, test::Bit(2)), {0, test::Bit(2)}, 0, 0, 0, 1},
      {"contradiction in A", Masks(test::Bit(3), 0, test::Bit(3), 0, 0), {test::Bit(3), 0}, 0, 0, 112, 9},
      {"contradiction in B", Masks(0, test::Bit(1), 0, test::Bit(1), 0), {0, 0}, 0, 0, 112, 9},
      {"contradiction in the alternative", Masks(test::Bit(3), 0, test::Bit(2), 0, test::Bit(3)), {0, 0}, 0, 0, 112, 0},
      {"sensor hub", SensorHubRow, {0, test::Bit(0)}, 0, 0, 0, 1},
      {"sensor hub with -NOTACTOR", SensorHubRow, {0, test::Bit(0)}, 1, 0, 0, 0},
      {"sensor hub bit clear", SensorHubRow, {0, 0}, 0, 0, 0, 0},
      {"-NOTACTOR leaves other rows", Row(3), {0, 0}, 1, 0, 0, 1},
      {"Dravik without -DRAVIK", dravik, {0, 0}, 0, 0, 0, 0},
      {"Dravik with -DRAVIK", dravik, {0, 0}, 0, 1, 0, 1},
  };
  for (const Case& c : kCases) {
    CapabilityWords = c.words;
    gSettings.NoTactor = c.no_tactor;
    gSettings.Dravik = c.dravik;
    std::uint32_t available = 9;
    EXPECT_EQ(IsFeatureAvailable(c.row, &available), c.code) << c.name;
    EXPECT_EQ(available, c.available) << c.name;
  }
}

TEST_F(FeatureReportTest, UndecidableRowIsError113) {
  EXPECT_EQ(ShowFeatureRow(Masks(test::Bit(3), 0, test::Bit(3), 0, 0)), 113);
  EXPECT_EQ(Printed(), "\nError 113: Internal Error (Unexpected error occured) \n");
}

TEST_F(FeatureReportTest, DisplayStyles) {
  const std::string blank10(10, ' ');
  const struct Case {
    const char* name;
    const FeatureRow& row;
    const char* value;
    std::uint32_t verbose;
    std::string printed;
  } kCases[] = {
      {"plain", Row(3), "ARV.1", 0, Padded("BIOS Version", 45) + "ARV.1\n"},
      {"heading", Row(1), "", 0, "Arvane(R) Manageability and Security Application code versions:\n\n"},
      {"blank line", Row(18), "", 0, std::string(45, ' ') + "\n"},
      {"column heading", Row(90), "ignored", 0, std::string(45, ' ') + "FPF                      Warden\n"},
      {"capability", Row(21), "PRESENT/ENABLED", 0, "\tArvane(R) Farlink - PRESENT/ENABLED\n"},
      {"absent capability", Row(24), "not present", 0, ""},
      {"absent capability, verbose", Row(24), "NOT PRESENT", 1, "\tArvane(R) Vantrel - NOT PRESENT\n"},
      {"fuse opens the line", Row(92), "Enabled", 0, Padded("Force Rampart ACM ", 45) + Padded("Enabled", 15)},
      {"engine ends it", Row(93), "Disabled", 0, blank10 + "Disabled\n"},
      {"hidden", Row(81), "2", 0, ""},
      {"sensor hub", SensorHubRow, "", 0, ""},
  };
  for (const Case& c : kCases) {
    SetVerboseOutput(c.verbose);
    PrintFeatureRow(c.row, c.value);
    EXPECT_EQ(Printed(), c.printed) << c.name;
  }
}

// A fuse row and its engine row share a line, whatever the values.
TEST_F(FeatureReportTest, FuseAndEngineRowsShareALine) {
  CapabilityWords = {test::Bit(8), test::Bit(7)};
  // Without an engine the fuse reads "Not set" (after the exchange's own
  // error); so does the engine's value, after the reader has said why
  // (it speaks in the middle of the line).
  EXPECT_EQ(ShowFeatureRow(Row(110)), 0);
  EXPECT_EQ(ShowFeatureRow(Row(111)), 0);
  EXPECT_EQ(Printed(), "\nError 84: " + std::string(GetMessageText(84)) + "\n" +
                           Padded("Lockbox Override Enforcement ", 45) + Padded("Not set", 15) +
                           "The Warden is not in a functional state.  Cannot read NVAR. \n" + std::string(10, ' ') +
                           "Not set\n");
}

// One failing getter of each family: the row shows "Unknown", the result is 110.
TEST_F(FeatureReportTest, FailingGetterShowsUnknown) {
  // Capability rows refuse engine words that never loaded (silently).
  CapabilityWords = {test::Bit(2), 0};
  FwFeatureInfoLoaded = 0;
  EXPECT_EQ(ShowFeatureRow(Row(21)), 110);
  EXPECT_EQ(Printed(), "\tArvane(R) Farlink - Unknown\n");
  // A host row on a machine without network adapters (its error prints nothing).
  EXPECT_EQ(ShowFeatureRow(Row(13)), 110);
  EXPECT_EQ(Printed(), Padded("Wireless Driver Version", 45) + "Unknown\n");
  // Rows that are not shown are not fetched.
  EXPECT_EQ(ShowFeatureRow(Row(10)), 0);
  EXPECT_EQ(Printed(), "");
}

TEST(FeatureReportFlash, FailingFlashGetterReportsAndShowsUnknown) {
  test::SpiMachine spi(test::SampleFlash());
  ResetCapabilityWords();
  std::memset(&gSettings, 0, sizeof(gSettings));
  CapabilityWordsBuilt = 1;
  ASSERT_EQ(InitFlashAccess(), 0);
  // The GbE bank reads past the flash from now on; its error is a silent one.
  spi.flash->image().resize(0x1000);
  spi.machine.console.text.clear();
  EXPECT_EQ(ShowFeatureRow(Row(5)), 110);
  EXPECT_EQ(spi.Printed(), Padded("GbE Version", 45) + "Unknown\n");
  ResetCapabilityWords();
}

TEST_F(FeatureReportTest, SubRows) {
  FwCapabilities = test::Bit(0) | test::Bit(2) | test::Bit(29);  // Farlink and Lockbox
  FeatureEnablement = test::Bit(2);
  CapabilityWords = {test::Bit(2) | test::Bit(15), 0};
  const std::uint32_t capabilities = NameIndex("FW Capabilities");
  const std::string shown = "\n\tArvane(R) Farlink - PRESENT/ENABLED\n\tArvane(R) Lockbox - PRESENT/DISABLED\n";
  EXPECT_EQ(ShowSubFeatures(capabilities), 0);
  EXPECT_EQ(Printed(), shown);

  // Absent capabilities only with -VERBOSE, in the pairs' order.
  SetVerboseOutput(1);
  EXPECT_EQ(ShowSubFeatures(capabilities), 0);
  EXPECT_EQ(Printed(),
            "\n\tArvane(R) Farlink - PRESENT/ENABLED\n\tArvane(R) Vantrel - NOT PRESENT\n"
            "\tProtected Media Path - NOT PRESENT\n\tArvane(R) Hoxley - NOT PRESENT\n"
            "\tService Advertisement & Discovery - NOT PRESENT\n\tArvane(R) NFC Capabilities - NOT PRESENT\n"
            "\tArvane(R) Lockbox - PRESENT/DISABLED\n");
  SetVerboseOutput(0);

  // A failing child ends the walk: the manageability rows refuse words
  // that never loaded.
  FwFeatureInfoLoaded = 0;
  EXPECT_EQ(ShowSubFeatures(capabilities), 110);
  EXPECT_EQ(Printed(), "\n\tArvane(R) Farlink - Unknown\n");
  FwFeatureInfoLoaded = 1;

  // A row without children prints the blank line alone.
  EXPECT_EQ(ShowSubFeatures(NameIndex("BIOS Version")), 0);
  EXPECT_EQ(Printed(), "\n");
}

struct FeatureLookupCase {
  const char* name;
  const char* feature;
  const char* expected;  // null: ShowFeature, else CompareFeature
  int code;
  std::string printed;
};

TEST_F(FeatureReportTest, Lookups) {
  FwCapabilities = test::Bit(8);  // re-key capable without a PCI read
  CapabilityWords = {0, 0};
  const FeatureLookupCase kCases[] = {
      {"found in any case", "platform IS re-key capable", nullptr, 0, "Platform is re-key capable: True\n\n"},
      {"unknown", "bogus", nullptr, 89, ""},
      {"no getter", "FPF                      Warden", nullptr, 90,
       "\nError 90: FPF                      Warden feature was not available.\n\n"},
      {"not queryable", "arvane(r) farlink - ", nullptr, 90,
       "\nError 90: arvane(r) farlink -  feature was not available.\n\n"},
      {"not available", "Kelvo Version", nullptr, 90, "\nError 90: Kelvo Version feature was not available.\n\n"},
      {"getter fails", "Wireless Driver Version", nullptr, 110,
       "\nError 110: Failed to retrieve feature Wireless Driver Version\n"},
      {"match", "Platform is re-key capable", "tRUE", 0,
       "Platform is re-key capable: Success - Value matches FW value.\n"},
      {"whole texts", "Platform is re-key capable", "Tru", 91,
       "\nError 91: Platform is re-key capable actual value is - True.\n"},
      {"compare unknown", "bogus", "1", 89, ""},
      {"compare not available", "Kelvo Version", "1", 90, "\nError 90: Kelvo Version feature was not available.\n\n"},
      {"compare failing getter", "Wireless Driver Version", "1", 110,
       "\nError 110: Failed to retrieve feature Wireless Driver Version\n"},
  };
  for (const FeatureLookupCase& c : kCases) {
    std::strcpy(gSettings.FeatureName, c.feature);
    std::strcpy(gSettings.ExpectedValue, c.expected != nullptr ? c.expected : "");
    EXPECT_EQ(c.expected == nullptr ? ShowFeature() : CompareFeature(), c.code) << c.name;
    EXPECT_EQ(Printed(), c.printed) << c.name;
  }
}

}  // namespace
