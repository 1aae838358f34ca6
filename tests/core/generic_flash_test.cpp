// The generic flash layer over simulated parts: window access, parallel
// identification, erase and the three parallel programming methods, and the
// whole-image, region and shared-image writers. Parts are small (32 or 64 KB)
// because every device access costs real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_flash_i.h"
#include "hwl_polls_i.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "support/flash_adapter.h"
#include "support/open_adapter.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace {

using Lines = std::vector<std::string>;

constexpr std::uint32_t kSmall = 0x8000;

// Unlocked-command parts of 32 KB; the ID decides the method, not the size.
sim::ParallelPartRow UnlockedRow(std::uint16_t id, std::uint32_t page = 0) {
  return {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), kSmall, 0x7FFF, true, false, 0, page};
}
// A part of the older single-write commands only.
sim::ParallelPartRow SingleRow(std::uint16_t id, std::uint32_t size = kSmall) {
  return {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), size, 0x7FFF, false, true, 0, 0};
}

// A 64 KB SPI part with 4 KB sectors (D7h) and 32 KB blocks (D8h).
const sim::SpiPartRow kSpiRow = {{0x9D, 0x7B, 0x10}, std::nullopt, std::nullopt, std::nullopt, 0x10000, 0x1000,
                                 0x8000, 256, 0, 0xD7, 0xD8, true, false, false};

