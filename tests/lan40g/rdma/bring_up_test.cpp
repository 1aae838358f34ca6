// The RDMA engine's bring-up and teardown through the module's entry points
// on a controller with the protocol engine: the whole road as the engine
// sees it, the release that takes it down, the refusals that touch nothing,
// the VSI registers, and the failures that leave nothing the engine still
// knows and nothing allocated once the adapter is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_rdma.h"
#include "shared/rdma40g/rdma40g.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

using sim::Lan40gPeEvent;
using sim::Lan40gPeEventKind;

constexpr std::uint32_t kPeEnable = 0xB81A0;
constexpr std::uint32_t kCqpContextHigh = 0x8200;
constexpr std::uint32_t kCqpContextLow = 0x8180;
constexpr std::uint32_t kCqpDone = 0x8100;
constexpr std::uint32_t VsiEnables(std::uint32_t vsi) { return 0x20D800 + 4 * vsi; }
constexpr std::uint32_t VsiLoopback(std::uint32_t vsi) { return 0x209800 + 4 * vsi; }
constexpr std::uint32_t kRdmaAndUda = 0x2E;
constexpr std::uint32_t kLoopback = 0x100000;

constexpr std::uint32_t kQueryFpm = 0x20;
constexpr std::uint32_t kCommitFpm = 0x21;
constexpr std::uint32_t kCreateCq = 0x03;
constexpr std::uint32_t kDestroyCq = 0x05;
constexpr std::uint32_t kCreateCeq = 0x16;
constexpr std::uint32_t kDestroyCeq = 0x18;
constexpr std::uint32_t kCreateAeq = 0x19;
constexpr std::uint32_t kDestroyAeq = 0x1B;
constexpr std::uint64_t kCheckOverflow = std::uint64_t{1} << 46;  // of a CQ create's header
constexpr std::uint64_t kSegmentValid = 0x1;                      // of an SD's data low word

class Rdma40gBringUp : public Lan40gControllerTest {
 protected:
  // A controller whose engine logs what software does to it, opened.
  void OpenEngine(const std::function<void(sim::Lan40g&)>& prepare = {}, sim::Lan40gPeSettings settings = {}) {
    pe_ = settings;
    Fit([&](sim::Lan40g& nic) {
      nic.pe()->log.logging = true;
      if (prepare) prepare(nic);
    });
    Open();
    WatchTrace();
  }
  sim::Lan40gPe& Pe() { return *nic_->pe(); }
  rdma40g_device& Device() { return context_->RdmaDevice; }

  // What the engine saw since the last call, the log emptied.
  std::vector<Lan40gPeEvent> TakeEvents() {
    std::vector<Lan40gPeEvent> events = Pe().log;
    Pe().log.clear();
    return events;
  }
  static std::vector<std::uint32_t> Commands(const std::vector<Lan40gPeEvent>& events) {
    std::vector<std::uint32_t> opcodes;
    for (const Lan40gPeEvent& event : events) {
      if (event.kind == Lan40gPeEventKind::kCommand) opcodes.push_back(event.value);
    }
    return opcodes;
  }
  std::vector<std::uint32_t> TakeCommands() { return Commands(TakeEvents()); }

