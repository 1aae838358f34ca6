// The lan10o module's frames, loaded bursts, receive buffers and statistics
// on a started function of the simulated board, through the generic API.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "adapters/module4/lan10o_context.h"
#include "adapters/module4/lan10o_polls.h"
#include "adapters/module4/lan10o_txrx.h"
#include "adapters/module4/lan10o_txrx_frames.h"
#include "adapters/module4/lan10o_txrx_statistics.h"
#include "hwl_txpool.h"
#include "support/lan10o_controller.h"
#include "support/statuses.h"

namespace lan10o_frames_test {
namespace {

// A broadcast frame whose payload counts up from `seed`.
std::vector<std::uint8_t> Frame(std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> frame(length);
  std::iota(frame.begin(), frame.end(), seed);
  std::fill_n(frame.begin(), std::min<std::uint32_t>(length, 6), 0xFF);
  return frame;
}

using RegisterWrites = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::uint32_t WordAt(HWL_DEVICE_ADDRESS base, std::uint32_t index) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const void*>(base + 4 * index), sizeof(word));
  return word;
}

class Lan10oFrames : public test::Lan10oControllerTest {
 protected:
  Lan10oQueuePair& Qp(std::uint32_t f = 0) { return context(f)->qp[0]; }
  // Send WQE `slot`'s sixteen words.
  std::vector<std::uint32_t> SendWqe(std::uint32_t slot, std::uint32_t f = 0) {
    std::vector<std::uint32_t> words(16);
    for (std::uint32_t i = 0; i < 16; ++i) words[i] = WordAt(Qp(f).send.ring + slot * 64, i);
    return words;
  }
  std::uint64_t WqeAddress(std::uint32_t slot) {
    const std::vector<std::uint32_t> words = SendWqe(slot);
    return std::uint64_t{words[7]} << 32 | words[6];
  }
  std::uint32_t FreeBuffers() { return _HwlCountFreeTransmitBuffers(adapter_); }
  const HwlTransmitBuffer& Buffer(std::int32_t index) { return adapter_->TransmitBufferPool.Records[index]; }
  // The frames the port sent since `from`.
  std::vector<std::vector<std::uint8_t>> Sent(std::size_t from = 0, std::uint32_t f = 0) {
    std::vector<std::vector<std::uint8_t>> frames;
    const auto& sent = model(f).wire().sent;
    for (std::size_t i = from; i < sent.size(); ++i) frames.push_back(sent[i].bytes);
    return frames;
  }
  std::vector<std::uint8_t> Receive(std::uint32_t length, HWL_STATUS expected = HWL_SUCCESS) {
    std::vector<std::uint8_t> buffer(length);
    std::uint32_t got = length;
    EXPECT_EQ(HwlReceiveData(adapter_, buffer.data(), &got, nullptr), expected);
    buffer.resize(expected == HWL_SUCCESS ? got : 0);
    return buffer;
  }
};

// A frame goes out in a pool buffer named by a send WQE and one doorbell
// on either function; the echo comes back into the next receive buffer.
TEST_F(Lan10oFrames, FramesGoOutAndComeBackOnEitherFunction) {
  Fit();
  Start(0);
  Start(1);
  for (const std::uint32_t f : {0u, 1u}) {
    SCOPED_TRACE(f);
    HwlAdapter* adapter = adapters_[f];
    const std::uint32_t nic = 16 + 2 * f;
    const auto frame = Frame(60, static_cast<std::uint8_t>(7 + f));
    const std::size_t log = LogSize();
    ASSERT_EQ(HwlTransmitData(adapter, const_cast<std::uint8_t*>(frame.data()), 60, nullptr), HWL_SUCCESS);
    // The send doorbell, then one CQ entry given back: all the frame costs in registers.
    EXPECT_EQ(LogSize() - log, 2u);
    EXPECT_EQ(Writes(log), (RegisterWrites{{0x40, 0x1800000u | nic}, {0x44, 0x20010000u | nic}}));
    const std::vector<std::uint32_t> wqe = SendWqe(0, f);
    EXPECT_EQ(wqe[0], 0x80000000u);
    EXPECT_EQ(wqe[1], 60u);
    EXPECT_EQ(wqe[3], 60u << 16);
    const HwlTransmitBuffer& carried = adapter->TransmitBufferPool.Records[0];
    EXPECT_EQ(std::uint64_t{wqe[7]} << 32 | wqe[6], carried.PhysicalAddress);
    EXPECT_EQ(carried.ReferenceCount, 0u);  // given back by the completion wait
    EXPECT_EQ(Sent(0, f), (std::vector<std::vector<std::uint8_t>>{frame}));
    EXPECT_EQ(Qp(f).send.producer, 1u);
    EXPECT_EQ(Qp(f).outstanding, 0u);

    std::vector<std::uint8_t> back(4000);
    std::uint32_t length = 4000;
    const std::size_t before = LogSize();
    ASSERT_EQ(HwlReceiveData(adapter, back.data(), &length, nullptr), HWL_SUCCESS);
    back.resize(length);
    EXPECT_EQ(back, frame);
    // The CQ entry given back, then the receive entry posted again.
    EXPECT_EQ(LogSize() - before, 2u);
    EXPECT_EQ(Writes(before), (RegisterWrites{{0x44, 0x20010000u | nic}, {0x40, 0x1000000u | nic}}));
    EXPECT_EQ(Qp(f).receive.consumer, 1u);
  }
}

