// The 40-gigabit module's queues: ring and buffer allocation with its
// rounding and failures, the descriptors, registers and contexts each set-up
// writes, enable and disable with their polls, the current queue, the move
// of one receive queue's buffers to another, freeing, the queue-level
// configuration, and the queues' part in start, stop, reset and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_lifecycle.h"
#include "adapters/module5/lan40g_i_polls.h"
#include "adapters/module5/lan40g_txrx.h"
#include "adapters/module5/lan40g_txrx_queues.h"
#include "hwl.h"
#include "hwl_txpool.h"
#include "shared/lan40g/lan40g_lan_hmc.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "sim/core/clock.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kTxEnable = 0x100000;
constexpr std::uint32_t kRxEnable = 0x120000;
constexpr std::uint32_t kTxControl = 0x104000;
constexpr std::uint32_t kTxTail = 0x108000;
constexpr std::uint32_t kRxTail = 0x128000;
constexpr std::uint32_t kBufferBytes = 12144;

class Lan40gQueues : public Lan40gControllerTest {
 protected:
  // A function with `tx` transmit and `rx` receive queues from queue
  // `first`, opened owning the LAN function, its register log on.
  void OpenWithQueues(std::uint32_t tx, std::uint32_t rx, std::uint32_t first = 0,
                      const std::function<void(sim::Lan40g&)>& prepare = {}, const sim::Lan40gTimings& timings = {}) {
    Fit(
        kPhysicalFunction,
        [&](sim::Lan40g& nic) {
          for (sim::Lan40gCapability& cap : nic.firmware().settings.function_caps) {
            if (cap.id == kRxQueueCap) cap = {.id = kRxQueueCap, .number = rx, .logical = 0, .physical = first};
            if (cap.id == kTxQueueCap) cap = {.id = kTxQueueCap, .number = tx, .logical = 0, .physical = first};
          }
          nic.Apply();
          nic.registers.log.logging = true;
          if (prepare) prepare(nic);
        },
        timings);
    Open(kLanFlags);
    ASSERT_EQ(context_->TxQueueCount, tx);
    ASSERT_EQ(context_->RxQueueCount, rx);
  }

  Lan40gTxQueue& Tx(std::uint32_t q) { return context_->TxQueues[q]; }
  Lan40gRxQueue& Rx(std::uint32_t q) { return context_->RxQueues[q]; }

  // The writes of the log to the offsets given, in order; the log emptied.
  std::vector<Write> TakeWrites(const std::set<std::uint32_t>& offsets) {
    std::vector<Write> writes;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && offsets.contains(access.offset)) {
        writes.push_back({access.offset, static_cast<std::uint32_t>(access.value)});
      }
    }
    nic_->registers.log.clear();
    return writes;
  }
  // The offsets the log read, in order; the log emptied.
  std::vector<std::uint32_t> TakeReads() {
    std::vector<std::uint32_t> reads;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (!access.write) reads.push_back(access.offset);
    }
    nic_->registers.log.clear();
    return reads;
  }

  // The 16 bytes of descriptor `i` of a ring as the engine reads them.
  std::uint64_t DeviceWord(std::uint64_t physical) { return machine_.memory.Read(physical, 8); }

  // Every DMA block and heap block a queue took is given back at release.
  std::size_t DmaBlocks() const { return machine_.dma.live(); }
};

bool IsEmpty(const Lan40gTxQueue& q) {
  const Lan40gTxQueue empty{};
  return std::memcmp(&q, &empty, sizeof(q)) == 0;
}
bool IsEmpty(const Lan40gRxQueue& q) {
  Lan40gRxQueue empty{};
  empty.descriptor_type = q.descriptor_type;
  return std::memcmp(&q, &empty, sizeof(q)) == 0;
}