  // The engine's records up to the cache, each step on its own.
  void UpToTheCache() {
    ASSERT_EQ(_HwlLan40gInitializeProtocolEngineSharedCodeDevice(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gInitializePeControlQueuePair(adapter_), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gAllocateHmcForProtocolEngine(adapter_), HWL_SUCCESS);
  }

  std::size_t HeapBlocks() const { return machine_.allocations.live.size(); }
};

// Open, bring-up on VSI 0 of the PF: the FPM query and commit waited for by
// register, the objects' segments registered, the control CQ created with
// its overflow check, CEQ 0 and the AEQ; the engine holds them and names the
// control queue pair's record from all 64 bytes of its host context. The
// release destroys the AEQ, CEQ 0 and the control CQ, takes the control
// queue pair down and clears every segment; nothing is left allocated.
TEST_F(Rdma40gBringUp, ComesUpAndTheReleaseTakesItDown) {
  OpenEngine();
  ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
  EXPECT_TRUE(Traced(TakeTrace(), "Protocol Engine initialization completed successfully\n"));

  const std::vector<Lan40gPeEvent> up = TakeEvents();
  EXPECT_EQ(Commands(up), (std::vector<std::uint32_t>{kQueryFpm, kCommitFpm, kCreateCq, kCreateCeq, kCreateAeq}));
  std::set<std::uint32_t> segments;
  bool after_commit = false;
  for (const Lan40gPeEvent& event : up) {
    if (event.kind == Lan40gPeEventKind::kCommand) {
      EXPECT_FALSE(event.error) << event.value;
      after_commit = event.value == kCommitFpm;
      if (event.value == kCreateCq) EXPECT_NE(event.qwords[3] & kCheckOverflow, 0u);
    } else if (event.kind == Lan40gPeEventKind::kSegment) {
      EXPECT_TRUE(after_commit) << "segment " << (event.value & 0xFFF) << " outside the objects' creation";
      EXPECT_NE(event.qwords[0] & kSegmentValid, 0u);
      segments.insert(event.value & 0xFFF);
    }
  }
  EXPECT_FALSE(segments.empty());
  EXPECT_TRUE(Pe().cqp_up());
  EXPECT_EQ(Pe().cqp_record(), reinterpret_cast<std::uintptr_t>(Device().cqp));
  EXPECT_EQ(Pe().cqs(), std::vector<std::uint32_t>{0});
  EXPECT_EQ(Pe().ceqs(), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(Pe().aeq());
  EXPECT_EQ(Register(VsiEnables(0)) & kRdmaAndUda, kRdmaAndUda);
  EXPECT_EQ(Register(VsiLoopback(0)) & kLoopback, kLoopback);

  Close();
  const std::vector<Lan40gPeEvent> down = TakeEvents();
  EXPECT_EQ(Commands(down), (std::vector<std::uint32_t>{kDestroyAeq, kDestroyCeq, kDestroyCq}));
  for (const std::uint32_t segment : segments) {
    SCOPED_TRACE(segment);
    const auto cleared = std::ranges::find_if(down, [&](const Lan40gPeEvent& event) {
      return event.kind == Lan40gPeEventKind::kSegment && (event.value & 0xFFF) == segment &&
             (event.qwords[0] & kSegmentValid) == 0;
    });
    EXPECT_NE(cleared, down.end());
  }
  EXPECT_FALSE(Pe().cqp_up());
  EXPECT_EQ(Register(kCqpContextHigh), 0u);
  EXPECT_EQ(Register(kCqpContextLow), 0u);
  EXPECT_EQ(Register(kCqpDone), 0u);
  EXPECT_TRUE(Pe().cqs().empty());
  ExpectNothingHeld();
}

// A second bring-up on an engine that is up is refused, sending and taking
// nothing. The teardown unregisters what it destroys: a second one, and the
// release after it, find nothing and send nothing; the VSI enables stay.
TEST_F(Rdma40gBringUp, RepeatedBringUpsAndTeardownsFindWhatIsThere) {
  OpenEngine();
  ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 5, 1), HWL_SUCCESS);
  (void)TakeEvents();
  const std::size_t blocks = HeapBlocks();
  const rdma40g_cqp* cqp = Device().cqp;
  EXPECT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 5, 1), status::kInitializationFailed);
  for (const HWL_STATUS step :
       {_HwlLan40gInitializePeControlQueuePair(adapter_), _HwlLan40gAllocateHmcForProtocolEngine(adapter_),
        _HwlLan40gInitializePeControlCompletionQueue(adapter_),
        _HwlLan40gInitializePeControlCompletionEventQueue(adapter_, 1),
        _HwlLan40gInitializePeAsynchronousEventQueue(adapter_, 1)}) {
    EXPECT_EQ(step, status::kInitializationFailed);
  }
  EXPECT_EQ(HeapBlocks(), blocks);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(Device().cqp, cqp);
  EXPECT_EQ(Pe().cqp_record(), reinterpret_cast<std::uintptr_t>(cqp));

  EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands(), (std::vector<std::uint32_t>{kDestroyAeq, kDestroyCeq, kDestroyCq}));
  EXPECT_EQ(Device().cqp, nullptr);
  EXPECT_EQ(Device().ccq, nullptr);
  EXPECT_EQ(Device().aeq, nullptr);
  EXPECT_EQ(Device().ceq[0], nullptr);
  EXPECT_EQ(Device().hmc_info, nullptr);
  EXPECT_EQ(Device().pble_info, nullptr);
  EXPECT_EQ(Device().fpm_query_buf, 0u);
  (void)TakeTrace();

  EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(Traced(TakeTrace(), "Failed to free HMC structure\n"));
  Close();
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(Register(VsiEnables(5)) & kRdmaAndUda, kRdmaAndUda);
  EXPECT_EQ(Register(VsiLoopback(5)) & kLoopback, kLoopback);
}