std::vector<std::uint8_t> PatternWithErasedBytes(std::uint32_t length) {
  std::vector<std::uint8_t> data(length);
  for (std::uint32_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  for (std::uint32_t i = 3; i < length; i += 97) data[i] = 0xFF;  // erased bytes the JEDEC method skips
  return data;
}

std::vector<std::uint8_t> gFlashProgress;
void RecordFlashProgress(std::uint8_t percent) { gFlashProgress.push_back(percent); }

class GenericFlash : public test::OpenAdapterTest {
 protected:
  GenericFlash() : OpenAdapterTest(0x0006) {
    flash_.emplace(machine_, adapter_);
    gFlashProgress.clear();
    HwlSetDebugMask(0x90000);  // entry and flash traces
    ClearTrace();
  }
  void TearDown() override {
    flash_.reset();
    OpenAdapterTest::TearDown();
  }

  test::FlashAdapter& Flash() { return *flash_; }
  std::uint64_t Microseconds() const { return machine_.clock.NowMicroseconds(); }

  static int Count(const sim::ParallelPart& part, std::uint32_t offset, std::uint8_t value, bool write) {
    return static_cast<int>(std::count(part.log.begin(), part.log.end(), sim::ParallelPartAccess{offset, value, write}));
  }
  static int Reads(const sim::ParallelPart& part, std::uint32_t offset) {
    return static_cast<int>(std::count_if(part.log.begin(), part.log.end(),
                                          [&](const auto& a) { return !a.write && a.offset == offset; }));
  }
  static std::vector<sim::ParallelPartAccess> Writes(const sim::ParallelPart& part) {
    std::vector<sim::ParallelPartAccess> writes;
    for (const auto& access : part.log) {
      if (access.write) writes.push_back(access);
    }
    return writes;
  }
  static bool HasLine(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // A parallel part in the window, with the layer's window, erase and writer entries.
  void UseParallel(sim::ParallelPart& part, std::uint16_t id) {
    Flash().MapWindow(part);
    Flash().UseParallelOperations();
    adapter_->FlashInfo.FlashId = id;
  }

  // An SPI part on the lines and in a programming window, identified.
  void UseSpi(sim::SpiPart& part, std::uint32_t window = 0) {
    Flash().ConnectLines(part);
    Flash().MapWindow(part, true, window);
    Flash().UseSerialOperations();
    ASSERT_EQ(_HwlIdentifySerialFlash(adapter_), HWL_SUCCESS);
    ASSERT_EQ(adapter_->FlashInfo.SerialFlashSize, 0x10000u);
    ClearTrace();
  }

  std::optional<test::FlashAdapter> flash_;
};

// ---- window access --------------------------------------------------------------------------
using GenericFlashWindow = GenericFlash;

TEST_F(GenericFlashWindow, AccessesLieWithinTheFlashSize) {
  sim::ParallelPart part(UnlockedRow(0xBFB4));
  part.memory()[0x7FFC] = 0x11;
  part.memory()[0x7FFD] = 0x22;
  part.memory()[0x7FFE] = 0x33;
  part.memory()[0x7FFF] = 0x44;
  UseParallel(part, 0xBFB4);

  std::uint32_t dword = 0;
  std::uint16_t word = 0;
  std::uint8_t byte = 0;
  EXPECT_EQ(HwlReadFlash32(adapter_, 0x7FFC, &dword), HWL_SUCCESS);
  EXPECT_EQ(dword, 0x44332211u);
  EXPECT_EQ(HwlReadFlash16(adapter_, 0x7FFE, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0x4433u);
  EXPECT_EQ(HwlReadFlash8(adapter_, 0x7FFF, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x44u);

  part.log.clear();
  EXPECT_EQ(HwlReadFlash32(adapter_, 0x7FFD, &dword), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReadFlash16(adapter_, 0x7FFF, &word), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReadFlash8(adapter_, kSmall, &byte), HWL_INVALID_PARAMETER);
  // Offsets whose end wraps past 4 GB are refused, not carried out.
  EXPECT_EQ(HwlReadFlash32(adapter_, 0xFFFFFFFE, &dword), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlWriteFlash32(adapter_, 0xFFFFFFFD, 0), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlWriteFlash16(adapter_, 0x7FFF, 0), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlGenericReadFlash8(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlGenericReadFlash8(reinterpret_cast<HwlAdapter*>(0x1000), 0, &byte), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGenericWriteFlash8(nullptr, 0, 0), status::kAdapterHandleIsInvalid);
  EXPECT_TRUE(part.log.empty()) << "a refused access reaches no part";

  const HWL_DEVICE_ADDRESS window = adapter_->FlashInfo.WindowVirtual;
  adapter_->FlashInfo.WindowVirtual = 0;
  EXPECT_EQ(HwlReadFlash8(adapter_, 0, &byte), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlWriteFlash8(adapter_, 0, 0), HWL_INVALID_PARAMETER);
  adapter_->FlashInfo.WindowVirtual = window;
}

TEST_F(GenericFlashWindow, WritesWaitTwoMicrosecondsThenReachThePart) {
  sim::ParallelPart part(UnlockedRow(0xBFB4));
  UseParallel(part, 0xBFB4);
  ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
  part.log.clear();
  std::uint64_t before = Microseconds();
  EXPECT_EQ(HwlWriteFlash32(adapter_, 0x7FFC, 0x44332211), HWL_SUCCESS);
  EXPECT_GE(Microseconds() - before, 2u);
  before = Microseconds();
  EXPECT_EQ(HwlWriteFlash16(adapter_, 0x100, 0x6655), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteFlash8(adapter_, 0x7FFF, 0x77), HWL_SUCCESS);
  EXPECT_GE(Microseconds() - before, 4u);
  EXPECT_EQ(part.log, (std::vector<sim::ParallelPartAccess>{{0x7FFC, 0x11, true},
                                                            {0x7FFD, 0x22, true},
                                                            {0x7FFE, 0x33, true},
                                                            {0x7FFF, 0x44, true},
                                                            {0x100, 0x55, true},
                                                            {0x101, 0x66, true},
                                                            {0x7FFF, 0x77, true}}));
}

// ---- parallel identification ----------------------------------------------------------------
using GenericFlashIdentify = GenericFlash;

TEST_F(GenericFlashIdentify, ReadsTheIdInIdModeAndSizesItFromTheTable) {
  sim::ParallelPart part(UnlockedRow(0xBFD4));  // a 64 KB ID on a 32 KB model: the size is the table's
  UseParallel(part, 0);
  std::uint32_t size = 0;
  std::uint16_t id = 0;
  ASSERT_EQ(_HwlGetFlashIdAndSize(adapter_, &size, &id), HWL_SUCCESS);
  EXPECT_EQ(id, 0xBFD4);
  EXPECT_EQ(size, 0x10000u);
  EXPECT_EQ(part.log, (std::vector<sim::ParallelPartAccess>{{0x5555, 0xAA, true},
                                                            {0x2AAA, 0x55, true},
                                                            {0x5555, 0x90, true},
                                                            {0, 0xBF, false},
                                                            {1, 0xD4, false},
                                                            {0x5555, 0xAA, true},
                                                            {0x2AAA, 0x55, true},
                                                            {0x5555, 0xF0, true}}));
  EXPECT_EQ(part.operations, (Lines{"id mode", "read mode"}));
  EXPECT_EQ(Flash().write_enables, 1);
  EXPECT_EQ(Flash().write_disables, 1);
  EXPECT_FALSE(Flash().writes_enabled);
  EXPECT_EQ(Trace(), (Lines{"00010200 Entering _HwlGetFlashIdAndSize - Issuing Parallel Flash ID Command\n"}));

  EXPECT_EQ(_HwlGetFlashIdAndSize(adapter_, nullptr, &id), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlGetFlashIdAndSize(adapter_, &size, nullptr), HWL_INVALID_PARAMETER);
}

TEST_F(GenericFlashIdentify, AnUnknownIdHasSizeZero) {
  sim::ParallelPart part(UnlockedRow(0x7712));
  UseParallel(part, 0);
  std::uint32_t size = 1;
  std::uint16_t id = 0;
  ASSERT_EQ(_HwlGetFlashIdAndSize(adapter_, &size, &id), HWL_SUCCESS);
  EXPECT_EQ(id, 0x7712);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Trace().back(), "00080000 Flash ID 0x7712 not recognized\n");
}

TEST_F(GenericFlashIdentify, SizeTable) {
  const struct {
    std::uint16_t id;
    std::uint32_t size;
  } cases[] = {{0x1FDC, 0x8000},  {0x31B9, 0x8000},  {0x2027, 0x10000}, {0xBFD4, 0x10000}, {0x1F35, 0x20000},
               {0xBFD5, 0x20000}, {0x6601, 0x20000}, {0x012A, 0x40000}, {0x31BD, 0x40000}, {0x6602, 0x40000},
               {0x1F13, 0x80000}, {0xBFD7, 0x80000}, {0x1F45, 0},       {0xFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(_HwlGetParallelFlashSize(c.id), c.size) << std::hex << c.id;
}

// ---- parallel erase -------------------------------------------------------------------------
using GenericFlashErase = GenericFlash;

TEST_F(GenericFlashErase, ABlankPartIsNotErased) {
  sim::ParallelPart part(UnlockedRow(0xBFB4));
  UseParallel(part, 0xBFB4);
  EXPECT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(Writes(part).empty());
  EXPECT_EQ(part.log.size(), kSmall) << "every byte read once";
  EXPECT_EQ(Flash().write_enables, 0);
}

TEST_F(GenericFlashErase, TheCommand40GroupErasesBy20hAndChecksEveryByte) {
  constexpr std::uint32_t kSize = 0x1000;  // every byte is checked: keep it short
  sim::ParallelPart part(SingleRow(0x31B9, kSize));
  part.memory()[0x10] = 0x00;
  part.memory()[kSize - 1] = 0x12;
  UseParallel(part, 0x31B9);
  ASSERT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  EXPECT_EQ(part.memory(), std::vector<std::uint8_t>(kSize, 0xFF));
  EXPECT_EQ(part.operations, (Lines{"erase"}));
  const auto writes = Writes(part);
  ASSERT_EQ(writes.size(), 2 + kSize);
  EXPECT_EQ(writes[0], (sim::ParallelPartAccess{0, 0x20, true}));
  EXPECT_EQ(writes[1], (sim::ParallelPartAccess{0, 0x20, true}));
  EXPECT_EQ(writes[2 + 0x123], (sim::ParallelPartAccess{0x123, 0xA0, true}));
  EXPECT_EQ(writes.back(), (sim::ParallelPartAccess{kSize - 1, 0xA0, true}));
  EXPECT_EQ(Flash().write_enables, 1);
  EXPECT_EQ(Flash().write_disables, 1);
}

TEST_F(GenericFlashErase, AByteThatStaysProgrammedFailsAfterTenAttempts) {
  sim::ParallelPart part(SingleRow(0x6601));
  part.memory()[0x10] = 0x00;
  part.faults.stuck = 0x10;
  UseParallel(part, 0x6601);
  EXPECT_EQ(HwlEraseFlashImage(adapter_), status::kIoFailure);
  EXPECT_EQ(part.operations, Lines(10, "erase"));
  EXPECT_EQ(Count(part, 0x10, 0xA0, true), 10) << "each attempt ends at the byte";
  EXPECT_EQ(Count(part, 0x11, 0xA0, true), 0);
  EXPECT_EQ(Flash().write_disables, 1);
}

TEST_F(GenericFlashErase, OtherPartsTakeTheJedecChipErase) {
  // Busy for longer than one toggle poll of 1000 read pairs.
  sim::ParallelPart part(UnlockedRow(0xBFB4), 3001);
  part.memory()[5] = 0x00;
  UseParallel(part, 0xBFB4);
  ASSERT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Writes(part), (std::vector<sim::ParallelPartAccess>{{0x5555, 0xAA, true},
                                                                {0x2AAA, 0x55, true},
                                                                {0x5555, 0x80, true},
                                                                {0x5555, 0xAA, true},
                                                                {0x2AAA, 0x55, true},
                                                                {0x5555, 0x10, true}}));
  EXPECT_EQ(part.operations, (Lines{"chip erase"}));
  EXPECT_EQ(part.memory(), std::vector<std::uint8_t>(kSmall, 0xFF));
  EXPECT_FALSE(part.busy());
  EXPECT_EQ(Flash().write_disables, 1);
  EXPECT_TRUE(Trace().empty()) << "no manual check";
}

// The wait's fallback: after the polls give up, every byte is checked.
TEST_F(GenericFlashErase, AWaitWhosePollsGiveUpChecksEveryByte) {
  const struct {
    const char* name;
    std::uint32_t busy_reads;
    bool never_completes;
    std::optional<std::uint32_t> stuck;
    HWL_STATUS result;
    Lines trace;
  } cases[] = {
      {"finished just after the polls", 2000, false, std::nullopt, HWL_SUCCESS,
       {"00080000 Flash polling didnt work. Checking flash manually\n"}},
      {"a byte kept its contents", 2000, false, 0x1234, status::kFlashWriteFailed,
       {"00080000 Flash polling didnt work. Checking flash manually\n",
        "00080000 Byte 4660 did not erase. Contains: 5a\n"}},
      {"never completes", 0, true, std::nullopt, status::kFlashWriteFailed,
       {"00080000 Flash polling didnt work. Checking flash manually\n",
        "00080000 Byte 0 did not erase. Contains: 00\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ParallelPart part(UnlockedRow(0xBFB4), c.busy_reads);
    part.faults.never_completes = c.never_completes;
    part.memory()[0x1234] = 0x5A;
    part.faults.stuck = c.stuck;
    UseParallel(part, 0xBFB4);
    ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
    for (const auto& [offset, value] : std::vector<std::pair<std::uint32_t, std::uint8_t>>{
             {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}}) {
      ASSERT_EQ(HwlWriteFlash8(adapter_, offset, value), HWL_SUCCESS);
    }
    ClearTrace();
    const int disables = Flash().write_disables;
    EXPECT_EQ(_HwlParallelChipEraseWait(adapter_, 1), c.result);
    EXPECT_EQ(Trace(), c.trace);
    EXPECT_EQ(Flash().write_disables, disables + 1);
    EXPECT_EQ(Reads(part, 0), 2000 + 1) << "one poll of 1000 pairs, then the check";
  }
}

// ---- programming by each method -------------------------------------------------------------
using GenericFlashProgram = GenericFlash;

TEST_F(GenericFlashProgram, EachMethodLandsTheImage) {
  const struct {
    const char* name;
    std::uint16_t id;
    sim::ParallelPartRow row;
    bool ends_at_100;
  } cases[] = {
      {"command 40h", 0x31B9, SingleRow(0x31B9), false},
      {"sector buffer", 0x1FDC, UnlockedRow(0x1FDC, 64), false},
      {"JEDEC A0h", 0xBFB4, UnlockedRow(0xBFB4), true},
  };
  const auto image = PatternWithErasedBytes(2100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ParallelPart part(c.row, 3);
    UseParallel(part, c.id);
    gFlashProgress.clear();
    const int enables = Flash().write_enables;
    const int disables = Flash().write_disables;
    ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), 2100, RecordFlashProgress), HWL_SUCCESS);
    std::vector<std::uint8_t> expected(kSmall, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin());
    EXPECT_EQ(part.memory(), expected);
    std::vector<std::uint8_t> progress = {0, 48, 97};
    if (c.ends_at_100) progress.push_back(100);
    EXPECT_EQ(gFlashProgress, progress);
    EXPECT_EQ(Flash().write_enables, enables + 1) << "a blank part is not erased";
    EXPECT_EQ(Flash().write_disables, disables + 1);
    EXPECT_FALSE(Flash().writes_enabled);
  }
}

TEST_F(GenericFlashProgram, TheJedecMethodSkipsErasedBytes) {
  sim::ParallelPart part(UnlockedRow(0x1F03), 2);
  UseParallel(part, 0x1F03);
  const std::vector<std::uint8_t> image = {0x12, 0xFF, 0xFF, 0x34};
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), 4, nullptr), HWL_SUCCESS);
  EXPECT_EQ(part.operations, (Lines{"program 0x0000=0x12", "program 0x0003=0x34"}));
  EXPECT_EQ(Count(part, 0x5555, 0xA0, true), 2);
}

TEST_F(GenericFlashProgram, SectorBufferPagesFollowTheId) {
  const struct {
    std::uint16_t id;
    std::uint32_t page;
  } cases[] = {{0x1FDC, 64}, {0x1FBA, 256}, {0xBF3D, 128}, {0x1F35, 128}};
  const auto image = PatternWithErasedBytes(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    sim::ParallelPart part(UnlockedRow(c.id, c.page));
    UseParallel(part, c.id);
    ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), 1000, nullptr), HWL_SUCCESS);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), part.memory().begin()));
    EXPECT_EQ(Count(part, 0x5555, 0xA0, true), static_cast<int>((1000 + c.page - 1) / c.page));
  }
}

