// The 10-gigabit module's lifecycle on one controller per case: start,
// reset (the link reset bit that never clears), release of an owned
// adapter, and where the flash is found.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"

namespace lan10g_test {
namespace {

using Lan10gLifecycle = Lan10gControllerTest;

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