// Every object the bring-up creates is backed where the engine placed it:
// each of its pages has a valid descriptor in a registered paged segment,
// the APBVT (which the FPM answer does not size) as much as the others.
TEST_F(Rdma40gBringUp, EveryCreatedObjectIsBackedWhereTheEnginePlacedIt) {
  constexpr std::uint32_t kCreated[] = {3, 4, 5, 7, 8, 9, 10, 1};  // HTE, ARP, APBVT, XF, XFFL, Q1, Q1FL, CQ
  constexpr std::uint64_t kPage = 4096;
  constexpr std::uint64_t kPagesPerSegment = 512;
  constexpr std::uint64_t kDirect = 0x2;  // of an SD's data low word
  OpenEngine();
  ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
  std::map<std::uint64_t, std::uint64_t> registered;  // segment -> data high:low
  for (const Lan40gPeEvent& event : TakeEvents()) {
    if (event.kind == Lan40gPeEventKind::kSegment) registered[event.value & 0xFFF] = event.qwords[0];
  }
  const std::optional<sim::Lan40gPeCommit>& commit = Pe().commit();
  ASSERT_TRUE(commit.has_value());
  for (const std::uint32_t object : kCreated) {
    SCOPED_TRACE(object);
    const std::uint64_t base = commit->bases[object];
    const std::uint64_t bytes = commit->counts[object] * commit->sizes[object];
    ASSERT_NE(bytes, 0u);
    for (std::uint64_t page = base / kPage; page <= (base + bytes - 1) / kPage; ++page) {
      SCOPED_TRACE(::testing::Message() << "page 0x" << std::hex << page);
      const auto segment = registered.find(page / kPagesPerSegment);
      ASSERT_NE(segment, registered.end());
      ASSERT_EQ(segment->second & (kSegmentValid | kDirect), kSegmentValid);
      const std::uint64_t table = segment->second & ~(kPage - 1);
      EXPECT_EQ(machine_.memory.Read(table + 8 * (page % kPagesPerSegment), 8) & kSegmentValid, kSegmentValid);
    }
  }
  Close();
  ExpectNothingHeld();
}

