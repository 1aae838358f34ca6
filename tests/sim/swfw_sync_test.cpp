// The resource register software and firmware share under the hardware
// semaphore: software's half, the firmware agent's holds for a time or for
// ever, and the waits of an agent that plays by the same rules.
#include "sim/devices/blocks/swfw_sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/devices/blocks/semaphores.h"
#include "sim/machine.h"

namespace {

using sim::kMicrosecond;
using sim::kMillisecond;

constexpr std::uint32_t kSemaphore = 0x10;
constexpr std::uint32_t kSync = 0x1C;
constexpr std::uint32_t kSemaphoreHeld = 0x2;  // software's bit of the hardware semaphore
constexpr std::uint16_t kNvm = 0x1, kPhy0 = 0x2, kPhy1 = 0x4, kMacCsr = 0x8;

// Where the firmware bits are: the high half, or beside software's.
struct Layout {
  std::uint16_t resources;
  int shift;
};
constexpr Layout kHalves{.resources = 0xFFFF, .shift = 16};
constexpr Layout kBeside{.resources = 0x41F, .shift = 5};  // 0x400 -> 0x8000; bits 10-14 and 16-31 are no resource's

struct SwFwSyncBench {
  explicit SwFwSyncBench(Layout layout = kHalves)
      : sync{machine.clock,
             file,
             {.sync = kSync,
              .semaphore = kSemaphore,
              .semaphore_bit = kSemaphoreHeld,
              .resources = layout.resources,
              .firmware_shift = layout.shift}} {}

  sim::Machine machine;
  const sim::Register rows[2] = {{.name = "SWSM", .offset = kSemaphore, .width = 4},
                                 {.name = "SW_FW_SYNC", .offset = kSync, .width = 4}};
  sim::RegisterFile file{machine.clock, 0x20, rows};
  sim::SwFwSync sync;

