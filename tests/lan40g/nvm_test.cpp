// NVM access through the shared code's header: initialisation, ownership
// of the NVM resource from the firmware (retries while another owner holds
// it, within the owner's time and the ownership time-out), shadow-RAM words
// through the SRCTL registers, the word and buffer reads between acquire and
// release, the write rules in front of the firmware's update command, and
// the software checksum.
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
    std::uint32_t words;
    std::vector<std::string> trace;
  };
  const Row rows[] = {
      {"valid, code 0", 0, true, LAN40G_SUCCESS, 512, {}},
      {"valid, code 6", 6, true, LAN40G_SUCCESS, 32768, {}},
      {"valid, code 7: wider than a word", 7, true, LAN40G_SUCCESS, 65536, {}},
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
  const std::uint32_t last = hw()->sr_size - 1;
  nic().shadow_ram[last] = 0xBEEF;
  nic().Apply();
  nic().SetLogging(true);

  std::uint16_t word = 0;
  EXPECT_EQ(lan40g_read_nvm_srctl(hw(), last + 1, &word), LAN40G_ERR_TIMEOUT);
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

// A 65536-word shadow RAM: SRCTL's 15-bit address names words 0-32767
// only. A higher word is refused before any access, since its address would
// reach the write bit and overwrite word 0 with the data register.
TEST_F(Lan40gNvm, WordsPastTheControlRegistersReachAreRefused) {
  nic().shadow_size_code = 7;
  nic().Apply();
  ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
  nic().shadow_ram[0] = 0x1111;
  nic().shadow_ram[0x7FFF] = 0xBEEF;
  SetRegister(LAN40G_GLNVM_SRDATA, 0x2222);
  nic().SetLogging(true);

  std::uint16_t word = 0;
  for (const std::uint32_t offset : {0x8000u, 0xFFFFu}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(lan40g_read_nvm_srctl(hw(), offset, &word), LAN40G_ERR_TIMEOUT);
    EXPECT_EQ(RegisterAccesses(LAN40G_GLNVM_SRCTL, true), 0u);
    EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"NVM read error: Offset beyond Shadow RAM limit.\n"});
  }
  EXPECT_EQ(nic().shadow_ram[0], 0x1111);
  EXPECT_EQ(lan40g_read_nvm_srctl(hw(), 0x7FFF, &word), LAN40G_SUCCESS);
  EXPECT_EQ(word, 0xBEEF);
}

// ---- buffer reads ----

class Lan40gNvmBuffer : public Lan40gNvm {
 protected:
  void SetUp() override {
    Lan40gNvm::SetUp();
    nic().shadow_size_code = 0;
    for (std::uint32_t i = 0; i < 512; ++i) nic().shadow_ram[i] = static_cast<std::uint16_t>(0xA000 + i);
    nic().Apply();
    ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
    (void)TakeTrace();
  }
};