// Rings come in steps (transmit: 8; receive above 32: 32), with defaults of
// 32 transmit and 64 (queue 0) or 32 receive descriptors; a request past
// what a context's 13-bit length can describe, or a negative one, takes
// nothing. Every buffer holds 12144 bytes, rings start on a page, head
// words on 16 bytes.
TEST_F(Lan40gQueues, RingsComeInStepsAndBuffersHold12144Bytes) {
  OpenWithQueues(2, 2);
  const struct {
    std::int32_t request;
    std::uint32_t tx;
    std::uint32_t rx0;
    std::uint32_t rx1;
  } cases[] = {{-1, 32, 64, 32}, {0, 32, 64, 32}, {33, 40, 64, 64}, {5, 8, 5, 5}, {64, 64, 64, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    ASSERT_EQ(_HwlLan40gAllocateTransmitResourcesPerQueue(adapter_, c.request, 0, 1), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, c.request, 0, 0), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, c.request, 0, 1), HWL_SUCCESS);
    EXPECT_EQ(Tx(1).descriptor_count, c.tx);
    EXPECT_EQ(Rx(0).descriptor_count, c.rx0);
    EXPECT_EQ(Rx(1).descriptor_count, c.rx1);
    EXPECT_EQ(Rx(1).buffer_count, c.rx1);
    EXPECT_EQ(Tx(1).ring_physical % 4096, 0u);
    EXPECT_EQ(Rx(1).ring_physical % 4096, 0u);
    EXPECT_EQ(Tx(1).head_writeback_physical % 16, 0u);
    EXPECT_TRUE(machine_.dma.PhysicalOf(Rx(1).ring, c.rx1 * 16).has_value());
    EXPECT_EQ(Tx(1).buffer_index[c.tx - 1], -1);
    for (const std::uint32_t i : {0u, c.rx1 - 1}) {
      EXPECT_EQ(Rx(1).buffer_physical[i] % 4096, 0u);
      EXPECT_TRUE(machine_.dma.PhysicalOf(Rx(1).buffer[i], kBufferBytes).has_value());
      EXPECT_FALSE(machine_.dma.PhysicalOf(Rx(1).buffer[i], kBufferBytes + 1).has_value());
    }
    ASSERT_EQ(_HwlLan40gFreeTransmitResourcesPerQueue(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gFreeReceiveResourcesPerQueue(adapter_, 0), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gFreeReceiveResourcesPerQueue(adapter_, 1), HWL_SUCCESS);
  }
  const std::size_t before = DmaBlocks();
  for (const std::int32_t request : {8185, 8161, -2, 0x7FFFFFFF}) {
    SCOPED_TRACE(request);
    if (request != 8161) {
      EXPECT_EQ(_HwlLan40gAllocateTransmitResourcesPerQueue(adapter_, request, 0, 1),
                status::kResourceAllocationFailed);
    }
    EXPECT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, request, 0, 1), status::kResourceAllocationFailed);
    EXPECT_TRUE(IsEmpty(Tx(1)));
    EXPECT_TRUE(IsEmpty(Rx(1)));
  }
  EXPECT_EQ(DmaBlocks(), before);
  ASSERT_EQ(_HwlLan40gAllocateTransmitResourcesPerQueue(adapter_, 8177, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(Tx(1).descriptor_count, 8184u) << "the longest ring a context describes";
  std::uint32_t size = 0;
  EXPECT_EQ(HwlGetMaxPacketSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, kBufferBytes);
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, -1, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter_->TransmitBufferPool.BufferSize, kBufferBytes);
  EXPECT_EQ(adapter_->TransmitBufferPool.Count, 32u);
  EXPECT_EQ(Tx(0).descriptor_count, 32u);
}

// Any allocation that fails gives back what the queue took so far and
// answers 0xC86A2013; the queue is left empty, and a later attempt starts
// afresh.
TEST_F(Lan40gQueues, AFailedAllocationLeavesTheQueueEmpty) {
  OpenWithQueues(1, 1);
  WatchTrace();
  const struct {
    const char* name;
    bool transmit;
    int failing;  // DMA requests from the first
    const char* trace;
  } cases[] = {
      {"transmit ring", true, 1, nullptr},
      {"head word", true, 2, nullptr},
      {"receive ring", false, 1, nullptr},
      {"third receive buffer", false, 4, "_HwlLan40gAllocateReceiveResourcesPerQueue: Rx Buffer Alloc Failed"},
  };
  const std::size_t before = DmaBlocks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.dma.fail_nth = c.failing;
    const HWL_STATUS status = c.transmit ? _HwlLan40gAllocateTransmitResourcesPerQueue(adapter_, 16, 0, 0)
                                         : _HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, 16, 0, 0);
    EXPECT_EQ(status, status::kResourceAllocationFailed);
    EXPECT_TRUE(c.transmit ? IsEmpty(Tx(0)) : IsEmpty(Rx(0)));
    EXPECT_EQ(DmaBlocks(), before);
    if (c.trace != nullptr) EXPECT_TRUE(Traced(TakeTrace(), c.trace));
  }
  machine_.dma.fail_nth = 0;
  EXPECT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, 16, 0, 0), HWL_SUCCESS);
  EXPECT_EQ(Rx(0).buffer_count, 16u);
}