TEST_F(GenericFlashProgram, AByteThatNeverProgramsFails) {
  auto ignores_commands = SingleRow(0x31B9);
  ignores_commands.single_commands = false;  // 40h does nothing: the byte never reads back
  const struct {
    const char* name;
    std::uint16_t id;
    sim::ParallelPartRow row;
    std::optional<std::uint32_t> stuck;
  } cases[] = {
      {"command 40h: 25 tries", 0x31B9, ignores_commands, std::nullopt},
      {"sector buffer: 10 verify passes", 0x1FDC, UnlockedRow(0x1FDC, 64), 0x50},
      {"JEDEC A0h: 25 read-backs", 0xBFB4, UnlockedRow(0xBFB4), 0x50},
  };
  std::vector<std::uint8_t> image(0x100, 0x5A);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ParallelPart part(c.row, 2);
    if (c.stuck) {
      part.memory()[*c.stuck] = 0x00;  // survives the chip erase
      part.faults.stuck = c.stuck;
    }
    UseParallel(part, c.id);
    const int disables = Flash().write_disables;
    EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 0x100, nullptr), status::kFlashWriteFailed);
    // A part with a programmed byte is erased first.
    EXPECT_EQ(Flash().write_disables, disables + (c.stuck ? 2 : 1));
    EXPECT_FALSE(Flash().writes_enabled);
    if (c.id == 0x31B9) {
      EXPECT_EQ(Count(part, 0, 0x40, true), 25);
      EXPECT_EQ(Reads(part, 0), 25 + 1 + 1) << "blank check, the read before programming, 25 read-backs";
    } else if (c.id == 0x1FDC) {
      EXPECT_EQ(Reads(part, 0x50), 1 + 10) << "the blank check, then ten verify passes";
      EXPECT_EQ(part.memory()[0x80], 0xFF) << "programming stops at the failing page";
    } else {
      EXPECT_EQ(Reads(part, 0x50), 1 + 25);
      EXPECT_EQ(part.memory()[0x51], 0xFF);
    }
  }
}

