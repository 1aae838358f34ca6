// The shared code's self-tests through their header: the register pattern
// test on single registers and over the whole table (stopping at the first
// register that fails, which keeps the value it had), the firmware's test
// command, the NVM sanity test and the firmware-alive test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/lan40g/lan40g_commands.h"
#include "shared/lan40g/lan40g_diag.h"
#include "shared/lan40g/lan40g_nvm.h"
#include "support/lan40g_context_fixture.h"

namespace lan40g_test {
namespace {

class Lan40gSelfTest : public Lan40gContextTest {
 protected:
  void SetUp() override {
    Lan40gContextTest::SetUp();
    nic().registers.log.logging = true;
    nic().registers.log.clear();
  }

  // Makes `mask`'s bits of `offset` stuck at what `value` gives them, the
  // register holding `value`.
  void Stick(std::uint32_t offset, std::uint32_t mask, std::uint32_t value) {
    nic().stuck_bits[offset] = {.mask = mask, .value = value & mask};
    nic().Apply();
    SetRegister(offset, value);
  }
  // The values written to the register file, in order.
  std::vector<std::uint32_t> Writes() {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& access : nic().registers.log) {
      if (access.write) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
};

// Each pattern is written through the mask and compared on it; the first
// that does not read back fails the register, which gets its value back.
TEST_F(Lan40gSelfTest, PatternTestComparesTheMaskedBitsAndRestoresTheRegister) {
  constexpr std::uint32_t kRegister = 0x38500;
  constexpr std::uint32_t kMask = 0x00001FFF;
  constexpr std::uint32_t kSaved = 0x12340000;
  struct Row {
    const char* name;
    std::uint32_t stuck;  // bits stuck at what `saved` gives them
    std::uint32_t saved;
    std::int32_t status;
    std::vector<std::uint32_t> writes;
  };
  const std::vector<std::uint32_t> all = {0x5A5A5A5A & kMask, 0xA5A5A5A5 & kMask, 0, kMask, kSaved};
  const Row rows[] = {
      {"every bit holds", 0, kSaved, LAN40G_SUCCESS, all},
      {"stuck bits outside the mask", 0xFFFF0000, kSaved, LAN40G_SUCCESS, all},
      {"bit 1 stuck at 0: the first pattern", 0x2, kSaved, LAN40G_ERR_DIAG_TEST_FAILED, {0x5A5A5A5A & kMask, kSaved}},
      {"bit 0 stuck at 1: the first pattern",
       0x1,
       kSaved | 0x1,
       LAN40G_ERR_DIAG_TEST_FAILED,
       {0x5A5A5A5A & kMask, kSaved | 0x1}},
      {"bit 1 stuck at 1: the second pattern",
       0x2,
       kSaved | 0x2,
       LAN40G_ERR_DIAG_TEST_FAILED,
       {0x5A5A5A5A & kMask, 0xA5A5A5A5 & kMask, kSaved | 0x2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Stick(kRegister, row.stuck, row.saved);
    nic().registers.log.clear();
    EXPECT_EQ(lan40g_selftest_register_patterns(hw(), kRegister, kMask), row.status);
    EXPECT_EQ(Writes(), row.writes);
    EXPECT_EQ(Register(kRegister), row.saved) << "the register's own value back";
    EXPECT_TRUE(std::ranges::all_of(nic().registers.log,
                                    [](const sim::RegisterAccess& access) { return access.offset == kRegister; }));
  }
}

// The whole table passes on a sound device, every register keeping what it
// held; one run of it is this many register accesses.
TEST_F(Lan40gSelfTest, RegisterTestWalksTheWholeTableAndKeepsEveryValue) {
  constexpr std::uint32_t kReceiveQueueControl = 0x3A000 + 4 * 5;  // programmed by the queue path
  SetRegister(0x104000, 0x0000000A);
  SetRegister(kReceiveQueueControl, 0x48001800);
  SetRegister(0x38800, 0xFFFFFFFF);

  EXPECT_EQ(lan40g_selftest_registers(hw()), LAN40G_SUCCESS);

  // Every register in the table's order, each one save, four patterns
  // written and read back, the restore and its check: 11 accesses.
  struct Run {
    std::uint32_t first, count, stride;
  };
  const Run runs[] = {{0x104000, 64, 4}, {0x38000, 3, 0x80}, {0x30000, 64, 4},   {0x30800, 64, 4},
                      {0x31000, 64, 4},  {0x38400, 1, 0},    {0x38500, 1, 0},    {0x35000, 511, 4},
                      {0x3C000, 1536, 4}, {0x3A000, 1536, 4}, {0x38800, 1, 0}};
  std::vector<std::uint32_t> walk;
  for (const Run& run : runs) {
    for (std::uint32_t i = 0; i < run.count; ++i) walk.push_back(run.first + i * run.stride);
  }
  const sim::RegisterLog& log = nic().registers.log;
  ASSERT_EQ(log.size(), walk.size() * 11);
  EXPECT_EQ(log.size(), 42295u);
  std::vector<std::uint32_t> visited;
  for (std::size_t i = 0; i < log.size(); i += 11) visited.push_back(log[i].offset);
  EXPECT_EQ(visited, walk);
  EXPECT_EQ(Register(0x104000), 0x0000000Au);
  EXPECT_EQ(Register(kReceiveQueueControl), 0x48001800u);
  EXPECT_EQ(Register(0x38800), 0xFFFFFFFFu);
  EXPECT_EQ(Register(0x3C000 + 4 * 1535), 0u);
}

// A register whose tested bits read 0 after 0x5A5A5A5A fails the test
// there: the registers before it passed, none after it is touched, and it
// holds its own value again.
TEST_F(Lan40gSelfTest, RegisterTestStopsAtTheFirstFailingRegister) {
  constexpr std::uint32_t kFailing = 0x38080;  // the second register of the second row
  constexpr std::uint32_t kSaved = 0x00C0F000;
  Stick(kFailing, 0x00000FFF, kSaved);
  nic().registers.log.clear();

  EXPECT_EQ(lan40g_selftest_registers(hw()), LAN40G_ERR_DIAG_TEST_FAILED);

  const sim::RegisterLog& log = nic().registers.log;
  EXPECT_EQ(log.size(), (64 + 1) * 11 + 4u) << "the first row and 0x38000 whole, then save, write, read, restore";
  EXPECT_EQ(log.back().offset, kFailing);
  EXPECT_TRUE(log.back().write);
  EXPECT_EQ(log.back().value, kSaved);
  EXPECT_EQ(Register(kFailing), kSaved);
  EXPECT_TRUE(std::ranges::all_of(log, [](const sim::RegisterAccess& access) {
    return (access.offset >= 0x104000 && access.offset < 0x104100) || access.offset == 0x38000 ||
           access.offset == kFailing;
  })) << "no later register run";
}

// The firmware runs test `mode` as bit `mode` of the command's mask; any
// failure, the firmware's or the queue's, is a failed test. A mode past the
// mask's 16 bits names no test and fails without a command.
TEST_F(Lan40gSelfTest, LoopbackRunsTheFirmwaresTestOfTheMode) {
  StartAdminQueue();
  queue().logging = true;
  struct Row {
    const char* name;
    std::uint32_t mode;
    std::uint16_t failing;
    std::int32_t status;
    std::optional<std::uint16_t> mask;  // none: no command sent
  };
  const Row rows[] = {
      {"test 0 passes", 0, 0, LAN40G_SUCCESS, 0x0001},
      {"test 3 passes beside a failing test 2", 3, 0x0004, LAN40G_SUCCESS, 0x0008},
      {"test 3 fails", 3, 0x0008, LAN40G_ERR_DIAG_TEST_FAILED, 0x0008},
      {"test 15, the last", 15, 0x8000, LAN40G_ERR_DIAG_TEST_FAILED, 0x8000},
      {"mode 16: no such test", 16, 0, LAN40G_ERR_DIAG_TEST_FAILED, std::nullopt},
      {"mode 32: past any mask", 32, 0, LAN40G_ERR_DIAG_TEST_FAILED, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    firmware().failing_tests = row.failing;
    queue().log.clear();
    EXPECT_EQ(lan40g_selftest_loopback(hw(), row.mode), row.status);
    if (!row.mask) {
      EXPECT_TRUE(queue().log.empty());
      continue;
    }
    ASSERT_EQ(queue().log.size(), 1u);
    EXPECT_EQ(queue().log[0].opcode, LAN40G_AQC_RUN_TEST);
    EXPECT_EQ(queue().log[0].params[0] | queue().log[0].params[1] << 8, *row.mask);
  }
  firmware().failing_tests = 0;
  StopAdminQueue();
  EXPECT_EQ(lan40g_selftest_loopback(hw(), 0), LAN40G_ERR_DIAG_TEST_FAILED) << "no queue to send on";
}

// Word 0's bits 6-7 must read 01, then the checksum decides; a word that
// cannot be read fails the test.
TEST_F(Lan40gSelfTest, NvmTestChecksWordZeroThenTheChecksum) {
  StartAdminQueue();
  constexpr std::uint32_t kWords = 512;
  constexpr std::uint16_t kSkippedArea = 0x100;  // words 0x100 on, past the shadow RAM
  nic().shadow_size_code = 0;
  nic().Apply();
  ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
  struct Row {
    const char* name;
    std::uint16_t word0;
    bool checksum_right;
    bool resource_refused;
    std::int32_t status;
  };
  const Row rows[] = {
      {"0x0040 with its checksum", 0x0040, true, false, LAN40G_SUCCESS},
      {"0x0040, a wrong checksum", 0x0040, false, false, LAN40G_ERR_NVM_CHECKSUM},
      {"0x00C0", 0x00C0, true, false, LAN40G_ERR_DIAG_TEST_FAILED},
      {"0x0080", 0x0080, true, false, LAN40G_ERR_DIAG_TEST_FAILED},
      {"0x0000", 0x0000, true, false, LAN40G_ERR_DIAG_TEST_FAILED},
      {"0xFF7F: only bits 6-7 count", 0xFF7F, true, false, LAN40G_SUCCESS},
      {"word 0 unreadable", 0x0040, true, true, LAN40G_ERR_DIAG_TEST_FAILED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint16_t>& words = nic().shadow_ram;
    words.assign(kWords, 0);
    words[0] = row.word0;
    words[LAN40G_SR_SKIPPED_AREA_POINTER] = kSkippedArea;
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < kSkippedArea; ++i) {
      if (i != LAN40G_SR_SW_CHECKSUM_WORD) sum = static_cast<std::uint16_t>(sum + words[i]);
    }
    words[LAN40G_SR_SW_CHECKSUM_WORD] =
        static_cast<std::uint16_t>(LAN40G_SR_CHECKSUM_BASE - sum + (row.checksum_right ? 0 : 1));
    if (row.resource_refused) {
      queue().Handle(LAN40G_AQC_REQUEST_RESOURCE, [](sim::AdminCommand& command) {
        command.set_u32(20, 0);  // no owner's time to wait out
        return std::uint16_t{1};
      });
    }
    EXPECT_EQ(lan40g_selftest_nvm(hw()), row.status);
  }
}

TEST_F(Lan40gSelfTest, FirmwareTestAlwaysPasses) {
  EXPECT_EQ(lan40g_selftest_firmware(hw()), LAN40G_SUCCESS);
  EXPECT_TRUE(nic().registers.log.empty()) << "nothing touched";
}

}  // namespace
}  // namespace lan40g_test
