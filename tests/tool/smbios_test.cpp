// SMBIOS access: the BIOS and engine setup versions, the firmware status
// copy, the load failures, malformed tables and tables taken from real
// machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "console/output.h"
#include "os/types.h"
#include "platform/smbios.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The data of a BIOS information structure of `length` formatted bytes:
// vendor string 1, version string 2, release date string 3.
Bytes BiosData(std::uint8_t length = 24) {
  Bytes data(length - 4, 0);
  data[0] = 1;  // vendor
  data[1] = 2;  // version
  data[2] = 0x00;
  data[3] = 0xF0;  // starting segment
  if (data.size() > 4) data[4] = 3;  // release date
  return data;
}
const std::vector<std::string> kBiosStrings = {"Arvane", "ARV.0123.2026.1104", "11/04/2026"};

// An engine setup structure: the four version parts at 8, the signature at 56.
Bytes WardenSetupData(std::array<std::uint16_t, 4> parts, const char* signature, std::uint8_t length = 64) {
  Bytes data(length - 4, 0);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    data[4 + 2 * i] = static_cast<std::uint8_t>(parts[i]);
    data[5 + 2 * i] = static_cast<std::uint8_t>(parts[i] >> 8);
  }
  for (std::size_t i = 0; signature[i] != '\0' && 52 + i < data.size(); ++i) data[52 + i] = signature[i];
  return data;
}

// A group association: the name string and one item of `first_type`.
Bytes GroupData(std::uint8_t first_type) { return {1, first_type, 0x40, 0x00}; }

struct WdxEntry {
  std::uint8_t name;  // string index
  std::uint8_t fill;  // the entry's 24 bytes are fill, fill+1, ...
};
Bytes WdxData(const std::vector<WdxEntry>& entries, std::uint8_t version = 1, int count = -1) {
  Bytes data = {version, static_cast<std::uint8_t>(count < 0 ? entries.size() : count)};
  for (const WdxEntry& entry : entries) {
    data.push_back(entry.name);
    for (std::uint8_t i = 0; i < kFwStatusCopySize; ++i) data.push_back(static_cast<std::uint8_t>(entry.fill + i));
  }
  return data;
}
Bytes Filled(std::uint8_t fill) {
  Bytes bytes(kFwStatusCopySize);
  for (std::uint8_t i = 0; i < kFwStatusCopySize; ++i) bytes[i] = static_cast<std::uint8_t>(fill + i);
  return bytes;
}

class SmbiosTest : public ::testing::Test {
 protected:
  SmbiosTest() : use_(machine_) {
    ResetOutputState();
    std::memset(&gSettings, 0, sizeof(gSettings));
  }
  ~SmbiosTest() override { machine_.RunExitHandlers(); }

  void Verbose(bool on) {
    gSettings.Verbose = on ? 1 : 0;
    SetVerboseOutput(gSettings.Verbose);
  }

  struct Info {
    int result;
    std::string text;
  };
  Info Find(std::uint8_t type, int key) {
    std::vector<char> output(kSmbiosInfoSize, 'x');
    const int result = FindSmbiosInfo(output.data(), type, key);
    return {result, std::string(output.data(), strnlen(output.data(), output.size()))};
  }