// ---- whole-image write ----------------------------------------------------------------------
using GenericFlashImage = GenericFlash;

int gErases = 0;
int gEraseFailures = 0;
HWL_STATUS CountedErase(HwlAdapter*) {
  ++gErases;
  return gErases <= gEraseFailures ? status::kTimeoutError : HWL_SUCCESS;
}

TEST_F(GenericFlashImage, TheEraseIsTriedTenTimes) {
  sim::ParallelPart part(UnlockedRow(0xBFB4));
  UseParallel(part, 0xBFB4);
  Ops().EraseFlashImage = CountedErase;
  const std::vector<std::uint8_t> image = {1, 2, 3};

  gErases = 0;
  gEraseFailures = 100;
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 3, nullptr), status::kTimeoutError);
  EXPECT_EQ(gErases, 10);
  EXPECT_EQ(Trace(), (Lines{"00080000 Flash erase error\n"}));
  EXPECT_EQ(Flash().write_enables, 0) << "nothing programmed";

  gErases = 0;
  gEraseFailures = 9;
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 3, nullptr), HWL_SUCCESS);
  EXPECT_EQ(gErases, 10);
  EXPECT_EQ(part.memory()[2], 3);
}

TEST_F(GenericFlashImage, TheImageMustFitTheFlash) {
  sim::ParallelPart part(UnlockedRow(0xBFB4));
  UseParallel(part, 0xBFB4);
  const std::vector<std::uint8_t> image(kSmall + 1, 0);
  EXPECT_EQ(_HwlGenericWriteFlashImage(adapter_, nullptr, 1, nullptr), status::kFlashImageIsBad);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), kSmall + 1, nullptr), status::kFlashImageIsBad);
  EXPECT_EQ(_HwlGenericWriteFlashImage(nullptr, image.data(), 1, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_TRUE(part.log.empty());
}

TEST_F(GenericFlashImage, ASerialPartIsErasedAndProgrammedByTheSerialCode) {
  sim::SpiPart part(kSpiRow, 2);
  part.memory()[100] = 0x00;
  part.memory()[0x1000] = 0x00;  // past the image: its sector stays
  UseSpi(part, 0x20000);  // a window twice the part
  const auto image = PatternWithErasedBytes(3000);

  // The serial size bounds the image, not the larger window.
  std::vector<std::uint8_t> big(0x10001, 0);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, big.data(), 0x10001, nullptr), status::kFlashImageIsBad);

  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), 3000, RecordFlashProgress), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), part.memory().begin()));
  EXPECT_EQ(part.memory()[0x1000], 0x00);
  EXPECT_EQ(gFlashProgress, (std::vector<std::uint8_t>{0, 34, 68}));
  EXPECT_FALSE(Flash().writes_enabled);
}

