// The protected flash of the gigabit model's types 15-17: its BAR, byte
// programming under the flash-write bits, FLOP loaded from the NVM, and the
// shadow RAM's commit that erases only when FLOP fits the part.
#include "sim/devices/lan1g/lan1g_sorrel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/lan1g_device.h"

namespace {

namespace l = sim::lan1g;
constexpr std::uint64_t kFlashBar = 0xFE400000;

struct SorrelBench {
  explicit SorrelBench(std::uint16_t part_id, std::uint16_t device_id = 0x10F0)
      : nic(machine.clock, sim::Lan1gPersonalityFor(device_id), device_id) {
    std::vector<std::uint16_t> words(2048, 0x1234);
    words[0x11] = 0x2000;  // sector-erase opcode
    words[0x12] = 0x7E14;  // 4 KB sectors
    words[0x4A] = 0x6000;  // chip-erase opcode
    nic.UseFlash(words);
    flash = &nic.UseProtectedFlash(*sim::FindLan1gProtectedPart(part_id));
    sim::PciFunction& function = machine.pci().Add(3, 0, 0, lan1g_sim_test::kVendor, device_id);
    nic.Attach(function);
    const std::uint32_t key = sim::Pci::Key(3, 0, 0);
    machine.pci().ConfigWrite(key, device_id == 0x10F0 ? 0x14 : 0x20, static_cast<std::uint32_t>(kFlashBar), 4);
    machine.pci().ConfigWrite(key, 0x04, 0x0002, 2);
  }
  std::uint32_t Eecd() { return static_cast<std::uint32_t>(nic.registers.Read(l::kEepromControl, 4)); }
  void SetWriteBits(std::uint32_t bits) { nic.registers.Write(l::kEepromControl, (Eecd() & ~0x30u) | bits, 4); }
  // Asks the shadow RAM's flash update and lets it end.
  void Commit() {
    nic.registers.Write(l::kEepromControl, Eecd() | l::kEeFlashUpdate, 4);
    machine.clock.AdvanceTo(machine.clock.Now() + 200 * sim::kMillisecond);
  }