  struct Status {
    int result;
    Bytes words;
  };
  Status ReadStatus() {
    Bytes output(kFwStatusCopySize, 0xAA);
    const int result = ReadFwStatusFromSmbios(output.data());
    return {result, output};
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(SmbiosTest, FindsTheFirstBiosStringThatYields) {
  struct Case {
    const char* name;
    Bytes table;
    int key;
    const char* expected;
  };
  const Case cases[] = {
      {"version", sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build(), kBiosVersion, "ARV.0123.2026.1104"},
      {"vendor", sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build(), kBiosVendor, "Arvane"},
      {"release date", sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build(), kBiosReleaseDate, "11/04/2026"},
      {"unknown key", sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build(), 3, ""},
      {"formatted length 22", sim::SmbiosBuilder().Add(0, 0, BiosData(22), kBiosStrings).Build(), kBiosVersion, "ARV.0123.2026.1104"},
      {"formatted length 21", sim::SmbiosBuilder().Add(0, 0, BiosData(21), kBiosStrings).Build(), kBiosVersion, ""},
      {"version string missing", sim::SmbiosBuilder().Add(0, 0, BiosData(), {"Arvane"}).Build(), kBiosVersion, ""},
      {"no strings at all", sim::SmbiosBuilder().Add(0, 0, BiosData()).Build(), kBiosVersion, ""},
      {"no BIOS structure", sim::SmbiosBuilder().Add(1, 0, Bytes(23, 0), {"x"}).Build(), kBiosVersion, ""},
      {"the second one yields",
       sim::SmbiosBuilder().Add(0, 0, BiosData(21), {"Old", "1.0"}).Add(0, 1, BiosData(), kBiosStrings).Build(),
       kBiosVersion, "ARV.0123.2026.1104"},
      {"after other structures",
       sim::SmbiosBuilder().Add(1, 0, Bytes(23, 0), {"Maker", "Model"}).Add(4, 1, Bytes(40, 0)).Add(0, 2, BiosData(), kBiosStrings).Build(),
       kBiosVersion, "ARV.0123.2026.1104"},
      {"not past the end of the table",
       sim::SmbiosBuilder().Add(127, 0, {}).Add(0, 1, BiosData(), kBiosStrings).Build(), kBiosVersion, ""},
  };
  for (const Case& c : cases) {
    machine_.smbios().table = c.table;
    const Info info = Find(kSmbiosTypeBios, c.key);
    EXPECT_EQ(info.result, 0) << c.name;
    EXPECT_EQ(info.text, c.expected) << c.name;
  }
}

TEST_F(SmbiosTest, ReadsTheWardenSetupVersion) {
  struct Case {
    const char* name;
    Bytes data;
    const char* expected;
  };
  const Case cases[] = {
      {"signature as it is", WardenSetupData({16, 1, 30, 2307}, "Kesa"), "16.1.30.2307"},
      {"signature in capitals", WardenSetupData({1, 2, 3, 45}, "KESA"), "1.2.3.0045"},
      {"largest parts", WardenSetupData({65535, 65535, 65535, 65535}, "kesa"), "65535.65535.65535.65535"},
      {"another signature", WardenSetupData({1, 2, 3, 45}, "Kest"), ""},
      {"formatted area ends inside the signature", WardenSetupData({1, 2, 3, 45}, "Kesa", 59), ""},
      {"formatted area ends at the signature", WardenSetupData({1, 2, 3, 45}, "Kesa", 60), "1.2.3.0045"},
  };
  for (const Case& c : cases) {
    machine_.smbios().table = sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Add(131, 1, c.data).Build();
    const Info info = Find(kSmbiosTypeWardenSetup, 0);
    EXPECT_EQ(info.result, 0) << c.name;
    EXPECT_EQ(info.text, c.expected) << c.name;
  }
}

TEST_F(SmbiosTest, NotFoundFailsOnlyUnderVerbose) {
  machine_.smbios().table = sim::SmbiosBuilder().Add(0, 0, BiosData(21), kBiosStrings).Build();
  EXPECT_EQ(Find(kSmbiosTypeBios, kBiosVersion).result, 0);
  EXPECT_EQ(machine_.console.text, "");

  Verbose(true);
  const Info info = Find(kSmbiosTypeBios, kBiosVersion);
  EXPECT_EQ(info.result, 7);
  EXPECT_EQ(info.text, "");
  EXPECT_NE(machine_.console.text.find("SM BIOS table entry point structure not found\n"), std::string::npos);
  // The walk reports the structure before each change of kind.
  EXPECT_NE(machine_.console.text.find("    Table Type   0 ( 0x 00 ) found, size of   0 (0x 00 ) bytes \n"),
            std::string::npos);

  EXPECT_EQ(FindSmbiosInfo(nullptr, kSmbiosTypeBios, kBiosVersion), 3);
  EXPECT_EQ(ReadFwStatusFromSmbios(nullptr), 3);
}

TEST_F(SmbiosTest, FindsTheStatusCopyThroughTheWdxGroup) {
  struct Case {
    const char* name;
    sim::SmbiosBuilder builder;
    int result;
    Bytes words;
  };
  const Bytes zeros(kFwStatusCopySize, 0);
  const sim::SmbiosBuilder bios = sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings);
  const Case cases[] = {
      {"second entry named WDX1",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xDD, 2, WdxData({{1, 0x10}, {2, 0x40}}), {"WDX0", "WDX1"}),
       0, Filled(0x40)},
      {"names in any case",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$wdx"}).Add(0xDD, 2, WdxData({{1, 0x10}}), {"wdx1"}),
       0, Filled(0x10)},
      {"structure before its group",
       sim::SmbiosBuilder(bios).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}).Add(14, 1, GroupData(0xDD), {"$WDX"}),
       0, Filled(0x10)},
      {"a group of type 0xFF is passed over",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xFF), {"$WDX"}).Add(14, 3, GroupData(0xDE), {"$WDX"})
           .Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}).Add(0xDE, 4, WdxData({{1, 0x70}}), {"WDX1"}),
       0, Filled(0x70)},
      {"the first structure of the type without the entry is passed over",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX2"})
           .Add(0xDD, 3, WdxData({{1, 0x20}}), {"WDX1"}),
       0, Filled(0x20)},
      {"another group name", sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDY"}).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}),
       0, zeros},
      {"no group", sim::SmbiosBuilder(bios).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}), 0, zeros},
      // Without a "$WDX" group the copy is looked for in type 0xFF.
      {"no group, copy in type 0xFF",
       sim::SmbiosBuilder(bios).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}).Add(0xFF, 3, WdxData({{1, 0x50}}), {"WDX1"}),
       0, Filled(0x50)},
      {"only a group naming 0xFF, copy in type 0xFF",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xFF), {"$WDX"}).Add(0xFF, 2, WdxData({{1, 0x60}}), {"WDX1"}),
       0, Filled(0x60)},
      {"a group names another type: type 0xFF is not looked at",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xFF, 2, WdxData({{1, 0x60}}), {"WDX1"}),
       0, zeros},
      {"group without a name", sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD)).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}),
       0, zeros},
      {"group too short for an item", sim::SmbiosBuilder(bios).Add(14, 1, {1}, {"$WDX"}).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}),
       0, zeros},
      {"version 2", sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xDD, 2, WdxData({{1, 0x10}}, 2), {"WDX1"}),
       0, zeros},
      {"no entries", sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xDD, 2, WdxData({}), {"WDX1"}), 0, zeros},
      {"four entries",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"})
           .Add(0xDD, 2, WdxData({{2, 0}, {2, 0}, {2, 0}, {1, 0x10}}), {"WDX1", "WDX0"}),
       0, zeros},
      {"entry count past the formatted area",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xDD, 2, WdxData({{1, 0x10}}, 1, 2), {"WDX0", "WDX1"}),
       0, zeros},
      {"entry cut short",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"})
           .Add(0xDD, 2, Bytes{1, 1, 1, 0, 1, 2, 3}, {"WDX1"}),
       0, zeros},
      {"entry name index past the strings",
       sim::SmbiosBuilder(bios).Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xDD, 2, WdxData({{3, 0x10}}), {"WDX1"}), 0, zeros},
  };
  for (const Case& c : cases) {
    machine_.smbios().table = c.builder.Build();
    const Status status = ReadStatus();
    EXPECT_EQ(status.result, c.result) << c.name;
    EXPECT_EQ(status.words, c.words) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");

  // Under -VERBOSE a missing copy is a failure.
  Verbose(true);
  machine_.smbios().table = cases[6].builder.Build();
  const Status status = ReadStatus();
  EXPECT_EQ(status.result, 7);
  EXPECT_EQ(status.words, zeros);
}

