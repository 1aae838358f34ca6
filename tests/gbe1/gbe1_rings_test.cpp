// The gigabit module's transmit and receive queues: rings and buffers, the
// ring registers by MAC generation, receive control, queue selection,
// descriptor types and the queue getters.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_lifecycle.h"
#include "adapters/module0/gbe1_txrx.h"
#include "adapters/module0/gbe1_txrx_queues.h"
#include "hwl_txpool.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kSrrctl0 = 0x280C;
constexpr std::uint32_t kRxdctl0 = 0x2828;

using Gbe1Rings = Gbe1Test;

std::uint16_t DeviceOf(std::uint32_t code) { return code == 1 ? kKelbin : DeviceIdOfCode(code); }

struct Write {
  std::uint32_t offset;
  std::uint32_t value;
  bool operator==(const Write&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Write& w) {
  return out << std::hex << "{0x" << w.offset << ", 0x" << w.value << "}";
}

// The writes of the log to the offsets given, in order.
std::vector<Write> WritesTo(const sim::Lan1g& nic, const std::set<std::uint32_t>& offsets) {
  std::vector<Write> writes;
  for (const sim::RegisterAccess& access : nic.registers.log) {
    if (access.write && offsets.contains(access.offset)) {
      writes.push_back({access.offset, static_cast<std::uint32_t>(access.value)});
    }
  }
  return writes;
}

bool WroteTo(const sim::Lan1g& nic, std::uint32_t offset) { return !WritesTo(nic, {offset}).empty(); }

Gbe1TxQueue TxInfo(HwlAdapter* adapter, std::uint32_t queue) {
  Gbe1TxQueue info{};
  EXPECT_EQ(HwlGbe1GetTxQueueInfoOnQueue(adapter, queue, &info), HWL_SUCCESS);
  return info;
}
Gbe1RxQueue RxInfo(HwlAdapter* adapter, std::uint32_t queue) {
  Gbe1RxQueue info{};
  EXPECT_EQ(HwlGbe1GetRxQueueInfoOnQueue(adapter, queue, &info), HWL_SUCCESS);
  return info;
}

std::array<std::uint32_t, 4> Descriptor(const void* ring, std::uint32_t slot) {
  std::array<std::uint32_t, 4> words{};
  HwlCopyFromMappedMemory(words.data(), reinterpret_cast<HWL_DEVICE_ADDRESS>(ring) + 16 * slot, 16);
  return words;
}

// Five descriptors asked for make a ring of eight, 128 bytes long, whose
// slots hold no pool buffer once it is set up.
TEST_F(Gbe1Rings, TransmitRequestRoundsUpToEight) {
  Fit(DeviceIdOfCode(20));
  Open();
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 5, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter_->TransmitBufferPool.Count, 5u);
  nic_->registers.log.clear();
  _HwlGbe1SetupTransmitStructuresPerQueue(adapter_, &context_->tx_queues[0], 0);

  const Gbe1TxQueue info = TxInfo(adapter_, 0);
  EXPECT_EQ(info.descriptor_count, 8u);
  EXPECT_EQ(info.free_descriptors, 8u);
  ASSERT_NE(info.buffer_index, nullptr);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(info.buffer_index[i], -1) << i;
  EXPECT_EQ(info.ring_physical % 4096, 0u);
  EXPECT_EQ(info.head_register, 0x3810u);
  EXPECT_EQ(info.tail_register, 0x3818u);
  const std::vector<Write> expected = {
      {0x3800, static_cast<std::uint32_t>(info.ring_physical)},
      {0x3804, static_cast<std::uint32_t>(info.ring_physical >> 32)},
      {0x3808, 128},
      {0x3810, 0},
      {0x3818, 0},
  };
  EXPECT_EQ(WritesTo(*nic_, {0x3800, 0x3804, 0x3808, 0x3810, 0x3818}), expected);
  // The second queue got the same count.
  EXPECT_EQ(TxInfo(adapter_, 1).descriptor_count, 8u);
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGbe1GetTxDescriptorCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 8u);
}

