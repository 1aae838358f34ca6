// The resource register shared with firmware and the two-stage semaphore
// under it, against the semaphore blocks: a read that takes SMBI, SWESMBI
// that firmware may hold, and a firmware agent holding resources.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lan10g_fixture.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/blocks/semaphores.h"
#include "sim/devices/blocks/swfw_sync.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

using Lines = std::vector<std::string>;

std::uint32_t Firmware(std::uint16_t resources) { return std::uint32_t{resources} << 5; }

// What the other holders do: another driver instance holds SMBI or left it
// set, firmware holds its side of SWESMBI or resources.
struct Others {
  bool smbi_held = false;
  bool smbi_left_set = false;
  bool swesmbi_firmware = false;
  std::uint32_t sync = 0;         // SW_FW_SYNC as another driver left it
  std::uint16_t firmware = 0;     // resources the agent holds
  std::optional<std::uint64_t> firmware_us = std::nullopt;  // for this long; none: for ever
};

class Lan10gSemaphores : public Lan10gAdapterTest {
 protected:
  Lan10gSemaphores() { HwlSetDebugMask(LAN10G_TRACE_DIAG); }

  // A fresh register file with the others' holds in place, the log and
  // the trace empty.
  void Start(const Others& others) {
    switches_ = {};
    semaphores_.Apply();
    registers_.Reset();
    sync_.ReleaseAll();
    sync_.Reset();
    switches_ = others;
    semaphores_.Apply();
    registers_.Set(LAN10G_SW_FW_SYNC, others.sync);
    if (others.firmware != 0) sync_.Hold(others.firmware, others.firmware_us);
    registers_.log.clear();
    semaphores_.log.clear();
    ClearTrace();
    hw_.mac.no_semaphores = 0;
    start_ = machine_.clock.Now();
  }

  // Each delay costs a little over its time: whole microseconds elapsed.
  std::uint64_t ElapsedUs() const { return (machine_.clock.Now() - start_) / sim::kMicrosecond; }
  std::uint32_t Register(std::uint32_t offset) const { return static_cast<std::uint32_t>(registers_.Value(offset)); }
  std::vector<sim::RegisterAccess> Accesses(std::uint32_t offset) const {
    std::vector<sim::RegisterAccess> found;
    for (const sim::RegisterAccess& access : registers_.log) {
      if (access.offset == offset) found.push_back(access);
    }
    return found;
  }
  std::size_t TakenByRead() const {
    std::size_t takes = 0;
    for (const sim::SemaphoreEvent& event : semaphores_.log) takes += event.change == sim::SemaphoreChange::kTakenByRead;
    return takes;
  }

  Others switches_;
  sim::Semaphores semaphores_{registers_,
                              {{.offset = LAN10G_SWSM,
                                .bit = LAN10G_SWSM_SMBI,
                                .taken_by_read = true,
                                .held_set = &switches_.smbi_held,
                                .left_set = &switches_.smbi_left_set},
                               {.offset = LAN10G_SWSM,
                                .bit = LAN10G_SWSM_SWESMBI,
                                .held_clear = &switches_.swesmbi_firmware}}};
  sim::SwFwSync sync_{machine_.clock, registers_,
                      {.sync = LAN10G_SW_FW_SYNC, .semaphore = LAN10G_SWSM, .semaphore_bit = LAN10G_SWSM_SWESMBI,
                       .resources = 0x41F, .firmware_shift = 5}};
  std::uint64_t start_ = 0;
};

