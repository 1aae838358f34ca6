// A 40-gigabit function whose queue status or control queue pair's done bit
// is stuck, as a machine description makes it, through the library's API
// alone: each wait gives up after its time with its failure, never success
// and never a hang, and the release leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hwl.h"
#include "hwl_rdma.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace lan40g_test {
namespace {

constexpr std::uint64_t kQueueWait = 500 * sim::kMillisecond;

// Function 02:00.0 with the engine and the `stuck_bits` given, on a
// machine of its own, opened owning the LAN function.
class StuckFunction {
 public:
  explicit StuckFunction(const std::string& stuck_bits) {
    EXPECT_EQ(machine_.LoadDescription("[[adapter]]\nbus = 2\ndevice = 0\nfunction = 0\nmodel = \"lan40g\"\n"
                                       "device_id = 0x5900\npe = {}\nstuck_bits = [" +
                                           stuck_bits + "]\n",
                                       "stuck.toml"),
              "");
    adapter = test::OpenAdapterAt(kKey, HWL_INIT_TAKE_OVER);
    EXPECT_NE(adapter, nullptr);
  }
  // The part mended: what the library kept while the queue ran goes at release.
  void Mend() {
    sim::Lan40g& nic = *machine_.adapter<sim::Lan40g>(kKey);
    nic.stuck_bits.clear();
    nic.Apply();
  }
  // Releases the adapter: nothing it took is left (the connection's end
  // checks the rest).
  void Release() {
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    adapter = nullptr;
    EXPECT_EQ(machine_.dma.live(), 0u) << "rings, buffers or engine memory left";
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty());
  }
  // `call`'s answer, which came after `wait` of virtual time and not much
  // more.
  template <class Call>
  HWL_STATUS Waited(std::uint64_t wait, Call call) {
    const std::uint64_t before = machine_.clock.Now();
    const HWL_STATUS status = call();
    const std::uint64_t waited = machine_.clock.Now() - before;
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, wait + 100 * sim::kMillisecond);
    return status;
  }

  HwlAdapter* adapter = nullptr;

 private:
  static constexpr std::uint32_t kKey = 2u << 8;
  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

// A queue whose status never follows its enable: the start answers "Failed
// to enable the queue" after its 500 ms with the other queues running, the
// queue reads off, and selecting it (which enables it again) answers the same.
TEST(Lan40gStuckStatus, AQueueThatNeverStartsAnswersItsEnableFailure) {
  const struct Case {
    const char* stuck;
    std::uint8_t transmit;
  } kCases[] = {{"{register = 0x100000, mask = 4}", 1}, {"{register = 0x120000, mask = 4}", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stuck);
    StuckFunction f(c.stuck);
    HwlAdapter* adapter = f.adapter;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStartAdapter(adapter); }), HWL_FAILED_TO_ENABLE_THE_QUEUE);
    EXPECT_FALSE(HwlIsQueueEnabled(adapter, 0, c.transmit));
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, c.transmit == 0 ? 1 : 0)) << "the other kind runs";
    EXPECT_EQ(f.Waited(kQueueWait,
                     [&] {
                       return c.transmit != 0 ? HwlSetCurrentTxQueue(adapter, 0) : HwlSetCurrentRxQueue(adapter, 0);
                     }),
              HWL_FAILED_TO_ENABLE_THE_QUEUE);
    EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS) << "an off queue is stopped at once";
    f.Release();
  }
}

// A queue whose status never follows its disable: the receive queue's own
// disable, the stop and the reset (whose stop comes first) answer "Failed
// to disable the queue", each after its 500 ms; freeing the queues keeps
// the rings the engine may still use and says so. The start already
// answers it for the receive queue, whose ring is rebuilt only once it is off.
TEST(Lan40gStuckStatus, AQueueThatNeverStopsAnswersItsDisableFailure) {
  const struct Case {
    const char* stuck;
    std::uint8_t transmit;
    HWL_STATUS start;
  } kCases[] = {{"{register = 0x100000, mask = 4, value = 4}", 1, HWL_SUCCESS},
                {"{register = 0x120000, mask = 4, value = 4}", 0, HWL_FAILED_TO_DISABLE_THE_QUEUE}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stuck);
    StuckFunction f(c.stuck);
    HwlAdapter* adapter = f.adapter;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(HwlStartAdapter(adapter), c.start);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, c.transmit));
    if (c.transmit == 0) {
      EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlDisableReceiveQueue(adapter, 0); }),
                HWL_FAILED_TO_DISABLE_THE_QUEUE);
    }
    EXPECT_EQ(f.Waited(kQueueWait, [&] { return HwlStopAdapter(adapter); }), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    EXPECT_EQ(HwlResetAdapter(adapter), HWL_FAILED_TO_DISABLE_THE_QUEUE);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, c.transmit)) << "a reset does not mend a stuck bit";
    EXPECT_EQ(c.transmit != 0 ? HwlFreeTransmitResources(adapter) : HwlFreeReceiveResources(adapter),
              HWL_FAILED_TO_DISABLE_THE_QUEUE);
    f.Mend();
    EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
    f.Release();
  }
}

// A control queue pair whose done bit never sets: the bring-up gives up at
// it (1001 reads, 10 us apart) with "Initialization Failed"; the teardown
// and the release that follow leave nothing held.
TEST(Lan40gStuckStatus, AControlQueuePairThatNeverReportsDoneFailsTheBringUp) {
  StuckFunction f("{register = 0x8100, mask = 0xFFFFFFFF}");
  HwlAdapter* adapter = f.adapter;
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(f.Waited(1001 * 10 * sim::kMicrosecond, [&] { return _HwlLan40gInitializeProtocolEngine(adapter, 0, 1); }),
            HWL_INITIALIZATION_FAILED);
  EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter), HWL_SUCCESS) << "nothing the engine holds";
  f.Release();
}

// One whose done bit never clears comes up, and its teardown answers the
// destroy's failure after its reads; the release still gives every block back.
TEST(Lan40gStuckStatus, AControlQueuePairThatNeverGoesDownFailsTheTeardown) {
  StuckFunction f("{register = 0x8100, mask = 1, value = 1}");
  HwlAdapter* adapter = f.adapter;
  ASSERT_NE(adapter, nullptr);
  ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(f.Waited(1001 * 10 * sim::kMicrosecond, [&] { return _HwlLan40gDestroyPeControlQueuePair(adapter); }),
            HWL_FAILED_TO_DISABLE_THE_QUEUE);
  f.Release();
}

}  // namespace
}  // namespace lan40g_test