TEST_F(Lan40gNvmBuffer, WordsAreReadUntilTheOwnershipExpires) {
  struct Row {
    const char* name;
    std::uint32_t grant_ms;
    std::uint32_t offset;
    std::uint32_t words;
    std::int32_t status;
    bool all_read;
  };
  const Row rows[] = {
      {"held long enough", 3000, 500, 12, LAN40G_SUCCESS, true},
      {"expired at the first word", 0, 10, 8, LAN40G_ERR_TIMEOUT, false},
      {"expires on the way", 1, 0, 512, LAN40G_ERR_TIMEOUT, false},
      {"runs past the shadow RAM", 3000, 508, 8, LAN40G_ERR_TIMEOUT, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    firmware().nvm_grant_ms = row.grant_ms;
    std::vector<std::uint16_t> buffer(row.words, 0x5555);
    std::uint32_t count = row.words;
    EXPECT_EQ(lan40g_read_nvm_buffer(hw(), row.offset, &count, buffer.data()), row.status);
    if (row.all_read) {
      EXPECT_EQ(count, row.words);
    } else {
      EXPECT_LT(count, row.words);
    }
    // The words counted are the device's; the rest of the buffer is untouched.
    for (std::uint32_t i = 0; i < row.words; ++i) {
      EXPECT_EQ(buffer[i], i < count ? 0xA000 + row.offset + i : 0x5555) << i;
    }
    if (row.grant_ms == 1) EXPECT_GT(count, 0u);
    if (row.grant_ms == 0) EXPECT_EQ(count, 0u);
    const std::vector<std::string> messages = OwnMessages(TakeTrace());
    EXPECT_EQ(std::ranges::count(messages, std::string("NVM read error: timeout.\n")),
              row.status == LAN40G_SUCCESS || row.grant_ms == 3000 ? 0 : 1);
    EXPECT_EQ(Sent(LAN40G_AQC_RELEASE_RESOURCE), 1u);
    queue().log.clear();
  }
}

TEST_F(Lan40gNvmBuffer, ARefusedOwnershipReadsNothing) {
  AnswerRequests([](std::uint32_t) { return std::pair<std::uint16_t, std::uint32_t>{5, 0}; });
  std::uint16_t buffer[4] = {};
  std::uint32_t count = 4;
  EXPECT_EQ(lan40g_read_nvm_buffer(hw(), 0, &count, buffer), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Sent(LAN40G_AQC_RELEASE_RESOURCE), 0u);
  EXPECT_EQ(lan40g_read_nvm_buffer(hw(), 0, nullptr, buffer), LAN40G_ERR_PARAM);
  EXPECT_EQ(lan40g_read_nvm_buffer(hw(), 0, &count, nullptr), LAN40G_ERR_PARAM);
}

// ---- writes ----

class Lan40gNvmWrite : public Lan40gNvm {
 protected:
  void SetUp() override {
    Lan40gNvm::SetUp();
    nic().shadow_size_code = 2;  // 2048 words: one sector
    nic().Apply();
    ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
    queue().Handle(LAN40G_AQC_UPDATE_NVM, [](sim::AdminCommand&) { return std::uint16_t{0}; });
    (void)TakeTrace();
  }
};

// The rules look at the last word a write reaches.
TEST_F(Lan40gNvmWrite, TheRulesTestTheLastWordWritten) {
  constexpr const char* kBeyond = "NVM write error: offset beyond Shadow RAM limit.\n";
  constexpr const char* kTooLong = "NVM write fail error: cannot write more than 4KB in a single write.\n";
  constexpr const char* kTwoSectors = "NVM write error: cannot spread over two sectors in a single write.\n";
  struct Row {
    std::uint8_t size_code;
    std::uint32_t offset;
    std::uint16_t words;
    const char* refusal;  // none: sent
  };
  const Row rows[] = {
      {3, 2040, 8, nullptr},       // ends on the sector's last word
      {3, 2039, 8, nullptr},
      {3, 2040, 9, kTwoSectors},   // reaches word 2048
      {3, 4095, 1, nullptr},       // the shadow RAM's last word
      {3, 4095, 2, kBeyond},
      {3, 4096, 1, kBeyond},
      {3, 0, 2048, kTooLong},
      {3, 2048, 2047, nullptr},
      {7, 65535, 1, nullptr},      // a 65536-word shadow RAM's last word: the firmware's reach is wider
      {7, 65536, 1, kBeyond},
      {7, 0xFFFFFFFF, 2, kBeyond},  // no wrap
  };
  std::vector<std::uint8_t> data(2 * 2048, 0x5A);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "code " << int{row.size_code} << ", " << row.words << " at " << row.offset);
    hw()->sr_size = 512u << row.size_code;
    queue().log.clear();
    const std::int32_t status = lan40g_write_nvm_aq(hw(), 3, row.offset, row.words, data.data(), true);
    if (row.refusal != nullptr) {
      EXPECT_EQ(status, LAN40G_ERR_NVM);
      EXPECT_TRUE(queue().log.empty());
      EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{row.refusal});
      continue;
    }
    EXPECT_EQ(status, LAN40G_SUCCESS);
    ASSERT_EQ(queue().log.size(), 1u);
    const sim::AdminQueueEntry& sent = queue().log[0];
    EXPECT_EQ(sent.opcode, LAN40G_AQC_UPDATE_NVM);
    EXPECT_EQ(sent.params[0], 1);  // last command
    EXPECT_EQ(sent.params[1], 3);  // module pointer
    EXPECT_EQ(sent.params[2] | sent.params[3] << 8, 2 * row.words);
    EXPECT_EQ(std::uint32_t{sent.params[4]} | sent.params[5] << 8 | sent.params[6] << 16, 2 * row.offset);
    EXPECT_EQ(sent.buffer.size(), 2u * row.words);
    EXPECT_TRUE(OwnMessages(TakeTrace()).empty());
  }
}

