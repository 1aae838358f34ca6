// Test frames of the gigabit module: posting, loaded rings, completion
// waits, the free and ready counts, receiving with the decoded status, and
// the offload bits. The test plays the device: it writes the done bits and
// write-backs into the rings and sets the head and tail registers.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_txrx.h"
#include "adapters/module0/gbe1_txrx_frames.h"
#include "adapters/module0/gbe1_txrx_offload.h"
#include "adapters/module0/gbe1_txrx_queues.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kTxHead = 0x3810;
constexpr std::uint32_t kTxTail = 0x3818;
constexpr std::uint32_t kRxHead = 0x2810;
constexpr std::uint32_t kRxTail = 0x2818;

constexpr std::uint32_t kOpenForFrames = GBE1_INIT_CLAIMED | GBE1_INIT_TXRX;

class Gbe1Frames : public Gbe1Test {
 protected:
  // A controller of `code` started for transmit and receive, its queue 0
  // rings of `tx` and `rx` descriptors (and a pool of `tx` buffers).
  void OpenRings(std::uint32_t code, std::uint32_t tx = 16, std::uint32_t rx = 16) {
    Fit(DeviceIdOfCode(code));
    Open(kOpenForFrames);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    ASSERT_EQ(HwlGbe1FreeTransmitResources(adapter_), HWL_SUCCESS);
    ASSERT_EQ(_HwlGbe1AllocateTransmitQueues(adapter_, static_cast<std::int32_t>(tx), 0), HWL_SUCCESS);
    for (std::uint32_t q = 0; q < context_->tx_queue_count; ++q) {
      _HwlGbe1SetupTransmitStructuresPerQueue(adapter_, &context_->tx_queues[q], q);
    }
    ASSERT_EQ(HwlGbe1FreeReceiveResourcesPerQueue(adapter_, 0), HWL_SUCCESS);
    ASSERT_EQ(HwlGbe1AllocateReceiveResources(adapter_, static_cast<std::int32_t>(rx), 0, 0), HWL_SUCCESS);
    _HwlGbe1SetupReceiveStructuresPerQueue(adapter_, &Rx(), 0);
    ASSERT_EQ(Tx().descriptor_count, tx);
    ASSERT_EQ(Rx().descriptor_count, rx);
  }

  Gbe1TxQueue& Tx() { return context_->tx_queues[0]; }
  Gbe1RxQueue& Rx() { return context_->rx_queues[0]; }
  std::uint32_t* TxSlot(std::uint32_t slot) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(Tx().ring) + 16 * slot);
  }
  std::uint32_t* RxSlot(std::uint32_t slot) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(Rx().ring) + 16 * slot);
  }
  void SetRegister(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }
  HwlTransmitBufferPool& Pool() { return adapter_->TransmitBufferPool; }
  std::vector<std::uint32_t> References() {
    std::vector<std::uint32_t> counts;
    for (std::uint32_t i = 0; i < Pool().Count; ++i) counts.push_back(Pool().Records[i].ReferenceCount);
    return counts;
  }
  // The device's side of a received frame in the next slot: the bytes in
  // the slot's buffer and the write-back (a legacy one keeps the address
  // words). Answers the slot's 16 bytes as they then stand.
  std::array<std::uint32_t, 4> Deliver(const std::vector<std::uint8_t>& frame,
                                       std::array<std::uint32_t, 4> writeback) {
    const std::uint32_t slot = Rx().next_descriptor;
    std::memcpy(Rx().buffer[slot], frame.data(), std::min<std::size_t>(frame.size(), ReceiveBufferBytes()));
    const std::uint32_t first = Rx().descriptor_type == 0 ? 2 : 0;
    for (std::uint32_t w = first; w < 4; ++w) RxSlot(slot)[w] = writeback[w];
    std::array<std::uint32_t, 4> now{};
    std::memcpy(now.data(), RxSlot(slot), 16);
    return now;
  }
  static std::uint32_t ReceiveBufferBytes() { return std::min(HwlGetMaximumDmaAllocationSize(), 0x4000u); }
};

std::vector<std::uint8_t> Frame(std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> frame(length);
  std::iota(frame.begin(), frame.end(), seed);
  return frame;
}

// ---- posting ---------------------------------------------------------------------------------

