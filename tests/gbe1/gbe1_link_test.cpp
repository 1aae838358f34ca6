// Link state, loopback read-back, supported speeds, media and pause time of
// the gigabit module.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_link.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_baltreelan.h"
#include "sim/devices/blocks/mac_phy_interconnect.h"
#include "support/gbe1_fixture.h"

namespace gbe1_test {
namespace {

using Gbe1Link = Gbe1Test;

// The fiber partner's link comes up once link reset is off and set link up on.
void ForceFiberLinkUp(sim::Lan1g& nic) {
  const std::uint64_t control = nic.registers.Value(0x0);
  nic.registers.Set(0x0, (control & ~std::uint64_t{0x8}) | 0x40);
}

HwlLinkState LinkState(HwlAdapter* adapter) {
  HwlLinkState state{};
  state.Size = sizeof(state);
  EXPECT_EQ(HwlGetLinkState(adapter, &state), HWL_SUCCESS);
  return state;
}

TEST_F(Gbe1Link, LoopbackModeReadBack) {
  Fit(DeviceIdOfCode(8));
  nic_->copper = true;
  FitPhy(kPhyId);
  Open();
  const struct {
    std::uint32_t receive_control;
    bool phy_loopback;
    std::uint32_t recorded;  // the module's own record
    std::uint32_t mode;
  } cases[] = {
      {0x40, false, 0, 1}, {0xC0, false, 0, 3}, {0x80, false, 0, 0}, {0x00, true, 0, 2},
      {0x40, true, 0, 1},  {0x00, false, 6, 6}, {0x80, false, 4, 4},
  };
  for (const auto& c : cases) {
    nic_->registers.Set(0x100, c.receive_control);
    std::uint16_t control = 0;
    ASSERT_EQ(HwlReadPhyRegister16(adapter_, 0, &control), HWL_SUCCESS);
    control = static_cast<std::uint16_t>(c.phy_loopback ? control | 0x4000 : control & ~0x4000);
    ASSERT_EQ(HwlWritePhyRegister16(adapter_, 0, control), HWL_SUCCESS);
    context_->loopback_mode = c.recorded;
    EXPECT_EQ(LinkState(adapter_).LoopbackMode, c.mode) << std::hex << c.receive_control << " " << c.phy_loopback;
  }
}

// A fiber adapter below code 8 takes the receive-control setting without
// asking the PHY.
TEST_F(Gbe1Link, FiberLoopbackWithoutThePhy) {
  Fit(0x1031);  // a cobbet fiber part
  Open();
  nic_->registers.Set(0x100, 0x40);
  const std::size_t commands = nic_->mdi_commands.size();
  const HwlLinkState state = LinkState(adapter_);
  EXPECT_EQ(state.LoopbackMode, 1u);
  EXPECT_EQ(state.MediaType, 1u);
  EXPECT_EQ(nic_->mdi_commands.size(), commands);
}

TEST_F(Gbe1Link, CopperLinkFromThePhy) {
  Fit(DeviceIdOfCode(8));
  nic_->copper = true;
  FitPhy(kPhyId);
  Open();
  ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
  HwlDelayMilliseconds(5000);  // autonegotiation
  HwlLinkState state = LinkState(adapter_);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.MediaPresent, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 0x20u);
  EXPECT_EQ(state.MediaType, 0u);
  EXPECT_EQ(state.LinkFlowControl, static_cast<std::uint32_t>(hw_->fc.current_mode));

