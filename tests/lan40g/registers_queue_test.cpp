// The five admin-queue slots on one open adapter (the tools' alternate
// queue): a caller's command as the firmware answers it, deferred commands
// that fill the ring, the time-out of a command never written back, the
// queue brought down and up at a chosen length, and events handed over one
// at a time, each bounded by the slot's buffer and the caller's room.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adapters/module5/lan40g_i_adminq.h"
#include "registers_fixture.h"
#include "shared/lan40g/lan40g_polls.h"
#include "support/lan40g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint16_t kBufferFlags = 0x7000;  // default flags and a buffer the firmware fills
constexpr std::uint16_t kSlowPollFunction = 0x590A;

using Descriptor = std::array<std::uint8_t, 32>;

Descriptor Command(std::uint16_t opcode, std::uint16_t flags = 0x6000) {
  Descriptor d{};
  d[0] = static_cast<std::uint8_t>(flags);
  d[1] = static_cast<std::uint8_t>(flags >> 8);
  d[2] = static_cast<std::uint8_t>(opcode);
  d[3] = static_cast<std::uint8_t>(opcode >> 8);
  return d;
}

std::uint16_t U16(const Descriptor& d, std::size_t offset) {
  return static_cast<std::uint16_t>(d[offset] | d[offset + 1] << 8);
}

HWL_STATUS Send(HwlAdapter* adapter, Descriptor& d, std::vector<std::uint8_t>* buffer = nullptr,
                std::uint32_t deferred = 0) {
  return HwlSendAdminQueueCommand(adapter, d.data(), 32, buffer != nullptr ? buffer->data() : nullptr,
                                  buffer != nullptr ? static_cast<std::uint32_t>(buffer->size()) : 0, deferred);
}

