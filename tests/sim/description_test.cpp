// Machine descriptions: every section lands where the machine keeps it, and a
// malformed description is refused with one line naming where and why.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "os/console.h"
#include "os/devices.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/system.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"

namespace {

const sim::RegistryValue* FindValue(sim::Machine& machine, std::string_view path, std::string_view name) {
  const auto& keys = machine.registry().keys;
  const auto key = keys.find(sim::Registry::Normalise(path));
  if (key == keys.end()) return nullptr;
  const auto value = key->second.Find(name);
  return value == key->second.values.end() ? nullptr : &value->second;
}

using Bytes = std::vector<std::uint8_t>;

TEST(DescriptionTest, FillsEverySection) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription(R"(
[os]
major = 6
minor = 3
build = 9600
platform_id = 2
service_pack = "Service Pack 1"
version_query_fails = true

[console]
is_console = false
rows = 40
columns = 100
screen_info_fails = true
write_fails = true
ctrl_handler_fails = true
keys = "ab\r"
input = "first\nsecond\n"

[files]
free_bytes = 0
disk_query_fails = true
write_protected = true
create_fails = true
create_fails_for = ["a.txt", "b.log"]
write_limit = 100

[tactor]
present = false
help = "Options:\n  -TACTOR"

[tactor.commands.'-FWSTAT']
parse_status = 3
entries = [
  { status = 0, text = "Version: 1.2" },
  { status = 0x80000001, text = "Sensor LUID: 1\nState: Off" },
]

[tactor.features]
"FW Version" = "FW Version: 1.2"
)",
                                                    "full.toml");
  ASSERT_EQ(error, "");

  const sim::OsIdentity& os = machine.os_identity();
  EXPECT_EQ(os.major, 6u);
  EXPECT_EQ(os.minor, 3u);
  EXPECT_EQ(os.build, 9600u);
  EXPECT_EQ(os.platform_id, 2u);
  EXPECT_EQ(os.service_pack, "Service Pack 1");
  EXPECT_TRUE(os.version_query_fails);

  const sim::Console& console = machine.console;
  EXPECT_FALSE(console.is_character_device);
  EXPECT_EQ(console.window_top, 0);
  EXPECT_EQ(console.window_bottom, 39);
  EXPECT_EQ(console.buffer_width, 100);
  EXPECT_GE(console.buffer_height, 40);
  EXPECT_TRUE(console.screen_info_fails);
  EXPECT_TRUE(console.write_fails);
  EXPECT_TRUE(console.ctrl_handler_fails);
  EXPECT_EQ(console.keys, (std::deque<int>{'a', 'b', '\r'}));
  EXPECT_EQ(console.input, "first\nsecond\n");

  const sim::FileSystem& files = machine.files;
  EXPECT_EQ(files.free_bytes, 0u);
  EXPECT_TRUE(files.disk_query_fails);
  EXPECT_TRUE(files.write_protected);
  EXPECT_TRUE(files.create_fails);
  EXPECT_EQ(files.create_fails_for, (std::set<std::string>{"a.txt", "b.log"}));
  EXPECT_EQ(files.write_limit, 100u);

  const sim::TactorLibrary& tactor = machine.tactor();
  EXPECT_FALSE(tactor.present);
  EXPECT_EQ(tactor.help, "Options:\n  -TACTOR");
  ASSERT_EQ(tactor.commands.size(), 1u);
  const sim::TactorCommandModel& command = tactor.commands.at("-FWSTAT");
  EXPECT_EQ(command.parse_status, 3);
  ASSERT_EQ(command.entries.size(), 2u);
  EXPECT_EQ(command.entries[0].status, 0u);
  EXPECT_EQ(command.entries[0].text, "Version: 1.2");
  EXPECT_EQ(command.entries[1].status, 0x80000001u);
  EXPECT_EQ(command.entries[1].text, "Sensor LUID: 1\nState: Off");
  EXPECT_EQ(tactor.features, (std::map<std::string, std::string>{{"FW Version", "FW Version: 1.2"}}));
}

