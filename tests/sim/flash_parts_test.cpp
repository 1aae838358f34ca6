// The flash part models: a serial part driven line by line, a parallel
// part in a window and the FLSW register engine, each with its
// identification or commands, programming, erasing, busy signalling and
// faults; and the tests' adapter wiring a serial part and the engine to
// device registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/devices/flash_parts/flsw_engine.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "sim/machine.h"
#include "support/flash_adapter.h"

namespace {

using sim::SpiPart;
using sim::SpiPartOutcome;
using sim::SpiPartRow;

// Two parts of different makers and geometry.
const SpiPartRow kPagePart = {{0xC2, 0x20, 0x15}, {{0xC2, 0x14}}, {{0x14, 0x14}}, std::nullopt,
                              0x200000, 0x1000, 0x10000, 256, 0xC7, 0x20, 0xD8, true, false, false};
const SpiPartRow kBytePart = {{0xBF, 0x43, 0x00}, {{0xBF, 0x43}}, std::nullopt, {{0xBF, 0x43}},
                              0x40000, 0x1000, 0x8000, 0, 0x60, 0x20, 0x52, false, true, true};

// Software's side of the lines: bits out most significant first, each set
// then clocked; the leading answer bit is read without a clock pulse.
struct PartLines {
  SpiPart& part;
  void Send(std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      part.SetDataIn((byte >> bit) & 1);
      part.SetClock(true);
      part.SetClock(false);
    }
  }
  std::uint8_t Receive(bool leading) {
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(leading && bit == 0)) {
        part.SetClock(true);
        part.SetClock(false);
      }
      value = static_cast<std::uint8_t>((value << 1) | (part.DataOut() ? 1 : 0));
    }
    return value;
  }
  std::vector<std::uint8_t> Cycle(const std::vector<std::uint8_t>& out, int answer = 0) {
    part.SetChipSelect(false);
    for (std::uint8_t byte : out) Send(byte);
    std::vector<std::uint8_t> in;
    for (int i = 0; i < answer; ++i) in.push_back(Receive(i == 0));
    part.SetChipSelect(true);
    return in;
  }
  std::uint8_t Status() { return Cycle({0x05}, 1)[0]; }
  SpiPartOutcome Last() const { return part.log.back().outcome; }
};

using Bytes = std::vector<std::uint8_t>;

TEST(FlashPartSpi, AnswersTheIdentificationOpcodesItKnows) {
  struct Case {
    const SpiPartRow* row;
    Bytes command;
    Bytes answer;
    SpiPartOutcome outcome;
  };
  const Case cases[] = {
      {&kPagePart, {0x9F}, {0xC2, 0x20, 0x15}, SpiPartOutcome::kAnswered},
      {&kPagePart, {0x90, 0, 0, 0}, {0xC2, 0x14}, SpiPartOutcome::kAnswered},
      {&kPagePart, {0x90, 0, 0, 1}, {0x14, 0xC2}, SpiPartOutcome::kAnswered},
      {&kPagePart, {0xAB, 0, 0, 0}, {0x14, 0x14}, SpiPartOutcome::kAnswered},
      {&kPagePart, {0x15}, {0xFF, 0xFF}, SpiPartOutcome::kIgnored},  // unknown: the line floats high
      {&kBytePart, {0x9F}, {0xBF, 0x43, 0x00}, SpiPartOutcome::kAnswered},
      {&kBytePart, {0x15}, {0xBF, 0x43}, SpiPartOutcome::kAnswered},
      {&kBytePart, {0xAB, 0, 0, 0}, {0xFF, 0xFF}, SpiPartOutcome::kIgnored},
  };
  for (const Case& c : cases) {
    SpiPart part(*c.row);
    PartLines lines{part};
    EXPECT_EQ(lines.Cycle(c.command, static_cast<int>(c.answer.size())), c.answer)
        << "opcode " << int(c.command[0]) << " of part " << int(c.row->jedec_id[0]);
    EXPECT_EQ(lines.Last(), c.outcome);
  }
}

TEST(FlashPartSpi, LeadingAnswerBitIsOnTheLineRightAfterTheCommand) {
  SpiPart part(kBytePart);  // 0xBF: top bit 1
  PartLines lines{part};
  part.SetChipSelect(false);
  lines.Send(0x9F);
  EXPECT_TRUE(part.DataOut());
  part.SetClock(true);
  EXPECT_TRUE(part.DataOut()) << "answer bits change on falling edges only";
  part.SetClock(false);
  EXPECT_FALSE(part.DataOut()) << "second bit of 0xBF";
  part.SetChipSelect(true);
  EXPECT_TRUE(part.DataOut()) << "released, nothing drives the line";
  EXPECT_EQ(part.log.back(), (sim::SpiPartCycle{0x9F, {}, 1, SpiPartOutcome::kAnswered}));
}

