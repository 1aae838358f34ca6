// The machine's SMBIOS table: described structure by structure or read from
// a table dump file, and served through GetSystemFirmwareTable.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/firmware.h"
#include "os/library.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value);
  Put16(bytes, at + 2, value >> 16);
}

// Sets the checksum byte at `at` so that `length` bytes from `from` sum to zero.
void Checksum(Bytes& bytes, std::size_t from, std::size_t length, std::size_t at) {
  bytes[at] = 0;
  std::uint8_t sum = 0;
  for (std::size_t i = from; i < from + length; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  bytes[at] = static_cast<std::uint8_t>(-sum);
}

// Gives an entry point, changed after it was made, sound checksums again.
Bytes Sealed(Bytes dump) {
  if (std::memcmp(dump.data(), "_SM3_", 5) == 0) {
    Checksum(dump, 0, 0x18, 5);
  } else if (std::memcmp(dump.data(), "_SM_", 4) == 0) {
    Checksum(dump, 0x10, 0x0F, 0x15);
    Checksum(dump, 0, 0x1F, 4);
  } else {
    Checksum(dump, 0, 0x0F, 5);
  }
  return dump;
}

// Dump files as a table dumper writes them: the entry point, then the table at 0x20.
Bytes SmDump(const Bytes& table, std::uint8_t major, std::uint8_t minor) {
  Bytes dump(0x20, 0);
  std::memcpy(dump.data(), "_SM_", 4);
  dump[5] = 0x1F;
  dump[6] = major;
  dump[7] = minor;
  std::memcpy(&dump[0x10], "_DMI_", 5);
  Put16(dump, 0x16, static_cast<std::uint32_t>(table.size()));
  Put32(dump, 0x18, 0x20);
  dump[0x1E] = static_cast<std::uint8_t>(major << 4 | minor);
  dump.insert(dump.end(), table.begin(), table.end());
  return Sealed(dump);
}
Bytes Sm3Dump(const Bytes& table, std::uint32_t maximum, std::uint8_t major, std::uint8_t minor) {
  Bytes dump(0x20, 0);
  std::memcpy(dump.data(), "_SM3_", 5);
  dump[6] = 0x18;
  dump[7] = major;
  dump[8] = minor;
  dump[9] = 1;  // document revision
  dump[0x0A] = 1;
  Put32(dump, 0x0C, maximum);
  Put32(dump, 0x10, 0x20);
  dump.insert(dump.end(), table.begin(), table.end());
  return Sealed(dump);
}
Bytes DmiDump(const Bytes& table, std::uint8_t bcd_revision) {
  Bytes dump(0x20, 0);
  std::memcpy(dump.data(), "_DMI_", 5);
  Put16(dump, 0x06, static_cast<std::uint32_t>(table.size()));
  Put32(dump, 0x08, 0x20);
  dump[0x0E] = bcd_revision;
  dump.insert(dump.end(), table.begin(), table.end());
  return Sealed(dump);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const Bytes kBiosTable = sim::SmbiosBuilder().Add(0, 0, Bytes(20, 0x11), {"Arvane", "1.0"}).Build();

TEST(SmbiosDescriptionTest, StructuresBuildTheTable) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription(R"(
[smbios]
major = 2
minor = 7
dmi_revision = 1
kernel32_missing = true
function_missing = true
read_error = 31
size_query_short_by = 4

[[smbios.structure]]
type = 0
handle = 0x1234
data = [1, 2, 0xFF]
strings = ["Arvane", "1.0"]

[[smbios.structure]]
type = 0xDD
data = """
01 0a
FF"""

[[smbios.structure]]
type = 3
data = "0102"
strings = ["x"]
)",
                                                    "t.toml");
  ASSERT_EQ(error, "");
  const sim::Smbios& smbios = machine.smbios();
  const Bytes expected = {
      0,    7, 0x34, 0x12, 1, 2, 0xFF, 'A', 'r', 'v', 'a', 'n', 'e', 0, '1', '.', '0', 0, 0,  // handle as given
      0xDD, 7, 1,    0,    1, 10, 0xFF, 0, 0,                                               // handle by position
      3,    6, 2,    0,    1, 2,  'x',  0, 0,
      127,  4, 0xFF, 0xFE, 0, 0,
  };
  EXPECT_EQ(smbios.table, expected);
  EXPECT_EQ(smbios.major, 2);
  EXPECT_EQ(smbios.minor, 7);
  EXPECT_EQ(smbios.dmi_revision, 1);
  EXPECT_TRUE(smbios.kernel32_missing);
  EXPECT_TRUE(smbios.function_missing);
  EXPECT_EQ(smbios.read_error, 31u);
  EXPECT_EQ(smbios.size_query_short_by, 4u);

  // An end-of-table structure of the description's own is kept as the end.
  ASSERT_EQ(machine.LoadDescription("[[smbios.structure]]\ntype = 127\nhandle = 5\n", "t.toml"), "");
  EXPECT_EQ(machine.smbios().table, (Bytes{127, 4, 5, 0, 0, 0}));
}

