// An open gigabit adapter's life: start, stop, reset, PHY reset and release,
// as the controller's register log and the adapter's state show them.
#include <algorithm>
#include <string>

#include "adapters/module0/gbe1_context.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using Gbe1Lifecycle = Gbe1Test;

constexpr std::uint64_t kMillisecond = 1000000;  // virtual nanoseconds

std::vector<sim::RegisterAccess> AccessesWriting(const sim::RegisterLog& log, std::uint32_t offset) {
  std::vector<sim::RegisterAccess> writes;
  for (const sim::RegisterAccess& access : log) {
    if (access.write && access.offset == offset) writes.push_back(access);
  }
  return writes;
}

// Whether a start initialises the hardware depends on the flags' top byte.
TEST_F(Gbe1Lifecycle, StartInitialisesTheHardwareOnceAndOnlyForTheFlagsThatAskForIt) {
  struct Case {
    std::uint32_t flags;
    bool initialises;
  };
  const Case cases[] = {{kOpenWithNvm, true}, {GBE1_INIT_CLAIMED, true}, {GBE1_INIT_TXRX, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    Fit(DeviceIdOfCode(20));
    Open(c.flags);
    EXPECT_EQ(adapter_->Stopped, 1);
    const std::uint32_t resets = nic_->device_resets;
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(adapter_->Stopped, 0);
    EXPECT_EQ(adapter_->HardwareInitialized, c.initialises ? 1 : 0);
    EXPECT_EQ(nic_->device_resets > resets, c.initialises);

    // Started already: nothing is touched.
    HwlSetDebugMask(GBE1_TRACE_START);
    nic_->registers.log.clear();
    (void)TakeTrace();
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    EXPECT_TRUE(nic_->registers.log.empty());
    EXPECT_TRUE(Traced(TakeTrace(), "Adapter is already started, exiting HwlGbe1StartAdapter"));
    Close();
  }
}

TEST_F(Gbe1Lifecycle, StopThenStartSkipsTheHardwareInitialisation) {
  Fit(DeviceIdOfCode(20));
  Open(kOpenWithNvm);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  const std::uint32_t resets = nic_->device_resets;

  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(adapter_->Stopped, 1);
  EXPECT_GE(machine_.clock.Now() - before, 500 * kMillisecond);

  HwlSetDebugMask(GBE1_TRACE_START);
  (void)TakeTrace();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(adapter_->Stopped, 0);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "Stopping the transmit unit, receive unit, and masking off interrupts"));
  EXPECT_TRUE(Traced(trace, "Initialization skipped because NIC is already initialized."));
  EXPECT_EQ(nic_->device_resets, resets);
}

TEST_F(Gbe1Lifecycle, ResetStartsAfreshAndInitialisesAgain) {
  Fit(DeviceIdOfCode(20));
  Open(kOpenWithNvm);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  adapter_->EnabledFeatures = 0xFFFF;
  context_->loopback_mode = 2;
  context_->current_tx_queue = 1;
  context_->current_rx_queue = 1;
  hw_->mac.get_link_status = true;
  const std::uint32_t resets = nic_->device_resets;

  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(adapter_->EnabledFeatures, 0x50u);
  EXPECT_EQ(context_->loopback_mode, 0u);
  EXPECT_EQ(context_->current_tx_queue, 0u);
  EXPECT_EQ(context_->current_rx_queue, 0u);
  EXPECT_EQ(adapter_->Stopped, 0);
  EXPECT_EQ(adapter_->HardwareInitialized, 1);
  EXPECT_GT(nic_->device_resets, resets) << "the hardware initialisation ran again";
}

TEST_F(Gbe1Lifecycle, ResetOfCode40ZeroesTheWholeFifo) {
  Fit(DeviceIdOfCode(40));
  Open(kOpenWithNvm);
  nic_->registers.log.clear();
  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  std::vector<sim::RegisterAccess> fifo;
  for (const sim::RegisterAccess& access : nic_->registers.log) {
    if (access.offset >= 0x10000 && access.offset <= 0x17FFC) fifo.push_back(access);
  }
  ASSERT_EQ(fifo.size(), 8192u);
  for (std::size_t i = 0; i < fifo.size(); ++i) {
    ASSERT_TRUE(fifo[i].write && fifo[i].value == 0 && fifo[i].offset == 0x10000 + 4 * i) << i;
  }
}