// The shared-code device outlives the objects its cache holds: freeing it
// while they are there is refused and frees nothing, the teardown then
// gives everything back, and the engine comes up again on the adapter.
// Without objects it is freed.
TEST_F(Rdma40gBringUp, TheSharedCodeDeviceStaysWhileItsCacheHoldsObjects) {
  struct Case {
    const char* name;
    bool whole;  // the whole bring-up, else the steps up to the cache
  };
  for (const Case c : {Case{.name = "engine up", .whole = true}, Case{.name = "cache set up", .whole = false}}) {
    SCOPED_TRACE(c.name);
    OpenEngine();
    if (c.whole) {
      ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
    } else {
      ASSERT_NO_FATAL_FAILURE(UpToTheCache());
    }
    const std::size_t blocks = HeapBlocks();
    const std::size_t dma = machine_.dma.live();
    const lan40g_hmc_info* cache = Device().hmc_info;
    EXPECT_EQ(_HwlLan40gFreeProtocolEngineSharedCodeDevice(adapter_), status::kAdapterIsAlreadyInUse);
    EXPECT_EQ(Device().hmc_info, cache);
    EXPECT_NE(Device().fpm_query_buf, 0u);
    EXPECT_NE(Device().fpm_commit_buf, 0u);
    EXPECT_EQ(HeapBlocks(), blocks);
    EXPECT_EQ(machine_.dma.live(), dma);

    EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Device().hmc_info, nullptr);
    EXPECT_EQ(Device().pble_info, nullptr);
    EXPECT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
    EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
    Close();
    ExpectNothingHeld();
  }
  OpenEngine();
  ASSERT_EQ(_HwlLan40gInitializeProtocolEngineSharedCodeDevice(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gFreeProtocolEngineSharedCodeDevice(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Device().hmc_info, nullptr);
  EXPECT_EQ(Device().fpm_query_buf, 0u);
  Close();
  ExpectNothingHeld();
}

// A bad handle, a VSI past 383 and event queues of no size or past their
// limit are refused before any register is touched or memory taken.
TEST_F(Rdma40gBringUp, BadArgumentsTouchNothing) {
  OpenEngine();
  nic_->registers.log.logging = true;
  nic_->registers.log.clear();
  const std::size_t blocks = HeapBlocks();

  EXPECT_EQ(_HwlLan40gInitializeProtocolEngine(nullptr, 0, 1), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 384, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan40gEnableProtocolEngineForVsi(adapter_, 384, 1, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan40gEnableVsiLoopback(adapter_, 384, 1), HWL_INVALID_PARAMETER);
  for (const std::uint32_t elements : {0u, 0x20000u}) {
    EXPECT_EQ(_HwlLan40gInitializePeControlCompletionEventQueue(adapter_, elements), HWL_INVALID_PARAMETER);
  }
  for (const std::uint32_t elements : {0u, 0x80000u}) {
    EXPECT_EQ(_HwlLan40gInitializePeAsynchronousEventQueue(adapter_, elements), HWL_INVALID_PARAMETER);
  }
  EXPECT_TRUE(nic_->registers.log.empty());
  EXPECT_EQ(HeapBlocks(), blocks);

  // The last VSI is the engine's too.
  EXPECT_EQ(_HwlLan40gEnableProtocolEngineForVsi(adapter_, 383, 1, 1), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gEnableVsiLoopback(adapter_, 383, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(VsiEnables(383)), kRdmaAndUda);
  EXPECT_EQ(Register(VsiLoopback(383)), kLoopback);
}

// Each enable sets its bits for 1 and clears them for anything else,
// leaving the register's other bits as they were.
TEST_F(Rdma40gBringUp, VsiEnablesAndLoopbackFollowTheirArguments) {
  struct Case {
    std::uint32_t before;
    std::uint8_t rdma;
    std::uint8_t uda;
    std::uint32_t enables;
    std::uint8_t loopback;
    std::uint32_t loopback_after;
  };
  // clang-format off
  const Case cases[] = {
      {.before = 0x00000000, .rdma = 1, .uda = 1, .enables = 0x0000002E, .loopback = 1, .loopback_after = 0x00100000},
      {.before = 0x00000000, .rdma = 1, .uda = 0, .enables = 0x00000002, .loopback = 2, .loopback_after = 0x00000000},
      {.before = 0x00000000, .rdma = 0, .uda = 1, .enables = 0x0000002C, .loopback = 1, .loopback_after = 0x00100000},
      {.before = 0xFFFFFFFF, .rdma = 0, .uda = 0, .enables = 0xFFFFFFD1, .loopback = 0, .loopback_after = 0xFFEFFFFF},
      {.before = 0xFFFFFFFF, .rdma = 2, .uda = 1, .enables = 0xFFFFFFFD, .loopback = 1, .loopback_after = 0xFFFFFFFF},
  };
  // clang-format on
  OpenEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enables);
    nic_->registers.Set(VsiEnables(7), c.before);
    nic_->registers.Set(VsiLoopback(7), c.before);
    EXPECT_EQ(_HwlLan40gEnableProtocolEngineForVsi(adapter_, 7, c.rdma, c.uda), HWL_SUCCESS);
    EXPECT_EQ(_HwlLan40gEnableVsiLoopback(adapter_, 7, c.loopback), HWL_SUCCESS);
    EXPECT_EQ(Register(VsiEnables(7)), c.enables);
    EXPECT_EQ(Register(VsiLoopback(7)), c.loopback_after);
  }
}

// The bring-up ends at the engine check, before anything is allocated or
// sent, for a PF flag other than 1 (the enable is then not even read), for
// an engine the hardware has off, and after a reset of the adapter, which
// turns the engine off.
TEST_F(Rdma40gBringUp, EndsAtTheEngineCheckWhenDisabled) {
  struct Case {
    const char* name;
    std::uint8_t pf;
    bool enabled;
    bool reset;
  };
  const Case cases[] = {
      {.name = "PF flag 0", .pf = 0, .enabled = true, .reset = false},
      {.name = "engine off", .pf = 1, .enabled = false, .reset = false},
      {.name = "after a reset", .pf = 1, .enabled = true, .reset = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Lan40gPeSettings settings;
    settings.enabled = c.enabled;
    OpenEngine({}, settings);
    if (c.reset) ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    nic_->registers.log.logging = true;
    nic_->registers.log.clear();
    (void)TakeTrace();
    const std::size_t blocks = HeapBlocks();
    EXPECT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, c.pf), status::kInitializationFailed);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(Traced(trace, "Failed to initialize PE: Protocol Engine is disabled\n"));
    EXPECT_FALSE(Traced(trace, "Can't enable"));
    const bool read_enable = std::ranges::any_of(
        nic_->registers.log, [](const sim::RegisterAccess& access) { return access.offset == kPeEnable; });
    EXPECT_EQ(read_enable, c.pf == 1);
    EXPECT_EQ(nic_->registers.log.size(), c.pf == 1 ? 1u : 0u);
    EXPECT_EQ(HeapBlocks(), blocks);
    EXPECT_TRUE(TakeCommands().empty());
  }
}

