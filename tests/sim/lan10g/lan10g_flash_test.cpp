// The 10-gigabit model's flash part: its bytes in the flash window (which
// programs only while EEPROM control enables flash writes), its size in the
// presence registers and FLA, FLA's grant and erase, orvik's FLSW-only
// flash, and the `flash` key.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"

namespace {

using namespace sim::lan10g;
using sim::Lan10g;

constexpr std::uint16_t kDorran = 0x5107;
constexpr std::uint16_t kVelnik = 0x5208;
constexpr std::uint16_t kTessal = 0x5400;
constexpr std::uint16_t kOrvik = 0x5600;

std::string Adapter(std::uint16_t device_id, const std::string& keys) {
  return "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = " +
         std::to_string(device_id) + "\n" + keys;
}

std::uint32_t Bar0(sim::Machine& machine) {
  return machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x10, 4) & ~0xFu;
}

// A machine with one function and a small image file "f.bin" (bytes 0..15).
struct Bench {
  explicit Bench(std::uint16_t device_id, const std::string& keys) {
    std::string image;
    for (int i = 0; i < 16; ++i) image += static_cast<char>(i);
    std::ofstream(machine.files.cwd / "f.bin", std::ios::binary) << image;
    error = machine.LoadDescription(Adapter(device_id, keys), (machine.files.cwd / "m.toml").string());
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
      {"velnik", kVelnik, 0x20000, kFlashPresent, 1u << 8 | 0x2000},
      {"tessal", kTessal, 0x20000, kFlashPresent, 1u << 8 | 0x2000},
      {"orvik", kOrvik, 0x40000, kFlashPresentOrvik, 1u << 6 | 0x4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bench b(c.device_id, "flash = {kind = \"spi\", part = 0xEF30, size = 0x20000, image = \"f.bin\"}\n");
    ASSERT_EQ(b.error, "");
    ASSERT_NE(b.nic->spi_flash(), nullptr);
    EXPECT_EQ(b.nic->spi_flash()->row().jedec_id, (std::array<std::uint8_t, 3>{0xEF, 0x30, 17}));
    const std::uint32_t window = Bar0(b.machine) + c.window_at;
    EXPECT_EQ(b.machine.memory.Read(window + 4, 4), 0x07060504u) << "the image";
    EXPECT_EQ(b.machine.memory.Read(window + 0x1FFFC, 4), 0xFFFFFFFFu) << "erased past it";
    EXPECT_EQ(b.nic->registers.Read(c.present_register, 4), c.present);
    EXPECT_EQ(b.nic->registers.Read(kFlashAccess, 4) & (0x7u << 17 | 0x7u << 12), 1u << 17);
    // Bits 5:4 = 01: writes change nothing; 10: they program (clear bits only).
    b.nic->registers.Write(kEepromControl, 0x10, 4);
    b.machine.memory.Write(window + 0x100, 0x0F0F0F0F, 4);
    EXPECT_EQ(b.machine.memory.Read(window + 0x100, 4), 0xFFFFFFFFu);
    b.nic->registers.Write(kEepromControl, 0x20, 4);
    b.machine.memory.Write(window + 0x100, 0x0F0F0F0F, 4);
    b.machine.memory.Write(window + 0x100, 0xF0FF00FF, 4);
    EXPECT_EQ(b.machine.memory.Read(window + 0x100, 4), 0x000F000Fu);
    EXPECT_EQ(b.nic->spi_flash()->memory()[0x100], 0x0F);
    // FLA: the request granted, the whole part erased by bit 31.
    b.nic->registers.Write(kFlashAccess, 0x12, 4);
    EXPECT_NE(b.nic->registers.Read(kFlashAccess, 4) & 0x20, 0u);
    b.nic->registers.Write(kFlashAccess, 0x80000002, 4);
    EXPECT_NE(b.nic->registers.Read(kFlashAccess, 4) & 0x40000000, 0u);
    EXPECT_EQ(b.machine.memory.Read(window + 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(b.nic->fla_erases(), 1u);
    // FLOP keeps what software writes.
    b.nic->registers.Write(kFlashOpcodes, 0xC720, 4);
    EXPECT_EQ(b.nic->registers.Read(kFlashOpcodes, 4), 0xC720u);
  }
}

TEST(Lan10gFlashPart, OrviksNvmTypeZeroFlashIsFlswsAlone) {
  Bench b(kOrvik,
          "nvm = {kind = \"flash\", words = 128}\n"
          "flash = {kind = \"spi\", part = 0xEF30, size = 0x400000, image = \"f.bin\", nvm_type = 0}\n");
  ASSERT_EQ(b.error, "");
  EXPECT_EQ(b.nic->spi_flash(), nullptr);
  ASSERT_NE(b.nic->flsw(), nullptr);
  EXPECT_EQ(b.nic->flsw()->size(), 0x400000u);
  EXPECT_EQ(b.nic->flsw()->memory()[5], 5);
  EXPECT_EQ(b.nic->bar0_bytes(), b.nic->window_bytes()) << "no window";
  EXPECT_EQ(b.nic->registers.Read(kFlashAccess, 4) & (0x40u | 0x7u << 17), 0x40u | 6u << 17);
  EXPECT_EQ(b.nic->registers.Read(kFlashPresentOrvik, 4), 6u << 6 | 0x4);
  // A write past the shadow RAM's bytes programs the flash only.
  b.nic->registers.Write(kFlswCount, 4, 4);
  b.nic->registers.Write(kFlswControl, 1u << 24 | 0x300000, 4);
  b.nic->registers.Write(kFlswData, 0x12345678, 4);
  EXPECT_EQ(b.nic->flsw()->memory()[0x300000], 0x78);
  EXPECT_EQ(b.nic->flash_updates, 0u);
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
    const std::string error = machine.LoadDescription(Adapter(c.device_id, c.keys), (machine.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