// A receive set-up writes every descriptor in read form (the buffer's
// address, a zero header address), then the tail 0 and count - 1, and asks
// for the queue; 32-byte descriptors halve the ring, descriptor i taking
// buffer 2i. Without the cache the context cannot be written: 0xC86A0006.
TEST_F(Lan40gQueues, AReceiveSetUpWritesEveryDescriptorAndTheTail) {
  OpenWithQueues(2, 2);
  test::ScopedRestore polls(gLan40gModulePolls);
  gLan40gModulePolls.QueueSwitch = 1;
  ASSERT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, 32, 0, 1), HWL_SUCCESS);
  std::memset(Rx(1).shadow, 0xA5, 32 * 16);
  (void)TakeWrites({});
  EXPECT_EQ(_HwlLan40gSetupReceiveQueue(adapter_, 1), status::kConfigurationFailed);
  for (const std::uint32_t i : {0u, 17u, 31u}) {
    EXPECT_EQ(DeviceWord(Rx(1).ring_physical + 16 * i), Rx(1).buffer_physical[i]);
    EXPECT_EQ(DeviceWord(Rx(1).ring_physical + 16 * i + 8), 0u);
  }
  EXPECT_TRUE(std::all_of(Rx(1).shadow, Rx(1).shadow + 32 * 16, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(TakeWrites({kRxTail + 4, kRxEnable + 4}),
            (std::vector<Write>{{kRxTail + 4, 0}, {kRxTail + 4, 31}, {kRxEnable + 4, 1}}));
  EXPECT_EQ(Rx(1).tail, 31u);

  WatchTrace();
  EXPECT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "Setting descriptor type 1 in queue 0"));
  EXPECT_TRUE(Traced(trace, "Setting descriptor type 1 in queue 1"));
  for (const std::uint32_t i : {0u, 9u, 15u}) {
    EXPECT_EQ(DeviceWord(Rx(1).ring_physical + 32 * i), Rx(1).buffer_physical[2 * i]);
    EXPECT_EQ(DeviceWord(Rx(1).ring_physical + 32 * i + 8), 0u);
  }
  EXPECT_EQ(TakeWrites({kRxTail + 4}), (std::vector<Write>{{kRxTail + 4, 0}, {kRxTail + 4, 15}}));
  EXPECT_EQ(Rx(0).descriptor_type, 1u) << "a queue without a ring takes the type alone";
  EXPECT_TRUE(TakeWrites({kRxTail, kRxEnable}).empty());
  EXPECT_EQ(HwlSetRxDescriptorType(adapter_, 2), 1u);
  EXPECT_EQ(HwlGetRxDescriptorType(adapter_), 1u);
}

// A transmit set-up empties the ring, the head word and the record's
// counts, writes the queue's control ((PF << 2) | 2), a zero tail and the
// enable request; a queue without a ring answers 0xC86A2014 and writes
// nothing. In driver mode the ring and head word are the kernel's.
TEST_F(Lan40gQueues, ATransmitSetUpStartsFromAnEmptyRing) {
  test::ScopedRestore polls(gLan40gModulePolls);
  gLan40gModulePolls.QueueSwitch = 1;
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    UseAccessMode(mode);
    OpenWithQueues(2, 2);
    (void)TakeWrites({});
    EXPECT_EQ(_HwlLan40gSetupTransmitQueue(adapter_, &Tx(1), 1), status::kResourceIsUnavailable);
    EXPECT_TRUE(TakeWrites({kTxControl + 4, kTxTail + 4, kTxEnable + 4}).empty());

    ASSERT_EQ(_HwlLan40gAllocateTransmitResourcesPerQueue(adapter_, 16, 0, 1), HWL_SUCCESS);
    const auto ring = reinterpret_cast<HWL_DEVICE_ADDRESS>(Tx(1).ring);
    const auto head_word = reinterpret_cast<HWL_DEVICE_ADDRESS>(Tx(1).head_writeback);
    HwlFillMappedMemory(ring, 0x5A, 16 * 16);
    HwlFillMappedMemory(head_word, 0x09, 1);
    Tx(1).next_to_use = 7;
    Tx(1).free_descriptors = 2;
    Tx(1).buffer_index[3] = 4;
    (void)TakeWrites({});
    EXPECT_EQ(_HwlLan40gSetupTransmitQueue(adapter_, &Tx(1), 1), status::kConfigurationFailed);
    EXPECT_EQ(DeviceWord(Tx(1).ring_physical + 16 * 15 + 8), 0u);
    EXPECT_EQ(Tx(1).next_to_use, 0u);
    EXPECT_EQ(Tx(1).free_descriptors, 16u);
    EXPECT_EQ(Tx(1).buffer_index[3], -1);
    EXPECT_EQ(machine_.memory.Read(Tx(1).head_writeback_physical, 4), 0u);
    EXPECT_EQ(TakeWrites({kTxControl + 4, kTxTail + 4, kTxEnable + 4}),
              (std::vector<Write>{{kTxControl + 4, context_->PfNumber << 2 | 2}, {kTxTail + 4, 0}, {kTxEnable + 4, 1}}));
  }
}

// An enable that the queue never follows polls its status 100 times, 5 ms
// apart, and gives up with 0xC86A1005 and the trace.
TEST_F(Lan40gQueues, AnEnableTheQueueNeverFollowsGivesUpAfter500Ms) {
  OpenWithQueues(4, 4, 16, [](sim::Lan40g& nic) { nic.timings.queue_enable_never = true; });
  WatchTrace();
  (void)TakeReads();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(_HwlLan40gEnableQueue(adapter_, 3, true), status::kFailedToEnableTheQueue);
  EXPECT_GE(machine_.clock.Now() - before, 500 * sim::kMillisecond);
  const std::vector<std::uint32_t> reads = TakeReads();
  EXPECT_EQ(std::ranges::count(reads, kTxEnable + 12), 101) << "the request's read and 100 polls";
  EXPECT_TRUE(Traced(TakeTrace(),
                     "Error in the _HwlLan40gEnableQueue: Could not enable the Tx queue no 3, (global queue index 19), "
                     "although tried for 500 milliseconds"));
  EXPECT_EQ(_HwlLan40gEnableQueue(adapter_, 4, true), 1u) << "the next kind's registers lie past the count";
  EXPECT_TRUE(TakeReads().empty());
}

