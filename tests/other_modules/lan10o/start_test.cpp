// Start, reset and release on the queue engine: the order of the control
// queue pair's objects, what a failed creation gives back, the warm and the
// initial reset, and a release after a start that failed midway.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module4/lan10o_i_lifecycle.h"
#include "adapters/module4/lan10o_i_queues.h"
#include "adapters/module4/lan10o_polls.h"
#include "support/lan10o_controller.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10o_test {
namespace {

using Lan10oStart = test::Lan10oControllerTest;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint32_t kWqe = 0x40, kCq = 0x44;

bool AllQueues(const sim::Lan10oQueueState& q) {
  return q.control_qp && q.control_cq && q.event_queue && q.nic_cq && q.nic_qp;
}

bool Holds(const Pairs& pairs, std::uint32_t reg, std::uint32_t value) {
  return std::find(pairs.begin(), pairs.end(), std::pair{reg, value}) != pairs.end();
}

// Either function: the control QP by its context (high half, then low), the
// control CQ and its 32 credits, the event queue, the NIC CQ and QP (ids f and
// 16 + 2f), the station address from the EEPROM, 30 receive WQEs rung and the
// NIC CQ's 66 credits, each control WQE's completion returned to the control CQ.
TEST_F(Lan10oStart, BothFunctionsBuildTheirQueuesInOrder) {
  Fit();
  for (std::uint32_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    ASSERT_NO_FATAL_FAILURE(Open(f));
    const std::size_t from = LogSize();
    ASSERT_EQ(HwlStartAdapter(adapters_[f]), HWL_SUCCESS);
    EXPECT_EQ(adapters_[f]->HardwareInitialized, 1);
    const Pairs indirect = IndirectWrites(from);
    ASSERT_GE(indirect.size(), 2u);
    EXPECT_EQ(indirect[0].first, 8 * f + 4);
    EXPECT_EQ(indirect[1].first, 8 * f);
    EXPECT_EQ(indirect[1].second, static_cast<std::uint32_t>(context(f)->control_qp_context_physical));

    Pairs doorbells;
    for (const auto& write : Writes(from)) {
      if (write.first == kWqe || write.first == kCq) doorbells.push_back(write);
    }
    const std::uint32_t control = f | 0x800000 | 0x1000000, nic = 16 + 2 * f;
    const std::uint32_t one = 0x20000000 | 1 << 16 | f;
    EXPECT_EQ(doorbells, (Pairs{{kWqe, control},
                                {kCq, 0x20000000 | 32 << 16 | f},
                                {kWqe, control},
                                {kCq, one},
                                {kWqe, control},
                                {kCq, one},
                                {kWqe, control},
                                {kCq, one},
                                {kWqe, 30u << 24 | nic},
                                {kCq, 0x20000000 | 66 << 16 | nic}}));
    EXPECT_TRUE(AllQueues(board().Queues(f)));
    EXPECT_EQ(board().Queues(f).receives_posted, 30u);
    const std::array<std::uint8_t, 6> station = {0x00, 0x1B, 0x21, 0x3A, 0x4C, static_cast<std::uint8_t>(0x50 + f)};
    EXPECT_EQ(board().StationAddress(), station);
    EXPECT_EQ(context(f)->cqs[1].id, nic);
    EXPECT_EQ(context(f)->qp->id, nic);
    // A second start does nothing.
    const std::size_t again = LogSize();
    EXPECT_EQ(HwlStartAdapter(adapters_[f]), HWL_SUCCESS);
    EXPECT_EQ(LogSize(), again);
  }
}

// A creation that fails answers its status and gives back that object's
// blocks only; what was made before it stays until the next start, which
// succeeds once the fault is gone.
TEST_F(Lan10oStart, FailedCreationGivesBackOnlyItsBlocks) {
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EngineStatus = 2;
  enum Made { kNothing, kControlQp, kControlCq, kEventQueue, kNicCq };
  const struct {
    const char* name;
    sim::Lan10oFaults faults;
    HWL_STATUS status;
    Made kept;  // the last object still held
  } kCases[] = {
      {"control QP never ready", {.stuck_status = sim::lan10o::kControlQpReady}, status::kTimeoutError, kNothing},
      {"control CQ never made", {.stuck_status = sim::lan10o::kControlCqCreated}, status::kTimeoutError, kControlQp},
      {"event queue never made", {.stuck_status = sim::lan10o::kEventQueueCreated}, status::kTimeoutError, kControlCq},
      {"event queue error word", {.error_opcodes = 1u << 0x16}, status::kInitializationFailed, kControlCq},
      {"NIC CQ wrong tag", {.wrong_tag_opcodes = 1u << 3}, status::kInitializationFailed, kEventQueue},
      {"NIC CQ lost", {.lost_opcodes = 1u << 3}, status::kInitializationFailed, kEventQueue},
      {"NIC QP error word", {.error_opcodes = 1u << 0}, status::kInitializationFailed, kNicCq},
  };
  Fit({.functions = 1});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open(0));
    board().faults = c.faults;
    EXPECT_EQ(HwlStartAdapter(adapter_), c.status);
    EXPECT_EQ(adapter_->HardwareInitialized, 0);
    const Lan10oContext* ctx = context();
    EXPECT_EQ(ctx->control_qp_ring != 0, c.kept >= kControlQp);
    EXPECT_EQ(ctx->cqs[0].tag_block != 0, c.kept >= kControlCq);
    EXPECT_EQ(ctx->event_queue->descriptor_block != 0, c.kept >= kEventQueue);
    EXPECT_EQ(ctx->cqs[1].ring != 0, c.kept >= kNicCq);
    EXPECT_EQ(ctx->cqs[1].tag_block != 0, c.kept >= kNicCq);
    EXPECT_EQ(ctx->qp->context_block, 0u);
    EXPECT_EQ(ctx->qp->send.ring, 0u);
    board().faults = {};
    EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    EXPECT_TRUE(AllQueues(board().Queues(0)));
    Close();
  }
}

