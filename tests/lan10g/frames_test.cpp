// The 10-gigabit module's test frames on a started controller: the
// transmit commands of both descriptor forms, caller descriptors, the free
// descriptors a post needs, the completion wait by done bit or head word,
// receiving with truncation and recycling, the receive flags of both
// write-back forms, and write-backs or states a device or caller should
// never leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_txrx.h"
#include "adapters/module3/lan10g_txrx_offload.h"
#include "hwl_txpool.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/ring_words.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kTxHead0 = 0x6010;

class Lan10gFrames : public Lan10gControllerTest {
 protected:
  // An owned controller, started, both units on; `stalled`: the device
  // takes no transmit descriptor, so a test reads them as posted.
  void Start(std::uint16_t device_id, bool stalled = false) {
    Fit(device_id);
    Open(kOwned);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
    nic_->rings().faults.transmit_stalled = stalled;
    nic_->registers.log.clear();
  }
  Lan10gTxQueue& Tx(std::uint32_t queue) { return context_->TxQueues[queue]; }
  Lan10gRxQueue& Rx(std::uint32_t queue) { return context_->RxQueues[queue]; }
  std::uint32_t Peek(std::uint32_t offset) const { return static_cast<std::uint32_t>(nic_->registers.Peek(offset, 4)); }
  std::uint32_t LastPosted() {
    const Lan10gTxQueue& tx = Tx(0);
    return (tx.NextToUse == 0 ? tx.DescriptorCount : tx.NextToUse) - 1;
  }
  std::uint32_t FreeBuffers() { return _HwlCountFreeTransmitBuffers(adapter_); }
  std::vector<std::uint8_t> PoolBytes(std::int32_t index, std::uint32_t length) {
    const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter_, static_cast<std::uint32_t>(index));
    std::vector<std::uint8_t> bytes(length);
    if (buffer != nullptr) HwlCopyFromMappedMemory(bytes.data(), buffer->VirtualAddress, length);
    return bytes;
  }
  bool Wrote(std::uint32_t offset) const {
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == offset) return true;
    }
    return false;
  }
};

// Each form's command word with the caller's flags, and a caller's
// descriptor whose length and status fields hold junk: the frame's length
// replaces the field and the status the device writes is cleared. The
// frame sits in the pool buffer the descriptor points at; the tail follows.
TEST_F(Lan10gFrames, CommandWordsOfBothForms) {
  Start(kVelnik, true);
  struct Case {
    const char* name;
    std::uint32_t type;
    std::optional<std::uint32_t> flags;
    std::optional<DescriptorWords> caller;  // posted by TransmitDataAndDescriptor
    std::uint32_t w2;
    std::uint32_t w3;
  };
  constexpr std::uint32_t kLength = 60;
  const Case kCases[] = {
      {"legacy, no flags", 0, std::nullopt, std::nullopt, 0x0B000000 | kLength, 0},
      {"legacy, VLAN 0x64", 0, 0x00640005, std::nullopt, 0x4B000000 | kLength, 0x00640000},
      {"legacy, no end of packet", 0, 0, std::nullopt, 0x0A000000 | kLength, 0},
      {"advanced, no flags", 1, std::nullopt, std::nullopt, 0x2B300000 | kLength, kLength << 14},
      {"advanced, no end of packet", 1, 0, std::nullopt, 0x2A300000 | kLength, kLength << 14},
      {"advanced, a VLAN request is legacy's", 1, 0x00640005, std::nullopt, 0x2B300000 | kLength, kLength << 14},
      {"legacy caller", 0, std::nullopt, DescriptorWords{0, 0, 0x0B00FFFF, 0xFFFF00FF}, 0x0B000000 | kLength,
       0xFFFF0000},
      {"advanced caller", 1, std::nullopt, DescriptorWords{0, 0, 0x2B30FFFF, 0xFFFFFFFF}, 0x2B300000 | kLength,
       0x3FF0 | kLength << 14},
  };
  const std::vector<std::uint8_t> frame = Frame(kLength);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(HwlSetTxDescriptorType(adapter_, c.type), HWL_SUCCESS);
    std::uint32_t flags = c.flags.value_or(0);
    std::uint32_t* passed = c.flags ? &flags : nullptr;
    void* data = const_cast<std::uint8_t*>(frame.data());
    if (c.caller) {
      DescriptorWords caller = *c.caller;
      ASSERT_EQ(HwlTransmitDataAndDescriptorOnQueue(adapter_, 0, data, kLength, passed, caller.data()), HWL_SUCCESS);
    } else {
      ASSERT_EQ(HwlTransmitDataOnQueue(adapter_, 0, data, kLength, passed), HWL_SUCCESS);
    }
    const std::uint32_t slot = LastPosted();
    const std::int32_t buffer = Tx(0).BufferIndex[slot];
    ASSERT_GE(buffer, 0);
    const std::uint64_t physical = HwlGetTransmitBufferRecord(adapter_, static_cast<std::uint32_t>(buffer))->PhysicalAddress;
    EXPECT_EQ(Descriptor(Tx(0).Ring, slot), (DescriptorWords{Low(physical), High(physical), c.w2, c.w3}));
    EXPECT_EQ(PoolBytes(buffer, kLength), frame);
    EXPECT_EQ(Peek(kTxTail0), Tx(0).NextToUse);
  }
}