TEST(FlashPartSpi, PageProgramNeedsWriteEnableWrapsInItsPageAndIsBusyForItsPolls) {
  SpiPart part(kPagePart, 3);
  PartLines lines{part};
  lines.Cycle({0x02, 0x00, 0x01, 0xFE, 0x11});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kNotEnabled);
  EXPECT_EQ(part.memory()[0x1FE], 0xFF);

  lines.Cycle({0x06});
  EXPECT_EQ(lines.Status(), sim::spi_part::kWriteEnabled);
  lines.Cycle({0x02, 0x00, 0x01, 0xFE, 0x11, 0x22, 0x33, 0xF0});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kDone);
  std::vector<std::uint8_t> polls;
  for (int i = 0; i < 5; ++i) polls.push_back(lines.Status());
  EXPECT_EQ(polls, (Bytes{0x03, 0x03, 0x03, 0x00, 0x00})) << "busy for three polls, then the latch is clear";

  // 0x1FE and 0x1FF, then wrapped to the start of the page at 0x100.
  EXPECT_EQ(lines.Cycle({0x03, 0x00, 0x01, 0xFE}, 2), (Bytes{0x11, 0x22}));
  EXPECT_EQ(lines.Cycle({0x03, 0x00, 0x01, 0x00}, 3), (Bytes{0x33, 0xF0, 0xFF}));
  EXPECT_EQ(part.memory()[0x200], 0xFF);

  lines.Cycle({0x06});
  lines.Cycle({0x02, 0x00, 0x01, 0xFE, 0xF0});
  EXPECT_EQ(part.memory()[0x1FE], 0x10) << "programming only clears bits";
}

TEST(FlashPartSpi, WhileBusyOnlyTheStatusReadIsServed) {
  SpiPart part(kPagePart, 2);
  PartLines lines{part};
  lines.Cycle({0x06});
  lines.Cycle({0xC7});
  EXPECT_EQ(lines.Cycle({0x03, 0, 0, 0}, 1), (Bytes{0xFF}));
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kBusy);
  lines.Cycle({0x06});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kBusy);
  EXPECT_EQ(lines.Status(), 0x03);
  EXPECT_EQ(lines.Status(), 0x03);
  EXPECT_EQ(lines.Status(), 0x00);
  EXPECT_EQ(part.busy_polls_left(), 0u);
}

TEST(FlashPartSpi, EachEraseOpcodeClearsItsAlignedRange) {
  struct Case {
    const SpiPartRow* row;
    std::uint8_t opcode;
    std::uint32_t address;
    std::uint32_t first;
    std::uint32_t end;  // first == end: nothing erased
  };
  const Case cases[] = {
      {&kPagePart, 0x20, 0x1234, 0x1000, 0x2000},
      {&kPagePart, 0xD8, 0x1FFFF, 0x10000, 0x20000},
      {&kPagePart, 0xC7, 0x0, 0x0, 0x200000},
      {&kPagePart, 0x60, 0x0, 0x0, 0x0},      // not this part's chip erase
      {&kPagePart, 0x52, 0x8000, 0x0, 0x0},   // nor its block erase
      {&kBytePart, 0x52, 0x9000, 0x8000, 0x10000},
      {&kBytePart, 0x60, 0x0, 0x0, 0x40000},
      {&kBytePart, 0xD8, 0x0, 0x0, 0x0},
  };
  for (const Case& c : cases) {
    SpiPart part(*c.row);
    std::fill(part.memory().begin(), part.memory().end(), 0x00);
    PartLines lines{part};
    lines.Cycle({0x06});
    lines.Cycle({c.opcode, std::uint8_t(c.address >> 16), std::uint8_t(c.address >> 8), std::uint8_t(c.address)});
    SCOPED_TRACE(testing::Message() << "opcode " << int(c.opcode) << " at " << c.address);
    EXPECT_EQ(lines.Last(), c.first == c.end ? SpiPartOutcome::kIgnored : SpiPartOutcome::kDone);
    EXPECT_EQ(std::count(part.memory().begin(), part.memory().end(), 0xFF), std::ptrdiff_t(c.end - c.first));
    if (c.first != c.end) {
      EXPECT_EQ(part.memory()[c.first], 0xFF);
      EXPECT_EQ(part.memory()[c.end - 1], 0xFF);
    }
    EXPECT_EQ(lines.Status() & sim::spi_part::kWriteEnabled, c.first == c.end ? 2 : 0);
  }
}