TEST(DescriptionTest, KeysNotNamedKeepTheirValues) {
  sim::Machine machine;
  const sim::OsIdentity before = machine.os_identity();
  const std::string help = machine.tactor().help;
  ASSERT_EQ(machine.LoadDescription("[os]\nbuild = 22631\n[tactor]\npresent = true\n", "t.toml"), "");
  EXPECT_EQ(machine.os_identity().build, 22631u);
  EXPECT_EQ(machine.os_identity().major, before.major);
  EXPECT_EQ(machine.tactor().help, help);
  ASSERT_EQ(machine.LoadDescription("", "empty.toml"), "");
  EXPECT_EQ(machine.os_identity().build, 22631u);
}

TEST(DescriptionTest, RegistryValuesTakeTheirTypes) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(R"(
[registry.'HKLM\SOFTWARE\Test']
Plain = 7
Name = "Desk"
Dword = { dword = 0xFFFFFFFF }
Qword = { qword = 0x0102030405060708 }
Text = { sz = "typed" }
Path = { expand_sz = "%SystemRoot%" }
List = { multi_sz = ["one", "two"] }
Blob = { binary = [0, 127, 255] }

[registry.'HKEY_LOCAL_MACHINE\SYSTEM\Empty']
)",
                                    "t.toml"),
            "");

  // Plain integers and texts are stored as the registry's own setters store them.
  sim::Registry expected;
  expected.SetDword("HKLM\\X", "plain", 7);
  expected.SetString("HKLM\\X", "name", "Desk");
  expected.SetDword("HKLM\\X", "dword", 0xFFFFFFFF);
  expected.SetString("HKLM\\X", "text", "typed");
  for (const char* name : {"plain", "name", "dword", "text"}) {
    SCOPED_TRACE(name);
    const sim::RegistryValue* value = FindValue(machine, "HKLM\\SOFTWARE\\Test", name);
    ASSERT_NE(value, nullptr);
    const sim::RegistryValue& want = expected.Key("HKLM\\X").Find(name)->second;
    EXPECT_EQ(value->type, want.type);
    EXPECT_EQ(value->data, want.data);
  }
  EXPECT_EQ(FindValue(machine, "HKLM\\SOFTWARE\\Test", "plain")->type, os::REG_DWORD);
  EXPECT_EQ(FindValue(machine, "HKLM\\SOFTWARE\\Test", "name")->type, os::REG_SZ);

  const struct {
    const char* name;
    os::DWORD type;
    Bytes data;
  } kTyped[] = {
      {"Qword", os::REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"Path", os::REG_EXPAND_SZ, {'%', 'S', 'y', 's', 't', 'e', 'm', 'R', 'o', 'o', 't', '%', 0}},
      {"List", os::REG_MULTI_SZ, {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0}},
      {"Blob", os::REG_BINARY, {0, 127, 255}},
  };
  for (const auto& want : kTyped) {
    SCOPED_TRACE(want.name);
    const sim::RegistryValue* value = FindValue(machine, "HKLM\\SOFTWARE\\Test", want.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, want.type);
    EXPECT_EQ(value->data, want.data);
  }

  // An empty table still creates its key; the long root name is the short one.
  const auto empty = machine.registry().keys.find(sim::Registry::Normalise("HKLM\\SYSTEM\\Empty"));
  ASSERT_NE(empty, machine.registry().keys.end());
  EXPECT_TRUE(empty->second.values.empty());
}

