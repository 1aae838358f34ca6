// A 40-gigabit function whose queue status or control queue pair's done bit
// is stuck, as a machine description makes it, through the library's API
// alone: each wait gives up after its time with its failure, never success
// and never a hang; a queue that stays on is left as the engine uses it
// (its ring, buffers and context, and at release what they name, which the
// driver's going takes), and the release leaves nothing else behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_lifecycle.h"
#include "hwl.h"
#include "hwl_rdma.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace lan40g_test {
namespace {

constexpr std::uint64_t kQueueWait = 500 * sim::kMillisecond;
constexpr std::uint32_t kFrameBytes = 60;
constexpr std::uint32_t kPolls = 100;  // a transmit's completion polls, a microsecond apart
constexpr std::uint32_t kRingSlots = 32;  // queue 0's transmit ring
constexpr std::uint32_t kReceiveSlots = 64;
constexpr std::size_t kPoolBuffers = 64;  // one per transmit queue
// The DMA blocks a release keeps for queue 0 left on with its ring: a
// transmit queue's ring, head word, the whole pool and the cache's page
// that holds its context; a receive queue's ring, buffers and that page.
constexpr std::size_t kTransmitQueueKept = 1 + 1 + kPoolBuffers + 1;
constexpr std::size_t kReceiveQueueKept = 1 + kReceiveSlots + 1;
constexpr std::uint32_t kHmcTransmitContexts = 1;  // the cache's object type of transmit queue contexts
constexpr std::uint32_t kHmcReceiveContexts = 2;

// Function 02:00.0 with the engine and the `stuck_bits` given, its cable at
// a peer that echoes its frames, on a machine of its own, opened owning
// the LAN function in the access mode given.
class StuckFunction {
 public:
  explicit StuckFunction(const std::string& stuck_bits, bool map_to_user = true) {
    driver_.SetMode(map_to_user);
    EXPECT_EQ(machine_.LoadDescription("[[adapter]]\nbus = 2\ndevice = 0\nfunction = 0\nmodel = \"lan40g\"\n"
                                       "device_id = 0x5900\npe = {}\nwire = \"echo\"\nstuck_bits = [" +
                                           stuck_bits + "]\n",
                                       "stuck.toml"),
              "");
    machine_.KeepRecords(false);  // frames go round by the hundred: no test reads the logs they would grow
    adapter = test::OpenAdapterAt(kKey, HWL_INIT_TAKE_OVER);
    EXPECT_NE(adapter, nullptr);
  }
  sim::Lan40g& nic() { return *machine_.adapter<sim::Lan40g>(kKey); }
  sim::Machine& machine() { return machine_; }
  // From now on the queue's status stays on, whatever software asks.
  void StickOn(std::uint32_t enable_register) {
    nic().stuck_bits[enable_register] = {.mask = sim::lan40g::kQueueStatus, .value = sim::lan40g::kQueueStatus};
    nic().Apply();
  }
  // The part mended: what the library kept while the queue ran goes at release.
  void Mend() {
    nic().stuck_bits.clear();
    nic().Apply();
  }
  // Releases the adapter: nothing it took is left (the connection's end
  // checks the rest).
  void Release() {
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    adapter = nullptr;
    EXPECT_EQ(machine_.dma.live(), 0u) << "rings, buffers or engine memory left";
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty());
  }
  // The library shut down after a release that left `blocks` DMA blocks to
  // the hardware: the driver's going takes exactly those, and nothing else
  // is left (accounted for here, so the connection's own check holds).
  void ShutDownLeaving(std::size_t blocks) {
    EXPECT_EQ(HwlShutdownOs(), HWL_SUCCESS);
    sim::HwlDriver& driver = machine_.hwl_driver();
    EXPECT_EQ(driver.released_at_close, static_cast<int>(blocks));
    EXPECT_EQ(machine_.dma.live(), 0u);
    EXPECT_TRUE(machine_.allocations.live.empty());
    driver.released_at_close = 0;
  }
  // `call`'s answer, which came after `wait` of virtual time and not much
  // more.
  template <class Call>
  HWL_STATUS Waited(std::uint64_t wait, Call call) {
    const std::uint64_t before = machine_.clock.Now();
    const HWL_STATUS status = call();
    const std::uint64_t waited = machine_.clock.Now() - before;
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, wait + 100 * sim::kMillisecond);
    return status;
  }

  HwlAdapter* adapter = nullptr;

 private:
  static constexpr std::uint32_t kKey = 2u << 8;
  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

