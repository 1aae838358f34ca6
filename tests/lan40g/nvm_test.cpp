// NVM access through the shared code's header: initialisation, ownership
// of the NVM resource from the firmware (retries while another owner holds
// it, within the owner's time and the ownership time-out), shadow-RAM words
// through the SRCTL registers, and the word read between acquire and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan40g/lan40g_commands.h"
#include "shared/lan40g/lan40g_nvm.h"
#include "messages.h"
#include "support/lan40g_context_fixture.h"

namespace lan40g_test {
namespace {

constexpr std::uint64_t kTick = 2 * sim::kMicrosecond;

class Lan40gNvm : public Lan40gContextTest {
 protected:
  void SetUp() override {
    Lan40gContextTest::SetUp();
    StartAdminQueue();
    queue().logging = true;
    queue().log.clear();
    (void)TakeTrace();
  }

  // The n-th NVM request (from 0) is answered with the return code and the
  // time (ms) `answer` gives for it.
  void AnswerRequests(std::function<std::pair<std::uint16_t, std::uint32_t>(std::uint32_t)> answer) {
    queue().Handle(LAN40G_AQC_REQUEST_RESOURCE, [this, answer](sim::AdminCommand& command) {
      const auto [retval, time_ms] = answer(requests_++);
      command.set_u32(20, time_ms);
      return retval;
    });
  }
  std::uint64_t Ticks() const { return machine_.clock.Now() / kTick; }
  std::uint32_t Sent(std::uint16_t opcode) {
    std::uint32_t count = 0;
    for (const sim::AdminQueueEntry& entry : queue().log) count += entry.opcode == opcode ? 1 : 0;
    return count;
  }
  std::uint32_t RegisterAccesses(std::uint32_t offset, bool write) {
    std::uint32_t count = 0;
    for (const sim::RegisterAccess& access : nic().registers.log) {
      count += access.offset == offset && access.write == write ? 1 : 0;
    }
    return count;
  }