// A caller's descriptor: none is refused; a context descriptor goes as it
// is, with no pool buffer even when data comes with it.
TEST_F(Lan10gFrames, CallerDescriptorsWithoutData) {
  Start(kVelnik, true);
  EXPECT_EQ(HwlTransmitDescriptorOnQueue(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(Tx(0).NextToUse, 0u);
  const std::uint32_t free_buffers = FreeBuffers();
  DescriptorWords context{0x00641234, 0x5, 0x20200C00, 0x00400100};
  const std::vector<std::uint8_t> frame = Frame(60);
  ASSERT_EQ(HwlTransmitDataAndDescriptorOnQueue(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 60, nullptr,
                                                context.data()),
            HWL_SUCCESS);
  EXPECT_EQ(Descriptor(Tx(0).Ring, 0), context);
  EXPECT_EQ(Tx(0).BufferIndex[0], -1);
  ASSERT_EQ(HwlTransmitDescriptorOnQueue(adapter_, 0, context.data()), HWL_SUCCESS);
  EXPECT_EQ(Descriptor(Tx(0).Ring, 1), context);
  EXPECT_EQ(FreeBuffers(), free_buffers);
  EXPECT_EQ(Peek(kTxTail0), 2u);
}

// With three descriptors free only a frame's last descriptor may go; one
// that is not refused before anything is taken or written.
TEST_F(Lan10gFrames, ThreeFreeDescriptorsTakeOnlyAnEndOfPacket) {
  Start(kVelnik, true);
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 2), HWL_SUCCESS);
  nic_->registers.Set(kTxHead0, 4);  // head 4, tail 0: three free
  const std::vector<std::uint8_t> frame = Frame(60);
  void* data = const_cast<std::uint8_t*>(frame.data());
  const std::uint32_t free_buffers = FreeBuffers();
  std::uint32_t middle = 0;
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, data, 60, &middle), status::kResourceIsUnavailable);
  EXPECT_EQ(Tx(0).FreeCount, 3u);
  EXPECT_EQ(Tx(0).NextToUse, 0u);
  EXPECT_EQ(Descriptor(Tx(0).Ring, 0), DescriptorWords{});
  EXPECT_EQ(FreeBuffers(), free_buffers);
  EXPECT_FALSE(Wrote(kTxTail0));
  std::uint32_t last = 1;
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, data, 60, &last), HWL_SUCCESS);
  EXPECT_EQ(Tx(0).NextToUse, 1u);
  EXPECT_EQ(Peek(kTxTail0), 1u);
}

