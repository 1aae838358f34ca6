// The first dorran silicon (revision 0) on a started controller: every
// descriptor software places is complemented (receive ring fill and
// recycle, posts with their context descriptors, loaded rings), the device
// writes completed ones back plain, and the receive, the completion wait and
// both counts read a descriptor complemented back only while its buffer
// address still starts with 0xFF. Also the revision's virtualization switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_txrx.h"
#include "adapters/module3/lan10g_txrx_queues.h"
#include "hwl_txpool.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/ring_words.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

DescriptorWords Inverted(DescriptorWords words) {
  for (std::uint32_t& word : words) word = ~word;
  return words;
}

class Lan10gRev0 : public Lan10gControllerTest {
 protected:
  // A revision-0 dorran, owned and started, both units on, an echo at the
  // far end; `stalled`: the device takes no transmit descriptor.
  void Start(bool stalled = false) {
    Fit(kDorran, 0, [](sim::Lan10g& nic) { nic.wire.peer.end = sim::WireEnd::kEcho; });
    Open(kOwned);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
    nic_->rings().faults.transmit_stalled = stalled;
  }
  Lan10gTxQueue& Tx() { return context_->TxQueues[0]; }
  Lan10gRxQueue& Rx() { return context_->RxQueues[0]; }
  std::uint32_t Peek(std::uint32_t offset) const { return static_cast<std::uint32_t>(nic_->registers.Peek(offset, 4)); }
  // Receive descriptor i as the fill or a recycle leaves it, in plain words.
  DescriptorWords Armed(std::uint32_t i) {
    const std::uint64_t buffer = Rx().BufferPhysical[i];
    const bool advanced = Rx().DescriptorType == 1;
    return {Low(buffer), High(buffer), advanced ? Low(buffer) : 0, advanced ? High(buffer) : 0};
  }
  DescriptorWords Pool(std::int32_t index, std::uint32_t w2, std::uint32_t w3) {
    const HwlTransmitBuffer* buffer = HwlGetTransmitBufferRecord(adapter_, static_cast<std::uint32_t>(index));
    EXPECT_NE(buffer, nullptr) << "slot without a pool buffer";
    const std::uint64_t physical = buffer != nullptr ? buffer->PhysicalAddress : 0;
    return {Low(physical), High(physical), w2, w3};
  }
};

