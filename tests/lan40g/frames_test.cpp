// The 40-gigabit module's frames on rings the fixture lays by hand (one
// transmit and one receive queue of 8 descriptors in DMA memory, a pool of
// eight buffers): the descriptors a post writes, the free counts that gate
// it by write-back or head word, the completion wait, loaded rings, and
// receiving with its status, truncation and recycling. The device's side
// (write-backs, the head word) is written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "adapters/module5/lan40g_txrx.h"
#include "adapters/module5/lan40g_txrx_frames.h"
#include "adapters/module5/lan40g_txrx_queues.h"
#include "hwl.h"
#include "hwl_txpool.h"
#include "support/lan40g_controller.h"
#include "support/operations_guard.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kDescriptors = 8;
constexpr std::uint32_t kBuffer = 12144;
constexpr std::uint32_t kPoolBuffers = 8;
constexpr std::uint32_t kHeadWriteback = 4;

using Words = std::array<std::uint64_t, 2>;

constexpr std::uint64_t Length(std::uint64_t bytes) { return bytes << 34; }

std::vector<std::uint8_t> Frame(std::uint32_t length, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> frame(length);
  for (std::uint32_t i = 0; i < length; ++i) frame[i] = static_cast<std::uint8_t>(seed + i * 7);
  return frame;
}

