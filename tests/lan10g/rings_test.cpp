// The 10-gigabit module's queues and rings: the start of an owned adapter
// (pool, rings, registers, defaults, packet-buffer layouts), allocation
// counts, selection and enables, descriptor types, resource methods, the
// free and filled counts, and the faults of stale or outside indexes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_txrx.h"
#include "adapters/module3/lan10g_txrx_queues.h"
#include "adapters/module3/lan10g_txrx_selection.h"
#include "hwl_txpool.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/ring_words.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kSplitControl0 = 0x2100;
constexpr std::uint32_t kMaxFrame = 0x4268;
constexpr std::uint32_t kPoolOptions0 = 0xF000;
constexpr std::uint32_t kTxBufferSize = 0xCC00;
constexpr std::uint32_t kRxBufferSize = 0x3C00;
constexpr std::uint32_t kEnable = 1u << 25;

void PutDescriptor(const void* ring, std::uint32_t index, const std::array<std::uint32_t, 4>& words) {
  HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(ring) + 16 * index, words.data(), 16);
}

class Lan10gRings : public Lan10gControllerTest {
 protected:
  // An owned controller of `device_id`, opened and started.
  void Start(std::uint16_t device_id, const std::function<void(sim::Lan10g&)>& prepare = {}) {
    Fit(device_id, prepare);
    Open(kOwned);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  }
  std::uint32_t Peek(std::uint32_t offset) const { return static_cast<std::uint32_t>(nic_->registers.Peek(offset, 4)); }
  void Poke(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }

  Lan10gTxQueue TxInfo(std::uint32_t queue) {
    Lan10gTxQueue info{};
    EXPECT_EQ(HwlGetTxQueueInfoOnQueue(adapter_, queue, &info), HWL_SUCCESS);
    return info;
  }
  Lan10gRxQueue RxInfo(std::uint32_t queue) {
    Lan10gRxQueue info{};
    EXPECT_EQ(HwlGetRxQueueInfoOnQueue(adapter_, queue, &info), HWL_SUCCESS);
    return info;
  }

  // The log's writes to the offsets given, in order.
  std::vector<Write> WritesTo(const std::set<std::uint32_t>& offsets) const {
    std::vector<Write> writes;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && offsets.contains(access.offset)) {
        writes.push_back({access.offset, static_cast<std::uint32_t>(access.value)});
      }
    }
    return writes;
  }
  // The offsets of the log's writes to the ring base registers of receive
  // queue 0 and of every transmit queue, in order.
  std::vector<std::uint32_t> RingBaseWrites() const {
    std::set<std::uint32_t> bases = {0x1000};
    for (std::uint32_t q = 0; q < context_->TxQueueCount; ++q) bases.insert(0x6000 + 0x40 * q);
    std::vector<std::uint32_t> order;
    for (const Write& write : WritesTo(bases)) order.push_back(write.offset);
    return order;
  }
};