// A 60-byte broadcast, a pattern after the addresses.
std::vector<std::uint8_t> Frame(std::uint8_t seed) {
  std::vector<std::uint8_t> frame(kFrameBytes);
  for (std::uint32_t i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(i < 6 ? 0xFF : seed + i * 7);
  return frame;
}

// A frame sent on transmit queue `q` and waited for comes back from the
// peer on receive queue `rx` (by default 0, the one receive queue that
// runs): the same bytes.
void ExpectEchoed(HwlAdapter* adapter, std::uint32_t q, std::uint8_t seed, std::uint32_t rx = 0) {
  std::vector<std::uint8_t> frame = Frame(seed);
  const std::vector<std::uint8_t> sent = frame;
  ASSERT_EQ(HwlTransmitDataAndWaitOnQueue(adapter, q, frame.data(), kFrameBytes, kPolls, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(2 * kFrameBytes);
  auto length = static_cast<std::uint32_t>(back.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveDataOnQueue(adapter, rx, back.data(), &length, &flags), HWL_SUCCESS);
  ASSERT_EQ(length, kFrameBytes);
  back.resize(length);
  EXPECT_EQ(back, sent);
}

// `count` frames on queue `q`, each echoed: the ring goes round.
void ExpectEchoedRound(HwlAdapter* adapter, std::uint32_t q, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ExpectEchoed(adapter, q, static_cast<std::uint8_t>(i));
  }
}

// The function started, three frames round queue 0, and then the status
// of the queue whose enable register is given stuck on.
void RunThenStick(StuckFunction& f, std::uint32_t enable_register) {
  ASSERT_EQ(HwlStartAdapter(f.adapter), HWL_SUCCESS);
  ExpectEchoedRound(f.adapter, 0, 3);
  f.StickOn(enable_register);
}

// `size` bytes of memory at bus address `at`; none where no memory is.
std::vector<std::uint8_t> Bytes(sim::Machine& machine, std::uint64_t at, std::size_t size) {
  const std::uint8_t* bytes = machine.memory.PlainBytes(at, size);
  return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{};
}

// The DMA blocks the driver holds for the library: the address each was
// handed out at, by the bus address of its first byte, with its size.
struct HeldBlock {
  std::uint32_t address;
  std::uint32_t size;
};
std::map<std::uint64_t, HeldBlock> DmaHeld(const sim::HwlDriver& driver) {
  std::map<std::uint64_t, HeldBlock> held;
  for (const auto* ranges : {&driver.kernel_ranges, &driver.process_ranges}) {
    for (const auto& [address, range] : *ranges) {
      if (range.dma != nullptr) held[range.physical] = {.address = address, .size = range.size};
    }
  }
  return held;
}
// The address handed out for the block holding bus address `at`; none when
// no block does.
std::optional<std::uint32_t> BlockHolding(const std::map<std::uint64_t, HeldBlock>& held, std::uint64_t at) {
  auto next = held.upper_bound(at);
  if (next == held.begin()) return std::nullopt;
  const auto& [physical, block] = *std::prev(next);
  return at < physical + block.size ? std::optional(block.address) : std::nullopt;
}

// What the engine reads for queue 0 of the kind given: its context in the
// cache, its ring, and every buffer (and head word) the two name.
std::vector<std::uint64_t> NamedByQueueZero(StuckFunction& f, bool transmit) {
  sim::Lan40g& nic = f.nic();
  const std::uint32_t absolute = nic.first_queue();
  std::vector<std::uint64_t> named;
  std::uint64_t ring = 0;
  std::uint32_t slots = 0;
  if (transmit) {
    const std::optional<sim::Lan40gTransmitContext> context = nic.TransmitContext(absolute);
    if (!context) return {};
    ring = context->base;
    slots = context->length;
    if (context->head_writeback) named.push_back(context->head_address);
  } else {
    const std::optional<sim::Lan40gReceiveContext> context = nic.ReceiveContext(absolute);
    if (!context) return {};
    ring = context->base;
    slots = context->length;
  }
  const std::optional<std::uint64_t> page =
      nic.HmcObject(transmit ? kHmcTransmitContexts : kHmcReceiveContexts, absolute);
  if (!page) return {};
  named.push_back(*page);
  named.push_back(ring);
  const std::vector<std::uint8_t> descriptors = Bytes(f.machine(), ring, slots * 16);
  for (std::size_t at = 0; at < descriptors.size(); at += 16) {
    std::uint64_t buffer = 0;
    std::memcpy(&buffer, descriptors.data() + at, sizeof buffer);
    if (buffer != 0) named.push_back(buffer);  // a receive descriptor written back names none
  }
  return named;
}

// A queue whose status never follows its enable: the start answers "Failed
// to enable the queue" after its 500 ms with the other queues running, the
// queue reads off, and selecting it (which enables it again) answers the same.
TEST(Lan40gStuckStatus, AQueueThatNeverStartsAnswersItsEnableFailure) {
  const struct Case {
    const char* stuck;
    std::uint8_t transmit;
  } kCases[] = {{"{register = 0x100000, mask = 4}", 1}, {"{register = 0x120000, mask = 4}", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stuck);
    StuckFunction f(c.stuck);
    HwlAdapter* adapter = f.adapter;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStartAdapter(adapter); }), HWL_FAILED_TO_ENABLE_THE_QUEUE);
    EXPECT_FALSE(HwlIsQueueEnabled(adapter, 0, c.transmit));
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, c.transmit == 0 ? 1 : 0)) << "the other kind runs";
    EXPECT_EQ(f.Waited(kQueueWait,
                     [&] {
                       return c.transmit != 0 ? HwlSetCurrentTxQueue(adapter, 0) : HwlSetCurrentRxQueue(adapter, 0);
                     }),
              HWL_FAILED_TO_ENABLE_THE_QUEUE);
    EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS) << "an off queue is stopped at once";
    f.Release();
  }
}