// Queue 3 asked for the default gets 16 descriptors and 16 zeroed buffers of
// 16 KB; queue 0's default is 64.
TEST_F(Gbe1Rings, ReceiveDefaultsByQueue) {
  Fit(DeviceIdOfCode(60));
  Open();
  ASSERT_EQ(HwlGbe1AllocateReceiveResources(adapter_, 0, 0, 3), HWL_SUCCESS);
  const Gbe1RxQueue info = RxInfo(adapter_, 3);
  EXPECT_EQ(info.descriptor_count, 16u);
  EXPECT_EQ(info.buffer_count, 16u);
  for (std::uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(info.buffer_physical[i] % 256, 0u);
    EXPECT_TRUE(machine_.dma.PhysicalOf(info.buffer[i], 0x4000).has_value()) << i;
    std::vector<std::uint8_t> bytes(0x4000, 0xFF);
    HwlCopyFromMappedMemory(bytes.data(), reinterpret_cast<HWL_DEVICE_ADDRESS>(info.buffer[i]), 0x4000);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) << i;
  }
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, -1, 0), HWL_SUCCESS);
  EXPECT_EQ(RxInfo(adapter_, 0).descriptor_count, 64u);
  EXPECT_EQ(RxInfo(adapter_, 1).ring, nullptr);
  ASSERT_EQ(HwlGbe1FreeReceiveResourcesPerQueue(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(RxInfo(adapter_, 3).ring, nullptr);
  EXPECT_EQ(RxInfo(adapter_, 3).buffer, nullptr);
  EXPECT_EQ(HwlGbe1FreeReceiveResourcesPerQueue(adapter_, 4), 1u);
}

// A request whose ring size in bytes would wrap is refused before anything
// is taken.
TEST_F(Gbe1Rings, HugeRequestsAreRefusedBeforeAnyAllocation) {
  Fit(DeviceIdOfCode(60));
  Open();
  const std::size_t heap = machine_.allocations.live.size();
  const std::size_t dma = machine_.dma.live();
  for (const std::int32_t request : {0x10000000, 0x7FFFFFFF, -2, -8}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(HwlAllocateTransmitResources(adapter_, request, 0), status::kResourceAllocationFailed);
    EXPECT_EQ(HwlAllocateReceiveResources(adapter_, request, 0), status::kResourceAllocationFailed);
    EXPECT_EQ(HwlGbe1AllocateTransmitResources(adapter_, request, 0, &context_->tx_queues[1]),
              status::kResourceAllocationFailed);
    EXPECT_EQ(HwlGbe1AllocateReceiveResources(adapter_, request, 0, 2), status::kResourceAllocationFailed);
    EXPECT_EQ(machine_.allocations.live.size(), heap);
    EXPECT_EQ(machine_.dma.live(), dma);
    EXPECT_EQ(adapter_->TransmitBufferPool.Records, nullptr);
  }
}

// Whichever DMA or heap request of an allocation fails, the queue gives
// back all it had taken and reports 0xC86A2013.
TEST_F(Gbe1Rings, FailedAllocationsFreeTheQueue) {
  Fit(DeviceIdOfCode(64));
  Open();
  const std::size_t heap = machine_.allocations.live.size();
  const std::size_t dma = machine_.dma.live();
  // Receive: ring, shadow, two arrays, eight buffers.
  for (int nth = 1; nth <= 9; ++nth) {
    SCOPED_TRACE(nth);
    machine_.dma.fail_nth = nth;
    EXPECT_EQ(HwlGbe1AllocateReceiveResources(adapter_, 8, 0, 1), status::kResourceAllocationFailed);
    machine_.dma.fail_nth = 0;
    machine_.allocations.fail_nth = nth <= 3 ? nth : 0;
    if (nth <= 3) {
      EXPECT_EQ(HwlGbe1AllocateReceiveResources(adapter_, 8, 0, 1), status::kResourceAllocationFailed);
    }
    machine_.allocations.fail_nth = 0;
    const Gbe1RxQueue info = RxInfo(adapter_, 1);
    EXPECT_EQ(info.ring, nullptr);
    EXPECT_EQ(info.buffer, nullptr);
    EXPECT_EQ(info.descriptor_shadow, nullptr);
    EXPECT_EQ(machine_.allocations.live.size(), heap);
    EXPECT_EQ(machine_.dma.live(), dma);
  }
  // Transmit: ring, index array (heap), head write-back word.
  for (int nth = 1; nth <= 2; ++nth) {
    SCOPED_TRACE(nth);
    machine_.dma.fail_nth = nth;
    EXPECT_EQ(HwlGbe1AllocateTransmitResources(adapter_, 8, 0, &context_->tx_queues[0]),
              status::kResourceAllocationFailed);
    machine_.dma.fail_nth = 0;
    const Gbe1TxQueue info = TxInfo(adapter_, 0);
    EXPECT_EQ(info.ring, nullptr);
    EXPECT_EQ(info.head_writeback, nullptr);
    EXPECT_EQ(info.buffer_index, nullptr);
    EXPECT_EQ(machine_.allocations.live.size(), heap);
    EXPECT_EQ(machine_.dma.live(), dma);
  }
  machine_.allocations.fail_nth = 1;
  EXPECT_EQ(HwlGbe1AllocateTransmitResources(adapter_, 8, 0, &context_->tx_queues[0]),
            status::kResourceAllocationFailed);
  EXPECT_EQ(machine_.dma.live(), dma);
  // Success: generation 4 adds the head write-back word.
  ASSERT_EQ(HwlGbe1AllocateTransmitResources(adapter_, 8, 0, &context_->tx_queues[0]), HWL_SUCCESS);
  EXPECT_NE(TxInfo(adapter_, 0).head_writeback, nullptr);
  EXPECT_EQ(TxInfo(adapter_, 0).head_writeback_physical % 16, 0u);
  EXPECT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  EXPECT_EQ(machine_.dma.live(), dma);
}

// The receive ring's registers by generation, for queue 0 of 64
// descriptors: what is written to the ring block, in order.
TEST_F(Gbe1Rings, ReceiveRingRegistersByGeneration) {
  struct Case {
    std::uint32_t code;
    bool virtual_function;
    std::vector<std::uint32_t> order;  // offsets written, in order
  };
  const Case cases[] = {
      {8, false, {0x2800, 0x2804, 0x2808, 0x2810, 0x2818}},
      {20, false, {0x2800, 0x2804, 0x2808, 0x2810, 0x2818}},
      {60, false, {kRxdctl0, kSrrctl0, 0x2800, 0x2804, 0x2808, 0x2810, 0x2818}},
      {64, false, {0x2800, 0x2804, 0x2808, kRxdctl0, kSrrctl0, 0x2810, 0x2818}},
      // A virtual function never writes the tail, but on generation 4.
      {8, true, {0x2800, 0x2804, 0x2808, 0x2810}},
      // (Its receive control is the virtual function's queue set-up.)
      {20, true, {kSrrctl0, 0x2800, 0x2804, 0x2808, 0x2810}},
      {60, true, {kSrrctl0, 0x2800, 0x2804, 0x2808, 0x2810}},
      {64, true, {0x2800, 0x2804, 0x2808, kRxdctl0, kSrrctl0, 0x2810, 0x2818}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << (c.virtual_function ? " as a virtual function" : ""));
    Fit(DeviceOf(c.code));
    Open();
    ASSERT_EQ(HwlGbe1AllocateReceiveResources(adapter_, 64, 0, 0), HWL_SUCCESS);
    adapter_->VirtualFunction = c.virtual_function ? 1 : 0;
    nic_->registers.log.clear();
    _HwlGbe1SetupReceiveStructuresPerQueue(adapter_, &context_->rx_queues[0], 0);
    adapter_->VirtualFunction = 0;

    const Gbe1RxQueue info = RxInfo(adapter_, 0);
    const std::vector<Write> writes =
        WritesTo(*nic_, {0x2800, 0x2804, 0x2808, kSrrctl0, 0x2810, 0x2818, kRxdctl0});
    std::vector<std::uint32_t> order;
    for (const Write& w : writes) order.push_back(w.offset);
    EXPECT_EQ(order, c.order);
    for (const Write& w : writes) {
      if (w.offset == 0x2800) {
        EXPECT_EQ(w.value, static_cast<std::uint32_t>(info.ring_physical));
      }
      if (w.offset == 0x2804) {
        EXPECT_EQ(w.value, static_cast<std::uint32_t>(info.ring_physical >> 32));
      }
      if (w.offset == 0x2808) {
        EXPECT_EQ(w.value, 1024u);
      }
      if (w.offset == 0x2810) {
        EXPECT_EQ(w.value, 0u);
      }
      if (w.offset == 0x2818) {
        EXPECT_EQ(w.value, 63u);
      }
      if (w.offset == kRxdctl0) {
        EXPECT_NE(w.value & 0x02000000, 0u);
      }
    }
    EXPECT_EQ(info.head_register, 0x2810u);
    EXPECT_EQ(info.tail_register, 0x2818u);
    EXPECT_EQ(info.next_descriptor, 0u);
    // Every slot holds its buffer's address, read format.
    for (const std::uint32_t slot : {0u, 63u}) {
      const std::array<std::uint32_t, 4> d = Descriptor(info.ring, slot);
      EXPECT_EQ(d[0], static_cast<std::uint32_t>(info.buffer_physical[slot]));
      EXPECT_EQ(d[1], static_cast<std::uint32_t>(info.buffer_physical[slot] >> 32));
      EXPECT_EQ(d[2], 0u);
      EXPECT_EQ(d[3], 0u);
    }
  }
}

// Kelbin's rings sit at its own offsets, and its second receive ring is
// cleared.
TEST_F(Gbe1Rings, KelbinRingsAtItsOwnOffsets) {
  Fit(kKelbin);
  Open();
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 0, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 0, 0), HWL_SUCCESS);
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlGbe1SetupTransmitAndReceiveStructures(adapter_), HWL_SUCCESS);
  const std::vector<Write> second = {{0x138, 0}, {0x13C, 0}, {0x140, 0}, {0x148, 0}, {0x150, 0}};
  EXPECT_EQ(WritesTo(*nic_, {0x138, 0x13C, 0x140, 0x148, 0x150}), second);
  const std::vector<Write> rings = {{0x128, 63}, {0x428, 32 * 16}, {0x430, 0}, {0x438, 0}};
  EXPECT_EQ(WritesTo(*nic_, {0x128, 0x428, 0x430, 0x438}), rings);
  EXPECT_EQ(TxInfo(adapter_, 0).head_register, 0x430u);
  EXPECT_EQ(TxInfo(adapter_, 0).tail_register, 0x438u);
}