// The getters answer for the queues there are: a queue at the count is
// refused with 1, a current queue without a ring has no descriptors.
TEST_F(Lan40gQueues, GettersAnswerOnlyForQueuesThatExist) {
  OpenWithQueues(2, 3);
  Lan40gTxQueue tx{};
  Lan40gRxQueue rx{};
  EXPECT_EQ(HwlGetTxQueueInfoOnQueue(adapter_, 2, &tx), 1u);
  EXPECT_EQ(HwlGetRxQueueInfoOnQueue(adapter_, 3, &rx), 1u);
  std::uint32_t count = 7;
  EXPECT_EQ(HwlGetTxDescriptorCount(adapter_, &count), status::kResourceIsUnavailable);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, 40, 0, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGetRxDescriptorCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(HwlGetRxQueueInfoOnQueue(adapter_, 0, &rx), HWL_SUCCESS);
  EXPECT_EQ(rx.ring, Rx(0).ring);
  EXPECT_EQ(HwlGetRxQueueInfo(adapter_, &rx), HWL_SUCCESS);
  EXPECT_EQ(rx.buffer_count, 64u);
  EXPECT_EQ(HwlGetTxQueueCount(adapter_), 2u);
  EXPECT_EQ(HwlGetRxQueueCount(adapter_), 3u);
  EXPECT_EQ(HwlSetCurrentTxQueue(adapter_, 2), 1u);
  EXPECT_EQ(HwlSetCurrentRxQueue(adapter_, 3), 1u);
  EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 0u);
  EXPECT_EQ(HwlFreeReceiveResourcesPerQueue(adapter_, 3), 1u);
  EXPECT_EQ(HwlDisableReceiveQueue(adapter_, 3), 1u);
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 3, 0));
}

// The resource method each kind takes, with its trace; head write-back is
// for transmit only, and other methods are refused.
TEST_F(Lan40gQueues, ResourceMethodsAreKeptPerKind) {
  OpenWithQueues(1, 1);
  WatchTrace();
  const struct {
    std::uint8_t transmit;
    std::uint32_t method;
    HWL_STATUS status;
    const char* trace;
  } cases[] = {
      {1, 4, HWL_SUCCESS, "Setting transmit resource calculation method to head writeback"},
      {0, 1, HWL_SUCCESS, "Setting receive resource calculation method to descriptor writeback"},
      {1, 0, HWL_SUCCESS, "Setting transmit resource calculation method to default"},
      {0, 4, 1, nullptr},
      {1, 2, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(HwlSetResourceCalculationMethod(adapter_, c.transmit, c.method), c.status);
    const std::vector<std::string> trace = TakeTrace();
    if (c.trace != nullptr) EXPECT_TRUE(Traced(trace, c.trace));
  }
  EXPECT_EQ(adapter_->TxResourceMethod, 0u);
  EXPECT_EQ(adapter_->RxResourceMethod, 1u);
  EXPECT_EQ(HwlGetSupportedResourceCalculationMethods(adapter_, 1), 5u);
  EXPECT_EQ(HwlGetSupportedResourceCalculationMethods(adapter_, 0), 1u);
  EXPECT_EQ(HwlSetStoreBadPackets(adapter_, 1), HWL_SUCCESS);
}

// Slot 49 moves a source queue's ring and buffers (emptied) to q, leaves the
// source empty and selects q. A source at or past the count, q itself, or a
// q with a ring of its own is refused with 1 and nothing moves; a source
// without buffers answers 0xC86A2013 and keeps what it has; q past the
// count is not the slot's to move to (0, nothing moves).
TEST_F(Lan40gQueues, MovingReceiveBuffersChecksTheSource) {
  OpenWithQueues(4, 4);
  test::ScopedRestore polls(gLan40gModulePolls);
  gLan40gModulePolls.QueueSwitch = 1;
  ASSERT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, 32, 0, 0), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gAllocateReceiveResourcesPerQueue(adapter_, 32, 0, 3), HWL_SUCCESS);
  const Lan40gRxQueue source = Rx(0);
  const struct {
    std::uint32_t q;
    std::uint32_t source;
    HWL_STATUS status;
  } refused[] = {{1, 1, 1}, {1, 4, 1},           {1, 0xFFFFFFFF, 1},
                 {3, 0, 1}, {4, 0, HWL_SUCCESS}, {1, 2, status::kResourceAllocationFailed}};
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::Message() << c.q << " from " << c.source);
    EXPECT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, c.q, c.source), c.status);
    EXPECT_EQ(std::memcmp(&Rx(0), &source, sizeof(source)), 0);
    EXPECT_TRUE(IsEmpty(Rx(1)));
    EXPECT_TRUE(IsEmpty(Rx(2)));
    EXPECT_EQ(context_->CurrentRxQueue, 0u);
  }

  std::memset(source.buffer[5], 0x77, kBufferBytes);
  EXPECT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, 2, 0), HWL_SUCCESS);
  EXPECT_TRUE(IsEmpty(Rx(0)));
  EXPECT_EQ(Rx(2).ring, source.ring);
  EXPECT_EQ(Rx(2).buffer, source.buffer);
  EXPECT_EQ(Rx(2).buffer_count, 32u);
  EXPECT_EQ(static_cast<std::uint8_t*>(Rx(2).buffer[5])[100], 0);
  EXPECT_EQ(DeviceWord(Rx(2).ring_physical + 16 * 5), Rx(2).buffer_physical[5]);
  EXPECT_EQ(context_->CurrentRxQueue, 2u);
}

