// The `eeprom` table that the kinds with a Microwire part of their own read
// alike (the 100-megabit kind's of 64 or 256 words, the early 10-gigabit
// kind's of 64): its image file, its size, its busy keys, and the part made
// from what it read.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/fe100/fe100.h"
#include "sim/devices/xge10/xge10.h"
#include "sim/machine.h"

namespace {

const std::string kFe100 = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"fe100\"\ndevice_id = 0x0D00\n";
const std::string kXge10 = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"xge10\"\ndevice_id = 0x1A10\n";

// Drives the part's lines as a controller's register bits would: bits in
// on rising clock edges, most significant first.
void Shift(sim::MicrowireEeprom& part, std::uint32_t value, int bits) {
  for (int bit = bits - 1; bit >= 0; --bit) {
    const bool level = ((value >> bit) & 1) != 0;
    part.SetLines(true, false, level);
    part.SetLines(true, true, level);
  }
}
void Deselect(sim::MicrowireEeprom& part) { part.SetLines(false, false, false); }

std::uint16_t ReadWord(sim::MicrowireEeprom& part, int address_bits, std::uint32_t word) {
  Shift(part, 0b110, 3);
  Shift(part, word, address_bits);
  std::uint16_t value = 0;
  for (int i = 0; i < 16; ++i) {
    part.SetLines(true, false, false);
    part.SetLines(true, true, false);
    value = static_cast<std::uint16_t>(value << 1 | (part.DataOut() ? 1 : 0));
  }
  Deselect(part);
  return value;
}

// Data-out polls until a write of `word` is done (at most 100).
int PollsToWrite(sim::MicrowireEeprom& part, int address_bits, std::uint32_t word) {
  Shift(part, 0b10011, 5);
  Shift(part, 0, address_bits - 2);
  Deselect(part);
  Shift(part, 0b101, 3);
  Shift(part, word, address_bits);
  Shift(part, 0x1234, 16);
  Deselect(part);
  part.SetLines(true, false, false);
  int polls = 0;
  while (!part.DataOut() && polls < 100) ++polls;
  Deselect(part);
  return polls;
}

// A machine with the test's two image files, loading `entry` with `eeprom = table`: its error.
std::string Load(sim::Machine& machine, const std::string& entry, const std::string& table) {
  std::ofstream(machine.files.cwd / "three.bin", std::ios::binary) << std::string("\x34\x12\x78\x56\xBC\x9A", 6);
  std::ofstream(machine.files.cwd / "odd.bin", std::ios::binary) << std::string("\x01\x02\x03", 3);
  std::ofstream(machine.files.cwd / "long.bin", std::ios::binary) << std::string(130, '\x11');  // 65 words
  return machine.LoadDescription(entry + "eeprom = " + table + "\n", (machine.files.cwd / "m.toml").string());
}

sim::MicrowireEeprom* Part(sim::Machine& machine) {
  if (auto* nic = machine.adapter<sim::Fe100>(sim::Pci::Key(3, 0, 0))) return &nic->eeprom();
  if (auto* nic = machine.adapter<sim::Xge10>(sim::Pci::Key(3, 0, 0))) return &nic->eeprom();
  return nullptr;
}

TEST(MicrowireEepromKeys, ImageSizeAndBusyKeysMakeThePart) {
  struct Case {
    const std::string& entry;
    const char* table;
    std::uint32_t words;
    int address_bits;
    int polls;  // 100: never done
  };
  const Case cases[] = {
      {kXge10, R"({image = "three.bin", busy_polls = 7})", 64, 6, 7},
      {kFe100, R"({image = "three.bin", words = 256, busy_forever = true})", 256, 8, 100},
      {kFe100, R"({image = "three.bin"})", 64, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    sim::Machine machine;
    ASSERT_EQ(Load(machine, c.entry, c.table), "");
    sim::MicrowireEeprom* part = Part(machine);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->WordCount(), c.words);
    EXPECT_EQ(part->words()[0], 0x1234);
    EXPECT_EQ(part->words()[2], 0x9ABC);
    EXPECT_EQ(part->words()[3], 0xFFFF) << "past the image: erased";
    EXPECT_EQ(ReadWord(*part, c.address_bits, 2), 0x9ABC) << "addressed by its size's bits";
    EXPECT_EQ(PollsToWrite(*part, c.address_bits, c.words - 1), c.polls);
  }
}

TEST(MicrowireEepromKeys, BadTablesAreRefused) {
  struct Case {
    const std::string& entry;
    const char* table;
    const char* error;  // "": loads
  };
  const Case cases[] = {
      {kXge10, "{words = 64}", "eeprom.words': unknown key"},
      {kFe100, "{words = 128}", "eeprom.words': is 64 or 256"},
      {kFe100, "{words = 512}", "eeprom.words'"},
      {kXge10, "{busy_polls = 1000001}", "eeprom.busy_polls'"},
      {kFe100, "{busy_forever = 1}", "eeprom.busy_forever'"},
      {kXge10, R"({image = "odd.bin"})", "half a word"},
      {kXge10, R"({image = "long.bin"})", "eeprom.image'"},
      {kFe100, R"({image = "missing.bin"})", "eeprom.image'"},
      {kXge10, "{size = 64}", "eeprom.size': unknown key"},
      {kFe100, R"({words = 256, image = "long.bin"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    sim::Machine machine;
    const std::string error = Load(machine, c.entry, c.table);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