// ---- region write ---------------------------------------------------------------------------
using GenericFlashRegion = GenericFlash;

TEST_F(GenericFlashRegion, OnlyAnIdentifiedSerialPartIsWrittenByRegions) {
  const std::vector<std::uint8_t> data(16, 0);
  EXPECT_EQ(_HwlGenericWriteFlashRegion(adapter_, data.data(), 16, 0, nullptr), status::kNotImplemented);
  EXPECT_EQ(_HwlGenericWriteFlashRegion(nullptr, data.data(), 16, 0, nullptr), status::kAdapterHandleIsInvalid);
}

TEST_F(GenericFlashRegion, OffsetLengthAndGranuleChecks) {
  const std::vector<std::uint8_t> data(16, 0);
  const struct {
    const char* name;
    std::uint32_t small_sector;
    std::uint32_t block;
    bool null_data;
    std::uint32_t offset;
    std::uint32_t length;
    HWL_STATUS result;
    Lines trace;
  } cases[] = {
      {"offset past the part", 0x1000, 0x8000, false, 0x10001, 0, status::kFlashIndexIsBadOrOurOfRange,
       {"00080000 Incorrect Region Offset 0x10001\n"}},
      {"length past the end", 0x1000, 0x8000, false, 0xF000, 0x1001, status::kFlashImageIsBad, {}},
      {"length that wraps past 4 GB", 0x1000, 0x8000, false, 0x8000, 0xFFFF9000, status::kFlashImageIsBad, {}},
      {"no data", 0x1000, 0x8000, true, 0, 16, status::kFlashImageIsBad, {}},
      {"no erase granule", 0, 0, false, 0x2000, 16, status::kFlashIndexIsBadOrOurOfRange,
       {"00080000 Flash sector erase not supported on this hardware.  Unable to program flash at region offset "
        "0x2000\n"}},
      {"unaligned to the small sector", 0x1000, 0x8000, false, 0x1800, 16, status::kFlashIndexIsBadOrOurOfRange,
       {"00080000 Flash region offset does not align to Flash sector size.  Sector size = 0x1000 and requested "
        "Region Offset = 0x1800\n"}},
      {"unaligned to the block without small sectors", 0, 0x8000, false, 0x1000, 16,
       status::kFlashIndexIsBadOrOurOfRange,
       {"00080000 Flash region offset does not align to Flash sector size.  Sector size = 0x8000 and requested "
        "Region Offset = 0x1000\n"}},
  };
  HwlFlashInfo& info = adapter_->FlashInfo;
  info.SerialIdentified = 1;
  info.SerialFlashSize = 0x10000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    info.Part.SmallSectorSize = c.small_sector;
    info.Part.BlockSize = c.block;
    ClearTrace();
    EXPECT_EQ(_HwlGenericWriteFlashRegion(adapter_, c.null_data ? nullptr : data.data(), c.length, c.offset, nullptr),
              c.result);
    EXPECT_EQ(Trace(), c.trace);
  }
  EXPECT_EQ(Flash().window.writes, 0u) << "nothing reached the lines";
}

