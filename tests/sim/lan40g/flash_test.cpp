// The 40-gigabit controller model's flash, driven as software drives it: the
// window in BAR 0 the straps place, the part's ID, the byte engine, the whole
// erase, the serial lines behind request and grant, and the `flash` key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lan40g/lan40g_description.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

using lan40g_sim_test::Lan40gEntry;

using sim::Lan40g;
namespace fla = sim::fla_lines;

constexpr std::uint16_t kPartId = 0xEF30;
constexpr std::uint32_t kPartBytes = 0x4000;

std::vector<std::uint8_t> Image() { return {0x11, 0x22, 0x33, 0x44, 0x55, 0xF0, 0x77, 0x88}; }

// A model with a 16 KB part, off the machine: its registers reached directly.
class SimLan40gFlash : public testing::Test {
 protected:
  void SetUp() override {
    nic_.SetLogging(false);
    nic_.UseFlash(kPartId, kPartBytes, Image());
  }

  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic_.registers.Write(offset, value, 4); }
  void Wait(std::uint64_t ns) { clock_.AdvanceTo(clock_.Now() + ns); }

  // One byte each way on the lines, most significant bit first: data set
  // with the clock low, the part's bit read, then the clock raised.
  std::uint8_t Shift(std::uint8_t out) {
    std::uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
      const std::uint32_t data = ((out >> bit) & 1) != 0 ? fla::kToPart : 0;
      Write(sim::lan40g::kFlashControl, fla::kRequest | data);
      in = static_cast<std::uint8_t>(in << 1 | ((Read(sim::lan40g::kFlashControl) & fla::kFromPart) != 0 ? 1 : 0));
      Write(sim::lan40g::kFlashControl, fla::kRequest | data | fla::kClock);
    }
    return in;
  }
  // A chip-select cycle: `command` out, then `answer` bytes in.
  std::vector<std::uint8_t> Cycle(const std::vector<std::uint8_t>& command, std::size_t answer) {
    Write(sim::lan40g::kFlashControl, fla::kRequest | fla::kSelect);
    for (const std::uint8_t byte : command) Shift(byte);
    std::vector<std::uint8_t> in;
    for (std::size_t i = 0; i < answer; ++i) in.push_back(Shift(0));
    Write(sim::lan40g::kFlashControl, fla::kRequest | fla::kSelect);
    return in;
  }

  sim::Clock clock_;
  Lan40g nic_{clock_};
};