TEST_F(Lan40gNvmWrite, AWordAndABufferGoAsOneUpdateWithoutTheLastFlag) {
  std::uint16_t word = 0xC0DE;
  EXPECT_EQ(lan40g_write_nvm_word(hw(), 0x3E, &word), LAN40G_SUCCESS);
  std::uint16_t words[3] = {1, 2, 3};
  EXPECT_EQ(lan40g_write_nvm_buffer(hw(), 9, 100, 3, words), LAN40G_SUCCESS);
  ASSERT_EQ(queue().log.size(), 2u);
  EXPECT_EQ(queue().log[0].params[0], 0);
  EXPECT_EQ(queue().log[0].params[1], 0);
  EXPECT_EQ(queue().log[0].params[4], 0x7C);
  EXPECT_EQ(queue().log[0].buffer, (std::vector<std::uint8_t>{0xDE, 0xC0}));
  EXPECT_EQ(queue().log[1].params[0], 0);
  EXPECT_EQ(queue().log[1].params[1], 9);
  EXPECT_EQ(queue().log[1].buffer, (std::vector<std::uint8_t>{1, 0, 2, 0, 3, 0}));
  // The firmware's refusal is the write's status; no data is refused before anything is sent.
  queue().log.clear();
  queue().faults.retval[LAN40G_AQC_UPDATE_NVM] = 1;
  EXPECT_EQ(lan40g_write_nvm_word(hw(), 5, &word), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(hw()->asq_last_status, 1u);
  EXPECT_EQ(lan40g_write_nvm_word(hw(), 5, nullptr), LAN40G_ERR_PARAM);
  EXPECT_EQ(queue().log.size(), 1u);
}

// ---- checksum ----

class Lan40gNvmChecksum : public Lan40gNvm {
 protected:
  void SetUp() override {
    Lan40gNvm::SetUp();
    nic().shadow_size_code = 2;  // 2048 words
    nic().shadow_ram.assign(2048, 0);
    for (std::uint32_t i = 0; i < 2048; ++i) nic().shadow_ram[i] = static_cast<std::uint16_t>(i * 7 + 1);
    nic().Apply();
    ASSERT_EQ(lan40g_init_nvm(hw()), LAN40G_SUCCESS);
    queue().Handle(LAN40G_AQC_UPDATE_NVM, [](sim::AdminCommand&) { return std::uint16_t{0}; });
    (void)TakeTrace();
  }
  // 0xBABA less every word but 0x3F and the 1024 from `skipped`.
  std::uint16_t Expected(std::uint32_t skipped) const {
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < 2048; ++i) {
      if (i == 0x3F || (i >= skipped && i < skipped + 1024)) continue;
      sum = static_cast<std::uint16_t>(sum + machine_words_[i]);
    }
    return static_cast<std::uint16_t>(0xBABA - sum);
  }
  std::vector<std::uint16_t> machine_words_;
};