// With the head/tail count, head h and tail 0 leave h - 1 free: three free
// descriptors take a descriptor that ends a packet, nothing else; a refused
// post leaves the ring, the next index and the tail as they were.
TEST_F(Gbe1Frames, PostingNeedsFourFreeOrThreeAtTheEndOfAPacket) {
  const struct {
    std::uint32_t head;
    std::uint32_t w2;
    HWL_STATUS expected;
  } kCases[] = {
      {4, 0x0B000000, HWL_SUCCESS},
      {4, 0x0A000000, status::kResourceIsUnavailable},
      {5, 0x0A000000, HWL_SUCCESS},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.w2);
    OpenRings(20);
    SetRegister(kTxHead, c.head);
    std::uint32_t descriptor[4] = {0x1000, 0, c.w2 | 60, 0};
    EXPECT_EQ(HwlGbe1TransmitDataAndDescriptorOnQueue(adapter_, 0, nullptr, 0, nullptr, descriptor), c.expected);
    const bool posted = c.expected == HWL_SUCCESS;
    EXPECT_EQ(Tx().next_descriptor, posted ? 1u : 0u);
    EXPECT_EQ(Register(kTxTail), posted ? 1u : 0u);
    EXPECT_EQ(TxSlot(0)[2], posted ? c.w2 | 60 : 0u);
    EXPECT_EQ(Tx().free_descriptors, c.head - 1);
  }
}

// TransmitData builds the legacy command from the flags: end of packet
// when asked or when no flags are given, the VLAN tag when bit 2 is set.
TEST_F(Gbe1Frames, LegacyCommandsFollowTheFlags) {
  OpenRings(20);
  const auto frame = Frame(60, 1);
  const struct {
    bool given;
    std::uint32_t flags;
    std::uint32_t w2;
    std::uint32_t w3;
  } kCases[] = {
      {false, 0, 0x0B00003C, 0},
      {true, 0, 0x0A00003C, 0},
      {true, 0x1, 0x0B00003C, 0},
      {true, 0x00640005, 0x4B00003C, 0x00640000},
  };
  std::uint32_t slot = 0;
  for (const auto& c : kCases) {
    std::uint32_t flags = c.flags;
    ASSERT_EQ(HwlGbe1TransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 60, c.given ? &flags : nullptr),
              HWL_SUCCESS);
    EXPECT_EQ(TxSlot(slot)[2], c.w2) << slot;
    EXPECT_EQ(TxSlot(slot)[3], c.w3) << slot;
    const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter_, Tx().buffer_index[slot]);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(TxSlot(slot)[0], static_cast<std::uint32_t>(buffer->PhysicalAddress));
    EXPECT_EQ(TxSlot(slot)[1], static_cast<std::uint32_t>(buffer->PhysicalAddress >> 32));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(buffer->VirtualAddress), frame.data(), 60), 0);
    ++slot;
  }
  EXPECT_EQ(Register(kTxTail), slot);
}

// On the advanced rings a checksum offload puts its context first; the
// data descriptor carries the length, the payload length and the offload
// bits, and the status bits the caller set are dropped.
TEST_F(Gbe1Frames, OffloadContextGoesAheadOfTheData) {
  OpenRings(60);
  ASSERT_EQ(HwlGbe1SetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
  adapter_->EnabledFeatures = 0x4;
  Gbe1TxOffloadRecord record{};
  record.flags = 0x10;
  record.mac_header_length = 14;
  record.ip_header_length = 20;
  record.ip_version = 1;
  record.l4_protocol = 1;
  std::memcpy(adapter_->TxOffloadConfiguration.Data, &record, GBE1_TX_OFFLOAD_RECORD_BYTES);
  const auto frame = Frame(100, 7);
  ASSERT_EQ(HwlGbe1TransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 100, nullptr), HWL_SUCCESS);
  EXPECT_EQ(TxSlot(0)[0], 14u << 9 | 20u);
  EXPECT_EQ(TxSlot(0)[2], 0x20200C00u);
  EXPECT_EQ(TxSlot(0)[3], 0u);
  EXPECT_EQ(TxSlot(1)[2], 0x2B300000u | 0x02000000u | 100u);
  EXPECT_EQ(TxSlot(1)[3], 0x300u | 100u << 14);
  EXPECT_EQ(Tx().buffer_index[0], -1);
  EXPECT_GE(Tx().buffer_index[1], 0);
  EXPECT_EQ(Register(kTxTail), 2u);

  // A caller's advanced data descriptor: its status bits go, its buffer is the pool's.
  std::uint32_t descriptor[4] = {0, 0, 0x2B300000, 0xFF};
  ASSERT_EQ(HwlGbe1TransmitDataAndDescriptorOnQueue(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 100,
                                                    nullptr, descriptor),
            HWL_SUCCESS);
  EXPECT_EQ(TxSlot(2)[2], 0x2B300000u | 100u);
  EXPECT_EQ(TxSlot(2)[3], 100u << 14 | 0xF0u);
  EXPECT_EQ(descriptor[3], 0xFFu);  // the caller's copy stays as it was
}