class Lan40gFrames : public Lan40gControllerTest {
 protected:
  void SetUp() override {
    Fit();
    Open();
    adapter_->TxResourceMethod = 0;
    ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, kPoolBuffers, kBuffer, 0), HWL_SUCCESS);
    tx_.descriptor_count = kDescriptors;
    tx_.ring = Dma(kDescriptors * LAN40G_DESCRIPTOR_BYTES, &tx_.ring_physical);
    tx_.staging = static_cast<std::uint8_t*>(Heap(kDescriptors * LAN40G_DESCRIPTOR_BYTES));
    tx_.buffer_index = static_cast<std::int32_t*>(Heap(kDescriptors * sizeof(std::int32_t)));
    std::fill_n(tx_.buffer_index, kDescriptors, -1);
    tx_.head_writeback = static_cast<std::uint32_t*>(Dma(4, &tx_.head_writeback_physical));
    rx_.descriptor_count = kDescriptors;
    rx_.buffer_count = kDescriptors;
    rx_.ring = Dma(kDescriptors * LAN40G_DESCRIPTOR_BYTES, &rx_.ring_physical);
    rx_.shadow = static_cast<std::uint8_t*>(Heap(kDescriptors * LAN40G_DESCRIPTOR_BYTES));
    rx_.buffer_physical = static_cast<std::uint64_t*>(Heap(kDescriptors * sizeof(std::uint64_t)));
    rx_.buffer = static_cast<void**>(Heap(kDescriptors * sizeof(void*)));
    for (std::uint32_t i = 0; i < kDescriptors; ++i) rx_.buffer[i] = Dma(kBuffer, &rx_.buffer_physical[i]);
    context_->TxQueues = &tx_;
    context_->RxQueues = &rx_;
    context_->TxQueueCount = 1;
    context_->RxQueueCount = 1;
    operations_.emplace(adapter_->Operations);
    // The transmit tail as a device shows it: what the test puts there once it
    // puts anything, else the model's register.
    current_ = this;
    adapter_->Operations.ReadMacRegister32 = [](HwlAdapter* a, std::uint32_t offset, std::uint32_t* value) {
      if (offset != LAN40G_QTX_TAIL || !current_->shown_tail_) {
        return current_->operations_->saved().ReadMacRegister32(a, offset, value);
      }
      ++current_->tail_reads_;
      *value = *current_->shown_tail_;
      return HWL_SUCCESS;
    };
  }

  void TearDown() override {
    operations_.reset();
    if (context_ != nullptr) {
      context_->TxQueues = nullptr;
      context_->RxQueues = nullptr;
      context_->TxQueueCount = 0;
      context_->RxQueueCount = 0;
    }
    if (adapter_ != nullptr) {
      for (void* block : dma_) HwlFreeDeviceDmaMemory(adapter_, Address(block), __FILE__, __LINE__);
      for (void* block : heap_) HwlFreeMemory(block, __FILE__, __LINE__);
      EXPECT_EQ(_HwlFreeTransmitBuffers(adapter_), HWL_SUCCESS);
    }
    Lan40gControllerTest::TearDown();
  }

  static HWL_DEVICE_ADDRESS Address(const void* p) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(p); }
  void* Dma(std::uint32_t bytes, std::uint64_t* physical) {
    const HWL_DEVICE_ADDRESS block = HwlAllocateDeviceDmaMemory(adapter_, bytes, 4096, physical, __FILE__, __LINE__);
    EXPECT_NE(block, 0u);
    HwlFillMappedMemory(block, 0, bytes);
    dma_.push_back(reinterpret_cast<void*>(block));
    return dma_.back();
  }
  void* Heap(std::uint32_t bytes) {
    heap_.push_back(HwlAllocateMemory(bytes, __FILE__, __LINE__));
    return heap_.back();
  }

  // Ring slots as the device sees them (16 bytes; a 32-byte slot's first half).
  Words TxSlot(std::uint32_t i) { return Read(Address(tx_.ring) + i * 16); }
  void SetTxSlot(std::uint32_t i, Words w) { Write(Address(tx_.ring) + i * 16, w); }
  Words RxSlot(std::uint32_t i, std::uint32_t stride = 16) { return Read(Address(rx_.ring) + i * stride); }
  void SetRxSlot(std::uint32_t i, Words w, std::uint32_t stride = 16) { Write(Address(rx_.ring) + i * stride, w); }
  static Words Read(HWL_DEVICE_ADDRESS at) {
    Words w{};
    HwlCopyFromMappedMemory(w.data(), at, sizeof(w));
    return w;
  }
  static void Write(HWL_DEVICE_ADDRESS at, Words w) { HwlCopyToMappedMemory(at, w.data(), sizeof(w)); }
  void SetHead(std::uint32_t head) { HwlCopyToMappedMemory(Address(tx_.head_writeback), &head, 4); }

  // A receive write-back: done, end of packet when `end`, error bits, length.
  static Words Received(std::uint32_t length, bool end = true, std::uint32_t errors = 0) {
    return {0, 0x1 | (end ? 0x2u : 0u) | std::uint64_t{errors} << 19 | std::uint64_t{length} << 38};
  }
  void FillRxBuffer(std::uint32_t i, const std::vector<std::uint8_t>& bytes) {
    HwlCopyToMappedMemory(Address(rx_.buffer[i]), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  std::uint32_t FreeBuffers() { return _HwlCountFreeTransmitBuffers(adapter_); }
  std::uint64_t BufferPhysical(std::int32_t index) {
    return HwlGetTransmitBufferRecord(adapter_, static_cast<std::uint32_t>(index))->PhysicalAddress;
  }
  std::vector<std::uint8_t> PoolBytes(std::int32_t index, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    HwlCopyFromMappedMemory(
        bytes.data(), HwlGetTransmitBufferRecord(adapter_, static_cast<std::uint32_t>(index))->VirtualAddress, length);
    return bytes;
  }
  // Slots from `first` on hold descriptors the device has not finished.
  void Busy(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t i = first; i <= last; ++i) SetTxSlot(i, {0x1000, 0x50});
  }

  std::optional<test::OperationsGuard> operations_;
  static inline Lan40gFrames* current_ = nullptr;
  std::optional<std::uint32_t> shown_tail_;
  std::uint32_t tail_reads_ = 0;
  Lan40gTxQueue tx_{};
  Lan40gRxQueue rx_{};
  std::vector<void*> dma_;
  std::vector<void*> heap_;
};

