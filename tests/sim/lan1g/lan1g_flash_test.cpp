// The flash part beside the gigabit model: FLA's grant and erase, the
// window that programs only while EEPROM control enables writes, the
// register-window placement and the description keys.
#include "sim/devices/lan1g/lan1g_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/lan1g_device.h"

namespace {

sim::Lan1g* Load(sim::Machine& machine, const std::string& text) {
  EXPECT_EQ(machine.LoadDescription(text, (machine.files.cwd / "m.toml").string()), "");
  return machine.adapter<sim::Lan1g>(sim::Pci::Key(3, 0, 0));
}

TEST(Lan1gFlashPart, FlaGrantsTheLinesAndErasesTheWholePart) {
  sim::Machine machine;
  sim::Lan1g* nic =
      Load(machine, lan1g_sim_test::kAdapterEntry + "device_id = 0x10D0\nflash = { kind = \"spi\", part = 0xEF30 }\n");
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->spi_flash(), nullptr);
  sim::RegisterFile& registers = nic->registers;
  registers.Write(sim::lan1g_flash::kFla, sim::lan1g_flash::kFlaRequest, 4);
  EXPECT_NE(registers.Read(sim::lan1g_flash::kFla, 4) & sim::lan1g_flash::kFlaGrant, 0u);
  registers.Write(sim::lan1g_flash::kFla, 0, 4);
  EXPECT_EQ(registers.Read(sim::lan1g_flash::kFla, 4) & sim::lan1g_flash::kFlaGrant, 0u);
  nic->flash_switches.grant_after_reads.reset();
  registers.Write(sim::lan1g_flash::kFla, sim::lan1g_flash::kFlaRequest, 4);
  EXPECT_EQ(registers.Read(sim::lan1g_flash::kFla, 4) & sim::lan1g_flash::kFlaGrant, 0u) << "never granted";

  std::fill(nic->spi_flash()->memory().begin(), nic->spi_flash()->memory().end(), 0x00);
  registers.Write(sim::lan1g_flash::kFla, sim::lan1g_flash::kFlaErase, 4);
  EXPECT_NE(registers.Read(sim::lan1g_flash::kFla, 4) & sim::lan1g_flash::kFlaBusy, 0u);
  EXPECT_TRUE(std::all_of(nic->spi_flash()->memory().begin(), nic->spi_flash()->memory().end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
  machine.clock.AdvanceTo(machine.clock.Now() + 100 * sim::kMillisecond);
  EXPECT_EQ(registers.Read(sim::lan1g_flash::kFla, 4) & sim::lan1g_flash::kFlaBusy, 0u);
  nic->flash_switches.erase_never = true;
  registers.Write(sim::lan1g_flash::kFla, sim::lan1g_flash::kFlaErase, 4);
  machine.clock.AdvanceTo(machine.clock.Now() + 1000 * sim::kSecond);
  EXPECT_NE(registers.Read(sim::lan1g_flash::kFla, 4) & sim::lan1g_flash::kFlaBusy, 0u) << "busy for ever";
  EXPECT_EQ(nic->fla_erases(), 2u);
}

TEST(Lan1gFlashPart, WindowWritesProgramOnlyWhileEnabled) {
  sim::Machine machine;
  sim::Lan1g* nic = Load(machine, lan1g_sim_test::kAdapterEntry +
                                      "device_id = 0x10D0\nflash = { kind = \"spi\", part = 0xEF30, size = 0x8000 }\n");
  ASSERT_NE(nic, nullptr);
  const std::uint64_t bar = machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x14, 4) & ~0xFull;
  nic->registers.Set(sim::lan1g::kEepromControl, 0x10);
  machine.memory.Write(bar + 0x10, 0x12, 1);
  EXPECT_EQ(nic->spi_flash()->memory()[0x10], 0xFF);
  nic->registers.Set(sim::lan1g::kEepromControl, 0x20);
  machine.memory.Write(bar + 0x10, 0x12, 1);
  EXPECT_EQ(nic->spi_flash()->memory()[0x10], 0x12);
  EXPECT_EQ(machine.memory.Read(bar + 0x10, 2), 0xFF12u);
}

// From MAC type 27 the flash sits in the register window at 0x20000.
TEST(Lan1gFlashPart, LaterTypesShowItInTheRegisterWindow) {
  sim::Machine machine;
  sim::Lan1g* nic = Load(
      machine, lan1g_sim_test::kAdapterEntry + "device_id = 0x11B0\nflash = { kind = \"parallel\", part = 0xBFB4 }\n");
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->parallel_flash(), nullptr);
  nic->parallel_flash()->memory()[4] = 0x5A;
  const std::uint64_t window = machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x10, 4) & ~0xFull;
  EXPECT_EQ(machine.memory.Read(window + 0x20004, 1), 0x5Au);
  EXPECT_EQ(nic->registers.Read(sim::lan1g_flash::kTrevantPresence, 4), sim::lan1g_flash::kPresenceBit);
}

TEST(Lan1gFlashPart, DescriptionKeysAreChecked) {
  const struct {
    std::string flash;
    const char* error;
  } kCases[] = {
      {"{ kind = \"spi\" }", "adapter[0].flash.part"},
      {"{ part = 0xEF30 }", "adapter[0].flash.kind"},
      {"{ kind = \"spi\", part = 0xEF30, base_sector = 1 }", "adapter[0].flash.base_sector"},
      {"{ kind = \"spi\", part = 0xEF30, size = 0x3000 }", "is a power of two"},
      {"{ kind = \"nor\", part = 1 }", "adapter[0].flash.kind"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flash);
    sim::Machine refused;
    const std::string error =
        refused.LoadDescription(lan1g_sim_test::kAdapterEntry + "device_id = 0x10D0\nflash = " + c.flash + "\n",
                                (refused.files.cwd / "t.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(refused.adapters().empty());
  }
}

}  // namespace
