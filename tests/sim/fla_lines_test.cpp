// The flash access register in front of an SPI part: the lines reach the
// part only while the request is granted, the whole-part erase with its
// busy bit, and the device's own bits at the places a layout gives.
#include "sim/devices/blocks/fla_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/devices/flash_parts/spi_part.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kFla = 0x1C;

const sim::SpiPartRow kPart = {.jedec_id = {0xEF, 0x30, 0x0C},
                               .id_90 = std::nullopt,
                               .id_ab = std::nullopt,
                               .id_15 = std::nullopt,
                               .size = 0x1000,
                               .sector_size = 0x1000,
                               .block_size = 0,
                               .page_size = 256,
                               .chip_erase = 0xC7,
                               .sector_erase = 0x20,
                               .block_erase = 0,
                               .page_program = true,
                               .byte_program = false,
                               .enable_write_status = false};

// One FLA register on a small file, a part behind it.
struct FlaBench {
  explicit FlaBench(const sim::FlaLayout& layout = {.offset = kFla, .size_shifts = {12, 17}})
      : file(machine.clock, 0x40, Rows(layout)), fla(file, machine.clock, layout, switches) {
    fla.Attach(&part, part.memory());
  }
  static std::vector<sim::Register> Rows(const sim::FlaLayout& layout) {
    return {{.name = "FLA", .offset = kFla, .width = 4, .read_only = sim::FlaLines::ReadOnlyBits(layout)}};
  }
  std::uint32_t Read() { return static_cast<std::uint32_t>(file.Read(kFla, 4)); }
  void Write(std::uint32_t value) { file.Write(kFla, value, 4); }
  // One byte out and one in, most significant bit first, the part selected.
  std::uint8_t Byte(std::uint8_t out) {
    std::uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
      const std::uint32_t data = (out >> bit & 1) != 0 ? sim::fla_lines::kToPart : 0;
      Write(sim::fla_lines::kRequest | data);
      Write(sim::fla_lines::kRequest | data | sim::fla_lines::kClock);
      in = static_cast<std::uint8_t>(in << 1 | ((Read() & sim::fla_lines::kFromPart) != 0 ? 1 : 0));
      Write(sim::fla_lines::kRequest | data);
    }
    return in;
  }
  // The part's JEDEC ID through the lines.
  std::array<std::uint8_t, 3> Identify() {
    Write(sim::fla_lines::kRequest | sim::fla_lines::kSelect);
    Write(sim::fla_lines::kRequest);
    Byte(0x9F);
    std::array<std::uint8_t, 3> id{Byte(0), Byte(0), Byte(0)};
    Write(sim::fla_lines::kRequest | sim::fla_lines::kSelect);
    return id;
  }

  sim::Machine machine;
  sim::FlaSwitches switches;
  sim::SpiPart part{kPart};
  sim::RegisterFile file;
  sim::FlaLines fla;
};

TEST(FlaLines, TheLinesReachThePartOnlyWhileGranted) {
  FlaBench b;
  b.Write(sim::fla_lines::kRequest);
  ASSERT_NE(b.Read() & sim::fla_lines::kGrant, 0u) << "granted at the read after the request";
  EXPECT_EQ(b.Identify(), (std::array<std::uint8_t, 3>{0xEF, 0x30, 0x0C}));
  b.Write(sim::fla_lines::kSelect);  // withdrawn
  EXPECT_EQ(b.Read() & sim::fla_lines::kGrant, 0u);
  const std::size_t cycles = b.part.log.size();
  // Without the grant nothing reaches the part and its data does not show.
  for (int i = 0; i < 8; ++i) {
    b.Write(sim::fla_lines::kClock);
    EXPECT_EQ(b.Read() & (sim::fla_lines::kFromPart | sim::fla_lines::kGrant), 0u);
    b.Write(0);
  }
  b.Write(sim::fla_lines::kSelect);
  EXPECT_EQ(b.part.log.size(), cycles);
  EXPECT_FALSE(b.part.selected());
  // A part taken away: the lines reach nothing.
  b.fla.Attach(nullptr, {});
  b.Write(sim::fla_lines::kRequest);
  EXPECT_NE(b.Read() & sim::fla_lines::kGrant, 0u);
  b.Write(sim::fla_lines::kRequest);
  EXPECT_EQ(b.Read() & sim::fla_lines::kFromPart, 0u);
  EXPECT_FALSE(b.part.selected());
}