  std::uint64_t Now() const { return machine.clock.Now(); }
  void After(std::uint64_t ns) { machine.clock.AdvanceTo(Now() + ns); }
  std::uint32_t Sync() { return static_cast<std::uint32_t>(file.Read(kSync, 4)); }
  // Software's way: under the hardware semaphore, read, change, write.
  void Software(std::uint16_t set, std::uint16_t clear) {
    file.Write(kSemaphore, kSemaphoreHeld, 4);
    file.Write(kSync, (Sync() | set) & ~std::uint32_t{clear}, 4);
    file.Write(kSemaphore, 0, 4);
  }
};

TEST(SimSwFwSync, SoftwareOwnsTheLowHalfAndFirmwareTheHigh) {
  SwFwSyncBench bench;
  bench.sync.Hold(kMacCsr, std::nullopt);
  EXPECT_EQ(bench.Sync(), std::uint32_t{kMacCsr} << 16);
  bench.Software(kPhy0 | kNvm, 0);
  EXPECT_EQ(bench.Sync(), (std::uint32_t{kMacCsr} << 16) | kPhy0 | kNvm);
  // Software cannot take firmware's bits away, nor set its own there.
  bench.Software(0, 0xFFFF);
  bench.file.Write(kSemaphore, kSemaphoreHeld, 4);
  bench.file.Write(kSync, 0xFFFF0000, 4);
  bench.file.Write(kSemaphore, 0, 4);
  EXPECT_EQ(bench.Sync(), std::uint32_t{kMacCsr} << 16);
  // Writes without the hardware semaphore, and a bit taken that firmware holds.
  bench.file.Write(kSync, kPhy1, 4);
  bench.Software(kMacCsr, 0);
  const sim::SwFwSyncCounters& counters = bench.sync.counters();
  EXPECT_EQ(counters.software_writes, 5u);
  EXPECT_EQ(counters.unguarded_writes, 1u);
  EXPECT_EQ(counters.collisions, 1u);
  // A register-file reset clears the register; firmware's half comes back.
  bench.file.Reset();
  bench.sync.Reset();
  EXPECT_EQ(bench.Sync(), std::uint32_t{kMacCsr} << 16);
}

TEST(SimSwFwSync, FirmwareTakesWhenFreeAndGivesBackAfterItsTime) {
  const struct Case {
    const char* name;
    std::uint16_t software_before;             // software holds these when firmware asks
    std::optional<std::uint64_t> software_gives_back_ns;  // then gives them back
    std::optional<std::uint64_t> semaphore_until_ns;      // software holds the hardware semaphore till then
    std::uint16_t hold;
    std::optional<std::uint64_t> for_us;
    std::uint64_t taken_at_ns;
    std::optional<std::uint64_t> given_back_at_ns;  // none: never
  } kCases[] = {
      {"free: at once, for its time", 0, {}, {}, kPhy0, 150'000, 0, 150 * kMillisecond},
      {"for ever", 0, {}, {}, kPhy0 | kNvm, {}, 0, {}},
      // It gave it back under the semaphore: firmware's next look finds it free.
      {"software holds one of them: after it gives it back", kNvm, 3 * kMillisecond, {}, kPhy0 | kNvm, 1000,
       3100 * kMicrosecond, 4100 * kMicrosecond},
      {"software holds another: at once", kPhy1, {}, {}, kPhy0, 1000, 0, kMillisecond},
      {"the hardware semaphore is taken: at the first look after it is free", 0, {}, 250 * kMicrosecond, kPhy0, 1000,
       300 * kMicrosecond, 1300 * kMicrosecond},
  };
  for (const Layout& layout : {kHalves, kBeside}) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name << ", firmware bits shifted by " << layout.shift);
    SwFwSyncBench bench(layout);
    if (c.software_before != 0) bench.Software(c.software_before, 0);
    if (c.semaphore_until_ns) bench.file.Write(kSemaphore, kSemaphoreHeld, 4);
    const std::uint64_t start = bench.Now();
    bench.sync.Hold(c.hold, c.for_us);
    if (c.software_gives_back_ns) {
      bench.After(*c.software_gives_back_ns);
      bench.Software(0, c.software_before);
    }
    if (c.semaphore_until_ns) {
      bench.machine.clock.AdvanceTo(start + *c.semaphore_until_ns);
      bench.file.Write(kSemaphore, 0, 4);
    }
    // Walk the clock in 50 us steps and note when firmware's half changes.
    std::optional<std::uint64_t> taken, given_back;
    for (std::uint64_t t = 0; t <= 200 * kMillisecond; t += 50 * kMicrosecond) {
      if (start + t > bench.Now()) bench.machine.clock.AdvanceTo(start + t);
      const std::uint32_t firmware = (bench.Sync() >> layout.shift) & layout.resources;
      if (!taken && firmware == c.hold) taken = bench.Now() - start;
      if (taken && !given_back && firmware == 0) given_back = bench.Now() - start;
    }
    EXPECT_EQ(taken, c.taken_at_ns);
    EXPECT_EQ(given_back, c.given_back_at_ns);
    EXPECT_EQ(bench.Sync() & layout.resources,
              c.software_before & ~(c.software_gives_back_ns ? c.software_before : 0));
  }
  }
}

TEST(SimSwFwSync, ApplyActsOnlyOnChangedSwitchesAndAHoldAskedAgainReplacesTheFirst) {
  SwFwSyncBench bench;
  sim::SwFwSyncFirmware firmware{.swfw_hold = kPhy0, .swfw_hold_us = 1000};
  bench.sync.Apply(firmware);
  bench.After(600 * kMicrosecond);
  bench.sync.Apply(firmware);  // the same switches: the first hold's time runs on
  bench.After(500 * kMicrosecond);
  EXPECT_EQ(bench.Sync(), 0u);
  EXPECT_EQ(bench.sync.counters().firmware_takes, 1u);
  firmware.swfw_hold_us.reset();
  bench.sync.Apply(firmware);
  EXPECT_EQ(bench.Sync(), std::uint32_t{kPhy0} << 16);
  bench.sync.Hold(kNvm, std::nullopt);
  EXPECT_EQ(bench.Sync(), std::uint32_t{kNvm} << 16);
  EXPECT_EQ(bench.sync.held(), kNvm);
  bench.sync.Apply({});
  EXPECT_EQ(bench.Sync(), 0u);
  EXPECT_EQ(bench.machine.clock.scheduled(), 0u) << "nothing left waiting";
  const std::vector<sim::SwFwSyncEvent> agent = {
      {.resources = kPhy0, .taken = true, .time = 0},
      {.resources = kPhy0, .taken = false, .time = 1000 * kMicrosecond},
      {.resources = kPhy0, .taken = true, .time = 1100 * kMicrosecond},
      {.resources = kPhy0, .taken = false, .time = 1100 * kMicrosecond},
      {.resources = kNvm, .taken = true, .time = 1100 * kMicrosecond},
      {.resources = kNvm, .taken = false, .time = 1100 * kMicrosecond},
  };
  EXPECT_EQ(bench.sync.log, agent);
}