TEST_F(SmbiosTest, WithoutAGroupTheSecondWalkStartsAgain) {
  machine_.smbios().table =
      sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Add(0xFF, 1, WdxData({{1, 0x50}}), {"WDX1"}).Build();
  Verbose(true);
  const Status status = ReadStatus();
  EXPECT_EQ(status.result, 0);
  EXPECT_EQ(status.words, Filled(0x50));
  // Each walk reports the table's first structure afresh.
  const std::string first = "    Table Type   0 ( 0x 00 ) found, size of   0 (0x 00 ) bytes \n";
  const std::string& text = machine_.console.text;
  const auto once = text.find(first);
  ASSERT_NE(once, std::string::npos);
  EXPECT_NE(text.find(first, once + 1), std::string::npos) << text;
}

TEST_F(SmbiosTest, FindWdxStatusEntryReadsOnlyTheStructure) {
  // Exactly sized, so that any read past the structure is caught.
  const Bytes table = sim::SmbiosBuilder().Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}).Build();
  const std::uint32_t total = static_cast<std::uint32_t>(table.size() - 6);
  const Bytes structure(table.begin(), table.begin() + total);
  Bytes output(kFwStatusCopySize, 0);
  EXPECT_EQ(FindWdxStatusEntry(structure.data(), total, output.data()), kFwStatusCopySize);
  EXPECT_EQ(output, Filled(0x10));
  EXPECT_EQ(FindWdxStatusEntry(structure.data(), 3, output.data()), 0u);
  EXPECT_EQ(FindWdxStatusEntry(structure.data(), 31, output.data()), 0u) << "string set outside the size";
  EXPECT_EQ(FindWdxStatusEntry(nullptr, total, output.data()), 0u);
  EXPECT_EQ(FindWdxStatusEntry(structure.data(), total, nullptr), 0u);
}