// A received frame is copied up to the caller's length, its own and the
// 2048-byte maximum, and its buffer is cleared for the next.
TEST_F(Lan10oFrames, ReceivedFramesAreCopiedAsFarAsTheyFit) {
  Fit({.wire = "none"});
  Start();
  const struct {
    std::uint32_t frame;
    std::uint32_t buffer;
    std::uint32_t copied;
  } kCases[] = {{60, 4000, 60}, {3000, 4000, 2048}, {1500, 100, 100}};
  for (const auto& c : kCases) {
    const auto frame = Frame(c.frame, static_cast<std::uint8_t>(c.frame));
    const std::uint32_t entry = Qp().receive.consumer;
    model().wire().Inject({.bytes = frame});
    EXPECT_EQ(Receive(c.buffer), std::vector<std::uint8_t>(frame.begin(), frame.begin() + c.copied)) << c.frame;
    EXPECT_EQ(WordAt(Qp().receive_buffers[entry], 0), 0u) << c.frame;
  }
}

// A frame that cannot be posted is refused before anything is taken or
// written: longer than the maximum packet, or no pool buffer free.
TEST_F(Lan10oFrames, TransmitRefusesWhatItCannotPost) {
  Fit({.wire = "none"});
  Start();
  std::vector<std::int32_t> taken;
  const struct {
    const char* name;
    std::uint32_t length;
    bool exhaust;
    HWL_STATUS status;
  } kCases[] = {
      {"longer than the maximum", 2049, false, status::kThePacketSizeIsTooLargeForThisAdapter},
      {"longer than a buffer", 5000, false, status::kThePacketSizeIsTooLargeForThisAdapter},
      {"no free buffer", 60, true, status::kResourceIsUnavailable},
  };
  for (const auto& c : kCases) {
    if (c.exhaust) {
      for (std::int32_t index; (index = _HwlGetNextTransmitBuffer(adapter_, 0)) >= 0;) taken.push_back(index);
    }
    const std::uint32_t free = FreeBuffers();
    const std::size_t log = LogSize();
    std::vector<std::uint8_t> frame(c.length, 0x5A);
    EXPECT_EQ(HwlTransmitData(adapter_, frame.data(), c.length, nullptr), c.status) << c.name;
    EXPECT_EQ(LogSize(), log) << c.name;
    EXPECT_EQ(FreeBuffers(), free) << c.name;
    EXPECT_EQ(Qp().send.producer, 0u) << c.name;
    EXPECT_EQ(Qp().outstanding, 0u) << c.name;
    EXPECT_EQ(SendWqe(0), std::vector<std::uint32_t>(16, 0)) << c.name;
  }
  EXPECT_TRUE(Sent().empty());
  for (std::int32_t index : taken) ASSERT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 0), HWL_SUCCESS);
}

// Before a start there is no queue to post on: nothing is taken or written.
TEST_F(Lan10oFrames, BeforeTheStartNothingIsPosted) {
  Fit();
  Open();
  auto frame = Frame(60, 1);
  std::uint32_t count = 4;
  std::uint32_t length = 60;
  const std::size_t log = LogSize();
  EXPECT_EQ(HwlTransmitData(adapter_, frame.data(), 60, nullptr), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlLoadPackets(adapter_, 0, frame.data(), 60, 60, &count), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlReceiveData(adapter_, frame.data(), &length, nullptr), status::kResourceIsUnavailable);
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(HwlSetCurrentTxQueue(adapter_, 0), HWL_INVALID_PARAMETER);
  EXPECT_EQ(LogSize(), log);
  EXPECT_TRUE(Sent().empty());
}

