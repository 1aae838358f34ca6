// The 10-gigabit module's loaded rings and blast mode: a ring filled ahead
// with the packets in turn and handed over in one tail write, blast rings
// split over the transmit queues and filled from packed pool buffers,
// restarted from the head the device wrote back; and the device's tail and
// head, the caller's sizes and the ends of the blast set-up never reaching
// memory outside a ring or buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_txrx.h"
#include "adapters/module3/lan10g_txrx_loaded.h"
#include "hwl_txpool.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/ring_words.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kTail0 = 0x6018;
constexpr std::uint32_t kBase0 = 0x6000;
constexpr std::uint32_t kWholeRing = 0xFFFFFFFF;
constexpr std::uint32_t kLegacy = 0x0B000000, kAdvanced = 0x2B300000;

std::uint32_t Word(const void* pointer) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)); }

std::vector<std::uint8_t> Bytes(HWL_DEVICE_ADDRESS address, std::uint32_t length) {
  std::vector<std::uint8_t> bytes(length);
  HwlCopyFromMappedMemory(bytes.data(), address, length);
  return bytes;
}

// `count` packets of `size` bytes, each its own pattern.
std::vector<std::uint8_t> Packets(std::uint32_t count, std::uint32_t size) {
  std::vector<std::uint8_t> bytes(std::size_t{count} * size);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / size * 41 + i * 7);
  return bytes;
}
std::vector<std::uint8_t> Packet(const std::vector<std::uint8_t>& packets, std::uint32_t index, std::uint32_t size) {
  const auto first = packets.begin() + static_cast<std::ptrdiff_t>(std::size_t{index} * size);
  return {first, first + size};
}

class Lan10gLoadedFrames : public Lan10gControllerTest {
 protected:
  // An owned controller with `queues` transmit queues (fewer than it has:
  // small rings and pools), started, its units on and an echo at the far
  // end of its wire.
  void Start(std::uint16_t device_id, std::uint32_t queues = 4) {
    Fit(device_id, [](sim::Lan10g& nic) { nic.wire.peer.end = sim::WireEnd::kEcho; });
    Open(kOwned);
    context_->TxQueueCount = queues;
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  }
  Lan10gTxQueue& Tx(std::uint32_t queue) { return context_->TxQueues[queue]; }
  HwlTransmitBufferPool& Pool() { return adapter_->TransmitBufferPool; }
  const Lan10gBlastRecord* Blast() { return static_cast<const Lan10gBlastRecord*>(Pool().BlastBlock); }
  std::uint32_t Refs(std::int32_t index) { return Pool().Records[index].ReferenceCount; }
  std::uint32_t FreeBuffers() {
    std::uint32_t free = 0;
    for (std::uint32_t i = 0; i < Pool().Count; ++i) free += Pool().Records[i].ReferenceCount == 0 ? 1 : 0;
    return free;
  }
  std::vector<std::uint32_t> RegisterWrites() const {
    std::vector<std::uint32_t> offsets;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write) offsets.push_back(access.offset);
    }
    return offsets;
  }
  std::vector<DescriptorWords> Ring(std::uint32_t queue) {
    std::vector<DescriptorWords> ring;
    for (std::uint32_t i = 0; i < Tx(queue).DescriptorCount; ++i) ring.push_back(Descriptor(Tx(queue).Ring, i));
    return ring;
  }
  // The frames the wire carried, in order, and that all of them came back.
  std::vector<std::vector<std::uint8_t>> Sent() {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const sim::SentFrame& frame : nic_->wire.sent) {
      EXPECT_EQ(frame.route, sim::WireRoute::kEcho);
      frames.push_back(frame.bytes);
    }
    return frames;
  }
};

