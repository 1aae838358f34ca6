// The chipset-integrated family's link: flow-control set-up, the link check
// with its K1 and EEE workarounds, the latency report of type 24 (encoding,
// the platform's cap, the high water mark and its refusals), the type-19
// lock-loss workaround and the low-power link-up controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/baltreelan_fixture.h"
#include "shared/lan1g/lan1g_baltreelan.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/blocks/mac_phy_interconnect.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"

namespace lan1g_test {
namespace {

constexpr std::uint32_t kLatencyTolerance = 0x00F8;
constexpr std::uint32_t kObffControl = 0x00F0;
constexpr std::uint32_t kObffThresholds = 0x00F4;
constexpr std::uint32_t kK1Control = 0x0010;
constexpr std::uint16_t kK1Enable = 0x0002;  // interconnect register 7
constexpr std::uint32_t kPhyControl = 0x0F10;

// The speed the latency report's link-up information gives.
std::uint16_t g_speed = 1000;
std::int32_t ReportedSpeed(lan1g_hw*, std::uint16_t* speed, std::uint16_t* duplex) {
  *speed = g_speed;
  *duplex = 2;
  return LAN1G_SUCCESS;
}

class BaltreelanLink : public Baltreelan {
 protected:
  // Set up as `fit`, the context ready for link operations, the link
  // negotiated with the default partner.
  void Ready(const Fit& fit) {
    ASSERT_EQ(SetUp(fit), LAN1G_SUCCESS);
    hw_.mac.autoneg = true;
    hw_.mac.get_link_status = true;
    hw_.mac.max_frame_size = 1518;
    hw_.phy.autoneg_advertised = 0x2F;
    model_->copper = true;  // the status register shows the PHY's link
    machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
    model_->Apply();
  }
  // Diagnostics traced from here on.
  void FreshTrace() {
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    ClearTrace();
  }
  std::uint16_t K1() { return model_->interconnect()->Value(7); }
  std::uint32_t Reg(std::uint32_t offset) { return static_cast<std::uint32_t>(model_->registers.Value(offset)); }
  void PlatformLimit(std::uint16_t snoop, std::uint16_t no_snoop) {
    Function().Set(0xA8, snoop, 2);
    Function().Set(0xAA, no_snoop, 2);
  }
};

const Fit kStrelllan{0x1160, sim::lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_2};
const Fit kYorvel{0x1180, sim::lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY};
const Fit kYorvelK1Speed{0x1181, sim::lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY};
const Fit kBaltree{0x1132, sim::lan1g_phy::kQuarn3, LAN1G_PHY_ID_QUARN3};

// ---- set-up and link check ------------------------------------------------------------------

TEST_F(BaltreelanLink, SetupLinkDefaultsToFullFlowControlAndProgramsPauseTimes) {
  Ready(kStrelllan);
  hw_.fc.requested_mode = lan1g_fc_default;
  hw_.fc.pause_time = 0x0680;
  hw_.fc.refresh_time = 0x0400;
  FreshTrace();
  ASSERT_EQ(hw_.mac.ops.setup_link(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.fc.requested_mode, lan1g_fc_full);
  EXPECT_EQ(Traced("After fix-ups FlowControl is now = 3\n").size(), 1u);
  EXPECT_EQ(Reg(LAN1G_FCTTV), 0x0680u);
  EXPECT_EQ(Reg(0x5F40), 0x0400u);
  EXPECT_EQ(Phy().Peek(769, 27, 1), 0x0680);
  EXPECT_EQ(model_->interconnect()->Value(4), 0xFFFF);
  EXPECT_EQ(model_->interconnect()->Value(9) & 0x3F, 0x3F);
}

// A gigabit link on kestow turns K1 off whatever the NVM says; the link
// going down brings the NVM's setting back. Forced speed ends the check with
// -3 after the K1 step.
TEST_F(BaltreelanLink, KestowGigabitLinkTurnsK1OffUntilLinkDown) {
  for (const bool autoneg : {true, false}) {
    SCOPED_TRACE(autoneg);
    Ready(kStrelllan);
    hw_.chip_spec.baltreelan.nvm_k1_enabled = true;
    hw_.mac.autoneg = autoneg;
    ASSERT_TRUE(Phy().Link().up);
    ASSERT_EQ(Phy().Link().speed, 1000);
    model_->interconnect()->Set(7, kK1Enable);

    EXPECT_EQ(hw_.mac.ops.check_for_link(&hw_), autoneg ? LAN1G_SUCCESS : LAN1G_ERR_CONFIG);
    EXPECT_EQ(K1() & kK1Enable, 0);
    EXPECT_EQ(Phy().Peek(770, 19, 1), 0x0100);
    EXPECT_FALSE(hw_.mac.get_link_status);

    Phy().SetPartner(std::nullopt);
    hw_.mac.get_link_status = true;
    EXPECT_EQ(hw_.mac.ops.check_for_link(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(K1() & kK1Enable, kK1Enable);
    EXPECT_EQ(Phy().Peek(770, 19, 1), 0x4100);
    EXPECT_TRUE(hw_.mac.get_link_status);
  }
}

// The direct call expects the PHY held and leaves the MAC's controls as
// they were.
TEST_F(BaltreelanLink, ConfigureK1RestoresTheMacControls) {
  Ready(kStrelllan);
  const std::uint32_t ctrl = Reg(LAN1G_CTRL);
  const std::uint32_t ctrl_ext = Reg(LAN1G_CTRL_EXT);
  ASSERT_EQ(hw_.phy.ops.acquire(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_configure_k1_baltreelan(&hw_, true), LAN1G_SUCCESS);
  hw_.phy.ops.release(&hw_);
  EXPECT_EQ(K1() & kK1Enable, kK1Enable);
  EXPECT_EQ(Reg(LAN1G_CTRL), ctrl);
  EXPECT_EQ(Reg(LAN1G_CTRL_EXT), ctrl_ext);
}

// EEE on the ambry PHY: what both ends offer, through the EMI registers.
TEST_F(BaltreelanLink, EeeFollowsBothEndsAbilities) {
  const struct Case {
    std::uint16_t partner, advertised;
    std::uint16_t control;  // 772.20 bits 13-14
    std::uint16_t lp_ability;
  } cases[] = {
      {0x0006, 0x0006, 0x6000, 0x0006},
      {0x0004, 0x0006, 0x4000, 0x0004},
      {0x0006, 0x0002, 0x2000, 0x0006},
      {0x0000, 0x0006, 0x0000, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partner * 16 + c.advertised);
    Ready(kYorvel);
    Phy().SetEmi(0x8002, c.partner);
    Phy().SetEmi(0x8001, c.advertised);
    Phy().Poke(772, 20, 0x6000, 1);
    ASSERT_EQ(lan1g_set_eee_strelllan(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Phy().Peek(772, 20, 1) & 0x6000, c.control);
    EXPECT_EQ(hw_.chip_spec.baltreelan.eee_lp_ability, c.lp_ability);
  }
}

// ---- latency report (type 24) ----------------------------------------------------------------

TEST_F(BaltreelanLink, LatencyToNanoseconds) {
  EXPECT_EQ(lan1g_ltr_latency_to_ns(0x0C00), 0u);
  EXPECT_EQ(lan1g_ltr_latency_to_ns(0x07FF), 32736u);
  EXPECT_EQ(lan1g_ltr_latency_to_ns(0x08B9), 185u * 1024);
  EXPECT_EQ(lan1g_ltr_latency_to_ns(0x17FF), 1023ull << 25);
  EXPECT_EQ(lan1g_ltr_latency_to_ns(0xFFFF), 1023ull << 35);  // bits 13-15 ignored, scale 7 decoded
}

TEST_F(BaltreelanLink, LatencyReportAndHighWaterMark) {
  const struct Case {
    const char* what;
    std::uint32_t allocation_kb;
    std::uint16_t speed;
    std::uint16_t limit;
    std::int32_t status;
    std::uint16_t encoded;
    std::uint32_t high_water;
    const char* refusal;
  } cases[] = {
      {"26 KB at 1000", 26, 1000, 0x0C00, LAN1G_SUCCESS, 0x08B9, 3, nullptr},
      {"platform limit lower", 26, 1000, 0x0850, LAN1G_SUCCESS, 0x0850, 16, nullptr},
      {"limit 0", 26, 1000, 0, LAN1G_SUCCESS, 0, 0, nullptr},
      {"scale above 5", 0xFFFF, 10, 0xFFFF, LAN1G_ERR_CONFIG, 0, 0, "Invalid LTR latency scale 6"},
      {"high water mark above 31", 64, 1000, 0x0801, LAN1G_ERR_CONFIG, 0, 0, "Invalid high water mark 64"},
      {"speed 0", 26, 0, 0x0C00, LAN1G_ERR_CONFIG, 0, 0, "Speed not set."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ready(kYorvel);
    g_speed = c.speed;
    hw_.mac.ops.get_link_up_info = ReportedSpeed;
    model_->registers.Set(0x1000, c.allocation_kb);
    PlatformLimit(c.limit, c.limit / 2);
    model_->registers.Set(kObffThresholds, 0xE0);
    FreshTrace();
    ASSERT_EQ(lan1g_platform_pm_strell_yorvel(&hw_, true), c.status);
    if (c.refusal != nullptr) {
      EXPECT_EQ(Traced(c.refusal).size(), 1u);
      EXPECT_EQ(Reg(kLatencyTolerance), 0u);
      EXPECT_EQ(Reg(kObffControl), 0u);
      continue;
    }
    EXPECT_EQ(Reg(kLatencyTolerance), 0xC0008000u | c.encoded | std::uint32_t{c.encoded} << 16);
    EXPECT_EQ(Reg(kObffThresholds), 0xE0u | c.high_water);
    EXPECT_EQ(Reg(kObffControl), 0x1001u);
  }
  g_speed = 1000;
}

TEST_F(BaltreelanLink, LatencyReportWithoutLinkOrFrameSize) {
  Ready(kYorvel);
  hw_.mac.max_frame_size = 0;
  FreshTrace();
  EXPECT_EQ(lan1g_platform_pm_strell_yorvel(&hw_, true), LAN1G_ERR_CONFIG);
  EXPECT_EQ(Traced("max_frame_size not set.").size(), 1u);
  EXPECT_EQ(lan1g_platform_pm_strell_yorvel(&hw_, false), LAN1G_SUCCESS);
  EXPECT_EQ(Reg(kLatencyTolerance), 0x40000000u);
  EXPECT_EQ(Reg(kObffThresholds) & 0x1F, 0u);

  ASSERT_EQ(hw_.mac.ops.set_obff_timer(&hw_, 1000), LAN1G_SUCCESS);
  EXPECT_EQ(Reg(kObffControl), 256u << 16 | 0x1001u);
}

// The type-24 link-up check: the K1 speed workaround only on the two marked
// device IDs, the latency report on every one.
TEST_F(BaltreelanLink, Type24LinkUpCheck) {
  for (const Fit& fit : {kYorvel, kYorvelK1Speed}) {
    SCOPED_TRACE(fit.device_id);
    Ready(fit);
    model_->registers.Set(0x1000, 26);
    PlatformLimit(0x0C00, 0x0C00);
    model_->interconnect()->Set(7, kK1Enable);
    model_->registers.log.clear();
    Phy().ClearLog();
    model_->interconnect()->ClearLog();
    ASSERT_EQ(hw_.mac.ops.check_for_link(&hw_), LAN1G_SUCCESS);
    bool k1_control_written = false;
    for (const sim::RegisterAccess& access : model_->registers.log) {
      if (access.write && access.offset == kK1Control) k1_control_written = (access.value & 0x100) != 0;
    }
    const bool marked = fit.device_id == 0x1181;
    EXPECT_EQ(k1_control_written, marked);
    EXPECT_EQ(K1() & kK1Enable, kK1Enable);  // restored after the pulse
    EXPECT_EQ(Reg(kLatencyTolerance) & 0xFFFF, 0x88B9u);
    // The closing figure: what one link-up check costs.
    const std::string at = std::to_string(fit.device_id);
    RecordProperty("mac_register_accesses_" + at, static_cast<int>(model_->registers.log.size()));
    RecordProperty("phy_accesses_" + at, static_cast<int>(Phy().log().size()));
    RecordProperty("interconnect_accesses_" + at, static_cast<int>(model_->interconnect()->log().size()));
  }
}

// ---- type 19 ---------------------------------------------------------------------------------

TEST_F(BaltreelanLink, LockLossResetsThePhyUpToTenTimes) {
  const struct Case {
    std::uint32_t lock_loss_resets;
    std::int32_t status;
    std::uint64_t resets;
    bool gigabit_off;
  } cases[] = {{0, LAN1G_SUCCESS, 0, false}, {3, LAN1G_SUCCESS, 3, false}, {10, LAN1G_ERR_PHY, 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock_loss_resets);
    Ready(kBaltree);
    ASSERT_TRUE(Phy().Link().up);
    Phy().lock_loss_resets = c.lock_loss_resets;
    const std::uint64_t before = Phy().counters().hardware_resets;
    EXPECT_EQ(lan1g_pvln_lock_loss_workaround_baltreelan(&hw_), c.status);
    EXPECT_EQ(Phy().counters().hardware_resets - before, c.resets);
    EXPECT_EQ((Reg(kPhyControl) & 0x48) == 0x48, c.gigabit_off);
  }
}

TEST_F(BaltreelanLink, LockLossFlagIsType19Only) {
  Ready(kBaltree);
  EXPECT_TRUE(lan1g_get_pvln_lock_loss_workaround_baltreelan(&hw_));
  lan1g_set_pvln_lock_loss_workaround_baltreelan(&hw_, false);
  EXPECT_FALSE(lan1g_get_pvln_lock_loss_workaround_baltreelan(&hw_));

  Ready({0x1140, sim::lan1g_phy::kVexa, LAN1G_PHY_ID_VEXA_3});
  FreshTrace();
  lan1g_set_pvln_lock_loss_workaround_baltreelan(&hw_, true);
  EXPECT_FALSE(hw_.chip_spec.baltreelan.pvln_lock_loss_workaround);
  EXPECT_FALSE(lan1g_get_pvln_lock_loss_workaround_baltreelan(&hw_));
  EXPECT_EQ(Traced("Workaround applies to Baltree only.").size(), 2u);
}

// ---- low-power link-up ------------------------------------------------------------------------

TEST_F(BaltreelanLink, D3LpluOnlyForTheUsualAdvertisements) {
  for (const std::uint16_t advertised : {std::uint16_t{0x2F}, std::uint16_t{0x0C}}) {
    SCOPED_TRACE(advertised);
    Ready(kBaltree);
    hw_.phy.autoneg_advertised = advertised;
    const std::uint32_t before = Reg(kPhyControl);
    ASSERT_EQ(hw_.phy.ops.set_d3_lplu_state(&hw_, true), LAN1G_SUCCESS);
    EXPECT_EQ(Reg(kPhyControl), advertised == 0x2F ? before | 0x4 : before);
  }
}

TEST_F(BaltreelanLink, StrellLpluSetsTheOemBit) {
  Ready(kStrelllan);
  ASSERT_EQ(hw_.phy.ops.set_d0_lplu_state(&hw_, true), LAN1G_SUCCESS);
  EXPECT_EQ(Page768(25) & 0x0404, 0x0404);
  ASSERT_EQ(hw_.phy.ops.set_d3_lplu_state(&hw_, false), LAN1G_SUCCESS);
  EXPECT_EQ(Page768(25) & 0x0404, 0x0400);
}

}  // namespace
}  // namespace lan1g_test