// A loaded burst carries each distinct packet of the data in a buffer of
// its own, its repeats sharing it by reference, and goes out in order by
// doorbells alone. A whole ring asked for is limited by the free buffers.
TEST_F(Lan10oFrames, LoadedBurstCarriesEveryPacketOfTheData) {
  Fit({.wire = "none"});
  Start();
  std::vector<std::uint8_t> data;
  for (std::uint8_t p = 0; p < 4; ++p) {
    const auto packet = Frame(64, static_cast<std::uint8_t>(0x10 * p));
    data.insert(data.end(), packet.begin(), packet.end());
  }
  const auto size = static_cast<std::uint32_t>(data.size());
  std::uint32_t count = 8;
  const std::size_t log = LogSize();
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), size, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(LogSize(), log);  // no doorbell yet
  EXPECT_EQ(FreeBuffers(), 28u);
  for (std::uint32_t slot = 0; slot < 8; ++slot) {
    const std::int32_t index = Qp().transmit_buffers[slot];
    EXPECT_EQ(index, Qp().transmit_buffers[slot % 4]) << slot;
    EXPECT_EQ(WqeAddress(slot), Buffer(index).PhysicalAddress) << slot;
    EXPECT_EQ(Buffer(index).ReferenceCount, 2u) << slot;
    EXPECT_EQ(SendWqe(slot)[1], 64u);
  }
  ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0, 0, 0, 0, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 8u);
  std::vector<std::vector<std::uint8_t>> expected;
  for (std::uint32_t i = 0; i < 8; ++i) {
    expected.emplace_back(data.begin() + 64 * (i % 4), data.begin() + 64 * (i % 4 + 1));
  }
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(Qp().outstanding, 8u);

  // One packet eight times: one buffer, eight references.
  const auto packet = Frame(128, 3);
  count = 8;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, packet.data(), 128, 128, &count), HWL_SUCCESS);
  EXPECT_EQ(Buffer(Qp().transmit_buffers[8]).ReferenceCount, 8u);
  for (std::uint32_t slot = 8; slot < 16; ++slot) EXPECT_EQ(WqeAddress(slot), WqeAddress(8)) << slot;
  EXPECT_EQ(FreeBuffers(), 27u);
  // A whole ring takes only what is free; nothing free loads nothing.
  std::vector<std::int32_t> taken;
  while (FreeBuffers() > 12) taken.push_back(_HwlGetNextTransmitBuffer(adapter_, 0));
  count = 0xFFFFFFFF;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), size, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(FreeBuffers(), 8u);
  while (FreeBuffers() > 0) taken.push_back(_HwlGetNextTransmitBuffer(adapter_, 0));
  count = 5;
  const std::uint32_t producer = Qp().send.producer;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, data.data(), 64, 64, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Qp().send.producer, producer);
  for (std::int32_t index : taken) ASSERT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 0), HWL_SUCCESS);
}

// An entry loaded again gives back the buffer it carried: only the entries
// still carrying a buffer hold a reference to it.
TEST_F(Lan10oFrames, ReloadingAnEntryGivesBackItsBuffer) {
  Fit({.wire = "none"});
  Start();
  const auto packet = Frame(64, 9);
  std::uint32_t count = 0xFFFFFFFF;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, packet.data(), 64, 64, &count), HWL_SUCCESS);
  ASSERT_EQ(count, 32u);
  const std::int32_t first = Qp().transmit_buffers[0];
  EXPECT_EQ(Buffer(first).ReferenceCount, 32u);
  count = 0xFFFFFFFF;
  ASSERT_EQ(HwlLoadPackets(adapter_, 0, packet.data(), 64, 64, &count), HWL_SUCCESS);
  ASSERT_EQ(count, 31u);
  const std::int32_t second = Qp().transmit_buffers[0];
  EXPECT_NE(second, first);
  EXPECT_EQ(Buffer(first).ReferenceCount, 1u);  // entry 31's
  EXPECT_EQ(Buffer(second).ReferenceCount, 31u);
}

