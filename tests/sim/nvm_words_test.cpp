// The NVM word registers and the shadow RAM over a flash, on a register
// file of their own.
#include "sim/devices/blocks/nvm_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using sim::NvmWordRegister;
using sim::NvmWordTiming;
using sim::RegisterFile;
using sim::ShadowRam;
using sim::ShadowRamBits;

constexpr std::uint32_t kNvmRead = 0x14;
constexpr std::uint32_t kNvmWrite = 0x18;
constexpr std::uint32_t kNvmControl = 0x10;
constexpr std::uint32_t kNvmUpdate = 0x800000;
constexpr std::uint32_t kNvmBusy = 0x80000;
constexpr std::uint32_t kDoneBit = 0x4000000;
constexpr std::uint32_t kCopied = 0x2000000;

const sim::Register kRows[] = {
    {.name = "CONTROL", .offset = kNvmControl, .width = 4},
    {.name = "READ", .offset = kNvmRead, .width = 4, .read_only = 0xFFFF0000 | sim::nvm_words::kDone},
    {.name = "WRITE",
     .offset = kNvmWrite,
     .width = 4,
     .reset = sim::nvm_words::kDone,
     .read_only = sim::nvm_words::kDone},
};

std::uint32_t Command(std::uint32_t address, std::uint16_t data = 0) {
  return static_cast<std::uint32_t>(data) << sim::nvm_words::kDataShift | address << sim::nvm_words::kAddressShift |
         sim::nvm_words::kStart;
}

// Done comes after the reads and the time both: a read before either
// misses it; the word read (or written) goes with it, and never means never.
TEST(NvmWordRegisters, DoneAfterReadsAndTimeWithTheWord) {
  struct Case {
    const char* name;
    std::uint32_t after_reads;
    std::uint64_t after_us;
    bool never;
    std::uint32_t misses;  // reads before done, 10 µs apart
  };
  const Case cases[] = {
      {"at once", 0, 0, false, 0},       {"two reads", 2, 0, false, 2}, {"25 us", 0, 25, false, 3},
      {"reads outlast time", 4, 15, false, 4}, {"never", 0, 0, true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    RegisterFile file(clock, 0x100, kRows);
    std::vector<std::uint16_t> store = {0x1111, 0x2222, 0x3333, 0x4444};
    const NvmWordTiming timing{.after_reads = &c.after_reads, .after_us = &c.after_us, .never = &c.never};
    NvmWordRegister reads =
        NvmWordRegister::Reads(file, kNvmRead, timing, [&](std::uint32_t a) { return store[a % 4]; });
    NvmWordRegister writes =
        NvmWordRegister::Writes(file, kNvmWrite, timing, [&](std::uint32_t a, std::uint16_t w) { store[a % 4] = w; });
    reads.Hook();
    writes.Hook();

    file.Write(kNvmRead, Command(6), 4);  // the store takes the address modulo its size
    std::uint32_t misses = 0;
    std::uint64_t value = 0;
    for (; misses <= 10; ++misses, clock.AdvanceTo(clock.Now() + 10 * sim::kMicrosecond)) {
      value = file.Read(kNvmRead, 4);
      if ((value & sim::nvm_words::kDone) != 0) break;
      EXPECT_EQ(value >> sim::nvm_words::kDataShift, 0u) << "no data before done";
    }
    EXPECT_EQ(misses, c.misses);
    if (!c.never) EXPECT_EQ(value >> sim::nvm_words::kDataShift, 0x3333u);

    EXPECT_NE(file.Read(kNvmWrite, 4) & sim::nvm_words::kDone, 0u) << "idle";
    file.Write(kNvmWrite, Command(1, 0xBEEF), 4);
    for (std::uint32_t i = 0; i <= 10 && (file.Read(kNvmWrite, 4) & sim::nvm_words::kDone) == 0; ++i) {
      clock.AdvanceTo(clock.Now() + 10 * sim::kMicrosecond);
    }
    EXPECT_EQ(store[1], c.never ? 0x2222 : 0xBEEF);
    EXPECT_EQ(writes.pending(), c.never);
    writes.Reset();
    EXPECT_FALSE(writes.pending()) << "a reset drops it";
  }
}

TEST(NvmWordRegisters, AWriteWithoutStartStartsNothing) {
  sim::Clock clock;
  RegisterFile file(clock, 0x100, kRows);
  int stored = 0;
  NvmWordRegister writes =
      NvmWordRegister::Writes(file, kNvmWrite, {}, [&](std::uint32_t, std::uint16_t) { ++stored; });
  writes.Hook();
  file.Write(kNvmWrite, Command(1, 0x1234) & ~sim::nvm_words::kStart, 4);
  file.Read(kNvmWrite, 4);
  EXPECT_EQ(stored, 0);
  EXPECT_FALSE(writes.pending());
}

// An update copies the shadow RAM into the flash after its time, showing
// busy meanwhile and done, and the copied bit, after; a cancelled one
// copies nothing and a reload puts the flash back in the shadow RAM.
TEST(ShadowRam, UpdateCopiesIntoTheFlashAfterItsTime) {
  struct Case {
    const char* name;
    bool never;
  };
  for (const Case& c : {Case{"after 20 ms", false}, Case{"never", true}}) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    const std::uint64_t us = 20000;
    ShadowRam ram(clock, ShadowRamBits{.start = kNvmUpdate, .busy = kNvmBusy, .done = kDoneBit, .copied = kCopied}, &us,
                  &c.never);
    int copied = 0;
    ram.copied = [&] { ++copied; };
    ram.Fit({1, 2, 3});
    EXPECT_EQ(ram.Bits(), kDoneBit);
    ram.SetWord(4, 0x55);  // modulo the size: word 1
    ram.Written(0);
    EXPECT_FALSE(ram.updating()) << "no start bit";
    ram.Written(kNvmUpdate);
    EXPECT_EQ(ram.Bits(), kNvmBusy);
    clock.AdvanceTo(clock.Now() + 19999 * sim::kMicrosecond);
    EXPECT_EQ(ram.flash, (std::vector<std::uint16_t>{1, 2, 3}));
    clock.AdvanceTo(clock.Now() + sim::kMicrosecond);
    EXPECT_EQ(ram.flash, (std::vector<std::uint16_t>{1, c.never ? std::uint16_t{2} : std::uint16_t{0x55}, 3}));
    EXPECT_EQ(ram.Bits(), c.never ? kNvmBusy : kDoneBit | kCopied);
    EXPECT_EQ(copied, c.never ? 0 : 1);
    ram.Cancel();
    ram.SetWord(0, 9);
    ram.Reload();
    EXPECT_EQ(ram.words, ram.flash);
    EXPECT_EQ(ram.Bits() & kDoneBit, kDoneBit);
  }
}

TEST(ShadowRam, WithoutFlashNoUpdateStartsAndAHeldOneEndsWhenFinished) {
  sim::Clock clock;
  const std::uint64_t us = 10;
  ShadowRam ram(clock, ShadowRamBits{.start = kNvmUpdate, .done = kDoneBit}, &us, nullptr);
  ram.Written(kNvmUpdate);
  EXPECT_FALSE(ram.updating());
  ram.Fit({7});
  ram.SetWord(0, 8);
  ram.Start(true);
  clock.AdvanceTo(clock.Now() + 1000 * sim::kMicrosecond);
  EXPECT_TRUE(ram.updating()) << "held";
  ram.Finish();
  EXPECT_EQ(ram.flash, std::vector<std::uint16_t>{8});
  EXPECT_EQ(ram.copies, 1u);
}

}  // namespace