// The straps show the part's window and 0xB6104 its ID with the two bytes
// swapped; a model without a part shows the smallest window and no ID.
TEST_F(SimLan40gFlash, StrapsAndIdDescribeThePart) {
  EXPECT_EQ(Read(sim::lan40g::kFlashStraps), sim::lan40g::kFlashWindowOn | 1u << sim::lan40g::kFlashPlaceShift)
      << "there, + 0x800000, 64 KB";
  EXPECT_EQ(Read(sim::lan40g::kFlashId), 0x30EFu);
  EXPECT_EQ(nic_.flash_window_offset(), sim::lan40g::kFlashWindowHigh);
  EXPECT_EQ(nic_.flash_window_bytes(), 0x10000u);

  struct Case {
    std::uint32_t size;
    std::optional<std::uint8_t> code;
    std::uint8_t place;
    bool window;
    std::optional<std::uint64_t> offset;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {0x10000, std::nullopt, 1, true, sim::lan40g::kFlashWindowHigh, 0x10000},
      {0x20000, std::nullopt, 0, true, sim::lan40g::kFlashWindowLow, 0x20000},
      {0x30000, std::nullopt, 2, true, sim::lan40g::kFlashWindowLow, 0x40000},
      {0x40000, 1, 3, true, sim::lan40g::kFlashWindowLow, 0x20000},
      {0x4000, 7, 1, false, std::nullopt, 0x800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    nic_.flash_window = c.window;
    nic_.flash_window_place = c.place;
    nic_.flash_window_code = c.code;
    nic_.UseFlash(0xC220, c.size);
    EXPECT_EQ(nic_.flash_window_offset(), c.offset);
    EXPECT_EQ(nic_.flash_window_bytes(), c.bytes);
    EXPECT_EQ((Read(sim::lan40g::kFlashStraps) & sim::lan40g::kFlashPlaceMask) >> sim::lan40g::kFlashPlaceShift,
              c.place);
    EXPECT_EQ(Read(sim::lan40g::kFlashId), 0x20C2u);
    Write(sim::lan40g::kFlashStraps, 0);
    EXPECT_EQ(nic_.flash_window_offset(), c.offset) << "read-only";
  }

  sim::Clock clock;
  Lan40g bare(clock);
  EXPECT_EQ(bare.flash(), nullptr);
  EXPECT_EQ(bare.registers.Read(sim::lan40g::kFlashStraps, 4), 1u << sim::lan40g::kFlashPlaceShift)
      << "no part, no window";
  EXPECT_EQ(bare.registers.Read(sim::lan40g::kFlashId, 4), 0u);
}

// A read leaves the dword at any byte address, erased past the part; a
// write programs one byte (bits only clear) and nothing past the part.
TEST_F(SimLan40gFlash, ByteEngineReadsDwordsAndProgramsBytes) {
  EXPECT_EQ(Read(sim::lan40g::kFlashEngine) &
                (sim::lan40g::kEngineReady | sim::lan40g::kEngineBusy | sim::lan40g::kEngineReadDone),
            sim::lan40g::kEngineReady);
  Write(sim::lan40g::kFlashEngineRead, 1);
  Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | 2);
  EXPECT_EQ(Read(sim::lan40g::kFlashEngine) &
                (sim::lan40g::kEngineReady | sim::lan40g::kEngineBusy | sim::lan40g::kEngineReadDone),
            sim::lan40g::kEngineReady | sim::lan40g::kEngineReadDone);
  EXPECT_EQ(Read(sim::lan40g::kFlashEngineData), 0xF0554433u);
  EXPECT_EQ(Read(sim::lan40g::kFlashEngine) &
                (sim::lan40g::kEngineReady | sim::lan40g::kEngineBusy | sim::lan40g::kEngineReadDone),
            sim::lan40g::kEngineReady)
      << "ready again";
  Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | (kPartBytes - 2));
  EXPECT_EQ(Read(sim::lan40g::kFlashEngineData), 0xFFFFFFFFu) << "the last two bytes and past the end";

  Write(sim::lan40g::kFlashEngineData, 0x10F);
  Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | sim::lan40g::kEngineWrite | 5);
  EXPECT_EQ(Read(sim::lan40g::kFlashEngine) &
                (sim::lan40g::kEngineReady | sim::lan40g::kEngineBusy | sim::lan40g::kEngineReadDone),
            sim::lan40g::kEngineReady);
  EXPECT_EQ(nic_.flash()->memory()[5], 0x00) << "0xF0 programmed with 0x0F";
  EXPECT_EQ(nic_.flash()->memory()[6], 0x77) << "one byte";
  Write(sim::lan40g::kFlashEngineData, 0x00);
  Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | sim::lan40g::kEngineWrite | kPartBytes);
  EXPECT_EQ(Read(sim::lan40g::kFlashEngine) & sim::lan40g::kEngineReady, sim::lan40g::kEngineReady);

  // Some reads of busy, then done; a start meanwhile is not taken.
  nic_.timings.flash_engine_reads = 3;
  Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | 0);
  Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | 4);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Read(sim::lan40g::kFlashEngine) & (sim::lan40g::kEngineReady | sim::lan40g::kEngineBusy),
              sim::lan40g::kEngineBusy)
        << i;
  EXPECT_EQ(Read(sim::lan40g::kFlashEngine) &
                (sim::lan40g::kEngineReady | sim::lan40g::kEngineBusy | sim::lan40g::kEngineReadDone),
            sim::lan40g::kEngineReady | sim::lan40g::kEngineReadDone);
  EXPECT_EQ(Read(sim::lan40g::kFlashEngineData), 0x44332211u) << "the first start's address";
}