// The ring fill writes each read-format descriptor complemented in both
// forms: a legacy one armed for 0x12345000 reads EDCBAFFF and three
// FFFFFFFFs.
TEST_F(Lan10gRev0, TheReceiveRingIsFilledComplemented) {
  Start();
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 0), HWL_SUCCESS);
  for (const std::uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(HwlSetRxDescriptorType(adapter_, type), HWL_SUCCESS);
    for (std::uint32_t i : {0u, 1u, Rx().DescriptorCount - 1}) EXPECT_EQ(Descriptor(Rx().Ring, i), Inverted(Armed(i)));
  }
  ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 0), HWL_SUCCESS);
  const std::uint64_t kept = Rx().BufferPhysical[0];
  Rx().BufferPhysical[0] = 0x12345000;
  ASSERT_EQ(_HwlLan10gSetupReceiveStructuresPerQueue(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Descriptor(Rx().Ring, 0), (DescriptorWords{0xEDCBAFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  Rx().BufferPhysical[0] = kept;
  ASSERT_EQ(_HwlLan10gSetupReceiveStructuresPerQueue(adapter_, 0), HWL_SUCCESS);
}

// Word 1 tells: 0xFFFFFFF0 is a descriptor still as software placed it
// (complemented back it is not done); 0x0000000F one the device wrote
// back. The frame taken, its descriptor is rearmed complemented with the
// tail on it. A ring no frame reached gives nothing to either receive
// slot, and both counts see no frame.
TEST_F(Lan10gRev0, WordOneTellsAWrittenBackDescriptor) {
  Start();
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 0), HWL_SUCCESS);
  std::vector<std::uint8_t> buffer(256);
  std::uint32_t length = 256;
  std::uint32_t flags = 0;
  std::uint32_t count = 99;
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, buffer.data(), &length, &flags), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter_, 0, buffer.data(), &length, &flags, nullptr),
            status::kResourceIsUnavailable);
  ASSERT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 0u);

  PutDescriptor(Rx().Ring, 0, Inverted({0x0000000F, 0x0000000F, 0, 0}));  // word 1 reads 0xFFFFFFF0
  EXPECT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter_, 0, buffer.data(), &length, &flags, nullptr),
            status::kResourceIsUnavailable);
  EXPECT_EQ(Rx().NextToClean, 0u);

  const std::vector<std::uint8_t> frame = Frame(60);
  HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(Rx().Buffers[0]), frame.data(), 60);
  const DescriptorWords written = {0, 0x0000000F, 60, 0x3};
  PutDescriptor(Rx().Ring, 0, written);
  ASSERT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 1u);
  DescriptorWords copy{};
  ASSERT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter_, 0, buffer.data(), &length, &flags, copy.data()), HWL_SUCCESS);
  EXPECT_EQ(length, 60u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
  EXPECT_EQ(flags & 0x1, 0x1u);
  EXPECT_EQ(copy, written);
  DescriptorWords shadow{};
  std::memcpy(shadow.data(), Rx().Shadow, 16);
  EXPECT_EQ(shadow, written);
  EXPECT_EQ(Descriptor(Rx().Ring, 0), Inverted(Armed(0)));
  EXPECT_EQ(Peek(kRxTail0), 0u);
  EXPECT_EQ(Rx().NextToClean, 1u);
}

// Posts place each descriptor complemented, context descriptors too, with
// no payload length in an advanced one; every transmit slot does, the
// caller-descriptor ones included. The free count complements its copies
// back: posted ones are busy until the device writes them back.
TEST_F(Lan10gRev0, PostsAreComplementedAndCountedBusyUntilWrittenBack) {
  Start(true);
  std::vector<std::uint8_t> frame = Frame(60);
  ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), 60, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Descriptor(Tx().Ring, 0), Inverted(Pool(Tx().BufferIndex[0], 0x0B000000 | 60, 0)));
  ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlTransmitDataOnQueue(adapter_, 0, frame.data(), 60, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Descriptor(Tx().Ring, 1), Inverted(Pool(Tx().BufferIndex[1], 0x2B300000 | 60, 0)));
  const DescriptorWords context = {0x00000E22, 0, 0x20200000, 0};
  DescriptorWords caller = context;
  ASSERT_EQ(HwlTransmitDataAndDescriptorOnQueue(adapter_, 0, frame.data(), 60, nullptr, caller.data()), HWL_SUCCESS);
  EXPECT_EQ(Descriptor(Tx().Ring, 2), Inverted(context)) << "a context descriptor carries no data";
  caller = context;
  ASSERT_EQ(HwlTransmitDescriptorOnQueue(adapter_, 0, caller.data()), HWL_SUCCESS);
  EXPECT_EQ(Descriptor(Tx().Ring, 3), Inverted(context));
  EXPECT_EQ(Peek(kTxTail0), 4u);

  std::uint32_t free = 0;
  ASSERT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), HWL_SUCCESS);
  EXPECT_EQ(free, Tx().DescriptorCount - 5) << "the ring's first post is still the device's";
  nic_->rings().faults.transmit_stalled = false;
  nic_->rings().Transmit(0);
  EXPECT_EQ(nic_->rings().counters.frames_sent, 2u);
  EXPECT_EQ(Descriptor(Tx().Ring, 0), Pool(Tx().BufferIndex[0], 0x0B000000 | 60, 1)) << "written back plain";
  ASSERT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &free), HWL_SUCCESS);
  EXPECT_EQ(free, Tx().DescriptorCount - 1);
}