// A reset of the adapter takes the engine's control queue pair down with
// every queue: the release then frees their records without commands that
// nothing would answer, and leaves nothing allocated.
TEST_F(Rdma40gBringUp, AResetEngineIsFreedWithoutCommands) {
  OpenEngine();
  ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  (void)TakeEvents();
  (void)TakeTrace();
  Close();
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_FALSE(Traced(TakeTrace(), "Failed to deinitialize PE"));
  ExpectNothingHeld();
}

// A teardown on an engine never brought up destroys nothing, traces that
// the cache was not there, and answers 0.
TEST_F(Rdma40gBringUp, TeardownWithoutBringUpAnswersZero) {
  OpenEngine();
  EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(Traced(TakeTrace(), "Failed to free HMC structure\n"));
  EXPECT_TRUE(TakeCommands().empty());
}

// A control queue pair the engine never reports up: the bring-up fails at
// it and takes the host context's address back from the engine before the
// memory goes. The shared-code device it left holds nothing the engine
// knows: the release frees it (the fixture's end finds nothing).
TEST_F(Rdma40gBringUp, AFailedControlQueuePairIsTakenBackAndTheReleaseFreesTheRest) {
  OpenEngine([](sim::Lan40g& nic) { nic.pe()->faults.done_never = true; });
  EXPECT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), status::kInitializationFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "Failed to initialize PE: Failed to initialize CQP\n"));
  EXPECT_EQ(Device().cqp, nullptr);
  EXPECT_EQ(Register(kCqpContextHigh), 0u);
  EXPECT_EQ(Register(kCqpContextLow), 0u);
  EXPECT_FALSE(Pe().cqp_up());
  EXPECT_NE(Device().hmc_info, nullptr);  // the shared-code device stays for the teardown
}

