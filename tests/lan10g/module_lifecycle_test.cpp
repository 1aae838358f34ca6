// The 10-gigabit module's lifecycle on one controller per case: start,
// reset (the link reset bit that never clears, bus-master requests that
// never drain), release of an owned adapter, and where the flash is found.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/configuration_window.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gLifecycle = Lan10gControllerTest;

// With the firmware's configuration window, through which the stop reads
// whether transactions are pending.
class Lan10gLifecycleWithWindow : public Lan10gControllerTest {
 protected:
  void SetUp() override {
    HwlResetMcfgCache();
    test::AddConfigurationWindow(machine_);
  }
  void TearDown() override {
    HwlResetMcfgCache();  // the window goes with this machine
    Lan10gControllerTest::TearDown();
  }
};

lan10g_hw& HwOf(HwlAdapter* adapter) { return static_cast<Lan10gAdapterContext*>(adapter->ModuleContext)->Hw; }

// A start of a started adapter does nothing and succeeds; a stop makes the
// next start start again.
TEST_F(Lan10gLifecycle, StartOnAStartedAdapterSucceedsAtOnce) {
  Fit(0x5200);
  ASSERT_EQ(TryOpen(0), HWL_SUCCESS);
  EXPECT_EQ(HwOf(adapter_).is_stopped, 1);
  EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwOf(adapter_).is_stopped, 0);
  EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwOf(adapter_).is_stopped, 1);
}

// An owned adapter takes the driver-loaded bit at open and gives it back at
// release; one that is not owned never touches it.
TEST_F(Lan10gLifecycle, AnOwnedAdapterHoldsTheDriverLoadedBitUntilReleased) {
  for (const std::uint32_t flags : {kOwned, 0u}) {
    Fit(0x5400);
    ASSERT_EQ(TryOpen(flags), HWL_SUCCESS);
    EXPECT_EQ((nic_->registers.Value(kExtendedControl) & kDriverLoaded) != 0, flags == kOwned);
    Close();
    EXPECT_EQ(nic_->registers.Value(kExtendedControl) & kDriverLoaded, 0u);
    ExpectNothingHeld();
  }
}

// Reads of CTRL right after the first write that sets its link reset bit.
int LinkResetPolls(const sim::RegisterLog& log) {
  bool written = false;
  int reads = 0;
  for (const sim::RegisterAccess& access : log) {
    if (!written) {
      written = access.write && access.offset == 0 && (access.value & 0x8) != 0;
    } else if (!access.write && access.offset == 0) {
      ++reads;
    } else {
      break;
    }
  }
  return written ? reads : -1;
}

// Dorran's and velnik's reset set the link reset bit and poll it; one that
// never clears stops the wait after its polls and the reset still starts
// the adapter with its defaults.
TEST_F(Lan10gLifecycle, AResetGoesOnWhenTheLinkResetBitNeverClears) {
  sim::Lan10gTimings stuck;
  stuck.link_reset_us = std::nullopt;
  for (const std::uint16_t device_id : {std::uint16_t{0x5100}, std::uint16_t{0x5200}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id, 1, {}, stuck);
    ASSERT_EQ(TryOpen(0), HWL_SUCCESS);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(LinkResetPolls(nic_->registers.log), static_cast<int>(gLan10gModulePolls.LinkReset));
    EXPECT_EQ(HwOf(adapter_).is_stopped, 0) << "the reset ends by starting the adapter";
    EXPECT_EQ(adapter_->EnabledFeatures, 0x50u);
    Close();
  }
}

// Writes of CTRL after the stop's bus-master disable (CTRL = 4): the resets
// (-1: no disable written).
int ResetsAfterMasterDisable(const sim::RegisterLog& log) {
  int writes = -1;
  for (const sim::RegisterAccess& access : log) {
    if (!access.write || access.offset != 0) continue;
    if (access.value == 0x4) {
      writes = 0;
    } else if (writes >= 0) {
      ++writes;
    }
  }
  return writes;
}

// Bus-master requests that never drain, with transactions still pending,
// fail the stop and the reset on every generation: no reset is written and
// the adapter stays stopped. Once the
// transactions complete the next reset resets and starts the adapter, and
// the release of an adapter that failed both gives everything back.
TEST_F(Lan10gLifecycleWithWindow, StopAndResetFailWhileBusMasterRequestsNeverDrain) {
  sim::Lan10gTimings never_drains;
  never_drains.master_disable_reads = std::nullopt;
  const auto pending = [](sim::Lan10g& nic) { nic.transactions_pending = true; };
  for (const std::uint16_t device_id : {0x5100, 0x5200, 0x5400, 0x5600}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id, 1, pending, never_drains);
    ASSERT_EQ(TryOpen(kOwned), HWL_SUCCESS);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);

    EXPECT_EQ(HwlStopAdapter(adapter_), status::kTimeoutError);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlResetAdapter(adapter_), status::kAdapterResetFailed);
    EXPECT_EQ(ResetsAfterMasterDisable(nic_->registers.log), 0) << "no reset written";
    EXPECT_EQ(HwOf(adapter_).is_stopped, 1);

    nic_->transactions_pending = false;
    nic_->Apply();
    nic_->registers.log.clear();
    EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    EXPECT_GT(ResetsAfterMasterDisable(nic_->registers.log), 0);
    EXPECT_EQ(HwOf(adapter_).is_stopped, 0);
    Close();
    ExpectNothingHeld();

    // A release whose own stop and reset both fail.
    Fit(device_id, 1, pending, never_drains);
    ASSERT_EQ(TryOpen(kOwned), HWL_SUCCESS);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    Close();
    ExpectNothingHeld();
  }
}

// The flash is found by generation: dorran's own BAR, velnik's and tessal's
// past a 128 KB register window when 0x110F4 shows it, orvik's past 256 KB
// when 0x11048 does; none else.
TEST_F(Lan10gLifecycle, TheFlashIsFoundWhereEachGenerationKeepsIt) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t flash_bytes;
    std::uint64_t past_registers;  // 0: no flash; 1: a BAR of its own
  } kCases[] = {
      {0x5100, 0x10000, 1}, {0x5200, 0x10000, 0x20000}, {0x5200, 0, 0},
      {0x5400, 0x10000, 0x20000}, {0x5600, 0x10000, 0x40000}, {0x5600, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " flash " << c.flash_bytes);
    Fit(c.device_id, 1, [&c](sim::Lan10g& nic) { nic.flash_bytes = c.flash_bytes; });
    ASSERT_EQ(TryOpen(0), HWL_SUCCESS);
    const std::uint64_t flash = adapter_->FlashInfo.WindowPhysical;
    if (c.past_registers == 0) {
      EXPECT_EQ(flash, 0u);
    } else if (c.past_registers == 1) {
      EXPECT_NE(flash, 0u);
      EXPECT_NE(flash, adapter_->RegisterWindowPhysical);
    } else {
      EXPECT_EQ(flash, adapter_->RegisterWindowPhysical + c.past_registers);
    }
    Close();
  }
}

}  // namespace
}  // namespace lan10g_test