TEST_F(SmbiosTest, GetSmbiosStringStaysInsideTheStructure) {
  struct Case {
    const char* name;
    Bytes structure;  // one structure, exactly sized
    std::uint8_t index;
    const char* expected;  // null: none
  };
  const Case cases[] = {
      {"first", {1, 4, 0, 0, 'a', 0, 'b', 'c', 0, 0}, 1, "a"},
      {"second", {1, 4, 0, 0, 'a', 0, 'b', 'c', 0, 0}, 2, "bc"},
      {"past the last", {1, 4, 0, 0, 'a', 0, 'b', 'c', 0, 0}, 3, nullptr},
      {"index 0", {1, 4, 0, 0, 'a', 0, 0}, 0, nullptr},
      {"empty set", {1, 4, 0, 0, 0, 0}, 1, nullptr},
      {"last string unterminated", {1, 4, 0, 0, 'a', 0, 'b', 'c'}, 2, nullptr},
      {"formatted length past the size", {1, 9, 0, 0, 'a', 0, 0}, 1, nullptr},
      {"largest index", {1, 4, 0, 0, 'a', 0, 0}, 255, nullptr},
  };
  for (const Case& c : cases) {
    const char* text = GetSmbiosString(c.structure.data(), c.index, static_cast<std::uint32_t>(c.structure.size()));
    if (c.expected == nullptr) {
      EXPECT_EQ(text, nullptr) << c.name;
    } else {
      ASSERT_NE(text, nullptr) << c.name;
      EXPECT_STREQ(text, c.expected) << c.name;
    }
  }
  EXPECT_EQ(GetSmbiosString(nullptr, 1, 10), nullptr);
}