// A frame longer than a pool buffer is refused before anything is taken.
TEST_F(Gbe1Frames, FrameLongerThanAPoolBufferIsRefused) {
  OpenRings(20);
  const std::uint32_t size = Pool().BufferSize;
  std::vector<std::uint8_t> frame(size + 1, 0xA5);
  EXPECT_EQ(HwlGbe1TransmitData(adapter_, 0, frame.data(), size + 1, nullptr),
            status::kThePacketSizeIsTooLargeForThisAdapter);
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, frame.data(), size + 1, nullptr),
            status::kThePacketSizeIsTooLargeForThisAdapter);
  EXPECT_EQ(Tx().next_descriptor, 0u);
  EXPECT_EQ(Register(kTxTail), 0u);
  EXPECT_EQ(Pool().Next, 0u);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), Pool().Count);
  EXPECT_EQ(HwlGbe1TransmitData(adapter_, 0, frame.data(), size, nullptr), HWL_SUCCESS);
}

// ---- waiting ---------------------------------------------------------------------------------

// The wait watches the slot it posted, the ring's last one when the post
// wrapped the next index to 0, or the head word when the method says so;
// done elsewhere is no completion.
TEST_F(Gbe1Frames, WaitWatchesTheLastSlotPosted) {
  const struct {
    std::uint32_t first;  // the next index before the post
    std::uint32_t done;   // the slot the device marks done
    bool head_word;       // the device writes the head word instead
    HWL_STATUS expected;
  } kCases[] = {
      {15, 15, false, HWL_SUCCESS},
      {15, 0, false, status::kTransmitPacketTimedOut},
      {15, 14, false, status::kTransmitPacketTimedOut},
      {3, 3, false, HWL_SUCCESS},
      {15, 15, true, HWL_SUCCESS},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.first * 100 + c.done);
    OpenRings(60);
    if (c.head_word) {
      ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 4), HWL_SUCCESS);
      *Tx().head_writeback = c.first;
    }
    Tx().next_descriptor = c.first;
    SetRegister(kTxHead, c.first);
    SetRegister(kTxTail, c.first);
    nic_->registers.AlsoOnWrite(kTxTail, [this, c](sim::RegisterFile&, std::uint32_t, std::uint64_t tail) {
      if (c.head_word) {
        *Tx().head_writeback = static_cast<std::uint32_t>(tail);
      } else {
        TxSlot(c.done)[3] |= 1;
      }
    });
    const auto frame = Frame(60, 3);
    EXPECT_EQ(HwlGbe1TransmitDataAndWait(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 60, 2, nullptr),
              c.expected);
    // Completion gives the slot's buffer back.
    const std::uint32_t posted = c.first;
    EXPECT_EQ(Tx().buffer_index[posted] == -1, c.expected == HWL_SUCCESS);
    EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_) == Pool().Count, c.expected == HWL_SUCCESS);
  }
}

// ---- loaded rings ----------------------------------------------------------------------------