// The queue-engine status is read its count of times, 10 ms apart: a start
// whose control QP never becomes ready waits between the reads only.
TEST_F(Lan10oStart, EngineStatusReadsAreTenMillisecondsApart) {
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EngineStatus = 3;
  Fit({.functions = 1});
  Open(0);
  board().faults.stuck_status = sim::lan10o::kControlQpReady;
  const std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(HwlStartAdapter(adapter_), status::kTimeoutError);
  const std::uint64_t elapsed = machine_.clock.Now() - start;
  EXPECT_GE(elapsed, 20 * sim::kMillisecond);
  EXPECT_LT(elapsed, 30 * sim::kMillisecond);
}

// A release after a start that failed midway tears down what it made,
// resets the port and frees every block (the fixture checks nothing is left).
TEST_F(Lan10oStart, ReleaseAfterAFailedStartFreesWhatItMade) {
  Fit({.functions = 1});
  Open(0);
  board().faults.wrong_tag_opcodes = 1u << 0;
  EXPECT_EQ(HwlStartAdapter(adapter_), status::kInitializationFailed);
  const std::size_t from = LogSize();
  Close();
  const Pairs indirect = IndirectWrites(from);
  EXPECT_TRUE(Holds(indirect, 0x2808, 1));
  EXPECT_TRUE(Holds(indirect, 0x2808, 0));
  const sim::Lan10oQueueState queues = board().Queues(0);
  EXPECT_FALSE(queues.control_cq || queues.event_queue || queues.nic_cq || queues.nic_qp);
}

// A NIC QP id below the function's base is refused.
TEST_F(Lan10oStart, NicQpBelowTheBaseIsRefused) {
  Fit();
  Start(1);
  HwlSetDebugMask(LAN10O_TRACE);
  EXPECT_EQ(_HwlLan10oCreateNicQp(adapters_[1], 17), status::kInitializationFailed);
  const std::vector<std::string> lines = TakeTrace();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("Bad QP id 17") != std::string::npos; }));
  EXPECT_TRUE(AllQueues(board().Queues(1)));
}

// A warm reset destroys the queues, pulses the port reset and starts again;
// an initial reset (not started) also sets the registers up, 0xA0 reading 0x80.
TEST_F(Lan10oStart, ResetDestroysResetsThePortAndRestarts) {
  Fit({.functions = 1});
  Open(0);
  for (const bool warm : {false, true}) {
    SCOPED_TRACE(warm ? "warm" : "initial");
    const std::size_t from = LogSize();
    EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(adapter_->HardwareInitialized, 1);
    EXPECT_TRUE(AllQueues(board().Queues(0)));
    const Pairs indirect = IndirectWrites(from);
    EXPECT_EQ(indirect[0], (std::pair<std::uint32_t, std::uint32_t>{0x2000, 0})) << "stopped first";
    EXPECT_TRUE(Holds(indirect, 0x2808, 1));
    EXPECT_TRUE(Holds(indirect, 0x2808, 0));
    EXPECT_EQ(Holds(indirect, 0x5004, 0x00010001), !warm);
    EXPECT_EQ(Holds(indirect, 0x2010, 0x3C1), !warm);
    EXPECT_EQ(model().registers().Read(0x30, 4) & 0x1D, 0x1Du);
  }
}