  Fit(DeviceIdOfCode(8));
  nic_->copper = true;
  FitPhy(kPhyId, std::nullopt);  // no cable
  Open();
  ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
  HwlDelayMilliseconds(5000);
  state = LinkState(adapter_);
  EXPECT_EQ(state.LinkEstablished, 0);
  EXPECT_EQ(state.MediaPresent, 0);
  EXPECT_EQ(state.LinkSpeedDuplex, 0xFFFFu);
}

// Media the module does not know take the device status register's link bit.
TEST_F(Gbe1Link, FiberAndUnknownMediaTakeTheStatusRegister) {
  Fit(0x1031);
  Open();
  ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
  for (const bool signal : {true, false}) {
    nic_->partner.signal = signal;
    const HwlLinkState state = LinkState(adapter_);
    EXPECT_EQ(state.LinkEstablished, signal ? 1 : 0);
    EXPECT_EQ(state.LinkSpeedDuplex, signal ? 0x20u : 0xFFFFu);
  }
  hw_->phy.media_type = lan1g_media_type_unknown;
  nic_->partner.signal = true;
  const HwlLinkState state = LinkState(adapter_);
  EXPECT_EQ(state.MediaType, 0xFFFFu);
  EXPECT_EQ(state.LinkEstablished, (Register(0x8) & 0x2) != 0 ? 1 : 0);
}

TEST_F(Gbe1Link, SerdesSpeedFollowsTheSupportedMask) {
  Fit(0x1062);  // a fenlow_2 internal SerDes part
  Open();
  ASSERT_EQ(hw_->phy.media_type, lan1g_media_type_internal_serdes);
  const HwlLinkState state = LinkState(adapter_);
  EXPECT_EQ(state.MediaType, 3u);
  EXPECT_EQ(state.LinkEstablished, hw_->mac.serdes_has_link ? 1 : 0);
  EXPECT_EQ(state.LinkSpeedDuplex, 0x20u);
}

TEST_F(Gbe1Link, SupportedSpeedDuplex) {
  Fit(DeviceIdOfCode(65));
  Open();
  const struct {
    lan1g_media_type media;
    bool sgmii;
    std::uint8_t sfp_flags;
    lan1g_phy_type phy;
    std::uint32_t mask;
  } cases[] = {
      {lan1g_media_type_copper, false, 0x00, lan1g_phy_m88, 0x2F},
      {lan1g_media_type_copper, false, 0x20, lan1g_phy_m88, 0x08},
      {lan1g_media_type_internal_serdes, false, 0x00, lan1g_phy_m88, 0x20},
      {lan1g_media_type_internal_serdes, true, 0x00, lan1g_phy_m88, 0x2F},
      {lan1g_media_type_internal_serdes, true, 0x20, lan1g_phy_m88, 0x08},
      {lan1g_media_type_internal_serdes, false, 0x00, lan1g_phy_vexa, 0x00},
      {lan1g_media_type_copper, false, 0x00, lan1g_phy_vexa, 0x0F},
  };
  for (const auto& c : cases) {
    hw_->phy.media_type = c.media;
    hw_->chip_spec.pellam.sgmii_active = c.sgmii;
    hw_->chip_spec.pellam.sfp_eth_flags = c.sfp_flags;
    hw_->phy.type = c.phy;
    std::uint32_t mask = 0;
    EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &mask), HWL_SUCCESS);
    EXPECT_EQ(mask, c.mask) << c.media << " " << c.sgmii << " " << int{c.sfp_flags} << " " << c.phy;
  }

  // Two wexley parts answer by their ID.
  const struct {
    std::uint16_t device_id;
    std::uint32_t mask;
  } parts[] = {{LAN1G_DEV_ID_WEXLEY_MASK_20, 0x20}, {LAN1G_DEV_ID_WEXLEY_MASK_1000, 0x1000}};
  for (const auto& part : parts) {
    Fit(part.device_id);
    Open();
    hw_->phy.media_type = lan1g_media_type_copper;
    std::uint32_t mask = 0;
    EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &mask), HWL_SUCCESS);
    EXPECT_EQ(mask, part.mask) << std::hex << part.device_id;
  }
}

TEST_F(Gbe1Link, MediaAndModuleTypes) {
  Fit(DeviceIdOfCode(60));
  Open();
  const struct {
    lan1g_media_type media;
    std::uint32_t code;
    std::uint32_t module;  // with a module present
  } cases[] = {
      {lan1g_media_type_unknown, 0xFFFF, 3},
      {lan1g_media_type_copper, 0, 0},
      {lan1g_media_type_fiber, 1, 1},
      {lan1g_media_type_internal_serdes, 3, 1},
  };
  for (const auto& c : cases) {
    hw_->phy.media_type = c.media;
    EXPECT_EQ(HwlGetMediaType(adapter_), c.code) << c.media;
    hw_->chip_spec.pellam.sfp_module_present = true;
    EXPECT_EQ(HwlGetSfpModuleType(adapter_), c.module) << c.media;
    hw_->chip_spec.pellam.sfp_module_present = false;
    EXPECT_EQ(HwlGetSfpModuleType(adapter_), 2u) << c.media;
  }
  EXPECT_EQ(HwlGetMediaType(nullptr), 0xFFFFu);
}