TEST_F(GenericFlashRegion, AnAlignedRegionIsErasedAndProgrammed) {
  sim::SpiPart part(kSpiRow, 2);
  part.memory()[0x1FFF] = 0x00;  // the sector before: kept
  part.memory()[0x2005] = 0x00;  // inside the region: erased, then written
  part.memory()[0x2F00] = 0x00;  // the same sector past the region: erased
  UseSpi(part);
  const auto data = PatternWithErasedBytes(2100);
  ASSERT_EQ(HwlWriteFlashRegion(adapter_, data.data(), 2100, 0x2000, RecordFlashProgress), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), part.memory().begin() + 0x2000));
  EXPECT_EQ(part.memory()[0x1FFF], 0x00);
  EXPECT_EQ(part.memory()[0x2F00], 0xFF);
  EXPECT_EQ(gFlashProgress, (std::vector<std::uint8_t>{0, 48, 97}));
  EXPECT_FALSE(Flash().writes_enabled);
}

// Ten erases, each giving up after its status polls (shortened from 100 to 5).
TEST_F(GenericFlashRegion, AnEraseThatNeverEndsIsTriedTenTimes) {
  const test::ScopedRestore<HwlPollCounts> counts(gHwlPolls);
  gHwlPolls.SerialFlashErase = 5;
  sim::SpiPart part(kSpiRow);
  part.faults.busy_forever = true;
  UseSpi(part);
  Flash().window.log = false;
  const std::vector<std::uint8_t> data(16, 0x5A);
  EXPECT_EQ(HwlWriteFlashRegion(adapter_, data.data(), 16, 0x3000, nullptr), status::kTimeoutError);
  const auto erases = std::count_if(part.log.begin(), part.log.end(), [](const auto& c) { return c.opcode == 0xD7; });
  EXPECT_EQ(erases, 10);
  const auto polls = std::count_if(part.log.begin(), part.log.end(), [](const auto& c) { return c.opcode == 0x05; });
  EXPECT_EQ(polls, 10 * 5) << "status reads";
  EXPECT_EQ(Trace().back(), "00080000 Flash erase error\n");
  EXPECT_EQ(Flash().write_enables, 0);
}