// The command bits TransmitData builds from the caller's flags and the
// transmit resource method; the frame sits in the pool buffer the
// descriptor names, its length in bits 34-47.
TEST_F(Lan40gFrames, TransmitDataBuildsTheDataDescriptor) {
  struct Case {
    const char* name;
    std::uint32_t method;
    bool with_flags;
    std::uint32_t flags;
    std::uint64_t word;  // without the length
  };
  // The head write-back case first: the head word and the tail both at 0.
  const Case kCases[] = {
      {"head write-back reports no status", kHeadWriteback, false, 0, 0x50},
      {"no flags: end of packet", 0, false, 0, 0x70},
      {"flags without end of packet", 1, true, 0, 0x60},
      {"end of packet and VLAN 0x064", 0, true, 0x00640005, 0x00640000000000F0},
  };
  const std::vector<std::uint8_t> frame = Frame(60);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    adapter_->TxResourceMethod = c.method;
    std::uint32_t flags = c.flags;
    const std::uint32_t slot = tx_.next_to_use;
    ASSERT_EQ(_HwlLan40gTransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 60,
                                     c.with_flags ? &flags : nullptr),
              HWL_SUCCESS);
    const std::int32_t buffer = tx_.buffer_index[slot];
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(TxSlot(slot), (Words{BufferPhysical(buffer), c.word | Length(60)}));
    EXPECT_EQ(PoolBytes(buffer, 60), frame);
    EXPECT_EQ(tx_.next_to_use, slot + 1);
    // The device finishes it, so the next case finds its buffer free again.
    SetTxSlot(slot, {0, 0xF});
  }
}