// 3000 bytes of 1000-byte packets over the whole 32-descriptor ring: the
// three buffers in turn from the tail, each descriptor marked done with the
// queue type's command, a reference per use, the tail where it was. Loading
// again (advanced) counts the first load's buffers free first.
TEST_F(Lan10gLoadedFrames, LoadPacketsFillsTheRingWithThePacketsInTurn) {
  Start(kVelnik);
  const std::vector<std::uint8_t> data = Packets(3, 1000);
  for (const std::uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(HwlSetTxDescriptorType(adapter_, type), HWL_SUCCESS);
    nic_->registers.log.clear();
    std::uint32_t count = kWholeRing;
    ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), 3000, 1000, &count), HWL_SUCCESS);
    EXPECT_EQ(count, 32u);
    const Lan10gTxQueue& q = Tx(0);
    for (std::uint32_t i = 0; i < 32; ++i) {
      const std::int32_t buffer = q.BufferIndex[i];
      ASSERT_GE(buffer, 0);
      if (i >= 3) EXPECT_EQ(buffer, q.BufferIndex[i % 3]) << i;
      const HwlTransmitBuffer& record = Pool().Records[buffer];
      EXPECT_EQ(Descriptor(q.Ring, i), (DescriptorWords{Low(record.PhysicalAddress), High(record.PhysicalAddress),
                                                        (type == 1 ? kAdvanced : kLegacy) | 1000, 1}))
          << i;
    }
    for (std::uint32_t p = 0; p < 3; ++p) {
      EXPECT_EQ(Bytes(Pool().Records[q.BufferIndex[p]].VirtualAddress, 1000), Packet(data, p, 1000)) << p;
    }
    EXPECT_NE(q.BufferIndex[0], q.BufferIndex[1]);
    EXPECT_NE(q.BufferIndex[1], q.BufferIndex[2]);
    EXPECT_EQ(Refs(q.BufferIndex[0]) + Refs(q.BufferIndex[1]) + Refs(q.BufferIndex[2]), 32u);
    EXPECT_EQ(Refs(q.BufferIndex[2]), 10u);
    EXPECT_EQ(FreeBuffers(), Pool().Count - 3);
    EXPECT_EQ(nic_->registers.Value(kTail0), 0u);
    for (const std::uint32_t offset : RegisterWrites()) EXPECT_NE(offset, kTail0);
  }
  // The count in is limited to the free descriptors.
  std::uint32_t count = 5;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), 3000, 1000, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(FreeBuffers(), Pool().Count - 3);
}

// Loading the whole ring over a frame still in flight: the buffer that
// frame held goes back to the pool with its descriptor.
TEST_F(Lan10gLoadedFrames, LoadingOverAFrameInFlightGivesItsBufferBack) {
  Start(kVelnik);
  nic_->rings().faults.transmit_stalled = true;
  std::vector<std::uint8_t> frame = Packets(1, 60);
  ASSERT_EQ(HwlTransmitDataOnQueue(adapter_, 0, frame.data(), 60, nullptr), HWL_SUCCESS);
  const std::int32_t in_flight = Tx(0).BufferIndex[0];
  ASSERT_GE(in_flight, 0);
  const std::vector<std::uint8_t> data = Packets(3, 1000);
  std::uint32_t count = kWholeRing;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), 3000, 1000, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(Refs(in_flight), 0u);
  EXPECT_EQ(FreeBuffers(), Pool().Count - 3);
}