// A frame whose offload needs a context descriptor goes only behind it:
// with room for the frame's last descriptor but not for the context, it
// would go on another frame's context. Nothing goes.
TEST_F(Lan10gFrames, OffloadedFrameWithoutRoomForItsContextIsRefused) {
  Start(kVelnik, true);
  ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 2), HWL_SUCCESS);
  nic_->registers.Set(kTxHead0, 4);  // three free
  Lan10gTxOffloadRecord offload{};
  offload.RequestFlags = 0x10;  // TCP checksum
  offload.Ipv4 = 1;
  offload.L4Type = 1;
  std::memcpy(&adapter_->TxOffloadConfiguration, &offload, sizeof(offload));
  adapter_->EnabledFeatures = 0x4;
  const std::uint32_t free_buffers = FreeBuffers();
  const std::vector<std::uint8_t> frame = Frame(60);
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 60, nullptr),
            status::kResourceIsUnavailable);
  EXPECT_EQ(Tx(0).NextToUse, 0u);
  EXPECT_EQ(Descriptor(Tx(0).Ring, 0), DescriptorWords{});
  EXPECT_EQ(FreeBuffers(), free_buffers);
  EXPECT_FALSE(Wrote(kTxTail0));
}

// A frame longer than a pool buffer would be copied past it: refused,
// nothing taken, written or queued. One that fills the buffer goes.
TEST_F(Lan10gFrames, FrameLongerThanAPoolBufferIsRefused) {
  Start(kVelnik, true);
  const std::uint32_t size = adapter_->TransmitBufferPool.BufferSize;
  const std::vector<std::uint8_t> frame = Frame(size + 1);
  void* data = const_cast<std::uint8_t*>(frame.data());
  const std::uint32_t free_buffers = FreeBuffers();
  for (const std::uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(HwlSetTxDescriptorType(adapter_, type), HWL_SUCCESS);
    EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, data, size + 1, nullptr), status::kThePacketSizeIsTooLargeForThisAdapter);
    EXPECT_EQ(Tx(0).NextToUse, 0u);
    EXPECT_EQ(Descriptor(Tx(0).Ring, 0), DescriptorWords{});
    EXPECT_EQ(FreeBuffers(), free_buffers);
    EXPECT_FALSE(Wrote(kTxTail0));
  }
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, data, size, nullptr), HWL_SUCCESS);
  EXPECT_EQ(PoolBytes(Tx(0).BufferIndex[0], size), std::vector<std::uint8_t>(frame.begin(), frame.end() - 1));
}

// The wait watches the last descriptor's done bit, or with the head
// write-back method the head word reaching the tail; done gives the pool
// buffer back. Neither coming within the time-out (in milliseconds) times
// out with the buffer still held.
TEST_F(Lan10gFrames, WaitsByDoneBitOrHeadWordElseTimesOut) {
  Start(kVelnik);
  const std::vector<std::uint8_t> frame = Frame(60);
  void* data = const_cast<std::uint8_t*>(frame.data());
  const std::uint32_t free_buffers = FreeBuffers();
  sim::DmaRings& rings = nic_->rings();

  ASSERT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, data, 60, 1, nullptr), HWL_SUCCESS);
  EXPECT_EQ(rings.counters.frames_sent, 1u);
  EXPECT_EQ(Tx(0).BufferIndex[0], -1);
  EXPECT_EQ(FreeBuffers(), free_buffers);

  // Nothing marks the descriptor done: the whole time-out passes.
  rings.faults.transmit_done_never = true;
  const std::uint64_t before = machine_.clock.NowMicroseconds();
  EXPECT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, data, 60, 1, nullptr), status::kTransmitPacketTimedOut);
  EXPECT_GE(machine_.clock.NowMicroseconds() - before, 1000u);
  EXPECT_GE(Tx(0).BufferIndex[1], 0) << "the buffer stays with its descriptor";
  EXPECT_EQ(FreeBuffers(), free_buffers - 1);

  // By the head word, done bits are not needed; a head word that never
  // reaches the tail times out.
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 4), HWL_SUCCESS);
  ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetCurrentTxQueue(adapter_, 0), HWL_SUCCESS);  // allocated and programmed anew
  const std::uint32_t pool = FreeBuffers();
  ASSERT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, data, 60, 1, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Tx(0).BufferIndex[0], -1);
  EXPECT_EQ(FreeBuffers(), pool);
  rings.faults.head_word = 0;
  EXPECT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, data, 60, 1, nullptr), status::kTransmitPacketTimedOut);
  EXPECT_GE(Tx(0).BufferIndex[1], 0);
}