// The one run at full length: firmware holds the resource a whole second,
// so all 200 attempts, 5 ms apart, find it; each gives the EEPROM semaphore
// back before it waits, so the agent could let go meanwhile.
TEST_F(Lan10gSemaphores, ResourceHeldASecondFailsAfterExactly200AttemptsEachReleasingFirst) {
  Start({.firmware = kPhy0, .firmware_us = 1'000'000});
  ASSERT_EQ(Register(LAN10G_SW_FW_SYNC), Firmware(kPhy0));
  registers_.log.clear();
  EXPECT_EQ(lan10g_acquire_swfw_sync(&hw_, kPhy0), LAN10G_ERR_SWFW_SYNC);
  EXPECT_EQ(ElapsedUs() / 1000, 1000u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"}));

  const std::vector<sim::RegisterAccess> sync = Accesses(LAN10G_SW_FW_SYNC);
  ASSERT_EQ(sync.size(), 200u);
  EXPECT_EQ(TakenByRead(), 200u) << "SMBI taken once per attempt";
  // After each read of the register, the next write releases both
  // semaphore bits before any wait; the next attempt comes 5 ms later.
  std::size_t attempt = 0;
  const std::vector<sim::RegisterAccess>& log = registers_.log;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].offset != LAN10G_SW_FW_SYNC) continue;
    SCOPED_TRACE(testing::Message() << "attempt " << attempt);
    EXPECT_FALSE(log[i].write);
    EXPECT_EQ((log[i].time - start_) / sim::kMillisecond, attempt * 5);
    std::size_t next = i + 1;
    while (next < log.size() && !log[next].write) ++next;
    ASSERT_LT(next, log.size());
    EXPECT_EQ(log[next].offset, LAN10G_SWSM);
    EXPECT_EQ(log[next].value & 0x3, 0u);
    EXPECT_LT(log[next].time - log[i].time, sim::kMicrosecond) << "released before the wait";
    ++attempt;
  }
  EXPECT_EQ(Register(LAN10G_SWSM), 0u);
  // The second is over, firmware has let go: the next acquire has it at once.
  EXPECT_EQ(lan10g_acquire_swfw_sync(&hw_, kPhy0), LAN10G_SUCCESS);
  EXPECT_EQ(Register(LAN10G_SW_FW_SYNC), kPhy0);
}