// A burst of a whole ring sends one less; the entry loaded last and not
// sent is where the device reads next, so the next frame goes there and is
// the one sent.
TEST_F(Lan10oFrames, LoadedBurstOfAWholeRingSendsOneLess) {
  Fit({.wire = "none"});
  Start();
  std::vector<std::uint8_t> data;
  for (std::uint32_t p = 0; p < 32; ++p) {
    const auto packet = Frame(60, static_cast<std::uint8_t>(p));
    data.insert(data.end(), packet.begin(), packet.end());
  }
  std::uint32_t count = 32;
  ASSERT_EQ(
      HwlTransmitLoadedPackets(adapter_, 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data.data())),
                               static_cast<std::uint32_t>(data.size()), 60, &count),
      HWL_SUCCESS);
  EXPECT_EQ(count, 31u);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 31u);
  EXPECT_EQ(sent.back(), std::vector<std::uint8_t>(data.begin() + 30 * 60, data.begin() + 31 * 60));
  EXPECT_EQ(FreeBuffers(), 1u);  // the unsent packet's buffer is back
  const auto next = Frame(100, 0xA0);
  ASSERT_EQ(HwlTransmitData(adapter_, const_cast<std::uint8_t*>(next.data()), 100, nullptr), HWL_SUCCESS);
  ASSERT_EQ(Sent().size(), 32u);
  EXPECT_EQ(Sent().back(), next);
}

// A burst's completions overrun the 32-entry event queue, and its echoes
// taken leave the queue's reader ahead of where the device writes next:
// every send after it is still reported sent, and its echo arrives.
TEST_F(Lan10oFrames, SendsAfterABurstThatOverranTheEventQueueAreReportedSent) {
  Fit();
  for (const std::uint32_t burst : {17u, 24u, 29u}) {
    SCOPED_TRACE(burst);
    Start();
    std::vector<std::uint8_t> data;
    for (std::uint32_t p = 0; p < burst; ++p) {
      const auto packet = Frame(60, static_cast<std::uint8_t>(p));
      data.insert(data.end(), packet.begin(), packet.end());
    }
    std::uint32_t count = burst;
    ASSERT_EQ(HwlTransmitLoadedPackets(adapter_, 0,
                                       static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data.data())),
                                       static_cast<std::uint32_t>(data.size()), 60, &count),
              HWL_SUCCESS);
    ASSERT_EQ(count, burst);
    for (std::uint32_t p = 0; p < burst; ++p) {
      ASSERT_EQ(Receive(100), std::vector<std::uint8_t>(data.begin() + 60 * p, data.begin() + 60 * (p + 1))) << p;
    }
    for (std::uint32_t i = 0; i < 40; ++i) {
      SCOPED_TRACE(i);
      const auto frame = Frame(100, static_cast<std::uint8_t>(i));
      ASSERT_EQ(HwlTransmitDataAndWait(adapter_, const_cast<std::uint8_t*>(frame.data()), 100, 0, nullptr),
                HWL_SUCCESS);
      EXPECT_EQ(Sent().back(), frame);
      ASSERT_EQ(Receive(200), frame);
    }
    Close();
  }
}

// A burst given its data loads it as the module's own load does: data that
// ends in part of a packet starts again from its first packet.
TEST_F(Lan10oFrames, LoadedBurstWithDataEndingInAPartPacket) {
  Fit({.wire = "none"});
  Start();
  std::vector<std::uint8_t> data;
  for (std::uint8_t p = 0; p < 2; ++p) {
    const auto packet = Frame(60, static_cast<std::uint8_t>(0x40 * p));
    data.insert(data.end(), packet.begin(), packet.end());
  }
  data.resize(150, 0xEE);
  std::uint32_t count = 3;
  ASSERT_EQ(
      HwlTransmitLoadedPackets(adapter_, 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data.data())),
                               150, 60, &count),
      HWL_SUCCESS);
  EXPECT_EQ(count, 3u);
  const std::vector<std::uint8_t> first(data.begin(), data.begin() + 60), second(data.begin() + 60, data.begin() + 120);
  EXPECT_EQ(Sent(), (std::vector<std::vector<std::uint8_t>>{first, second, first}));
}