// An access that never ends keeps the engine busy; the other kind, on a
// fresh model, ends.
TEST(SimLan40gFlashFaults, ByteEngineAccessesThatNeverEnd) {
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write);
    sim::Clock clock;
    Lan40g nic(clock);
    nic.UseFlash(kPartId, kPartBytes, Image());
    nic.timings.flash_read_never = !write;
    nic.timings.flash_write_never = write;
    const std::uint32_t stuck = write ? sim::lan40g::kEngineWrite : 0;
    nic.registers.Write(sim::lan40g::kFlashEngineData, 0, 4);
    nic.registers.Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | stuck, 4);
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(nic.registers.Read(sim::lan40g::kFlashEngine, 4) &
                    (sim::lan40g::kEngineReady | sim::lan40g::kEngineBusy | sim::lan40g::kEngineReadDone),
                sim::lan40g::kEngineBusy);
    }
    EXPECT_EQ(nic.flash()->memory()[0], 0x11) << "nothing programmed";
    nic.registers.Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | (sim::lan40g::kEngineWrite ^ stuck), 4);
    EXPECT_EQ(nic.registers.Read(sim::lan40g::kFlashEngine, 4) & sim::lan40g::kEngineBusy, sim::lan40g::kEngineBusy)
        << "no other start taken";
    nic.Reset();
    nic.registers.Write(sim::lan40g::kFlashEngine, sim::lan40g::kEngineStart | (sim::lan40g::kEngineWrite ^ stuck), 4);
    EXPECT_EQ(nic.registers.Read(sim::lan40g::kFlashEngine, 4) & sim::lan40g::kEngineReady, sim::lan40g::kEngineReady)
        << "after a reset the other kind ends";
  }
}

// Bit 31 erases the whole part: busy (bit 30) for the erase time, then all
// 0xFF and both bits clear; or busy for ever. Bit 6 stays the NVM's.
TEST_F(SimLan40gFlash, WholeEraseIsBusyThenErased) {
  EXPECT_EQ(Read(sim::lan40g::kFlashControl), sim::lan40g::kNvmValid);
  Write(sim::lan40g::kFlashControl, fla::kErase);
  EXPECT_EQ(Read(sim::lan40g::kFlashControl), sim::lan40g::kNvmValid | fla::kBusy);
  Wait(99 * sim::kMillisecond);
  EXPECT_EQ(Read(sim::lan40g::kFlashControl) & fla::kBusy, fla::kBusy);
  Wait(sim::kMillisecond);
  EXPECT_EQ(Read(sim::lan40g::kFlashControl), sim::lan40g::kNvmValid);
  EXPECT_EQ(nic_.flash()->memory(), std::vector<std::uint8_t>(kPartBytes, 0xFF));
  EXPECT_EQ(nic_.flash_erases(), 1u);

  nic_.flash()->memory()[0] = 0;
  nic_.timings.flash_erase_never = true;
  nic_.nvm_valid = false;
  nic_.Apply();
  Write(sim::lan40g::kFlashControl, fla::kErase);
  Wait(1000 * sim::kSecond);
  EXPECT_EQ(Read(sim::lan40g::kFlashControl), fla::kBusy) << "busy for ever, the NVM blank";
  EXPECT_EQ(nic_.flash()->memory()[0], 0xFF);
}