TEST(DescriptionTest, MalformedDescriptionsNameTheLineAndKey) {
  const std::string long_text(20480, 'x');
  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[oss]\nmajor = 1\n", "t.toml:1: key 'oss': unknown section"},
      {"os = 5\n", "t.toml:1: key 'os': expected a table"},
      {"[os]\nmajr = 10\n", "t.toml:2: key 'os.majr': unknown key"},
      {"[os]\nmajor = \"ten\"\n", "t.toml:2: key 'os.major': expected an integer"},
      {"[os]\n\nbuild = 4294967296\n", "t.toml:3: key 'os.build': 4294967296 is out of range 0..4294967295"},
      {"[os]\nminor = -1\n", "t.toml:2: key 'os.minor': -1 is out of range 0..4294967295"},
      {"[os]\nversion_query_fails = 1\n", "t.toml:2: key 'os.version_query_fails': expected true or false"},
      {"[console]\nrows = 32768\n", "t.toml:2: key 'console.rows': 32768 is out of range 1..32767"},
      {"[console]\nrows = 1.5\n", "t.toml:2: key 'console.rows': expected an integer"},
      {"[console]\ncolumns = 0\n", "t.toml:2: key 'console.columns': 0 is out of range 1..32767"},
      {"[console]\nkeys = 13\n", "t.toml:2: key 'console.keys': expected a string"},
      {"[files]\nfree_bytes = -1\n", "t.toml:2: key 'files.free_bytes': -1 is out of range 0..9223372036854775807"},
      {"[files]\ncreate_fails_for = [\"a\",\n  3]\n", "t.toml:3: key 'files.create_fails_for[1]': expected a string"},
      {"[files]\ncreate_fails_for = \"a\"\n", "t.toml:2: key 'files.create_fails_for': expected an array"},
      {R"([registry.'HKCU\Software'])",
       R"(t.toml:1: key 'registry.'HKCU\Software'': expected a key path beginning HKLM\ or HKEY_LOCAL_MACHINE\)"},
      {R"([registry.'HKLM\A\\B'])", R"(t.toml:1: key 'registry.'HKLM\A\\B'': the key path has an empty part)"},
      {"[registry.'HKLM\\A']\nFlag = true\n",
       "t.toml:2: key 'registry.'HKLM\\A'.Flag': expected an integer, a string or one of "
       "{ dword | qword | sz | expand_sz | multi_sz | binary = ... }"},
      {"[registry.'HKLM\\A']\nTwo = { dword = 1, sz = \"x\" }\n",
       "t.toml:2: key 'registry.'HKLM\\A'.Two': expected an integer, a string or one of "
       "{ dword | qword | sz | expand_sz | multi_sz | binary = ... }"},
      {"[registry.'HKLM\\A']\nOld = { word = 1 }\n", "t.toml:2: key 'registry.'HKLM\\A'.Old.word': unknown key"},
      {"[registry.'HKLM\\A']\nBig = { dword = 4294967296 }\n",
       "t.toml:2: key 'registry.'HKLM\\A'.Big.dword': 4294967296 is out of range 0..4294967295"},
      {"[registry.'HKLM\\A']\nBlob = { binary = [1, 256] }\n",
       "t.toml:2: key 'registry.'HKLM\\A'.Blob.binary[1]': 256 is out of range 0..255"},
      {"[registry.'HKLM\\A']\nList = { multi_sz = [\"a\", \"\"] }\n",
       "t.toml:2: key 'registry.'HKLM\\A'.List.multi_sz[1]': a multi_sz text must be neither empty nor hold a NUL"},
      {"[tactor]\npresent = \"yes\"\n", "t.toml:2: key 'tactor.present': expected true or false"},
      {"[tactor]\nhelp = \"" + long_text + "\"\n",
       "t.toml:2: key 'tactor.help': text of 20480 bytes is longer than 20479"},
      {"[tactor.commands.-X]\nparse = 1\n", "t.toml:2: key 'tactor.commands.-X.parse': unknown key"},
      {"[tactor.commands.-X]\nentries = [ 5 ]\n", "t.toml:2: key 'tactor.commands.-X.entries[0]': expected a table"},
      {"[tactor.commands.-X]\nentries = [\n  { status = -1 },\n]\n",
       "t.toml:3: key 'tactor.commands.-X.entries[0].status': -1 is out of range 0..4294967295"},
      {"[tactor.commands.-X]\nentries = [ { stat = 1 } ]\n",
       "t.toml:2: key 'tactor.commands.-X.entries[0].stat': unknown key"},
      {"[tactor.features]\n\"Sensor Count\" = 4\n", "t.toml:2: key 'tactor.features.'Sensor Count'': expected a string"},
      {"[files]\nin_use_for = [1]\n", "t.toml:2: key 'files.in_use_for[0]': expected a string"},
      // An engine interface that is not a device path could never be opened.
      {"[engine]\ninterfaces = [ { path = 'C:\\x.sys' } ]\n",
       "t.toml:2: key 'engine.interfaces[0].path': expected a device path, \\\\.\\NAME or \\\\?\\..."},
      {"[engine]\ninterfaces = [ { path = '\\.' } ]\n",
       "t.toml:2: key 'engine.interfaces[0].path': expected a device path, \\\\.\\NAME or \\\\?\\..."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml.substr(0, 80));
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
  }
}