// A whole loaded ring is handed over less one: only the done marks and the
// tail change, and the frames go out in turn and come back from the echo;
// with data the ring is loaded from the tail first.
TEST_F(Lan10gLoadedFrames, TransmitLoadedPacketsHandsTheRingOverWithOneTailWrite) {
  Start(kVelnik);
  const std::vector<std::uint8_t> data = Packets(3, 1000);
  std::uint32_t count = kWholeRing;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), 3000, 1000, &count), HWL_SUCCESS);
  const std::vector<DescriptorWords> loaded = Ring(0);

  nic_->rings().faults.transmit_stalled = true;  // the device leaves the ring as software wrote it
  nic_->registers.log.clear();
  count = 32;
  ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 31u);
  EXPECT_EQ(Tx(0).NextToUse, 31u);
  EXPECT_EQ(RegisterWrites(), (std::vector<std::uint32_t>{kTail0}));
  EXPECT_EQ(nic_->registers.Value(kTail0), 31u);
  const std::vector<DescriptorWords> posted = Ring(0);
  for (std::uint32_t i = 0; i < 32; ++i) {
    DescriptorWords expected = loaded[i];
    if (i < 31) expected[3] = 0;
    EXPECT_EQ(posted[i], expected) << i;
  }

  // The device takes the tail it was shown: the frames go out in turn
  // and the echo sends each back.
  nic_->rings().faults.transmit_stalled = false;
  nic_->rings().Transmit(0);
  std::vector<std::vector<std::uint8_t>> sent = Sent();
  ASSERT_EQ(sent.size(), 31u);
  for (std::uint32_t i = 0; i < 31; ++i) EXPECT_EQ(sent[i], Packet(data, i % 3, 1000)) << i;
  std::vector<std::uint8_t> received(1000);
  std::uint32_t length = 1000;
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter_, received.data(), &length, &flags), HWL_SUCCESS);
  EXPECT_EQ(received, Packet(data, 0, 1000));
  EXPECT_EQ(flags & 1, 1u);

  // Loaded and handed over in one call, from the tail on.
  count = kWholeRing;
  ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0, Word(data.data()), 3000, 1000, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 31u);
  EXPECT_EQ(nic_->registers.Value(kTail0), 30u);
  sent = Sent();
  ASSERT_EQ(sent.size(), 62u);
  for (std::uint32_t i = 31; i < 62; ++i) EXPECT_EQ(sent[i], Packet(data, (i - 31) % 3, 1000)) << i;
  EXPECT_EQ(nic_->rings().counters.frames_received, 62u);  // one taken, room for 63
}

// Blast rings: the count spread evenly over the queues in multiples of 8,
// 64-byte slots packed into the pool's buffers, every ring programmed, and
// queue 0 current. Past the limits (8192 descriptors a queue, dorran's
// larger limit past the largest DMA block) or a slot no buffer holds: "Not
// enough space" with the default rings and pool back, programmed.
TEST_F(Lan10gLoadedFrames, BlastResourcesSplitTheCountOverTheQueues) {
  struct Case {
    std::uint32_t slot_size;
    std::uint32_t count;
    HWL_STATUS status;
  };
  for (const std::uint16_t device_id : {kDorran, kVelnik}) {
    SCOPED_TRACE(device_id);
    Start(device_id);
    ASSERT_EQ(HwlSetCurrentTxQueue(adapter_, 2), HWL_SUCCESS);
    const Case cases[] = {
        {100, 100, HWL_SUCCESS},
        {64, 4 * 8192 + 1, status::kNotEnoughSpace},
        {0x4001, 8, status::kNotEnoughSpace},
        {0, 8, HWL_INVALID_PARAMETER},
        {64, 0, HWL_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.slot_size << " " << c.count);
      // A blast set-up before each: a failure must bring the defaults back.
      std::uint32_t before = 8;
      ASSERT_EQ(HwlAllocateTxBlastResources(adapter_, 64, Word(&before)), HWL_SUCCESS);
      std::uint32_t count = c.count;
      EXPECT_EQ(HwlAllocateTxBlastResources(adapter_, c.slot_size, Word(&count)), c.status);
      if (c.status == HWL_INVALID_PARAMETER) continue;  // refused before anything was touched
      for (std::uint32_t queue = 0; queue < 4; ++queue) {
        const std::uint32_t expected = c.status == HWL_SUCCESS ? 32 : queue == 0 ? 32 : 8;
        EXPECT_EQ(Tx(queue).DescriptorCount, expected) << queue;
        EXPECT_EQ(nic_->registers.Value(kBase0 + 0x40 * queue), Low(Tx(queue).RingPhysical)) << queue;
        EXPECT_EQ(nic_->registers.Value(kBase0 + 0x40 * queue + 8), expected * 16) << queue;
      }
      if (c.status == HWL_SUCCESS) {
        EXPECT_EQ(count, 128u);
        EXPECT_EQ(Pool().Count, 4u);  // 128 slots of 128 bytes a buffer: one a queue
        ASSERT_NE(Blast(), nullptr);
        EXPECT_EQ(Blast()->PacketsInBuffer, 0u);
        EXPECT_EQ(Blast()->SlotsPerBuffer, 128u);
        EXPECT_EQ(Blast()->SlotSize, 128u);
        EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 0u);
      } else {
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(Pool().Count, 64u);
        EXPECT_EQ(Blast(), nullptr);
      }
    }
    Close();
  }
}