// The lines reach the part once the request is granted (at the next read),
// until the request is withdrawn: its JEDEC ID and its first bytes come
// back over them.
TEST_F(SimLan40gFlash, SerialLinesReachThePartWhileGranted) {
  Write(sim::lan40g::kFlashControl, fla::kRequest | fla::kSelect);
  EXPECT_EQ(Read(sim::lan40g::kFlashControl) & fla::kGrant, fla::kGrant);
  EXPECT_EQ(Cycle({0x9F}, 3), (std::vector<std::uint8_t>{0xEF, 0x30, 14}));
  EXPECT_EQ(Cycle({0x03, 0, 0, 1}, 2), (std::vector<std::uint8_t>{0x22, 0x33}));
  Write(sim::lan40g::kFlashControl, fla::kSelect);
  EXPECT_EQ(Read(sim::lan40g::kFlashControl) & fla::kGrant, 0u) << "withdrawn";

  // Without the grant the lines reach nothing.
  nic_.flash()->log.logging = true;
  nic_.timings.flash_grant_never = true;
  nic_.Apply();
  Write(sim::lan40g::kFlashControl, fla::kRequest | fla::kSelect);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Read(sim::lan40g::kFlashControl) & fla::kGrant, 0u);
  EXPECT_EQ(Cycle({0x9F}, 3), (std::vector<std::uint8_t>(3, 0)));
  EXPECT_TRUE(nic_.flash()->log.empty());
  EXPECT_FALSE(nic_.flash()->selected());
}

// The window in BAR 0 where the straps put it: the part's bytes, erased past
// its end, nothing past the window's; writes there change nothing. The
// description's keys shape the part, its straps and its timings.
TEST(SimLan40gFlashKind, KeysPlaceThePartAndItsWindow) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sim_lan40g_flash_kind";
  std::filesystem::create_directories(folder);
  {
    std::ofstream image(folder / "flash.bin", std::ios::binary);
    image.write("\x01\x02\x03\x04\x05", 5);
  }
  sim::Machine machine;
  ASSERT_EQ(
      machine.LoadDescription(
          Lan40gEntry(2, 0, "flash = {kind = \"spi\", part = 0xEF30, size = 0x2000, image = \"flash.bin\"}\n") +
              Lan40gEntry(2, 1,
                          "flash = {kind = \"spi\", part = 0xC220, window_place = 0, window_code = 1, "
                          "erase_ms = 5, erase_never = true, engine_reads = 2, engine_never = true, "
                          "grant_never = true}\n") +
              Lan40gEntry(2, 2, "flash = {kind = \"spi\", part = 0xC220, window = false}\n") + Lan40gEntry(2, 3, ""),
          (folder / "m.toml").string()),
      "");
  std::filesystem::remove_all(folder);
  const auto bar0 = [&](std::uint32_t function) {
    return machine.pci().ConfigRead(sim::Pci::Key(2, 0, function), 0x10, 4) & ~0xFu;
  };

  Lan40g& first = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 0));
  ASSERT_NE(first.flash(), nullptr);
  EXPECT_EQ(first.flash()->row().size, 0x2000u);
  EXPECT_EQ(first.registers.Read(sim::lan40g::kFlashId, 4), 0x30EFu);
  const std::uint64_t window = bar0(0) + sim::lan40g::kFlashWindowHigh;
  EXPECT_EQ(machine.memory.Read(window, 4), 0x04030201u);
  EXPECT_EQ(machine.memory.Read(window + 4, 2), 0xFF05u) << "the image's end, erased after";
  EXPECT_EQ(machine.memory.Read(window + 0x2000, 8), ~std::uint64_t{0}) << "past the part";
  EXPECT_EQ(machine.memory.Read(window + 0xFFFC, 4), 0xFFFFFFFFu) << "the window's last dword";
  EXPECT_EQ(machine.memory.Read(window + 0x10000, 4), 0u) << "past the window";
  machine.memory.Write(window, 0, 4);
  EXPECT_EQ(first.flash()->memory()[0], 0x01) << "writes ignored";
  EXPECT_EQ(machine.memory.Read(bar0(0) + sim::lan40g::kFlashId, 4), 0x30EFu) << "the registers still answer";
  EXPECT_EQ(first.timings.flash_erase_ms, 100u);

  Lan40g& second = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 1));
  EXPECT_EQ(second.flash()->row().size, 0x10000u) << "64 KB when left out";
  EXPECT_EQ(second.flash_window_offset(), sim::lan40g::kFlashWindowLow);
  EXPECT_EQ(second.flash_window_bytes(), 0x20000u);
  EXPECT_EQ(machine.memory.Read(bar0(1) + sim::lan40g::kFlashWindowLow + 0x1FFFC, 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine.memory.Read(bar0(1) + sim::lan40g::kFlashWindowHigh, 4), 0u) << "not at the other place";
  EXPECT_EQ(second.timings.flash_erase_ms, 5u);
  EXPECT_TRUE(second.timings.flash_erase_never && second.timings.flash_grant_never &&
              second.timings.flash_read_never && second.timings.flash_write_never);
  EXPECT_EQ(second.timings.flash_engine_reads, 2u);

  Lan40g& third = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 2));
  EXPECT_EQ(third.flash_window_offset(), std::nullopt);
  EXPECT_EQ(machine.memory.Read(bar0(2) + sim::lan40g::kFlashWindowHigh, 4), 0u) << "no window";
  EXPECT_EQ(machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 3))->flash(), nullptr);
}