// Firmware bits beside software's: each resource's pair moves together,
// bits that are no resource's are software's plain bits, and a semaphore
// bit a read takes may share the register.
TEST(SimSwFwSync, FirmwareBitsBesideSoftwaresLeaveOtherBitsPlain) {
  SwFwSyncBench bench(kBeside);
  constexpr std::uint16_t kHost = 0x400;
  constexpr std::uint32_t kRegisterLock = 0x80000000;
  bool lock_held = false;
  sim::Semaphores lock(bench.file, {{.offset = kSync, .bit = kRegisterLock, .taken_by_read = true,
                                     .held_set = &lock_held}});
  bench.sync.Hold(kNvm | kHost, std::nullopt);
  EXPECT_EQ(bench.Sync(), 0x8020u) << "0x1 and 0x400 shifted by 5";
  EXPECT_EQ(bench.Sync(), kRegisterLock | 0x8020u) << "the read before took the lock";
  bench.Software(kPhy0, 0);
  EXPECT_EQ(bench.file.Value(kSync), kRegisterLock | 0x8022u);
  // Software cannot clear firmware's bits nor set its own there; its other bits stay.
  bench.file.Write(kSemaphore, kSemaphoreHeld, 4);
  bench.file.Write(kSync, 0x7FFFFFFF, 4);  // the lock given back too
  EXPECT_EQ(bench.file.Value(kSync), 0x7FFFFC3Fu);
  bench.file.Write(kSync, 0, 4);
  EXPECT_EQ(bench.file.Value(kSync), 0x8020u);
  EXPECT_EQ(bench.sync.counters().collisions, 1u) << "the all-ones write took 0x1 and 0x400 from firmware";
  // Both write hooks run: firmware holding the lock keeps it over software's 0.
  lock_held = true;
  lock.Apply();
  bench.file.Write(kSync, 0, 4);
  bench.file.Write(kSemaphore, 0, 4);
  EXPECT_EQ(bench.file.Value(kSync), kRegisterLock | 0x8020u);
  bench.sync.ReleaseAll();
  EXPECT_EQ(bench.file.Value(kSync), kRegisterLock);
  // Resources the register does not have are no firmware's to take.
  bench.sync.Hold(0x20, std::nullopt);
  EXPECT_EQ(bench.sync.wanted() | bench.sync.held(), 0u);
}

// A write of the firmware half's bytes alone leaves software's bits as
// they were (it once cleared them).
TEST(SimSwFwSync, ANarrowWriteKeepsTheBytesItDoesNotCover) {
  SwFwSyncBench bench;
  bench.sync.Hold(kMacCsr, std::nullopt);
  bench.Software(kPhy0 | kNvm, 0);
  bench.file.Write(kSemaphore, kSemaphoreHeld, 4);
  bench.file.Write(kSync + 2, 0xFFFF, 2);
  bench.file.Write(kSemaphore, 0, 4);
  EXPECT_EQ(bench.file.Value(kSync), (std::uint32_t{kMacCsr} << 16) | kPhy0 | kNvm);
}

TEST(SimSwFwSyncDeathTest, FirmwareBitsOverSoftwaresOrOutsideTheRegisterEndTheRun) {
  SwFwSyncBench bench;  // its machine made here: the dying child leaves nothing behind
  for (const Layout layout : {Layout{.resources = 0x21, .shift = 5}, Layout{.resources = 0xFFFF, .shift = 17}}) {
    EXPECT_DEATH(sim::SwFwSync(bench.machine.clock, bench.file,
                               {.sync = kSync, .semaphore = kSemaphore, .semaphore_bit = kSemaphoreHeld,
                                .resources = layout.resources, .firmware_shift = layout.shift}),
                 "firmware bits overlap the software bits or lie outside the register");
  }
}

}  // namespace