// Four frames fill a ring of 16 from the tail, repeating in order; each
// slot after the first four takes one more reference on its frame's buffer.
// Handing the whole ring over posts 15 of its 16 descriptors.
TEST_F(Gbe1Frames, LoadedRingRepeatsTheFramesAndPostsAllButOne) {
  OpenRings(20);
  SetRegister(kTxHead, 3);
  SetRegister(kTxTail, 3);
  Tx().next_descriptor = 3;
  std::vector<std::uint8_t> frames;
  for (std::uint8_t f = 0; f < 4; ++f) {
    const auto frame = Frame(64, static_cast<std::uint8_t>(f * 50));
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  std::uint32_t count = 0xFFFFFFFF;
  ASSERT_EQ(HwlGbe1LoadPackets(adapter_, 0, frames.data(), 256, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(Register(kTxTail), 3u);
  std::vector<std::int32_t> buffers;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t slot = (3 + i) % 16;
    const std::int32_t index = Tx().buffer_index[slot];
    if (i < 4) {
      buffers.push_back(index);
      const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter_, index);
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(buffer->VirtualAddress), frames.data() + 64 * i, 64), 0);
    }
    EXPECT_EQ(index, buffers[i % 4]) << slot;
    EXPECT_EQ(TxSlot(slot)[0], static_cast<std::uint32_t>(HwlGetTransmitBufferRecord(adapter_, index)->PhysicalAddress));
    EXPECT_EQ(TxSlot(slot)[2], 0x0B000040u) << slot;
    EXPECT_EQ(TxSlot(slot)[3], 1u) << slot;
  }
  const std::vector<std::uint32_t> references = References();
  EXPECT_EQ(std::accumulate(references.begin(), references.end(), 0u), 16u);  // 4 taken, 12 more
  for (const std::int32_t index : buffers) EXPECT_EQ(references[index], 4u);

  // The same through the generic entry, frames and all: 15 handed over.
  Close();
  OpenRings(20);
  count = 0xFFFFFFFF;
  ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(frames.data())),
                                     256, 64, &count),
            HWL_SUCCESS);
  EXPECT_EQ(count, 15u);
  EXPECT_EQ(Register(kTxTail), 15u);
  EXPECT_EQ(Tx().next_descriptor, 15u);
  for (std::uint32_t slot = 0; slot < 15; ++slot) EXPECT_EQ(TxSlot(slot)[3], 0u) << slot;
  EXPECT_EQ(TxSlot(15)[3], 1u);
}

// Loading fewer descriptors than frames gives back the buffers no slot took;
// total bytes short of a frame and frames longer than a buffer are refused.
TEST_F(Gbe1Frames, LoadingFewerSlotsThanFramesKeepsNoSpareBuffer) {
  OpenRings(20);
  const auto frames = Frame(4 * 64, 0);
  std::uint32_t count = 2;
  ASSERT_EQ(HwlGbe1LoadPackets(adapter_, 0, frames.data(), 256, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), Pool().Count - 2);
  std::uint32_t loaded = 0;
  EXPECT_EQ(HwlGbe1LoadPackets(adapter_, 0, frames.data(), 32, 64, &loaded), HWL_INVALID_PARAMETER);
  // A frame longer than a pool buffer is refused as a single frame is.
  const std::uint32_t size = Pool().BufferSize + 1;
  const std::vector<std::uint8_t> long_frame(size, 0x5A);
  loaded = 4;
  EXPECT_EQ(HwlGbe1LoadPackets(adapter_, 0, long_frame.data(), size, size, &loaded),
            status::kThePacketSizeIsTooLargeForThisAdapter);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), Pool().Count - 2);
}

// A tail or head the device reports outside the ring is refused with
// nothing touched: no buffer taken or given back, no slot written.
TEST_F(Gbe1Frames, PositionsOutsideTheRingAreRefused) {
  const struct {
    const char* name;
    std::uint32_t head;
    std::uint32_t tail;
  } kCases[] = {{"tail at the count", 0, 16}, {"tail far out", 0, 0xFFFFFFF0}, {"head at the count", 16, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenRings(20);
    // One frame out and not yet done: its buffer must stay taken.
    const auto frame = Frame(64, 9);
    ASSERT_EQ(HwlGbe1TransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 64, nullptr), HWL_SUCCESS);
    const std::vector<std::uint32_t> references = References();
    const std::uint32_t next_buffer = Pool().Next;
    std::vector<std::uint8_t> ring(16 * 16);
    std::memcpy(ring.data(), Tx().ring, ring.size());
    SetRegister(kTxHead, c.head);
    SetRegister(kTxTail, c.tail);
    std::uint32_t count = 0xFFFFFFFF;
    EXPECT_EQ(HwlGbe1GetTransmitDescriptorCountOnQueue(adapter_, 0, &count), status::kHardwareFailure);
    count = 0xFFFFFFFF;
    EXPECT_EQ(HwlGbe1LoadPackets(adapter_, 0, frame.data(), 64, 64, &count), status::kHardwareFailure);
    count = 4;
    EXPECT_EQ(HwlGbe1TransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), status::kHardwareFailure);
    EXPECT_EQ(HwlGbe1TransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 64, nullptr),
              status::kHardwareFailure);
    EXPECT_EQ(References(), references);
    EXPECT_EQ(Pool().Next, next_buffer);
    EXPECT_EQ(std::memcmp(ring.data(), Tx().ring, ring.size()), 0);
    EXPECT_EQ(Tx().next_descriptor, 1u);
  }
}

// ---- counts ----------------------------------------------------------------------------------