// A queue whose status never follows its disable: the receive queue's own
// disable, the stop and the reset (whose stop comes first) answer "Failed
// to disable the queue", each after its 500 ms. The start already
// answers it, as a queue's ring is rebuilt only once the queue is off; the
// queue, on before it had a ring, keeps none (the rings each start made for
// it went again), so freeing that kind's queues has nothing to keep.
TEST(Lan40gStuckStatus, AQueueThatNeverStopsAnswersItsDisableFailure) {
  const struct Case {
    const char* stuck;
    std::uint8_t transmit;
  } kCases[] = {{"{register = 0x100000, mask = 4, value = 4}", 1}, {"{register = 0x120000, mask = 4, value = 4}", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stuck);
    StuckFunction f(c.stuck);
    HwlAdapter* adapter = f.adapter;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStartAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, c.transmit));
    if (c.transmit == 0) {
      EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlDisableReceiveQueue(adapter, 0); }),
                HWL_FAILED_TO_DISABLE_THE_QUEUE);
    }
    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStopAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    EXPECT_EQ(HwlResetAdapter(adapter), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, c.transmit)) << "a reset does not mend a stuck bit";
    EXPECT_EQ(c.transmit != 0 ? HwlFreeTransmitResources(adapter) : HwlFreeReceiveResources(adapter), HWL_SUCCESS);
    f.Mend();
    EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
    f.Release();
  }
}