// Receive control by generation at 16 KB buffers.
TEST_F(Gbe1Rings, ReceiveControlByGeneration) {
  struct Case {
    std::uint32_t code;
    std::uint32_t rctl_before;
    std::uint32_t rctl_after;
    std::uint32_t srrctl_before;
    std::uint32_t srrctl_after;  // 0: not written
  };
  const Case cases[] = {
      {8, 0x00030C00, 0x06010C20, 0, 0},
      {20, 0x00030C00, 0x06010020, 0, 0},
      // Generation 3 keeps RCTL's size bits as read.
      {60, 0x00030000, 0x04030020, 0x00000000, 0x82000010},
      // The kilobytes replace what SRRCTL held; the header size and type
      // bits are rebuilt.
      {64, 0x00000000, 0x04000020, 0x06003F02, 0x82000010},
      {62, 0x00000000, 0x04000020, 0x00000000, 0x82000010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fit(DeviceOf(c.code));
    Open();
    ASSERT_EQ(HwlGbe1AllocateReceiveResources(adapter_, 8, 0, 0), HWL_SUCCESS);
    if (Gbe1Generation(c.code) >= 2) {
      ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
    }
    nic_->registers.Set(kReceiveControl, c.rctl_before);
    nic_->registers.Set(kSrrctl0, c.srrctl_before);
    nic_->registers.log.clear();
    EXPECT_EQ(_HwlGbe1SetupReceiveDefaults(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Register(kReceiveControl) & ~0x2U, c.rctl_after);
    if (c.srrctl_after != 0) {
      EXPECT_EQ(Register(kSrrctl0), c.srrctl_after);
    } else {
      EXPECT_FALSE(WroteTo(*nic_, kSrrctl0));
    }
    EXPECT_EQ(WroteTo(*nic_, 0x5AD0), c.code >= 62);
    if (c.code == 20) {
      EXPECT_NE(Register(0x5008) & 0x8000, 0u);
    }
    if (c.code >= 62) {
      EXPECT_EQ(Register(0x5AD0) & 0x59010000, 0x59010000u);
    }
  }
}

// The transmit defaults by code and media.
TEST_F(Gbe1Rings, TransmitDefaults) {
  struct Case {
    std::uint16_t device;
    std::uint32_t control_bits;
    std::uint32_t timing;
  };
  const Case cases[] = {
      {kKelbin, 0x3F0F8, 0x00A0080A},
      {0x1031, 0x3F0F8, 0x00602009},  // a fiber part
      {DeviceIdOfCode(20), 0x3F0F8, 0x00602008},
      {DeviceIdOfCode(50), 0x1003F0F8, 0x00602008},
      {DeviceIdOfCode(64), 0x3F0F8, 0x00602008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Fit(c.device);
    Open();
    nic_->registers.Set(0x400, 0);
    EXPECT_EQ(_HwlGbe1SetupTransmitDefaults(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Register(0x400), c.control_bits);
    EXPECT_EQ(Register(0x410), c.timing);
  }
}

// With method 4 on generations 3 and 4 the head write-back word is given to
// the device and zeroed.
TEST_F(Gbe1Rings, HeadWritebackProgrammedForMethodFour) {
  Fit(DeviceIdOfCode(64));
  Open();
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 4), HWL_SUCCESS);
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 0, 0), HWL_SUCCESS);
  const Gbe1TxQueue info = TxInfo(adapter_, 0);
  const std::uint32_t stale = 0xDEADBEEF;
  HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(info.head_writeback), &stale, 4);
  nic_->registers.log.clear();
  _HwlGbe1SetupTransmitStructuresPerQueue(adapter_, &context_->tx_queues[0], 0);
  const std::vector<Write> expected = {
      {0x3838, static_cast<std::uint32_t>(info.head_writeback_physical) | 1},
      {0x383C, static_cast<std::uint32_t>(info.head_writeback_physical >> 32)},
  };
  EXPECT_EQ(WritesTo(*nic_, {0x3838, 0x383C}), expected);
  std::uint32_t word = 1;
  HwlCopyFromMappedMemory(&word, reinterpret_cast<HWL_DEVICE_ADDRESS>(info.head_writeback), 4);
  EXPECT_EQ(word, 0u);
  // Another method leaves the write-back off.
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 2), HWL_SUCCESS);
  nic_->registers.log.clear();
  _HwlGbe1SetupTransmitStructuresPerQueue(adapter_, &context_->tx_queues[0], 0);
  EXPECT_TRUE(WritesTo(*nic_, {0x3838, 0x383C}).empty());
}