// Head 5, tail 9 on 16 slots leave 11 free; the walk back from the head
// gives the buffers of the slots the device is done with.
TEST_F(Gbe1Frames, HeadTailCountFreesWhatTheDeviceFinished) {
  OpenRings(20);
  const auto frame = Frame(64, 1);
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(HwlGbe1TransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 64, nullptr), HWL_SUCCESS);
  }
  EXPECT_EQ(Register(kTxTail), 9u);
  SetRegister(kTxHead, 5);
  std::uint32_t count = 0;
  ASSERT_EQ(HwlGbe1GetTransmitDescriptorCountOnQueue(adapter_, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 11u);
  for (std::uint32_t slot = 0; slot < 9; ++slot) EXPECT_EQ(Tx().buffer_index[slot] == -1, slot < 5) << slot;
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), Pool().Count - 4);
  // The generic count is the fewer of free slots and free buffers.
  ASSERT_EQ(HwlGetTransmitResourceCountOnQueue(adapter_, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 11u);
}

// The head word at the ring's count is no position: no free descriptors
// and "Head Writeback failed".
TEST_F(Gbe1Frames, HeadWordAtTheCountFails) {
  OpenRings(64);
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 4), HWL_SUCCESS);
  ASSERT_NE(Tx().head_writeback, nullptr);
  *Tx().head_writeback = 16;
  Tx().free_descriptors = 7;
  std::uint32_t count = 7;
  EXPECT_EQ(HwlGbe1GetTransmitDescriptorCountOnQueue(adapter_, 0, &count), status::kHeadWritebackFailed);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Tx().free_descriptors, 0u);
  *Tx().head_writeback = 4;
  SetRegister(kTxTail, 0);
  EXPECT_EQ(HwlGbe1GetTransmitDescriptorCountOnQueue(adapter_, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 3u);
}

// The write-back count walks from the next slot: empty and context slots
// and finished data are free (their buffers given back), the first
// unfinished data slot ends it; one is kept back.
TEST_F(Gbe1Frames, WritebackCountStopsAtTheFirstUnfinishedSlot) {
  OpenRings(20);
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 1), HWL_SUCCESS);
  const auto frame = Frame(64, 1);
  ASSERT_EQ(HwlGbe1TransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 64, nullptr), HWL_SUCCESS);
  ASSERT_EQ(HwlGbe1TransmitData(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 64, nullptr), HWL_SUCCESS);
  Tx().next_descriptor = 14;
  TxSlot(14)[2] = 0x20000000;  // an extended context
  TxSlot(0)[3] |= 1;           // slot 0 finished, slot 1 not
  std::uint32_t count = 0;
  ASSERT_EQ(HwlGbe1GetTransmitDescriptorCountOnQueue(adapter_, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 2u);  // 14, 15 and 0, less one
  EXPECT_EQ(Tx().buffer_index[0], -1);
  EXPECT_GE(Tx().buffer_index[1], 0);
}

// Receive method 2: (head - tail - 1) mod count; an empty ring (tail one
// behind head) has nothing ready; positions outside the ring are refused.
TEST_F(Gbe1Frames, ReadyCountFromHeadAndTail) {
  OpenRings(20);
  adapter_->RxResourceMethod = 2;
  const struct {
    std::uint32_t head;
    std::uint32_t tail;
    HWL_STATUS status;
    std::uint32_t ready;
  } kCases[] = {
      {0, 15, HWL_SUCCESS, 0}, {5, 2, HWL_SUCCESS, 2}, {2, 5, HWL_SUCCESS, 12},
      {5, 4, HWL_SUCCESS, 0},  {3, 3, HWL_SUCCESS, 15}, {16, 2, status::kHardwareFailure, 0},
      {2, 16, status::kHardwareFailure, 0},
  };
  for (const auto& c : kCases) {
    SetRegister(kRxHead, c.head);
    SetRegister(kRxTail, c.tail);
    std::uint32_t ready = 0;
    EXPECT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &ready), c.status) << c.head << " " << c.tail;
    EXPECT_EQ(ready, c.ready) << c.head << " " << c.tail;
  }
  // By the done bits: the run of finished slots from the next one.
  adapter_->RxResourceMethod = 0;
  for (std::uint32_t slot : {0u, 1u, 2u, 4u}) RxSlot(slot)[3] = 0x3;
  std::uint32_t ready = 0;
  ASSERT_EQ(_HwlGbe1GetCurrentRxQueueResourceCount(adapter_, &ready), HWL_SUCCESS);
  EXPECT_EQ(ready, 3u);
  EXPECT_EQ(Rx().ready_count, 3u);
}