TEST(SimLan40gFlashKind, MalformedFlashKeysAreRefusedClearly) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sim_lan40g_flash_bad";
  std::filesystem::create_directories(folder);
  {
    std::ofstream image(folder / "big.bin", std::ios::binary);
    image << std::string(0x1001, '\xFF');
  }
  struct Case {
    std::string keys;
    const char* error;
  };
  const Case cases[] = {
      {"flash = {part = 0xEF30}\n", "'adapter[0].flash.kind': is required"},
      {"flash = {kind = \"spi\"}\n", "'adapter[0].flash.part': is required"},
      {"flash = {kind = \"parallel\", part = 1}\n", "adapter[0].flash.kind"},
      {"flash = {kind = \"spi\", part = 0x10000}\n", "adapter[0].flash.part"},
      {"flash = {kind = \"spi\", part = 1, size = 0x3000}\n", "'adapter[0].flash.size': is a power of two"},
      {"flash = {kind = \"spi\", part = 1, size = 0x800}\n", "adapter[0].flash.size"},
      {"flash = {kind = \"spi\", part = 1, size = 0x1000, image = \"big.bin\"}\n", "adapter[0].flash.image"},
      {"flash = {kind = \"spi\", part = 1, image = \"nowhere.bin\"}\n", "adapter[0].flash.image"},
      {"flash = {kind = \"spi\", part = 1, window_place = 4}\n", "adapter[0].flash.window_place"},
      {"flash = {kind = \"spi\", part = 1, window_code = 8}\n", "adapter[0].flash.window_code"},
      {"flash = {kind = \"spi\", part = 1, erase_never = 1}\n", "adapter[0].flash.erase_never"},
      {"flash = {kind = \"spi\", part = 1, nvm_type = 0}\n", "'adapter[0].flash.nvm_type': unknown key"},
      {"flash = 3\n", "adapter[0].flash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(Lan40gEntry(2, 0, c.keys), (folder / "m.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.adapters().empty());
  }
  std::filesystem::remove_all(folder);
}

