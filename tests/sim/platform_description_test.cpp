// The platform sections of a machine description: PCI functions, the
// physical-access library and the system's kind.
#include <gtest/gtest.h>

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

}  // namespace