// A queue whose create the engine took but never answered is destroyed,
// and the destroy awaited, before its ring is freed; one whose create the
// engine refused is freed at once. The control CQ (whose own ring the
// answers land on) stays registered for the teardown, which destroys it.
TEST_F(Rdma40gBringUp, AQueueTheEngineMayHoldIsDestroyedBeforeItsRingGoes) {
  enum class Queue : std::uint8_t { kCcq, kCeq, kAeq };
  struct Case {
    const char* name;
    Queue queue;
    bool refused;  // else the create's completion is lost
    std::vector<std::uint32_t> commands;
  };
  const Case cases[] = {
      {.name = "CEQ lost", .queue = Queue::kCeq, .refused = false, .commands = {kCreateCeq, kDestroyCeq}},
      {.name = "AEQ lost", .queue = Queue::kAeq, .refused = false, .commands = {kCreateAeq, kDestroyAeq}},
      {.name = "CEQ refused", .queue = Queue::kCeq, .refused = true, .commands = {kCreateCeq}},
      {.name = "control CQ lost", .queue = Queue::kCcq, .refused = false, .commands = {kCreateCq}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenEngine();
    ASSERT_NO_FATAL_FAILURE(UpToTheCache());
    if (c.queue != Queue::kCcq) ASSERT_EQ(_HwlLan40gInitializePeControlCompletionQueue(adapter_), HWL_SUCCESS);
    (void)TakeEvents();
    const std::uint32_t opcode = c.queue == Queue::kCcq ? kCreateCq : c.queue == Queue::kCeq ? kCreateCeq : kCreateAeq;
    if (c.refused) {
      Pe().faults.command_errors[opcode] = 0x00020000;
    } else {
      Pe().faults.lost_completions = 1;
    }
    HWL_STATUS answer = HWL_SUCCESS;
    switch (c.queue) {
      case Queue::kCcq:
        answer = _HwlLan40gInitializePeControlCompletionQueue(adapter_);
        break;
      case Queue::kCeq:
        answer = _HwlLan40gInitializePeControlCompletionEventQueue(adapter_, 1);
        break;
      case Queue::kAeq:
        answer = _HwlLan40gInitializePeAsynchronousEventQueue(adapter_, 1);
        break;
    }
    EXPECT_EQ(answer, status::kInitializationFailed);
    EXPECT_EQ(TakeCommands(), c.commands);
    EXPECT_EQ(Device().ceq[0], nullptr);
    EXPECT_EQ(Device().aeq, nullptr);
    EXPECT_TRUE(Pe().ceqs().empty());
    EXPECT_FALSE(Pe().aeq());
    if (c.queue == Queue::kCcq) {
      EXPECT_NE(Device().ccq, nullptr);
      EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
      EXPECT_EQ(TakeCommands(), std::vector<std::uint32_t>{kDestroyCq});
      EXPECT_TRUE(Pe().cqs().empty());
    }
    Close();
    ExpectNothingHeld();
  }
}

// Commands whose completions never come keep their slots of the control
// queue pair's ring, so the queues' destroys cannot be sent; a control
// queue pair the engine never reports gone cannot be taken back. Either
// way the teardown answers the failure. In the first it goes on past the
// queues: the control queue pair's destroy takes them with it, everything
// is freed, the engine's registers and segments are clear, and the engine
// comes up again on the adapter. In the second everything stays for a
// later try, and the release gives it all back.
TEST_F(Rdma40gBringUp, ATeardownGoesOnPastWhatTheEngineWouldNotDo) {
  constexpr std::uint32_t kFirstSegment = 2;  // the FPM answer's segments 2 to 5
  constexpr std::uint32_t kSegments = 4;
  struct Case {
    const char* name;
    std::uint32_t lost_completions;  // before three commands
    bool undone_never;
    const char* traced;
    bool freed;  // by the teardown, else only by the release
  };
  const Case cases[] = {
      {.name = "completions lost",
       .lost_completions = 3,
       .undone_never = false,
       .traced = "Failed to deinitialize PE: Failed to destroy AEQ\n",
       .freed = true},
      {.name = "control queue pair never gone",
       .lost_completions = 0,
       .undone_never = true,
       .traced = "Failed to deinitialize PE: Failed to destroy CQP\n",
       .freed = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenEngine();
    ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
    Pe().faults.lost_completions = c.lost_completions;
    for (std::uint16_t port = 1; port <= 3; ++port) {
      const HWL_STATUS added = _HwlLan40gManageAcceleratedPortBitVectorTable(adapter_, port, 1);
      EXPECT_EQ(added, c.lost_completions != 0 ? status::kInitializationFailed : HWL_SUCCESS);
    }
    Pe().faults.undone_never = c.undone_never;
    (void)TakeTrace();

    EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), status::kFailedToDisableTheQueue);
    EXPECT_TRUE(Traced(TakeTrace(), c.traced));
    EXPECT_FALSE(Pe().cqp_up());
    EXPECT_EQ(Register(kCqpContextHigh), 0u);
    EXPECT_EQ(Register(kCqpContextLow), 0u);
    EXPECT_EQ(Device().cqp == nullptr, c.freed);
    EXPECT_EQ(Device().hmc_info == nullptr, c.freed);
    if (c.freed) {
      EXPECT_EQ(Register(kCqpDone), 0u);
      EXPECT_EQ(Device().ccq, nullptr);
      EXPECT_EQ(Device().aeq, nullptr);
      EXPECT_EQ(Device().ceq[0], nullptr);
      EXPECT_EQ(Device().fpm_query_buf, 0u);
      for (std::uint32_t segment = kFirstSegment; segment < kFirstSegment + kSegments; ++segment) {
        SCOPED_TRACE(segment);
        EXPECT_EQ(nic_->HmcSegment(segment).value_or(0) & kSegmentValid, 0u);
      }
      ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
      EXPECT_TRUE(Pe().cqp_up());
      EXPECT_EQ(_HwlLan40gManageAcceleratedPortBitVectorTable(adapter_, 4, 1), HWL_SUCCESS);
      EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
    }
    Close();
    ExpectNothingHeld();
  }
}

}  // namespace
}  // namespace lan40g_test