TEST(FlashPartSpi, BlockProtectionRefusesWritesUntilTheStatusWriteClearsIt) {
  SpiPart part(kPagePart);
  PartLines lines{part};
  lines.Cycle({0x01, 0xBE});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kNotEnabled);
  lines.Cycle({0x06});
  lines.Cycle({0x01, 0xBE});
  EXPECT_EQ(lines.Status(), 0xBC) << "busy and latch bits are not written";

  lines.Cycle({0x06});
  lines.Cycle({0x02, 0, 0, 0, 0x00});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kProtected);
  lines.Cycle({0x06});
  lines.Cycle({0x20, 0, 0, 0});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kProtected);
  EXPECT_EQ(part.memory()[0], 0xFF);

  lines.Cycle({0x50});  // this part has no enable-write-status opcode
  lines.Cycle({0x01, 0x02});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kNotEnabled);
  lines.Cycle({0x06});
  lines.Cycle({0x01, 0x02});
  EXPECT_EQ(lines.Status(), 0x00);
  lines.Cycle({0x06});
  lines.Cycle({0x02, 0, 0, 0, 0x5A});
  EXPECT_EQ(part.memory()[0], 0x5A);
}

TEST(FlashPartSpi, EnableWriteStatusOpensOnlyTheNextCommand) {
  SpiPart part(kBytePart);
  part.set_status(0x9C);
  PartLines lines{part};
  lines.Cycle({0x50});
  lines.Cycle({0x05}, 1);
  lines.Cycle({0x01, 0x02});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kNotEnabled);
  lines.Cycle({0x50});
  lines.Cycle({0x01, 0x02});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kDone);
  EXPECT_EQ(lines.Status(), 0x00);
}

TEST(FlashPartSpi, AutoIncrementProgramRunsUntilWriteDisable) {
  SpiPart part(kBytePart, 2);
  PartLines lines{part};
  lines.Cycle({0x06});
  lines.Cycle({0xAF, 0x00, 0x10, 0x00, 0xA1});
  lines.Cycle({0xAF, 0xA2});
  lines.Cycle({0x20, 0, 0, 0});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kIgnored) << "only AFh and 04h inside the sequence";
  lines.Cycle({0xAF, 0xA3});
  EXPECT_EQ(lines.Status(), sim::spi_part::kWriteEnabled);
  lines.Cycle({0x04});
  EXPECT_EQ(lines.Status(), 0x01);
  EXPECT_EQ(lines.Status(), 0x01);
  EXPECT_EQ(lines.Status(), 0x00);
  EXPECT_EQ(lines.Cycle({0x03, 0x00, 0x10, 0x00}, 4), (Bytes{0xA1, 0xA2, 0xA3, 0xFF}));
  lines.Cycle({0xAF, 0xA4});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kIgnored) << "the sequence has ended";
  lines.Cycle({0x02, 0, 0, 0, 0x00});
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kIgnored) << "this part has no page program";
}

TEST(FlashPartSpi, Faults) {
  {
    SpiPart part(kPagePart, 1);
    part.faults.busy_forever = true;
    PartLines lines{part};
    lines.Cycle({0x06});
    lines.Cycle({0x20, 0, 0, 0});
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(lines.Status() & 1, 1) << "poll " << i;
  }
  {
    SpiPart part(kPagePart);
    part.faults.stuck = 0x1003;
    std::fill(part.memory().begin(), part.memory().begin() + 0x2000, 0x00);
    PartLines lines{part};
    lines.Cycle({0x06});
    lines.Cycle({0x20, 0x00, 0x10, 0x00});
    EXPECT_EQ(lines.Cycle({0x03, 0x00, 0x10, 0x02}, 3), (Bytes{0xFF, 0x00, 0xFF}));
  }
  {
    SpiPart part(kPagePart);
    part.faults.ignores_write_enable = true;
    PartLines lines{part};
    lines.Cycle({0x06});
    EXPECT_EQ(lines.Status(), 0x00);
    lines.Cycle({0x02, 0, 0, 0, 0x00});
    EXPECT_EQ(lines.Last(), SpiPartOutcome::kNotEnabled);
  }
}

TEST(FlashPartSpi, WriteCommandEndingInsideAByteIsIgnored) {
  SpiPart part(kPagePart);
  PartLines lines{part};
  lines.Cycle({0x06});
  part.SetChipSelect(false);
  lines.Send(0xC7);
  part.SetClock(true);  // one stray bit
  part.SetClock(false);
  part.SetChipSelect(true);
  EXPECT_EQ(lines.Last(), SpiPartOutcome::kIgnored);
  EXPECT_EQ(lines.Status(), sim::spi_part::kWriteEnabled);
}

// The parallel part.
using sim::ParallelPart;
using sim::ParallelPartRow;

const ParallelPartRow kJedecPart = {0xBF, 0xD5, 0x20000, 0x7FFF, true, false, 0x1000, 0};
const ParallelPartRow kShortDecodePart = {0x1F, 0x05, 0x20000, 0x7FF, true, false, 0, 0};
const ParallelPartRow kBufferPart = {0x1F, 0x35, 0x20000, 0x7FFF, true, false, 0, 128};
const ParallelPartRow kSingleCommandPart = {0x31, 0xB4, 0x20000, 0x7FFF, false, true, 0, 0};

void Unlocked(ParallelPart& part, std::uint32_t low, std::uint32_t high, std::uint8_t command) {
  part.Write(low, 0xAA);
  part.Write(high, 0x55);
  part.Write(low, command);
}

