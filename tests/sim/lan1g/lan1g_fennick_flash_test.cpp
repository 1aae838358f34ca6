// The fennick model's external flash: the FLSW engine and the bit-banged
// lines over one memory, the identification and presence registers, the
// firmware-update authenticator, and the description key.
#include "sim/devices/lan1g/lan1g_fennick_flash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace {

constexpr std::uint16_t kFennick = 0x11E0;
constexpr std::uint32_t kLines = 0x1201C;
constexpr std::uint32_t kFlashControl = 0x12048;
constexpr std::uint32_t kFlashData = 0x1204C;
constexpr std::uint32_t kCount = 0x12050;
constexpr std::uint32_t kFlashUpdate = 0x12108;

struct Fixture {
  sim::Machine machine;
  sim::Lan1g nic{machine.clock, sim::Lan1gPersonality::kFennick, kFennick};
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic.registers.Write(offset, value, 4); }
  // One byte out on the lines, most significant bit first; the byte the part answered.
  std::uint8_t Shift(std::uint8_t out) {
    std::uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
      const std::uint32_t data = (out >> bit) & 1 ? 0x4 : 0;
      Write(kLines, data);         // select low, clock low
      Write(kLines, data | 0x1);   // clock rises: the part samples
      in = static_cast<std::uint8_t>(in << 1 | ((Read(kLines) & 0x8) != 0));
      Write(kLines, data);
    }
    return in;
  }
  void Deselect() { Write(kLines, 0x2); }
};

TEST(Lan1gFennickFlash, RegistersDescribeThePart) {
  Fixture f;
  EXPECT_EQ(f.Read(0x12068), 0xFFFFFFFFu) << "no flash";
  EXPECT_EQ(f.Read(0x5BFC), 0u);
  f.nic.UseFennickFlash({.size = 0x200000, .protect = true, .jedec_id = {0xBF, 0x25, 0x41}});
  EXPECT_EQ(f.Read(0x12068), 0x4125BF01u);
  EXPECT_EQ(f.Read(0x5BFC) & 0x100, 0x100u);
  EXPECT_EQ(f.Read(0x1C) & 0xE0040, 5u << 17 | 0x40) << "2 MB = 64 KB << 5, protected";
  EXPECT_EQ(f.Read(0x12044) & 0x80000, 0x80000u);
}

// FLA bits 19:17 give the largest n up to 7 with 64 KB << n within the part,
// and follow the setup when it changes.
TEST(Lan1gFennickFlash, SizeFieldRoundsDownAndStopsAtSeven) {
  Fixture f;
  sim::Lan1gFennickFlash& flash = f.nic.UseFennickFlash({.size = 0x10000});
  const struct {
    std::uint32_t size;
    std::uint32_t field;
  } cases[] = {{0x8000, 0}, {0x10000, 0}, {0x1FFFF, 0}, {0x20000, 1}, {0x180000, 4}, {0x800000, 7}, {0x4000000, 7}};
  for (const auto& c : cases) {
    flash.setup.size = c.size;
    EXPECT_EQ((f.Read(0x1C) >> 17) & 0x7, c.field) << std::hex << c.size;
  }
}

TEST(Lan1gFennickFlash, EngineAndLinesShareTheMemory) {
  Fixture f;
  sim::Lan1gFennickFlash& flash = f.nic.UseFennickFlash({.size = 0x10000});
  // A dword written through the engine...
  f.Write(kCount, 4);
  f.Write(kFlashControl, 1u << 24 | 0x100);
  EXPECT_NE(f.Read(kFlashControl) & (1u << 28), 0u);
  f.Write(kFlashData, 0x44332211);
  EXPECT_EQ(flash.engine.memory()[0x100], 0x11);
  // ...reads back on the lines (03h with a 24-bit address).
  f.Deselect();
  f.Shift(0x03);
  f.Shift(0x00);
  f.Shift(0x01);
  f.Shift(0x01);
  EXPECT_EQ(f.Shift(0), 0x22);
  f.Deselect();
  // A chip erase on the lines reaches the engine's memory.
  f.Shift(0x06);
  f.Deselect();
  f.Shift(0xC7);
  f.Deselect();
  EXPECT_EQ(flash.engine.memory()[0x101], 0xFF);
  // The device erase of the engine.
  flash.engine.memory()[7] = 0;
  f.Write(kFlashControl, 3u << 24);
  EXPECT_EQ(flash.engine.memory()[7], 0xFF);
  EXPECT_EQ(flash.engine.device_erases, 1u);
}

TEST(Lan1gFennickFlash, AFlashInAnEarlierOnesMemoryStartsBlank) {
  Fixture f;
  sim::Lan1gFennickFlash& first = f.nic.UseFennickFlash({.size = 0x20000});
  first.engine.memory()[0x1FFFF] = 0;
  first.part.memory()[5] = 0;
  sim::Lan1gFennickFlashStorage storage = first.TakeStorage();
  const std::uint8_t* held = storage.engine.data();
  sim::Lan1gFennickFlash& next = f.nic.UseFennickFlash({.size = 0x10000}, std::move(storage));
  EXPECT_EQ(next.engine.memory().data(), held) << "the memory is held again, not made anew";
  EXPECT_EQ(next.engine.memory(), std::vector<std::uint8_t>(0x10000, 0xFF));
  EXPECT_EQ(next.part.memory(), std::vector<std::uint8_t>(0x10000, 0xFF));
  // Read back on the lines: the part answers the blank memory of its own size.
  f.Deselect();
  for (const std::uint8_t byte : {0x03, 0x00, 0xFF, 0xFF}) f.Shift(byte);
  EXPECT_EQ(f.Shift(0), 0xFF);
  f.Deselect();
}

