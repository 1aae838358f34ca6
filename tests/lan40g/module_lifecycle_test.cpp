// The 40-gigabit module's lifecycle: start and stop with the main VSI's
// filters, the resets of each kind with the admin queue taken down and
// brought back, and their failures with the queue left down.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_lifecycle.h"
#include "adapters/module5/lan40g_i_polls.h"
#include "hwl.h"
#include "sim/core/clock.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

using Lan40gLifecycle = Lan40gControllerTest;

constexpr std::uint16_t kAddFilters = 0x0250;
constexpr std::uint16_t kRemoveFilters = 0x0251;
constexpr std::uint32_t kProtocolEngine = 0xB81A0;

// The filter commands `queue` took: each one's two 16-byte entries.
std::vector<std::vector<std::uint8_t>> FilterBuffers(const sim::AdminQueue& queue, std::uint16_t opcode) {
  std::vector<std::vector<std::uint8_t>> buffers;
  for (const sim::AdminQueueEntry& entry : queue.log) {
    if (entry.opcode == opcode) buffers.push_back(entry.buffer);
  }
  return buffers;
}

void ExpectFilters(const std::vector<std::uint8_t>& buffer, const std::array<std::uint8_t, 6>& mac,
                   std::uint8_t flags) {
  ASSERT_GE(buffer.size(), 32u);
  const std::array<std::uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(buffer[i], mac[i]) << "own address byte " << i;
    EXPECT_EQ(buffer[16 + i], broadcast[i]) << "broadcast byte " << i;
  }
  for (const std::size_t entry : {0u, 16u}) {
    EXPECT_EQ(buffer[entry + 6] | buffer[entry + 7] << 8, 0) << "VLAN 0";
    EXPECT_EQ(buffer[entry + 8], flags);
  }
}

// With the LAN function owned a start installs the adapter's address and
// broadcast on the main VSI once, however often it is called; every stop
// removes both (flags 0x19), a second stop too. Without bit 31 a start only
// clears the stopped flag.
TEST_F(Lan40gLifecycle, StartInstallsTheFiltersOnceAndEveryStopRemovesThem) {
  Fit();
  Open(kLanFlags);
  ASSERT_EQ(hw_->adapter_stopped, 1);
  (void)TakeOpcodes(PrimaryQueue());
  EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(hw_->adapter_stopped, 0);
  const auto added = FilterBuffers(PrimaryQueue(), kAddFilters);
  ASSERT_EQ(added.size(), 1u);
  ExpectFilters(added[0], Firmware().mac, 0x05);

  EXPECT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(hw_->adapter_stopped, 1);
  const auto removed = FilterBuffers(PrimaryQueue(), kRemoveFilters);
  ASSERT_EQ(removed.size(), 2u);
  for (const auto& buffer : removed) ExpectFilters(buffer, Firmware().mac, 0x19);

  Fit();
  Open(kToolsFlags);
  EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(hw_->adapter_stopped, 0);
  EXPECT_TRUE(FilterBuffers(AlternateQueue(), kAddFilters).empty());
}

// The reset slot's PF reset: stop, the queue down, 0 to 0xB81A0, the PF
// reset, 500 ms, the queue up again and a start.
TEST_F(Lan40gLifecycle, APfResetStopsResetsAndBringsTheQueueBack) {
  Fit();
  Open(kToolsFlags);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  nic_->registers.Set(kProtocolEngine, 1);
  (void)TakeOpcodes(AlternateQueue());
  const std::uint64_t before = machine_.clock.Now();

  EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_GE(machine_.clock.Now() - before, 500 * sim::kMillisecond);
  EXPECT_EQ(nic_->pf_resets, 1u);
  EXPECT_EQ(Register(kProtocolEngine), 0u);
  const std::vector<std::uint16_t> opcodes = TakeOpcodes(AlternateQueue());
  const auto removed = std::ranges::find(opcodes, kRemoveFilters);
  const auto versions = std::ranges::find(opcodes, kGetVersion);
  EXPECT_NE(removed, opcodes.end()) << "the reset stops the adapter";
  EXPECT_NE(versions, opcodes.end()) << "and brings the queue up again";
  EXPECT_LT(removed, versions);
  EXPECT_EQ(context_->AdminQueueReady, 1);
  EXPECT_NE(Register(sim::lan40g::kAlternateQueue.send_length) & sim::lan40g::kQueueEnable, 0u);
  EXPECT_EQ(hw_->adapter_stopped, 0);
}