TEST(FlaLines, TheGrantComesAfterItsReadsOrNever) {
  const struct Case {
    const char* name;
    std::optional<std::uint32_t> after;
    int first_granted_read;  // 0: never within the reads tried
  } kCases[] = {
      {"at once", 0, 1},
      {"after two reads", 2, 3},
      {"never", std::nullopt, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FlaBench b;
    b.switches.grant_after_reads = c.after;
    b.Write(sim::fla_lines::kRequest | sim::fla_lines::kSelect);
    int granted = 0;
    for (int read = 1; read <= 5 && granted == 0; ++read) {
      if ((b.Read() & sim::fla_lines::kGrant) != 0) granted = read;
    }
    EXPECT_EQ(granted, c.first_granted_read);
    b.Write(sim::fla_lines::kRequest | sim::fla_lines::kGrant |
            sim::fla_lines::kSelect);  // software cannot grant itself
    EXPECT_EQ(b.Read() & sim::fla_lines::kGrant, c.first_granted_read != 0 ? sim::fla_lines::kGrant : 0u);
  }
}

TEST(FlaLines, EraseClearsThePartAndStaysBusyItsTime) {
  const struct Case {
    const char* name;
    bool never;
    bool ignored;
    bool busy_after;
    std::uint8_t byte_after;
  } kCases[] = {
      {"erases, busy 5 ms", false, false, false, 0xFF},
      {"busy for ever", true, false, true, 0xFF},
      {"writes ignored: busy, nothing erased", false, true, false, 0x00},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FlaBench b;
    b.switches.erase_ms = 5;
    b.switches.erase_never = c.never;
    b.switches.writes_ignored = c.ignored;
    std::ranges::fill(b.part.memory(), 0x00);
    b.Write(sim::fla_lines::kErase | sim::fla_lines::kSelect);
    EXPECT_EQ(b.Read() & (sim::fla_lines::kErase | sim::fla_lines::kBusy), sim::fla_lines::kBusy)
        << "bit 31 reads clear, bit 30 set";
    b.Write(sim::fla_lines::kErase | sim::fla_lines::kSelect);  // a second while busy starts nothing
    EXPECT_EQ(b.fla.erases(), 1u);
    b.machine.clock.AdvanceTo(b.machine.clock.Now() + 5 * sim::kMillisecond - 1);
    EXPECT_NE(b.Read() & sim::fla_lines::kBusy, 0u);
    b.machine.clock.AdvanceTo(b.machine.clock.Now() + 1);
    EXPECT_EQ((b.Read() & sim::fla_lines::kBusy) != 0, c.busy_after);
    EXPECT_TRUE(std::ranges::all_of(b.part.memory(), [&](std::uint8_t x) { return x == c.byte_after; }));
  }
}

TEST(FlaLines, BitSixAndTheSizeFieldsAreTheDevicesAtTheLayoutsPlaces) {
  const struct Case {
    const char* name;
    sim::FlaLayout layout;
    std::array<std::uint8_t, 2> codes;
    bool bit6;
    std::uint32_t shown;
  } kCases[] = {
      {"one field at 17-19", {.offset = kFla, .size_shifts = {17, 0}}, {5, 3}, true, sim::fla_lines::kBit6 | 5u << 17},
      {"fields at 12-14 and 17-19", {.offset = kFla, .size_shifts = {12, 17}}, {2, 7}, false, 2u << 12 | 7u << 17},
      {"codes wider than the field are cut", {.offset = kFla, .size_shifts = {12, 17}}, {9, 0}, false, 1u << 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FlaBench b(c.layout);
    b.switches.size_codes = c.codes;
    b.switches.bit6 = c.bit6;
    const std::uint32_t device = sim::FlaLines::ReadOnlyBits(c.layout) &
                                 ~(sim::fla_lines::kFromPart | sim::fla_lines::kGrant | sim::fla_lines::kBusy);
    EXPECT_EQ(b.Read() & device, c.shown);
    b.Write(device | sim::fla_lines::kSelect);  // software's writes change none of them
    EXPECT_EQ(b.Read() & device, c.shown);
  }
}

}  // namespace