// A transmit queue already on when the start comes (its status stuck
// set): its set-up stops it first, and as it will not stop, its ring is
// never described under the running engine (the context the hardware reads
// stays empty) and the start answers "Failed to disable the queue" after
// its 500 ms, once the other queues are set up: frames go out on queue 1 and
// come back on receive queue 0. The same in both access modes.
TEST(Lan40gStuckStatus, AStartLeavesATransmitQueueStillOnAsItIs) {
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    StuckFunction f("{register = 0x100000, mask = 4, value = 4}", mode.map_to_user);
    HwlAdapter* adapter = f.adapter;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStartAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    const std::optional<sim::Lan40gTransmitContext> context = f.nic().TransmitContext(f.nic().first_queue());
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->base, 0u) << "no ring described under the running engine";
    EXPECT_EQ(context->length, 0u);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, 0)) << "receive queue 0 is set up";
    EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 1), HWL_SUCCESS);
    ExpectEchoedRound(adapter, 1, 3);
    f.Mend();
    EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
    f.Release();
  }
}

// Selecting a queue that is already on before it has a ring of ours (its
// status stuck set) answers "Failed to disable the queue" after its 500 ms,
// not success on a ring the engine never heard of: the ring made for it
// goes again, and the queue still has none.
TEST(Lan40gStuckStatus, SelectingAQueueStillOnAnswersItsDisableFailure) {
  const struct Case {
    const char* stuck;
    bool transmit;
  } kCases[] = {{"{register = 0x100004, mask = 4, value = 4}", true},
                {"{register = 0x120004, mask = 4, value = 4}", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stuck);
    StuckFunction f(c.stuck);
    HwlAdapter* adapter = f.adapter;
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS) << "queue 1 has no ring to set up yet";
    EXPECT_EQ(
        f.Waited(kQueueWait,
                 [&] { return c.transmit ? HwlSetCurrentTxQueue(adapter, 1) : HwlSetCurrentRxQueue(adapter, 1); }),
        HWL_FAILED_TO_DISABLE_THE_QUEUE);
    std::uint32_t count = 1;
    EXPECT_EQ(c.transmit ? HwlGetTxDescriptorCount(adapter, &count) : HwlGetRxDescriptorCount(adapter, &count),
              HWL_RESOURCE_IS_UNAVAILABLE);
    EXPECT_EQ(count, 0u) << "the new ring went again";
    f.Mend();
    EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
    f.Release();
  }
}

// Moving receive buffers to a queue that is already on (its status stuck
// set) answers "Failed to disable the queue" after its 500 ms, not success
// for a queue the engine never heard of; the buffers are that queue's now,
// and once the part is mended the next start, though the adapter counts as
// started, sets the queue up on them: frames sent on queue 1 come back on
// it. They go at the release.
TEST(Lan40gStuckStatus, MovingReceiveBuffersToAQueueStillOnAnswersItsDisableFailure) {
  StuckFunction f("{register = 0x120004, mask = 4, value = 4}");
  HwlAdapter* adapter = f.adapter;
  ASSERT_NE(adapter, nullptr);
  ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS) << "queue 1 has no ring to set up yet";
  ASSERT_EQ(HwlDisableReceiveQueue(adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlAllocateReceiveResourcesPerQueue(adapter, 1, 0); }),
            HWL_FAILED_TO_DISABLE_THE_QUEUE);
  EXPECT_EQ(HwlGetCurrentRxQueue(adapter), 1u);
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetRxDescriptorCount(adapter, &count), HWL_SUCCESS);
  EXPECT_NE(count, 0u) << "the ring moved";
  f.Mend();
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter, 1, 0));
  EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 1), HWL_SUCCESS);
  for (std::uint8_t seed = 0; seed < 3; ++seed) ExpectEchoed(adapter, 1, seed, 1);
  EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
  f.Release();
}