// Selecting a queue: beyond the count answers 1 and keeps the current one;
// a queue without a ring is allocated, set up and enabled on demand.
TEST_F(Gbe1Rings, QueueSelection) {
  Fit(DeviceIdOfCode(8));
  Open();
  EXPECT_EQ(HwlGbe1SetCurrentTxQueue(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGbe1SetCurrentTxQueue(adapter_, 1), 1u);
  EXPECT_EQ(HwlGbe1SetCurrentRxQueue(adapter_, 1), 1u);
  EXPECT_EQ(HwlGbe1GetCurrentTxQueue(adapter_), 0u);
  EXPECT_EQ(machine_.dma.live(), 0u);  // one queue: nothing allocated on demand

  struct Case {
    std::uint32_t code;
    std::uint32_t queue;
    std::uint32_t enable_register;
    std::uint32_t before;
    std::uint32_t after;
  };
  const Case cases[] = {
      {60, 2, 0x3A28, 0, 0x02000000},
      {64, 1, 0x3928, 0, 0x02000000},
      {52, 1, 0x3940, 0, 0x400},
      // One queue: selecting it enables it, with code 51's bit pattern.
      {51, 0, 0x3840, 0x403, 0x401},
      {51, 0, 0x3840, 0x2, 0x401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fit(DeviceIdOfCode(c.code));
    Open();
    const bool several = HwlGetTxQueueCount(adapter_) > 1;
    nic_->registers.Set(c.enable_register, c.before);
    ASSERT_EQ(HwlSetCurrentTxQueue(adapter_, c.queue), HWL_SUCCESS);
    EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), c.queue);
    EXPECT_EQ(Register(c.enable_register), c.after);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter_, c.queue, 1));
    if (!several) {
      EXPECT_EQ(machine_.dma.live(), 0u);
      continue;
    }
    // Every queue got its default ring; the selected one is programmed.
    EXPECT_EQ(TxInfo(adapter_, 0).descriptor_count, 32u);
    const Gbe1TxQueue info = TxInfo(adapter_, c.queue);
    EXPECT_EQ(info.descriptor_count, 8u);
    EXPECT_EQ(info.free_descriptors, 8u);
    EXPECT_EQ(adapter_->TransmitBufferPool.Count, 64u);
  }
  // Receive: a second queue is allocated with 16 descriptors and programmed.
  Fit(DeviceIdOfCode(60));
  Open();
  ASSERT_EQ(HwlSetCurrentRxQueue(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), 3u);
  EXPECT_EQ(RxInfo(adapter_, 3).descriptor_count, 16u);
  EXPECT_EQ(Register(0x2B18), 15u);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 3, 0));
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetRxDescriptorCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 16u);
}