// A stop asks every queue of each kind below its own count to turn off:
// with 2 transmit and 4 receive queues, receive queues 2 and 3 too, and no
// transmit queue 2.
TEST_F(Lan40gQueues, AStopTurnsOffEachKindBelowItsOwnCount) {
  OpenWithQueues(2, 4);
  (void)TakeReads();
  EXPECT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  const std::vector<std::uint32_t> reads = TakeReads();
  for (const std::uint32_t offset :
       {kRxEnable, kRxEnable + 4, kRxEnable + 8, kRxEnable + 12, kTxEnable, kTxEnable + 4}) {
    EXPECT_EQ(std::ranges::count(reads, offset), 1) << std::hex << offset;
  }
  EXPECT_EQ(std::ranges::count(reads, kTxEnable + 8), 0);
  EXPECT_EQ(std::ranges::count(reads, kRxEnable + 16), 0);
}

// Queue records that cannot be had (counts whose records would wrap a
// 32-bit size) leave the function without queues, traced; the queue
// operations then refuse every queue.
TEST_F(Lan40gQueues, RecordsThatCannotBeHadLeaveNoQueues) {
  Fit([](sim::Lan40g& nic) {
    for (sim::Lan40gCapability& cap : nic.firmware().settings.function_caps) {
      if (cap.id == kTxQueueCap || cap.id == kRxQueueCap) cap.number = 0x10000000;
    }
  });
  HwlSetDebugMask(0xFFFFFFFF);
  (void)TakeTrace();
  Open(kLanFlags);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "Could not allocate the Tx queue records: no Tx queues"));
  EXPECT_TRUE(Traced(trace, "Could not allocate the Rx queue records: no Rx queues"));
  EXPECT_EQ(context_->TxQueueCount, 0u);
  EXPECT_EQ(context_->RxQueueCount, 0u);
  EXPECT_EQ(HwlSetCurrentTxQueue(adapter_, 0), 1u);
  EXPECT_EQ(HwlSetRxDescriptorType(adapter_, 1), 1u);
  EXPECT_EQ(HwlAllocateReceiveResources(adapter_, -1, 0), HWL_SUCCESS);
}

// ---- queues that turn on, and the cache at start and stop ----

// A start sizes the cache for every queue the function has: with 64 and 64
// queues and the size registers' 128- and 32-byte contexts the area is
// 10240 bytes in one direct segment (its page's address | 0x803, command
// 0 | bit 31), receive contexts from byte 8192; the object registers hold
// the bases in 512-byte units and the counts. The stop takes it down again.
TEST_F(Lan40gQueues, StartSizesTheCacheForEveryQueueAndStopTakesItDown) {
  OpenWithQueues(64, 64);
  WatchTrace();
  (void)TakeWrites({});
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(Traced(TakeTrace(), "Setting up tx/rx resources and programming HW descriptor ring locations"));
  const lan40g_hmc_info& hmc = hw_->hmc;
  ASSERT_NE(hmc.hmc_obj, nullptr);
  EXPECT_EQ(hmc.hmc_obj[LAN40G_HMC_LAN_FULL].size, 10240u);
  EXPECT_EQ(hmc.hmc_obj[LAN40G_HMC_LAN_TX].size, 128u);
  EXPECT_EQ(hmc.hmc_obj[LAN40G_HMC_LAN_RX].base, 8192u);
  ASSERT_EQ(hmc.sd_cnt, 1u);
  const std::uint64_t page = hmc.sd_entry[0].backing_page.pa;
  const std::uint32_t fn = hw_->pf_id;
  using namespace sim::lan40g;
  EXPECT_EQ(TakeWrites({kPfSdRegisters.command, kPfSdRegisters.data_low, kPfSdRegisters.data_high,
                        HmcObjectBase(kHmcTxQueue, fn), HmcObjectCount(kHmcTxQueue, fn), HmcObjectBase(kHmcRxQueue, fn),
                        HmcObjectCount(kHmcRxQueue, fn)}),
            (std::vector<Write>{{kPfSdRegisters.data_high, static_cast<std::uint32_t>(page >> 32)},
                                {kPfSdRegisters.data_low, static_cast<std::uint32_t>(page) | 0x803},
                                {kPfSdRegisters.command, 0x80000000},
                                {HmcObjectBase(kHmcTxQueue, fn), 0},
                                {HmcObjectCount(kHmcTxQueue, fn), 64},
                                {HmcObjectBase(kHmcRxQueue, fn), 8192 / 512},
                                {HmcObjectCount(kHmcRxQueue, fn), 64}}));

  EXPECT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(hw_->hmc.hmc_obj, nullptr);
  EXPECT_EQ(hw_->hmc.sd_table.va, nullptr);
  EXPECT_EQ(TakeWrites({kPfSdRegisters.command, kPfSdRegisters.data_low}),
            (std::vector<Write>{{kPfSdRegisters.data_low, 0x802}, {kPfSdRegisters.command, 0x80000000}}));
  EXPECT_FALSE(nic_->TransmitContext(0).has_value());
}