TEST_F(SmbiosTest, LoadFailuresPrintTheirCatalogueText) {
  struct Case {
    const char* name;
    void (*set)(sim::Machine&);
    const char* printed;  // empty: the failure is silent
  };
  const Case cases[] = {
      {"kernel32 missing", [](sim::Machine& m) { m.smbios().kernel32_missing = true; },
       "Error accessing the \"kernel32.dll\" \n"},
      {"function missing", [](sim::Machine& m) { m.smbios().function_missing = true; },
       "Error accessing the function \"GetSystemFirmwareTable\" from \"kernel32.dll\"\n"},
      {"read fails", [](sim::Machine& m) { m.smbios().read_error = 31; },
       "The function \"GetSystemFirmwareTable\" failed with Windows Error Code: 31 \n"},
      {"table grew after the size query", [](sim::Machine& m) { m.smbios().size_query_short_by = 16; },
       "The function \"GetSystemFirmwareTable\" failed with Windows Error Code: 122 \n"},
      {"no memory for the table", [](sim::Machine& m) { m.allocations.fail_all = true; }, ""},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    ResetOutputState();  // the error log goes to this machine's disk
    machine.smbios().table = sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build();
    c.set(machine);
    std::uint32_t size = 1234;
    EXPECT_TRUE(LoadSmbiosTable(&size).empty()) << c.name;
    EXPECT_EQ(size, 0u) << c.name;
    if (c.printed[0] == '\0') {
      EXPECT_TRUE(machine.console.runs.empty()) << c.name;
    } else {
      ASSERT_EQ(machine.console.runs.size(), 1u) << c.name;
      EXPECT_EQ(machine.console.runs[0].text, c.printed) << c.name;
      EXPECT_EQ(machine.console.runs[0].attributes & 0x0F, 0x0C) << c.name << ": printed as an error";
    }
    EXPECT_TRUE(machine.allocations.live.empty()) << c.name;

    // The string query finds nothing; the status query fails.
    EXPECT_EQ(Find(kSmbiosTypeBios, kBiosVersion).result, 0) << c.name;
    EXPECT_EQ(Find(kSmbiosTypeBios, kBiosVersion).text, "") << c.name;
    EXPECT_EQ(ReadStatus().result, 7) << c.name;
    EXPECT_EQ(ReadStatus().words, Bytes(kFwStatusCopySize, 0)) << c.name;
    machine.RunExitHandlers();
  }
}

TEST_F(SmbiosTest, LoadKeepsTheStructuresOnly) {
  machine_.smbios().table = sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build();
  std::uint32_t size = 0;
  const Bytes table = LoadSmbiosTable(&size);
  EXPECT_EQ(table, machine_.smbios().table);
  EXPECT_EQ(size, table.size());
  // The provider's header and the table, and two bytes to spare; freed at once.
  EXPECT_EQ(machine_.allocations.requests, std::vector<std::size_t>{8 + table.size() + 2});
  EXPECT_TRUE(machine_.allocations.live.empty());
  EXPECT_TRUE(LoadSmbiosTable(nullptr).empty());

  // Every query reads the table anew; the status query walks it twice but reads it once.
  const int calls = machine_.smbios().calls;
  Find(kSmbiosTypeBios, kBiosVersion);
  ReadStatus();
  EXPECT_EQ(machine_.smbios().calls - calls, 4);
}

TEST_F(SmbiosTest, TablesLargerThan64KiB) {
  sim::SmbiosBuilder builder;
  for (std::uint16_t handle = 0; handle < 300; ++handle) builder.Add(0xC0, handle, Bytes(251, 0x5A), {std::string(200, 'p')});
  builder.Add(0, 300, BiosData(), kBiosStrings);
  builder.Add(14, 301, GroupData(0xDD), {"$WDX"}).Add(0xDD, 302, WdxData({{1, 0x30}}), {"WDX1"});
  machine_.smbios().table = builder.Build();
  ASSERT_GT(machine_.smbios().table.size(), 0x10000u);

  std::uint32_t size = 0;
  EXPECT_EQ(LoadSmbiosTable(&size).size(), machine_.smbios().table.size());
  EXPECT_EQ(size, machine_.smbios().table.size());
  EXPECT_EQ(Find(kSmbiosTypeBios, kBiosVersion).text, "ARV.0123.2026.1104");
  EXPECT_EQ(ReadStatus().words, Filled(0x30));
}

