// The 10-gigabit model's flash part: its bytes in the flash window (which
// programs only while EEPROM control enables flash writes), its size in the
// presence registers and FLA, FLA's grant and erase, orvik's FLSW-only
// flash, and the `flash` key.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/lan10g_entry.h"

namespace {

using sim::Lan10g;

constexpr std::uint16_t kDorran = 0x5107;
constexpr std::uint16_t kVelnik = 0x5208;
constexpr std::uint16_t kTessal = 0x5400;
constexpr std::uint16_t kOrvik = 0x5600;

std::uint32_t Bar0(sim::Machine& machine) {
  return machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x10, 4) & ~0xFu;
}

// A machine with one function and a small image file "f.bin" (bytes 0..15).
struct FlashImageBench {
  explicit FlashImageBench(std::uint16_t device_id, const std::string& keys) {
    std::string image;
    for (int i = 0; i < 16; ++i) image += static_cast<char>(i);
    std::ofstream(machine.files.cwd / "f.bin", std::ios::binary) << image;
    error = machine.LoadDescription(lan10g_sim_test::Adapter(device_id, keys), (machine.files.cwd / "m.toml").string());
    nic = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
  }
  sim::Machine machine;
  std::string error;
  Lan10g* nic = nullptr;
};

TEST(Lan10gFlashPart, TheWindowShowsThePartAndProgramsOnlyWhileWritesAreOn) {
  const struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t window_at;
    std::uint32_t present_register;
    std::uint32_t present;  // code 1 (128 KB) and the bit that keeps it whole
  } kCases[] = {
      {"velnik", kVelnik, 0x20000, sim::lan10g::kFlashPresent, 1u << 8 | 0x2000},
      {"tessal", kTessal, 0x20000, sim::lan10g::kFlashPresent, 1u << 8 | 0x2000},
      {"orvik", kOrvik, 0x40000, sim::lan10g::kFlashPresentOrvik, 1u << 6 | 0x4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FlashImageBench b(c.device_id, "flash = {kind = \"spi\", part = 0xEF30, size = 0x20000, image = \"f.bin\"}\n");
    ASSERT_EQ(b.error, "");
    ASSERT_NE(b.nic->spi_flash(), nullptr);
    EXPECT_EQ(b.nic->spi_flash()->row().jedec_id, (std::array<std::uint8_t, 3>{0xEF, 0x30, 17}));
    const std::uint32_t window = Bar0(b.machine) + c.window_at;
    EXPECT_EQ(b.machine.memory.Read(window + 4, 4), 0x07060504u) << "the image";
    EXPECT_EQ(b.machine.memory.Read(window + 0x1FFFC, 4), 0xFFFFFFFFu) << "erased past it";
    EXPECT_EQ(b.nic->registers.Read(c.present_register, 4), c.present);
    EXPECT_EQ(b.nic->registers.Read(sim::lan10g::kFlashAccess, 4) & (0x7u << 17 | 0x7u << 12), 1u << 17);
    // Bits 5:4 = 01: writes change nothing; 10: they program (clear bits only).
    b.nic->registers.Write(sim::lan10g::kEepromControl, 0x10, 4);
    b.machine.memory.Write(window + 0x100, 0x0F0F0F0F, 4);
    EXPECT_EQ(b.machine.memory.Read(window + 0x100, 4), 0xFFFFFFFFu);
    b.nic->registers.Write(sim::lan10g::kEepromControl, 0x20, 4);
    b.machine.memory.Write(window + 0x100, 0x0F0F0F0F, 4);
    b.machine.memory.Write(window + 0x100, 0xF0FF00FF, 4);
    EXPECT_EQ(b.machine.memory.Read(window + 0x100, 4), 0x000F000Fu);
    EXPECT_EQ(b.nic->spi_flash()->memory()[0x100], 0x0F);
    // FLA: the request granted, the whole part erased by bit 31.
    b.nic->registers.Write(sim::lan10g::kFlashAccess, 0x12, 4);
    EXPECT_NE(b.nic->registers.Read(sim::lan10g::kFlashAccess, 4) & 0x20, 0u);
    b.nic->registers.Write(sim::lan10g::kFlashAccess, 0x80000002, 4);
    EXPECT_NE(b.nic->registers.Read(sim::lan10g::kFlashAccess, 4) & 0x40000000, 0u);
    EXPECT_EQ(b.machine.memory.Read(window + 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(b.nic->fla_erases(), 1u);
    // FLOP keeps what software writes.
    b.nic->registers.Write(sim::lan10g::kFlashOpcodes, 0xC720, 4);
    EXPECT_EQ(b.nic->registers.Read(sim::lan10g::kFlashOpcodes, 4), 0xC720u);
  }
}

TEST(Lan10gFlashPart, OrviksNvmTypeZeroFlashIsFlswsAlone) {
  FlashImageBench b(kOrvik,
                    "nvm = {kind = \"flash\", words = 128}\n"
                    "flash = {kind = \"spi\", part = 0xEF30, size = 0x400000, image = \"f.bin\", nvm_type = 0}\n");
  ASSERT_EQ(b.error, "");
  EXPECT_EQ(b.nic->spi_flash(), nullptr);
  ASSERT_NE(b.nic->flsw(), nullptr);
  EXPECT_EQ(b.nic->flsw()->size(), 0x400000u);
  EXPECT_EQ(b.nic->flsw()->memory()[5], 5);
  EXPECT_EQ(b.nic->bar0_bytes(), b.nic->window_bytes()) << "no window";
  EXPECT_EQ(b.nic->registers.Read(sim::lan10g::kFlashAccess, 4) & (0x40u | 0x7u << 17), 0x40u | 6u << 17);
  EXPECT_EQ(b.nic->registers.Read(sim::lan10g::kFlashPresentOrvik, 4), 6u << 6 | 0x4);
  // A write in the shadow RAM's bytes reaches the shadow RAM as written,
  // though the flash's bytes there only clear (word 2 of f.bin: 0x0504).
  b.nic->registers.Write(sim::lan10g::kFlswCount, 2, 4);
  b.nic->registers.Write(sim::lan10g::kFlswControl, 1u << 24 | 4, 4);
  b.nic->registers.Write(sim::lan10g::kFlswData, 0x1A2B, 4);
  EXPECT_EQ(b.nic->NvmWord(2), 0x1A2B);
  EXPECT_EQ(b.nic->flsw()->memory()[4], 0x2B & 0x04);
  // A write past the shadow RAM's bytes programs the flash only.
  b.nic->registers.Write(sim::lan10g::kFlswCount, 4, 4);
  b.nic->registers.Write(sim::lan10g::kFlswControl, 1u << 24 | 0x300000, 4);
  b.nic->registers.Write(sim::lan10g::kFlswData, 0x12345678, 4);
  EXPECT_EQ(b.nic->flsw()->memory()[0x300000], 0x78);
  EXPECT_EQ(b.nic->flash_updates, 0u);
}

// An orvik whose shadow RAM points module 9 (word 0x3A) at 0x10000 and the
// free area (word 0x40, 0x41 = 1 × 4 KB) at 0x20000, where 0xAB bytes wait.
TEST(Lan10gFlashPart, OrviksFirmwareUpdateCopiesTheFreeAreaWhenAccepted) {
  const struct Case {
    const char* name;
    std::optional<std::uint64_t> authenticate_ms;
    bool reject;
    std::uint32_t code;
    std::uint32_t verdict;  // bits 29-30 after 10 ms
    std::uint8_t module_byte;
  } kCases[] = {
      {"accepted", 10, false, 1, sim::lan10g::kUpdateDone, 0xAB},
      {"marked bad", 10, true, 1, sim::lan10g::kUpdateDone | sim::lan10g::kUpdateFailed, 0xFF},
      {"never answered: the trigger stays", std::nullopt, false, 1, sim::lan10g::kUpdateTrigger, 0xFF},
      {"a code of no module", 10, false, 2, sim::lan10g::kUpdateDone, 0xFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint16_t> words(128, 0xFFFF);
    words[0x3A] = 0x8010;
    words[0x40] = 0x8020;
    words[0x41] = 1;
    sim::Machine machine;
    Lan10g nic(machine.clock, sim::Lan10gPersonality::kOrvik);
    nic.UseFlash(words);
    sim::FlswEngine& flash = nic.UseFlswFlash(0x40000);
    std::fill_n(flash.memory().begin() + 0x20000, 0x1000, 0xAB);
    nic.firmware_update.authenticate_ms = c.authenticate_ms;
    nic.firmware_update.reject_image = c.reject;
    EXPECT_EQ(
        nic.registers.Read(sim::lan10g::kFirmwareUpdate, 4) & (sim::lan10g::kUpdateDone | sim::lan10g::kUpdateFailed),
        sim::lan10g::kUpdateDone)
        << "the last update succeeded";
    nic.registers.Write(sim::lan10g::kFirmwareUpdate, sim::lan10g::kUpdateTrigger | c.code, 4);
    EXPECT_EQ(
        nic.registers.Read(sim::lan10g::kFirmwareUpdate, 4) & (sim::lan10g::kUpdateDone | sim::lan10g::kUpdateFailed),
        0u);
    machine.clock.AdvanceTo(machine.clock.Now() + 10 * sim::kMillisecond);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kFirmwareUpdate, 4) &
                  (sim::lan10g::kUpdateDone | sim::lan10g::kUpdateFailed | sim::lan10g::kUpdateTrigger),
              c.verdict);
    EXPECT_EQ(flash.memory()[0x10000], c.module_byte);
    EXPECT_EQ(flash.memory()[0x10FFF], c.module_byte);
    EXPECT_EQ(flash.memory()[0x11000], 0xFF) << "nothing past the free area's size";
  }
  sim::Machine machine;
  Lan10g nic(machine.clock, sim::Lan10gPersonality::kOrvik);
  nic.firmware_update.previous_update_failed = true;
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kFirmwareUpdate, 4) & sim::lan10g::kUpdateDone, 0u);
  nic.registers.Write(sim::lan10g::kPhyFirmwareControl, 0x40, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kPhyFirmwareControl, 4), 0x40u);
}