// ---- shared image ---------------------------------------------------------------------------
struct SharedCalls {
  std::vector<std::string> order;
  std::vector<std::uint16_t> crc_words;  // what the CRC update saw
  std::uint32_t crc_size = 0;
  HWL_STATUS crc_result = 0;
  const std::uint8_t* region_data = nullptr;
  std::uint32_t region_length = 0;
  std::uint32_t region_offset = 0;
  HwlProgressCallback region_progress = nullptr;
  HWL_STATUS region_result = 0;
  std::vector<std::uint16_t> eeprom_words;
  std::uint8_t first = 0xEE;
  std::uint8_t second = 0xEE;
  void* eeprom_result = reinterpret_cast<void*>(1);
};
SharedCalls gShared;

HWL_STATUS RecordCrcUpdate(HwlAdapter*, std::uint16_t* image, std::uint32_t size, std::uint8_t update) {
  gShared.order.push_back(update == 1 ? "crc update" : "crc check");
  gShared.crc_words.assign(image, image + size);
  gShared.crc_size = size;
  image[0x10] = 0xC0DE;  // the new CRC
  return gShared.crc_result;
}

HWL_STATUS RecordRegion(HwlAdapter*, const std::uint8_t* data, std::uint32_t length, std::uint32_t offset,
                        HwlProgressCallback progress) {
  gShared.order.push_back("region");
  gShared.region_data = data;
  gShared.region_length = length;
  gShared.region_offset = offset;
  gShared.region_progress = progress;
  return gShared.region_result;
}

HWL_STATUS RecordSharedEeprom(HwlAdapter*, std::uint16_t* image, std::uint32_t words, std::uint8_t first,
                              std::uint8_t second, void* result) {
  gShared.order.push_back("eeprom");
  gShared.eeprom_words.assign(image, image + words);
  gShared.first = first;
  gShared.second = second;
  gShared.eeprom_result = result;
  return HWL_SUCCESS;
}

class GenericFlashSharedImage : public GenericFlash {
 protected:
  GenericFlashSharedImage() {
    gShared = {};
    Ops().EvaluateManageabilityCrcs = RecordCrcUpdate;
    Ops().WriteFlashRegion = RecordRegion;
    Ops().WriteSharedEepromImage = RecordSharedEeprom;
    Ops().WriteSharedFlashImage = HwlGenericWriteSharedFlashImage;
    adapter_->EepromInfo.Words = 2048;
    adapter_->EepromInfo.Kind = 2;
    adapter_->FlashInfo.FlashSize = 0x200000;
    adapter_->FlashInfo.FlashId = 0x1F46;
  }
  void TearDown() override {
    Ops().EvaluateManageabilityCrcs = nullptr;
    Ops().WriteSharedEepromImage = nullptr;
    GenericFlash::TearDown();
  }

  // 1 MB of the flash part, the EEPROM portion's words numbered from 0x4000.
  static std::vector<std::uint8_t> SharedImage(std::uint32_t portion, std::uint8_t first_byte) {
    std::vector<std::uint8_t> image(0x100000, 0xFF);
    for (std::uint32_t word = 0; word < 2048; ++word) {
      image[portion + 2 * word] = static_cast<std::uint8_t>(word);
      image[portion + 2 * word + 1] = static_cast<std::uint8_t>(0x40 | word >> 8);
    }
    image[portion] = first_byte;
    return image;
  }
  static std::vector<std::uint16_t> PortionWords(std::uint8_t first_byte) {
    std::vector<std::uint16_t> words(2048);
    for (std::uint32_t word = 0; word < 2048; ++word) words[word] = static_cast<std::uint16_t>(0x4000 | word);
    words[0] = static_cast<std::uint16_t>(0x4000 | first_byte);
    return words;
  }
};