TEST_F(Gbe1Rings, QueueEnablesAndDisabling) {
  Fit(DeviceIdOfCode(60));
  Open();
  nic_->registers.Set(0x2928, 0x02000000);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 1, 0));
  EXPECT_EQ(HwlDisableReceiveQueue(adapter_, 1), HWL_SUCCESS);
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 1, 0));
  EXPECT_EQ(HwlDisableReceiveQueue(adapter_, 4), 1u);
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 4, 1));  // not a queue of this adapter

  Fit(DeviceIdOfCode(52));
  Open();
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 0, 0));
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 1, 0));
  nic_->registers.Set(0x5818, 0x2);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 1, 0));
  nic_->registers.Set(0x3940, 0x400);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 1, 1));
  EXPECT_EQ(HwlDisableReceiveQueue(adapter_, 0), 1u);

  Fit(DeviceIdOfCode(20));
  Open();
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 0, 1));
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 1, 1));
}

// Descriptor types: refused on the oldest generation, 1 for a type above 1;
// on generation 2 register 0x5008 bit 15 follows the receive type.
TEST_F(Gbe1Rings, DescriptorTypes) {
  Fit(kKelbin);
  Open();
  for (const std::uint32_t type : {0u, 1u}) {
    EXPECT_EQ(HwlSetRxDescriptorType(adapter_, type), status::kTheAdapterDoesNotSupportThisFeature);
    EXPECT_EQ(HwlSetTxDescriptorType(adapter_, type), status::kTheAdapterDoesNotSupportThisFeature);
  }
  EXPECT_EQ(HwlGetRxDescriptorType(adapter_), 0u);

  Fit(DeviceIdOfCode(20));
  Open();
  EXPECT_EQ(HwlSetRxDescriptorType(adapter_, 2), 1u);
  EXPECT_EQ(HwlSetTxDescriptorType(adapter_, 2), 1u);
  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlGetRxDescriptorType(adapter_), 1u);
  EXPECT_NE(Register(0x5008) & 0x8000, 0u);
  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(0x5008) & 0x8000, 0u);
  HwlSetDebugMask(GBE1_TRACE_START);
  TakeTrace();
  ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlGetTxDescriptorType(adapter_), 1u);
  EXPECT_EQ(TxInfo(adapter_, 1).descriptor_type, 1u);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& line) {
                            return line.find("Setting TX descriptor type 1\n") != std::string::npos;
                          }),
            2);

  // Generations 3 and 4 with type 1 put the buffer address in the header
  // half of the read format too.
  Fit(DeviceIdOfCode(64));
  Open();
  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlGbe1AllocateReceiveResources(adapter_, 8, 0, 0), HWL_SUCCESS);
  _HwlGbe1SetupReceiveStructuresPerQueue(adapter_, &context_->rx_queues[0], 0);
  const Gbe1RxQueue info = RxInfo(adapter_, 0);
  const std::array<std::uint32_t, 4> d = Descriptor(info.ring, 7);
  EXPECT_EQ(d[2], static_cast<std::uint32_t>(info.buffer_physical[7]));
  EXPECT_EQ(d[3], static_cast<std::uint32_t>(info.buffer_physical[7] >> 32));
}