TEST(DescriptionTest, UnknownKeysNameFileLineAndKeyInEverySection) {
  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[os]\nbogus = 1\n", "u.toml:2: key 'os.bogus': unknown key"},
      {"[console]\nbogus = 1\n", "u.toml:2: key 'console.bogus': unknown key"},
      {"[files]\nbogus = 1\n", "u.toml:2: key 'files.bogus': unknown key"},
      {"[registry.'HKLM\\A']\nV = { bogus = 1 }\n", "u.toml:2: key 'registry.'HKLM\\A'.V.bogus': unknown key"},
      {"[tactor]\nbogus = 1\n", "u.toml:2: key 'tactor.bogus': unknown key"},
      {"[tactor.commands.-X]\nbogus = 1\n", "u.toml:2: key 'tactor.commands.-X.bogus': unknown key"},
      {"[smbios]\nbogus = 1\n", "u.toml:2: key 'smbios.bogus': unknown key"},
      {"[[smbios.structure]]\ntype = 1\nbogus = 1\n", "u.toml:3: key 'smbios.structure[0].bogus': unknown key"},
      {"[kpa]\nbogus = 1\n", "u.toml:2: key 'kpa.bogus': unknown key"},
      {"[[pci]]\nbogus = 1\n", "u.toml:2: key 'pci[0].bogus': unknown key"},
      {"[engine]\nbogus = 1\n", "u.toml:2: key 'engine.bogus': unknown key"},
      {"[engine]\ninterfaces = [ { bogus = 1 } ]\n", "u.toml:2: key 'engine.interfaces[0].bogus': unknown key"},
      {"[[engine.client]]\nbogus = 1\n", "u.toml:2: key 'engine.client[0].bogus': unknown key"},
      {"[[engine.client]]\n[[engine.client.rule]]\nbogus = 1\n",
       "u.toml:3: key 'engine.client[0].rule[0].bogus': unknown key"},
      {"[[engine.client]]\n[[engine.client.rule]]\nfields = [ { offset = 0, bogus = 1 } ]\n",
       "u.toml:3: key 'engine.client[0].rule[0].fields[0].bogus': unknown key"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "u.toml"), c.error);
  }
}

