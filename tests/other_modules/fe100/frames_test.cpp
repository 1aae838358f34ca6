// The 100-megabit module's rings, frames and statistics on one started
// adapter whose CSR the test plays: the test completes CBs and fills RFDs
// and the dump area in DMA memory as the controller would.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "adapters/module1/fe100_context.h"
#include "adapters/module1/fe100_txrx.h"
#include "adapters/module1/fe100_txrx_cbs.h"
#include "adapters/module1/fe100_txrx_frames.h"
#include "adapters/module1/fe100_txrx_layout.h"
#include "adapters/module1/fe100_txrx_statistics.h"
#include "support/fe100_played_fixture.h"
#include "support/statuses.h"

namespace fe100_test {
namespace {

class Fe100Frames : public test::Fe100PlayedTest {
 protected:
  Fe100CbRingEntry* LastSent() { return context_->cb_send->previous; }
  void Complete(const Fe100CbRingEntry* entry) { SetHalf(entry->cb, 0, FE100_CB_COMPLETE); }
  // The device's side of a received frame in the next RFD: `count` is the
  // actual-count word as it writes it.
  void Deliver(std::uint16_t count, std::uint8_t seed) {
    const HWL_DEVICE_ADDRESS rfd = context_->rfd_next->rfd;
    for (std::uint32_t i = 0; i < FE100_FRAME_AREA_BYTES; ++i) Block(rfd)[16 + i] = static_cast<std::uint8_t>(seed + i);
    SetHalf(rfd, 12, count);
    SetHalf(rfd, 0, FE100_CB_COMPLETE);
  }
};

std::vector<std::uint8_t> Frame(std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> frame(length);
  std::iota(frame.begin(), frame.end(), seed);
  return frame;
}

// Each frame goes out inside the next CB: command 4 with the suspend bit,
// the count with end of frame, the threshold, no buffer descriptor; the CB
// before it no longer suspends and the unit is resumed.
TEST_F(Fe100Frames, TransmitPutsTheFrameInsideTheNextCb) {
  StartPlayed();
  const struct {
    std::uint32_t length;
    std::uint32_t sent;
    HWL_STATUS status;
  } kCases[] = {
      {60, 60, HWL_SUCCESS},
      {1514, 1514, HWL_SUCCESS},
      {1518, 1518, HWL_SUCCESS},
      {1600, 1518, status::kThePacketSizeIsTooLargeForThisAdapter},
  };
  for (const auto& c : kCases) {
    device_.commands.clear();
    device_.accesses = 0;
    auto frame = Frame(c.length, static_cast<std::uint8_t>(c.length));
    ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), c.length, nullptr), c.status) << c.length;
    // The command byte read free, then the resume: the rest is DMA memory.
    EXPECT_EQ(device_.accesses, 2u) << c.length;
    const Fe100CbRingEntry* sent = LastSent();
    EXPECT_EQ(Half(sent->cb, 2), 0x4004) << c.length;
    EXPECT_EQ(Word(sent->cb, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Half(sent->cb, 12), c.sent | 0x8000) << c.length;
    EXPECT_EQ(Block(sent->cb)[14], c.sent >> 3) << c.length;
    EXPECT_EQ(Block(sent->cb)[15], 1);
    EXPECT_EQ(std::memcmp(Block(sent->cb) + 16, frame.data(), c.sent), 0) << c.length;
    EXPECT_EQ(sent->byte_count, c.sent);
    EXPECT_EQ(Half(sent->previous->cb, 2) & FE100_CB_SUSPEND, 0) << c.length;
    EXPECT_EQ(device_.CommandBytes(), std::vector<std::uint8_t>{FE100_CU_RESUME}) << c.length;
    Complete(sent);
  }
  // Without the command unit nothing is queued.
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 0), HWL_SUCCESS);
  const Fe100CbRingEntry* before = context_->cb_send;
  auto frame = Frame(60, 1);
  EXPECT_EQ(HwlTransmitData(adapter_, frame.data(), 60, nullptr), status::kAdapterStartRequiredForThisOperation);
  EXPECT_EQ(context_->cb_send, before);
}