// A caller's descriptor: its length field is the frame's, not ORed with what
// the caller left; a context descriptor goes as it is, with no buffer.
TEST_F(Lan40gFrames, CallerDescriptors) {
  const std::vector<std::uint8_t> frame = Frame(100);
  Words data{0xDEAD, 0x3FFFull << 34 | 0x50};
  ASSERT_EQ(HwlTransmitDataAndDescriptorOnQueue(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 100, nullptr,
                                                data.data()),
            HWL_SUCCESS);
  EXPECT_EQ(TxSlot(0), (Words{BufferPhysical(tx_.buffer_index[0]), Length(100) | 0x50}));

  const std::uint32_t free = FreeBuffers();
  Words context{0x1234, 0x0000000500000001};
  ASSERT_EQ(HwlTransmitDataAndDescriptorOnQueue(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 100, nullptr,
                                                context.data()),
            HWL_SUCCESS);
  EXPECT_EQ(TxSlot(1), context);
  EXPECT_EQ(tx_.buffer_index[1], -1);
  EXPECT_EQ(FreeBuffers(), free);
  EXPECT_EQ(_HwlLan40gTransmitDescriptor(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(tx_.next_to_use, 2u);
}

// A frame longer than a pool buffer is refused before anything is taken or
// written: copied, it would run past the buffer.
TEST_F(Lan40gFrames, FrameLongerThanABufferIsRefused) {
  std::vector<std::uint8_t> frame = Frame(kBuffer + 1);
  EXPECT_EQ(_HwlLan40gTransmitData(adapter_, 0, frame.data(), kBuffer + 1, nullptr),
            HWL_THE_PACKET_SIZE_IS_TOO_LARGE_FOR_THIS_ADAPTER);
  EXPECT_EQ(tx_.next_to_use, 0u);
  EXPECT_EQ(TxSlot(0), (Words{0, 0}));
  EXPECT_EQ(FreeBuffers(), kPoolBuffers);
  EXPECT_EQ(_HwlLan40gTransmitData(adapter_, 0, frame.data(), kBuffer, nullptr), HWL_SUCCESS);
  EXPECT_EQ(TxSlot(0)[1] >> 34, kBuffer);
}

// The free count a post needs: fewer than three refuse; exactly three take
// only a descriptor that ends its packet. A refused post writes nothing.
TEST_F(Lan40gFrames, FreeDescriptorsGateAPost) {
  struct Case {
    std::uint32_t busy_from;  // slots from here to the end are unfinished
    std::uint64_t word;
    HWL_STATUS expected;
  };
  const Case kCases[] = {
      {4, 0x40, HWL_RESOURCE_IS_UNAVAILABLE},  // 3 free, no end of packet
      {4, 0x50, HWL_SUCCESS},                  // 3 free, end of packet
      {3, 0x50, HWL_RESOURCE_IS_UNAVAILABLE},  // 2 free
      {5, 0x40, HWL_SUCCESS},                  // 4 free
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.busy_from);
    for (std::uint32_t i = 0; i < kDescriptors; ++i) SetTxSlot(i, {0, 0});
    Busy(c.busy_from, kDescriptors - 1);
    tx_.next_to_use = 0;
    Words d{0x2000, c.word};
    EXPECT_EQ(HwlTransmitDescriptorOnQueue(adapter_, 0, d.data()), c.expected);
    EXPECT_EQ(tx_.free_descriptors, c.busy_from - 1);
    EXPECT_EQ(TxSlot(0), c.expected == HWL_SUCCESS ? d : (Words{0, 0}));
    EXPECT_EQ(tx_.next_to_use, c.expected == HWL_SUCCESS ? 1u : 0u);
  }
}

// The write-back count walks from next to use: empty, context and done
// slots are free (a done one gives its buffer back), the first other stops.
TEST_F(Lan40gFrames, WritebackCountReleasesDoneSlots) {
  std::int32_t taken = _HwlGetNextTransmitBuffer(adapter_, 0);
  tx_.buffer_index[3] = taken;
  tx_.next_to_use = 2;
  SetTxSlot(2, {0x10, 0x1});                   // context
  SetTxSlot(3, {BufferPhysical(taken), 0xF});  // done
  SetTxSlot(5, {0x10, 0x50});                  // unfinished
  std::uint32_t free = 0;
  ASSERT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), HWL_SUCCESS);
  EXPECT_EQ(free, 2u);  // slots 2-4, less one
  EXPECT_EQ(tx_.buffer_index[3], -1);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers);
  EXPECT_EQ(_HwlLan40gGetTransmitDescriptorCountOnQueue(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
}

// The head word counts the free slots against the tail and gives back the
// buffers behind the head; a head outside the ring fails and touches nothing.
TEST_F(Lan40gFrames, HeadWordCount) {
  adapter_->TxResourceMethod = kHeadWriteback;
  struct Case {
    std::uint32_t head;  // the tail register reads 0
    HWL_STATUS status;
    std::uint32_t free;
  };
  const Case kCases[] = {
      {0, HWL_SUCCESS, 7},                     // all but one
      {5, HWL_SUCCESS, 4},                     // head past the tail
      {7, HWL_SUCCESS, 6},                     // one short of the count
      {8, HWL_HEAD_WRITEBACK_FAILED, 99},      // head = count
      {0x40, HWL_HEAD_WRITEBACK_FAILED, 99},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.head);
    SetHead(c.head);
    std::uint32_t free = 99;
    EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), c.status);
    EXPECT_EQ(free, c.free);
  }
  // The buffers of the slots just behind the head go back, up to the first
  // slot without one.
  const std::int32_t a = _HwlGetNextTransmitBuffer(adapter_, 0);
  const std::int32_t b = _HwlGetNextTransmitBuffer(adapter_, 0);
  const std::int32_t c = _HwlGetNextTransmitBuffer(adapter_, 0);
  tx_.buffer_index[4] = a;
  tx_.buffer_index[3] = b;
  tx_.buffer_index[1] = c;  // behind a gap: kept
  SetHead(5);
  std::uint32_t free = 0;
  ASSERT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), HWL_SUCCESS);
  EXPECT_EQ(tx_.buffer_index[4], -1);
  EXPECT_EQ(tx_.buffer_index[3], -1);
  EXPECT_EQ(tx_.buffer_index[1], c);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers - 1);
}