// A transmit queue that ran and then stays on through the stop: the stop
// answers "Failed to disable the queue" and keeps the host memory cache up,
// since the engine reads the queue's context there, and the start after it
// answers the same, leaving the queue as the engine uses it: its context as
// the hardware reads it and its ring are as they were, and frames go round
// its ring and come back, as they do on queue 1. A reset answers it too and
// queue 1 still moves frames, also after a whole-chip reset, which empties
// the chip's segment table (the start then builds a new cache). Mended, a
// reset rebuilds the queue and it moves frames again. Both access modes.
TEST(Lan40gStuckStatus, ATransmitQueueThatStaysOnKeepsItsRingAndContext) {
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    StuckFunction f("", mode.map_to_user);
    HwlAdapter* adapter = f.adapter;
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    ExpectEchoedRound(adapter, 0, 5);
    f.StickOn(sim::lan40g::TransmitEnable(0));
    const std::uint32_t absolute = f.nic().first_queue();
    const std::optional<sim::Lan40gTransmitContext> before = f.nic().TransmitContext(absolute);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->length, kRingSlots);
    const std::vector<std::uint8_t> ring = Bytes(f.machine(), before->base, kRingSlots * 16);
    ASSERT_EQ(ring.size(), kRingSlots * 16u);

    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStopAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStartAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    const std::optional<sim::Lan40gTransmitContext> after = f.nic().TransmitContext(absolute);
    ASSERT_TRUE(after.has_value()) << "the cache that holds it is up";
    EXPECT_EQ(after->base, before->base);
    EXPECT_EQ(after->length, before->length);
    EXPECT_EQ(after->head_writeback, before->head_writeback);
    EXPECT_EQ(after->head_address, before->head_address);
    EXPECT_EQ(Bytes(f.machine(), before->base, kRingSlots * 16), ring);
    {
      SCOPED_TRACE("queue 0 after the start");
      ExpectEchoedRound(adapter, 0, 40);
    }
    {
      SCOPED_TRACE("queue 1 after the start");
      EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 1), HWL_SUCCESS);
      ExpectEchoedRound(adapter, 1, 3);
    }
    {
      SCOPED_TRACE("queue 1 after a reset");
      EXPECT_EQ(HwlResetAdapter(adapter), HWL_FAILED_TO_DISABLE_THE_QUEUE);
      EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 1), HWL_SUCCESS);
      ExpectEchoedRound(adapter, 1, 3);
    }
    {
      SCOPED_TRACE("queue 1 after a global reset");
      EXPECT_EQ(_HwlLan40gPerformReset(adapter, 0), HWL_FAILED_TO_DISABLE_THE_QUEUE);
      EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 1), HWL_SUCCESS);
      ExpectEchoedRound(adapter, 1, 3);
    }
    {
      SCOPED_TRACE("queue 0 mended and reset");
      f.Mend();
      EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
      ExpectEchoedRound(adapter, 0, 3);
    }
    EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
    f.Release();
  }
}

