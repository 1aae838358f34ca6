// The platform sections of a machine description: PCI functions, the
// physical-access library and the system's kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/machine.h"

namespace {

const std::string kSource = std::string(QUILMET_TEST_DATA) + "/sim/data/machine.toml";

TEST(PlatformDescription, FillsPciKpaAndOs) {
  sim::Machine machine;
  const std::string text = R"(
[os]
architecture = 9
administrator = false
wow64_functions = false

[kpa]
map_fails = true

[[pci]]
bus = 0
device = 31
function = 0
device_id = 0x2100

[[pci]]
bus = 2
device = 0
function = 1
vendor_id = 0x1234
device_id = 0x5678
dwords = [[0x10, 0xFED00000], [0xFFC, 7]]

[[pci]]
lspci = "engine_device.lspci"
)";
  ASSERT_EQ(machine.LoadDescription(text, kSource), "");
  EXPECT_EQ(machine.os_identity().architecture, 9);
  EXPECT_FALSE(machine.os_identity().administrator);
  EXPECT_FALSE(machine.os_identity().wow64_functions);
  EXPECT_TRUE(machine.kpa().map_fails);
  EXPECT_TRUE(machine.kpa().present);
  EXPECT_EQ(machine.pci().Read(0, 31, 0, 0), 0x21007A1Cu);
  EXPECT_EQ(machine.pci().Read(2, 0, 1, 0), 0x56781234u);
  EXPECT_EQ(machine.pci().Read(2, 0, 1, 0x10), 0xFED00000u);
  EXPECT_EQ(machine.pci().Read(2, 0, 1, 0xFFC), 7u);
  EXPECT_EQ(machine.pci().Read(0, 22, 0, 0x40), 0x90000255u);
}

TEST(PlatformDescription, MalformedEntriesNameTheLineAndKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[[pci]]\nbus = 0\ndevice = 32\nfunction = 0\n", "machine.toml:3: key 'pci[0].device': 32 is out of range 0..31"},
      {"[[pci]]\nbus = 0\nfunction = 0\n", "machine.toml:1: key 'pci[0]': give bus, device and function (or lspci)"},
      {"[[pci]]\nbus = 0\ndevice = 1\nfunction = 0\ndwords = [[0x42, 1]]\n",
       "machine.toml:5: key 'pci[0].dwords[0]': offset is not a multiple of 4"},
      {"[[pci]]\nbus = 0\ndevice = 1\nfunction = 0\ndwords = [[0x40]]\n",
       "machine.toml:5: key 'pci[0].dwords[0]': expected [offset, value]"},
      {"[[pci]]\nlspci = \"missing.lspci\"\n", "missing.lspci: cannot be read"},
      {"[kpa]\nfaulty = true\n", "machine.toml:2: key 'kpa.faulty': unknown key"},
      {"[os]\narchitecture = -1\n", "machine.toml:2: key 'os.architecture': -1 is out of range 0..65535"},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    const std::string error = machine.LoadDescription(c.text, kSource);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.pci().functions.empty());
  }
}

// One function described twice, by entries or dump files or both, is an
// error naming both places.
TEST(PlatformDescription, AFunctionDescribedTwiceNamesBothPlaces) {
  sim::Machine machine;
  const std::filesystem::path folder = machine.files.cwd;
  const std::string source = (folder / "m.toml").string();
  const std::string engine = (folder / "engine.lspci").string();
  const std::string twice = (folder / "twice.lspci").string();
  const std::string function = "00:16.0 Engine\n00: 1c 7a 60 a3\n";
  std::ofstream(engine) << function;
  std::ofstream(twice) << function << "\n" << function;

  const std::string entry = "[[pci]]\nbus = 0\ndevice = 22\nfunction = 0\n";
  const std::string engine_file = "[[pci]]\nlspci = \"engine.lspci\"\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {entry + entry, ":5: key 'pci[1]': function 00:16.0 is already described by pci[0] at line 1"},
      {entry + engine_file,
       ":5: key 'pci[1].lspci': " + engine + ": function 00:16.0 is already described by pci[0] at line 1"},
      {engine_file + entry,
       ":3: key 'pci[1]': function 00:16.0 is already described by pci[0].lspci (" + engine + ")"},
      {engine_file + engine_file, ":3: key 'pci[1].lspci': " + engine +
                                      ": function 00:16.0 is already described by pci[0].lspci (" + engine + ")"},
      {"[[pci]]\nlspci = \"twice.lspci\"\n",
       ":1: key 'pci[0].lspci': " + twice + ": line 4: function 00:16.0 is described again (first at line 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(machine.LoadDescription(c.text, source), source + c.error);
    EXPECT_TRUE(machine.pci().functions.empty());
  }

  // A later description may describe the machine's functions anew, wholly.
  ASSERT_EQ(machine.LoadDescription(entry + "device_id = 1\ndwords = [[0x40, 5]]\n", source), "");
  ASSERT_EQ(machine.LoadDescription(entry + "device_id = 2\n", source), "");
  EXPECT_EQ(machine.pci().Read(0, 22, 0, 0), 0x00027A1Cu);
  EXPECT_EQ(machine.pci().Read(0, 22, 0, 0x40), 0u);
}

}  // namespace