// The wait: by the watched slot's done type, or by the head word reaching
// the tail; the completed slot's buffer goes back. Not done in time: the
// time-out, the buffer kept.
TEST_F(Lan40gFrames, WaitForTransmit) {
  const std::vector<std::uint8_t> frame = Frame(60);
  void* data = const_cast<std::uint8_t*>(frame.data());
  ASSERT_EQ(_HwlLan40gTransmitData(adapter_, 0, data, 60, nullptr), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gWaitForTransmit(adapter_, &tx_, 5, 0), HWL_TRANSMIT_PACKET_TIMED_OUT);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers - 1);
  SetTxSlot(0, {0, 0xF});
  EXPECT_EQ(_HwlLan40gWaitForTransmit(adapter_, &tx_, 5, 0), HWL_SUCCESS);
  EXPECT_EQ(tx_.buffer_index[0], -1);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers);

  adapter_->TxResourceMethod = kHeadWriteback;
  ASSERT_EQ(_HwlLan40gTransmitData(adapter_, 0, data, 60, nullptr), HWL_SUCCESS);
  SetHead(HwlReadRegister32(adapter_, LAN40G_QTX_TAIL) + 1);
  EXPECT_EQ(_HwlLan40gWaitForTransmit(adapter_, &tx_, 5, 0), HWL_TRANSMIT_PACKET_TIMED_OUT);
  SetHead(HwlReadRegister32(adapter_, LAN40G_QTX_TAIL));
  EXPECT_EQ(_HwlLan40gWaitForTransmit(adapter_, &tx_, 5, 0), HWL_SUCCESS);
  EXPECT_EQ(tx_.buffer_index[1], -1);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers);
  EXPECT_EQ(_HwlLan40gWaitForTransmit(adapter_, nullptr, 5, 0), HWL_RESOURCE_IS_UNAVAILABLE);
}

// Loaded packets: every staged descriptor carries 0x70 and a packet, the
// packets cycling through their buffers; a count equal to the ring sends
// one less, so the tail never lands on the head.
TEST_F(Lan40gFrames, LoadedPackets) {
  std::vector<std::uint8_t> packets = Frame(128);
  std::uint32_t count = 0xFFFFFFFF;
  ASSERT_EQ(_HwlLan40gLoadPackets(adapter_, 0, packets.data(), 128, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, kDescriptors);
  const std::int32_t first = tx_.buffer_index[0];
  const std::int32_t second = tx_.buffer_index[1];
  EXPECT_EQ(FreeBuffers(), kPoolBuffers - 2);
  EXPECT_EQ(PoolBytes(second, 64), std::vector<std::uint8_t>(packets.begin() + 64, packets.end()));
  for (std::uint32_t i = 0; i < kDescriptors; ++i) {
    Words staged{};
    std::memcpy(staged.data(), tx_.staging + i * 16, 16);
    EXPECT_EQ(tx_.buffer_index[i], i % 2 == 0 ? first : second) << i;
    EXPECT_EQ(staged, (Words{BufferPhysical(tx_.buffer_index[i]), 0x70 | Length(64)})) << i;
  }

  // Loaded again through TransmitLoadedPackets, the whole ring asked for.
  count = 0xFFFFFFFF;
  const auto data = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(packets.data()));
  ASSERT_EQ(_HwlLan40gTransmitLoadedPackets(adapter_, 0, data, 128, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, kDescriptors - 1);
  EXPECT_EQ(tx_.next_to_use, kDescriptors - 1);
  EXPECT_EQ(TxSlot(6), (Words{BufferPhysical(tx_.buffer_index[0]), 0x70 | Length(64)}));
  EXPECT_EQ(TxSlot(7), (Words{0, 0}));
  EXPECT_EQ(FreeBuffers(),
            kPoolBuffers - 2);  // the first load's buffers went back

  std::uint32_t none = 1;
  EXPECT_EQ(_HwlLan40gLoadPackets(adapter_, 0, packets.data(), 32, 64, &none), HWL_INVALID_PARAMETER);
  std::vector<std::uint8_t> large(2 * (kBuffer + 1));
  EXPECT_EQ(_HwlLan40gLoadPackets(adapter_, 0, large.data(), 2 * (kBuffer + 1), kBuffer + 1, &none),
            HWL_THE_PACKET_SIZE_IS_TOO_LARGE_FOR_THIS_ADAPTER);
  EXPECT_EQ(none, 1u);
}

// Only the packets a descriptor carries take a pool buffer: one taken for
// a packet past the count would never be given back. A count of 0 takes none.
TEST_F(Lan40gFrames, LoadTakesBuffersOnlyForCarriedPackets) {
  std::vector<std::uint8_t> packets = Frame(256);
  std::uint32_t count = 0;
  ASSERT_EQ(_HwlLan40gLoadPackets(adapter_, 0, packets.data(), 256, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers);
  count = 2;
  ASSERT_EQ(_HwlLan40gLoadPackets(adapter_, 0, packets.data(), 256, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers - 2);
  EXPECT_EQ(tx_.buffer_index[2], -1);
}

// A transmit tail outside the ring is read again, 20 times at most; still
// outside, nothing is staged, handed over or counted from it.
TEST_F(Lan40gFrames, TailOutsideTheRingTouchesNothing) {
  shown_tail_ = kDescriptors;
  std::vector<std::uint8_t> packets = Frame(128);
  std::uint32_t count = 0xFFFFFFFF;
  EXPECT_EQ(_HwlLan40gLoadPackets(adapter_, 0, packets.data(), 128, 64, &count), HWL_RESOURCE_IS_UNAVAILABLE);
  EXPECT_EQ(count, 0xFFFFFFFF);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers);
  tail_reads_ = 0;
  count = 3;
  EXPECT_EQ(_HwlLan40gTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), HWL_RESOURCE_IS_UNAVAILABLE);
  EXPECT_EQ(tail_reads_, 21u);
  EXPECT_EQ(tx_.next_to_use, 0u);
  for (std::uint32_t i = 0; i < kDescriptors; ++i) EXPECT_EQ(TxSlot(i), (Words{0, 0})) << i;

  adapter_->TxResourceMethod = kHeadWriteback;
  SetHead(2);
  std::uint32_t free = 99;
  EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), HWL_RESOURCE_IS_UNAVAILABLE);
  EXPECT_EQ(free, 99u);
  // Back inside, the same calls go through.
  shown_tail_ = 1;
  EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), HWL_SUCCESS);
  EXPECT_EQ(free, 0u);
}