// Tables no firmware should hand out: each gives a clear "not found" or
// format failure and never reads outside the table (the sanitizers watch).
TEST_F(SmbiosTest, MalformedTables) {
  const Bytes bios = sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build();
  const Bytes bios_only(bios.begin(), bios.end() - 6);  // without the end-of-table structure
  const Bytes wdx = sim::SmbiosBuilder().Add(14, 1, GroupData(0xDD), {"$WDX"}).Add(0xDD, 2, WdxData({{1, 0x10}}), {"WDX1"}).Build();
  const auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  enum Fault { kEmpty, kAtStart, kLater, kNone };
  struct Case {
    const char* name;
    Bytes table;
    Fault fault;
  };
  const Case cases[] = {
      {"no structures", {}, kEmpty},
      {"truncated header", {0, 24, 0}, kAtStart},
      {"formatted length 0", {0, 0, 0, 0, 0, 0}, kAtStart},
      {"formatted length inside the header", {0, 2, 0, 0, 0, 0}, kAtStart},
      {"formatted length past the end", {0, 200, 0, 0, 1, 2, 0, 0}, kAtStart},
      {"string set one zero short", Bytes(bios.begin(), bios.end() - 7), kAtStart},
      {"last string unterminated", Bytes(bios.begin(), bios.end() - 8), kAtStart},
      {"no end-of-table structure", bios_only, kLater},
      {"second structure truncated", join(bios_only, {1, 30, 0, 0}), kLater},
      {"second structure unterminated", join(bios_only, {1, 4, 0, 0, 'a'}), kLater},
      {"stray byte before the end", join(bios_only, {0}), kLater},
      {"group unterminated", join(bios_only, Bytes(wdx.begin(), wdx.begin() + 12)), kLater},
      {"garbage after the end of table", join(bios, {0xFF, 0xFF}), kNone},
  };
  const std::string format_line = "Incorrect SM BIOS table format found\n";
  for (const bool verbose : {false, true}) {
    Verbose(verbose);
    const int not_found = verbose ? 7 : 0;
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (verbose ? " (verbose)" : "");
      machine_.smbios().table = c.table;
      machine_.console.text.clear();
      const Info info = Find(kSmbiosTypeBios, kBiosVersion);
      const Status status = ReadStatus();
      const bool printed = machine_.console.text.find(format_line) != std::string::npos;
      EXPECT_EQ(status.words, Bytes(kFwStatusCopySize, 0)) << name;
      EXPECT_EQ(printed, verbose && c.fault != kNone) << name;
      // A table whose first structure is sound still yields it.
      EXPECT_EQ(info.text, c.fault == kLater || c.fault == kNone ? "ARV.0123.2026.1104" : "") << name;
      switch (c.fault) {
        case kEmpty:  // no table: the string query finds nothing, the status query fails
          EXPECT_EQ(info.result, not_found) << name;
          EXPECT_EQ(status.result, 7) << name;
          break;
        case kAtStart:  // the walk fails at once
          EXPECT_EQ(info.result, 7) << name;
          EXPECT_EQ(status.result, 7) << name;
          break;
        case kLater:  // the walk fails on the way
        case kNone:
          EXPECT_EQ(info.result, 0) << name;
          EXPECT_EQ(status.result, not_found) << name;
          break;
      }
    }
  }
}