// The completion waits give up after their tries, 10 us apart: the
// transmit's buffer still goes back; nothing is counted as received.
TEST_F(Lan10oFrames, CompletionWaitsGiveUpAfterTheirTries) {
  Fit();
  Start();
  board().faults.lost_nic_completions = true;
  const auto frame = Frame(60, 1);
  std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlTransmitData(adapter_, const_cast<std::uint8_t*>(frame.data()), 60, nullptr),
            status::kInitializationFailed);
  EXPECT_GE(machine_.clock.Now() - before, 10000 * 10'000ull);
  EXPECT_EQ(FreeBuffers(), 32u);
  EXPECT_EQ(Qp().outstanding, 0u);
  std::uint32_t waiting = 9;
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &waiting), HWL_SUCCESS);
  EXPECT_EQ(waiting, 0u);
  before = machine_.clock.Now();
  EXPECT_TRUE(Receive(100, status::kInitializationFailed).empty());
  EXPECT_GE(machine_.clock.Now() - before, 500 * 10'000ull);
  EXPECT_LT(machine_.clock.Now() - before, 1000 * 10'000ull);
  EXPECT_EQ(Qp().receive.consumer, 0u);
}

// The receive resource count is the receive completions waiting, not the
// transmit ones, and takes none of them.
TEST_F(Lan10oFrames, ReceiveResourceCountCountsWaitingFrames) {
  Fit({.wire = "none"});
  Start();
  std::uint32_t waiting = 9;
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &waiting), HWL_SUCCESS);
  EXPECT_EQ(waiting, 0u);
  const auto frame = Frame(60, 1);
  ASSERT_EQ(HwlTransmitData(adapter_, const_cast<std::uint8_t*>(frame.data()), 60, nullptr), HWL_SUCCESS);
  model().wire().Inject({.bytes = frame});
  model().wire().Inject({.bytes = frame});
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &waiting), HWL_SUCCESS);
  EXPECT_EQ(waiting, 2u);
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &waiting), HWL_SUCCESS);
  EXPECT_EQ(waiting, 2u);
  EXPECT_EQ(Receive(60), frame);
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &waiting), HWL_SUCCESS);
  EXPECT_EQ(waiting, 1u);
}