// The transmit context of the queue: the ring's base and length,
// bits 28-30, the queue set of the main VSI's parameters (bytes 112-113,
// 10 bits), bit 90 with time sync enabled, and head write-back (bit 160 and
// the word's address) with that method chosen.
TEST_F(Lan40gQueues, TransmitContextsCarryTheRingAndWhatWasChosen) {
  const struct {
    std::uint32_t method;
    std::uint32_t features;
    std::uint16_t queue_set;
  } cases[] = {{4, 0x10000, 0x12AB}, {1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    OpenWithQueues(2, 2);
    context_->MainVsiParameters[112] = static_cast<std::uint8_t>(c.queue_set);
    context_->MainVsiParameters[113] = static_cast<std::uint8_t>(c.queue_set >> 8);
    ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, c.method), HWL_SUCCESS);
    adapter_->EnabledFeatures = c.features;
    (void)TakeWrites({});
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(TakeWrites({kTxControl}), (std::vector<Write>{{kTxControl, context_->PfNumber << 2 | 2}}));
    const bool head_writeback = c.method == 4;
    lan40g_hmc_obj_txq txq{};
    ASSERT_EQ(lan40g_get_lan_tx_queue_context(hw_, 0, &txq), LAN40G_SUCCESS);
    EXPECT_EQ(txq.base, Tx(0).ring_physical / 128);
    EXPECT_EQ(txq.qlen, 32u);
    EXPECT_EQ(txq.bit_28, 1u);
    EXPECT_EQ(txq.bit_29, 1u);
    EXPECT_EQ(txq.new_context, 1u);
    EXPECT_EQ(txq.timesync_ena, c.features != 0 ? 1u : 0u);
    EXPECT_EQ(txq.head_wb_ena, head_writeback ? 1u : 0u);
    EXPECT_EQ(txq.head_wb_addr, head_writeback ? Tx(0).head_writeback_physical : 0u);
    EXPECT_EQ(txq.rdylist, c.queue_set & 0x3FF);
    const std::optional<sim::Lan40gTransmitContext> seen = nic_->TransmitContext(0);
    ASSERT_TRUE(seen.has_value()) << "the device finds it too";
    EXPECT_EQ(seen->base, Tx(0).ring_physical);
    EXPECT_EQ(seen->length, 32u);
    EXPECT_EQ(seen->head_writeback, head_writeback);
  }
}

// The receive context: the ring, 64 descriptors, the buffer field 94
// (12144 / 128), the 14 bits at 174 holding 5 x 12144 = 60720's low bits
// (11568), CRC stripping; once the queue is up, the receive control writes.
// 32-byte descriptors halve the ring in the context too.
TEST_F(Lan40gQueues, ReceiveContextsDescribeTheRingAndItsBuffers) {
  OpenWithQueues(2, 2);
  (void)TakeWrites({});
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(TakeWrites({0x38480, 0x3A000}), (std::vector<Write>{{0x38480, 0x19}, {0x3A000, 0x48001800}}));
  lan40g_hmc_obj_rxq rxq{};
  ASSERT_EQ(lan40g_get_lan_rx_queue_context(hw_, 0, &rxq), LAN40G_SUCCESS);
  EXPECT_EQ(rxq.base, Rx(0).ring_physical / 128);
  EXPECT_EQ(rxq.qlen, 64u);
  EXPECT_EQ(rxq.dbuff, 94u);
  EXPECT_EQ(rxq.rxmax, 11568u);
  EXPECT_EQ(rxq.crcstrip, 1u);
  EXPECT_EQ(rxq.dsize, 0u);
  EXPECT_EQ(Rx(0).tail, 63u);

  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(lan40g_get_lan_rx_queue_context(hw_, 0, &rxq), LAN40G_SUCCESS);
  EXPECT_EQ(rxq.qlen, 32u);
  EXPECT_EQ(rxq.dsize, 1u);
  EXPECT_EQ(Rx(0).tail, 31u);
  const std::optional<sim::Lan40gReceiveContext> seen = nic_->ReceiveContext(0);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->base, Rx(0).ring_physical);
  EXPECT_EQ(seen->length, 32u);
  EXPECT_TRUE(seen->descriptor_32);
}