TEST(DescriptionTest, SyntaxErrorNamesLineAndColumn) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription("[os]\nmajor = 10\nminor = = 1\n", "machines/x.toml");
  EXPECT_EQ(error.rfind("machines/x.toml:3:", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(DescriptionTest, RefusedDescriptionLeavesMachineUnchanged) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription(
      "[registry.'HKLM\\A']\nX = 1\n[os]\nbuild = 1\n[console]\nkeys = \"q\"\n[tactor]\npresent = 0\n", "t.toml");
  ASSERT_NE(error, "");
  EXPECT_TRUE(machine.registry().keys.empty());
  EXPECT_EQ(machine.os_identity().build, sim::OsIdentity{}.build);
  EXPECT_TRUE(machine.console.keys.empty());
}

// What each part looks like to a test, to see whether a description reached it.
struct PartView {
  std::string name;
  std::string snippet;  // a sound section; a line appended to it lands in its last table
  std::function<std::string(sim::Machine&)> view;
};

std::vector<PartView> Parts() {
  return {
      {"os", "[os]\nbuild = 1\n", [](sim::Machine& m) { return std::to_string(m.os_identity().build); }},
      {"console", "[console]\nkeys = \"q\"\n", [](sim::Machine& m) { return std::to_string(m.console.keys.size()); }},
      {"files", "[files]\nin_use_for = [\"x.sys\"]\n",
       [](sim::Machine& m) { return std::to_string(m.files.in_use_for.size()); }},
      {"registry", "[registry.'HKLM\\A']\nX = 1\n",
       [](sim::Machine& m) { return std::to_string(m.registry().keys.size()); }},
      {"tactor", "[tactor]\npresent = false\n", [](sim::Machine& m) { return std::to_string(m.tactor().present); }},
      {"smbios", "[[smbios.structure]]\ntype = 1\n",
       [](sim::Machine& m) { return std::to_string(m.smbios().table.size()); }},
      {"kpa", "[kpa]\ninit_fails = true\n", [](sim::Machine& m) { return std::to_string(m.kpa().init_fails); }},
      {"pci", "[[pci]]\nbus = 0\ndevice = 1\nfunction = 0\n",
       [](sim::Machine& m) { return std::to_string(m.pci().functions.size()); }},
      {"engine", "[engine]\npresent = true\n", [](sim::Machine& m) { return std::to_string(m.engine().present); }},
      {"service_manager", "[service_manager]\ncreate_error = 5\n",
       [](sim::Machine& m) { return std::to_string(m.services().create_error); }},
      {"heap", "[heap]\nfail_nth = 2\n", [](sim::Machine& m) { return std::to_string(m.allocations.fail_nth); }},
      {"hwl_driver", "[hwl_driver]\nopen_fails = true\n",
       [](sim::Machine& m) { return std::to_string(m.hwl_driver().open_fails); }},
  };
}

TEST(DescriptionTest, AnErrorInAnySectionLeavesEveryPartUnchanged) {
  sim::Machine blank;
  std::string sound;
  for (const PartView& part : Parts()) sound += part.snippet;
  {
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(sound, "t.toml"), "");
    for (const PartView& part : Parts()) EXPECT_NE(part.view(machine), part.view(blank)) << part.name;
  }
  // The error in each section in turn, so that it comes before and after the others are read.
  for (const PartView& failing : Parts()) {
    SCOPED_TRACE(failing.name);
    std::string text;
    for (const PartView& part : Parts()) text += part.snippet + (part.name == failing.name ? "bogus = true\n" : "");
    sim::Machine machine;
    ASSERT_NE(machine.LoadDescription(text, "t.toml"), "");
    for (const PartView& part : Parts()) EXPECT_EQ(part.view(machine), part.view(blank)) << part.name;
  }
}

