// The declarative register file: per-bit behaviours, changes after reads or
// time, hooks, the access log, and binding to physical memory.
#include "sim/devices/blocks/register_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "os/mmio.h"
#include "sim/machine.h"

namespace {

using sim::kMicrosecond;

// A tiny device: the registers of a controller with a reset bit, a status
// register, an interrupt cause, a command register and a data register.
constexpr std::uint32_t kControlOffset = 0x00;
constexpr std::uint32_t kStatusOffset = 0x04;
constexpr std::uint32_t kCause = 0x08;
constexpr std::uint32_t kCommandOffset = 0x0C;
constexpr std::uint32_t kDataOffset = 0x10;
constexpr std::uint32_t kIdOffset = 0x14;
constexpr std::uint32_t kTimer = 0x18;
constexpr std::uint32_t kPage = 0x26;  // starts off a dword
constexpr std::uint32_t kQueueOffset = 0x2C;

constexpr std::uint64_t kReset = 0x80000000;  // CONTROL: self-clearing, 10 us after it is written
constexpr std::uint64_t kOk = 0x1;            // STATUS bits 0-7 are the device's
constexpr std::uint64_t kDoneStatus = 0x2;    //   set 3 reads after GO, cleared by GO
constexpr std::uint64_t kReady = 0x4;         //   set 50 us after reset
constexpr std::uint64_t kErrors = 0xFF00;     //   sticky, write 1 to clear
constexpr std::uint64_t kGoBit = 0x1;         // COMMAND: self-clearing at once
constexpr std::uint64_t kQueueOn = 0x02000000;  // QUEUE: the device's, 20 us after a 1 unless a 0 follows

constexpr sim::Register kLayout[] = {
    {.name = "CONTROL", .offset = kControlOffset, .width = 4, .self_clearing = kReset},
    {.name = "STATUS",
     .offset = kStatusOffset,
     .width = 4,
     .reset = kOk,
     .read_only = 0xFF,
     .write_one_clears = kErrors},
    {.name = "CAUSE", .offset = kCause, .width = 4, .read_clears = 0xFFFFFFFF},
    {.name = "COMMAND", .offset = kCommandOffset, .width = 4, .self_clearing = kGoBit},
    {.name = "DATA", .offset = kDataOffset, .width = 4},
    {.name = "ID", .offset = kIdOffset, .width = 2, .reset = 0x1234, .read_only = 0xFFFF},
    {.name = "TIMER", .offset = kTimer, .width = 8},
    {.name = "PAGE", .offset = kPage, .width = 2},
    {.name = "QUEUE", .offset = kQueueOffset, .width = 4, .read_only = kQueueOn},
};

constexpr sim::RegisterChange kChanges[] = {
    {.trigger = kControlOffset, .trigger_bits = kReset, .target = kControlOffset, .bits = kReset, .after_us = 10},
    {.trigger = kCommandOffset, .trigger_bits = kGoBit, .target = kStatusOffset, .bits = kDoneStatus},
    {.trigger = kCommandOffset,
     .trigger_bits = kGoBit,
     .target = kStatusOffset,
     .bits = kDoneStatus,
     .set = true,
     .after_reads = 3},
    {.trigger = kStatusOffset, .target = kStatusOffset, .bits = kReady, .set = true, .after_us = 50},  // armed at reset
    {.trigger = kQueueOffset,
     .trigger_bits = kQueueOn,
     .target = kQueueOffset,
     .bits = kQueueOn,
     .set = true,
     .after_us = 20,
     .cancelled_by_clear = true},
};

struct FileDevice {
  sim::Machine machine;
  sim::RegisterFile file{machine.clock, 0x40, kLayout, kChanges};
};

struct Step {
  enum Op { kWrite, kRead, kWait, kDeviceSets, kStick, kReset } op;
  std::uint32_t offset = 0;
  int width = 4;
  std::uint64_t value = 0;  // written, expected, microseconds, set or stuck
  std::uint64_t mask = 0;   // the stuck bits
};
Step Write(std::uint32_t offset, std::uint64_t value, int width = 4) { return {Step::kWrite, offset, width, value}; }
Step Read(std::uint32_t offset, std::uint64_t expected, int width = 4) {
  return {Step::kRead, offset, width, expected};
}
Step Wait(std::uint64_t microseconds) { return {Step::kWait, 0, 0, microseconds}; }
Step DeviceSets(std::uint32_t offset, std::uint64_t value) { return {Step::kDeviceSets, offset, 0, value}; }
Step Stick(std::uint32_t offset, std::uint64_t mask, std::uint64_t value) {
  return {Step::kStick, offset, 0, value, mask};
}
Step ResetFile() { return {Step::kReset}; }

TEST(RegisterFile, BitsBehaveAsDeclared) {
  const struct Case {
    const char* name;
    std::vector<Step> steps;
  } kCases[] = {
      {"plain bits, any width at any offset",
       {Write(kDataOffset, 0x11223344), Read(kDataOffset + 1, 0x33, 1), Write(kDataOffset + 2, 0xBEEF, 2),
        Read(kDataOffset, 0xBEEF3344)}},
      {"read-only bits ignore writes", {Write(kIdOffset, 0xFFFF, 2), Read(kIdOffset, 0x1234, 2)}},
      {"write-1-to-clear: a 1 clears, a 0 leaves",
       {DeviceSets(kStatusOffset, 0x0F01), Write(kStatusOffset, 0x0300), Read(kStatusOffset, 0x0C01),
        Write(kStatusOffset, 0), Read(kStatusOffset, 0x0C01), Write(kStatusOffset + 1, 0xFF, 1),
        Read(kStatusOffset, 0x0001)}},
      {"read-to-clear: the read returns them, the next sees them gone",
       {DeviceSets(kCause, 0x0105), Read(kCause, 0x05, 1), Read(kCause, 0x0100), Read(kCause, 0)}},
      {"a command bit clears itself at once", {Write(kCommandOffset, kGoBit | 0x100), Read(kCommandOffset, 0x100)}},
      {"a command bit clears itself 10 us after it is written",
       {Write(kControlOffset, kReset | 0x5), Read(kControlOffset, kReset | 0x5), Wait(9),
        Read(kControlOffset, kReset | 0x5), Wait(1), Read(kControlOffset, 0x5)}},
      {"a bit sets after 3 reads",
       {DeviceSets(kStatusOffset, kDoneStatus), Write(kCommandOffset, kGoBit), Read(kStatusOffset, 0),
        Read(kStatusOffset, 0), Read(kStatusOffset, 0), Read(kStatusOffset, kDoneStatus),
        Read(kStatusOffset, kDoneStatus)}},
      {"only reads of the register count",
       {Write(kCommandOffset, kGoBit), Read(kStatusOffset, kOk), Read(kDataOffset, 0), Read(kDataOffset, 0),
        Read(kStatusOffset, kOk), Read(kStatusOffset, kOk), Read(kStatusOffset, kOk | kDoneStatus)}},
      {"a new trigger starts the count again",
       {Write(kCommandOffset, kGoBit), Read(kStatusOffset, kOk), Read(kStatusOffset, kOk),
        Write(kCommandOffset, kGoBit), Read(kStatusOffset, kOk), Read(kStatusOffset, kOk), Read(kStatusOffset, kOk),
        Read(kStatusOffset, kOk | kDoneStatus)}},
      {"a 0 written to a trigger bit takes its change back; a write that misses the bit does not",
       {Write(kQueueOffset, kQueueOn), Wait(10), Write(kQueueOffset, 0), Wait(20), Read(kQueueOffset, 0),
        Write(kQueueOffset, kQueueOn), Write(kQueueOffset, 0x5, 1), Wait(19), Read(kQueueOffset, 0x5), Wait(1),
        Read(kQueueOffset, kQueueOn | 0x5)}},
      {"a bit sets 50 us after reset",
       {Wait(49), Read(kStatusOffset, kOk), Wait(1), Read(kStatusOffset, kOk | kReady)}},
      {"wide registers and accesses over several",
       {Write(kTimer, 0x1122334455667788ull, 8), Read(kTimer + 4, 0x11223344), Write(kDataOffset, 0xAABBCCDD),
        Read(kDataOffset, 0x00001234AABBCCDDull, 8), Read(kDataOffset + 3, 0x34AA, 2)}},
      {"bytes of no register read 0 and take no writes", {Write(0x20, 0xFFFFFFFF), Read(0x20, 0), Read(0x16, 0, 2)}},
      {"an access narrower than the register at its start",
       {Write(kDataOffset, 0x11223344), Read(kDataOffset, 0x3344, 2), Write(kDataOffset, 0xAB, 1),
        Read(kDataOffset, 0x112233AB)}},
      {"a register that starts off a dword, whole and within a dword",
       {Write(kPage, 0xABCD, 2), Read(kPage, 0xABCD, 2), Read(kPage - 2, 0xABCD0000), Write(kPage - 2, 0x12345678),
        Read(kPage, 0x1234, 2)}},
      {"stuck bits keep their value against writes, the device's own sets and resets, until freed",
       {Stick(kDataOffset, 0xFF, 0x5A), Read(kDataOffset, 0x5A), Write(kDataOffset, 0xFFFFFFFF),
        Read(kDataOffset, 0xFFFFFF5A), Write(kDataOffset + 1, 0, 1), Read(kDataOffset, 0xFFFF005A),
        DeviceSets(kDataOffset, 0), Read(kDataOffset, 0x5A), ResetFile(), Read(kDataOffset, 0x5A),
        Stick(kDataOffset, 0, 0), Write(kDataOffset, 0), Read(kDataOffset, 0)}},
      {"a stuck status bit follows neither its counted nor its timed change",
       {Stick(kStatusOffset, kDoneStatus | kReady, 0), Write(kCommandOffset, kGoBit), Read(kStatusOffset, kOk),
        Read(kStatusOffset, kOk), Read(kStatusOffset, kOk), Read(kStatusOffset, kOk), Wait(50),
        Read(kStatusOffset, kOk)}},
      {"stuck bits outlast a read that clears and a command bit that clears itself",
       {Stick(kCause, 0x1, 0x1), Read(kCause, 0x1), Read(kCause, 0x1), Stick(kCommandOffset, kGoBit, kGoBit),
        Write(kCommandOffset, 0), Read(kCommandOffset, kGoBit), Stick(kControlOffset, kReset, 0),
        Write(kControlOffset, kReset | 0x5), Read(kControlOffset, 0x5)}},
  };
  for (const Case& c : kCases) {
    FileDevice device;
    sim::RegisterFile& file = device.file;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.op) {
        case Step::kWrite:
          file.Write(step.offset, step.value, step.width);
          break;
        case Step::kRead:
          EXPECT_EQ(file.Read(step.offset, step.width), step.value) << c.name << ", step " << i;
          break;
        case Step::kWait:
          device.machine.clock.AdvanceTo(device.machine.clock.Now() + step.value * kMicrosecond);
          break;
        case Step::kDeviceSets:
          file.Set(step.offset, step.value);
          break;
        case Step::kStick:
          file.Stick(step.offset, step.mask, step.value);
          break;
        case Step::kReset:
          file.Reset();
          break;
      }
    }
  }
}