// ---- receiving -------------------------------------------------------------------------------

// The receive flags from the write-back: end of packet, the error bits in
// their order (legacy error 0x08 maps to nothing), the legacy VLAN tag,
// and on the typed descriptors the packet type (code 62) and the hash
// type and hash (generation 4).
TEST_F(Gbe1Frames, ReceiveFlagsDecodeTheWriteback) {
  const struct {
    const char* name;
    std::uint32_t code;
    std::uint32_t type;
    std::array<std::uint32_t, 4> writeback;  // length 60 in its field
    std::uint32_t flags;
    std::uint32_t hash;
  } kCases[] = {
      {"legacy, no error", 20, 0, {0, 0, 60, 0x03}, 0x1, 0},
      {"legacy error 0x01", 20, 0, {0, 0, 60, 0x0103}, 0x3, 0},
      {"legacy error 0x08", 20, 0, {0, 0, 60, 0x0803}, 0x1, 0},
      {"legacy errors 0xFF", 20, 0, {0, 0, 60, 0xFF03}, 0xFF, 0},
      {"legacy error 0x10", 20, 0, {0, 0, 60, 0x1003}, 0x11, 0},
      {"legacy VLAN", 20, 0, {0, 0, 60, 0x0123000B}, 0x01230001, 0},
      {"typed, no error", 60, 1, {0, 0, 0x3, 60}, 0x1, 0},
      {"typed error bit 24", 60, 1, {0, 0, 0x01000003, 60}, 0x3, 0},
      {"typed error bit 27", 60, 1, {0, 0, 0x08000003, 60}, 0x1, 0},
      {"typed errors 31-28", 60, 1, {0, 0, 0xF0000003, 60}, 0xF1, 0},
      {"code 62 packet type", 62, 1, {0x8050, 0, 0x3, 60}, 0x500001, 0},
      {"generation 4 hash", 64, 1, {0x3, 0xCAFEF00D, 0x3, 60}, 0x1800001, 0xCAFEF00D},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenRings(c.code);
    if (c.type == 1) {
      ASSERT_EQ(HwlGbe1SetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
    }
    const auto frame = Frame(60, 5);
    Deliver(frame, c.writeback);
    std::vector<std::uint8_t> buffer(100);
    std::uint32_t length = 100;
    std::uint32_t flags = 0xDEAD0000;
    ASSERT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer.data(), &length, &flags), HWL_SUCCESS);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(length, 60u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
    EXPECT_EQ(adapter_->ReceiveHash, c.hash);
  }
}

// A frame longer than the caller's buffer is cut to it, one longer than the
// receive buffer to the receive buffer; either way the slot goes back to
// the device with its buffer's address and the tail on it.
TEST_F(Gbe1Frames, LongFramesAreCutAndTheirSlotRecycled) {
  const struct {
    const char* name;
    std::uint32_t code;
    std::uint32_t written;  // the write-back's length
    std::uint32_t room;
    std::uint32_t copied;
  } kCases[] = {
      {"longer than the caller's buffer", 20, 100, 60, 60},
      {"longer than the receive buffer", 20, 0xFFFF, 0x10000, 0},
      {"advanced, longer than the receive buffer", 60, 0xFFFF, 0x10000, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenRings(c.code);
    const bool typed = c.code >= 60;
    if (typed) {
      ASSERT_EQ(HwlGbe1SetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
    }
    const std::uint32_t copied = c.copied != 0 ? c.copied : ReceiveBufferBytes();  // 0: the whole receive buffer
    const auto frame = Frame(ReceiveBufferBytes(), 11);
    const std::array<std::uint32_t, 4> writeback =
        typed ? std::array<std::uint32_t, 4>{0, 0, 0x3, c.written} : std::array<std::uint32_t, 4>{0, 0, c.written, 0x3};
    const std::array<std::uint32_t, 4> written = Deliver(frame, writeback);
    std::vector<std::uint8_t> buffer(c.room + 16, 0xEE);
    std::uint32_t length = c.room;
    std::uint8_t descriptor[16] = {};
    ASSERT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter_, 0, buffer.data(), &length, nullptr, descriptor),
              HWL_SUCCESS);
    EXPECT_EQ(length, copied);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + copied, buffer.begin()));
    EXPECT_EQ(buffer[copied], 0xEE);
    EXPECT_EQ(std::memcmp(descriptor, written.data(), 16), 0);
    EXPECT_EQ(std::memcmp(Rx().descriptor_shadow, written.data(), 16), 0);
    const std::uint64_t physical = Rx().buffer_physical[0];
    EXPECT_EQ(RxSlot(0)[0], static_cast<std::uint32_t>(physical));
    EXPECT_EQ(RxSlot(0)[1], static_cast<std::uint32_t>(physical >> 32));
    EXPECT_EQ(RxSlot(0)[2], typed ? static_cast<std::uint32_t>(physical) : 0u);
    EXPECT_EQ(RxSlot(0)[3], typed ? static_cast<std::uint32_t>(physical >> 32) : 0u);
    EXPECT_EQ(Register(kRxTail), 0u);
    EXPECT_EQ(Rx().next_descriptor, 1u);
  }
}