TEST(FlashPartParallel, AutoselectAnswersTheIdsAtTheCommandAddressesItDecodes) {
  struct Case {
    const ParallelPartRow* row;
    std::uint32_t low, high;
    bool id_mode;
  };
  const Case cases[] = {
      {&kJedecPart, 0x5555, 0x2AAA, true},
      {&kJedecPart, 0x555, 0x2AA, false},
      {&kShortDecodePart, 0x555, 0x2AA, true},
      {&kShortDecodePart, 0x5555, 0x2AAA, true},
      {&kSingleCommandPart, 0x5555, 0x2AAA, false},
  };
  for (const Case& c : cases) {
    ParallelPart part(*c.row);
    part.memory()[0] = 0x12;
    part.memory()[1] = 0x34;
    Unlocked(part, c.low, c.high, 0x90);
    SCOPED_TRACE(testing::Message() << "maker " << int(c.row->maker) << " at " << c.low);
    EXPECT_EQ(part.Read(0), c.id_mode ? c.row->maker : 0x12);
    EXPECT_EQ(part.Read(1), c.id_mode ? c.row->device : 0x34);
    Unlocked(part, c.low, c.high, 0xF0);
    EXPECT_EQ(part.Read(0), 0x12) << "back in read mode";
  }
}

TEST(FlashPartParallel, ByteProgramTogglesBitSixForItsBusyReads) {
  ParallelPart part(kJedecPart, 4);
  Unlocked(part, 0x5555, 0x2AAA, 0xA0);
  part.Write(0x100, 0x5A);
  Bytes reads;
  for (int i = 0; i < 6; ++i) reads.push_back(part.Read(0x100));
  // Bit 7 is the complement of the data while it programs.
  EXPECT_EQ(reads, (Bytes{0x80, 0xC0, 0x80, 0xC0, 0x5A, 0x5A}));
  EXPECT_EQ(part.operations, (std::vector<std::string>{"program 0x0100=0x5A"}));

  part.Write(0x100, 0xA5);  // no command: a plain write changes nothing
  Unlocked(part, 0x5555, 0x2AAA, 0xA0);
  part.Write(0x100, 0xF0);
  for (int i = 0; i < 4; ++i) part.Read(0);
  EXPECT_EQ(part.Read(0x100), 0x50) << "programming only clears bits";
}

TEST(FlashPartParallel, ChipAndBlockErase) {
  ParallelPart part(kJedecPart, 2);
  std::fill(part.memory().begin(), part.memory().end(), 0x00);
  Unlocked(part, 0x5555, 0x2AAA, 0x80);
  Unlocked(part, 0x5555, 0x2AAA, 0x30);
  EXPECT_EQ(part.operations, (std::vector<std::string>{"block erase 0x5000"}));
  EXPECT_TRUE(part.busy());
  part.Write(0x5555, 0xAA);  // ignored while busy
  EXPECT_EQ(part.Read(0), 0x00);
  EXPECT_EQ(part.Read(0), 0x40);
  EXPECT_FALSE(part.busy());
  EXPECT_EQ(part.Read(0x4FFF), 0x00);
  EXPECT_EQ(part.Read(0x5000), 0xFF);
  EXPECT_EQ(part.Read(0x5FFF), 0xFF);
  EXPECT_EQ(part.Read(0x6000), 0x00);

  part.faults.stuck = 0x1FFFF;
  Unlocked(part, 0x5555, 0x2AAA, 0x80);
  Unlocked(part, 0x5555, 0x2AAA, 0x10);
  part.Read(0);
  part.Read(0);
  EXPECT_EQ(part.Read(0), 0xFF);
  EXPECT_EQ(part.Read(0x1FFFE), 0xFF);
  EXPECT_EQ(part.Read(0x1FFFF), 0x00) << "the stuck byte";
}

TEST(FlashPartParallel, NeverCompletingPartTogglesForEver) {
  ParallelPart part(kJedecPart, 1);
  part.faults.never_completes = true;
  Unlocked(part, 0x5555, 0x2AAA, 0x80);
  Unlocked(part, 0x5555, 0x2AAA, 0x10);
  std::uint8_t previous = part.Read(0);
  for (int i = 0; i < 1000; ++i) {
    std::uint8_t now = part.Read(0);
    ASSERT_NE(now & 0x40, previous & 0x40) << "read " << i;
    previous = now;
  }
}