// Blast packets go into the slots of one buffer after another and the
// descriptors of one queue after another; once every descriptor is loaded
// a further packet is refused and overwrites nothing. A packet longer than
// a slot is refused.
TEST_F(Lan10gLoadedFrames, BlastPacketsFillBuffersAndQueuesInTurn) {
  Start(kVelnik, 2);
  std::uint32_t count = 16;
  ASSERT_EQ(HwlAllocateTxBlastResources(adapter_, 0x1000, Word(&count)), HWL_SUCCESS);
  ASSERT_EQ(count, 16u);  // 8 a queue; four 4096-byte slots a buffer: 4 buffers
  ASSERT_EQ(Pool().Count, 4u);
  const std::vector<std::uint8_t> data = Packets(17, 60);
  EXPECT_EQ(HwlLoadTxBlastPackets(adapter_, data.data(), 0x1001), status::kThePacketSizeIsTooLargeForThisAdapter);
  for (std::uint32_t k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), k / 8);
    ASSERT_EQ(HwlLoadTxBlastPackets(adapter_, data.data() + 60 * k, 60), HWL_SUCCESS);
    const HwlTransmitBuffer& buffer = Pool().Records[k / 4];
    const std::uint64_t physical = buffer.PhysicalAddress + 0x1000 * (k % 4);
    EXPECT_EQ(Descriptor(Tx(k / 8).Ring, k % 8), (DescriptorWords{Low(physical), High(physical), kLegacy | 60, 1}));
    EXPECT_EQ(Bytes(buffer.VirtualAddress + 0x1000 * (k % 4), 60), Packet(data, k, 60));
  }
  EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 0u);
  EXPECT_EQ(Blast()->PacketsInBuffer, 4u);  // the last buffer is full
  const std::vector<DescriptorWords> first = Ring(0);
  EXPECT_EQ(HwlLoadTxBlastPackets(adapter_, data.data() + 60 * 16, 60), status::kResourceIsUnavailable);
  EXPECT_EQ(Ring(0), first);
  EXPECT_EQ(Bytes(Pool().Records[0].VirtualAddress, 60), Packet(data, 0, 60));

  // Without a blast set-up there is nowhere to load.
  ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlLoadTxBlastPackets(adapter_, data.data(), 60), status::kResourceIsUnavailable);
}

