// The platform sections of a machine description: PCI functions, the
// physical-access library and the system's kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

const std::string kSource = test::TestDataPath("sim/data/machine.toml");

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

namespace {

// Bridges, multi-function devices, capabilities and a hot-plug slot.
TEST(PlatformDescription, DescribesBridgesCapabilitiesAndSlots) {
  sim::Machine machine;
  const std::string text = R"(
[[pci]]
bus = 0
device = 28
function = 0
device_id = 0x7A38
bridge = [3, 4]
express = { at = 0x40, port_type = 4, max_payload = 1, slot = { number = 5, attention_indicator = false, present = false } }

[[pci]]
bus = 3
device = 0
function = 0
device_id = 0x1533
multi_function = true
express = { at = 0xA0, max_payload_supported = 3 }
capabilities = [{ at = 0x50, id = 0x05, hex = "8000" }, { at = 0x70, id = 0x11, hex = "0300 00200000" }]
dwords = [[0x70, 0x00070011]]
)";
  ASSERT_EQ(machine.LoadDescription(text, kSource), "");
  const sim::PciFunction* port = machine.pci().Find(sim::Pci::Key(0, 28, 0));
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->IsBridge());
  EXPECT_EQ(port->Dword(0x18), 0x00040300u);
  EXPECT_EQ(port->FindCapability(sim::kPciCapabilityExpress), 0x40u);
  EXPECT_EQ(port->Dword(0x48) & 0xE0, 0x20u);
  EXPECT_EQ(port->Dword(0x54), 0x00280052u);
  EXPECT_EQ(port->Get(0x5A, 2), 0u) << "no card";

  const sim::PciFunction* card = machine.pci().Find(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->config[0x0E], 0x80);
  EXPECT_EQ(card->config[0x34], 0xA0) << "the PCI Express capability first";
  EXPECT_EQ(card->Dword(0xA0), 0x00025010u) << "then the list in order";
  EXPECT_EQ(card->Dword(0x50), 0x00807005u);
  EXPECT_EQ(card->Dword(0x70), 0x00070011u) << "dwords are written last";
  EXPECT_EQ(card->Dword(0x74), 0x00002000u);
  EXPECT_EQ(card->Dword(0xA4), 3u);

  // The slot powers the card off through the machine's own bus.
  machine.pci().ConfigWrite(sim::Pci::Key(0, 28, 0), 0x58, sim::kPcieSlotPowerOff, 2);
  EXPECT_EQ(machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0, 4), 0xFFFFFFFFu);
}

TEST(PlatformDescription, CapabilitiesThatCannotBeThereAreRefused) {
  const std::string entry = "[[pci]]\nbus = 0\ndevice = 1\nfunction = 0\n";
  const struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {entry + "express = { at = 0xC8 }\n", "machine.toml:5: key 'pci[0].express.at': 200 is out of range 64..196"},
      {entry + "express = { port_type = 4 }\n", "machine.toml:1: key 'pci[0].express': give at"},
      {entry + "express = { at = 0x42 }\n",
       "machine.toml:1: key 'pci[0].express': a capability starts at a multiple of 4"},
      {entry + "capabilities = [{ at = 0x40 }]\n", "machine.toml:5: key 'pci[0].capabilities[0]': give at and id"},
      {entry + "capabilities = [{ at = 0xFC, id = 5, hex = \"0000 00\" }]\n",
       "machine.toml:1: key 'pci[0].capabilities[0]': the capability runs past the 256-byte header"},
      {entry + "express = { at = 0x40 }\ncapabilities = [{ at = 0x78, id = 5 }]\n",
       "machine.toml:1: key 'pci[0].capabilities[0]': the capability overlaps another"},
      {entry + "bridge = [1]\n", "machine.toml:5: key 'pci[0].bridge': expected [secondary, subordinate]"},
      {entry + "express = { at = 0x40, slot = { number = 8192 } }\n",
       "machine.toml:5: key 'pci[0].express.slot.number': 8192 is out of range 0..8191"},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    const std::string error = machine.LoadDescription(c.text, kSource);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.pci().functions.empty());
  }
}

}  // namespace
