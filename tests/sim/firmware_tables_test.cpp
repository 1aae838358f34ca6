// The firmware's tables in memory: the [firmware_tables] section lays them
// out where firmware leaves them, with sound checksums, and refuses what
// cannot be.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/hardware/firmware_tables.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tables = sim::FirmwareTables;

Bytes ReadBytes(sim::Machine& machine, std::uint64_t at, std::size_t count) {
  Bytes bytes(count);
  machine.memory.ReadBlock(at, bytes.data(), count);
  return bytes;
}

std::uint8_t Sum(const Bytes& bytes, std::size_t from, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return sum;
}

std::uint32_t U32(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Fields as the formats place them, checksums that sum to zero, and a second
// description that lays the tables out anew in the same memory.
TEST(FirmwareTablesDescription, LaysTheTablesOut) {
  sim::Machine machine;
  const std::string text =
      "[[smbios.structure]]\ntype = 0\ndata = \"01 02 00 F0\"\nstrings = [\"Arvane\"]\n"
      "[[smbios.structure]]\ntype = 1\ndata = \"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\"\n"
      "[firmware_tables]\nmcfg_base = 0xE0000000\nasf = true\nsmbios_entry_point = true\n"
      "irq_routing_slots = 2\nibft = true\nibft_nics = [\"03:00.0\", \"03:02.1\"]\n";
  ASSERT_EQ(machine.LoadDescription(text, "m.toml"), "");

  const Bytes rsdp = ReadBytes(machine, Tables::kRsdp, 20);
  EXPECT_EQ(std::string(rsdp.begin(), rsdp.begin() + 8), "RSD PTR ");
  EXPECT_EQ(Sum(rsdp, 0, 20), 0);
  EXPECT_EQ(U32(rsdp, 16), Tables::kRsdt);
  const Bytes rsdt = ReadBytes(machine, Tables::kRsdt, 48);
  EXPECT_EQ(U32(rsdt, 4), 48u);
  EXPECT_EQ(Sum(rsdt, 0, 48), 0);
  EXPECT_EQ(U32(rsdt, 36), Tables::kMadt);
  EXPECT_EQ(U32(rsdt, 40), Tables::kMcfg);
  EXPECT_EQ(U32(rsdt, 44), Tables::kAsf);
  const Bytes mcfg = ReadBytes(machine, Tables::kMcfg, 60);
  EXPECT_EQ(std::string(mcfg.begin(), mcfg.begin() + 4), "MCFG");
  EXPECT_EQ(U32(mcfg, 4), 60u);
  EXPECT_EQ(U32(mcfg, 44), 0xE0000000u);
  EXPECT_EQ(mcfg[55], 255) << "the last bus";

  const Bytes& table = machine.smbios().table;
  const Bytes entry = ReadBytes(machine, Tables::kSmbiosEntryPoint, 31);
  EXPECT_EQ(std::string(entry.begin(), entry.begin() + 4), "_SM_");
  EXPECT_EQ(std::string(entry.begin() + 0x10, entry.begin() + 0x15), "_DMI_");
  EXPECT_EQ(Sum(entry, 0, 31), 0);
  EXPECT_EQ(Sum(entry, 0x10, 15), 0);
  EXPECT_EQ(entry[0x16] | entry[0x17] << 8, static_cast<int>(table.size()));
  EXPECT_EQ(U32(entry, 0x18), Tables::kSmbiosTable);
  EXPECT_EQ(entry[0x1C] | entry[0x1D] << 8, 3) << "two structures and the end of the table";
  EXPECT_EQ(entry[0x08] | entry[0x09] << 8, 4 + 23 + 2) << "the largest structure, its string terminators included";
  EXPECT_EQ(ReadBytes(machine, Tables::kSmbiosTable, table.size()), table);

  const Bytes pir = ReadBytes(machine, Tables::kIrqRouting, 64);
  EXPECT_EQ(std::string(pir.begin(), pir.begin() + 4), "$PIR");
  EXPECT_EQ(pir[6] | pir[7] << 8, 64);
  EXPECT_EQ(Sum(pir, 0, 64), 0);
  const Bytes ibft = ReadBytes(machine, Tables::kIbft, 470);
  EXPECT_EQ(std::string(ibft.begin() + 10, ibft.begin() + 16), "ARVANE");
  EXPECT_EQ(ibft[248] | ibft[249] << 8, 0x0300);
  EXPECT_EQ(ibft[408] | ibft[409] << 8, 0x0311);
  EXPECT_EQ(Sum(ibft, 0, 470), 0);

  // Described again without MCFG: the RSDT lists the APIC table alone.
  ASSERT_EQ(machine.LoadDescription("[firmware_tables]\n", "m.toml"), "");
  EXPECT_EQ(U32(ReadBytes(machine, Tables::kRsdt, 40), 4), 40u);
  EXPECT_EQ(ReadBytes(machine, Tables::kMcfg, 4), Bytes(4, 0));
}

TEST(FirmwareTablesDescription, RefusesWhatCannotBe) {
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"[firmware_tables]\nmcfg_base = 0xE0010000\n",
       "m.toml:2: key 'firmware_tables.mcfg_base': the configuration window starts on a 1 MB boundary"},
      {"[firmware_tables]\nmcfg_base = 0x100000000\n", "key 'firmware_tables.mcfg_base': 4294967296 is out of range"},
      {"[firmware_tables]\nibft_nics = [\"00:01.0\", \"00:02.0\", \"00:03.0\"]\n",
       "m.toml:2: key 'firmware_tables.ibft_nics': at most two NICs"},
      {"[firmware_tables]\nibft_nics = [\"3:00.0\"]\n", "key 'firmware_tables.ibft_nics[0]': expected a function"},
      {"[firmware_tables]\nibft_nics = [\"00:20.0\"]\n", "key 'firmware_tables.ibft_nics[0]': expected a function"},
      {"[firmware_tables]\nibft_oem_id = \"ARVANES\"\n", "key 'firmware_tables.ibft_oem_id': text of 7 bytes"},
      {"[firmware_tables]\nrsdp = true\n", "key 'firmware_tables.rsdp': unknown key"},
      {"[firmware_tables]\n[spi_flash]\nbase = 0xF0000\nsize = 0x1000\n",
       "key 'firmware_tables': the firmware's memory overlaps the SPI controller's page"},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    const std::size_t regions = machine.memory.region_count();
    const std::string error = machine.LoadDescription(c.text, "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(machine.memory.region_count(), regions) << c.text;
  }
  sim::Machine machine;
  ASSERT_TRUE(machine.memory.AddRam(0xF0000, 0x1000));
  EXPECT_EQ(machine.LoadDescription("[firmware_tables]\n", "m.toml"),
            "m.toml:1: key 'firmware_tables': the firmware's memory at 0xA0000-0xFFFFF overlaps other memory");
}

}  // namespace