TEST_F(Gbe1Lifecycle, ResetStepsOfTheLaterCodes) {
  // Code 64 with the SGMII link mode (extended control bit 23): the PCS
  // takes bit 16 and leaves bit 18.
  Fit(DeviceIdOfCode(64), [](sim::Lan1g& nic) { nic.link_mode = sim::Lan1gLinkMode::kSgmii; });
  Open(kOpenWithNvm);
  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(0x4208) & 0x50000, 0x10000u);

  // Code 68 of revision 0: bit 4 of 0x1514, and bits 16-20 of 0xE028 and
  // 0xC028 become 0x2. Another revision is left alone.
  for (const std::uint8_t revision : {0, 1}) {
    SCOPED_TRACE(int{revision});
    Fit(DeviceIdOfCode(68));
    function_->Set(0x08, 0x02000000u | revision, 4);
    Open(kOpenWithNvm);
    nic_->registers.log.clear();
    ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    const bool touched = revision == 0;
    EXPECT_EQ((Register(0x1514) & 0x10) != 0, touched);
    EXPECT_EQ(Register(0xE028) & 0x1F0000, touched ? 0x20000u : 0u);
    EXPECT_EQ(Register(0xC028) & 0x1F0000, touched ? 0x20000u : 0u);
    EXPECT_EQ(AccessesWriting(nic_->registers.log, 0xE028).size(), touched ? 1u : 0u);
  }
}

TEST_F(Gbe1Lifecycle, ResetOfCodes54And55SetsTheJumboWorkaround) {
  for (const std::uint32_t code : {54u, 55u}) {
    SCOPED_TRACE(code);
    Fit(DeviceIdOfCode(code));
    nic_->UsePhy(sim::lan1g_phy::kKestow, 0x01540050, 1, sim::CopperPartner{});
    Open(kOpenWithNvm);
    ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    const std::uint32_t n = hw_->mac.rar_entry_count;
    const std::uint32_t low = n < 16 ? 0x5400 + 8 * n : 0x5460 + 8 * n;
    EXPECT_EQ(Register(low), 0xFFFFFFFFu);
    EXPECT_EQ(Register(low + 4), 0x8000FFFFu) << "the broadcast entry is valid";
    EXPECT_NE(Register(0x5404) & 0x80000000, 0u);
    EXPECT_NE(Register(kExtendedControl) & 0x1000, 0u);
  }
}

// Forced through the configuration window, codes 54 and 55 get the shared
// code's whole set-up without a register base: the jumbo-frame workaround,
// and the reset and the MAC-loopback link reset that run it, work as
// through BAR 0, and the link reset never takes the handle for invalid.
TEST_F(Gbe1Lifecycle, TheConfigurationWindowRunsTheSharedCodesOperations) {
  for (const std::uint32_t code : {54u, 55u}) {
    SCOPED_TRACE(code);
    Fit(DeviceIdOfCode(code));
    nic_->UsePhy(sim::lan1g_phy::kKestow, 0x01540050, 1, sim::CopperPartner{});
    Open(GBE1_INIT_CSR_WINDOW | kOpenWithNvmAndTxRx);
    ASSERT_EQ(hw_->hw_addr, 0u);
    EXPECT_EQ(hw_->phy.id, 0x01540050u);
    EXPECT_EQ(HwlSetJumboFrameWorkaround(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    HwlLinkSettings settings{};
    settings.Size = sizeof(settings);
    ASSERT_EQ(HwlGetLinkSettings(adapter_, &settings), HWL_SUCCESS);
    settings.LoopbackMode = 1;
    HwlLinkState state{};
    state.Size = sizeof(state);
    const HWL_STATUS linked = HwlResetLink(adapter_, &settings, &state);  // the link may still be coming
    EXPECT_TRUE(linked == HWL_SUCCESS || linked == HWL_ADAPTER_HAS_NO_LINK) << std::hex << linked;
    Close();
  }
}

// Release resets the hardware and says the driver is gone only after an
// open for transmit/receive use.
TEST_F(Gbe1Lifecycle, ReleaseResetsTheHardwareOnlyAfterATransmitReceiveOpen) {
  for (const std::uint32_t flags : {kOpenWithNvm, kOpenWithNvmAndTxRx}) {
    SCOPED_TRACE(testing::Message() << std::hex << flags);
    Fit(DeviceIdOfCode(20));
    Open(flags);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    if (flags == kOpenWithNvmAndTxRx) {
      EXPECT_NE(Register(kExtendedControl) & (1u << 28), 0u) << "driver loaded";
    }
    const std::uint32_t resets = nic_->device_resets;
    nic_->registers.log.clear();
    Close();
    const std::vector<sim::RegisterAccess> writes = AccessesWriting(nic_->registers.log, kExtendedControl);
    if (flags == kOpenWithNvm) {
      EXPECT_TRUE(nic_->registers.log.empty());
      EXPECT_EQ(nic_->device_resets, resets);
      continue;
    }
    EXPECT_GT(nic_->device_resets, resets);
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const auto& w) { return (w.value & 0x2000) != 0; }))
        << "the EEPROM reload";
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().value & (1u << 28), 0u) << "driver unloaded last";
  }
}