// The sample machine's flash functions: 02:00.2's shadow RAM is its part's
// first 4 KB, checksum valid, its pointer words placing modules 1-6 and 11
// and the scratch areas 13 and 14 inside the part, modules 1-9 outside both
// areas, its station-address sections where words 55, 39 and 40 point;
// 02:00.3 is blank, its 8 KB serial part holding the image's first bytes.
TEST(SimLan40gFlashSample, FlashFunctionsOfTheSampleMachine) {
  sim::Machine machine;
  ASSERT_EQ(test::LoadSampleMachine(machine, "fortygig.toml"), "");
  Lan40g& valid = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 2));
  ASSERT_NE(valid.flash(), nullptr);
  const std::vector<std::uint16_t>& words = valid.shadow_ram;
  ASSERT_EQ(words.size(), 2048u);
  const std::vector<std::uint8_t>& part = valid.flash()->memory();
  ASSERT_EQ(part.size(), 0x10000u);
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_EQ(words[i], part[2 * i] | part[2 * i + 1] << 8) << i;
  }
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < words.size(); ++i) {
    if (i == 0x3F) continue;
    if (i == words[0x2F]) i += 1024;
    if (i >= words.size()) break;
    sum = static_cast<std::uint16_t>(sum + words[i]);
  }
  EXPECT_EQ(static_cast<std::uint16_t>(0xBABA - sum), words[0x3F]);

  const auto offset = [&](std::uint32_t word) -> std::uint64_t {
    return (words[word] & 0x8000) != 0 ? std::uint64_t{words[word] & 0x7FFFu} * 0x1000 : words[word];
  };
  struct Area {
    std::uint64_t start, end;
  };
  const Area areas[] = {{offset(0x40), offset(0x40) + words[0x41] * 0x1000ull},
                        {offset(0x46), offset(0x46) + words[0x47] * 0x1000ull}};
  for (const Area& area : areas) {
    EXPECT_GT(area.end, area.start);
    EXPECT_LE(area.end, part.size());
    EXPECT_TRUE(std::all_of(part.begin() + static_cast<std::ptrdiff_t>(area.start),
                            part.begin() + static_cast<std::ptrdiff_t>(area.end), [](std::uint8_t b) { return b == 0xFF; }))
        << "scratch erased";
  }
  struct Module {
    int number;
    std::uint32_t word;
    std::uint64_t bytes;
  };
  const Module modules[] = {{1, 0x03, 0x1000},  {2, 0x04, 0x1000},  {3, 0x09, 0x1000},  {4, 0x07, 0x1000},
                            {5, 0x0E, 0x1000},  {6, 0x0F, 0x1000},  {7, 0x05, 0x80000}, {8, 0x0C, 0x80000},
                            {9, 0x0B, 0x80000}, {11, 0x3D, 0x1000}};
  for (const Module& m : modules) {
    SCOPED_TRACE(m.number);
    const std::uint64_t start = offset(m.word);
    for (const Area& area : areas) EXPECT_TRUE(start + m.bytes <= area.start || start >= area.end);
    if (m.bytes == 0x1000) {
      ASSERT_LE(start + m.bytes, part.size());
      EXPECT_EQ(part[start + 5], m.number << 4 | 5);
    }
  }
  for (const std::uint32_t word : {55u, 39u, 40u}) {
    ASSERT_LT(words[word] + 2u, words.size());
    EXPECT_EQ(words[words[word]], 0x7A02) << word;
    EXPECT_EQ(words[words[word] + 2u], 0x0300) << word;
  }
  EXPECT_EQ(valid.registers.Read(sim::lan40g::kFlashId, 4), 0x651Fu);
  EXPECT_EQ(valid.registers.Read(sim::lan40g::kFlashControl, 4) & sim::lan40g::kNvmValid, sim::lan40g::kNvmValid);

  Lan40g& blank = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 3));
  EXPECT_EQ(blank.registers.Read(sim::lan40g::kFlashControl, 4) & sim::lan40g::kNvmValid, 0u);
  ASSERT_NE(blank.flash(), nullptr);
  EXPECT_EQ(blank.flash()->row().jedec_id, (std::array<std::uint8_t, 3>{0xEF, 0x30, 13}));
  EXPECT_EQ(std::vector<std::uint8_t>(blank.flash()->memory().begin(), blank.flash()->memory().begin() + 4),
            (std::vector<std::uint8_t>{0x5A, 0xA5, 0x40, 0x03}));
  EXPECT_EQ(blank.flash_window_offset(), sim::lan40g::kFlashWindowHigh);
}

}  // namespace