TEST(Lan1gFennickFlash, StorageMarkedBlankIsTakenAsItIs) {
  Fixture f;
  sim::Lan1gFennickFlashStorage storage{std::vector<std::uint8_t>(0x10000, 0xFF),
                                        std::vector<std::uint8_t>(0x10000, 0xFF), true};
  storage.engine[3] = 0x5A;  // the holder's word is taken: nothing is erased again
  sim::Lan1gFennickFlash& same = f.nic.UseFennickFlash({.size = 0x10000}, std::move(storage));
  EXPECT_EQ(same.engine.memory()[3], 0x5A);
  EXPECT_EQ(same.part.memory().size(), 0x10000u);
  // Marked blank but smaller than the flash: erased to the flash's size.
  sim::Lan1gFennickFlashStorage smaller = same.TakeStorage();
  EXPECT_FALSE(smaller.blank) << "a flash gone vouches for nothing";
  smaller.blank = true;
  sim::Lan1gFennickFlash& larger = f.nic.UseFennickFlash({.size = 0x20000}, std::move(smaller));
  EXPECT_EQ(larger.engine.memory(), std::vector<std::uint8_t>(0x20000, 0xFF));
  EXPECT_EQ(larger.part.memory(), std::vector<std::uint8_t>(0x20000, 0xFF));
}

TEST(Lan1gFennickFlash, AuthenticatorAnswersATrigger) {
  struct Case {
    bool reject;
    bool never;
    std::uint32_t verdict;  // bits 29-30 two seconds later
  };
  const Case cases[] = {{false, false, 1u << 29}, {true, false, 3u << 29}, {false, true, 0}};
  for (const Case& c : cases) {
    Fixture f;
    std::vector<std::uint16_t> shadow(2048, 0x1111);
    shadow[0x40] = 0x8020;  // the free area holds the new firmware
    f.nic.UseFlash(shadow);
    sim::Lan1gFennickFlash& flash = f.nic.UseFennickFlash({});
    flash.reject_image = c.reject;
    if (c.never) flash.authenticate_ms.reset();
    EXPECT_EQ(f.Read(kFlashUpdate) & (1u << 29), 1u << 29) << "the last update succeeded";
    flash.previous_update_failed = true;
    EXPECT_EQ(f.Read(kFlashUpdate) & (1u << 29), 0u);
    f.Write(kFlashUpdate, 1u << 31);
    EXPECT_EQ(f.Read(kFlashUpdate) & (3u << 29), 0u);
    f.machine.clock.AdvanceTo(f.machine.clock.Now() + 2 * sim::kSecond);
    EXPECT_EQ(f.Read(kFlashUpdate) & (3u << 29), c.verdict);
    // An accepted image becomes the firmware.
    EXPECT_EQ(f.nic.NvmWord(0x10), c.verdict == (1u << 29) ? 0x8020 : 0x1111);
  }
}

TEST(Lan1gFennickFlash, TheDescriptionFitsIt) {
  sim::Machine machine;
  std::ofstream(machine.files.cwd / "flash.bin", std::ios::binary).write("\x12\x34", 2);
  const std::string plain =
      "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x11E0\nnvm = { kind = \"flash\" }\n";
  ASSERT_EQ(machine.LoadDescription(plain + "flash = { kind = \"flsw\", size = 0x200000, part = 0xC22016, "
                                            "protected = true, image = \"flash.bin\" }\n",
                                    (machine.files.cwd / "m.toml").string()),
            "");
  sim::Lan1g* nic = machine.adapter<sim::Lan1g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->fennick_flash(), nullptr);
  sim::Lan1gFennickFlash& flash = *nic->fennick_flash();
  EXPECT_EQ(flash.engine.size(), 0x200000u);
  EXPECT_TRUE(flash.setup.protect);
  EXPECT_EQ(flash.setup.jedec_id[0], 0xC2);
  EXPECT_EQ(flash.setup.jedec_id[2], 0x16);
  EXPECT_EQ(flash.engine.memory()[1], 0x34);
  EXPECT_EQ(flash.engine.memory()[2], 0xFF);

  const struct {
    std::string toml;
    const char* error;
  } kCases[] = {
      {plain + "flash = { kind = \"flsw\", size = 0x30000 }\n", "is a power of two"},
      {plain + "flash = { kind = \"nor\" }\n", "adapter[0].flash.kind"},
      {plain + "flash = { protected = true }\n", "only an FLSW flash has it"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine refused;
    const std::string error = refused.LoadDescription(c.toml, (refused.files.cwd / "t.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