TEST_F(SmbiosTest, NextSmbiosStructureRefusesWhatItCannotWalk) {
  std::uint8_t type = 0, length = 0;
  std::uint32_t total = 0;
  const std::uint8_t* structure = nullptr;
  const Bytes table = sim::SmbiosBuilder().Add(0, 0, BiosData(), kBiosStrings).Build();
  const auto size = static_cast<std::uint32_t>(table.size());
  EXPECT_EQ(NextSmbiosStructure(table.data(), nullptr, &length, &total, &structure, size), -1);
  EXPECT_EQ(NextSmbiosStructure(table.data(), &type, nullptr, &total, &structure, size), -1);
  EXPECT_EQ(NextSmbiosStructure(table.data(), &type, &length, nullptr, &structure, size), -1);
  EXPECT_EQ(NextSmbiosStructure(table.data(), &type, &length, &total, nullptr, size), -1);

  ASSERT_EQ(NextSmbiosStructure(table.data(), &type, &length, &total, &structure, size), 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(length, 24);
  EXPECT_EQ(total, size - 6);
  EXPECT_EQ(structure, table.data());
  ASSERT_EQ(NextSmbiosStructure(nullptr, &type, &length, &total, &structure, 0), 0);
  EXPECT_EQ(type, 127);
  EXPECT_EQ(total, 6u);
  // Past the end of the table there is nothing more.
  EXPECT_EQ(NextSmbiosStructure(nullptr, &type, &length, &total, &structure, 0), -1);
  EXPECT_EQ(NextSmbiosStructure(nullptr, &type, &length, &total, &structure, 0), -1);

  // A finished query leaves no cursor into its freed table.
  Find(kSmbiosTypeBios, kBiosVersion);
  EXPECT_EQ(NextSmbiosStructure(nullptr, &type, &length, &total, &structure, 0), -1);
}

TEST_F(SmbiosTest, DefaultMachine) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "machines/default.toml"), "");
  EXPECT_EQ(Find(kSmbiosTypeBios, kBiosVersion).text, "ARV.0123.2026.1104");
  EXPECT_EQ(Find(kSmbiosTypeWardenSetup, 0).text, "16.1.30.2307");
  const Status status = ReadStatus();
  ASSERT_EQ(status.result, 0);
  std::uint32_t words[6];
  std::memcpy(words, status.words.data(), sizeof(words));
  EXPECT_EQ(words[0], 0x90000245u);
  EXPECT_EQ(words[5], 0x40000000u);
  machine.RunExitHandlers();
}

// Tables of real machines, from their dump files. The expected versions are
// what a reference decoder reports for each; the files are told apart by size.
TEST_F(SmbiosTest, RealTables) {
  const std::filesystem::path folder = std::filesystem::path(test::RealDataPath("smbios"));
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no real tables at " << folder;
  struct Expected {
    std::uintmax_t file_size;
    int structures;  // end-of-table included
    const char* bios_version;
  };
  const Expected expected[] = {
      {2853, 57, "1.0.3"},    {3442, 79, "1.5.4"},    {3751, 61, "S2S_3A14         "},
      {4019, 75, "1.5.4"},    {4140, 84, "1.3.7"},    {4204, 76, "91.3.7 [137 and debug menu]"},
      {4671, 79, "2.1.5"},    {4905, 76, "S2B_3A17"},
  };
  std::map<std::uintmax_t, const Expected*> by_size;
  for (const Expected& e : expected) by_size[e.file_size] = &e;

  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".bin") continue;
    const std::string name = entry.path().filename().string();
    const auto found = by_size.find(entry.file_size());
    ASSERT_NE(found, by_size.end()) << name << ": a table this test does not know";
    const Expected& e = *found->second;
    ++checked;

    ASSERT_EQ(machine_.smbios().LoadDump(entry.path()), "") << name;
    std::uint32_t size = 0;
    const Bytes table = LoadSmbiosTable(&size);
    ASSERT_EQ(size, table.size()) << name;
    std::uint8_t type = 0, length = 0;
    std::uint32_t total = 0, walked = 0;
    const std::uint8_t* structure = nullptr;
    int structures = 0;
    for (int step = NextSmbiosStructure(table.data(), &type, &length, &total, &structure, size); step == 0;
         step = NextSmbiosStructure(nullptr, &type, &length, &total, &structure, 0)) {
      ++structures;
      walked += total;
      if (type == kSmbiosTypeEndOfTable) break;
    }
    EXPECT_EQ(type, kSmbiosTypeEndOfTable) << name;
    EXPECT_EQ(structures, e.structures) << name;
    EXPECT_EQ(walked, size) << name << ": the end-of-table structure closes the table";

    const Info info = Find(kSmbiosTypeBios, kBiosVersion);
    EXPECT_EQ(info.result, 0) << name;
    EXPECT_EQ(info.text, e.bios_version) << name;
    EXPECT_EQ(Find(kSmbiosTypeWardenSetup, 0).text, "") << name;
    const Status status = ReadStatus();
    EXPECT_EQ(status.result, 0) << name;
    EXPECT_EQ(status.words, Bytes(kFwStatusCopySize, 0)) << name;
  }
  EXPECT_EQ(checked, static_cast<int>(std::size(expected)));
  EXPECT_EQ(machine_.console.text, "");
}

}  // namespace