// Each generation started as owned: a pool of max(queues, 64) buffers of
// 16 KB, transmit queue 0 with 32 descriptors and the others 8, receive
// queue 0 with 64 armed with its buffers; receive queue 0 programmed first,
// then every transmit queue in order; the defaults replace the fields a
// register held (split size 16, frame size 0x4004) and keep its other bits;
// VMOLR's defaults on every generation but dorran; packet buffers as one.
TEST_F(Lan10gRings, AnOwnedStartProgramsTheDefaultRings) {
  for (const std::uint16_t device_id : {kDorran, kVelnik, kTessal, kOrvik}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Start(device_id, [](sim::Lan10g& nic) {
      // Fields a start must replace, not OR into: split size, header size,
      // descriptor type; and a frame size beside bits it must keep.
      nic.registers.Set(kSplitControl0, 0x3F | 0x3F00 | 0x06000000);
      nic.registers.Set(kMaxFrame, 0x12345678);
    });
    const std::uint32_t queues = context_->TxQueueCount;
    EXPECT_EQ(adapter_->TransmitBufferPool.Count, queues > 64 ? queues : 64);
    EXPECT_EQ(adapter_->TransmitBufferPool.BufferSize, 0x4000u);

    const Lan10gRxQueue rx = RxInfo(0);
    ASSERT_NE(rx.Ring, nullptr);
    EXPECT_EQ(rx.DescriptorCount, 64u);
    EXPECT_EQ(rx.BufferCount, 64u);
    EXPECT_EQ(rx.RingPhysical % 4096, 0u);
    EXPECT_EQ(Descriptor(rx.Ring, 63), (std::array<std::uint32_t, 4>{Low(rx.BufferPhysical[63]),
                                                                     High(rx.BufferPhysical[63]), 0, 0}));
    EXPECT_EQ(RxInfo(1).Ring, nullptr) << "other receive queues wait until selected";
    EXPECT_EQ(Peek(0x1000), Low(rx.RingPhysical));
    EXPECT_EQ(Peek(0x1008), 64u * 16);
    EXPECT_EQ(Peek(0x1018), 63u);
    EXPECT_NE(Peek(0x1028) & kEnable, 0u);

    std::vector<std::uint32_t> expected_order = {0x1000};
    for (std::uint32_t q = 0; q < queues; ++q) {
      const Lan10gTxQueue tx = TxInfo(q);
      ASSERT_NE(tx.Ring, nullptr) << q;
      EXPECT_EQ(tx.DescriptorCount, q == 0 ? 32u : 8u) << q;
      EXPECT_EQ(tx.FreeCount, tx.DescriptorCount) << q;
      EXPECT_EQ(tx.TailRegister, 0x6018 + 0x40 * q) << q;
      EXPECT_EQ(Peek(0x6000 + 0x40 * q), Low(tx.RingPhysical)) << q;
      EXPECT_EQ(Peek(0x6008 + 0x40 * q), tx.DescriptorCount * 16) << q;
      expected_order.push_back(0x6000 + 0x40 * q);
    }
    EXPECT_EQ(RingBaseWrites(), expected_order);

    EXPECT_EQ(Peek(kSplitControl0), 16u);
    EXPECT_EQ(Peek(kMaxFrame), 0x40045678u);
    EXPECT_EQ(Peek(kMacControl) & 0x404, 0x404u);
    EXPECT_EQ(Peek(kFilterControl) & 0x702, 0x702u);
    EXPECT_EQ(Peek(kPoolOptions0) & 0x19000000, device_id == kDorran ? 0u : 0x19000000u);
    EXPECT_EQ(Peek(kTxBufferSize) & 0xFFC00, context_->TxFifoSize & 0xFFC00);
    EXPECT_EQ(Peek(kRxBufferSize) & 0xFFC00, context_->RxFifoSize & 0xFFC00);
    EXPECT_EQ(Peek(kRxBufferSize + 4) & 0xFFC00, 0u);
  }
}

// The layouts share a packet buffer as one, eight or four; a size field
// only changes, the registers' other bits stay. An unknown receive layout
// is kept and touches nothing; an unknown transmit layout is refused.
TEST_F(Lan10gRings, PacketBufferLayouts) {
  Start(kVelnik);
  const struct {
    std::uint32_t layout;
    std::array<std::uint32_t, 8> tx;  // sizes of 0x28000 bytes
    std::array<std::uint32_t, 8> rx;  // of 0x80000
  } kCases[] = {
      {1, {0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000},
       {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000}},
      {2, {0xA000, 0xA000, 0xA000, 0xA000, 0, 0, 0, 0}, {0x20000, 0x20000, 0x20000, 0x20000, 0, 0, 0, 0}},
      {0, {0x28000, 0, 0, 0, 0, 0, 0, 0}, {0x80000, 0, 0, 0, 0, 0, 0, 0}},
  };
  Poke(kTxBufferSize + 4 * 7, 0x3);  // bits beside the field
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(_HwlLan10gSetTxPacketBufferLayout(adapter_, c.layout), HWL_SUCCESS);
    EXPECT_EQ(_HwlLan10gSetRxPacketBufferLayout(adapter_, c.layout), HWL_SUCCESS);
    for (std::uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(Peek(kTxBufferSize + 4 * i) & 0xFFC00, c.tx[i]) << i;
      EXPECT_EQ(Peek(kRxBufferSize + 4 * i) & 0xFFC00, c.rx[i]) << i;
    }
    EXPECT_EQ(Peek(kTxBufferSize + 4 * 7) & 0x3, 0x3u);
    EXPECT_EQ(_HwlLan10gGetTxPacketBufferLayout(adapter_), c.layout);
    EXPECT_EQ(_HwlLan10gGetRxPacketBufferLayout(adapter_), c.layout);
  }
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlLan10gSetRxPacketBufferLayout(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan10gGetRxPacketBufferLayout(adapter_), 3u);
  EXPECT_EQ(_HwlLan10gSetTxPacketBufferLayout(adapter_, 3), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gGetTxPacketBufferLayout(adapter_), 0u);
  for (const sim::RegisterAccess& access : nic_->registers.log) EXPECT_FALSE(access.write) << std::hex << access.offset;
}