// A caller's command goes out as it stands and comes back as the firmware
// wrote it; a descriptor of another size, a buffer the send queue cannot
// carry (or whose size the command's 16-bit length cannot hold) and a
// firmware refusal each give their status, the refusals' low byte kept.
TEST_F(Lan40gRegisters, TheSendSlotAnswersACommandAsTheFirmwareDid) {
  sim::AdminQueue& queue = OpenWatchingQueue();
  HwlSetDebugMask(0xFFFFFFFF);
  const struct {
    const char* name;
    std::uint16_t opcode;
    std::uint32_t descriptor_size;
    std::size_t buffer_size;  // 0: none
    std::optional<std::uint16_t> return_code;
    HWL_STATUS status;
    bool sent;
    std::uint32_t last_status;
  } kCases[] = {
      {"versions", kGetVersion, 32, 0, std::nullopt, HWL_SUCCESS, true, 0},
      {"switch configuration", kSwitchConfig, 32, 512, std::nullopt, HWL_SUCCESS, true, 0},
      {"descriptor of 16 bytes", kGetVersion, 16, 0, std::nullopt, HWL_INVALID_PARAMETER, false, 0},
      {"buffer of 4097 bytes", kSwitchConfig, 32, 4097, std::nullopt, status::kAdminQueueCommandFailed, false, 0},
      {"buffer of 65537 bytes", kSwitchConfig, 32, 65537, std::nullopt, status::kAdminQueueCommandFailed, false, 0},
      {"return 0x0105", kGetVersion, 32, 0, 0x0105, status::kAdminQueueCommandFailed, true, 5},
      {"return 0x0100", kGetVersion, 32, 0, 0x0100, HWL_SUCCESS, true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Firmware().return_codes.clear();
    if (c.return_code) Firmware().return_codes[c.opcode] = *c.return_code;
    Descriptor d = Command(c.opcode, c.buffer_size != 0 ? kBufferFlags : 0x6000);
    std::vector<std::uint8_t> buffer(c.buffer_size, 0xEE);
    EXPECT_EQ(HwlSendAdminQueueCommand(adapter_, d.data(), c.descriptor_size,
                                       c.buffer_size != 0 ? buffer.data() : nullptr,
                                       static_cast<std::uint32_t>(c.buffer_size), 0),
              c.status);
    EXPECT_EQ(TakeOpcodes(queue), c.sent ? std::vector<std::uint16_t>{c.opcode} : std::vector<std::uint16_t>{});
    if (c.sent) EXPECT_EQ(hw_->asq_last_status, c.last_status);
    EXPECT_EQ(Traced(TakeTrace(), "Failed to send Admin Queue command\n"), c.status == status::kAdminQueueCommandFailed);
    if (c.status != HWL_SUCCESS) continue;
    EXPECT_EQ(U16(d, 2), c.opcode);
    if (c.opcode == kGetVersion && !c.return_code) {
      EXPECT_EQ(U16(d, 24), Firmware().fw_major);  // the write-back, in the caller's descriptor
      EXPECT_EQ(U16(d, 28), Firmware().api_major);
    }
    if (c.opcode == kSwitchConfig) {
      EXPECT_EQ(buffer[0] | buffer[1] << 8, static_cast<int>(Firmware().switch_elements.size()));
    }
  }
}

// Deferred commands are placed without ringing the tail, their cookie from
// the descriptor's words; 31 fill a ring of 32 and the 32nd fails. A queue
// brought up again at another length is empty; at the same length it stays
// as it is and the answer is "Failed to initialize admin queue".
TEST_F(Lan40gRegisters, DeferredCommandsFillTheRingUntilItIsBroughtUpAgain) {
  sim::AdminQueue& queue = OpenWatchingQueue();
  const std::uint32_t first = hw_->asq.next_to_use;
  for (std::uint32_t i = 0; i < 31; ++i) {
    Descriptor d = Command(kGetVersion);
    d[8] = 0x11;  // cookie, high word
    d[12] = static_cast<std::uint8_t>(i);  // cookie, low word
    ASSERT_EQ(Send(adapter_, d, nullptr, 1), HWL_SUCCESS) << i;
  }
  EXPECT_TRUE(TakeOpcodes(queue).empty());
  Descriptor placed{};
  HwlCopyFromMappedMemory(placed.data(), hw_->asq.ring.va + 32 * ((first + 30) % 32), 32);
  EXPECT_EQ(placed[8], 0x11);
  EXPECT_EQ(placed[12], 30);
  Descriptor d = Command(kGetVersion);
  EXPECT_EQ(Send(adapter_, d, nullptr, 1), status::kAdminQueueCommandFailed);
  EXPECT_EQ(Send(adapter_, d), status::kAdminQueueCommandFailed);

  EXPECT_EQ(HwlInitializeAdminQueue(adapter_, 16), HWL_SUCCESS);
  EXPECT_EQ(hw_->asq.count, 16);
  EXPECT_EQ(hw_->arq.count, 16);
  EXPECT_EQ(Send(adapter_, d), HWL_SUCCESS);
  EXPECT_EQ(HwlInitializeAdminQueue(adapter_, 16), status::kFailedToInitializeAdminQueue);
  EXPECT_EQ(context_->AdminQueueReady, 1);
  EXPECT_EQ(Send(adapter_, d), HWL_SUCCESS);
  // A length the ring's 16-bit count cannot hold is refused, the queue kept.
  EXPECT_EQ(_HwlLan40gInitializeAdminQueue(adapter_, 0x10010), status::kFailedToInitializeAdminQueue);
  EXPECT_EQ(hw_->asq.count, 16);
  EXPECT_EQ(Send(adapter_, d), HWL_SUCCESS);
}

// Deferred commands go with the next command that rings the tail; the
// cleanup then reclaims their slots.
TEST_F(Lan40gRegisters, TheCleanupReclaimsWhatTheFirmwareFinished) {
  sim::AdminQueue& queue = OpenWatchingQueue();
  const std::uint16_t first = hw_->asq.next_to_use;
  for (int i = 0; i < 2; ++i) {
    Descriptor d = Command(kGetVersion);
    ASSERT_EQ(Send(adapter_, d, nullptr, 1), HWL_SUCCESS);
  }
  Descriptor d = Command(kLinkStatus);
  ASSERT_EQ(Send(adapter_, d), HWL_SUCCESS);
  EXPECT_EQ(TakeOpcodes(queue), (std::vector<std::uint16_t>{kGetVersion, kGetVersion, kLinkStatus}));
  EXPECT_EQ(hw_->asq.next_to_clean, first);
  EXPECT_EQ(HwlCleanupAdminQueue(adapter_), HWL_SUCCESS);
  EXPECT_EQ(hw_->asq.next_to_clean, (first + 3) % 32);
}

// A command whose write-back never comes answers "Admin Queue command
// timeout" after the 10 ms before the tail and the whole poll; it keeps its
// slot, and once the firmware answers again the ring goes on. (The poll is
// cut to 100 ms here: its full minute is the shared code's to show.)
TEST_F(Lan40gRegisters, ACommandNeverWrittenBackTimesOutAndTheRingGoesOn) {
  Fit(kSlowPollFunction);  // polls in steps of 1 ms
  Open();
  test::ScopedRestore<lan40g_poll_counts> restore(lan40g_polls);
  lan40g_polls.asq_timeout_us = 100000;
  sim::AdminQueue& queue = AlternateQueue();
  queue.faults.writeback_never = true;
  HwlSetDebugMask(0xFFFFFFFF);
  Descriptor d = Command(kGetVersion);
  const std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(Send(adapter_, d), status::kAdminQueueCommandTimeout);
  const std::uint64_t waited = machine_.clock.Now() - start;
  EXPECT_GE(waited, 110 * sim::kMillisecond);
  EXPECT_LT(waited, 111 * sim::kMillisecond);  // and the polls' own register time
  EXPECT_TRUE(Traced(TakeTrace(), "Failed to send Admin Queue command\n"));

  queue.faults.writeback_never = false;
  d = Command(kGetVersion);
  EXPECT_EQ(Send(adapter_, d), HWL_SUCCESS);
  EXPECT_EQ(U16(d, 24), Firmware().fw_major);
}

// Down, the queue answers no command or receive; the shutdown then says
// there was none to stop, the cleanup has nothing to do, and the queue
// comes up again at the length asked for.
TEST_F(Lan40gRegisters, AQueueThatIsDownAnswersNothing) {
  Fit();
  Open();
  Descriptor d = Command(kGetVersion);
  std::uint32_t pending = 7;
  EXPECT_EQ(HwlShutdownAdminQueue(adapter_), HWL_SUCCESS);
  EXPECT_EQ(context_->AdminQueueReady, 0);
  EXPECT_EQ(hw_->asq.count, 0);
  EXPECT_EQ(Send(adapter_, d), status::kFeatureNotEnabledInHw);
  EXPECT_EQ(HwlReceiveAdminQueueEvent(adapter_, d.data(), 32, nullptr, 0, &pending), status::kFeatureNotEnabledInHw);
  EXPECT_EQ(pending, 7u);
  EXPECT_EQ(HwlCleanupAdminQueue(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlShutdownAdminQueue(adapter_), status::kAdminQueueCommandFailed);
  EXPECT_EQ(HwlInitializeAdminQueue(adapter_, 32), HWL_SUCCESS);
  EXPECT_EQ(context_->AdminQueueReady, 1);
  EXPECT_EQ(Send(adapter_, d), HWL_SUCCESS);
}

// Events come one at a time with the count still waiting: an empty ring
// says so, an event with the error flag is consumed without its bytes, a
// long event is cut to the caller's room, and an event claiming more than
// its slot holds gives no more than the slot. Every slot read is lent to
// the firmware again, whole.
TEST_F(Lan40gRegisters, EventsAreHandedOverOneAtATimeWithinBothBuffers) {
  Fit();
  Open();
  sim::AdminQueue& queue = AlternateQueue();
  HwlSetDebugMask(0xFFFFFFFF);
  Descriptor d{};
  std::uint32_t pending = 99;
  EXPECT_EQ(HwlReceiveAdminQueueEvent(adapter_, d.data(), 32, nullptr, 0, &pending), status::kAdminQueueCommandFailed);
  EXPECT_EQ(pending, 0u);
  EXPECT_TRUE(Traced(TakeTrace(), "Receive Admin Queue empty\n"));

  std::vector<std::uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_TRUE(queue.PostEvent(kLinkStatus, 0, std::span(bytes).first(8)));
  queue.faults.event_error = true;
  ASSERT_TRUE(queue.PostEvent(kLinkStatus, 3, bytes));
  queue.faults.event_error = false;
  ASSERT_TRUE(queue.PostEvent(kLinkStatus, 0, bytes));
  const std::uint16_t first = hw_->arq.next_to_clean;

  const struct {
    const char* name;
    std::uint32_t capacity;
    HWL_STATUS status;
    std::size_t copied;
    std::uint32_t pending;
    const char* trace;
  } kCases[] = {
      {"an event", 64, HWL_SUCCESS, 8, 2, nullptr},
      {"an event with the error flag", 64, status::kAdminQueueCommandFailed, 0, 1,
       "Receive Admin Queue command error\n"},
      {"a long event", 10, HWL_SUCCESS, 10, 0, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> room(64, 0xCC);
    d.fill(0);
    EXPECT_EQ(HwlReceiveAdminQueueEvent(adapter_, d.data(), 32, room.data(), c.capacity, &pending), c.status);
    EXPECT_EQ(pending, c.pending);
    EXPECT_EQ(U16(d, 2), kLinkStatus);  // the descriptor comes first, also with the error flag
    for (std::size_t i = 0; i < room.size(); ++i) {
      ASSERT_EQ(room[i], i < c.copied ? bytes[i] : 0xCC) << i;
    }
    if (c.trace != nullptr) EXPECT_TRUE(Traced(TakeTrace(), c.trace));
  }
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::uint32_t index = (first + i) % hw_->arq.count;
    Descriptor slot{};
    HwlCopyFromMappedMemory(slot.data(), hw_->arq.ring.va + 32 * index, 32);
    EXPECT_EQ(U16(slot, 4), 4096) << index;
    const std::uint64_t pa = hw_->arq.buffers[index].pa;
    EXPECT_EQ(slot[28] | slot[29] << 8 | slot[30] << 16 | static_cast<std::uint32_t>(slot[31]) << 24,
              static_cast<std::uint32_t>(pa));
  }

  // A descriptor record smaller than a descriptor takes nothing.
  ASSERT_TRUE(queue.PostEvent(kLinkStatus, 0, std::span(bytes).first(4)));
  EXPECT_EQ(_HwlLan40gReceiveAdminQueueEvent(adapter_, d.data(), 16, nullptr, 0, &pending), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReceiveAdminQueueEvent(adapter_, d.data(), 32, nullptr, 0, &pending), HWL_SUCCESS);

  // The firmware's length is no measure of what its slot holds.
  queue.faults.event_datalen = 0xFFFF;
  ASSERT_TRUE(queue.PostEvent(kLinkStatus, 0, bytes));
  std::vector<std::uint8_t> large(0xFFFF, 0xCC);
  EXPECT_EQ(HwlReceiveAdminQueueEvent(adapter_, d.data(), 32, large.data(), 0xFFFF, &pending), HWL_SUCCESS);
  EXPECT_EQ(U16(d, 4), 0xFFFF);
  EXPECT_EQ(large[4095 + 1], 0xCC);
  EXPECT_EQ(large[0], bytes[0]);
}

}  // namespace
}  // namespace lan40g_test