TEST_F(Lan40gNvmChecksum, TheChecksumSkipsItsWordAndThePointedArea) {
  for (const std::uint16_t pointer : {std::uint16_t{0x40}, std::uint16_t{0x400}, std::uint16_t{1500},
                                      std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE(pointer);
    nic().shadow_ram[0x2F] = pointer;
    machine_words_ = nic().shadow_ram;
    std::uint16_t checksum = 0;
    ASSERT_EQ(lan40g_calc_nvm_checksum(hw(), &checksum), LAN40G_SUCCESS);
    EXPECT_EQ(checksum, Expected(pointer));
  }
  // Neither the checksum word nor the area counts: changing them changes nothing.
  nic().shadow_ram[0x2F] = 0x40;
  machine_words_ = nic().shadow_ram;
  nic().shadow_ram[0x3F] = 0x1234;
  nic().shadow_ram[0x40] = 0x4321;
  nic().shadow_ram[0x43F] = 0x4321;
  std::uint16_t checksum = 0;
  ASSERT_EQ(lan40g_calc_nvm_checksum(hw(), &checksum), LAN40G_SUCCESS);
  EXPECT_EQ(checksum, Expected(0x40));
  nic().shadow_ram[0x440] = 0;
  ASSERT_EQ(lan40g_calc_nvm_checksum(hw(), &checksum), LAN40G_SUCCESS);
  EXPECT_NE(checksum, Expected(0x40));

  // No word can be read: -2.
  nic().timings.shadow_never_done = true;
  lan40g_polls.srctl_done = 2;
  EXPECT_EQ(lan40g_calc_nvm_checksum(hw(), &checksum), LAN40G_ERR_NVM_CHECKSUM);
}

TEST_F(Lan40gNvmChecksum, ValidationComparesTheStoredWordAndUpdateWritesIt) {
  nic().shadow_ram[0x2F] = 0x40;
  machine_words_ = nic().shadow_ram;
  const std::uint16_t expected = Expected(0x40);

  nic().shadow_ram[0x3F] = static_cast<std::uint16_t>(expected + 1);
  std::uint16_t checksum = 0;
  EXPECT_EQ(lan40g_validate_nvm_checksum(hw(), &checksum), LAN40G_ERR_NVM_CHECKSUM);
  EXPECT_EQ(checksum, expected);
  nic().shadow_ram[0x3F] = expected;
  checksum = 0;
  EXPECT_EQ(lan40g_validate_nvm_checksum(hw(), &checksum), LAN40G_SUCCESS);
  EXPECT_EQ(checksum, expected);
  EXPECT_EQ(lan40g_validate_nvm_checksum(hw(), nullptr), LAN40G_SUCCESS);
  EXPECT_EQ(Sent(LAN40G_AQC_REQUEST_RESOURCE), 3u);
  EXPECT_EQ(Sent(LAN40G_AQC_RELEASE_RESOURCE), 3u);

  // The update writes the computed word to 0x3F as the last command.
  queue().log.clear();
  EXPECT_EQ(lan40g_update_nvm_checksum(hw()), LAN40G_SUCCESS);
  ASSERT_EQ(queue().log.size(), 1u);
  const sim::AdminQueueEntry& sent = queue().log[0];
  EXPECT_EQ(sent.opcode, LAN40G_AQC_UPDATE_NVM);
  EXPECT_EQ(sent.params[0], 1);
  EXPECT_EQ(sent.params[4], 0x7E);
  EXPECT_EQ(sent.buffer, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(expected),
                                                    static_cast<std::uint8_t>(expected >> 8)}));

  // Ownership refused: its status, nothing computed.
  AnswerRequests([](std::uint32_t) { return std::pair<std::uint16_t, std::uint32_t>{5, 0}; });
  EXPECT_EQ(lan40g_validate_nvm_checksum(hw(), &checksum), LAN40G_ERR_ADMIN_QUEUE_ERROR);
}

// An unreadable checksum word counts as 0: it matches a computed 0 only.
TEST_F(Lan40gNvmChecksum, AnUnreadableChecksumWordCountsAsZero) {
  nic().shadow_ram[0x2F] = 0xFFFF;
  machine_words_ = nic().shadow_ram;
  nic().timings.shadow_read_us = 0;  // the hook below decides which access ends
  // The access to word 0x3F never completes; every other one does.
  nic().registers.AlsoOnWrite(sim::lan40g::kShadowControl, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (((written >> 14) & 0x7FFF) == 0x3F) nic().registers.ClearBits(sim::lan40g::kShadowControl, sim::lan40g::kShadowDone);
  });
  lan40g_polls.srctl_done = 2;
  for (const bool zero : {false, true}) {
    SCOPED_TRACE(zero);
    // Word 1 makes the computed checksum 0, or not.
    nic().shadow_ram[1] = 0;
    machine_words_ = nic().shadow_ram;
    nic().shadow_ram[1] = zero ? Expected(0xFFFF) : static_cast<std::uint16_t>(Expected(0xFFFF) + 1);
    machine_words_ = nic().shadow_ram;
    ASSERT_EQ(Expected(0xFFFF) == 0, zero);
    nic().registers.SetBits(sim::lan40g::kShadowControl, sim::lan40g::kShadowDone);
    std::uint16_t checksum = 0x5555;
    EXPECT_EQ(lan40g_validate_nvm_checksum(hw(), &checksum), zero ? LAN40G_SUCCESS : LAN40G_ERR_NVM_CHECKSUM);
    EXPECT_EQ(checksum, Expected(0xFFFF));
  }
}

}  // namespace
}  // namespace lan40g_test