TEST(FlashPartParallel, SingleCommandProgramAndEraseWithVerify) {
  ParallelPart part(kSingleCommandPart);
  part.Write(0, 0x40);
  part.Write(0x10, 0x3C);
  part.Write(0, 0xC0);
  EXPECT_EQ(part.Read(0x10), 0x3C);
  Unlocked(part, 0x5555, 0x2AAA, 0xA0);  // not a command of this part
  part.Write(0x11, 0x00);
  EXPECT_EQ(part.Read(0x11), 0xFF);

  part.Write(0, 0x20);
  part.Write(0, 0x21);  // erase not confirmed
  EXPECT_EQ(part.Read(0x10), 0x3C);
  part.Write(0, 0x20);
  part.Write(0, 0x20);
  part.Write(0x10, 0xA0);
  EXPECT_EQ(part.Read(0x10), 0xFF);
  EXPECT_EQ(part.operations, (std::vector<std::string>{"program 0x0010=0x3C", "erase"}));

  ParallelPart jedec(kJedecPart);
  jedec.Write(0, 0x40);
  jedec.Write(0x10, 0x00);
  EXPECT_EQ(jedec.Read(0x10), 0xFF) << "a part without the single commands";
}

TEST(FlashPartParallel, BufferedPageProgramsWhenPollingStarts) {
  ParallelPart part(kBufferPart, 2);
  Unlocked(part, 0x5555, 0x2AAA, 0xA0);
  for (std::uint32_t i = 0; i < 128; ++i) part.Write(0x80 + i, static_cast<std::uint8_t>(i));
  EXPECT_TRUE(part.operations.empty()) << "still loading";
  EXPECT_NE(part.Read(0), part.Read(0)) << "bit 6 toggles while the page programs";
  EXPECT_EQ(part.Read(0x80), 0x00);
  EXPECT_EQ(part.Read(0xFF), 0x7F);
  EXPECT_EQ(part.Read(0x100), 0xFF);
  EXPECT_EQ(part.operations.size(), 128u);
}

// The FLSW engine.
using sim::FlswCommand;
using sim::FlswEngine;
namespace flsw = sim::flsw;

constexpr std::uint32_t kFlswSize = 0x10000;

std::uint32_t Control(std::uint32_t command, std::uint32_t address) {
  return command << flsw::kCommandShift | address;
}