TEST(RegisterFile, TheLogHoldsEveryAccessInOrderWithItsTime) {
  FileDevice device;
  sim::RegisterFile& file = device.file;
  file.Set(kCause, 0x3);
  file.Write(kCommandOffset, kGoBit, 4);
  device.machine.clock.AdvanceTo(2 * kMicrosecond);
  file.Read(kCause, 4);
  file.Read(kCause, 4);
  file.Write(kDataOffset + 2, 0xAB, 1);
  const std::vector<sim::RegisterAccess> expected = {
      {kCommandOffset, kGoBit, 4, true, 0},
      {kCause, 0x3, 4, false, 2 * kMicrosecond},
      {kCause, 0, 4, false, 2 * kMicrosecond},
      {kDataOffset + 2, 0xAB, 1, true, 2 * kMicrosecond},
  };
  EXPECT_EQ(file.log, expected);
  EXPECT_EQ(file.Peek(kCause, 4), 0u);
  EXPECT_EQ(file.log.size(), expected.size()) << "a peek is no access";
}

// A protocol engine behind two registers: a command starts a transfer
// whose words the data register then gives one per read.
TEST(RegisterFile, HooksLetAProtocolEngineAnswer) {
  FileDevice device;
  sim::RegisterFile& file = device.file;
  std::deque<std::uint32_t> words;
  std::vector<std::uint64_t> commands;
  file.OnWrite(kCommandOffset, [&](sim::RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
    EXPECT_EQ(offset, kCommandOffset);
    EXPECT_EQ(f.Value(kCommandOffset) & kGoBit, kGoBit) << "the hook sees the command bit before it clears";
    commands.push_back(written);
    for (std::uint32_t i = 0; i < (written >> 8); ++i) words.push_back(0xD0 + i);
  });
  file.OnRead(kDataOffset, [&](sim::RegisterFile& f, std::uint32_t) {
    if (words.empty()) return;
    f.Set(kDataOffset, words.front());
    words.pop_front();
  });
  file.Write(kCommandOffset, 0x200 | kGoBit, 4);
  EXPECT_EQ(file.Read(kDataOffset, 4), 0xD0u);
  EXPECT_EQ(file.Read(kDataOffset, 4), 0xD1u);
  EXPECT_EQ(file.Read(kDataOffset, 4), 0xD1u) << "nothing more to give";
  EXPECT_EQ(commands, std::vector<std::uint64_t>{0x201});
  EXPECT_EQ(file.Value(kCommandOffset), 0x200u);
}