// Nothing received: "Resource is unavailable", the slot stays the device's.
TEST_F(Gbe1Frames, NothingReceivedLeavesTheSlot) {
  OpenRings(20);
  const std::uint32_t tail = Register(kRxTail);
  std::uint8_t buffer[64];
  std::uint32_t length = sizeof(buffer);
  HwlSetDebugMask(0x10);
  (void)TakeTrace();
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer, &length, nullptr), status::kResourceIsUnavailable);
  EXPECT_EQ(Rx().next_descriptor, 0u);
  EXPECT_EQ(Register(kRxTail), tail);
  const auto trace = TakeTrace();
  HwlSetDebugMask(0);
  EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                         [](const std::string& line) { return line.find("Resource not available") != std::string::npos; }),
            trace.end());
  // Recycling by hand moves on all the same.
  EXPECT_EQ(HwlRecycleRxQueueDescriptor(adapter_, 0xFFFFFFFF), HWL_SUCCESS);
  EXPECT_EQ(Rx().next_descriptor, 1u);
  EXPECT_EQ(Register(kRxTail), 0u);
  EXPECT_EQ(HwlGbe1RecycleRxQueueDescriptor(adapter_, 5), HWL_INVALID_PARAMETER);
}

// ---- offload builders ------------------------------------------------------------------------

struct OffloadCase {
  const char* name;
  std::uint32_t code;
  std::uint32_t features;
  std::uint16_t flags;
  HWL_STATUS status;
  std::array<std::uint32_t, 4> data;  // what the builders add to the data descriptor
  std::array<std::uint32_t, 4> context;
  bool post_context;
};

// The record every row uses: MAC 14, IP 20 (checksum offset 10), IPv4,
// TCP with a 20-byte header, checksum start 34 and offset 16, MSS 1460,
// payload 5000, no SNAP, trailer 0x21.
Gbe1TxOffloadRecord OffloadRecord(std::uint16_t flags) {
  Gbe1TxOffloadRecord r{};
  r.flags = flags;
  r.mac_header_length = 14;
  r.ip_header_length = 20;
  r.ip_version = 1;
  r.l4_header_length = 20;
  r.l4_protocol = 1;
  r.l4_checksum_offset = 16;
  r.l4_checksum_start = 34;
  r.maximum_segment_size = 1460;
  r.payload_length = 5000;
  r.ip_checksum_offset = 10;
  r.ipsec_trailer = 0x21;
  return r;
}

constexpr std::uint32_t kGen2Context0 = 14 | (14 + 10) << 8 | (14 + 20 - 1) << 16;
constexpr std::uint32_t kAdvContext0 = 14 << 9 | 20;