// A frame is copied at no more than the caller's room and the frame, its
// descriptor handed back to the device either way (kept in the shadow,
// armed again, the tail on it); with nothing received nothing moves.
TEST_F(Lan10gFrames, ReceiveTruncatesAndRecycles) {
  Start(kVelnik);
  const std::vector<std::uint8_t> frame = Frame(100, 9);
  ASSERT_TRUE(nic_->rings().Receive(frame));
  std::vector<std::uint8_t> buffer(200);
  std::uint32_t length = 40;
  std::uint32_t flags = 0;
  DescriptorWords written{};
  ASSERT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter_, 0, buffer.data(), &length, &flags, written.data()),
            HWL_SUCCESS);
  EXPECT_EQ(length, 40u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 40, frame.begin()));
  EXPECT_EQ(buffer[40], 0);
  EXPECT_EQ(flags, 1u);
  const Lan10gRxQueue& rx = Rx(0);
  EXPECT_EQ(written, (DescriptorWords{Low(rx.BufferPhysical[0]), High(rx.BufferPhysical[0]), 100, 0x3}));
  DescriptorWords shadow{};
  std::memcpy(shadow.data(), rx.Shadow, 16);
  EXPECT_EQ(shadow, written);
  EXPECT_EQ(Descriptor(rx.Ring, 0), (DescriptorWords{Low(rx.BufferPhysical[0]), High(rx.BufferPhysical[0]), 0, 0}));
  EXPECT_EQ(Peek(kRxTail0), 0u);
  EXPECT_EQ(rx.NextToClean, 1u);

  nic_->registers.log.clear();
  length = 200;
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer.data(), &length, &flags), status::kResourceIsUnavailable);
  EXPECT_EQ(length, 200u);
  EXPECT_EQ(rx.NextToClean, 1u);
  EXPECT_FALSE(Wrote(kRxTail0));

  // Room for all of it; then a frame taken with no buffer at all.
  ASSERT_TRUE(nic_->rings().Receive(frame));
  ASSERT_TRUE(nic_->rings().Receive(frame));
  ASSERT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer.data(), &length, &flags), HWL_SUCCESS);
  EXPECT_EQ(length, 100u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
  ASSERT_EQ(HwlReceiveDataOnQueue(adapter_, 0, nullptr, nullptr, nullptr), HWL_SUCCESS);
  EXPECT_EQ(rx.NextToClean, 3u);
  EXPECT_EQ(Peek(kRxTail0), 2u);
}

// Both ways of counting the receive ring see the frames waiting, no more:
// by the done bits from next to clean, and by the device's head against
// the tail (which trails next to clean by the descriptor given back last),
// before and after frames are taken and as the ring wraps.
TEST_F(Lan10gFrames, BothReceiveCountsSeeTheFramesWaiting) {
  Start(kVelnik);
  const std::vector<std::uint8_t> frame = Frame(60, 3);
  const auto counts = [this] {
    std::vector<std::uint32_t> seen;
    for (const std::uint32_t method : {1u, 2u}) {
      EXPECT_EQ(HwlSetResourceCalculationMethod(adapter_, 0, method), HWL_SUCCESS);
      std::uint32_t count = 99;
      EXPECT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &count), HWL_SUCCESS);
      seen.push_back(count);
    }
    return seen;
  };
  const std::uint32_t descriptors = Rx(0).DescriptorCount;
  ASSERT_GT(descriptors, 4u);
  EXPECT_EQ(counts(), (std::vector<std::uint32_t>{0, 0}));
  // Rounds that end with next to clean past the ring's end once.
  std::uint32_t taken = 0;
  while (taken < descriptors + 3) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(nic_->rings().Receive(frame));
    EXPECT_EQ(counts(), (std::vector<std::uint32_t>{3, 3})) << "after " << taken << " taken";
    ASSERT_EQ(HwlReceiveDataOnQueue(adapter_, 0, nullptr, nullptr, nullptr), HWL_SUCCESS);
    EXPECT_EQ(counts(), (std::vector<std::uint32_t>{2, 2}));
    ASSERT_EQ(HwlReceiveDataOnQueue(adapter_, 0, nullptr, nullptr, nullptr), HWL_SUCCESS);
    ASSERT_EQ(HwlReceiveDataOnQueue(adapter_, 0, nullptr, nullptr, nullptr), HWL_SUCCESS);
    EXPECT_EQ(counts(), (std::vector<std::uint32_t>{0, 0}));
    taken += 3;
  }
}