// The fault switches of the heap, the service manager and the library's
// kernel driver are keys, so a run can be made to fail at each step from the
// command line.
TEST(DescriptionTest, FaultKeysReachTheirSwitches) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(R"(
[[services]]
name = "HWL"
start_error = 1275

[service_manager]
fails = true
create_error = 5

[heap]
fails = true
fail_above = 4096
fail_nth = 7

[hwl_driver]
open_fails = true
refused = [{ code = 0x7A1C2007, function = 36 }, { code = 0x7A1C2013, function = 2 }]
statuses = [{ code = 0x7A1C200B, function = 1, status = 0xC86A8001 }]
map_limit = 0x1000
config_unavailable = true
other_handles = 2
dma_limit = 65536
map_size_limit = 1048576
)",
                                    "f.toml"),
            "");
  ASSERT_NE(machine.services().Find("HWL"), nullptr);
  EXPECT_EQ(machine.services().Find("HWL")->start_error, 1275u);
  EXPECT_TRUE(machine.services().manager_fails);
  EXPECT_EQ(machine.services().create_error, 5u);
  EXPECT_TRUE(machine.allocations.fail_all);
  EXPECT_EQ(machine.allocations.fail_above, std::optional<std::size_t>(4096));
  EXPECT_EQ(machine.allocations.fail_nth, 7);
  const sim::HwlDriver& driver = machine.hwl_driver();
  EXPECT_TRUE(driver.open_fails);
  EXPECT_EQ(driver.refused, (std::set<std::pair<os::DWORD, std::uint32_t>>{{0x7A1C2007, 36}, {0x7A1C2013, 2}}));
  EXPECT_EQ(driver.statuses, (std::map<std::pair<os::DWORD, std::uint32_t>, std::uint32_t>{{{0x7A1C200B, 1}, 0xC86A8001}}));
  EXPECT_EQ(driver.map_limit, std::optional<std::uint32_t>(0x1000));
  EXPECT_TRUE(driver.config_unavailable);
  EXPECT_EQ(driver.other_handles, 2u);
  EXPECT_EQ(driver.dma_limit, 65536u);
  EXPECT_EQ(driver.map_size_limit, 1048576u);
  EXPECT_FALSE(driver.present) << "the driver comes with its service, not with its faults";

  const struct {
    std::string toml;
    std::string error;
  } kErrors[] = {
      {"[hwl_driver]\nrefused = [{ code = 0x7A1C2006, function = 1 }]\n",
       "f.toml:2: key 'hwl_driver.refused[0].code': expected one of the driver's codes 0x7A1C2007, 0x7A1C200B, "
       "0x7A1C200F, 0x7A1C2013"},
      {"[hwl_driver]\nrefused = [{ code = 0x7A1C2007 }]\n",
       "f.toml:2: key 'hwl_driver.refused[0]': a request needs its 'code' and 'function'"},
      {"[hwl_driver]\nrefused = [{ code = 0x7A1C2007, function = 1, status = 2 }]\n",
       "f.toml:2: key 'hwl_driver.refused[0].status': unknown key"},
      {"[hwl_driver]\nstatuses = [{ code = 0x7A1C2007, function = 1 }]\n",
       "f.toml:2: key 'hwl_driver.statuses[0]': a request needs its 'code', 'function' and 'status'"},
      {"[hwl_driver]\nmap_limit = -1\n", "f.toml:2: key 'hwl_driver.map_limit': -1 is out of range 0..4294967295"},
      {"[heap]\nfail_nth = -1\n", "f.toml:2: key 'heap.fail_nth': -1 is out of range 0..1000000"},
      {"[heap]\nfails = 1\n", "f.toml:2: key 'heap.fails': expected true or false"},
      {"[service_manager]\nstart_error = 5\n", "f.toml:2: key 'service_manager.start_error': unknown key"},
      {"[[services]]\nname = \"X\"\nstart_error = \"blocked\"\n",
       "f.toml:3: key 'services[0].start_error': expected an integer"},
  };
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.toml);
    sim::Machine refused;
    EXPECT_EQ(refused.LoadDescription(c.toml, "f.toml"), c.error);
  }
}

TEST(DescriptionTest, AFileInUseCannotBeOpenedForWriting) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription("[files]\nin_use_for = [\"kpadrv.sys\"]\n", "t.toml"), "");
  os::DWORD error = 0;
  EXPECT_EQ(machine.files.OpenNamed("drivers\\kpadrv.sys", "wb", error), nullptr);
  EXPECT_EQ(error, os::ERROR_SHARING_VIOLATION);
  // Other names, and reading, are not affected.
  std::FILE* other = machine.files.OpenNamed("other.sys", "wb", error);
  ASSERT_NE(other, nullptr);
  machine.files.Closed(other);
  std::fclose(other);
  std::FILE* reading = machine.files.OpenNamed("other.sys", "rb", error);
  EXPECT_NE(reading, nullptr);
  if (reading != nullptr) std::fclose(reading);
}