// Reclaiming stops before the newest completed CB: the unit is suspended on
// it, so it keeps its contents until a later CB completes; the bytes of
// each reclaimed frame count once, and one CB is never handed out.
TEST_F(Fe100Frames, ReclaimKeepsTheNewestCompletedCb) {
  StartPlayed();
  for (Fe100CbRingEntry* e = context_->cb_clean; e != context_->cb_send; e = e->next) Complete(e);
  std::uint32_t free = 0;
  ASSERT_EQ(HwlGetTransmitResourceCount(adapter_, &free), HWL_SUCCESS);
  EXPECT_EQ(free, 62u);  // the start's three CBs: the newest kept, and the one never handed out
  auto first = Frame(100, 1);
  auto second = Frame(200, 2);
  ASSERT_EQ(HwlTransmitData(adapter_, first.data(), 100, nullptr), HWL_SUCCESS);
  Fe100CbRingEntry* a = LastSent();
  ASSERT_EQ(HwlTransmitData(adapter_, second.data(), 200, nullptr), HWL_SUCCESS);
  Fe100CbRingEntry* b = LastSent();
  Complete(a);
  const std::uint64_t sent_before = context_->totals[FE100_TOTAL_TX_BYTES];
  ASSERT_EQ(HwlGetTransmitResourceCount(adapter_, &free), HWL_SUCCESS);
  EXPECT_EQ(context_->cb_clean, a);
  EXPECT_EQ(Half(a->cb, 12), 100 | 0x8000);
  EXPECT_EQ(context_->totals[FE100_TOTAL_TX_BYTES], sent_before);
  EXPECT_EQ(free, 61u);
  Complete(b);
  ASSERT_EQ(HwlGetTransmitResourceCount(adapter_, &free), HWL_SUCCESS);
  EXPECT_EQ(context_->cb_clean, b);
  EXPECT_EQ(context_->totals[FE100_TOTAL_TX_BYTES], sent_before + 100);
  EXPECT_EQ(Half(a->cb, 0), 0);
  EXPECT_EQ(Half(a->cb, 12), 0);
  EXPECT_EQ(Word(a->cb, 4), static_cast<std::uint32_t>(b->physical));
  EXPECT_EQ(Word(a->cb, 8), 0xFFFFFFFFu);
  EXPECT_EQ(a->byte_count, 0u);
  EXPECT_EQ(free, 62u);
}

// The wait polls the CB sent a microsecond apart, as many times as asked
// (500 when asked for 0); the lists take their count from the first argument
// of their slots; a started receive unit takes no second start.
TEST_F(Fe100Frames, WaitsAndCountsFollowTheirArguments) {
  FitPlayed();
  Open(0);
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 8, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 5, 0), HWL_SUCCESS);
  ASSERT_EQ(_HwlFe100AllocateStatsMemory(adapter_), HWL_SUCCESS);
  std::uint32_t count = 0;
  ASSERT_EQ(HwlGetTxDescriptorCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 8u);
  ASSERT_EQ(HwlGetRxDescriptorCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  auto frame = Frame(60, 3);
  for (const std::uint32_t polls : {0u, 40u}) {
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), 60, polls, nullptr), status::kTransmitPacketTimedOut);
    const std::uint64_t waited = (machine_.clock.Now() - before) / sim::kMicrosecond;
    const std::uint64_t expected = polls == 0 ? 500 : polls;
    EXPECT_GE(waited, expected) << polls;
    EXPECT_LE(waited, expected * 3 / 2) << polls;  // each poll's read of the CB takes its own moment
  }
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  device_.commands.clear();
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_TRUE(device_.commands.empty());
}

// Lists freed or replaced under running units: the receive unit is stopped
// before its RFDs go, and the command unit is not resumed into freed CBs.
TEST_F(Fe100Frames, FreeingListsStopsTheUnitsOnThem) {
  StartPlayed();
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  device_.commands.clear();
  device_.ru_status = 0;  // the abort stops it
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 4, 0), HWL_SUCCESS);
  EXPECT_EQ(device_.CommandBytes(), std::vector<std::uint8_t>{FE100_RU_ABORT});
  EXPECT_EQ(context_->receive_started, 0);
  ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  device_.commands.clear();
  auto frame = Frame(60, 4);
  EXPECT_EQ(HwlTransmitData(adapter_, frame.data(), 60, nullptr), status::kAdapterStartRequiredForThisOperation);
  EXPECT_TRUE(device_.commands.empty());
}