TEST(FlashPartFlsw, AcceptsOnlyCommandsWhoseBytesFitTheFlash) {
  struct Case {
    const char* name;
    std::uint32_t command, address, count;
    bool rejects;
    bool accepted;
  };
  const Case cases[] = {
      {"read", flsw::kRead, 0x0000, 4, false, true},
      {"write of the last dword", flsw::kWrite, 0xFFFC, 4, false, true},
      {"largest count", flsw::kRead, 0x0000, flsw::kLargestCount, false, true},
      {"read past the end", flsw::kRead, 0xFFFD, 4, false, false},
      {"write past the end", flsw::kWrite, 0xF800, 0x801, false, false},
      {"count over 4095", flsw::kRead, 0x0000, 4096, false, false},
      {"count of 0", flsw::kWrite, 0x0000, 0, false, false},
      {"erase of the last byte", flsw::kErase, 0xFFFF, 0, false, true},
      {"erase past the end", flsw::kErase, kFlswSize, 0, false, false},
      {"device erase", flsw::kEraseDevice, 0x0000, 0, false, true},
      {"unknown command", 4, 0x0000, 4, false, false},
      {"engine that rejects", flsw::kRead, 0x0000, 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlswEngine engine(kFlswSize);
    engine.faults.rejects = c.rejects;
    engine.WriteCount(c.count);
    engine.WriteControl(Control(c.command, c.address));
    EXPECT_EQ(engine.commands, (std::vector<FlswCommand>{{c.command, c.address, c.count, c.accepted}}));
    EXPECT_EQ(engine.ReadControl(), flsw::kDone | (c.accepted ? flsw::kAccepted : 0) | Control(c.command, c.address));
    EXPECT_EQ(engine.erased.size(), c.accepted && c.command == flsw::kErase ? 1u : 0u);
    // A refused read or write starts no transfer.
    engine.ReadData();
    engine.WriteData(0xFFFFFFFF);
    const bool erase = c.command == flsw::kErase || c.command == flsw::kEraseDevice;
    EXPECT_EQ(engine.stray_data_accesses, c.accepted && !erase ? 1u : 2u);
    EXPECT_EQ(std::count(engine.memory().begin(), engine.memory().end(), 0xFF), kFlswSize);
  }
}

// Busy (bits 30-29 01b) for the set number of control reads after each
// accepted command and each data access; ready (10b) otherwise.
TEST(FlashPartFlsw, ReportsBusyAfterCommandsAndDataAccesses) {
  enum Step { kCommand, kRefused, kData, kStray };
  struct Case {
    const char* name;
    std::uint32_t busy_reads;
    bool never_ready;
    std::vector<Step> steps;
    std::string busy;  // one letter per control read after the steps: B busy, R ready
    bool busy_after_data = true;
  };
  const Case cases[] = {
      {"a new engine", 2, false, {}, "RRR"},
      {"after a command", 2, false, {kCommand}, "BBRR"},
      {"after a data access", 3, false, {kCommand, kData}, "BBBR"},
      {"after a refused command", 2, false, {kRefused}, "RR"},
      {"after a stray data access", 2, false, {kStray}, "RR"},
      {"no busy reads", 0, false, {kCommand, kData}, "R"},
      {"never ready", 0, true, {kCommand}, std::string(50, 'B')},
      {"never ready, further commands", 1, true, {kCommand, kCommand, kData}, std::string(50, 'B')},
      {"data accesses not busy", 2, false, {kCommand, kData}, "BBR", false},
      {"data accesses not busy, two of them", 1, false, {kCommand, kData, kData}, "BR", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlswEngine engine(kFlswSize, c.busy_reads);
    engine.faults.never_ready = c.never_ready;
    engine.busy_after_data = c.busy_after_data;
    for (Step step : c.steps) {
      switch (step) {
        case kCommand:
          engine.WriteCount(8);
          engine.WriteControl(Control(flsw::kRead, 0x100));
          break;
        case kRefused: engine.WriteControl(Control(5, 0x100)); break;
        case kData: engine.ReadData(); break;
        case kStray: engine.WriteData(0); break;
      }
    }
    const std::uint64_t before = engine.control_reads;
    std::string seen;
    for (std::size_t i = 0; i < c.busy.size(); ++i) {
      const std::uint32_t control = engine.ReadControl();
      const std::uint32_t state = control & (flsw::kBusy | flsw::kDone);
      seen += state == flsw::kBusy ? 'B' : state == flsw::kDone ? 'R' : '?';
    }
    EXPECT_EQ(seen, c.busy);
    EXPECT_EQ(engine.control_reads - before, c.busy.size());
  }
}

TEST(FlashPartFlsw, ReadTransfersGiveDwordsLowByteFirst) {
  struct Case {
    std::uint32_t address, count;
    std::vector<std::uint32_t> dwords;
  };
  const Case cases[] = {
      {0x10, 1, {0x11}},
      {0x10, 2, {0x1211}},
      {0x10, 3, {0x131211}},
      {0x10, 4, {0x14131211}},
      {0x11, 6, {0x15141312, 0x1716}},
      {0x00, 9, {0x04030201, 0x08070605, 0x09}},
      {kFlswSize - 5, 5, {0x04030201, 0x05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " bytes at 0x" << std::hex << c.address);
    FlswEngine engine(kFlswSize);
    for (std::uint32_t i = 0; i < 0x40; ++i) engine.memory()[i] = static_cast<std::uint8_t>(i + 1);
    for (std::uint32_t i = 0; i < 5; ++i) engine.memory()[kFlswSize - 5 + i] = static_cast<std::uint8_t>(i + 1);
    engine.WriteCount(c.count);
    engine.WriteControl(Control(flsw::kRead, c.address));
    std::vector<std::uint32_t> dwords;
    for (std::size_t i = 0; i < c.dwords.size(); ++i) dwords.push_back(engine.ReadData());
    EXPECT_EQ(dwords, c.dwords);
    EXPECT_EQ(engine.data_reads, c.dwords.size());
    EXPECT_EQ(engine.ReadData(), 0u) << "the transfer is over";
    EXPECT_EQ(engine.stray_data_accesses, 1u);
  }
}

TEST(FlashPartFlsw, WriteTransfersProgramOnlyTheirBytes) {
  struct Case {
    std::uint32_t address, count;
    std::vector<std::uint32_t> dwords;
    Bytes after;  // the flash from the address on
  };
  const Case cases[] = {
      {0x20, 1, {0x44332211}, {0x11, 0xFF, 0xFF}},
      {0x20, 2, {0x44332211}, {0x11, 0x22, 0xFF}},
      {0x20, 4, {0x44332211}, {0x11, 0x22, 0x33, 0x44, 0xFF}},
      {0x21, 6, {0x44332211, 0x00006655}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF}},
      // Bits only clear: the byte already programmed at 0x30 keeps its zeros.
      {0x2F, 3, {0x0F0F0FF0}, {0xF0, 0x00, 0x0F, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " bytes at 0x" << std::hex << c.address);
    FlswEngine engine(kFlswSize);
    engine.memory()[0x30] = 0xF0;
    engine.WriteCount(c.count);
    engine.WriteControl(Control(flsw::kWrite, c.address));
    for (std::uint32_t dword : c.dwords) engine.WriteData(dword);
    engine.WriteData(0);  // past the count: dropped
    EXPECT_EQ(Bytes(engine.memory().begin() + c.address, engine.memory().begin() + c.address + c.after.size()),
              c.after);
    EXPECT_EQ(engine.memory()[c.address - 1], 0xFF);
    EXPECT_EQ(engine.data_writes, c.dwords.size());
    EXPECT_EQ(engine.stray_data_accesses, 1u);
  }
}

TEST(FlashPartFlsw, ACommandEndsTheTransferUnderWay) {
  FlswEngine engine(kFlswSize);
  engine.WriteCount(8);
  engine.WriteControl(Control(flsw::kWrite, 0x100));
  engine.WriteData(0);
  engine.WriteControl(Control(7, 0));  // refused, yet the write is over
  engine.WriteData(0);
  EXPECT_EQ(engine.memory()[0x104], 0xFF);
  EXPECT_EQ(engine.data_writes, 1u);
  EXPECT_EQ(engine.stray_data_accesses, 1u);
}

TEST(FlashPartFlsw, EraseBlanksTheSectorHoldingTheAddressButTheStuckByte) {
  FlswEngine engine(kFlswSize);
  std::fill(engine.memory().begin(), engine.memory().end(), 0x00);
  engine.faults.stuck = 0x1010;
  engine.WriteControl(Control(flsw::kErase, 0x1234));
  engine.WriteControl(Control(flsw::kErase, 0xF000));
  EXPECT_EQ(engine.erased, (std::vector<std::uint32_t>{0x1000, 0xF000}));
  const auto& memory = engine.memory();
  EXPECT_EQ(std::count(memory.begin() + 0x1000, memory.begin() + 0x2000, 0xFF), 0xFFF);
  EXPECT_EQ(memory[0x1010], 0x00) << "the stuck byte";
  EXPECT_EQ(memory[0x0FFF], 0x00);
  EXPECT_EQ(memory[0x2000], 0x00);
  EXPECT_EQ(std::count(memory.begin() + 0xF000, memory.end(), 0xFF), 0x1000);
}

// The tests' adapter: a serial part on the bit-banged lines and the FLSW
// engine behind its registers, reached through the MAC register entries the
// way the library's code reaches them.
class FlashAdapterWiring : public ::testing::Test {
 protected:
  std::uint32_t Read(std::uint32_t offset) {
    std::uint32_t value = 0;
    EXPECT_EQ(adapter_.Operations.ReadMacRegister32(&adapter_, offset, &value), 0u);
    return value;
  }
  void Write(std::uint32_t offset, std::uint32_t value) {
    EXPECT_EQ(adapter_.Operations.WriteMacRegister32(&adapter_, offset, value), 0u);
  }
  // One chip-select cycle driven through the record's registers and masks:
  // data out set, then a clock pulse; each answer bit read after a pulse.
  Bytes Cycle(const Bytes& out, int answer) {
    const HwlFlashInfo& info = adapter_.FlashInfo;
    Write(info.SpiControlRegister, 0);
    for (std::uint8_t byte : out) {
      for (int bit = 7; bit >= 0; --bit) {
        Write(info.SpiDataRegister, (byte >> bit) & 1 ? info.SpiDataOutMask : 0);
        Write(info.SpiControlRegister, info.SpiClockMask);
        Write(info.SpiControlRegister, 0);
      }
    }
    Bytes in;
    for (int i = 0; i < answer; ++i) {
      std::uint8_t value = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (i != 0 || bit != 0) {
          Write(info.SpiControlRegister, info.SpiClockMask);
          Write(info.SpiControlRegister, 0);
        }
        const std::uint32_t line = (Read(info.SpiDataRegister) & info.SpiDataInMask) >> info.SpiDataInShift;
        value = static_cast<std::uint8_t>(value << 1 | line);
      }
      in.push_back(value);
    }
    Write(info.SpiControlRegister, info.SpiSelectMask);
    return in;
  }

  sim::Machine machine_;
  HwlAdapter adapter_{};
  test::FlashAdapter flash_{machine_, &adapter_};
};

TEST_F(FlashAdapterWiring, LinesCarryACycleToThePartAndBack) {
  SpiPart part(kPagePart);
  flash_.ConnectLines(part);
  EXPECT_EQ(Read(test::kSpiControlRegister), test::kSpiSelect) << "deselected at reset";
  EXPECT_EQ(Read(test::kSpiDataRegister), test::kSpiDataIn) << "data in pulled up";
  EXPECT_EQ(Cycle({0x9F}, 3), (Bytes{0xC2, 0x20, 0x15}));
  part.memory()[0x1234] = 0x5A;
  EXPECT_EQ(Cycle({0x03, 0x00, 0x12, 0x34}, 1), (Bytes{0x5A}));
  EXPECT_EQ(part.log.size(), 2u);
  EXPECT_FALSE(part.selected());

  // Chip select and a rising clock in one write: the part takes that edge
  // as the opcode's first bit; clock falling as select rises ends the cycle.
  Write(test::kSpiDataRegister, test::kSpiDataOut);
  Write(test::kSpiControlRegister, test::kSpiClock);
  Write(test::kSpiControlRegister, 0);
  for (int bit = 6; bit >= 0; --bit) {
    Write(test::kSpiDataRegister, (0x9F >> bit) & 1 ? test::kSpiDataOut : 0);
    Write(test::kSpiControlRegister, test::kSpiClock);
    Write(test::kSpiControlRegister, 0);
  }
  EXPECT_EQ(Read(test::kSpiDataRegister) & test::kSpiDataIn, 0xC2u >> 7 << test::kSpiDataInShift);
  Write(test::kSpiControlRegister, test::kSpiClock);
  Write(test::kSpiControlRegister, test::kSpiSelect);
  EXPECT_FALSE(part.selected());
  EXPECT_EQ(part.log.back().opcode, 0x9F);
  EXPECT_EQ(part.log.back().answered, 1u) << "the falling edge came after deselection";

  // Logging off: the accesses still count but nothing is kept.
  flash_.window.log = false;
  part.log.logging = false;
  const std::size_t accesses = flash_.registers.log.size();
  const std::uint64_t writes = flash_.window.writes;
  EXPECT_EQ(Cycle({0x9F}, 3), (Bytes{0xC2, 0x20, 0x15}));
  EXPECT_EQ(flash_.registers.log.size(), accesses);
  EXPECT_EQ(part.log.size(), 3u);
  EXPECT_GT(flash_.window.writes, writes);
}

TEST_F(FlashAdapterWiring, FlswRegistersReachTheEngine) {
  FlswEngine engine(kFlswSize);
  flash_.ConnectFlsw(engine);
  EXPECT_EQ(adapter_.FlashInfo.FlashSize, kFlswSize);
  engine.memory()[0x200] = 0x78;
  engine.memory()[0x201] = 0x56;
  Write(adapter_.FlashInfo.FlswCountRegister, 2);
  EXPECT_EQ(Read(adapter_.FlashInfo.FlswCountRegister), 2u);
  Write(adapter_.FlashInfo.FlswControlRegister, Control(flsw::kRead, 0x200));
  EXPECT_EQ(Read(adapter_.FlashInfo.FlswControlRegister), flsw::kDone | flsw::kAccepted | Control(flsw::kRead, 0x200));
  EXPECT_EQ(Read(adapter_.FlashInfo.FlswDataRegister), 0x5678u);

  // Writes and erases count as unowned until ownership is taken.
  Write(test::kFlswCount, 4);
  Write(test::kFlswControl, Control(flsw::kWrite, 0x300));
  Write(test::kFlswData, 0x11223344);
  Write(test::kFlswControl, Control(flsw::kErase, 0x2000));
  EXPECT_EQ(flash_.unowned_flsw_writes, 2);
  EXPECT_EQ(adapter_.Operations.AcquireFlashOwnership(&adapter_, 1), 0u);
  Write(test::kFlswControl, Control(flsw::kErase, 0x3000));
  Write(test::kFlswCount, 4);
  Write(test::kFlswControl, Control(flsw::kWrite, 0x400));
  Write(test::kFlswData, 0);
  EXPECT_EQ(adapter_.Operations.ReleaseFlashOwnership(&adapter_), 0u);
  EXPECT_EQ(flash_.unowned_flsw_writes, 2);
  EXPECT_EQ(flash_.ownership, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(engine.memory()[0x300], 0x44);
  EXPECT_EQ(engine.erased, (std::vector<std::uint32_t>{0x2000, 0x3000}));
}

}  // namespace

// Another family's layout: done, busy and error where it puts them, and
// writes that store the bytes as they are, each reported as it lands.
TEST(FlashPartFlsw, ALayoutPlacesItsBitsAndMayStoreWrites) {
  constexpr sim::FlswLayout kLayout{
      .accepted = 1u << 28, .busy = 1u << 31, .done = 1u << 30, .error = 1u << 29, .stores = true};
  struct Case {
    const char* name;
    bool rejects, error, never_ready;
    std::uint32_t after_command;  // the control register's state bits once the write is over
    bool stored;
  };
  const Case cases[] = {
      {"taken", false, false, false, kLayout.accepted | kLayout.done, true},
      {"refused", true, false, false, kLayout.done, false},
      {"error", false, true, false, kLayout.accepted | kLayout.error | kLayout.done, true},
      {"never done", false, false, true, kLayout.accepted | kLayout.busy, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlswEngine engine(kFlswSize, 1, kLayout);
    engine.memory()[0x11] = 0x0F;
    engine.faults.rejects = c.rejects;
    engine.faults.error = c.error;
    engine.faults.never_ready = c.never_ready;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> landed;
    engine.written = [&](std::uint32_t address, std::uint8_t byte) { landed.emplace_back(address, byte); };
    engine.WriteCount(2);
    engine.WriteControl(Control(flsw::kWrite, 0x10));
    if (!c.rejects) EXPECT_EQ(engine.ReadControl() & (kLayout.busy | kLayout.done), kLayout.busy) << "busy a read";
    engine.WriteData(0x0000F0A5);
    engine.ReadControl();
    EXPECT_EQ(engine.ReadControl() & 0xF0000000, c.after_command);
    // Stored as written: the 0x0F byte takes 0xF0, which programming could not.
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected = {{0x10, 0xA5}, {0x11, 0xF0}};
    EXPECT_EQ(landed, c.stored ? expected : decltype(landed){});
    EXPECT_EQ(engine.memory()[0x11], c.stored ? 0xF0 : 0x0F);
  }
}