  std::uint32_t requests_ = 0;
};

// ---- initialisation ----

TEST_F(Lan40gNvm, InitialisationTakesTheShadowRamSizeAndRefusesABlankNvm) {
  struct Row {
    const char* name;
    std::uint8_t size_code;
    bool valid;
    std::int32_t status;
    std::uint16_t words;
    std::vector<std::string> trace;
  };
  const Row rows[] = {
      {"valid, code 0", 0, true, LAN40G_SUCCESS, 512, {}},
      {"valid, code 6", 6, true, LAN40G_SUCCESS, 32768, {}},
      {"blank", 2, false, LAN40G_ERR_NVM_BLANK_MODE, 2048, {"NVM init error: unsupported blank mode.\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nic().shadow_size_code = row.size_code;
    nic().nvm_valid = row.valid;
    nic().Apply();
    hw()->nvm_timeout = 0;
    EXPECT_EQ(lan40g_init_nvm(hw()), row.status);
    EXPECT_EQ(hw()->sr_size, row.words);
    EXPECT_EQ(hw()->nvm_blank_mode, row.valid ? 0 : 1);
    EXPECT_EQ(hw()->nvm_timeout, row.valid ? 18000u : 0u);
    EXPECT_EQ(OwnMessages(TakeTrace()), row.trace);
  }
}

// ---- ownership ----

TEST_F(Lan40gNvm, OwnershipIsGrantedAtOnceRefusedAtOnceOrWaitedFor) {
  using Answer = std::pair<std::uint16_t, std::uint32_t>;
  struct Row {
    const char* name;
    std::vector<Answer> answers;  // the last one repeats
    std::int32_t status;
    std::uint32_t requests;
    std::vector<std::string> trace;
  };
  const Row rows[] = {
      {"granted", {{0, 3000}}, LAN40G_SUCCESS, 1, {}},
      {"another code: no time, so at once", {{5, 300}}, LAN40G_ERR_ADMIN_QUEUE_ERROR, 1,
       {"NVM acquire timed out, wait 0 ms before trying again.\n"}},
      {"held, then granted", {{12, 300}, {12, 280}, {0, 3000}}, LAN40G_SUCCESS, 3, {}},
      {"held, then another code", {{12, 300}, {7, 0}}, LAN40G_ERR_ADMIN_QUEUE_ERROR, 16,
       {"NVM acquire timed out, wait 0 ms before trying again.\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    requests_ = 0;
    AnswerRequests([&row](std::uint32_t n) { return row.answers[std::min<std::size_t>(n, row.answers.size() - 1)]; });
    hw()->nvm_hw_semaphore_timeout = 1;
    EXPECT_EQ(lan40g_acquire_nvm(hw(), LAN40G_RESOURCE_WRITE), row.status);
    EXPECT_EQ(requests_, row.requests);
    if (row.status == LAN40G_SUCCESS) {
      // The expiry counts from the time base read before the granting request.
      // (The register accesses take time of their own: a few ticks.)
      const std::uint64_t before_request = row.requests == 1 ? Ticks() : Ticks() - 20 * sim::kMillisecond / kTick;
      EXPECT_LE(hw()->nvm_hw_semaphore_timeout, before_request + 1500000);
      EXPECT_GE(hw()->nvm_hw_semaphore_timeout, before_request + 1500000 - 10);
    } else {
      EXPECT_EQ(hw()->nvm_hw_semaphore_timeout, 0u);
      EXPECT_EQ(hw()->nvm_hw_semaphore_wait, Ticks());
    }
    EXPECT_EQ(OwnMessages(TakeTrace()), row.trace);
  }
}

// Held for 300 ms: asked again every 10 ms (plus the 10 ms each send waits)
// until 150,000 ticks have passed since the first answer.
TEST_F(Lan40gNvm, AnOwnersTimeBoundsTheRetries) {
  AnswerRequests([](std::uint32_t) { return std::pair<std::uint16_t, std::uint32_t>{12, 300}; });
  EXPECT_EQ(lan40g_acquire_nvm(hw(), LAN40G_RESOURCE_READ), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  ASSERT_EQ(queue().log.size(), 16u);
  for (std::size_t i = 1; i < queue().log.size(); ++i) {
    // 10 ms between requests and the 10 ms each send waits, with the register accesses' own time.
    const std::uint64_t gap = queue().log[i].time - queue().log[i - 1].time;
    EXPECT_GE(gap, 20 * sim::kMillisecond) << i;
    EXPECT_LT(gap, 21 * sim::kMillisecond) << i;
  }
  // The last retry follows a time base still inside the 150,000 ticks and
  // comes once they have passed.
  const std::uint64_t first_answer = queue().log[0].time / kTick;
  EXPECT_LT(queue().log[14].time / kTick, first_answer + 150000);
  EXPECT_GE(queue().log[15].time / kTick, first_answer + 150000);
  EXPECT_EQ(hw()->nvm_hw_semaphore_timeout, 0u);
  EXPECT_EQ(hw()->nvm_hw_semaphore_wait, Ticks() + 150000);
  EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"NVM acquire timed out, wait 300 ms before trying again.\n"});
}

// An owner's time beyond the 18000-ms time-out: the retries end at 9,000,000 ticks.
TEST_F(Lan40gNvm, TheOwnershipTimeOutBoundsALongerHold) {
  queue().logging = false;
  AnswerRequests([](std::uint32_t) { return std::pair<std::uint16_t, std::uint32_t>{12, 20000}; });
  const std::uint64_t start = Ticks();
  EXPECT_EQ(lan40g_acquire_nvm(hw(), LAN40G_RESOURCE_READ), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(requests_, 901u);
  EXPECT_GE(Ticks() - start, 9000000u);
  EXPECT_LT(Ticks() - start, 9000000u + 20 * sim::kMillisecond / kTick + 10 * sim::kMillisecond / kTick);
  EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"NVM acquire timed out, wait 20000 ms before trying again.\n"});
}

// The time base is 32 bits: a wait that crosses its wrap still ends when
// the owner's time has passed, not when the holder lets go.
TEST_F(Lan40gNvm, TheRetriesEndOnTimeAcrossTheTimeBasesWrap) {
  const std::uint64_t near_wrap = ((std::uint64_t{1} << 32) - 50000) * kTick;  // 100 ms before it
  HwlDelayMilliseconds(static_cast<std::uint32_t>((near_wrap - machine_.clock.Now()) / sim::kMillisecond));
  AnswerRequests([](std::uint32_t n) { return std::pair<std::uint16_t, std::uint32_t>{n < 100 ? 12 : 0, 300}; });
  EXPECT_EQ(lan40g_acquire_nvm(hw(), LAN40G_RESOURCE_READ), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(requests_, 16u);
}

TEST_F(Lan40gNvm, BlankModeAsksNothingAndReleasesNothing) {
  hw()->nvm_blank_mode = 1;
  EXPECT_EQ(lan40g_acquire_nvm(hw(), LAN40G_RESOURCE_WRITE), LAN40G_SUCCESS);
  lan40g_release_nvm(hw());
  EXPECT_TRUE(queue().log.empty());

  hw()->nvm_blank_mode = 0;
  lan40g_release_nvm(hw());
  ASSERT_EQ(queue().log.size(), 1u);
  EXPECT_EQ(queue().log[0].opcode, LAN40G_AQC_RELEASE_RESOURCE);
  EXPECT_EQ(queue().log[0].params[0], 1);  // the NVM
}

// ---- shadow RAM ----

TEST_F(Lan40gNvm, AShadowRamWordBeyondTheSizeIsRefusedWithoutAnAccess) {
  ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
  const std::uint16_t last = static_cast<std::uint16_t>(hw()->sr_size - 1);
  nic().shadow_ram[last] = 0xBEEF;
  nic().Apply();
  nic().SetLogging(true);

  std::uint16_t word = 0;
  EXPECT_EQ(lan40g_read_nvm_srctl(hw(), static_cast<std::uint16_t>(last + 1), &word), LAN40G_ERR_TIMEOUT);
  EXPECT_EQ(RegisterAccesses(LAN40G_GLNVM_SRCTL, true), 0u);
  EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"NVM read error: Offset beyond Shadow RAM limit.\n"});

  EXPECT_EQ(lan40g_read_nvm_srctl(hw(), last, &word), LAN40G_SUCCESS);
  EXPECT_EQ(word, 0xBEEF);
  EXPECT_EQ(RegisterAccesses(LAN40G_GLNVM_SRCTL, true), 1u);
}

TEST_F(Lan40gNvm, ADoneBitThatNeverComesFailsAfterTheCountedPolls) {
  ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
  nic().timings.shadow_never_done = true;
  nic().Apply();
  lan40g_polls.srctl_done = 4;
  std::uint16_t word = 0x1234;
  EXPECT_EQ(lan40g_read_nvm_srctl(hw(), 5, &word), LAN40G_ERR_TIMEOUT);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(OwnMessages(TakeTrace()), (std::vector<std::string>{"Done bit in GLNVM_SRCTL not set",
                                                   "NVM read error: Couldn't access Shadow RAM address: 0x5\n"}));
}

TEST_F(Lan40gNvm, AWordIsReadBetweenAcquireAndRelease) {
  ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
  nic().shadow_ram[0x18] = 0x0A1B;
  nic().Apply();
  std::uint16_t word = 0;
  EXPECT_EQ(lan40g_read_nvm_word(hw(), 0x18, &word), LAN40G_SUCCESS);
  EXPECT_EQ(word, 0x0A1B);
  ASSERT_EQ(queue().log.size(), 2u);
  EXPECT_EQ(queue().log[0].opcode, LAN40G_AQC_REQUEST_RESOURCE);
  EXPECT_EQ(queue().log[0].params[2], LAN40G_RESOURCE_READ);
  EXPECT_EQ(queue().log[1].opcode, LAN40G_AQC_RELEASE_RESOURCE);

  // Refused ownership: no shadow-RAM access and nothing to release.
  queue().log.clear();
  nic().SetLogging(true);
  AnswerRequests([](std::uint32_t) { return std::pair<std::uint16_t, std::uint32_t>{5, 0}; });
  EXPECT_EQ(lan40g_read_nvm_word(hw(), 0x18, &word), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(Sent(LAN40G_AQC_RELEASE_RESOURCE), 0u);
  EXPECT_EQ(RegisterAccesses(LAN40G_GLNVM_SRCTL, true), 0u);
}

}  // namespace
}  // namespace lan40g_test