// Restarting hands over all the ring but the descriptor before the head
// the device wrote back: loaded blast frames go out again and again.
TEST_F(Lan10gLoadedFrames, RestartTxBlastSendsAllButOneFromTheHead) {
  Start(kVelnik, 1);
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 4), HWL_SUCCESS);
  std::uint32_t count = 8;
  ASSERT_EQ(HwlAllocateTxBlastResources(adapter_, 60, Word(&count)), HWL_SUCCESS);
  const std::vector<std::uint8_t> data = Packets(8, 60);
  for (std::uint32_t k = 0; k < 8; ++k) ASSERT_EQ(HwlLoadTxBlastPackets(adapter_, data.data() + 60 * k, 60), HWL_SUCCESS);

  ASSERT_EQ(HwlRestartTxBlast(adapter_, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 7u);
  ASSERT_EQ(HwlRestartTxBlast(adapter_, 0, &count), HWL_SUCCESS);  // from head 7: 7, 0, ..., 5
  EXPECT_EQ(count, 7u);
  const std::vector<std::vector<std::uint8_t>> sent = Sent();
  ASSERT_EQ(sent.size(), 14u);
  for (std::uint32_t i = 0; i < 14; ++i) EXPECT_EQ(sent[i], Packet(data, i % 8, 60)) << i;

  // The arithmetic from heads the device reports, and a head outside the ring.
  nic_->rings().faults.transmit_stalled = true;
  struct Case {
    std::uint32_t head;
    HWL_STATUS status;
    std::uint32_t tail;
  };
  for (const Case& c : {Case{0, HWL_SUCCESS, 7}, Case{5, HWL_SUCCESS, 4}, Case{8, status::kHardwareFailure, 4}}) {
    SCOPED_TRACE(c.head);
    HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(Tx(0).HeadWriteback), &c.head, 4);
    count = 0;
    EXPECT_EQ(HwlRestartTxBlast(adapter_, 0, &count), c.status);
    EXPECT_EQ(nic_->registers.Value(kTail0), c.tail);
    EXPECT_EQ(Tx(0).NextToUse, c.tail);
    EXPECT_EQ(count, c.status == HWL_SUCCESS ? 7u : 0u);
  }
  EXPECT_EQ(HwlRestartTxBlast(adapter_, 1, &count), HWL_INVALID_PARAMETER);  // past the queues
  EXPECT_EQ(HwlRestartTxBlast(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
}

// A tail the device shows at or beyond the ring (the count itself too) is
// refused before anything is counted, taken or written; so are a packet
// size of 0 and one larger than a pool buffer, and a queue past the last.
TEST_F(Lan10gLoadedFrames, BadTailsSizesAndQueuesTouchNothing) {
  Start(kVelnik);
  const std::vector<std::uint8_t> data = Packets(3, 0x4001);
  const std::uint32_t address = Word(data.data());
  const std::vector<DescriptorWords> empty = Ring(0);
  const std::uint32_t free = FreeBuffers();
  nic_->registers.Set(kTail0, 32);
  nic_->registers.log.clear();
  std::uint32_t count = kWholeRing;
  EXPECT_EQ(HwlLoadPackets(adapter_, 0, data.data(), 3000, 1000, &count), status::kHardwareFailure);
  EXPECT_EQ(HwlTransmitLoadedPackets(adapter_, 0, address, 3000, 1000, &count), status::kHardwareFailure);
  EXPECT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), status::kHardwareFailure);
  EXPECT_TRUE(RegisterWrites().empty());
  nic_->registers.Set(kTail0, 0);

  // Pool buffers of 2 KB: sizes the largest packet allows but no buffer holds.
  const std::uint32_t buffer_bytes = Pool().BufferSize;
  Pool().BufferSize = 0x800;
  struct Case {
    const char* name;
    std::uint32_t data;
    std::uint32_t total;
    std::uint32_t size;
    std::uint32_t queue;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {"size 0", address, 3000, 0, 0, HWL_INVALID_PARAMETER},
      {"above a buffer", address, 3 * 0x801, 0x801, 0, HWL_INVALID_PARAMETER},
      {"queue past the last", address, 3000, 1000, 4, HWL_INVALID_PARAMETER},
      {"queue past the last, no data", 0, 0, 0, 4, HWL_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    count = kWholeRing;
    EXPECT_EQ(HwlTransmitLoadedPackets(adapter_, c.queue, c.data, c.total, c.size, &count), c.status);
  }
  Pool().BufferSize = buffer_bytes;
  // The module's load itself: a copy longer than a pool buffer.
  count = kWholeRing;
  EXPECT_EQ(_HwlLan10gLoadPackets(adapter_, 0, data.data(), 3 * 0x4001, 0x4001, &count),
            status::kThePacketSizeIsTooLargeForThisAdapter);
  EXPECT_EQ(_HwlLan10gLoadPackets(adapter_, 4, data.data(), 3000, 1000, &count), HWL_INVALID_PARAMETER);
  EXPECT_EQ(Ring(0), empty);
  EXPECT_EQ(FreeBuffers(), free);
  EXPECT_TRUE(RegisterWrites().empty());
}

}  // namespace
}  // namespace lan10g_test
