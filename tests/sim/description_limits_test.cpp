// What a description builds is bounded: a few lines that ask for gigabytes,
// or more parts than any machine has, get an error naming the key.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/core/limits.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// An _SM3_ dump whose table holds `count` structures of the smallest size and
// no end-of-table structure.
Bytes ManyStructures(std::size_t count) {
  Bytes dump(0x20, 0);
  std::memcpy(dump.data(), "_SM3_", 5);
  dump[6] = 0x18;
  dump[7] = 3;
  const std::uint32_t maximum = static_cast<std::uint32_t>(count * 6);
  for (int i = 0; i < 4; ++i) dump[0x0C + i] = static_cast<std::uint8_t>(maximum >> (8 * i));
  dump[0x10] = 0x20;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 0x18; ++i) sum = static_cast<std::uint8_t>(sum + dump[i]);
  dump[5] = static_cast<std::uint8_t>(-sum);
  for (std::size_t i = 0; i < count; ++i) dump.insert(dump.end(), {1, 4, 0, 0, 0, 0});
  return dump;
}

TEST(DescriptionLimits, WhatIsBuiltIsBounded) {
  sim::Machine machine;
  const std::filesystem::path folder = machine.files.cwd;
  const std::string source = (folder / "m.toml").string();

  // Every function the bound allows, in one dump file.
  {
    std::ofstream lspci(folder / "full.lspci");
    for (std::uint32_t key = 0; key < sim::kMaxPciFunctions; ++key) lspci << sim::Pci::Name(key) << " D\n00: 01\n";
  }
  {
    const Bytes dump = ManyStructures(400000);
    std::ofstream(folder / "many.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));
  }
  const std::string guid = "guid = \"{309DCDE8-CCB1-4062-8F78-600115A34327}\"\n";
  const std::string over = [] {
    std::string text;
    for (std::size_t i = 0; i <= sim::kMaxRegistryEntries; ++i) text += "v" + std::to_string(i) + " = 1\n";
    return text;
  }();

  const struct {
    std::string name;
    std::string toml;
    std::string error;
  } cases[] = {
      {"PCI functions", "[[pci]]\nlspci = \"full.lspci\"\n[[pci]]\nbus = 255\ndevice = 31\nfunction = 7\n",
       ":3: key 'pci[1]': more than 4096 PCI functions"},
      {"SMBIOS structures in a dump", "[smbios]\nfile = \"many.bin\"\n",
       ":2: key 'smbios.file': " + (folder / "many.bin").string() + ": the table holds more than 4096 structures"},
      {"SMBIOS structures listed", "[smbios]\nstructure = [" + Repeat("{ type = 1 },", 4097) + "]\n",
       ":2: key 'smbios.structure': more than 4096 structures"},
      {"registry values", "[registry.'HKLM\\A']\n" + over,
       ":1: key 'registry.'HKLM\\A'': more than 4096 registry keys and values in the description"},
      {"engine answers of a megabyte", "[[engine.client]]\n" + guid + Repeat("[[engine.client.rule]]\nlength = 1048576\n", 100),
       ":35: key 'engine.client[0].rule[16]': more than 16777216 bytes of engine answers in the description"},
      {"scripted engine answers", "[engine]\nversion_script = [" + Repeat("'',", 4097) + "]\n",
       ":2: key 'engine.version_script[4096]': more than 4096 engine answers in the description"},
      {"console keys", "[console]\nkeys = '" + std::string(sim::kMaxConsoleKeys + 1, 'x') + "'\n",
       ":2: key 'console.keys': text of 65537 bytes is longer than 65536"},
      {"engine version failures", "[engine]\nversion_fails = 1001\n",
       ":2: key 'engine.version_fails': 1001 is out of range 0..1000"},
      {"engine connect failures", "[engine]\nconnect_fails = 1001\n",
       ":2: key 'engine.connect_fails': 1001 is out of range 0..1000"},
      {"the failing heap request", "[heap]\nfail_nth = 1000001\n",
       ":2: key 'heap.fail_nth': 1000001 is out of range 0..1000000"},
      {"faulty driver requests, refused and answered together",
       "[hwl_driver]\nrefused = [" + Repeat("{ code = 0x7A1C2007, function = 1 },", 2048) + "]\nstatuses = [" +
           Repeat("{ code = 0x7A1C200B, function = 2, status = 1 },", 2049) + "]\n",
       ":3: key 'hwl_driver.statuses[2048]': more than 4096 driver requests refused or answered in the description"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(machine.LoadDescription(c.toml, source), source + c.error);
  }
  EXPECT_TRUE(machine.pci().functions.empty());
  EXPECT_TRUE(machine.engine().clients.empty());

  // The dump of every allowed function loads by itself.
  ASSERT_EQ(machine.LoadDescription("[[pci]]\nlspci = \"full.lspci\"\n", source), "");
  EXPECT_EQ(machine.pci().functions.size(), sim::kMaxPciFunctions);
}

}  // namespace