// The wait complements its copy back: a descriptor the device never
// writes back times out, one it does completes.
TEST_F(Lan10gRev0, TheWaitSeesOnlyAWriteBack) {
  Start();
  std::vector<std::uint8_t> frame = Frame(60);
  for (const std::uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(HwlSetTxDescriptorType(adapter_, type), HWL_SUCCESS);
    nic_->rings().faults.transmit_done_never = false;
    ASSERT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, frame.data(), 60, 1, nullptr), HWL_SUCCESS);
    nic_->rings().faults.transmit_done_never = true;
    EXPECT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, frame.data(), 60, 1, nullptr),
              status::kTransmitPacketTimedOut);
    DescriptorWords caller = {0, 0, 0x0B000000, 0};
    EXPECT_EQ(HwlTransmitDataAndDescriptorAndWaitOnQueue(adapter_, 0, frame.data(), 60, 1, nullptr, caller.data()),
              status::kTransmitPacketTimedOut);
  }
}

// Loaded descriptors are placed complemented with the complement of the
// done mark (a 64-byte advanced one's word 2 is 0xD4CFFFBF); handing them
// over sets bit 0 of word 3, first complementing any the device wrote back,
// so the ring goes again. A tail outside the ring touches nothing.
TEST_F(Lan10gRev0, LoadedRingsAreComplementedAndGoAgain) {
  Start();
  ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
  std::vector<std::uint8_t> packets = Frame(128);
  std::uint32_t count = 4;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, packets.data(), 128, 64, &count), HWL_SUCCESS);
  ASSERT_EQ(count, 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const DescriptorWords placed = Descriptor(Tx().Ring, i);
    EXPECT_EQ(placed, Inverted(Pool(Tx().BufferIndex[i], 0x2B300040, 1)));
    EXPECT_EQ(placed[2], 0xD4CFFFBFu);
    EXPECT_EQ(placed[3], 0xFFFFFFFEu);
  }
  const DescriptorWords first = Pool(Tx().BufferIndex[0], 0x2B300040, 1);
  auto& rings = nic_->rings();
  count = 3;
  ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(rings.counters.frames_sent, 3u);
  EXPECT_EQ(Descriptor(Tx().Ring, 0), first) << "written back plain";

  // The same three again from the ring's start, the device held until they are handed over.
  rings.faults.transmit_stalled = true;
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x6010, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, kTxTail0, 0), HWL_SUCCESS);
  count = 3;
  ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 3u);
  DescriptorWords again = Inverted(first);
  again[3] |= 1;  // not done
  EXPECT_EQ(Descriptor(Tx().Ring, 0), again);
  rings.faults.transmit_stalled = false;
  rings.Transmit(0);
  EXPECT_EQ(rings.counters.frames_sent, 6u);

  rings.faults.transmit_stalled = true;
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, kTxTail0, Tx().DescriptorCount), HWL_SUCCESS);
  const DescriptorWords before = Descriptor(Tx().Ring, 0);
  count = 3;
  EXPECT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), status::kHardwareFailure);
  EXPECT_EQ(Descriptor(Tx().Ring, 0), before);
}

// Enable clears FCTRL bits 8 and 9, sets 0x581C bit 0 and clears its bit 1
// and sets 0x2F00 bit 5; disable clears those two set bits alone.
TEST_F(Lan10gRev0, VirtualizationModeSwitchesItsThreeRegisters) {
  Start();
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x5080, 0x00000702), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x581C, 0x00000006), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x2F00, 0x00000011), HWL_SUCCESS);
  ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x5080), 0x00000402u);
  EXPECT_EQ(Peek(0x581C), 0x00000005u);
  EXPECT_EQ(Peek(0x2F00), 0x00000031u);
  ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Peek(0x5080), 0x00000402u);
  EXPECT_EQ(Peek(0x581C), 0x00000004u);
  EXPECT_EQ(Peek(0x2F00), 0x00000011u);
}

}  // namespace
}  // namespace lan10g_test