TEST(SmbiosDescriptionTest, DumpFilesOfEveryEntryPointKind) {
  sim::Machine machine;
  const std::filesystem::path folder = machine.files.cwd / "descriptions";
  // A 64-bit entry point gives only the most the table may take: the table
  // ends with its end-of-table structure.
  Bytes padded = kBiosTable;
  padded.insert(padded.end(), 10, 0xEE);
  WriteFile(folder / "tables" / "sm.bin", SmDump(kBiosTable, 2, 8));
  WriteFile(folder / "tables" / "sm3.bin", Sm3Dump(padded, static_cast<std::uint32_t>(padded.size() + 100), 3, 3));
  WriteFile(folder / "tables" / "dmi.bin", DmiDump(kBiosTable, 0x20));
  // Version 2.1 entry points understate their length by one; the checksum covers what they state.
  Bytes sm21 = SmDump(kBiosTable, 2, 1);
  sm21[5] = 0x1E;
  Checksum(sm21, 0, 0x1E, 4);
  WriteFile(folder / "tables" / "sm21.bin", sm21);
  const struct {
    const char* description;
    std::uint8_t major, minor;
  } cases[] = {
      {"[smbios]\nfile = \"tables/sm.bin\"\n", 2, 8},
      {"[smbios]\nfile = \"tables/sm3.bin\"\n", 3, 3},
      {"[smbios]\nfile = \"tables/dmi.bin\"\n", 2, 0},
      {"[smbios]\nfile = \"tables/sm21.bin\"\n", 2, 1},
      {"[smbios]\nfile = \"tables/sm.bin\"\nminor = 1\n", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    ASSERT_EQ(machine.LoadDescription(c.description, (folder / "m.toml").string()), "");
    EXPECT_EQ(machine.smbios().table, kBiosTable);
    EXPECT_EQ(machine.smbios().major, c.major);
    EXPECT_EQ(machine.smbios().minor, c.minor);
  }

  // An absolute path is taken as it stands.
  const std::string absolute = "[smbios]\nfile = \"" + (folder / "tables" / "sm.bin").string() + "\"\n";
  EXPECT_EQ(machine.LoadDescription(absolute, "elsewhere/m.toml"), "");
}

TEST(SmbiosDescriptionTest, MalformedDumpsNameTheFile) {
  sim::Machine machine;
  const std::filesystem::path folder = machine.files.cwd;
  Bytes far_table = SmDump(kBiosTable, 2, 8);  // the table far past the file's end
  Put32(far_table, 0x18, 0x4000);
  far_table = Sealed(far_table);
  Bytes inside_entry = Sm3Dump(kBiosTable, 100, 3, 0);
  Put32(inside_entry, 0x10, 0x08);
  inside_entry = Sealed(inside_entry);
  const Bytes dump = SmDump(kBiosTable, 2, 8);
  Bytes no_dmi = dump;
  no_dmi[0x10] = 'X';
  // Each entry point's checksums, one byte off.
  Bytes sm_sum = dump;
  ++sm_sum[0x08];
  Bytes dmi_sum = dump;
  ++dmi_sum[0x1C];  // in the intermediate part, and so in the whole entry point too
  Checksum(dmi_sum, 0, 0x1F, 4);
  Bytes sm3_sum = Sm3Dump(kBiosTable, 100, 3, 0);
  ++sm3_sum[0x0A];
  Bytes legacy_sum = DmiDump(kBiosTable, 0x20);
  ++legacy_sum[0x0C];
  Bytes sm_length = dump;
  sm_length[5] = 0x20;
  sm_length = Sealed(sm_length);
  Bytes sm3_length = Sm3Dump(kBiosTable, 100, 3, 0);
  sm3_length[6] = 0x17;
  const struct {
    const char* name;
    Bytes bytes;
    std::string problem;
  } cases[] = {
      {"text.bin", {'h', 'e', 'l', 'l', 'o'}, "no SMBIOS entry point (_SM_, _SM3_ or _DMI_) at offset 0"},
      {"empty.bin", {}, "no SMBIOS entry point (_SM_, _SM3_ or _DMI_) at offset 0"},
      {"short.bin", Bytes(dump.begin(), dump.begin() + 20),
       "the _SM_ entry point needs 31 bytes, the file holds 20"},
      {"short3.bin", Bytes{'_', 'S', 'M', '3', '_', 0}, "the _SM3_ entry point needs 24 bytes, the file holds 6"},
      {"nodmi.bin", no_dmi, "the _SM_ entry point has no _DMI_ anchor at offset 0x10"},
      {"far.bin", far_table, "the table address 0x4000 is not in the file (" + std::to_string(far_table.size()) +
                                 " bytes) after the entry point"},
      {"inside.bin", inside_entry, "the table address 0x8 is not in the file (" +
                                       std::to_string(inside_entry.size()) + " bytes) after the entry point"},
      {"cut.bin", Bytes(dump.begin(), dump.end() - 3),
       "the entry point gives a table of " + std::to_string(kBiosTable.size()) + " bytes at 0x20, the file holds " +
           std::to_string(kBiosTable.size() - 3) + " there"},
      {"nothing.bin", SmDump({}, 2, 8), "the table address 0x20 is not in the file (32 bytes) after the entry point"},
      {"sm_sum.bin", sm_sum, "the _SM_ entry point checksum is wrong (its 31 bytes sum to 0x1, not 0)"},
      {"dmi_sum.bin", dmi_sum, "the intermediate _DMI_ checksum is wrong (its 15 bytes sum to 0x1, not 0)"},
      {"sm3_sum.bin", sm3_sum, "the _SM3_ entry point checksum is wrong (its 24 bytes sum to 0x1, not 0)"},
      {"legacy_sum.bin", legacy_sum, "the _DMI_ entry point checksum is wrong (its 15 bytes sum to 0x1, not 0)"},
      {"sm_length.bin", sm_length, "the _SM_ entry point gives its length as 0x20"},
      {"sm3_length.bin", sm3_length, "the _SM3_ entry point gives its length as 23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / c.name, c.bytes);
    const std::string description = std::string("[smbios]\n\nfile = \"") + c.name + "\"\n";
    const std::string path = (folder / c.name).string();
    EXPECT_EQ(machine.LoadDescription(description, (folder / "m.toml").string()),
              (folder / "m.toml").string() + ":3: key 'smbios.file': " + path + ": " + c.problem);
    EXPECT_EQ(machine.smbios().table, sim::Smbios{}.table) << "a refused description changes nothing";
  }
  EXPECT_EQ(machine.LoadDescription("[smbios]\nfile = \"missing.bin\"\n", (folder / "m.toml").string()),
            (folder / "m.toml").string() + ":2: key 'smbios.file': " + (folder / "missing.bin").string() +
                ": cannot be read");
}

TEST(SmbiosDescriptionTest, MalformedSectionsNameTheLineAndKey) {
  const struct {
    std::string toml;
    std::string error;
  } cases[] = {
      {"[smbios]\nfile = \"a.bin\"\n[[smbios.structure]]\ntype = 1\n",
       "t.toml:1: key 'smbios': give either 'file' or 'structure', not both"},
      {"[smbios]\nstructures = []\n", "t.toml:2: key 'smbios.structures': unknown key"},
      {"[smbios]\nmajor = 256\n", "t.toml:2: key 'smbios.major': 256 is out of range 0..255"},
      {"[smbios]\nread_error = -1\n", "t.toml:2: key 'smbios.read_error': -1 is out of range 0..4294967295"},
      {"[[smbios.structure]]\nhandle = 1\n", "t.toml:1: key 'smbios.structure[0]': a structure needs its 'type'"},
      {"[[smbios.structure]]\ntype = 256\n", "t.toml:2: key 'smbios.structure[0].type': 256 is out of range 0..255"},
      {"[[smbios.structure]]\ntype = 1\nhandle = 65536\n",
       "t.toml:3: key 'smbios.structure[0].handle': 65536 is out of range 0..65535"},
      {"[[smbios.structure]]\ntype = 1\ndata = \"0a0\"\n",
       "t.toml:3: key 'smbios.structure[0].data': an odd number of hexadecimal digits"},
      {"[[smbios.structure]]\ntype = 1\ndata = \"0x0a\"\n",
       "t.toml:3: key 'smbios.structure[0].data': expected hexadecimal digits, found 'x'"},
      {"[[smbios.structure]]\ntype = 1\ndata = [1, 256]\n",
       "t.toml:3: key 'smbios.structure[0].data[1]': 256 is out of range 0..255"},
      {"[[smbios.structure]]\ntype = 1\ndata = 5\n",
       "t.toml:3: key 'smbios.structure[0].data': expected an array of bytes or a string of hexadecimal digits"},
      {"[[smbios.structure]]\ntype = 1\ndata = \"" + std::string(504, 'a') + "\"\n",
       "t.toml:1: key 'smbios.structure[0]': a formatted area of 252 bytes is longer than 251"},
      {"[[smbios.structure]]\ntype = 1\nstrings = [\"a\", \"\"]\n",
       "t.toml:1: key 'smbios.structure[0]': string 2 is empty"},
      {"[[smbios.structure]]\ntype = 1\nstrings = [\"a\\u0000b\"]\n",
       "t.toml:1: key 'smbios.structure[0]': string 1 holds a NUL"},
      {"[[smbios.structure]]\ntype = 1\nstrings = \"a\"\n",
       "t.toml:3: key 'smbios.structure[0].strings': expected an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml.substr(0, 80));
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
  }
}

class SmbiosFirmwareTableTest : public ::testing::Test {
 protected:
  SmbiosFirmwareTableTest() : use_(machine_) { machine_.smbios().table = kBiosTable; }

  os::GetSystemFirmwareTableFn Function() {
    const os::HMODULE kernel32 = os::GetModuleHandleA("kernel32.dll");
    if (kernel32 == nullptr) return nullptr;
    return reinterpret_cast<os::GetSystemFirmwareTableFn>(os::GetProcAddress(kernel32, "GetSystemFirmwareTable"));
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(SmbiosFirmwareTableTest, ServesTheTableBehindItsHeader) {
  const auto get_table = Function();
  ASSERT_NE(get_table, nullptr);
  EXPECT_EQ(machine_.libraries.loaded, 0) << "the system library is not loaded again";
  const os::UINT needed = static_cast<os::UINT>(8 + kBiosTable.size());
  EXPECT_EQ(get_table(os::kFirmwareProviderRsmb, 0, nullptr, 0), needed);

  Bytes small(needed - 1, 0xAA);
  EXPECT_EQ(get_table(os::kFirmwareProviderRsmb, 0, small.data(), needed - 1), needed);
  EXPECT_EQ(small, Bytes(needed - 1, 0xAA)) << "a small buffer is left alone";

  machine_.smbios().major = 3;
  machine_.smbios().minor = 4;
  machine_.smbios().dmi_revision = 1;
  Bytes buffer(needed + 4, 0xAA);
  EXPECT_EQ(get_table(os::kFirmwareProviderRsmb, 0, buffer.data(), static_cast<os::DWORD>(buffer.size())), needed);
  Bytes expected = {0, 3, 4, 1, static_cast<std::uint8_t>(kBiosTable.size()), 0, 0, 0};
  expected.insert(expected.end(), kBiosTable.begin(), kBiosTable.end());
  expected.insert(expected.end(), 4, 0xAA);
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(machine_.smbios().calls, 3);

  EXPECT_EQ(get_table(0x41435049, 0, buffer.data(), static_cast<os::DWORD>(buffer.size())), 0u) << "no other provider";
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(get_table(os::kFirmwareProviderRsmb, 1, buffer.data(), static_cast<os::DWORD>(buffer.size())), 0u);
}

TEST_F(SmbiosFirmwareTableTest, Faults) {
  machine_.smbios().size_query_short_by = 16;
  auto get_table = Function();
  ASSERT_NE(get_table, nullptr);
  const os::UINT needed = static_cast<os::UINT>(8 + kBiosTable.size());
  EXPECT_EQ(get_table(os::kFirmwareProviderRsmb, 0, nullptr, 0), needed - 16);
  Bytes buffer(needed - 16);
  EXPECT_EQ(get_table(os::kFirmwareProviderRsmb, 0, buffer.data(), needed - 16), needed);
  EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);

  machine_.smbios().read_error = 31;
  EXPECT_EQ(get_table(os::kFirmwareProviderRsmb, 0, nullptr, 0), 0u);
  EXPECT_EQ(os::GetLastError(), 31u);

  machine_.smbios().function_missing = true;
  EXPECT_EQ(Function(), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);

  machine_.smbios().kernel32_missing = true;
  EXPECT_EQ(os::GetModuleHandleA("kernel32.dll"), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_MOD_NOT_FOUND);
}

}  // namespace