// The event queue's destroy names the control CQ's tag: its block is still
// the library's when the engine takes the queue away, and goes back after.
TEST_F(Lan10oStart, EventQueueDestroyNamesATagStillHeld) {
  Fit({.functions = 1});
  Start(0);
  const auto* tag = reinterpret_cast<const void*>(context()->cqs[0].tag_block);
  ASSERT_TRUE(machine_.dma.PhysicalOf(tag).has_value());
  // Looks every 50 us, while the teardown waits, for the event queue to go.
  std::optional<bool> held;
  std::optional<sim::Clock::EventId> pending;
  std::function<void()> watch = [&] {
    pending.reset();
    if (!board().Queues(0).event_queue) {
      held = machine_.dma.PhysicalOf(tag).has_value();
      return;
    }
    pending = machine_.clock.At(machine_.clock.Now() + 50 * sim::kMicrosecond, watch);
  };
  watch();
  Close();
  if (pending) machine_.clock.Cancel(*pending);
  ASSERT_TRUE(held.has_value()) << "the event queue was destroyed";
  EXPECT_TRUE(*held);
  EXPECT_FALSE(machine_.dma.PhysicalOf(tag).has_value());
}

// The port reset's first write of register 0x30: a fixed word on PHY type 1,
// else bits 16, 17, 20 and 21 cleared with bit 8 set and bits 16 and 20 without;
// then function 0's bits 0x1D (function 1's 0x2D) are set.
TEST_F(Lan10oStart, PortResetRewritesThePortControlWord) {
  Fit();
  Open(0);
  Open(1);
  const struct {
    std::uint32_t f, phy_type, before, first, last;
  } kCases[] = {
      {0, 1, 0xFFFFFFFF, 0xB0EE2840, 0xB0EE285D},
      {1, 0, 0xFFFFFFFF, 0xFFCCFFFF, 0xFFCCFFFF},
      {0, 0, 0x00330000, 0x00220000, 0x0022001D},
      {1, 2, 0x00000000, 0x00000000, 0x0000002D},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.before);
    context(c.f)->phy.type = c.phy_type;
    model().registers().Write(0x30, c.before, 4);
    const std::size_t from = LogSize();
    _HwlLan10oResetPort(adapters_[c.f]);
    Pairs port;
    for (const auto& write : Writes(from)) {
      if (write.first == 0x30) port.push_back(write);
    }
    EXPECT_EQ(port, (Pairs{{0x30, c.first}, {0x30, c.last}}));
    const Pairs indirect = IndirectWrites(from);
    EXPECT_EQ(indirect, (Pairs{{0x2808 + 0x200 * c.f, 1}, {0x2808 + 0x200 * c.f, 0}}));
  }
}

// The event queue's consumer index wraps from 31 to 0, and a drain takes at
// most a ring's worth of entries from a device that keeps them valid.
TEST_F(Lan10oStart, EventDrainWrapsAndStopsAfterARing) {
  Fit({.functions = 1});
  Start(0);
  Lan10oEventQueue* queue = context()->event_queue;
  const std::uint32_t consumer = queue->consumer;
  for (std::uint32_t i = 0; i < 32; ++i) {
    const std::uint64_t entry = 1ull << 63 | i;
    (void)HwlCopyToMappedMemory(queue->ring + 8 * i, &entry, sizeof(entry));
  }
  _HwlLan10oDrainEventQueue(adapter_);
  EXPECT_EQ(queue->consumer, consumer);
  std::uint64_t entry = 0;
  (void)HwlCopyFromMappedMemory(&entry, queue->ring + 8 * 31, sizeof(entry));
  EXPECT_EQ(entry, 31u) << "taken: valid bit cleared";
}

// Queue ids map to records from the function's NIC base; the completions a
// CQ holds are given back one doorbell each.
TEST_F(Lan10oStart, QueueIndicesAndClearedCompletions) {
  Fit();
  Start(1);
  const Lan10oContext* ctx = context(1);
  for (const auto& [id, index] : {std::pair{1u, 0u}, {17u, 0u}, {18u, 1u}, {20u, 3u}}) {
    EXPECT_EQ(_HwlLan10oGetQueueIndex(ctx, id), index) << id;
  }
  const Lan10oCompletionQueue& cq = ctx->cqs[1];
  for (const std::uint32_t entry : {3u, 65u}) {
    const std::uint32_t cqe[4] = {0, 0, 0, 0x80000000 | 60};
    (void)HwlCopyToMappedMemory(cq.ring + 16 * entry, cqe, sizeof(cqe));
  }
  const std::size_t from = LogSize();
  _HwlLan10oClearCompletions(adapters_[1], 18);
  EXPECT_EQ(Writes(from), (Pairs{{kCq, 0x20010012}, {kCq, 0x20010012}}));
  std::uint32_t word = 1;
  (void)HwlCopyFromMappedMemory(&word, cq.ring + 16 * 65 + 12, sizeof(word));
  EXPECT_EQ(word, 0u);
}

}  // namespace
}  // namespace lan10o_test