// A frame is copied up to the caller's room and the 2048-byte frame area,
// whatever count the device claims; the received total adds the count. The
// RFD is recycled as the new end of the list, a completed one without the
// count-valid bit is consumed as a hardware failure, and an empty RFD
// restarts a unit that ran out of RFDs.
TEST_F(Fe100Frames, ReceiveCopiesNoMoreThanTheFrameAreaAndTheRoom) {
  StartPlayed();
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  const struct {
    std::uint16_t count;  // as the device wrote it
    std::uint32_t room;
    HWL_STATUS status;
    std::uint32_t copied;
    std::uint32_t end_of_frame;
  } kCases[] = {
      {0xC000 | 60, 2048, HWL_SUCCESS, 60, 1},
      {0xC000 | 1514, 100, HWL_SUCCESS, 100, 1},
      {0xC000 | 0x3FFF, 20000, HWL_SUCCESS, 2048, 1},
      {0x8000 | 60, 2048, status::kHardwareFailure, 60, 1},
      {0x4000 | 60, 2048, status::kHardwareFailure, 60, 0},
  };
  for (const auto& c : kCases) {
    Fe100RfdRingEntry* rfd = context_->rfd_next;
    Deliver(c.count, static_cast<std::uint8_t>(c.count));
    std::vector<std::uint8_t> buffer(c.room + 16, 0xEE);
    std::uint32_t length = c.room;
    std::uint32_t end = 7;
    const std::uint64_t received = context_->totals[FE100_TOTAL_RX_BYTES];
    ASSERT_EQ(HwlReceiveData(adapter_, buffer.data(), &length, &end), c.status) << c.count;
    EXPECT_EQ(length, c.copied) << c.count;
    EXPECT_EQ(end, c.end_of_frame) << c.count;
    EXPECT_EQ(std::memcmp(buffer.data(), Block(rfd->rfd) + 16, c.copied), 0) << c.count;
    EXPECT_EQ(buffer[c.copied], 0xEE) << c.count;
    EXPECT_EQ(context_->totals[FE100_TOTAL_RX_BYTES], received + (c.count & 0x3FFF)) << c.count;
    EXPECT_EQ(Half(rfd->rfd, 0), 0) << c.count;
    EXPECT_EQ(Half(rfd->rfd, 2), FE100_CB_END_OF_LIST) << c.count;
    EXPECT_EQ(Half(rfd->rfd, 12), 0) << c.count;
    EXPECT_EQ(Half(rfd->rfd, 14), 2048) << c.count;
    EXPECT_EQ(Half(rfd->previous->rfd, 2), 0) << c.count;
    EXPECT_EQ(context_->rfd_next, rfd->next);
  }
  // Nothing complete: no frame, and the unit out of RFDs starts again at the next one.
  device_.commands.clear();
  device_.ru_status = FE100_RU_NO_RESOURCES;
  std::uint32_t length = 100;
  std::uint8_t buffer[100];
  EXPECT_EQ(HwlReceiveData(adapter_, buffer, &length, nullptr), status::kNoReceiveIsPending);
  ASSERT_EQ(device_.commands.size(), 1u);
  EXPECT_EQ(device_.commands[0].command, FE100_RU_START);
  EXPECT_EQ(device_.commands[0].pointer, static_cast<std::uint32_t>(context_->rfd_next->physical));
}

// The ready count runs from the next RFD to the first not complete, never
// more than the ring.
TEST_F(Fe100Frames, ReceiveCountStopsAtTheFirstEmptyRfd) {
  StartPlayed();
  std::uint32_t count = 9;
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 0u);
  Fe100RfdRingEntry* rfd = context_->rfd_next;
  SetHalf(rfd->rfd, 0, FE100_CB_COMPLETE);
  SetHalf(rfd->next->rfd, 0, FE100_CB_COMPLETE);
  SetHalf(rfd->next->next->next->rfd, 0, FE100_CB_COMPLETE);
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 2u);
  for (std::uint32_t i = 0; i < context_->rfd_count; ++i) SetHalf(context_->rfd_head[i].rfd, 0, FE100_CB_COMPLETE);
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, context_->rfd_count);
}