TEST_F(Gbe1Lifecycle, ResetPhyAnswers) {
  struct Case {
    const char* name;
    std::uint32_t phy_id;
    std::int32_t (*reset)(lan1g_hw*);
    HWL_STATUS status;
  };
  const Case cases[] = {
      {"no PHY identified", 0, [](lan1g_hw*) { return std::int32_t{0}; }, status::kAdapterHandleIsInvalid},
      {"reset done", 0x01410C50, [](lan1g_hw*) { return std::int32_t{0}; }, HWL_SUCCESS},
      {"reset the chip cannot do", 0x01410C50, [](lan1g_hw*) { return std::int32_t{-14}; }, status::kNotImplemented},
      {"reset that failed", 0x01410C50, [](lan1g_hw*) { return std::int32_t{-2}; }, status::kAdapterResetFailed},
  };
  Fit(DeviceIdOfCode(20));
  Open(kOpenWithNvm);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->phy.id = c.phy_id;
    hw_->phy.ops.hw_reset = c.reset;
    EXPECT_EQ(HwlResetPhy(adapter_), c.status);
  }
  hw_->phy.id = 0;
  hw_->phy.ops.hw_reset = nullptr;
}

}  // namespace
}  // namespace gbe1_test

namespace gbe1_test {
namespace {

// The K1 change at the end of a reset of codes 53 and 54 goes through the
// MAC-to-PHY interconnect, which the PHY's software flag guards.
TEST_F(Gbe1Lifecycle, ResetTurnsK1OffHoldingThePhy) {
  constexpr std::uint32_t kInterconnect = 0x0034;
  constexpr std::uint32_t kExtConfigControl = 0x0F00;
  constexpr std::uint32_t kSoftwareFlag = 0x20;
  for (const std::uint32_t code : {53u, 54u}) {
    SCOPED_TRACE(code);
    Fit(DeviceIdOfCode(code));
    nic_->UsePhy(sim::lan1g_phy::kKestow, 0x01540050, 1, sim::CopperPartner{});
    Open(kOpenWithNvm);
    nic_->registers.log.clear();
    ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    const std::vector<sim::RegisterAccess> log(nic_->registers.log.begin(), nic_->registers.log.end());
    const auto last_k1 = std::find_if(log.rbegin(), log.rend(), [](const sim::RegisterAccess& a) {
      return a.write && a.offset == kInterconnect;
    });
    ASSERT_NE(last_k1, log.rend());
    const auto taken = std::find_if(last_k1, log.rend(), [](const sim::RegisterAccess& a) {
      return a.write && a.offset == kExtConfigControl;
    });
    ASSERT_NE(taken, log.rend());
    EXPECT_NE(taken->value & kSoftwareFlag, 0u) << "the flag is held over the change";
    const auto given = std::find_if(last_k1.base(), log.end(), [](const sim::RegisterAccess& a) {
      return a.write && a.offset == kExtConfigControl;
    });
    ASSERT_NE(given, log.end());
    EXPECT_EQ(given->value & kSoftwareFlag, 0u) << "and given back after it";
  }
}

}  // namespace
}  // namespace gbe1_test
