// The line window in front of an on-chip memory: commands in the control
// word or on every write, lines that move whole, and the busy and ready
// bits that change some reads of the control later, or never.
#include "sim/devices/blocks/line_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/machine.h"

namespace {

constexpr std::uint32_t kLineControl = 0x0;
constexpr std::uint32_t kLineData = 0x10;
constexpr std::uint32_t kLineRead = 0x40000000;
constexpr std::uint32_t kLineWrite = 0x80000000;

struct LineWindowBench {
  explicit LineWindowBench(const sim::LineWindowLayout& layout, std::optional<std::uint32_t> polls = 0)
      : reads(polls),
        file(machine.clock, 0x40, Rows()),
        window(
            file, layout, memory,
            [](std::uint32_t control) -> std::optional<std::uint64_t> {
              if ((control & 0x1000000) != 0) return std::nullopt;  // a line the memory does not have
              return control & 0xFFF0;
            },
            &reads, &stored) {}
  static std::vector<sim::Register> Rows() {
    std::vector<sim::Register> rows = {{.name = "CTL", .offset = kLineControl, .width = 4}};
    for (std::uint32_t i = 0; i < 4; ++i) rows.push_back({.name = "DATA", .offset = kLineData + 4 * i, .width = 4});
    return rows;
  }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(file.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { file.Write(offset, value, 4); }

  sim::Machine machine;
  std::optional<std::uint32_t> reads;
  std::uint32_t stored = 0;
  sim::LineMemory memory;
  sim::RegisterFile file;
  sim::LineWindow window;
};

TEST(LineWindow, CommandsMoveWholeLinesAndOnlyTheirs) {
  LineWindowBench b({.control = kLineControl, .data = kLineData, .dwords = 4, .read = kLineRead, .write = kLineWrite});
  b.memory = {{0x20, 1}, {0x24, 2}, {0x28, 3}, {0x2C, 4}};
  b.Write(kLineControl, 0x20);  // no command: nothing moves
  EXPECT_EQ(b.Read(kLineData), 0u);
  b.Write(kLineControl, 0x24 | kLineRead);  // the line of any of its dwords
  EXPECT_EQ(b.Read(kLineData + 12), 4u);
  b.Write(kLineData + 4, 0x55);
  b.Write(kLineControl, 0x100 | kLineWrite);  // the data registers, whole, into another line
  EXPECT_EQ(b.memory.at(0x100), 1u);
  EXPECT_EQ(b.memory.at(0x104), 0x55u);
  EXPECT_EQ(b.stored, 4u);
  b.Write(kLineData, 9);
  b.Write(kLineControl, 0x20 | kLineWrite | kLineRead);  // both: the commit, then the read back
  EXPECT_EQ(b.memory.at(0x20), 9u);
  EXPECT_EQ(b.Read(kLineData), 9u);
  b.Write(kLineControl, 0x1000020 | kLineWrite | kLineRead);  // a line the memory lacks: nothing moves
  EXPECT_EQ(b.stored, 8u);
  EXPECT_EQ(b.memory.size(), 8u);
}

TEST(LineWindow, BusyClearsAndReadyComesSomeReadsAfterTheCommandOrNever) {
  const struct {
    const char* name;
    sim::LineWindowLayout layout;
    std::uint32_t command;  // written to the control
    std::optional<std::uint32_t> polls;
    std::vector<bool> done;  // per read of the control: the command is done
  } kCases[] = {
      {"busy, two reads",
       {.control = kLineControl, .data = kLineData, .read = kLineRead, .busy = kLineRead},
       0x20 | kLineRead,
       2,
       {false, false, true, true}},
      {"busy at once",
       {.control = kLineControl, .data = kLineData, .read = kLineRead, .busy = kLineRead},
       0x20 | kLineRead,
       0,
       {true}},
      {"busy for ever",
       {.control = kLineControl, .data = kLineData, .read = kLineRead, .busy = kLineRead},
       0x20 | kLineRead,
       std::nullopt,
       {false, false, false, false}},
      {"ready on any write, one read",
       {.control = kLineControl, .data = kLineData, .ready = kLineWrite},
       0x20,
       1,
       {false, true}},
      {"ready never",
       {.control = kLineControl, .data = kLineData, .ready = kLineWrite},
       0x20,
       std::nullopt,
       {false, false}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LineWindowBench b(c.layout, c.polls);
    b.memory[0x24] = 0x77;
    b.Write(kLineControl, c.command);
    for (std::size_t i = 0; i < c.done.size(); ++i) {
      const std::uint32_t control = b.Read(kLineControl);
      const bool done = c.layout.busy != 0 ? (control & c.layout.busy) == 0 : (control & c.layout.ready) != 0;
      EXPECT_EQ(done, c.done[i]) << "read " << i;
    }
    EXPECT_EQ(b.Read(kLineData + 4), 0x77u);  // the line is there whatever the bit says
  }
}

// A window over two tables: each moves through words of its own (the
// control's bit 0 picks the table), the other table's words stay as they
// are; the busy bits are the command bits, and only the one written reads
// set until the reads have passed.
TEST(LineWindow, EachTableMovesThroughItsOwnWordsAndOnlyTheWrittenCommandIsBusy) {
  sim::Machine machine;
  std::vector<sim::Register> rows = {{.name = "CTL", .offset = kLineControl, .width = 4}};
  for (std::uint32_t i = 0; i < 5; ++i) rows.push_back({.name = "DATA", .offset = kLineData + 4 * i, .width = 4});
  sim::RegisterFile file(machine.clock, 0x40, rows);
  sim::LineMemory memory;
  const std::optional<std::uint32_t> reads = 1;
  const sim::LineWindow window(
      file,
      {.control = kLineControl,
       .data = 0,
       .dwords = 0,
       .read = kLineRead,
       .write = kLineWrite,
       .busy = kLineRead | kLineWrite},
      memory,
      [](std::uint32_t control) -> std::optional<std::uint64_t> {
        return std::uint64_t{control & 1} << 32 | (control & 0xFF00);
      },
      &reads, nullptr,
      [](std::uint32_t control) {
        return (control & 1) == 0 ? sim::LineWindow::LineData{kLineData, 2}
                                  : sim::LineWindow::LineData{kLineData + 8, 3};
      });
  const auto read = [&file](std::uint32_t offset) { return static_cast<std::uint32_t>(file.Read(offset, 4)); };
  for (std::uint32_t i = 0; i < 5; ++i) file.Write(kLineData + 4 * i, 10 + i, 4);

  file.Write(kLineControl, 0x100 | 1 | kLineWrite, 4);
  EXPECT_EQ(memory, (sim::LineMemory{{0x100000100, 12}, {0x100000104, 13}, {0x100000108, 14}}));
  EXPECT_EQ(read(kLineControl) & (kLineRead | kLineWrite), kLineWrite);
  EXPECT_EQ(read(kLineControl) & (kLineRead | kLineWrite), 0u);

  file.Write(kLineData + 8, 0, 4);
  file.Write(kLineControl, 0x200 | kLineRead, 4);  // table 0's empty line: its two words only
  EXPECT_EQ(read(kLineControl) & (kLineRead | kLineWrite), kLineRead);
  EXPECT_EQ(read(kLineData), 0u);
  EXPECT_EQ(read(kLineData + 4), 0u);
  EXPECT_EQ(read(kLineData + 8), 0u);
  EXPECT_EQ(read(kLineData + 12), 13u) << "table 1's words untouched";
  file.Write(kLineControl, 0x100 | 1 | kLineRead, 4);
  EXPECT_EQ(read(kLineData + 8), 12u);

  // Zeros committed over a stored line leave its dwords at 0; over a line
  // never stored they store nothing, as absent dwords read 0 anyway.
  for (std::uint32_t i = 2; i < 5; ++i) file.Write(kLineData + 4 * i, 0, 4);
  file.Write(kLineControl, 0x300 | 1 | kLineWrite, 4);
  file.Write(kLineControl, 0x100 | 1 | kLineWrite, 4);
  EXPECT_EQ(memory, (sim::LineMemory{{0x100000100, 0}, {0x100000104, 0}, {0x100000108, 0}}));
}

}  // namespace
