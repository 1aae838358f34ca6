// The flash part models: a serial part driven line by line, and a parallel
// part in a window, each with its identification, programming, erasing,
// busy signalling, protection and faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/devices/flash_parts/spi_part.h"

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
struct Lines {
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
    Lines lines{part};
    EXPECT_EQ(lines.Cycle(c.command, static_cast<int>(c.answer.size())), c.answer)
        << "opcode " << int(c.command[0]) << " of part " << int(c.row->jedec_id[0]);
    EXPECT_EQ(lines.Last(), c.outcome);
  }
}

TEST(FlashPartSpi, LeadingAnswerBitIsOnTheLineRightAfterTheCommand) {
  SpiPart part(kBytePart);  // 0xBF: top bit 1
  Lines lines{part};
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
  Lines lines{part};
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
  Lines lines{part};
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
    Lines lines{part};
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
  Lines lines{part};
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
  Lines lines{part};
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
  Lines lines{part};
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
    Lines lines{part};
    lines.Cycle({0x06});
    lines.Cycle({0x20, 0, 0, 0});
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(lines.Status() & 1, 1) << "poll " << i;
  }
  {
    SpiPart part(kPagePart);
    part.faults.stuck = 0x1003;
    std::fill(part.memory().begin(), part.memory().begin() + 0x2000, 0x00);
    Lines lines{part};
    lines.Cycle({0x06});
    lines.Cycle({0x20, 0x00, 0x10, 0x00});
    EXPECT_EQ(lines.Cycle({0x03, 0x00, 0x10, 0x02}, 3), (Bytes{0xFF, 0x00, 0xFF}));
  }
  {
    SpiPart part(kPagePart);
    part.faults.ignores_write_enable = true;
    Lines lines{part};
    lines.Cycle({0x06});
    EXPECT_EQ(lines.Status(), 0x00);
    lines.Cycle({0x02, 0, 0, 0, 0x00});
    EXPECT_EQ(lines.Last(), SpiPartOutcome::kNotEnabled);
  }
}

TEST(FlashPartSpi, WriteCommandEndingInsideAByteIsIgnored) {
  SpiPart part(kPagePart);
  Lines lines{part};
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

}  // namespace