TEST_F(Gbe1Rings, ResourceCalculationMethods) {
  struct Case {
    std::uint32_t code;
    std::uint8_t transmit;
    std::uint32_t method;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {20, 1, 0, 0}, {20, 0, 1, 0}, {20, 1, 2, 0}, {20, 1, 4, 1}, {20, 1, 3, 1},
      {60, 1, 4, 0}, {60, 0, 4, 1}, {64, 1, 4, 0}, {64, 0, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << int{c.transmit} << " " << c.method);
    Fit(DeviceIdOfCode(c.code));
    Open();
    adapter_->TxResourceMethod = 7;
    adapter_->RxResourceMethod = 7;
    EXPECT_EQ(HwlSetResourceCalculationMethod(adapter_, c.transmit, c.method), c.status);
    const std::uint32_t stored = c.transmit != 0 ? adapter_->TxResourceMethod : adapter_->RxResourceMethod;
    EXPECT_EQ(stored, c.status == 0 ? c.method : 7u);
    EXPECT_EQ(HwlGetSupportedResourceCalculationMethods(adapter_, c.transmit),
              c.transmit != 0 && c.code >= 60 ? 7u : 3u);
  }
}

// The getters: records copied whole, current buffers, counts without
// queue arrays, and the two operations outside the table.
TEST_F(Gbe1Rings, Getters) {
  Fit(DeviceIdOfCode(60));
  Open();
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 0, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 0, 0), HWL_SUCCESS);
  ASSERT_EQ(_HwlGbe1SetupTransmitAndReceiveStructures(adapter_), HWL_SUCCESS);

  Gbe1TxQueue tx{};
  EXPECT_EQ(HwlGetTxQueueInfo(adapter_, &tx), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&tx, &context_->tx_queues[0], sizeof(tx)), 0);
  EXPECT_EQ(HwlGbe1GetTxQueueInfo(adapter_, nullptr), 1u);
  EXPECT_EQ(HwlGbe1GetTxQueueInfoOnQueue(adapter_, 4, &tx), 1u);
  EXPECT_EQ(HwlGbe1GetRxQueueInfoOnQueue(adapter_, 4, &tx), 1u);
  EXPECT_EQ(HwlGbe1GetRxQueueInfo(nullptr, &tx), status::kAdapterHandleIsInvalid);

  // Transmit: the pool buffer of the next slot, none while the slot is empty.
  EXPECT_EQ(HwlGetTxQueueCurrentBuffer(adapter_, -1), 0u);
  context_->tx_queues[0].buffer_index[0] = 5;
  EXPECT_EQ(HwlGetTxQueueCurrentBuffer(adapter_, -1), adapter_->TransmitBufferPool.Records[5].VirtualAddress);
  EXPECT_EQ(HwlGbe1GetTxQueueCurrentBuffer(adapter_, 0), adapter_->TransmitBufferPool.Records[5].VirtualAddress);
  EXPECT_EQ(HwlGbe1GetTxQueueCurrentBuffer(adapter_, 4), 0u);
  context_->tx_queues[0].buffer_index[0] = 64;  // beyond the pool
  EXPECT_EQ(HwlGbe1GetTxQueueCurrentBuffer(adapter_, -1), 0u);
  // Receive: the buffer at the next index.
  context_->rx_queues[0].next_descriptor = 9;
  EXPECT_EQ(HwlGbe1GetRxQueueCurrentBuffer(adapter_, 0),
            reinterpret_cast<HWL_DEVICE_ADDRESS>(context_->rx_queues[0].buffer[9]));
  EXPECT_EQ(HwlGbe1GetRxQueueCurrentBuffer(adapter_, 1), 0u);
  EXPECT_EQ(HwlGbe1GetRxQueueCurrentBuffer(adapter_, 4), 0u);

  Gbe1TxQueue* record = nullptr;
  EXPECT_EQ(_HwlGbe1GetCurrentTxQueueRecord(adapter_, nullptr), 1u);
  EXPECT_EQ(_HwlGbe1GetCurrentTxQueueRecord(nullptr, &record), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1GetCurrentTxQueueRecord(adapter_, &record), HWL_SUCCESS);
  EXPECT_EQ(record, &context_->tx_queues[0]);
  EXPECT_EQ(_HwlGbe1GetCurrentTxFreeCount(adapter_, nullptr), 1u);
  EXPECT_EQ(HwlGbe1GetTxQueueCount(adapter_), 4u);
  EXPECT_EQ(HwlGbe1GetRxQueueCount(adapter_), 4u);

  // Without queue arrays the counts are unavailable.
  Gbe1TxQueue* const queues = context_->tx_queues;
  context_->tx_queues = nullptr;
  std::uint32_t count = 7;
  EXPECT_EQ(HwlGbe1GetTxDescriptorCount(adapter_, &count), status::kResourceIsUnavailable);
  EXPECT_EQ(count, 0u);
  context_->tx_queues = queues;
}