// A receive: the status from end of packet and the error bits, the copy
// bounded by the caller's room, the packet and the buffer, the write-back
// shadowed and the slot handed back in read form.
TEST_F(Lan40gFrames, ReceiveStatusLengthAndRecycling) {
  struct Case {
    const char* name;
    Words writeback;
    std::uint32_t room;
    std::uint32_t status;
    std::uint32_t copied;
  };
  const Case kCases[] = {
      {"a whole frame", Received(60), 100, 0x1, 60},
      {"error bits 0x03", Received(60, true, 0x03), 100, 0x300001, 60},
      {"error bits 0x3C", Received(60, true, 0x3C), 100, 0x1C00041, 60},
      {"not the end of the packet", Received(60, false, 0x3), 100, 0, 60},
      {"less room than the frame", Received(60), 20, 0x1, 20},
      {"a length past the buffer", Received(0x3FFFF), 20000, 0x1, kBuffer},
      {"no room asked", Received(60), 0, 0x1, 0},
  };
  const std::vector<std::uint8_t> bytes = Frame(kBuffer, 9);
  std::uint32_t slot = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FillRxBuffer(slot, bytes);
    SetRxSlot(slot, c.writeback);
    std::vector<std::uint8_t> out(20000, 0xEE);
    std::uint32_t length = c.room;
    std::uint32_t status = 0xFFFF;
    Words descriptor{};
    ASSERT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter_, 0, out.data(), &length, &status, descriptor.data()),
              HWL_SUCCESS);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(length, c.copied);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.copied, bytes.begin()));
    EXPECT_EQ(out[c.copied], 0xEE);
    EXPECT_EQ(descriptor, c.writeback);
    Words shadow{};
    std::memcpy(shadow.data(), rx_.shadow + slot * 16, 16);
    EXPECT_EQ(shadow, c.writeback);
    EXPECT_EQ(RxSlot(slot), (Words{rx_.buffer_physical[slot], rx_.buffer_physical[slot]}));
    EXPECT_EQ(rx_.tail, slot);
    slot = (slot + 1) % kDescriptors;
    EXPECT_EQ(rx_.next_to_receive, slot);
  }
}