// A release with a queue still on (its status stuck set once frames ran):
// the queue's ring, every block its descriptors and context name and the
// cache page its context lives in stay allocated, none of them freed,
// however the blocks were reached; nothing else stays, no heap block
// either. The transmit queue keeps its ring, its head word and the whole
// pool (one buffer per transmit queue), the receive queue its ring and its
// buffers, each also the cache's page. The driver's going at shut-down takes
// exactly those. Both access modes.
TEST(Lan40gStuckStatus, AReleaseLeavesWhatAQueueStillOnReads) {
  const struct Case {
    const char* name;
    bool transmit;
    std::size_t kept;  // DMA blocks
  } kCases[] = {{"transmit queue 0", true, kTransmitQueueKept}, {"receive queue 0", false, kReceiveQueueKept}};
  for (const test::AccessMode& mode : test::kAccessModes) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
      StuckFunction f("", mode.map_to_user);
      HwlAdapter* adapter = f.adapter;
      ASSERT_NE(adapter, nullptr);
      ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
      ExpectEchoedRound(adapter, 0, 40);
      f.StickOn(c.transmit ? sim::lan40g::TransmitEnable(0) : sim::lan40g::ReceiveEnable(0));
      const sim::HwlDriver& driver = f.machine().hwl_driver();
      const std::map<std::uint64_t, HeldBlock> held = DmaHeld(driver);
      std::map<std::uint64_t, std::uint32_t> named;  // bus address -> its block's address handed out
      for (const std::uint64_t at : NamedByQueueZero(f, c.transmit)) {
        const std::optional<std::uint32_t> block = BlockHolding(held, at);
        ASSERT_TRUE(block.has_value()) << std::hex << at;
        named[at] = *block;
      }
      ASSERT_GT(named.size(), 3u) << "buffers named";
      f.machine().hwl_driver().SetLogging(true);
      const std::size_t requests = driver.log.size();

      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
      const std::map<std::uint64_t, HeldBlock> left = DmaHeld(driver);
      for (const auto& [at, block] : named) EXPECT_EQ(BlockHolding(left, at), block) << std::hex << at;
      for (std::size_t i = requests; i < driver.log.size(); ++i) {
        const sim::HwlDriverRequest& request = driver.log[i];
        if (request.code != sim::kHwlGeneralCode || (request.function != 39 && request.function != 56)) continue;
        for (const auto& [at, block] : named) {
          EXPECT_NE(request.fields.at("address"), block) << "freed " << std::hex << at;
        }
      }
      EXPECT_EQ(f.machine().dma.live(), c.kept);
      EXPECT_TRUE(f.machine().allocations.live.empty()) << f.machine().allocations.live.size() << " heap blocks left";
      EXPECT_TRUE(f.machine().memory.mappings.empty());
      f.ShutDownLeaving(c.kept);
    }
  }
}

// A start that leaves queue 0 of one kind as it was (on, and not to be
// stopped for its set-up) is tried again by the next start, though the
// adapter counts as started: while the queue stays on that start answers
// "Failed to disable the queue" after its 500 ms again, and once the part
// is mended it sets the queue up and answers 0, and frames go round queue
// 0 and come back. The queue stuck while it runs, through a reset; or on
// from the machine's start, before it ever had a ring, where the ring the
// start made for it, which the engine never saw, goes again (a transmit
// there finds no ring). The release leaves nothing. Both access modes.
TEST(Lan40gStuckStatus, AStartAfterOneThatLeftAQueueTriesAgain) {
  const struct Case {
    const char* name;
    const char* stuck;  // from the machine's start; none: stuck once frames ran, then reset
    bool transmit;
  } kCases[] = {{"transmit queue 0 stuck while it runs", "", true},
                {"receive queue 0 stuck while it runs", "", false},
                {"transmit queue 0 on from the start", "{register = 0x100000, mask = 4, value = 4}", true},
                {"receive queue 0 on from the start", "{register = 0x120000, mask = 4, value = 4}", false}};
  for (const test::AccessMode& mode : test::kAccessModes) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
      StuckFunction f(c.stuck, mode.map_to_user);
      HwlAdapter* adapter = f.adapter;
      ASSERT_NE(adapter, nullptr);
      if (*c.stuck == '\0') {
        RunThenStick(f, c.transmit ? sim::lan40g::TransmitEnable(0) : sim::lan40g::ReceiveEnable(0));
        EXPECT_EQ(HwlResetAdapter(adapter), HWL_FAILED_TO_DISABLE_THE_QUEUE);
      } else {
        EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStartAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE);
        std::uint32_t count = 1;
        EXPECT_EQ(c.transmit ? HwlGetTxDescriptorCount(adapter, &count) : HwlGetRxDescriptorCount(adapter, &count),
                  HWL_RESOURCE_IS_UNAVAILABLE);
        EXPECT_EQ(count, 0u) << "no ring the engine never saw";
        if (c.transmit) {
          std::vector<std::uint8_t> frame = Frame(1);
          EXPECT_EQ(HwlTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), kFrameBytes, kPolls, nullptr),
                    HWL_RESOURCE_IS_UNAVAILABLE);
        }
      }
      EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStartAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE)
          << "still on: tried again";
      f.Mend();
      EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
      EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, c.transmit ? 1 : 0));
      ExpectEchoedRound(adapter, 0, 40);
      EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS) << "nothing left to try";
      EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
      f.Release();
    }
  }
}

