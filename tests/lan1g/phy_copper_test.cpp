// Copper link set-up, autonegotiation and forced speed/duplex against
// simulated PHYs and their link partners.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_link_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/phy_bench.h"

namespace lan1g_test {
namespace {

using Access = PhyBench::Access;
using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;

constexpr std::uint32_t kCtrlFd = 0x0001;
constexpr std::uint32_t kCtrlSpeedDetect = 0x0020;
constexpr std::uint32_t kCtrlSpeed100 = 0x0100;
constexpr std::uint32_t kCtrlSpeed1000 = 0x0200;
constexpr std::uint32_t kCtrlForceSpeed = 0x0800;
constexpr std::uint32_t kCtrlForceDuplex = 0x1000;

// Waited `expected` of virtual time; register accesses cost a little more.
void ExpectWaited(std::uint64_t elapsed, std::uint64_t expected) {
  EXPECT_GE(elapsed, expected);
  EXPECT_LT(elapsed, expected + sim::kMillisecond);
}

std::vector<Access> WritesTo(const PhyBench& bench, std::uint32_t offset) {
  std::vector<Access> writes;
  for (const Access& access : bench.log) {
    if (access.write && access.offset == offset) writes.push_back(access);
  }
  return writes;
}

class Lan1gPhyCopper : public Lan1gPhyBenchTest {
 protected:
  // An m88-family PHY at address 1 with a partner able to do everything.
  sim::Phy& M88(std::uint32_t id = LAN1G_PHY_ID_M88_C20, std::optional<sim::CopperPartner> partner = sim::CopperPartner{},
                lan1g_phy_type type = lan1g_phy_m88, const PhyKind& kind = lan1g_phy::kM88) {
    sim::Phy& phy = Attach(1, kind, id, partner);
    hw().phy.addr = 1;
    hw().phy.id = id & ~0xFu;
    hw().phy.revision = id & 0xF;
    hw().phy.type = type;
    hw().phy.media_type = lan1g_media_type_copper;
    hw().phy.autoneg_mask = 0x2F;
    hw().phy.ops.sw_reset = lan1g_phy_sw_reset_generic;
    hw().mac.autoneg = true;
    hw().fc.current_mode = lan1g_fc_full;
    hw().fc.requested_mode = lan1g_fc_full;
    return phy;
  }
};

TEST_F(Lan1gPhyCopper, NothingAdvertisedAdvertisesTheWholeMask) {
  sim::Phy& phy = M88();
  hw().phy.autoneg_advertised = 0;
  hw().phy.autoneg_wait_to_complete = true;
  phy.ClearLog();
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_copper_link_autoneg(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.autoneg_advertised, 0x2F);
  EXPECT_EQ(phy.Peek(0, 4), 0x0DE1);  // 10/100 both duplexes, both pause bits, the selector kept
  EXPECT_EQ(phy.Peek(0, 9), 0x0200);  // 1000 full only
  EXPECT_TRUE(hw().mac.get_link_status);
  // Restarted, then waited for in whole 100 ms rounds.
  EXPECT_EQ(phy.counters().autoneg_restarts, 1u);
  ExpectWaited(machine_.clock.Now() - before, 100 * sim::kMillisecond);
  const std::vector<std::string> trace = Trace();
  for (const char* line : {"lan1g_phy_setup_autoneg: autoneg_advertised 2f", "Advertise 10mb Half duplex",
                           "Advertise 10mb Full duplex", "Advertise 100mb Half duplex", "Advertise 100mb Full duplex",
                           "Advertise 1000mb Full duplex", "lan1g_phy_setup_autoneg: Auto-Neg Advertising de1",
                           "lan1g_copper_link_autoneg: Restarting Auto-Neg"}) {
    EXPECT_TRUE(Traced(trace, line)) << line;
  }

  // A mask without 1000 full leaves register 9 alone; a 1000 half request
  // is only traced.
  hw().phy.autoneg_mask = 0x1F;
  hw().phy.autoneg_advertised = 0x11;
  hw().phy.autoneg_wait_to_complete = false;
  bench_.log.clear();
  ClearTrace();
  ASSERT_EQ(lan1g_copper_link_autoneg(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(phy.Peek(0, 4), 0x0C21);
  const std::vector<std::uint32_t> reads = bench_.ReadOffsets();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), 9u), 0);
  EXPECT_TRUE(WritesTo(bench_, 9).empty());
  EXPECT_TRUE(Traced(Trace(), "Advertise 1000mb Half duplex request denied!"));
}

TEST_F(Lan1gPhyCopper, PauseBitsFromTheFlowControlMode) {
  sim::Phy& phy = M88();
  hw().phy.autoneg_advertised = 0x2F;
  const struct {
    lan1g_fc_mode mode;
    std::int32_t status;
    std::uint16_t pause;  // bits 0x0C00 of register 4
  } cases[] = {
      {lan1g_fc_none, LAN1G_SUCCESS, 0x0000},     {lan1g_fc_rx_pause, LAN1G_SUCCESS, 0x0C00},
      {lan1g_fc_tx_pause, LAN1G_SUCCESS, 0x0800}, {lan1g_fc_full, LAN1G_SUCCESS, 0x0C00},
      {lan1g_fc_default, LAN1G_ERR_CONFIG, 0x0400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    phy.Poke(0, 4, 0x0401);
    bench_.log.clear();
    hw().fc.current_mode = c.mode;
    EXPECT_EQ(lan1g_phy_setup_autoneg(&hw()), c.status);
    EXPECT_EQ(phy.Peek(0, 4) & 0x0C00, c.pause);
    // An unresolved mode is refused before anything is written.
    EXPECT_EQ(bench_.Writes().empty(), c.status != LAN1G_SUCCESS);
  }
  EXPECT_TRUE(Traced(Trace(), "lan1g_phy_setup_autoneg: Flow control param set incorrectly"));
}

TEST_F(Lan1gPhyCopper, CopperLinkSetUpResolvesFlowControlOnLink) {
  M88();
  hw().phy.autoneg_advertised = 0x2F;
  hw().phy.autoneg_wait_to_complete = true;
  hw().mac.ops.config_collision_dist = lan1g_config_collision_dist_generic;
  hw().mac.ops.get_link_up_info = lan1g_get_speed_and_duplex_copper_generic;
  mac_.Set(LAN1G_STATUS, 0x83);  // up at 1000 full
  ASSERT_EQ(lan1g_setup_copper_link_generic(&hw()), LAN1G_SUCCESS);
  EXPECT_TRUE(Traced(Trace(), "lan1g_setup_copper_link_generic: Valid link established!!!"));
  // Both ends symmetric and full asked for.
  EXPECT_EQ(hw().fc.current_mode, lan1g_fc_full);

  // Without a partner: traced, not an error.
  sim::Phy& lonely = *phys_.back();
  lonely.SetPartner(std::nullopt);
  hw().phy.autoneg_wait_to_complete = false;
  ClearTrace();
  EXPECT_EQ(lan1g_setup_copper_link_generic(&hw()), LAN1G_SUCCESS);
  EXPECT_TRUE(Traced(Trace(), "lan1g_setup_copper_link_generic: Unable to establish link!!!"));
}

TEST_F(Lan1gPhyCopper, AutonegotiationWaitRunsOutWithoutError) {
  M88(LAN1G_PHY_ID_M88_C20, std::nullopt);
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_wait_autoneg(&hw()), LAN1G_SUCCESS);
  ExpectWaited(machine_.clock.Now() - before, 45 * 100 * sim::kMillisecond);
  EXPECT_EQ(bench_.ReadOffsets(), std::vector<std::uint32_t>(90, 1));

  // A failed read ends it with its status.
  bench_.log.clear();
  bench_.fail_read = 1;
  EXPECT_EQ(lan1g_wait_autoneg(&hw()), LAN1G_ERR_PHY);
  EXPECT_EQ(bench_.log.size(), 1u);
}

TEST_F(Lan1gPhyCopper, Forcing100FullSetsPhyAndMac) {
  sim::CopperPartner partner;
  partner.ability = 0;
  partner.speed = 100;
  sim::Phy& phy = M88(LAN1G_PHY_ID_M88_C20, partner);
  hw().mac.autoneg = false;
  hw().mac.forced_speed_duplex = LAN1G_FORCED_100F;
  hw().phy.autoneg_wait_to_complete = true;
  mac_.Set(LAN1G_CTRL, kCtrlSpeed1000 | kCtrlSpeedDetect | 0x40);
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_phy_force_speed_duplex_m88(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().fc.current_mode, lan1g_fc_none);
  EXPECT_EQ(mac_.Value(LAN1G_CTRL), kCtrlForceSpeed | kCtrlForceDuplex | kCtrlSpeed100 | kCtrlFd | 0x40);
  // MDI, the control value committed, then transmit clock and CRS back.
  const std::vector<Access> control = WritesTo(bench_, 0);
  ASSERT_EQ(control.size(), 2u);
  EXPECT_EQ(control[0].value, 0x2100);
  EXPECT_EQ(control[1].value, 0xA100);
  EXPECT_EQ(phy.Link(), (sim::PhyLink{.up = true, .speed = 100, .full_duplex = true}));
  EXPECT_EQ(phy.Peek(0, 16) & 0x0860, 0x0800);
  EXPECT_EQ(phy.Peek(0, 20) & 0x0070, 0x0070);
  // The link came in the first 20 polls; the second 20 found it at once.
  EXPECT_LT(machine_.clock.Now() - before, 200 * sim::kMillisecond);
  EXPECT_TRUE(Traced(Trace(), "Waiting for forced speed/duplex link on M88 phy."));
  EXPECT_TRUE(Traced(Trace(), "Full Duplex"));
  EXPECT_TRUE(Traced(Trace(), "Forcing 100mb"));

  // 10 half clears both speed bits and the MAC's duplex.
  std::uint16_t control_value = 0x3140;
  hw().mac.forced_speed_duplex = LAN1G_FORCED_10H;
  ASSERT_EQ(lan1g_phy_force_speed_duplex_setup(&hw(), &control_value), LAN1G_SUCCESS);
  EXPECT_EQ(control_value, 0x0000);
  EXPECT_EQ(mac_.Value(LAN1G_CTRL), kCtrlForceSpeed | kCtrlForceDuplex | 0x40);
}

TEST_F(Lan1gPhyCopper, M88ForcedLinkThatNeverComes) {
  const struct {
    std::uint32_t id;
    bool dsp_step;
  } cases[] = {{LAN1G_PHY_ID_M88_C20, true}, {LAN1G_PHY_ID_M88_CC0, true}, {LAN1G_PHY_ID_M88_C90, false},
               {LAN1G_PHY_ID_M88_DF0, false}, {LAN1G_PHY_ID_M88_EA0, false}, {LAN1G_PHY_ID_M88_DC0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    phys_.clear();
    bench_.log.clear();
    ClearTrace();
    M88(c.id, std::nullopt);
    hw().mac.autoneg = false;
    hw().mac.forced_speed_duplex = LAN1G_FORCED_10F;
    hw().phy.autoneg_wait_to_complete = true;
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(lan1g_phy_force_speed_duplex_m88(&hw()), LAN1G_SUCCESS);
    ExpectWaited(machine_.clock.Now() - before, 2 * 20 * 100 * sim::kMillisecond);
    EXPECT_EQ(WritesTo(bench_, 29).size(), c.dsp_step ? 1u : 0u);
    EXPECT_EQ(WritesTo(bench_, 30).size(), c.dsp_step ? 2u : 0u);
    EXPECT_EQ(Traced(Trace(), "Link taking longer than expected."), !c.dsp_step);
    EXPECT_EQ(WritesTo(bench_, 20).size(), c.dsp_step ? 1u : 0u);
  }
}

TEST_F(Lan1gPhyCopper, OtherFamiliesForceTheirOwnCrossover) {
  // quarn: register 18's automatic and forced MDI-X off.
  bench_.paging = PhyBench::Paging::kQuarn;
  sim::Phy& quarn = M88(LAN1G_PHY_ID_QUARN_2, sim::CopperPartner{}, lan1g_phy_quarn_2, lan1g_phy::kQuarn2);
  hw().mac.autoneg = false;
  hw().mac.forced_speed_duplex = LAN1G_FORCED_100H;
  quarn.Poke(0, 18, 0x3001);
  ASSERT_EQ(lan1g_phy_force_speed_duplex_quarn(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(quarn.Peek(0, 18), 0x0001);
  EXPECT_EQ(WritesTo(bench_, 0).back().value, 0x2000);
  EXPECT_TRUE(Traced(Trace(), "lan1g_phy_force_speed_duplex_quarn: Quarn PSCR: 1"));

  // vexa: register 28's MDI-X bits off.
  phys_.clear();
  bench_.paging = PhyBench::Paging::kNone;
  sim::Phy& vexa = M88(LAN1G_PHY_ID_VEXA_1, sim::CopperPartner{}, lan1g_phy_vexa, lan1g_phy::kVexa);
  hw().mac.autoneg = false;
  vexa.Poke(0, 28, 0x00C3);
  ASSERT_EQ(lan1g_phy_force_speed_duplex_vexa(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(vexa.Peek(0, 28) & 0x00C0, 0);
  EXPECT_TRUE(Traced(Trace(), "Vexa PMC: "));

  // harbold: control only; a failed read of it is the answer.
  bench_.log.clear();
  EXPECT_EQ(lan1g_phy_force_speed_duplex_harbold(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(bench_.Writes().size(), 1u);
  bench_.fail_read = 0;
  EXPECT_EQ(lan1g_phy_force_speed_duplex_harbold(&hw()), LAN1G_ERR_PHY);
}

TEST_F(Lan1gPhyCopper, M88SetUpCrossoverPolarityAndDownshift) {
  const struct {
    std::uint8_t mdix;
    bool no_correction;
    std::uint16_t expected;  // register 16 bits 0x0862
  } cases[] = {{0, false, 0x0860}, {1, false, 0x0800}, {2, true, 0x0822}, {3, false, 0x0840}};
  sim::Phy& phy = M88(LAN1G_PHY_ID_M88_CC0 | 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mdix));
    phy.Poke(0, 16, 0x0002);
    phy.Poke(0, 20, 0x0F00);
    hw().phy.mdix = c.mdix;
    hw().phy.disable_polarity_correction = c.no_correction;
    ASSERT_EQ(lan1g_copper_link_setup_m88(&hw()), LAN1G_SUCCESS);
    EXPECT_EQ(phy.Peek(0, 16) & 0x0862, c.expected);
    // Revision 2 of 0x01410CC0 keeps its own downshift field.
    EXPECT_EQ(phy.Peek(0, 20), 0x0970);
  }
  EXPECT_GE(phy.counters().software_resets, 4u);

  // reset_disable: nothing at all, for each of the four set-ups.
  hw().phy.reset_disable = true;
  bench_.log.clear();
  for (auto setup : {lan1g_copper_link_setup_m88, lan1g_copper_link_setup_m88_gen2, lan1g_copper_link_setup_quarn,
                     lan1g_copper_link_setup_harbold}) {
    EXPECT_EQ(setup(&hw()), LAN1G_SUCCESS);
  }
  EXPECT_TRUE(bench_.log.empty());
}

TEST_F(Lan1gPhyCopper, GrundeSecondRevisionCommitsBeforeDownshift) {
  M88(LAN1G_PHY_ID_GRUNDE_2, sim::CopperPartner{}, lan1g_phy_grunde, lan1g_phy::kGrunde2);
  hw().phy.id = LAN1G_PHY_ID_GRUNDE_2;
  ASSERT_EQ(lan1g_copper_link_setup_m88(&hw()), LAN1G_SUCCESS);
  std::vector<std::uint32_t> order;
  for (const Access& access : bench_.Writes()) order.push_back(access.offset);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{16, 0, 16, 29, 30, 0}));
  const std::vector<Access> specific = WritesTo(bench_, 16);
  EXPECT_EQ(specific[0].value & 0x0800, 0);
  EXPECT_EQ(specific[1].value & 0x0800, 0x0800);

  // A failed commit is reported and ends it.
  bench_.log.clear();
  bench_.fail_write = 0;
  EXPECT_EQ(lan1g_copper_link_setup_m88(&hw()), LAN1G_ERR_PHY);
  EXPECT_TRUE(Traced(Trace(), "lan1g_copper_link_setup_m88: Error committing the PHY changes"));
  EXPECT_EQ(bench_.Writes().size(), 2u);
}

TEST_F(Lan1gPhyCopper, SecondGenerationAndHarboldSetUps) {
  sim::Phy& phy = M88(LAN1G_PHY_ID_M88_C90);
  hw().phy.mdix = 3;
  phy.Poke(0, 16, 0x7000);
  ASSERT_EQ(lan1g_copper_link_setup_m88_gen2(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(phy.Peek(0, 16), 0x5860);  // automatic crossover on this part; downshift counter 5

  // The wimbrel PHY also applies the master/slave choice.
  phys_.clear();
  sim::Phy& wimbrel = M88(LAN1G_PHY_ID_WIMBREL, sim::CopperPartner{}, lan1g_phy_wimbrel, lan1g_phy::kWimbrel);
  hw().phy.mdix = 3;
  hw().phy.ms_type = 1;
  ASSERT_EQ(lan1g_copper_link_setup_m88_gen2(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(wimbrel.Peek(0, 16) & 0x0060, 0x0040);
  EXPECT_EQ(wimbrel.Peek(0, 9), 0x1B00);
  EXPECT_EQ(hw().phy.original_ms_type, 3);

  // harbold family: downshift, CRS except on lindle and ambry, crossover.
  const struct {
    lan1g_phy_type type;
    std::uint8_t mdix;
    std::uint16_t configuration;
    std::uint16_t control2;
  } cases[] = {{lan1g_phy_harbold, 0, 0x8C00, 0x0400},
               {lan1g_phy_lindle, 1, 0x0C00, 0x0000},
               {lan1g_phy_ambry, 2, 0x0C00, 0x0200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    phys_.clear();
    sim::Phy& harbold = M88(LAN1G_PHY_ID_HARBOLD_1, sim::CopperPartner{}, c.type, lan1g_phy::kHarbold);
    harbold.Poke(0, 18, 0x0600);
    hw().phy.mdix = c.mdix;
    hw().phy.ms_type = 0;
    ASSERT_EQ(lan1g_copper_link_setup_harbold(&hw()), LAN1G_SUCCESS);
    EXPECT_EQ(harbold.Peek(0, 22), c.configuration);
    EXPECT_EQ(harbold.Peek(0, 18), c.control2);
  }
}

TEST_F(Lan1gPhyCopper, QuarnSetUpForOneThousandOnly) {
  bench_.paging = PhyBench::Paging::kQuarn;
  sim::Phy& phy = M88(LAN1G_PHY_ID_QUARN_2, sim::CopperPartner{}, lan1g_phy_quarn, lan1g_phy::kQuarn);
  hw().phy.ops.set_d3_lplu_state = lan1g_set_d3_lplu_state_generic;
  hw().phy.ops.get_cfg_done = lan1g_get_cfg_done_generic;
  hw().phy.ops.hw_reset = lan1g_phy_hw_reset_generic;
  hw().phy.autoneg_advertised = LAN1G_ADVERTISE_1000_FULL;
  hw().phy.mdix = 2;
  hw().phy.ms_type = 0;
  phy.Poke(0, 16, 0x0080);
  phy.Poke(0, 25, 0x0004);
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_copper_link_setup_quarn(&hw()), LAN1G_SUCCESS);
  EXPECT_GE(machine_.clock.Now() - before, 110 * sim::kMillisecond);  // the reset's 10 ms, then 100
  EXPECT_EQ(phy.counters().hardware_resets, 1u);
  // Reset took the PHY to its defaults; D3 LPLU then off, forced MDI-X,
  // smart speed and manual master/slave off.
  EXPECT_EQ(phy.Peek(0, 25) & 0x0004, 0);
  EXPECT_EQ(phy.Peek(0, 18), 0x2000);
  EXPECT_EQ(phy.Peek(0, 16) & 0x0080, 0);
  EXPECT_EQ(phy.Peek(0, 9) & 0x1000, 0);

  // A failed reset is reported and ends it.
  hw().phy.ops.hw_reset = [](lan1g_hw*) { return LAN1G_ERR_RESET; };
  EXPECT_EQ(lan1g_copper_link_setup_quarn(&hw()), LAN1G_ERR_RESET);
  EXPECT_TRUE(Traced(Trace(), "lan1g_copper_link_setup_quarn: Error resetting the PHY."));
}

TEST_F(Lan1gPhyCopper, MasterSlaveChoice) {
  sim::Phy& phy = M88();
  const struct {
    std::uint16_t before;
    std::int32_t ms_type;
    std::uint16_t after;
    std::int32_t original;
  } cases[] = {{0x0300, 1, 0x1B00, 3}, {0x1B00, 2, 0x1300, 1}, {0x1300, 3, 0x0300, 2}, {0x1300, 0, 0x1300, 2}};
  for (const auto& c : cases) {
    phy.Poke(0, 9, c.before);
    hw().phy.ms_type = c.ms_type;
    ASSERT_EQ(lan1g_apply_master_slave_setting(&hw()), LAN1G_SUCCESS);
    EXPECT_EQ(phy.Peek(0, 9), c.after) << c.ms_type;
    EXPECT_EQ(hw().phy.original_ms_type, c.original) << c.ms_type;
  }
}

TEST_F(Lan1gPhyCopper, KestowLinkStallWorkaround) {
  M88(LAN1G_PHY_ID_KESTOW_1, sim::CopperPartner{}, lan1g_phy_kestow, lan1g_phy::kKestow);
  machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);  // negotiated at 1000 full
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_link_stall_workaround_dresk(&hw()), LAN1G_SUCCESS);
  ExpectWaited(machine_.clock.Now() - before, 200 * sim::kMillisecond);
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 0x6110, .value = 0x0404},
                                                  {.write = true, .offset = 0x6110, .value = 0x0400}}));

  // In loopback, or on another PHY, nothing.
  bench_.log.clear();
  ASSERT_EQ(lan1g_write_phy_reg(&hw(), 0, 0x4140), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_link_stall_workaround_dresk(&hw()), LAN1G_SUCCESS);
  hw().phy.type = lan1g_phy_harbold;
  EXPECT_EQ(lan1g_link_stall_workaround_dresk(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(bench_.Writes().size(), 1u);
}

}  // namespace
}  // namespace lan1g_test