const OffloadCase kOffloadCases[] = {
    {"generation 1 checksum", 8, 0x4, 0x10, status::kNotImplemented, {}, {}, false},
    {"generation 2 L4 checksum", 20, 0x4, 0x10, HWL_SUCCESS,
     {0, 0, 0x2B100000, 0x300}, {kGen2Context0, 34 | 16 << 8, 0x23000000, 0}, true},
    {"generation 2 IP checksum", 20, 0x1, 0x1, HWL_SUCCESS,
     {0, 0, 0x2B100000, 0x100}, {kGen2Context0, 34 | 16 << 8, 0x23000000, 0}, true},
    {"generation 2 flag not asked", 20, 0x4, 0x1, HWL_SUCCESS, {}, {}, false},
    {"generation 2 segmentation", 20, 0x2000, 0x10, HWL_SUCCESS,
     {0, 0, 0x2F100000, 0x300},
     {kGen2Context0, 34 | 16 << 8, 0x27000000 | 5000, 1460u << 16 | 54 << 8}, true},
    {"generation 3 L4 checksum", 60, 0x4, 0x10, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x300}, {kAdvContext0, 0, 0x20200C00, 0}, true},
    {"generation 4 later checksum", 64, 0x200000, 0x20, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x200}, {kAdvContext0, 0, 0x20200C00, 0}, true},
    {"generation 4 segmentation", 64, 0x2000, 0x10, HWL_SUCCESS,
     {0, 0, 0x82000000, 0x300 | 5000u << 14}, {kAdvContext0, 0, 0x20200C00, 1460u << 16 | 20 << 8}, true},
    {"link security on 62", 62, 0x4000, 0, HWL_SUCCESS, {0, 0, 0x40000, 0}, {}, false},
    {"link security on 52", 52, 0x4000, 0, HWL_SUCCESS, {0, 0, 0x10000000, 0}, {}, false},
    {"link security on 20", 20, 0x4000, 0, status::kNotImplemented, {}, {}, false},
    {"link security after a checksum drops the context", 62, 0x4004, 0x10, HWL_SUCCESS,
     {0, 0, 0x02040000, 0x300}, {kAdvContext0, 0, 0x20200C00, 0}, false},
    {"IPsec on 62", 62, 0x8000, 0, HWL_SUCCESS, {0, 0, 0, 0x400}, {kAdvContext0, 3, 0x20206C21, 0}, true},
    {"IPsec on 60", 60, 0x8000, 0, status::kNotImplemented, {}, {}, false},
    {"time stamp on 64", 64, 0x10000, 0, HWL_SUCCESS, {0, 0, 0x80000, 0}, {}, false},
    {"time stamp on 31", 31, 0x10000, 0, HWL_SUCCESS, {0, 0, 0, 0x10}, {}, false},
    {"time stamp on 20", 20, 0x10000, 0, status::kNotImplemented, {}, {}, false},
    {"congestion on 62", 62, 0x80000, 0, HWL_SUCCESS, {0, 0, 0, 0x80}, {0, 0, 0x20200000, 0}, true},
    {"congestion on 64", 64, 0x80000, 0, HWL_SUCCESS, {}, {0, 0, 0x20200000, 0}, true},
};

// Each builder's words by feature and generation; the last builder that
// runs decides the answer and whether the context goes.
TEST_F(Gbe1Frames, OffloadBuildersByFeatureAndGeneration) {
  std::uint32_t open_code = 0;
  for (const OffloadCase& c : kOffloadCases) {
    SCOPED_TRACE(c.name);
    if (c.code != open_code) {
      Fit(DeviceIdOfCode(c.code));
      Open();
      open_code = c.code;
      // IPsec: SA 3 of four current, its mode 2 (both mode bits).
      _HwlFreeConfigurationRecords(adapter_);
      adapter_->Operations.GetIpsecSaCount = [](HwlAdapter*) -> std::uint32_t { return 4; };
      std::array<HwlIpsecSa, 4> table{};
      table[3].Settings[2] = 2;
      HwlIpsecConfiguration ipsec{};
      ipsec.SaTable = table.data();
      ipsec.CurrentSa = 3;
      ASSERT_EQ(HwlSetIpsecConfiguration(adapter_, &ipsec), HWL_SUCCESS);
    }
    adapter_->EnabledFeatures = c.features;
    const Gbe1TxOffloadRecord record = OffloadRecord(c.flags);
    std::memcpy(adapter_->TxOffloadConfiguration.Data, &record, GBE1_TX_OFFLOAD_RECORD_BYTES);
    // The link-security transmit mode: on.
    const std::uint32_t mode = 2;
    std::memcpy(adapter_->WiresafeConfiguration.Data + 72, &mode, sizeof(mode));
    std::array<std::uint32_t, 4> data{};
    std::array<std::uint32_t, 4> context{};
    const std::uint32_t base = c.code >= 60 ? 0x2B300000 : c.code >= 20 ? 0x2B100000 : 0x2B000000;
    data[2] = base;
    bool post = !c.post_context;
    EXPECT_EQ(_HwlGbe1BuildOffloadDescriptors(adapter_, data.data(), context.data(), &post), c.status);
    if (c.status != HWL_SUCCESS) continue;
    std::array<std::uint32_t, 4> expected_data = c.data;
    expected_data[2] |= base;
    EXPECT_EQ(data, expected_data);
    EXPECT_EQ(context, c.context);
    EXPECT_EQ(post, c.post_context);
  }
}

}  // namespace
}  // namespace gbe1_test