TEST(Lan10gKind, FlashKey) {
  const struct Case {
    std::uint16_t device_id;
    const char* keys;
    const char* error;
  } kCases[] = {
      {kDorran, "flash = {kind = \"spi\", part = 0xEF30}\n", "a dorran's flash is the bare `flash_window`"},
      {kTessal, "flash_window = 0x1000\nflash = {kind = \"spi\", part = 0xEF30}\n", "replaces `flash_window`"},
      {kTessal, "flash = {kind = \"spi\", part = 0xEF30, nvm_type = 1}\n", "'adapter[0].flash.nvm_type': is an orvik's"},
      {kOrvik, "flash = {kind = \"spi\", part = 0xEF30, nvm_type = 0}\n", "0 needs a flash NVM"},
      {kOrvik, "flash = {kind = \"spi\", part = 0xEF30, nvm_type = 2}\n", "adapter[0].flash.nvm_type"},
      {kTessal, "flash = {part = 0xEF30}\n", "'adapter[0].flash.kind': is required"},
      {kTessal, "flash = {kind = \"parallel\", part = 0xEF30}\n", "adapter[0].flash.kind"},
      {kTessal, "flash = {kind = \"spi\"}\n", "'adapter[0].flash.part': is required"},
      {kTessal, "flash = {kind = \"spi\", part = 0x1EF30}\n", "adapter[0].flash.part"},
      {kTessal, "flash = {kind = \"spi\", part = 0xEF30, size = 0x30000}\n", "is a power of two"},
      {kTessal, "flash = {kind = \"spi\", part = 0xEF30, size = 0x1000000}\n", "adapter[0].flash.size"},
      {kTessal, "flash = {kind = \"spi\", part = 0xEF30, image = \"none.bin\"}\n", "adapter[0].flash.image"},
      {kTessal, "flash = {kind = \"spi\", part = 0xEF30, size = 0x10000, image = \"big.bin\"}\n",
       "adapter[0].flash.image"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    sim::Machine machine;
    std::ofstream(machine.files.cwd / "big.bin", std::ios::binary) << std::string(0x10001, '\0');
    const std::string error =
        machine.LoadDescription(lan10g_sim_test::Adapter(c.device_id, c.keys), (machine.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
