// Test frames against the simulated controller's own rings and wire, where
// the controller misbehaves: completions that never come, a write-back
// longer than the buffer, positions past the ring, a ring that stalls, and
// the waits that time out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_txrx_queues.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

class Gbe1FramesOnTheModel : public Gbe1Test {
 protected:
  // A pellam opened for the transmit/receive path, started, both units on,
  // in MAC loopback.
  void OpenLooped() {
    Fit(DeviceIdOfCode(60));
    nic_->copper = true;
    FitPhy(0x01410C20);
    Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);
    StartInMacLoopback();
  }
  HWL_STATUS Send(std::uint32_t length = 60) {
    std::vector<std::uint8_t> frame(length, 0x5A);
    std::fill(frame.begin(), frame.begin() + 6, std::uint8_t{0xFF});
    return HwlTransmitDataAndWait(adapter_, frame.data(), length, 2, nullptr);
  }
};

// What the generic API answers when the controller goes wrong, and that a
// healthy controller afterwards still carries frames where it can.
TEST_F(Gbe1FramesOnTheModel, MisbehavingControllerGivesClearAnswers) {
  struct Case {
    const char* name;
    std::function<void(sim::DmaRingFaults&)> fault;
    HWL_STATUS first;   // the frame sent once the fault is in
    HWL_STATUS second;  // and the next
  };
  const Case cases[] = {
      {"done never set", [](sim::DmaRingFaults& f) { f.transmit_done_never = true; }, status::kTransmitPacketTimedOut,
       status::kTransmitPacketTimedOut},
      {"a stalled transmit ring", [](sim::DmaRingFaults& f) { f.transmit_stalled = true; },
       status::kTransmitPacketTimedOut, status::kTransmitPacketTimedOut},
      // The head the controller leaves after the first frame spoils the count for the next.
      {"a head past the ring", [](sim::DmaRingFaults& f) { f.transmit_head = 0x1000; }, HWL_SUCCESS,
       status::kHardwareFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenLooped();
    ASSERT_EQ(Send(), HWL_SUCCESS) << "a healthy frame first";
    std::vector<std::uint8_t> back(128);
    auto length = static_cast<std::uint32_t>(back.size());
    ASSERT_EQ(HwlReceiveData(adapter_, back.data(), &length, nullptr), HWL_SUCCESS);
    c.fault(nic_->rings().faults);
    EXPECT_EQ(Send(), c.first);
    EXPECT_EQ(Send(), c.second);
    Close();
  }
}

// A wait for a completion that never comes polls as often as the caller
// asked (0 asks for 500), a microsecond apart, and then gives up: it costs
// that much virtual time and no more.
TEST_F(Gbe1FramesOnTheModel, WaitThatTimesOutPollsItsCount) {
  OpenLooped();
  nic_->rings().faults.transmit_done_never = true;
  const struct {
    std::uint32_t wait;
    std::size_t polls;
  } kCases[] = {{0, 500}, {7, 7}, {1, 1}};
  std::vector<std::uint8_t> frame(60, 0x5A);
  std::fill(frame.begin(), frame.begin() + 6, std::uint8_t{0xFF});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.wait);
    const std::size_t before = machine_.hwl_driver().delays.size();
    const std::uint64_t started = machine_.clock.Now();
    EXPECT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), 60, c.wait, nullptr), status::kTransmitPacketTimedOut);
    const auto& delays = machine_.hwl_driver().delays.entries();
    ASSERT_EQ(delays.size() - before, c.polls);
    EXPECT_TRUE(std::all_of(delays.begin() + static_cast<std::ptrdiff_t>(before), delays.end(),
                            [](const sim::HwlDriverDelay& delay) { return delay.microseconds == 1; }));
    EXPECT_LT(machine_.clock.Now() - started, 2 * c.polls * sim::kMicrosecond + 100 * sim::kMicrosecond);
  }
}

TEST_F(Gbe1FramesOnTheModel, HeadWordPastTheRingFailsTheCount) {
  OpenLooped();
  ASSERT_EQ(HwlSetResourceCalculationMethod(adapter_, 1, 4), HWL_SUCCESS);
  ASSERT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);  // programs the head write-back
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  nic_->rings().faults.head_word = 0x1000;
  EXPECT_EQ(Send(), status::kTransmitPacketTimedOut) << "the head word never reaches the tail";
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetTransmitDescriptorCountOnQueue(adapter_, 0, &count), status::kHeadWritebackFailed);
  EXPECT_EQ(count, 0u);
}

// A write-back claiming more than the buffer holds gives the caller no more
// than the buffer, and the slot is used again.
TEST_F(Gbe1FramesOnTheModel, OverlongWritebackIsCutToTheBuffer) {
  OpenLooped();
  nic_->rings().faults.receive_length = 0xFFFF;
  ASSERT_EQ(Send(), HWL_SUCCESS);
  std::vector<std::uint8_t> back(0x20000);
  auto length = static_cast<std::uint32_t>(back.size());
  ASSERT_EQ(HwlReceiveData(adapter_, back.data(), &length, nullptr), HWL_SUCCESS);
  EXPECT_LE(length, 0x4000u);
  nic_->rings().faults.receive_length.reset();
  ASSERT_EQ(Send(), HWL_SUCCESS);
  length = static_cast<std::uint32_t>(back.size());
  ASSERT_EQ(HwlReceiveData(adapter_, back.data(), &length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(length, 60u);
}

// Frames that the controller does not store leave nothing to receive.
TEST_F(Gbe1FramesOnTheModel, StalledReceiveLeavesNothingToTake) {
  OpenLooped();
  nic_->rings().faults.receive_stalled = true;
  ASSERT_EQ(Send(), HWL_SUCCESS);
  std::uint8_t back[128];
  std::uint32_t length = sizeof(back);
  EXPECT_EQ(HwlReceiveData(adapter_, back, &length, nullptr), status::kResourceIsUnavailable);
  std::uint32_t ready = 1;
  EXPECT_EQ(HwlGetReceiveResourceCount(adapter_, &ready), HWL_SUCCESS);
  EXPECT_EQ(ready, 0u);
}

// The current queue's free count, which no slot reaches: the ring less the
// slot a frame in flight holds, back to all once it is done.
TEST_F(Gbe1FramesOnTheModel, CurrentQueueFreeCountFollowsTheRing) {
  OpenLooped();
  std::uint32_t idle = 0;
  ASSERT_EQ(_HwlGbe1GetCurrentTxFreeCount(adapter_, &idle), HWL_SUCCESS);
  std::uint32_t generic = 0;
  ASSERT_EQ(HwlGetTransmitResourceCount(adapter_, &generic), HWL_SUCCESS);
  EXPECT_EQ(idle, generic);
  EXPECT_GT(idle, 0u);
  nic_->rings().faults.transmit_stalled = true;
  EXPECT_EQ(Send(), status::kTransmitPacketTimedOut);
  std::uint32_t busy = 0;
  ASSERT_EQ(_HwlGbe1GetCurrentTxFreeCount(adapter_, &busy), HWL_SUCCESS);
  EXPECT_EQ(busy, idle - 1);
}

}  // namespace
}  // namespace gbe1_test