  sim::Machine machine;
  sim::Lan1g nic;
  sim::Lan1gProtectedFlash* flash = nullptr;
};

TEST(Lan1gSorrel, BarBytesProgramOnlyUnderTheWriteBits) {
  SorrelBench bench(0xBF86);
  EXPECT_EQ(bench.machine.memory.Read(kFlashBar, 2), 0x1234u) << "the NVM at the start";
  EXPECT_EQ(bench.machine.memory.Read(kFlashBar + 0x2000, 4), 0xFFFFFFFFu);
  bench.machine.memory.Write(kFlashBar + 0x2000, 0x00, 1);
  EXPECT_EQ(bench.flash->bytes[0x2000], 0xFF);
  EXPECT_EQ(bench.flash->refused_writes, 1u);
  bench.SetWriteBits(0x20);
  bench.machine.memory.Write(kFlashBar + 0x2000, 0x0F, 1);
  bench.machine.memory.Write(kFlashBar + 0x2000, 0xF3, 1);
  EXPECT_EQ(bench.flash->bytes[0x2000], 0x03) << "programming only clears bits";
  bench.machine.memory.Write(kFlashBar + 0x2, 0x0000, 2);
  EXPECT_EQ(bench.nic.flash()[1], 0x0000) << "the NVM words are the part's bytes";
}

TEST(Lan1gSorrel, FlopComesFromTheNvmAndIsSoftwaresAndBit25IsAStrap) {
  SorrelBench bench(0xBF86);
  EXPECT_EQ(bench.nic.registers.Read(l::kFlashState, 4), 0x00012060u);
  bench.nic.registers.Write(l::kFlashState, 0x0004DB00, 4);
  EXPECT_EQ(bench.nic.registers.Read(l::kFlashState, 4), 0x0004DB00u);
  // EEPROM control bit 25: the flash is the NVM's own unless shared.
  EXPECT_NE(bench.Eecd() & l::kEeOwnFlash, 0u);
  bench.flash->shared_with_eeprom = true;
  bench.nic.Apply();
  EXPECT_EQ(bench.Eecd() & l::kEeOwnFlash, 0u);
}

// The commit erases the NVM's sectors when FLOP names the part's sector
// opcode and size; otherwise it only programs, and a byte written 0 stays 0.
TEST(Lan1gSorrel, CommitErasesOnlyWhenFlopFits) {
  struct Case {
    std::uint16_t part;
    std::uint32_t flop;
    bool erases;
  };
  const Case cases[] = {
      {0xBF86, 0x00012060, true},  {0xBF86, 0x0005D7C7, false}, {0x9D86, 0x0005D7C7, true},
      {0x9D86, 0x0004D7C7, false}, {0x2086, 0x0004DB00, true},  {0x2086, 0x0005DB00, false},
      {0x1F86, 0x00010062, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.part << " " << c.flop);
    SorrelBench bench(c.part);
    bench.SetWriteBits(0x20);
    bench.machine.memory.Write(kFlashBar + 0x46, 0x00, 1);
    bench.machine.memory.Write(kFlashBar + 0x1046, 0x00, 1);
    bench.SetWriteBits(0x10);
    bench.nic.registers.Write(l::kFlashState, c.flop, 4);
    bench.nic.registers.Write(l::kEepromWrite, 0xFFFF0000u | 0x23u << 2 | l::kEeWriteStart, 4);
    while ((bench.nic.registers.Read(l::kEepromWrite, 4) & l::kEeWriteDone) == 0) {
    }
    bench.Commit();
    EXPECT_EQ(bench.flash->commits, 1u);
    EXPECT_EQ(bench.flash->erasing_commits, c.erases ? 1u : 0u);
    EXPECT_EQ(bench.flash->bytes[0x46], c.erases ? 0xFF : 0x00);
    EXPECT_EQ(bench.flash->bytes[0x1046], 0x00) << "beyond the NVM";
    EXPECT_EQ(bench.nic.flash()[0x23], c.erases ? 0xFFFF : 0x1200);
  }
}

TEST(Lan1gSorrel, SecondTypesTakeBarFour) {
  SorrelBench bench(0x9D86, 0x1100);
  EXPECT_EQ(bench.machine.memory.Read(kFlashBar, 2), 0x1234u);
}

TEST(Lan1gSorrel, TheDescriptionFitsIt) {
  const std::string plain = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x10F0\n";
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(plain + "nvm = { kind = \"flash\" }\nflash = { kind = \"protected\", part = 0x2086 }\n",
                                    (machine.files.cwd / "m.toml").string()),
            "");
  sim::Lan1g* nic = machine.adapter<sim::Lan1g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->protected_flash(), nullptr);
  EXPECT_EQ(nic->protected_flash()->part.sector_erase, 0xDB);
  EXPECT_EQ(nic->protected_flash()->bytes.size(), sim::kLan1gProtectedFlashBytes);
  EXPECT_EQ(nic->chipset_flash(), nullptr);

  const struct {
    std::string toml;
    const char* error;
  } kCases[] = {
      {plain + "flash = { kind = \"protected\" }\n", "flash.part': is required with `kind`"},
      {plain + "flash = { kind = \"protected\", part = 0x1234 }\n", "is 0x1F86, 0xBF86, 0x9D86 or 0x2086"},
      {plain + "flash = { kind = \"open\" }\n", "adapter[0].flash.kind"},
      {plain + "flash = { part = 0x2086 }\n", "flash.kind': is required with `part` or `size`"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine refused;
    const std::string error = refused.LoadDescription(c.toml, (refused.files.cwd / "t.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(refused.adapters().empty());
  }
}

}  // namespace