// A hardware reset frees every pool buffer and empties every slot.
TEST_F(Gbe1Rings, HardwareResetEmptiesTheSlots) {
  Fit(DeviceIdOfCode(20));
  Open();
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 0, 0), HWL_SUCCESS);
  for (const std::uint32_t queue : {0u, 1u}) {
    const std::int32_t index = _HwlGetNextTransmitBuffer(adapter_, queue);
    ASSERT_GE(index, 0);
    context_->tx_queues[queue].buffer_index[3] = index;
  }
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), 62u);
  EXPECT_EQ(_HwlGbe1PerformHardwareReset(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), 64u);
  EXPECT_EQ(context_->tx_queues[0].buffer_index[3], -1);
  EXPECT_EQ(context_->tx_queues[1].buffer_index[3], -1);
}

// Start with bit 31 allocates the default rings, programs them and writes
// the transmit and receive defaults; release gives everything back.
TEST_F(Gbe1Rings, StartProgramsTheRingsAndReleaseFreesThem) {
  for (const std::uint32_t code : {1u, 20u, 60u, 64u}) {
    SCOPED_TRACE(code);
    Fit(DeviceOf(code));
    Open(kOpenWithTxRx);
    HwlSetDebugMask(GBE1_TRACE_START);
    TakeTrace();
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
      return line.find("Setting up tx/rx defaults by writing to several tx and rx registers\n") != std::string::npos;
    }));
    EXPECT_EQ(adapter_->TransmitBufferPool.Count, 64u);
    EXPECT_EQ(TxInfo(adapter_, 0).descriptor_count, 32u);
    const Gbe1RxQueue rx = RxInfo(adapter_, 0);
    EXPECT_EQ(rx.descriptor_count, 64u);
    EXPECT_EQ(Register(code == 1 ? 0x118 : 0x2808), 1024u);
    EXPECT_EQ(Register(code == 1 ? 0x128 : 0x2818), 63u);
    EXPECT_EQ(Register(code == 1 ? 0x428 : 0x3808), 512u);
    EXPECT_EQ(Register(0x400) & 0x3F0F8, 0x3F0F8u);
    EXPECT_EQ(Register(kReceiveControl) & 0x04000020, 0x04000020u);
    EXPECT_EQ(adapter_->Stopped, 0);
    Close();
    ExpectNothingHeld();
    EXPECT_EQ(machine_.dma.live(), 0u);
  }
}