// Counts round up to a multiple of 8, the index array too; a count whose
// ring would pass 4 GB (and wrap its byte count) is refused before anything
// is taken.
TEST_F(Lan10gRings, CountsRoundUpAndHugeCountsAreRefused) {
  Fit(kVelnik);
  Open(kOwned);
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 20, 0), HWL_SUCCESS);
  const Lan10gTxQueue tx = TxInfo(5);
  EXPECT_EQ(tx.DescriptorCount, 24u);
  ASSERT_NE(tx.BufferIndex, nullptr);
  EXPECT_EQ(tx.BufferIndex[23], -1);
  EXPECT_EQ(adapter_->TransmitBufferPool.Count, 20u);
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 20, 0), HWL_SUCCESS);
  EXPECT_EQ(RxInfo(0).BufferCount, 24u);
  ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlFreeReceiveResources(adapter_), HWL_SUCCESS);

  const std::size_t blocks = machine_.allocations.live.size();
  for (const std::int32_t huge : {0x10000001, 0x7FFFFFFF, -5}) {
    SCOPED_TRACE(huge);
    EXPECT_EQ(HwlAllocateTransmitResources(adapter_, huge, 0), status::kResourceAllocationFailed);
    EXPECT_EQ(HwlAllocateReceiveResources(adapter_, huge, 0), status::kResourceAllocationFailed);
    EXPECT_EQ(TxInfo(0).Ring, nullptr);
    EXPECT_EQ(RxInfo(0).Ring, nullptr);
    EXPECT_EQ(RxInfo(0).DescriptorCount, 0u);
    EXPECT_EQ(machine_.allocations.live.size(), blocks);
  }
}