TEST_F(GenericFlashSharedImage, TheEepromPortionIsFoundItsCrcsUpdatedAndWrittenLast) {
  const struct {
    const char* name;
    std::uint32_t portion;
    std::uint8_t first_byte;
  } cases[] = {{"portion at 0", 0, 0x40}, {"portion at 0x1000", 0x1000, 0x7F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gShared = {};
    auto image = SharedImage(c.portion, c.first_byte);
    if (c.portion != 0) image[0] = 0xFF;
    const auto before = image;
    ClearTrace();
    ASSERT_EQ(HwlWriteSharedFlashImage(adapter_, image.data(), 0x100000, RecordFlashProgress), HWL_SUCCESS);
    EXPECT_EQ(gShared.order, (Lines{"crc update", "region", "eeprom"}));
    auto words = PortionWords(c.first_byte);
    EXPECT_EQ(gShared.crc_words, words);
    EXPECT_EQ(gShared.crc_size, 2048u);
    words[0x10] = 0xC0DE;
    EXPECT_EQ(gShared.eeprom_words, words) << "the portion with its updated CRCs";
    EXPECT_EQ(gShared.first, 0);
    EXPECT_EQ(gShared.second, 1);
    EXPECT_EQ(gShared.eeprom_result, nullptr);
    EXPECT_EQ(gShared.region_data, image.data() + 0x2000);
    EXPECT_EQ(gShared.region_length, 0x100000u - 0x2000);
    EXPECT_EQ(gShared.region_offset, 0x2000u);
    EXPECT_EQ(gShared.region_progress, RecordFlashProgress);
    EXPECT_EQ(image, before) << "the caller's image is not written";
    EXPECT_EQ(Trace(), (Lines{"00010000 Entering HwlGenericWriteSharedFlashImage. \n",
                              "00080000 Writing Flash portion of shared flash image.\n",
                              "00080000 Writing EEPROM portion of shared flash image.\n"}));
  }
}

TEST_F(GenericFlashSharedImage, RefusalsAndFailures) {
  auto image = SharedImage(0, 0x40);
  const struct {
    const char* name;
    std::uint32_t eeprom_type;
    std::uint32_t length;
    std::uint8_t byte0;
    std::uint8_t byte1000;
    HWL_STATUS crc_result;
    HWL_STATUS region_result;
    HWL_STATUS result;
    Lines order;
  } cases[] = {
      {"EEPROM not of type 2", 1, 0x100000, 0x40, 0xFF, 0, 0, status::kNotImplemented, {}},
      {"below 1 MB", 2, 0xFFFFF, 0x40, 0xFF, 0, 0, status::kFlashImageIsBad, {}},
      {"above the flash size", 2, 0x200001, 0x40, 0xFF, 0, 0, status::kFlashImageIsBad, {}},
      {"no EEPROM portion", 2, 0x100000, 0xFF, 0xBF, 0, 0, status::kEepromImageIsBad, {}},
      {"CRC update fails", 2, 0x100000, 0x40, 0xFF, status::kTimeoutError, 0, status::kTimeoutError, {"crc update"}},
      {"region write fails", 2, 0x100000, 0x40, 0xFF, 0, status::kFlashWriteFailed, status::kFlashWriteFailed,
       {"crc update", "region"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gShared = {};
    gShared.crc_result = c.crc_result;
    gShared.region_result = c.region_result;
    adapter_->EepromInfo.Kind = c.eeprom_type;
    image[0] = c.byte0;
    image[0x1000] = c.byte1000;
    EXPECT_EQ(HwlGenericWriteSharedFlashImage(adapter_, image.data(), c.length, nullptr), c.result);
    EXPECT_EQ(gShared.order, c.order);
  }
  EXPECT_EQ(HwlGenericWriteSharedFlashImage(adapter_, nullptr, 0x100000, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGenericWriteSharedFlashImage(nullptr, image.data(), 0x100000, nullptr), status::kAdapterHandleIsInvalid);
}

TEST(GenericFlashTimeout, ReportsATimeout) { EXPECT_EQ(_HwlReportFlashTimeout(nullptr), status::kTimeoutError); }

}  // namespace