// A running receive queue is stopped (and waited for) before its ring and
// context are rebuilt for 32-byte descriptors, and started again after
// them; one that never stops keeps its ring, context and type, and the
// change answers 0xC86A1004.
TEST_F(Lan40gQueues, ADescriptorSizeChangeStopsTheRunningQueueFirst) {
  for (const bool stops : {true, false}) {
    SCOPED_TRACE(stops ? "the queue stops" : "the queue never stops");
    sim::Lan40gTimings timings;
    timings.queue_disable_never = !stops;
    OpenWithQueues(2, 2, 0, {}, timings);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    ASSERT_TRUE(HwlIsQueueEnabled(adapter_, 0, 0));
    (void)TakeWrites({});
    EXPECT_EQ(HwlSetRxDescriptorType(adapter_, 1), stops ? HWL_SUCCESS : status::kFailedToDisableTheQueue);
    std::vector<std::uint32_t> order;  // '0' a stop asked, '1' a start, 't' a tail
    for (const Write& write : TakeWrites({kRxEnable, kRxTail})) {
      order.push_back(write.offset == kRxTail ? 't' : (write.value & 1) != 0 ? '1' : '0');
    }
    lan40g_hmc_obj_rxq rxq{};
    ASSERT_EQ(lan40g_get_lan_rx_queue_context(hw_, 0, &rxq), LAN40G_SUCCESS);
    if (stops) {
      EXPECT_EQ(order, (std::vector<std::uint32_t>{'0', 't', 't', '1'}));
      EXPECT_EQ(Rx(0).descriptor_type, 1u);
      EXPECT_EQ(rxq.qlen, 32u);
      EXPECT_EQ(Rx(0).tail, 31u);
    } else {
      EXPECT_EQ(order, (std::vector<std::uint32_t>{'0'})) << "nothing rewritten under the running queue";
      EXPECT_EQ(Rx(0).descriptor_type, 0u);
      EXPECT_EQ(rxq.qlen, 64u);
      EXPECT_EQ(rxq.dsize, 0u);
      EXPECT_EQ(Rx(0).tail, 63u);
    }
    EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 0, 0));
    nic_->timings.queue_disable_never = false;  // the release gives everything back
    Close();
  }
}

// Queues that are on: selecting one answers 0; selecting one without a
// ring builds (32 descriptors), sets up and enables it. An enabled receive
// queue is neither freed nor a source to move from (0xC86A1004, all kept).
TEST_F(Lan40gQueues, EnabledQueuesAreSelectedButNotFreedOrMoved) {
  OpenWithQueues(2, 3);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_TRUE(HwlIsQueueEnabled(adapter_, 0, 0));
  EXPECT_EQ(HwlSetCurrentTxQueue(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlSetCurrentRxQueue(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlSetCurrentTxQueue(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlSetCurrentRxQueue(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Tx(1).descriptor_count, 32u);
  EXPECT_EQ(Rx(1).descriptor_count, 32u);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 1, 1));
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 1, 0));
  EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), 1u);

  WatchTrace();
  const Lan40gRxQueue before = Rx(0);
  const std::size_t blocks = DmaBlocks();
  EXPECT_EQ(HwlFreeReceiveResourcesPerQueue(adapter_, 0), status::kFailedToDisableTheQueue);
  EXPECT_TRUE(Traced(TakeTrace(),
                     "Error in _HwlLan40gFreeReceiveResourcesPerQueue: Rx queue no 0 (global queue index: 0) is still "
                     "enabled. Disable queue prior to freeing its resources."));
  EXPECT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, 2, 0), status::kFailedToDisableTheQueue);
  EXPECT_EQ(std::memcmp(&Rx(0), &before, sizeof(before)), 0);
  EXPECT_TRUE(IsEmpty(Rx(2)));
  EXPECT_EQ(DmaBlocks(), blocks);

  EXPECT_EQ(HwlDisableReceiveQueue(adapter_, 0), HWL_SUCCESS);
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 0, 0));
  EXPECT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, 2, 0), HWL_SUCCESS);
  EXPECT_EQ(Rx(2).ring, before.ring);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 2, 0));
  EXPECT_EQ(HwlFreeReceiveResourcesPerQueue(adapter_, 0), HWL_SUCCESS) << "nothing left to free";
}