// Selection: a bad transmit index answers 1 and still resets the queue
// state when DCB alone is enabled; a bad receive index is an invalid
// handle; a receive queue selected gets its ring (from 64 in the 0xD000
// block, split control at +0x14 from queue 16); the queue-state reset by
// generation; the units and queue enables.
TEST_F(Lan10gRings, SelectionUnitsAndQueueState) {
  Start(kVelnik);
  const std::uint32_t count = context_->TxQueueCount;
  Poke(0x4900, 0x1);
  adapter_->EnabledFeatures = 0x00100000;
  EXPECT_EQ(HwlSetCurrentTxQueue(adapter_, count), HWL_INVALID_PARAMETER);
  EXPECT_EQ(Peek(0x4900) & 0x1, 0u) << "the queue state is reset whatever the index";
  adapter_->EnabledFeatures = 0x50;
  EXPECT_EQ(HwlSetCurrentRxQueue(adapter_, context_->RxQueueCount), status::kAdapterHandleIsInvalid);

  const struct {
    std::uint32_t queue;
    std::uint32_t block;
    std::uint32_t split;
  } kReceive[] = {{5, 0x1140, 0x2114}, {20, 0x1500, 0x1514}, {70, 0xD180, 0xD194}};
  for (const auto& c : kReceive) {
    SCOPED_TRACE(c.queue);
    Poke(kPoolOptions0 + 4 * c.queue, 0);
    ASSERT_EQ(HwlSetCurrentRxQueue(adapter_, c.queue), HWL_SUCCESS);
    // Only the 64 pools have options; a queue above them touches none.
    EXPECT_EQ(Peek(kPoolOptions0 + 4 * c.queue), c.queue < 64 ? 0x19000000u : 0u);
    EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), c.queue);
    const Lan10gRxQueue rx = RxInfo(c.queue);
    EXPECT_EQ(rx.DescriptorCount, 8u);
    EXPECT_EQ(rx.TailRegister, c.block + 0x18);
    EXPECT_EQ(Peek(c.block), Low(rx.RingPhysical));
    EXPECT_EQ(Peek(c.block + 0x18), 7u);
    EXPECT_EQ(Peek(c.split) & 0x3F, 16u);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter_, c.queue, 0));
    EXPECT_EQ(HwlDisableReceiveQueue(adapter_, c.queue), HWL_SUCCESS);
    EXPECT_FALSE(HwlIsQueueEnabled(adapter_, c.queue, 0));
  }
  EXPECT_EQ(HwlDisableReceiveQueue(adapter_, context_->RxQueueCount), HWL_INVALID_PARAMETER);

  ASSERT_EQ(HwlSetCurrentTxQueue(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 3u);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 3, 1));
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, count, 1));
  Lan10gTxQueue* current = nullptr;
  EXPECT_EQ(_HwlLan10gGetCurrentTxQueueRecord(adapter_, &current), HWL_SUCCESS);
  EXPECT_EQ(current, &context_->TxQueues[3]);
  EXPECT_EQ(_HwlLan10gGetCurrentTxQueueRecord(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x4A80) & 0x1, 0x1u);
  EXPECT_EQ(HwlSetTransmitUnit(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x4A80) & 0x1, 0u);
  for (std::uint32_t q = 0; q < count; ++q) EXPECT_FALSE(HwlIsQueueEnabled(adapter_, q, 1)) << q;
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x3000) & 0x1, 0x1u);
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x3000) & 0x1, 0u);

  // With eight packet buffers, a busy transmit buffer state is cleared too;
  // dorran keeps its queue state elsewhere.
  ASSERT_EQ(_HwlLan10gSetTxPacketBufferLayout(adapter_, 1), HWL_SUCCESS);
  Poke(0xCD00, 0x20);
  Poke(0x4900, 0x1);
  EXPECT_EQ(HwlResetQueueState(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x4900), 0u);
  EXPECT_EQ(Peek(0xCD00), 0u);
  Start(kDorran);
  Poke(0x7F40, 0x1);
  EXPECT_EQ(HwlResetQueueState(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x7F40), 0u);
}

// Descriptor types: receive rings are armed again for the new type (the
// advanced read format repeats the buffer address) with the type in split
// control; transmit types are only stored. Methods: transmit 0, 1, 2, 4;
// receive 0, 1, 2.
TEST_F(Lan10gRings, DescriptorTypesAndResourceMethods) {
  Start(kTessal);
  EXPECT_EQ(HwlSetRxDescriptorType(adapter_, 2), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetTxDescriptorType(adapter_, 2), HWL_INVALID_PARAMETER);
  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlGetRxDescriptorType(adapter_), 1u);
  const Lan10gRxQueue rx = RxInfo(0);
  EXPECT_EQ(rx.DescriptorType, 1u);
  EXPECT_EQ(Descriptor(rx.Ring, 9), (std::array<std::uint32_t, 4>{Low(rx.BufferPhysical[9]), High(rx.BufferPhysical[9]),
                                                                   Low(rx.BufferPhysical[9]),
                                                                   High(rx.BufferPhysical[9])}));
  EXPECT_EQ(Peek(kSplitControl0) & 0x06000000, 0x02000000u);
  EXPECT_EQ(RxInfo(7).DescriptorType, 1u) << "every queue takes the type";
  ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlGetTxDescriptorType(adapter_), 1u);
  EXPECT_EQ(TxInfo(context_->TxQueueCount - 1).DescriptorType, 1u);

  EXPECT_EQ(HwlGetSupportedResourceCalculationMethods(adapter_, 1), 7u);
  EXPECT_EQ(HwlGetSupportedResourceCalculationMethods(adapter_, 0), 3u);
  const struct {
    std::uint8_t transmit;
    std::uint32_t method;
    HWL_STATUS answer;
  } kMethods[] = {{1, 0, HWL_SUCCESS}, {1, 1, HWL_SUCCESS}, {1, 2, HWL_SUCCESS}, {1, 4, HWL_SUCCESS},
                  {1, 3, 1},           {0, 2, HWL_SUCCESS}, {0, 4, 1},           {0, 8, 1}};
  for (const auto& c : kMethods) {
    SCOPED_TRACE(::testing::Message() << int{c.transmit} << " " << c.method);
    const std::uint32_t before = c.transmit != 0 ? adapter_->TxResourceMethod : adapter_->RxResourceMethod;
    EXPECT_EQ(HwlSetResourceCalculationMethod(adapter_, c.transmit, c.method), c.answer);
    EXPECT_EQ(c.transmit != 0 ? adapter_->TxResourceMethod : adapter_->RxResourceMethod,
              c.answer == HWL_SUCCESS ? c.method : before);
  }
}