// Every receive entry is posted with a buffer of its own and every send
// entry has a slot in the index table, whatever count the caller asked for.
TEST_F(Lan10oFrames, BufferTablesNeverFallShortOfTheirRings) {
  Fit();
  Start();
  ASSERT_EQ(HwlFreeReceiveResources(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Qp().receive_buffers, nullptr);
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 8, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 4, 0), HWL_SUCCESS);
  EXPECT_EQ(Qp().receive_buffer_count, 32u);
  EXPECT_EQ(Qp().transmit_buffer_count, 32u);
  EXPECT_EQ(adapter_->TransmitBufferPool.Count, 4u);
  // The restart posts all 32 receive entries again; a frame goes each way.
  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  for (std::uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(WordAt(Qp().receive.ring + i * 64, 0), 4096u) << i;
    EXPECT_EQ(WordAt(Qp().receive.ring + i * 64, 2), static_cast<std::uint32_t>(Qp().receive_physical[i])) << i;
  }
  const auto frame = Frame(60, 2);
  ASSERT_EQ(HwlTransmitData(adapter_, const_cast<std::uint8_t*>(frame.data()), 60, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Receive(100), frame);
  // Counts past what any table can hold are refused.
  ASSERT_EQ(HwlFreeReceiveResources(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlAllocateReceiveResources(adapter_, 0x40000000, 0), status::kResourceAllocationFailed);
  EXPECT_EQ(Qp().receive_buffers, nullptr);
}

// Statistics: 152 bytes, each register read once and added wherever it
// counts; a refresh adds only what came since; a reset leaves nothing of
// what came before, in any register a total takes.
TEST_F(Lan10oFrames, StatisticsCountEachFrameOnce) {
  Fit();
  Start();
  std::uint64_t totals[20] = {};
  EXPECT_EQ(HwlGetStatistics(adapter_, totals, 151), status::kNotEnoughSpace);
  const auto frame = Frame(60, 1);
  ASSERT_EQ(HwlTransmitData(adapter_, const_cast<std::uint8_t*>(frame.data()), 60, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Receive(100), frame);
  ASSERT_EQ(HwlGetStatistics(adapter_, totals, 152), HWL_SUCCESS);
  EXPECT_EQ(totals[LAN10O_TOTAL_TX_2138], 1u);  // one broadcast each way
  EXPECT_EQ(totals[LAN10O_TOTAL_TRANSMIT], 1u);
  EXPECT_EQ(totals[LAN10O_TOTAL_RX_217C], 1u);
  EXPECT_EQ(totals[LAN10O_TOTAL_RECEIVE], 1u);
  EXPECT_EQ(totals[LAN10O_TOTAL_2100], 60u);
  EXPECT_EQ(totals[LAN10O_TOTAL_213C], 60u);
  EXPECT_EQ(totals[19], 0u);  // nothing past the 152 bytes
  std::uint64_t again[19] = {};
  ASSERT_EQ(HwlGetStatistics(adapter_, again, sizeof(again)), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(std::begin(again), std::end(again), std::begin(totals)));

  // Counts in every register, high halves included, when the reset comes.
  const std::uint32_t block = 0x200 * 0;
  for (std::uint32_t reg = 0x2100; reg <= 0x2188; reg += 4) board().indirect.Set(reg + block, 3);
  const std::size_t from = LogSize();
  ASSERT_EQ(HwlResetStatistics(adapter_), HWL_SUCCESS);
  std::vector<std::uint32_t> read;  // each read selects its register first
  for (const auto& [offset, value] : Writes(from)) {
    if (offset == sim::lan10o::kWindowAddress) read.push_back(value - block);
  }
  EXPECT_EQ(read, (std::vector<std::uint32_t>{0x2110, 0x2114, 0x214C, 0x2150, 0x213C, 0x2140, 0x2100, 0x2104,
                                              0x2108, 0x210C, 0x2118, 0x2138, 0x2144, 0x2144, 0x2154, 0x217C,
                                              0x2180, 0x2184, 0x2188, 0x2148, 0x2174, 0x2178}));
  ASSERT_EQ(HwlGetStatistics(adapter_, again, sizeof(again)), HWL_SUCCESS);
  EXPECT_EQ(std::count(std::begin(again), std::end(again), 0u), 19);
}

// The queue selection and counts, the units' enables of the function's
// port, and the receive filters no slot reaches, by the registers they write.
TEST_F(Lan10oFrames, QueueSlotsUnitsAndFiltersWriteWhatTheySay) {
  Fit();
  Start(0);
  Start(1);
  HwlAdapter* second = adapters_[1];
  EXPECT_EQ(HwlGetTxQueueCount(second), 1u);
  EXPECT_EQ(HwlGetRxQueueCount(second), 1u);
  std::uint32_t count = 0;
  ASSERT_EQ(HwlGetTxDescriptorCount(second, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 32u);
  ASSERT_EQ(_HwlLan10oGetRxDescriptorCount(second, &count), HWL_SUCCESS);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(HwlSetCurrentTxQueue(second, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetCurrentRxQueue(second, 1), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlSetCurrentTxQueue(second, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlSetCurrentRxQueue(second, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan10oGetCurrentTxQueue(second), 0u);
  EXPECT_EQ(_HwlLan10oGetCurrentRxQueue(second), 0u);

  std::size_t from = LogSize();
  ASSERT_EQ(HwlSetTransmitUnit(second, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(second, 0), HWL_SUCCESS);
  EXPECT_EQ(IndirectWrites(from), (RegisterWrites{{0x2200, 1}, {0x220C, 0}}));

  const struct {
    const char* name;
    HWL_STATUS (*call)(HwlAdapter*);
    RegisterWrites writes;
  } kCases[] = {
      {"every filter",
       _HwlLan10oEnableAllReceiveFilters,
       {{0x6020, 1}, {0x6028, 1}, {0x6018, 1}, {0x6030, 1}, {0x5800, 0x10002}}},
      {"reset pulse", [](HwlAdapter* a) { return _HwlLan10oSetReceiveFilterReset(a, 1); }, {{0x5800, 1}, {0x5800, 0}}},
      {"reset released", [](HwlAdapter* a) { return _HwlLan10oSetReceiveFilterReset(a, 0); }, {{0x5800, 0}}},
      {"modes 5",
       [](HwlAdapter* a) { return _HwlLan10oSetReceiveFilterModes(a, 5); },
       {{0x6020, 0}, {0x6028, 0}, {0x6018, 0}, {0x6030, 0}, {0x6030, 1}, {0x6018, 1}}},
      {"modes 2",
       [](HwlAdapter* a) { return _HwlLan10oSetReceiveFilterModes(a, 2); },
       {{0x6020, 0}, {0x6028, 0}, {0x6018, 0}, {0x6030, 0}, {0x6020, 1}, {0x6028, 1}}},
  };
  for (const auto& c : kCases) {
    from = LogSize();
    ASSERT_EQ(c.call(adapter_), HWL_SUCCESS) << c.name;
    EXPECT_EQ(IndirectWrites(from), c.writes) << c.name;
  }
}

}  // namespace
}  // namespace lan10o_frames_test