// A queue that will not turn off keeps its ring, and the transmit pool its
// descriptors name, while the engine may still read them: freeing answers
// 0xC86A1004 with the trace; once the queue turns off all goes.
TEST_F(Lan40gQueues, AQueueThatWillNotTurnOffKeepsItsRing) {
  OpenWithQueues(1, 1, 0, {}, sim::Lan40gTimings{.queue_disable_never = true});
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  WatchTrace();
  const void* ring = Tx(0).ring;
  EXPECT_EQ(HwlFreeTransmitResources(adapter_), status::kFailedToDisableTheQueue);
  EXPECT_EQ(HwlFreeReceiveResources(adapter_), status::kFailedToDisableTheQueue);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "Error in _HwlLan40gFreeTransmitResources: Could not disable Tx queue no 0"));
  EXPECT_TRUE(Traced(trace, "Error in _HwlLan40gFreeReceiveResources: Could not disable Rx queue no 0"));
  EXPECT_TRUE(Traced(trace, "Error in the _HwlLan40gDisableQueue: Could not disable the Tx queue no 0"));
  EXPECT_EQ(Tx(0).ring, ring);
  EXPECT_EQ(Tx(0).descriptor_count, 32u);
  EXPECT_NE(adapter_->TransmitBufferPool.Records, nullptr);
  EXPECT_NE(Rx(0).ring, nullptr);

  nic_->timings.queue_disable_never = false;
  EXPECT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlFreeReceiveResources(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(IsEmpty(Tx(0)));
  EXPECT_TRUE(IsEmpty(Rx(0)));
  EXPECT_EQ(adapter_->TransmitBufferPool.Records, nullptr);
}

// A start that cannot have its rings or its cache answers the first
// failure with its trace and stays stopped; the next start goes on.
TEST_F(Lan40gQueues, AStartThatFailsSaysWhereAndStaysStopped) {
  const struct {
    const char* name;
    std::uint32_t queues;
    std::function<void(sim::Machine&, sim::Lan40g&)> fault;
    HWL_STATUS status;
    const char* trace;
  } cases[] = {
      {"transmit rings", 2, [](sim::Machine& m, sim::Lan40g&) { m.dma.fail_all = true; },
       status::kResourceAllocationFailed, "HwlLan40gStartAdapter failed to allocate TX resources"},
      {"receive buffers", 2, [](sim::Machine& m, sim::Lan40g&) { m.dma.fail_nth = 32 + 2 + 1 + 5; },
       status::kResourceAllocationFailed, "HwlLan40gStartAdapter failed to allocate RX resources"},
      {"cache sizes", 2, [](sim::Machine&, sim::Lan40g& nic) { nic.registers.Set(sim::lan40g::kHmcQueueMax, 1); },
       status::kAdapterInitializationFailed, "Failed to initialize LAN HMC"},
      // 100 + 100 queues take 16000 bytes of cache: more than any ring or buffer.
      {"cache backing", 100, [](sim::Machine& m, sim::Lan40g&) { m.dma.fail_above = kBufferBytes; },
       status::kAdapterInitializationFailed, "Failed to configure LAN HMC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithQueues(c.queues, c.queues);
    WatchTrace();
    c.fault(machine_, *nic_);
    EXPECT_EQ(HwlStartAdapter(adapter_), c.status);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    EXPECT_EQ(hw_->adapter_stopped, 1);
    machine_.dma.fail_all = false;
    machine_.dma.fail_nth = 0;
    machine_.dma.fail_above.reset();
  }
}

// A function whose queues start past 0 (here at 16) has its contexts at the
// absolute queues: the cache holds room up to its last one, so queue 0's
// contexts are written and the queues come up.
TEST_F(Lan40gQueues, QueuesThatStartPastZeroHaveTheirContexts) {
  OpenWithQueues(2, 2, 16);
  ASSERT_EQ(context_->FirstQueue, 16u);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(nic_->TransmitContext(16).has_value());
  EXPECT_TRUE(nic_->ReceiveContext(16).has_value());
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 0, 1));
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 0, 0));
}

// A stop whose cache will not shut down answers 0xC86A2019 with the trace
// and still stops; the next start builds the cache afresh.
TEST_F(Lan40gQueues, AShutdownThatFailsIsReported) {
  OpenWithQueues(2, 2);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  WatchTrace();
  // The failed deletion leaves the segment's page behind: the test gives it back.
  lan40g_dma_block page = hw_->hmc.sd_entry[0].backing_page;
  hw_->hmc.signature = 0;
  EXPECT_EQ(HwlStopAdapter(adapter_), status::kHardwareFailure);
  EXPECT_TRUE(Traced(TakeTrace(), "Failed to shutdown HMC"));
  EXPECT_EQ(hw_->adapter_stopped, 1);
  ASSERT_EQ(lan40g_free_dma_memory(hw_, &page), LAN40G_SUCCESS);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(nic_->TransmitContext(0).has_value());
}

// Start, stop, start again, a reset and release: every round builds the
// cache and the contexts again, the rings stay, queues freed after a stop
// find no cache (and touch no freed memory), and release leaves nothing.
TEST_F(Lan40gQueues, RoundsOfStartAndStopLeaveNothingBehind) {
  OpenWithQueues(2, 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    EXPECT_TRUE(nic_->TransmitContext(0).has_value());
    EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 0, 1));
    ASSERT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
    EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 0, 1));
    EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 0, 0));
  }
  EXPECT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlFreeReceiveResources(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_NE(Tx(0).ring, nullptr);
  (void)HwlSetCurrentTxQueue(adapter_, 1);
  EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 0u);
  EXPECT_TRUE(nic_->TransmitContext(0).has_value());
  EXPECT_TRUE(nic_->TransmitContext(1).has_value()) << "a queue with a ring is set up again";
}

}  // namespace
}  // namespace lan40g_test