// A hook after the read sees what the read returned, and the bits it
// covered, before read-to-clear bits go: a bit a read takes is set there.
TEST(RegisterFile, AReadDoneHookRunsBeforeReadToClearBitsGo) {
  FileDevice device;
  sim::RegisterFile& file = device.file;
  std::vector<std::uint64_t> seen, covered;
  file.OnReadDone(kCause, [&](sim::RegisterFile& f, std::uint32_t offset, std::uint64_t bits) {
    EXPECT_EQ(offset, kCause);
    seen.push_back(f.Value(kCause));
    covered.push_back(bits);
    f.SetBits(kCause, 0x1);  // the read finding bit 0 taken it
  });
  file.Set(kCause, 0x300);
  EXPECT_EQ(file.Read(kCause + 1, 1), 0x3u);
  EXPECT_EQ(file.Value(kCause), 0x1u) << "the byte read cleared, the hook's bit kept";
  EXPECT_EQ(file.Read(kCause, 4), 0x1u);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0x300, 0x1}));
  EXPECT_EQ(covered, (std::vector<std::uint64_t>{0xFF00, 0xFFFFFFFF}));
  EXPECT_EQ(file.Peek(kCause, 4), 0u) << "a whole read clears every bit, the hook's too";
}

// A second engine behind the command register runs after the first.
TEST(RegisterFile, ASecondHookRunsAfterTheFirst) {
  FileDevice device;
  std::vector<int> order;
  device.file.AlsoOnWrite(kCommandOffset,
                          [&](sim::RegisterFile&, std::uint32_t, std::uint64_t) { order.push_back(1); });
  device.file.AlsoOnWrite(kCommandOffset, [&](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
    EXPECT_EQ(written, 0x300u);
    order.push_back(2);
  });
  device.file.Write(kCommandOffset, 0x300, 4);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  order.clear();
  device.file.AlsoOnRead(kDataOffset, [&](sim::RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, 0x5);
    order.push_back(1);
  });
  device.file.AlsoOnRead(kDataOffset, [&](sim::RegisterFile& file, std::uint32_t offset) {
    file.SetBits(offset, 0x30);
    order.push_back(2);
  });
  EXPECT_EQ(device.file.Read(kDataOffset, 4), 0x35u) << "both before the read";
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// An engine that acts when the device's own bit comes hears of each change
// that waited, once it has landed, hooks in the order added; a change at
// once lands inside its write, whose own hook is there for it.
TEST(RegisterFile, AChangeHookRunsWhenAChangeThatWaitedLands) {
  FileDevice device;
  sim::RegisterFile& file = device.file;
  std::vector<std::uint64_t> seen;
  file.AlsoOnChange(kStatusOffset, [&](sim::RegisterFile& f, std::uint32_t offset) {
    EXPECT_EQ(offset, kStatusOffset);
    seen.push_back(f.Value(kStatusOffset));
  });
  file.AlsoOnChange(kStatusOffset, [&](sim::RegisterFile&, std::uint32_t) { seen.push_back(0); });
  device.machine.clock.AdvanceTo(device.machine.clock.Now() + 49 * kMicrosecond);
  EXPECT_TRUE(seen.empty());
  device.machine.clock.AdvanceTo(device.machine.clock.Now() + 1 * kMicrosecond);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{kOk | kReady, 0})) << "the ready bit, 50 us after the reset";
  seen.clear();
  file.Write(kCommandOffset, kGoBit, 4);
  EXPECT_TRUE(seen.empty()) << "done cleared at once";
  EXPECT_EQ(file.Read(kStatusOffset, 4), kOk | kReady);
  EXPECT_EQ(file.Read(kStatusOffset, 4), kOk | kReady);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(file.Read(kStatusOffset, 4), kOk | kReady);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{kOk | kReady | kDoneStatus, 0})) << "done, after its three reads";
}