// A failed allocation at start is returned and leaves the adapter stopped;
// what was taken goes at release.
TEST_F(Gbe1Rings, StartFailuresLeaveTheAdapterStopped) {
  struct Case {
    int dma_nth;
    const char* trace;
  };
  // The pool's 64 buffers come first, then the transmit ring, then receive.
  const Case cases[] = {
      {1, "HwlGbe1StartAdapter failed to allocate TX resources\n"},
      {65, "HwlGbe1StartAdapter failed to allocate TX resources\n"},
      {66, "HwlGbe1StartAdapter failed to allocate RX resources\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dma_nth);
    Fit(DeviceIdOfCode(8));
    Open(kOpenWithTxRx);
    HwlSetDebugMask(GBE1_TRACE_START);
    TakeTrace();
    machine_.dma.fail_nth = c.dma_nth;
    EXPECT_EQ(HwlStartAdapter(adapter_), status::kResourceAllocationFailed);
    machine_.dma.fail_nth = 0;
    EXPECT_EQ(adapter_->Stopped, 1);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                            [&](const std::string& line) { return line.find(c.trace) != std::string::npos; }));
    Close();
    EXPECT_EQ(machine_.dma.live(), 0u);
  }
}

// Reset selects queue 0 again through the queue operations.
TEST_F(Gbe1Rings, ResetSelectsQueueZero) {
  Fit(DeviceIdOfCode(60));
  Open(kOpenWithTxRx);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetCurrentTxQueue(adapter_, 2), HWL_SUCCESS);
  ASSERT_EQ(HwlSetCurrentRxQueue(adapter_, 1), HWL_SUCCESS);
  nic_->registers.log.clear();
  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 0u);
  EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), 0u);
  // Queue 0 was enabled on selection (the hardware reset of the start
  // clears it again).
  const std::vector<Write> enables = WritesTo(*nic_, {0x3828});
  ASSERT_FALSE(enables.empty());
  EXPECT_NE(enables.front().value & 0x02000000, 0u);
}

}  // namespace
}  // namespace gbe1_test