// Below the server family the chip-specific bytes are another family's:
// they never pass for a module.
TEST_F(Gbe1Link, NoModuleBelowTheServerFamily) {
  Fit(DeviceIdOfCode(20));
  Open();
  std::memset(&hw_->chip_spec, 0xFF, sizeof(hw_->chip_spec));
  EXPECT_EQ(HwlGetSfpModuleType(adapter_), 2u);
  std::memset(&hw_->chip_spec, 0, sizeof(hw_->chip_spec));
}

TEST_F(Gbe1Link, LinkChangeIsReadOnce) {
  Fit(0x1031);
  Open();
  ForceFiberLinkUp(*nic_);
  (void)HwlHasLinkStateChanged(adapter_);
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
  nic_->partner.signal = false;
  EXPECT_TRUE(HwlHasLinkStateChanged(adapter_));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
  EXPECT_FALSE(HwlHasLinkStateChanged(nullptr));
}

TEST_F(Gbe1Link, PauseTime) {
  Fit(DeviceIdOfCode(20));
  Open();
  EXPECT_EQ(HwlSetFlowControlPauseTime(adapter_, 0x12345), HWL_SUCCESS);
  EXPECT_EQ(hw_->fc.pause_time, 0x2345);
  nic_->registers.Set(0x170, 0x0680);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlGetFlowControlPauseTime(adapter_, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0680u);
  EXPECT_EQ(HwlGbe1GetFlowControlPauseTime(nullptr, &value), HwlStatus(kHwlAdapterHandleIsInvalid));
  EXPECT_EQ(HwlGbe1SetFlowControlPauseTime(nullptr, 1), HwlStatus(kHwlAdapterHandleIsInvalid));
}

TEST_F(Gbe1Link, SettingsDefaultsAndTheirCopy) {
  Fit(DeviceIdOfCode(20));
  Open();
  HwlLinkSettings settings{};
  for (const auto& [media, speed, forced] :
       {std::tuple{lan1g_media_type_copper, 0x2Fu, 0xFFFFu}, std::tuple{lan1g_media_type_fiber, 0x20u, 0x20u}}) {
    hw_->phy.media_type = media;
    _HwlGbe1SetDefaultLinkSettings(adapter_, &settings);
    EXPECT_EQ(settings.Size, 28u);
    EXPECT_EQ(settings.AutoNegEnabled, 1);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, speed);
    EXPECT_EQ(settings.ForcedSpeedDuplex, forced);
    EXPECT_EQ(settings.LoopbackMode, 0xFFFFu);
  }
  settings = {.Size = 28,
              .AutoNegEnabled = 0,
              .AutoNegAdvertisedSpeedDuplex = 0x8,
              .AutoNegAdvertisedFlowControl = 3,
              .ForcedSpeedDuplex = 0x4,
              .LoopbackMode = 0,
              .Last = 1};
  _HwlGbe1ApplyLinkSettings(&settings, hw_);
  HwlLinkSettings back{};
  _HwlGbe1GetLinkSettingsFromSharedCode(hw_, &back);
  EXPECT_EQ(back.AutoNegEnabled, 0);
  EXPECT_EQ(back.AutoNegAdvertisedSpeedDuplex, 0x8u);
  EXPECT_EQ(back.AutoNegAdvertisedFlowControl, 3u);
  EXPECT_EQ(back.ForcedSpeedDuplex, 0x4u);
  EXPECT_EQ(back.Last, 1);
}

// In loopback the speed query runs with the lock-loss workaround flag set;
// afterwards the flag is what it was.
TEST_F(Gbe1Link, LockLossFlagGetsItsValueBack) {
  Fit(DeviceIdOfCode(50));
  Open();
  HwlSetDebugMask(GBE1_TRACE_LINK);
  hw_->phy.media_type = lan1g_media_type_copper;
  ASSERT_NE(nic_->interconnect(), nullptr);
  for (const bool flag : {false, true}) {
    nic_->interconnect()->Set(3, 0x2000);  // PHY loopback on the interconnect
    lan1g_set_pvln_lock_loss_workaround_baltreelan(hw_, flag);
    EXPECT_EQ(LinkState(adapter_).LoopbackMode, 2u);
    EXPECT_EQ(lan1g_get_pvln_lock_loss_workaround_baltreelan(hw_), flag);
  }
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.find("Disable pvln lock loss for loopback mode 2") != std::string::npos;
  }));
}

}  // namespace
}  // namespace gbe1_test