TEST(RegisterFile, ItsChangesGoWithIt) {
  sim::Machine machine;
  {
    sim::RegisterFile file(machine.clock, 0x40, kLayout, kChanges);
    file.Write(kControlOffset, kReset, 4);
    EXPECT_EQ(machine.clock.scheduled(), 2u) << "reset's ready bit and the reset bit's clearing";
  }
  EXPECT_EQ(machine.clock.scheduled(), 0u);
  machine.clock.AdvanceTo(sim::kSecond);  // nothing fires into a file that is gone
}

// Files of one table share what the table makes of itself, never their state.
TEST(RegisterFile, FilesOfOneTableKeepTheirOwnValuesHooksAndChanges) {
  sim::Machine machine;
  sim::RegisterFile first(machine.clock, 0x40, kLayout, kChanges);
  sim::RegisterFile second(machine.clock, 0x40, kLayout, kChanges);
  const std::size_t armed_at_reset = machine.clock.scheduled();
  int hooked = 0;
  first.OnWrite(kControlOffset, [&](sim::RegisterFile&, std::uint32_t, std::uint64_t) { ++hooked; });
  first.Write(kControlOffset, kReset, 4);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(machine.clock.scheduled(), armed_at_reset + 1) << "the first file's reset clearing only";
  EXPECT_EQ(second.Value(kControlOffset), 0u);
  second.Write(kControlOffset, 0, 4);
  EXPECT_EQ(hooked, 1) << "the second file has no hook";
  EXPECT_NE(first.Values(), second.Values());
}