struct FlagCase {
  const char* name;
  DescriptorWords words;  // the write-back, buffer words aside
  std::uint32_t flags;
};

// Legacy write-backs: status in word 3 bits 0-7, errors in 8-15, the tag
// above.
constexpr FlagCase kLegacyFlags[] = {
    {"done, not the end", {0, 0, 60, 0x1}, 0},
    {"end of packet", {0, 0, 60, 0x3}, 0x1},
    {"error bit 0", {0, 0, 60, 0x0103}, 0x3},
    {"error bit 1", {0, 0, 60, 0x0203}, 0x101},
    {"error bit 2 unmapped", {0, 0, 60, 0x0403}, 0x1},
    {"error bit 3", {0, 0, 60, 0x0803}, 0x201},
    {"error bit 4", {0, 0, 60, 0x1003}, 0x401},
    {"error bit 5", {0, 0, 60, 0x2003}, 0x801},
    {"error bit 6", {0, 0, 60, 0x4003}, 0x21},
    {"error bit 7", {0, 0, 60, 0x8003}, 0x41},
    {"VLAN packet", {0, 0, 60, 0x0064000B}, 0x00640001},
    {"a tag without the VLAN status", {0, 0, 60, 0x00640003}, 0x1},
};

// Advanced write-backs: status and errors in word 2, packet and hash types
// in word 0, the hash in word 1, the length and tag in word 3.
constexpr std::uint32_t kChecked = 1u << 17;
constexpr FlagCase kAdvancedFlags[] = {
    {"done, not the end", {0, 0, 0x1, 60}, 0},
    {"end of packet", {0, 0, 0x3, 60}, 0x1},
    {"a tag is not legacy's", {0, 0, 0x3, 0x00640000 | 60}, 0x1},
    {"error bit 24", {0, 0, 0x01000003, 60}, 0x3},
    {"error bit 25", {0, 0, 0x02000003, 60}, 0x101},
    {"error bit 26 unmapped", {0, 0, 0x04000003, 60}, 0x1},
    {"error bit 27", {0, 0, 0x08000003, 60}, 0x201},
    {"error bit 28", {0, 0, 0x10000003, 60}, 0x401},
    {"error bit 29", {0, 0, 0x20000003, 60}, 0x801},
    {"error bit 30", {0, 0, 0x40000003, 60}, 0x21},
    {"error bit 31", {0, 0, 0x80000003, 60}, 0x41},
    {"packet type", {0x8000 | 5 << 4, 0, 0x3, 60}, 0x1 | 5 << 20},
    {"packet type not valid", {5 << 4, 0, 0x3, 60}, 0x1},
    {"hash type", {0x6, 0xCAFEF00D, 0x3, 60}, 0x1 | 6 << 23},
    {"FCoE passed", {0x1000, 0, kChecked | 0x3, 60}, 0x10001},
    {"FCoE bit 27", {0x2000, 0, kChecked | 0x08000003, 60}, 0x20201},
    {"FCoE bit 28", {0x1000, 0, kChecked | 0x10000003, 60}, 0x40401},
    {"IPsec passed", {0, 0, kChecked | 0x3, 60}, 0x1001},
    {"IPsec bit 27", {0, 0, kChecked | 0x08000003, 60}, 0x2201},
    {"IPsec bit 28", {0, 0, kChecked | 0x10000003, 60}, 0x4401},
};

// Dorran decodes no packet type, hash or offload status.
constexpr FlagCase kDorranAdvancedFlags[] = {
    {"errors only", {0x8000 | 5 << 4 | 0x6, 0xCAFEF00D, kChecked | 0x08000003, 60}, 0x201},
};