// A descriptor not done is not consumed; the count of ready descriptors
// stops at the first not done, or after one full ring.
TEST_F(Lan40gFrames, ReceiveWaitsForDone) {
  std::uint32_t length = 100;
  std::uint32_t status = 7;
  std::vector<std::uint8_t> out(100);
  SetRxSlot(0, {0x1234, 0x2});  // end of packet, not done
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, out.data(), &length, &status), HWL_RESOURCE_IS_UNAVAILABLE);
  EXPECT_EQ(rx_.next_to_receive, 0u);
  EXPECT_EQ(status, 7u);
  EXPECT_EQ(RxSlot(0), (Words{0x1234, 0x2}));

  std::uint32_t ready = 99;
  for (std::uint32_t i = 1; i <= 3; ++i) SetRxSlot(i, Received(60));
  rx_.next_to_receive = 1;
  ASSERT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &ready), HWL_SUCCESS);
  EXPECT_EQ(ready, 3u);
  for (std::uint32_t i = 0; i < kDescriptors; ++i) SetRxSlot(i, Received(60));
  ASSERT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &ready), HWL_SUCCESS);
  EXPECT_EQ(ready, kDescriptors);
  EXPECT_EQ(rx_.ready_count, kDescriptors);
}

// 32-byte descriptors: half as many, 32 bytes apart, descriptor i in buffer
// 2i; the whole 32 bytes come out and the slot is recycled whole.
TEST_F(Lan40gFrames, LongReceiveDescriptors) {
  rx_.descriptor_type = 1;
  rx_.next_to_receive = 3;
  const std::vector<std::uint8_t> bytes = Frame(64, 3);
  FillRxBuffer(6, bytes);
  SetRxSlot(3, Received(64), 32);
  Write(Address(rx_.ring) + 3 * 32 + 16, {0xAAAA, 0xBBBB});
  std::array<std::uint64_t, 4> descriptor{};
  std::vector<std::uint8_t> out(64);
  std::uint32_t length = 64;
  ASSERT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter_, 0, out.data(), &length, nullptr, descriptor.data()),
            HWL_SUCCESS);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(descriptor, (std::array<std::uint64_t, 4>{0, Received(64)[1], 0xAAAA, 0xBBBB}));
  EXPECT_EQ(RxSlot(3, 32), (Words{rx_.buffer_physical[6], rx_.buffer_physical[6]}));
  EXPECT_EQ(Read(Address(rx_.ring) + 3 * 32 + 16), (Words{0, 0}));
  EXPECT_EQ(rx_.next_to_receive, 0u);  // 4 descriptors of 32 bytes
}

// Queues without a ring, or beyond the count, move nothing.
TEST_F(Lan40gFrames, QueuesWithoutRings) {
  std::vector<std::uint8_t> frame = Frame(60);
  std::uint32_t length = 60;
  std::uint32_t count = 1;
  // The generic entry's answer.
  EXPECT_EQ(_HwlLan40gTransmitData(adapter_, 1, frame.data(), 60, nullptr), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan40gReceiveData(adapter_, 1, frame.data(), &length, nullptr), HWL_INVALID_PARAMETER);
  tx_.descriptor_count = 0;
  rx_.descriptor_count = 0;
  EXPECT_EQ(_HwlLan40gTransmitData(adapter_, 0, frame.data(), 60, nullptr), HWL_RESOURCE_IS_UNAVAILABLE);
  EXPECT_EQ(_HwlLan40gReceiveData(adapter_, 0, frame.data(), &length, nullptr), HWL_RESOURCE_IS_UNAVAILABLE);
  EXPECT_EQ(_HwlLan40gTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), HWL_RESOURCE_IS_UNAVAILABLE);
  EXPECT_EQ(FreeBuffers(), kPoolBuffers);
}

}  // namespace
}  // namespace lan40g_test