TEST(RegisterFile, RestoredItHoldsTheValuesTakenAndNothingPending) {
  FileDevice device;
  device.machine.clock.AdvanceTo(60 * kMicrosecond);  // the ready bit armed at reset has come
  device.file.Write(kDataOffset, 0x11, 4);
  const std::vector<std::uint64_t> taken = device.file.Values();
  device.file.Write(kDataOffset, 0x22, 4);
  device.file.Write(kCause, 0, 4);
  device.file.Set(kCause, 0x5);
  device.file.Write(kCommandOffset, kGoBit, 4);  // done 3 reads on
  device.file.Write(kControlOffset, kReset, 4);  // clears 10 us on
  EXPECT_EQ(device.machine.clock.scheduled(), 1u);

  device.file.Restore(taken);
  EXPECT_EQ(device.file.Values(), taken);
  EXPECT_EQ(device.file.Value(kDataOffset), 0x11u);
  EXPECT_EQ(device.file.Value(kCause), 0u);
  EXPECT_EQ(device.file.Value(kControlOffset), 0u);
  EXPECT_EQ(device.machine.clock.scheduled(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(device.file.Read(kStatusOffset, 4), kOk | kReady) << "no done bit left pending";
}

TEST(RegisterFileDeathTest, ValuesOfAnotherTableEndTheRun) {
  FileDevice device;
  EXPECT_DEATH(device.file.Restore(std::vector<std::uint64_t>(3, 0)), "another table");
}

TEST(RegisterFile, PlacedInPhysicalMemoryItAnswersMappedAccesses) {
  FileDevice device;
  sim::ScopedMachine use(device.machine);
  ASSERT_TRUE(device.machine.memory.Add(device.file.At(0xFEB00000)));
  const std::uintptr_t page = device.machine.memory.Map(0xFEB00000, 0x1000);
  auto* registers = reinterpret_cast<volatile std::uint8_t*>(page);
  os::MmioWrite32(registers + kDataOffset, 0xCAFEF00D);
  EXPECT_EQ(os::MmioRead16(registers + kDataOffset + 2), 0xCAFEu);
  EXPECT_EQ(os::MmioRead32(registers + 0x800), 0xFFFFFFFFu) << "past the file's window";
  ASSERT_EQ(device.file.log.size(), 2u);
  EXPECT_EQ(device.file.log[1].offset, kDataOffset + 2);
  device.machine.memory.Unmap(page);
}

// A window of many megabytes with a few rows: its registers behave and
// hook as anywhere, the bytes past the last one read 0 and take no write,
// up to the window's end.
TEST(RegisterFile, AWideWindowOfFewRowsAnswersEverywhere) {
  constexpr std::uint64_t kWindow = 0x2000000;
  constexpr sim::Register kRows[] = {
      {.name = "LOW", .offset = 0x80000, .width = 4},
      {.name = "HIGH", .offset = 0x1C0400, .width = 4, .reset = 0x803F0000, .read_only = 0xFFFFFFFF},
      {.name = "BYTE", .offset = 0x256CE1, .width = 1},
  };
  sim::Clock clock;
  sim::RegisterFile file(clock, kWindow, kRows);
  int hooked = 0;
  file.OnWrite(0x80000, [&hooked](sim::RegisterFile&, std::uint32_t, std::uint64_t) { ++hooked; });
  file.Write(0x80000, 0x1234, 4);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(file.Read(0x80000, 4), 0x1234u);
  EXPECT_EQ(file.Read(0x80002, 2), 0u);
  file.Write(0x1C0400, 0, 4);
  EXPECT_EQ(file.Read(0x1C0400, 4), 0x803F0000u);
  file.Write(0x256CE0, 0xAABBCCDD, 4);
  EXPECT_EQ(file.Read(0x256CE0, 4), 0xCC00u) << "the byte register takes its byte";
  for (const std::uint64_t offset : {std::uint64_t{0x256CE4}, std::uint64_t{0x1000000}, kWindow - 8}) {
    SCOPED_TRACE(offset);
    file.Write(offset, 0xFFFFFFFFFFFFFFFF, 8);
    EXPECT_EQ(file.Read(offset, 8), 0u);
  }
  EXPECT_EQ(file.Read(kWindow, 4), 0u) << "past the window";
}

// A table met before gives the same file again, and one changed where it
// lies (the same rows in the same memory) is taken as the new table it is.
TEST(RegisterFileDeathTest, ATableMetBeforeOrChangedInPlaceGivesItsOwnRows) {
  sim::Machine machine;
  std::vector<sim::Register> rows = {{.name = "A", .offset = 0x0, .width = 4, .reset = 0x11},
                                     {.name = "B", .offset = 0x8, .width = 4, .reset = 0x22}};
  for (int round = 0; round < 2; ++round) {
    sim::RegisterFile file(machine.clock, 0x40, rows);
    EXPECT_EQ(file.Read(0x8, 4), 0x22u) << round;
    EXPECT_FALSE(file.Holds(0x4)) << round;
  }
  rows[1].offset = 0x4;
  sim::RegisterFile moved(machine.clock, 0x40, rows);
  EXPECT_EQ(moved.Read(0x4, 4), 0x22u);
  EXPECT_FALSE(moved.Holds(0x8));
  sim::RegisterFile wider(machine.clock, 0x80, rows);
  EXPECT_EQ(wider.Read(0x4, 4), 0x22u);
  rows[1].offset = 0x2;
  rows[1].width = 2;
  EXPECT_DEATH(sim::RegisterFile(machine.clock, 0x40, rows), "register 'A' at 0x0: it overlaps the next register");
}

// A fixed table is found again by its place; the same rows elsewhere, given
// as a table that may change, are still compared and answer alike.
TEST(RegisterFile, AFixedTableMetAgainAnswersAsTheFirstFile) {
  sim::Machine machine;
  std::vector<sim::Register> copy(std::begin(kLayout), std::end(kLayout));
  for (int round = 0; round < 2; ++round) {
    sim::RegisterFile fixed(machine.clock, 0x40, sim::RegisterFile::FixedTable(kLayout, kChanges));
    sim::RegisterFile plain(machine.clock, 0x40, copy, kChanges);
    for (sim::RegisterFile* file : {&fixed, &plain}) {
      file->Write(kControlOffset, kReset, 4);
      EXPECT_EQ(file->Read(kControlOffset, 4), kReset) << round;
      EXPECT_TRUE(file->Holds(kIdOffset)) << round;
      EXPECT_FALSE(file->Holds(kTimer + 4)) << round;
    }
    copy[0].reset = 0;  // the plain table changes in place: its own rows again
  }
}

TEST(RegisterFileDeathTest, ATableThatCannotBeEndsTheRun) {
  sim::Machine machine;
  const struct Case {
    const char* name;
    std::vector<sim::Register> registers;
    const char* message;
  } kCases[] = {
      {"overlapping registers",
       {{.name = "LOW", .offset = 0x0, .width = 4}, {.name = "HIGH", .offset = 0x2, .width = 2}},
       "register 'LOW' at 0x0: it overlaps the next register"},
      {"a mask wider than its register",
       {{.name = "BYTE", .offset = 0x4, .width = 1, .read_only = 0x100}},
       "register 'BYTE' at 0x4: a mask or its reset value"},
      {"past the window",
       {{.name = "LAST", .offset = 0x3E, .width = 4}},
       "register 'LAST' at 0x3E: it lies past the end"},
      {"an odd width", {{.name = "ODD", .offset = 0x0, .width = 3}}, "register 'ODD' at 0x0: its width"},
  };
  for (const Case& c : kCases) {
    EXPECT_DEATH(sim::RegisterFile(machine.clock, 0x40, c.registers), c.message) << c.name;
  }
}

}  // namespace