// A PF reset that never completes gives up after its polls (at full length
// here, once) with the queue left down and the adapter stopped.
TEST_F(Lan40gLifecycle, APfResetThatNeverCompletesFailsWithTheQueueDown) {
  Fit(kPhysicalFunction, {}, sim::Lan40gTimings{.pf_reset_never = true});
  Open(kToolsFlags);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  WatchTrace();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlResetAdapter(adapter_), status::kAdapterResetFailed);
  EXPECT_GE(machine_.clock.Now() - before, 10 * 500 * sim::kMillisecond);
  EXPECT_TRUE(Traced(TakeTrace(), "PF reset failed"));
  EXPECT_EQ(context_->AdminQueueReady, 0);
  EXPECT_EQ(hw_->adapter_stopped, 1);
}

// Global and core resets: the request, the status polled until done, 2500
// ms to settle and 500 more; one that never completes polls 600 times 100
// ms apart (at full length once, shortened for the core reset).
TEST_F(Lan40gLifecycle, GlobalAndCoreResetsPollTheirStatus) {
  Fit();
  Open(kToolsFlags);
  std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(_HwlLan40gPerformReset(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(nic_->global_resets, 1u);
  EXPECT_GE(machine_.clock.Now() - before, (2500 + 500) * sim::kMillisecond);
  EXPECT_EQ(context_->AdminQueueReady, 1);
  EXPECT_EQ(_HwlLan40gPerformReset(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(nic_->core_resets, 1u);

  Fit(kPhysicalFunction, {}, sim::Lan40gTimings{.reset_never_done = true});
  Open(kToolsFlags);
  WatchTrace();
  before = machine_.clock.Now();
  EXPECT_EQ(_HwlLan40gPerformReset(adapter_, 0), status::kAdapterResetFailed);
  EXPECT_GE(machine_.clock.Now() - before, 600 * 100 * sim::kMillisecond);
  EXPECT_TRUE(Traced(TakeTrace(), "Global reset polling failed to complete."));
  EXPECT_EQ(context_->AdminQueueReady, 0);

  test::ScopedRestore polls(gLan40gModulePolls);
  gLan40gModulePolls.GlobalResetDone = 3;
  EXPECT_EQ(_HwlLan40gPerformReset(adapter_, 1), status::kAdapterResetFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "Core reset polling failed to complete."));
}

// A VF reset is refused after the stop and the queue's shutdown, and the
// queue is not brought back; an unknown kind answers 1.
TEST_F(Lan40gLifecycle, AVfResetIsRefusedWithTheQueueLeftDown) {
  Fit();
  Open(kToolsFlags);
  WatchTrace();
  EXPECT_EQ(_HwlLan40gPerformReset(adapter_, 3), status::kNotImplemented);
  EXPECT_TRUE(Traced(TakeTrace(), "VF reset currently not supported."));
  EXPECT_EQ(context_->AdminQueueReady, 0);
  EXPECT_EQ(Register(sim::lan40g::kAlternateQueue.send_length) & sim::lan40g::kQueueEnable, 0u);
  EXPECT_EQ(nic_->pf_resets + nic_->core_resets + nic_->global_resets, 0u);
  EXPECT_EQ(_HwlLan40gPerformReset(adapter_, 4), 1u);
}

}  // namespace
}  // namespace lan40g_test