// Three frames sent and done on queue 0 (descriptors 0-2 with pool buffers,
// done bits written back, head and tail at 3): every method finds 31 free
// descriptors and gives the three buffers back to the pool. A head word or
// head register outside the ring is refused with a count of 0.
TEST_F(Lan10gRings, FreeTransmitCountsAgreeAcrossMethods) {
  Start(kOrvik);
  const struct {
    std::uint32_t method;
    const char* name;
  } kMethods[] = {{0, "default"}, {1, "writeback"}, {2, "head/tail"}, {4, "head word"}};
  HwlTransmitBufferPool& pool = adapter_->TransmitBufferPool;
  for (const auto& c : kMethods) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, c.method), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan10gSetupTransmitStructuresPerQueue(adapter_, &context_->TxQueues[0], 0), HWL_SUCCESS);
    Lan10gTxQueue& record = context_->TxQueues[0];
    for (std::uint32_t i = 0; i < 3; ++i) {
      record.BufferIndex[i] = _HwlGetNextTransmitBuffer(adapter_, 0);
      ASSERT_GE(record.BufferIndex[i], 0);
      PutDescriptor(record.Ring, i, {0x1000, 0, 0x0B000000 | 60, 0x1});
    }
    record.NextToUse = 3;
    Poke(record.HeadRegister, 3);
    Poke(record.TailRegister, 3);
    const std::uint32_t three = 3;
    HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(record.HeadWriteback), &three, 4);
    ASSERT_EQ(_HwlCountFreeTransmitBuffers(adapter_), pool.Count - 3);

    std::uint32_t free = 0;
    ASSERT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), HWL_SUCCESS);
    EXPECT_EQ(free, 31u);
    EXPECT_EQ(TxInfo(0).FreeCount, 31u);
    EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), pool.Count);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(record.BufferIndex[i], -1) << i;
    std::uint32_t resources = 0;
    ASSERT_EQ(HwlGetTransmitResourceCountOnQueue(adapter_, 0, &resources), HWL_SUCCESS);
    EXPECT_EQ(resources, 31u);
  }

  const std::uint32_t outside = 32;
  HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(context_->TxQueues[0].HeadWriteback), &outside, 4);
  std::uint32_t free = 99;
  EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), status::kHeadWritebackFailed);
  EXPECT_EQ(free, 0u);
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 2), HWL_SUCCESS);
  Poke(context_->TxQueues[0].HeadRegister, 40);
  free = 99;
  EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), status::kHardwareFailure);
  EXPECT_EQ(free, 0u);
}