// A scripted connect answer is only bytes: the handle is connected by the
// steady answer alone, which follows the script.
TEST(DescriptionTest, ScriptedConnectAnswersDoNotConnect) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_EQ(machine.LoadDescription(R"(
[engine]
present = true
connect_script = ["fail", "0008000002"]
[[engine.client]]
guid = "{309DCDE8-CCB1-4062-8F78-600115A34327}"
max_message_length = 64
)",
                                    "t.toml"),
            "");
  const os::Guid client = *sim::ParseGuid("{309DCDE8-CCB1-4062-8F78-600115A34327}");
  const os::Handle device = os::CreateFileA(sim::kEngineInterfacePath, os::GENERIC_READ | os::GENERIC_WRITE, 0,
                                            nullptr, os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, os::INVALID_HANDLE_VALUE);
  const std::uint8_t message[4] = {1, 2, 3, 4};
  std::uint8_t answer[5] = {};
  os::DWORD count = 0;

  EXPECT_FALSE(os::DeviceIoControl(device, sim::kEngineConnectRequest, &client, 16, answer, 5, &count, nullptr));

  ASSERT_TRUE(os::DeviceIoControl(device, sim::kEngineConnectRequest, &client, 16, answer, 5, &count, nullptr));
  EXPECT_EQ(Bytes(answer, answer + count), (Bytes{0x00, 0x08, 0x00, 0x00, 0x02}));
  EXPECT_FALSE(os::WriteFile(device, message, 4, &count, nullptr)) << "the scripted answer connected the handle";

  ASSERT_TRUE(os::DeviceIoControl(device, sim::kEngineConnectRequest, &client, 16, answer, 5, &count, nullptr));
  EXPECT_EQ(Bytes(answer, answer + count), (Bytes{64, 0, 0, 0, 1}));
  EXPECT_TRUE(os::WriteFile(device, message, 4, &count, nullptr));
  EXPECT_TRUE(os::CloseHandle(device));
}

TEST(DescriptionTest, DefaultMachineLoads) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "machines/default.toml"), "");

  EXPECT_EQ(machine.os_identity().major, 10u);
  EXPECT_EQ(machine.os_identity().build, 19045u);
  const sim::RegistryValue* major =
      FindValue(machine, "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentMajorVersionNumber");
  ASSERT_NE(major, nullptr);
  EXPECT_EQ(major->data, (Bytes{10, 0, 0, 0}));
  EXPECT_NE(FindValue(machine, "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentMinorVersionNumber"),
            nullptr);
  EXPECT_EQ(machine.registry().keys.count(
                sim::Registry::Normalise("HKLM\\SYSTEM\\CurrentControlSet\\Control\\StorageDevicePolicies")),
            0u);

  const sim::TactorLibrary& tactor = machine.tactor();
  EXPECT_TRUE(tactor.present);
  for (const char* command : {"-EXP", "-FWSTAT", "-SensorInfo", "-PAGE"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(tactor.commands.count(command), 1u);
    EXPECT_EQ(tactor.commands.at(command).parse_status, 0);
    EXPECT_FALSE(tactor.commands.at(command).entries.empty());
  }
  EXPECT_FALSE(tactor.features.empty());
}

// The program reads the bundled machine only when a call needs more than the
// console, so the version banner costs no parsing; that is sound only while
// the bundled text leaves the console as it is.
TEST(DescriptionTest, BundledMachineIsReadAtTheFirstCallPastTheConsole) {
  sim::Machine machine;
  machine.console.buffer_width = 123;
  machine.console.write_fails = false;
  machine.console.attributes = 0x1E;
  machine.DescribeLater(sim::kDefaultMachineDescription, "machines/default.toml");
  const sim::ScopedMachine use(machine);

  os::SetLastError(5);
  EXPECT_EQ(os::GetLastError(), 5u);
  EXPECT_EQ(os::WriteStdout("banner\n", 7), 7);
  os::ConsoleScreenBufferInfo info{};
  EXPECT_TRUE(os::GetConsoleScreenBufferInfo(os::GetStdHandle(os::STD_OUTPUT_HANDLE), &info));
  EXPECT_TRUE(machine.DescriptionPending()) << "a console call read the description";
  EXPECT_TRUE(machine.registry().keys.empty());

  os::OsVersionInfoA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  ASSERT_TRUE(os::GetVersionExA(&version));
  EXPECT_FALSE(machine.DescriptionPending());
  EXPECT_EQ(version.dwBuildNumber, 19045u);
  EXPECT_NE(FindValue(machine, "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "UBR"), nullptr);
  EXPECT_EQ(machine.console.text, "banner\n");
  EXPECT_EQ(machine.console.buffer_width, 123);
  EXPECT_EQ(machine.console.attributes, 0x1E);
}

}  // namespace