// Loaded packets take the data from running offsets, back to 0 at its end,
// and go out in order from the CB that was next to send.
TEST_F(Fe100Frames, LoadedPacketsTakeRunningOffsets) {
  StartPlayed();
  const std::vector<std::uint8_t> data = Frame(3000, 0);
  std::uint32_t count = 5;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), 3000, 1000, &count), HWL_SUCCESS);
  ASSERT_EQ(count, 5u);
  const std::uint32_t kOffsets[] = {0, 1000, 2000, 0, 1000};
  Fe100CbRingEntry* entry = context_->cb_send;
  for (const std::uint32_t offset : kOffsets) {
    EXPECT_EQ(entry->loaded_length, 1000u);
    EXPECT_EQ(std::memcmp(entry->loaded, data.data() + offset, 1000), 0) << offset;
    entry = entry->next;
  }
  ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 5u);
  entry = context_->cb_send;
  for (std::uint32_t i = 5; i-- > 0;) {
    entry = entry->previous;
    EXPECT_EQ(std::memcmp(Block(entry->cb) + 16, data.data() + kOffsets[i], 1000), 0) << i;
  }
}

// A dump adds the 16 counters once; a dump that never completes leaves the
// totals; the CRC count is totals 10 and 11; the totals need 184 bytes.
TEST_F(Fe100Frames, StatisticsAddEachCompletedDumpOnce) {
  StartPlayed();
  bool complete = true;
  device_.on_command = [this, &complete](std::uint8_t command, std::uint32_t) {
    if (command != FE100_CU_DUMP_RESET) return;
    std::uint32_t dump[17];
    for (std::uint32_t i = 0; i < 16; ++i) dump[i] = 100 + i;
    dump[16] = complete ? 0xA007 : 0;
    std::memcpy(Block(context_->statistics), dump, sizeof(dump));
  };
  std::uint64_t totals[23] = {};
  ASSERT_EQ(HwlGetStatistics(adapter_, totals, sizeof(totals)), HWL_SUCCESS);
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(totals[i], 100u + i) << i;
  EXPECT_EQ(Word(context_->statistics, FE100_DUMP_DONE_OFFSET), 0u);
  ASSERT_EQ(HwlGetStatistics(adapter_, totals, sizeof(totals)), HWL_SUCCESS);
  EXPECT_EQ(totals[0], 200u);
  EXPECT_EQ(HwlGetCrcErrorCount(adapter_), 3u * 110 + 3 * 111);
  complete = false;
  ASSERT_EQ(HwlGetStatistics(adapter_, totals, sizeof(totals)), HWL_SUCCESS);
  EXPECT_EQ(totals[0], 300u);  // the count above dumped once more; this one was lost
  EXPECT_EQ(HwlGetStatistics(adapter_, totals, 183), status::kNotEnoughSpace);
  EXPECT_EQ(totals[0], 300u);
  ASSERT_EQ(HwlResetStatistics(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlGetStatistics(adapter_, totals, sizeof(totals)), HWL_SUCCESS);
  EXPECT_EQ(totals[0], 0u);
}

// Opened without rings and dump area, the adapter has nothing to dump into:
// the statistics keep their totals and touch no memory, and the units
// refuse to start on a list that is not there.
TEST_F(Fe100Frames, WithoutRingsNothingIsDumpedOrStarted) {
  FitPlayed();
  Open(0);
  EXPECT_EQ(HwlStartAdapter(adapter_), status::kResourceIsUnavailable);
  device_.commands.clear();
  std::uint64_t totals[23] = {};
  totals[3] = 5;
  EXPECT_EQ(HwlGetStatistics(adapter_, totals, sizeof(totals)), HWL_SUCCESS);
  EXPECT_EQ(totals[3], 0u);
  EXPECT_EQ(HwlGetCrcErrorCount(adapter_), 0u);
  EXPECT_TRUE(device_.commands.empty());
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 1), status::kResourceIsUnavailable);
  std::uint32_t count = 9;
  EXPECT_EQ(HwlGetTransmitResourceCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 0u);
  std::uint8_t buffer[64];
  std::uint32_t length = sizeof(buffer);
  EXPECT_EQ(HwlReceiveData(adapter_, buffer, &length, nullptr), status::kNoReceiveIsPending);
}

}  // namespace
}  // namespace fe100_test