// Filled receive descriptors from next to clean, by the done bit of each
// type's write-back, or by head and tail.
TEST_F(Lan10gRings, FilledReceiveCounts) {
  Start(kVelnik);
  Lan10gRxQueue& record = context_->RxQueues[0];
  for (std::uint32_t i = 0; i < 5; ++i) PutDescriptor(record.Ring, i, {0, 0, 0x1, 0x1});
  PutDescriptor(record.Ring, 6, {0, 0, 0x1, 0x1});  // past the first not done
  std::uint32_t filled = 0;
  ASSERT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &filled), HWL_SUCCESS);
  EXPECT_EQ(filled, 5u);
  EXPECT_EQ(RxInfo(0).ReadyCount, 5u);
  PutDescriptor(record.Ring, 2, {0, 0, 0x1, 0});  // done only where the advanced type looks
  ASSERT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &filled), HWL_SUCCESS);
  EXPECT_EQ(filled, 2u);
  record.DescriptorType = 1;
  ASSERT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &filled), HWL_SUCCESS);
  EXPECT_EQ(filled, 5u);

  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 0, 2), HWL_SUCCESS);
  const struct {
    std::uint32_t head, tail;
    HWL_STATUS answer;
    std::uint32_t filled;
  } kCases[] = {{10, 3, HWL_SUCCESS, 6},  {3, 10, HWL_SUCCESS, 56}, {0, 63, HWL_SUCCESS, 0},
                {5, 5, HWL_SUCCESS, 63}, {64, 3, status::kHardwareFailure, 0}, {3, 64, status::kHardwareFailure, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.head << " " << c.tail);
    Poke(record.HeadRegister, c.head);
    Poke(record.TailRegister, c.tail);
    filled = 99;
    EXPECT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &filled), c.answer);
    EXPECT_EQ(filled, c.filled);
  }
}

// Indexes from callers are checked: the free count's queue, the move's
// source. Freed queues keep no count that would reach their freed memory,
// and the receive unit gives no tail to a queue without a ring. A move
// takes the source's ring and buffers to the queue, programs it and makes
// it current.
TEST_F(Lan10gRings, OutsideIndexesAndFreedQueues) {
  Start(kTessal);
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, context_->TxQueueCount, &count), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, 3, context_->RxQueueCount), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, 0, 1), status::kAdapterHandleIsInvalid)
      << "queue 0 has its ring";

  const Lan10gRxQueue source = RxInfo(0);
  ASSERT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, 3, 0), HWL_SUCCESS);
  const Lan10gRxQueue moved = RxInfo(3);
  EXPECT_EQ(moved.Ring, source.Ring);
  EXPECT_EQ(moved.Buffers, source.Buffers);
  EXPECT_EQ(RxInfo(0).Ring, nullptr);
  EXPECT_EQ(RxInfo(0).BufferCount, 0u);
  EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), 3u);
  EXPECT_EQ(Peek(0x10C0), Low(moved.RingPhysical));
  EXPECT_EQ(Peek(0x10D8), 63u);
  EXPECT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter_, 4, 0), status::kResourceAllocationFailed)
      << "queue 0 has nothing left to move";

  ASSERT_EQ(HwlFreeReceiveResourcesPerQueue(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(HwlFreeReceiveResourcesPerQueue(adapter_, context_->RxQueueCount), status::kResourceIsUnavailable);
  const Lan10gRxQueue freed = RxInfo(3);
  EXPECT_EQ(freed.Ring, nullptr);
  EXPECT_EQ(freed.DescriptorCount, 0u);
  EXPECT_EQ(freed.BufferCount, 0u);
  count = 99;
  EXPECT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 3, &count), status::kResourceIsUnavailable);
  EXPECT_EQ(count, 0u);
  nic_->registers.log.clear();
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_TRUE(WritesTo({0x10D8, 0x10E8}).empty()) << "no tail or enable for a queue without a ring";
  EXPECT_EQ(Peek(0x3000) & 0x1, 0x1u);
  EXPECT_EQ(HwlGetRxDescriptorCount(adapter_, &count), status::kResourceIsUnavailable);

  ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  const Lan10gTxQueue tx = TxInfo(0);
  EXPECT_EQ(tx.Ring, nullptr);
  EXPECT_EQ(tx.DescriptorCount, 0u);
  EXPECT_EQ(tx.BufferIndex, nullptr);
  EXPECT_EQ(adapter_->TransmitBufferPool.Count, 0u);
  count = 99;
  EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &count), status::kResourceIsUnavailable);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(HwlGetTxDescriptorCount(adapter_, &count), status::kResourceIsUnavailable);

  // A queue whose ring cannot be had is selected but never enabled: the
  // device would fetch descriptors from wherever its base registers point.
  machine_.dma.fail_all = true;
  EXPECT_NE(HwlSetCurrentTxQueue(adapter_, 3), HWL_SUCCESS);
  machine_.dma.fail_all = false;
  EXPECT_EQ(TxInfo(3).Ring, nullptr);
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 3, 1));
}

}  // namespace
}  // namespace lan10g_test