// Every outcome, with the counts shortened to 3 attempts and 4 polls per stage.
TEST_F(Lan10gSemaphores, AcquireOutcomes) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 3;
  lan10g_polls.smbi = 4;
  lan10g_polls.swesmbi = 4;
  const Lines kTimeout = {"00000040 lan10g_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"};
  const std::string kSmbi = "00000040 lan10g_get_eeprom_semaphore: Driver can't access the Eeprom - SMBI Semaphore not granted.\n";
  const struct Case {
    const char* name;
    Others others;
    std::int32_t status;
    std::uint32_t sync_after;
    std::uint64_t elapsed_us;
    Lines trace;
  } kCases[] = {
      {"free", {}, LAN10G_SUCCESS, kPhy0, 0, {}},
      {"others' resources stay", {.sync = kPhy1 | kMacCsr, .firmware = kEeprom}, LAN10G_SUCCESS,
       kPhy0 | kPhy1 | kMacCsr | Firmware(kEeprom), 0, {}},
      {"another driver holds it", {.sync = kPhy0}, LAN10G_ERR_SWFW_SYNC, kPhy0, 15'000, kTimeout},
      {"firmware holds it for ever", {.firmware = kPhy0}, LAN10G_ERR_SWFW_SYNC, Firmware(kPhy0), 15'000, kTimeout},
      {"firmware lets go after 7 ms: the third attempt has it", {.firmware = kPhy0, .firmware_us = 7000},
       LAN10G_SUCCESS, kPhy0, 10'000, {}},
      {"SMBI held by another driver: -16 at once", {.smbi_held = true}, LAN10G_ERR_SWFW_SYNC, 0, 4 * 50 + 50,
       {kSmbi, "00000040 lan10g_get_eeprom_semaphore: Software semaphore SMBI between device drivers not granted.\n"}},
      {"SMBI left set: cleared once, then taken", {.smbi_left_set = true}, LAN10G_SUCCESS, kPhy0, 4 * 50 + 50,
       {kSmbi}},
      {"firmware holds SWESMBI: -16 at once", {.swesmbi_firmware = true}, LAN10G_ERR_SWFW_SYNC, 0, 4 * 50,
       {"00000040 lan10g_get_eeprom_semaphore: SWESMBI Software EEPROM semaphore not granted.\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Start(c.others);
    EXPECT_EQ(lan10g_acquire_swfw_sync(&hw_, kPhy0), c.status);
    EXPECT_EQ(Register(LAN10G_SW_FW_SYNC), c.sync_after);
    EXPECT_EQ(ElapsedUs(), c.elapsed_us);
    EXPECT_EQ(Trace(), c.trace);
    // Whatever happened, the semaphore is not left taken (another's hold aside).
    EXPECT_EQ(Register(LAN10G_SWSM) & LAN10G_SWSM_SWESMBI, 0u);
    if (!c.others.smbi_held) {
      EXPECT_EQ(Register(LAN10G_SWSM) & LAN10G_SWSM_SMBI, 0u);
    }
    if (c.status != LAN10G_SUCCESS && c.sync_after == 0) {
      EXPECT_TRUE(Accesses(LAN10G_SW_FW_SYNC).empty());
    }
  }
}

// A stuck SMBI is cleared exactly once, by a write of the register, and
// the read after the 50 us wait takes it.
TEST_F(Lan10gSemaphores, AStuckSmbiIsClearedOnceAndTaken) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.smbi = 4;
  Start({.smbi_left_set = true});
  ASSERT_EQ(lan10g_get_eeprom_semaphore(&hw_), LAN10G_SUCCESS);
  std::vector<std::uint64_t> writes, reads;
  for (const sim::RegisterAccess& access : Accesses(LAN10G_SWSM)) (access.write ? writes : reads).push_back(access.value);
  EXPECT_EQ(reads, (std::vector<std::uint64_t>{1, 1, 1, 1, 1, 0, 1, 3}))
      << "four set, the release's read, the read that takes it, then SWESMBI's read and read-back";
  EXPECT_EQ(writes, (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(TakenByRead(), 1u);
  EXPECT_EQ(Register(LAN10G_SWSM), 0x3u);
  lan10g_release_eeprom_semaphore(&hw_);
  EXPECT_EQ(Register(LAN10G_SWSM), 0u);
}

// Release gives back exactly the caller's bits, under the semaphore, and
// even when the semaphore cannot be had (the bits must not stay set).
TEST_F(Lan10gSemaphores, ReleaseClearsOnlyTheCallersBits) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.smbi = 4;
  Start({.sync = kPhy1, .firmware = kEeprom});
  ASSERT_EQ(lan10g_acquire_swfw_sync(&hw_, kPhy0 | kMacCsr), LAN10G_SUCCESS);
  registers_.log.clear();
  lan10g_release_swfw_sync(&hw_, kPhy0 | kMacCsr);
  EXPECT_EQ(Register(LAN10G_SW_FW_SYNC), kPhy1 | Firmware(kEeprom));
  EXPECT_EQ(TakenByRead(), 2u) << "acquire's and release's";
  EXPECT_EQ(Register(LAN10G_SWSM), 0u);
  const std::vector<sim::RegisterAccess> sync = Accesses(LAN10G_SW_FW_SYNC);
  ASSERT_EQ(sync.size(), 2u);
  EXPECT_EQ(sync[1].value, kPhy1 | Firmware(kEeprom)) << "firmware's bit written back as read";

  switches_.smbi_held = true;
  semaphores_.Apply();
  registers_.Set(LAN10G_SW_FW_SYNC, kPhy0 | kPhy1);
  lan10g_release_swfw_sync(&hw_, kPhy1);
  EXPECT_EQ(Register(LAN10G_SW_FW_SYNC), kPhy0 | Firmware(kEeprom));
}

// The module turns the EEPROM semaphore off: acquire and release touch
// SW_FW_SYNC and nothing else, and wait for no semaphore another holds.
TEST_F(Lan10gSemaphores, NoSemaphoresTouchesOnlyTheSyncRegister) {
  Start({.smbi_held = true, .swesmbi_firmware = true, .sync = kPhy1});
  hw_.mac.no_semaphores = 1;
  HwlSetDebugMask(LAN10G_TRACE_ENTRY | LAN10G_TRACE_DIAG);
  ASSERT_EQ(lan10g_acquire_swfw_sync(&hw_, kPhy0), LAN10G_SUCCESS);
  lan10g_release_swfw_sync(&hw_, kPhy1);
  EXPECT_EQ(Register(LAN10G_SW_FW_SYNC), kPhy0);
  EXPECT_EQ(Accesses(LAN10G_SW_FW_SYNC).size(), 4u) << "read and write each";
  EXPECT_EQ(Accesses(LAN10G_SW_FW_SYNC).size(), registers_.log.size());
  EXPECT_LT(ElapsedUs(), 50u) << "no semaphore poll waited";
  EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan10g_acquire_swfw_sync\n",
                            "00010000 Entering lan10g_get_eeprom_semaphore\n",
                            "00010000 Entering lan10g_release_eeprom_semaphore\n",
                            "00010000 Entering lan10g_release_swfw_sync\n",
                            "00010000 Entering lan10g_get_eeprom_semaphore\n",
                            "00010000 Entering lan10g_release_eeprom_semaphore\n"}));
}

}  // namespace
}  // namespace lan10g_test