// Each write-back put on the ring at next-to-clean and received; the hash
// of a write-back that has one is kept in the adapter.
void ExpectFlags(HwlAdapter* adapter, const Lan10gRxQueue& rx, std::span<const FlagCase> cases, bool keeps_hash) {
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    adapter->ReceiveHash = 0;
    PutDescriptor(rx.Ring, rx.NextToClean, c.words);
    std::uint8_t buffer[64] = {};
    std::uint32_t length = sizeof buffer;
    std::uint32_t flags = 0xFFFFFFFF;
    ASSERT_EQ(HwlReceiveDataOnQueue(adapter, 0, buffer, &length, &flags), HWL_SUCCESS);
    EXPECT_EQ(flags, c.flags) << std::hex << flags;
    EXPECT_EQ(length, 60u);
    EXPECT_EQ(adapter->ReceiveHash, keeps_hash && (c.words[0] & 0xF) != 0 ? c.words[1] : 0u);
  }
}

TEST_F(Lan10gFrames, ReceiveFlagsOfBothForms) {
  Start(kVelnik);
  ExpectFlags(adapter_, Rx(0), kLegacyFlags, false);
  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
  ExpectFlags(adapter_, Rx(0), kAdvancedFlags, true);
  Start(kDorran);
  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 1), HWL_SUCCESS);
  ExpectFlags(adapter_, Rx(0), kDorranAdvancedFlags, false);
}

// What a device should never write: a length past the buffer is copied at
// no more than the buffer; a buffer address of its own is not armed again.
// A next-to-clean outside the ring touches nothing.
TEST_F(Lan10gFrames, BadWriteBacksAreBounded) {
  Start(kVelnik);
  const Lan10gRxQueue& rx = Rx(0);
  PutDescriptor(rx.Ring, 0, DescriptorWords{0xDEAD0000, 0x7, 0xFFFF, 0x3});
  std::vector<std::uint8_t> buffer(0x10000);
  std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
  ASSERT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer.data(), &length, nullptr), HWL_SUCCESS);
  EXPECT_LE(length, 0x4000u) << "no more than a receive buffer";
  EXPECT_EQ(Descriptor(rx.Ring, 0), (DescriptorWords{Low(rx.BufferPhysical[0]), High(rx.BufferPhysical[0]), 0, 0}));

  Rx(0).NextToClean = rx.DescriptorCount;
  nic_->registers.log.clear();
  length = 64;
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer.data(), &length, nullptr), status::kHardwareFailure);
  EXPECT_EQ(length, 64u);
  EXPECT_TRUE(nic_->registers.log.empty());
  Rx(0).NextToClean = 0;
}

// Rings allocated but not programmed have no tail register of theirs:
// nothing is posted or received on them, and no register is written in
// its place. Never programmed (an owned adapter not started), or freed and
// allocated again while the device still points at the freed rings.
TEST_F(Lan10gFrames, UnprogrammedRingsTakeNothing) {
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "freed and allocated again" : "never started");
    Fit(kVelnik);
    Open(kOwned);
    if (started) {
      ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
      ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
      ASSERT_EQ(HwlFreeReceiveResources(adapter_), HWL_SUCCESS);
    }
    ASSERT_EQ(HwlAllocateTransmitResources(adapter_, -1, 0), HWL_SUCCESS);
    ASSERT_EQ(HwlAllocateReceiveResources(adapter_, -1, 0), HWL_SUCCESS);
    PutDescriptor(Rx(0).Ring, 0, DescriptorWords{0, 0, 60, 0x3});
    nic_->registers.log.clear();
    const std::vector<std::uint8_t> frame = Frame(60);
    EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, const_cast<std::uint8_t*>(frame.data()), 60, nullptr),
              status::kResourceIsUnavailable);
    std::uint8_t buffer[64] = {};
    std::uint32_t length = sizeof buffer;
    EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer, &length, nullptr), status::kResourceIsUnavailable);
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      EXPECT_FALSE(access.write) << std::hex << access.offset;
    }
    EXPECT_EQ(Tx(0).NextToUse, 0u);
    EXPECT_EQ(Rx(0).NextToClean, 0u);
  }
}

}  // namespace
}  // namespace lan10g_test