// A release while a queue that was on before it ever had a ring of this
// open's stays on: the start gave back the ring it made, so of all the
// library took only the cache's page, where the engine reads that queue's
// context, stays; the driver's going takes it. The queue on from the
// machine's start, or stuck while it ran under an earlier open whose release
// and the library's shut-down took all it had. Both access modes.
TEST(Lan40gStuckStatus, AReleaseKeepsNoRingTheEngineNeverSaw) {
  const struct Case {
    const char* name;
    const char* stuck;                 // from the machine's start
    std::uint32_t stick_while_running;  // else: this enable register stuck under an earlier open
    std::size_t earlier_kept;           // DMA blocks the earlier open's release kept
  } kCases[] = {
      {"transmit queue 0 on from the start", "{register = 0x100000, mask = 4, value = 4}", 0, 0},
      {"receive queue 0 on from the start", "{register = 0x120000, mask = 4, value = 4}", 0, 0},
      {"transmit queue 0 left on by an earlier open", "", sim::lan40g::TransmitEnable(0), kTransmitQueueKept},
      {"receive queue 0 left on by an earlier open", "", sim::lan40g::ReceiveEnable(0), kReceiveQueueKept},
  };
  for (const test::AccessMode& mode : test::kAccessModes) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
      StuckFunction f(c.stuck, mode.map_to_user);
      HwlAdapter* adapter = f.adapter;
      ASSERT_NE(adapter, nullptr);
      if (*c.stuck == '\0') {
        RunThenStick(f, c.stick_while_running);
        EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
        f.ShutDownLeaving(c.earlier_kept);
        ASSERT_EQ(HwlInitializeOs(), HWL_SUCCESS);
        adapter = test::OpenAdapterAt(2u << 8, HWL_INIT_TAKE_OVER);
        ASSERT_NE(adapter, nullptr);
      }
      EXPECT_EQ(HwlStartAdapter(adapter), HWL_FAILED_TO_DISABLE_THE_QUEUE);
      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
      EXPECT_EQ(f.machine().dma.live(), 1u) << "the cache's page alone";
      EXPECT_TRUE(f.machine().allocations.live.empty()) << f.machine().allocations.live.size() << " heap blocks left";
      EXPECT_TRUE(f.machine().memory.mappings.empty());
      f.ShutDownLeaving(1);
    }
  }
}

// A control queue pair whose done bit never sets: the bring-up gives up at
// it (1001 reads, 10 us apart) with "Initialization Failed"; the teardown
// and the release that follow leave nothing held.
TEST(Lan40gStuckStatus, AControlQueuePairThatNeverReportsDoneFailsTheBringUp) {
  StuckFunction f("{register = 0x8100, mask = 0xFFFFFFFF}");
  HwlAdapter* adapter = f.adapter;
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(f.Waited(1001 * 10 * sim::kMicrosecond, [&] { return _HwlLan40gInitializeProtocolEngine(adapter, 0, 1); }),
            HWL_INITIALIZATION_FAILED);
  EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter), HWL_SUCCESS) << "nothing the engine holds";
  f.Release();
}

// One whose done bit never clears comes up, and its teardown answers the
// destroy's failure after its reads; the release still gives every block back.
TEST(Lan40gStuckStatus, AControlQueuePairThatNeverGoesDownFailsTheTeardown) {
  StuckFunction f("{register = 0x8100, mask = 1, value = 1}");
  HwlAdapter* adapter = f.adapter;
  ASSERT_NE(adapter, nullptr);
  ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(f.Waited(1001 * 10 * sim::kMicrosecond, [&] { return _HwlLan40gDestroyPeControlQueuePair(adapter); }),
            HWL_FAILED_TO_DISABLE_THE_QUEUE);
  f.Release();
}

}  // namespace
}  // namespace lan40g_test
