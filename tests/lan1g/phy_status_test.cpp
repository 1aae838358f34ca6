// What the PHY reports once a link is up: polarity, cable length and the
// PHY information, from simulated PHYs linked to a partner.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/phy_bench.h"

namespace lan1g_test {
namespace {

using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;

bool Traced(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

struct Lengths {
  std::int32_t status;
  std::uint16_t min;
  std::uint16_t max;
  std::uint16_t mean;
};

class Lan1gPhyStatus : public Lan1gPhyBenchTest {
 protected:
  // A PHY at address 1 linked to `partner` (negotiation given time to end).
  sim::Phy& Linked(const PhyKind& kind, std::uint32_t id, lan1g_phy_type type, const sim::CopperPartner& partner) {
    phys_.clear();
    sim::Phy& phy = Attach(1, kind, id, partner);
    hw().phy.addr = 1;
    hw().phy.id = id;
    hw().phy.type = type;
    hw().phy.media_type = lan1g_media_type_copper;
    machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
    bench_.log.clear();
    return phy;
  }
  Lengths Measure(std::int32_t (*routine)(lan1g_hw*)) {
    hw().phy.min_cable_length = hw().phy.max_cable_length = hw().phy.cable_length = 0xEEEE;
    const std::int32_t status = routine(&hw());
    return {status, hw().phy.min_cable_length, hw().phy.max_cable_length, hw().phy.cable_length};
  }
};

void ExpectLengths(const Lengths& got, const Lengths& expected) {
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.min, expected.min);
  EXPECT_EQ(got.max, expected.max);
  EXPECT_EQ(got.mean, expected.mean);
}

TEST_F(Lan1gPhyStatus, M88CableLengthByIndex) {
  const Lengths kUntouched = {LAN1G_ERR_PHY, 0xEEEE, 0xEEEE, 0xEEEE};
  const struct {
    std::uint8_t index;
    Lengths expected;
  } cases[] = {{0, {0, 0, 50, 25}},    {3, {0, 110, 140, 125}}, {4, {0, 140, 140, 140}},
               {5, {0, 140, 255, 197}}, {6, kUntouched},        {7, kUntouched}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.index));
    sim::CopperPartner partner;
    partner.cable_index = c.index;
    Linked(lan1g_phy::kM88, LAN1G_PHY_ID_M88_C20, lan1g_phy_m88, partner);
    ExpectLengths(Measure(lan1g_get_cable_length_m88), c.expected);
  }
}

TEST_F(Lan1gPhyStatus, SecondGenerationPutsThePageBack) {
  // 0x01410C90: index from page 5; a refused index still restores the page.
  for (const auto& [index, expected] : {std::pair<std::uint8_t, Lengths>{2, {0, 80, 110, 95}},
                                        std::pair<std::uint8_t, Lengths>{6, {LAN1G_ERR_PHY, 0xEEEE, 0xEEEE, 0xEEEE}}}) {
    SCOPED_TRACE(static_cast<int>(index));
    sim::CopperPartner partner;
    partner.cable_index = index;
    sim::Phy& phy = Linked(lan1g_phy::kM88, LAN1G_PHY_ID_M88_C90, lan1g_phy_m88, partner);
    ASSERT_TRUE(bench_.bus.Write(1, 22, 3));
    ExpectLengths(Measure(lan1g_get_cable_length_m88_gen2), expected);
    EXPECT_EQ(phy.SelectedPage(), 3);
    EXPECT_EQ(bench_.Writes().back(), (PhyBench::Access{.write = true, .offset = 22, .value = 3}));
  }

  // 0x01410DC0 family: page 7, the length register at 16 + the address.
  sim::CopperPartner partner;
  partner.cable_length = 42;
  partner.cable_in_metres = true;
  sim::Phy& phy = Linked(lan1g_phy::kM88, LAN1G_PHY_ID_M88_DF0, lan1g_phy_m88, partner);
  ExpectLengths(Measure(lan1g_get_cable_length_m88_gen2), {0, 42, 42, 42});
  EXPECT_EQ(phy.SelectedPage(), 0);
  EXPECT_EQ(bench_.ReadOffsets(), (std::vector<std::uint32_t>{22, 17, 21}));

  // A read that fails on page 7 is returned, the page put back first.
  bench_.log.clear();
  bench_.fail_read = 21;
  EXPECT_EQ(Measure(lan1g_get_cable_length_m88_gen2).status, LAN1G_ERR_PHY);
  EXPECT_EQ(phy.SelectedPage(), 0);
  bench_.fail_read.reset();

  // An identifier that measures nothing.
  hw().phy.id = LAN1G_PHY_ID_M88_C20;
  bench_.log.clear();
  EXPECT_EQ(Measure(lan1g_get_cable_length_m88_gen2).status, LAN1G_ERR_PHY);
  EXPECT_TRUE(bench_.log.empty());
}

TEST_F(Lan1gPhyStatus, WimbrelLengthInCentimetresOrMetres) {
  bench_.paging = PhyBench::Paging::kWimbrel;
  for (const auto& [metres, expected] : {std::pair<bool, std::uint16_t>{false, 2}, {true, 250}}) {
    sim::CopperPartner partner;
    partner.cable_length = 250;
    partner.cable_in_metres = metres;
    Linked(lan1g_phy::kWimbrel, LAN1G_PHY_ID_WIMBREL, lan1g_phy_wimbrel, partner);
    ExpectLengths(Measure(lan1g_get_cable_length_m88_gen2), {0, expected, expected, expected});
    EXPECT_EQ(bench_.ReadOffsets(), (std::vector<std::uint32_t>{(7 << 16) + 17, (7 << 16) + 21}));
  }
}

TEST_F(Lan1gPhyStatus, Quarn2LengthFromChannelGains) {
  bench_.paging = PhyBench::Paging::kQuarn;
  const Lengths kRefused = {LAN1G_ERR_PHY, 0xEEEE, 0xEEEE, 0xEEEE};
  const struct {
    const char* name;
    std::array<std::uint8_t, 4> gains;
    Lengths expected;
  } cases[] = {
      {"all at index 8", {8, 8, 8, 8}, {0, 0, 18, 9}},
      // 6, 38, 37, 124: the extremes dropped, (38 + 37) / 2 = 37.
      {"spread", {20, 30, 40, 112}, {0, 22, 52, 37}},
      // All at the table's largest value: the search's start is a tie.
      {"all at 112", {112, 112, 112, 112}, {0, 109, 139, 124}},
      {"a gain of 0", {8, 0, 8, 8}, kRefused},
      {"a gain past the table", {8, 8, 8, 113}, kRefused},
      {"the largest gain", {127, 8, 8, 8}, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CopperPartner partner;
    partner.gains = c.gains;
    Linked(lan1g_phy::kQuarn2, LAN1G_PHY_ID_QUARN_2, lan1g_phy_quarn_2, partner);
    ExpectLengths(Measure(lan1g_get_cable_length_quarn_2), c.expected);
  }
  EXPECT_EQ(bench_.ReadOffsets(), (std::vector<std::uint32_t>{0x11B1}));
}

TEST_F(Lan1gPhyStatus, HarboldLength) {
  sim::CopperPartner partner;
  partner.cable_metres = 37;
  Linked(lan1g_phy::kHarbold, LAN1G_PHY_ID_HARBOLD_1, lan1g_phy_harbold, partner);
  ExpectLengths(Measure(lan1g_get_cable_length_harbold), {0, 0xEEEE, 0xEEEE, 37});
  partner.cable_metres = 255;
  Linked(lan1g_phy::kHarbold, LAN1G_PHY_ID_HARBOLD_1, lan1g_phy_harbold, partner);
  EXPECT_EQ(Measure(lan1g_get_cable_length_harbold).status, LAN1G_ERR_PHY);
}

TEST_F(Lan1gPhyStatus, PolarityPerFamily) {
  struct Case {
    const char* name;
    const PhyKind& kind;
    std::uint32_t id;
    lan1g_phy_type type;
    std::uint8_t ability;
    bool correction;
    std::int32_t (*check)(lan1g_hw*);
    std::vector<std::uint32_t> reads;
  };
  const Case cases[] = {
      {"m88", lan1g_phy::kM88, LAN1G_PHY_ID_M88_C20, lan1g_phy_m88, sim::kAbilityAll, false, lan1g_check_polarity_m88, {17}},
      {"quarn at 1000", lan1g_phy::kQuarn, LAN1G_PHY_ID_QUARN_2, lan1g_phy_quarn, sim::kAbilityAll, false,
       lan1g_check_polarity_quarn, {17, 0xB4}},
      {"quarn at 100", lan1g_phy::kQuarn, LAN1G_PHY_ID_QUARN_2, lan1g_phy_quarn, sim::kAbility100Full, false,
       lan1g_check_polarity_quarn, {17}},
      {"vexa corrected", lan1g_phy::kVexa, LAN1G_PHY_ID_VEXA_1, lan1g_phy_vexa, sim::kAbility100Full, true,
       lan1g_check_polarity_vexa, {16}},
      {"harbold", lan1g_phy::kHarbold, LAN1G_PHY_ID_HARBOLD_1, lan1g_phy_harbold, sim::kAbilityAll, false,
       lan1g_check_polarity_harbold, {26}},
  };
  for (const Case& c : cases) {
    bench_.paging = c.type == lan1g_phy_quarn ? PhyBench::Paging::kQuarn : PhyBench::Paging::kNone;
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : " normal"));
      sim::CopperPartner partner;
      partner.ability = c.ability;
      partner.polarity_reversed = reversed;
      Linked(c.kind, c.id, c.type, partner);
      hw().phy.polarity_correction = c.correction;
      hw().phy.cable_polarity = 255;
      ASSERT_EQ(c.check(&hw()), LAN1G_SUCCESS);
      EXPECT_EQ(hw().phy.cable_polarity, reversed ? 1 : 0);
      EXPECT_EQ(bench_.ReadOffsets(), c.reads);
    }
  }
  // Without correction the vexa reads its forced polarity bit.
  Linked(lan1g_phy::kVexa, LAN1G_PHY_ID_VEXA_1, lan1g_phy_vexa, sim::CopperPartner{});
  phys_.back()->Poke(0, 17, 0x0020);
  hw().phy.polarity_correction = false;
  ASSERT_EQ(lan1g_check_polarity_vexa(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.cable_polarity, 1);
}

TEST_F(Lan1gPhyStatus, M88InformationAtEachSpeed) {
  // 1000 Mb/s: the length and both receivers read.
  sim::CopperPartner partner;
  partner.cable_index = 5;
  partner.mdix = true;
  Linked(lan1g_phy::kM88, LAN1G_PHY_ID_M88_C20, lan1g_phy_m88, partner).Poke(0, 16, 0x0002);
  hw().phy.ops.get_cable_length = lan1g_get_cable_length_m88;
  ASSERT_EQ(lan1g_get_phy_info_m88(&hw()), LAN1G_SUCCESS);
  EXPECT_TRUE(hw().phy.polarity_correction);
  EXPECT_TRUE(hw().phy.is_mdix);
  EXPECT_EQ(hw().phy.cable_polarity, 0);
  EXPECT_EQ(hw().phy.cable_length, 197);
  EXPECT_EQ(hw().phy.local_rx, 1);
  EXPECT_EQ(hw().phy.remote_rx, 1);

  // 100 Mb/s: the three fields undefined, neither the length nor the
  // receiver status read.
  partner.ability = sim::kAbility100Full;
  Linked(lan1g_phy::kM88, LAN1G_PHY_ID_M88_C20, lan1g_phy_m88, partner);
  ASSERT_EQ(lan1g_get_phy_info_m88(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.cable_length, 255);
  EXPECT_EQ(hw().phy.local_rx, 255);
  EXPECT_EQ(hw().phy.remote_rx, 255);
  EXPECT_EQ(bench_.ReadOffsets(), (std::vector<std::uint32_t>{1, 1, 16, 17, 17}));

  // Fiber: refused before the PHY is asked anything.
  bench_.log.clear();
  hw().phy.media_type = lan1g_media_type_fiber;
  EXPECT_EQ(lan1g_get_phy_info_m88(&hw()), LAN1G_ERR_CONFIG);
  EXPECT_TRUE(bench_.log.empty());
  EXPECT_TRUE(Traced(Trace(), "lan1g_get_phy_info_m88: Phy info is only valid for copper media"));

  // No link.
  phys_.back()->SetPartner(std::nullopt);
  hw().phy.media_type = lan1g_media_type_copper;
  EXPECT_EQ(lan1g_get_phy_info_m88(&hw()), LAN1G_ERR_CONFIG);
  EXPECT_TRUE(Traced(Trace(), "lan1g_get_phy_info_m88: Phy info is only valid if link is up"));
}

TEST_F(Lan1gPhyStatus, OtherFamiliesInformation) {
  // quarn at 1000: polarity from the PCS, length through the slot.
  bench_.paging = PhyBench::Paging::kQuarn;
  sim::CopperPartner partner;
  partner.polarity_reversed = true;
  partner.mdix = true;
  partner.gains = {8, 8, 8, 8};
  Linked(lan1g_phy::kQuarn2, LAN1G_PHY_ID_QUARN_2, lan1g_phy_quarn_2, partner);
  hw().phy.ops.get_cable_length = lan1g_get_cable_length_quarn_2;
  ASSERT_EQ(lan1g_get_phy_info_quarn(&hw()), LAN1G_SUCCESS);
  EXPECT_TRUE(hw().phy.polarity_correction);
  EXPECT_EQ(hw().phy.cable_polarity, 1);
  EXPECT_TRUE(hw().phy.is_mdix);
  EXPECT_EQ(hw().phy.cable_length, 9);
  EXPECT_EQ(hw().phy.local_rx, 1);

  // harbold at 100: undefined gigabit fields.
  bench_.paging = PhyBench::Paging::kNone;
  partner.ability = sim::kAbility100Full;
  Linked(lan1g_phy::kHarbold, LAN1G_PHY_ID_HARBOLD_2, lan1g_phy_harbold, partner);
  hw().phy.ops.get_cable_length = lan1g_get_cable_length_harbold;
  ASSERT_EQ(lan1g_get_phy_info_harbold(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.cable_polarity, 1);
  EXPECT_TRUE(hw().phy.is_mdix);
  EXPECT_EQ(hw().phy.cable_length, 255);
  EXPECT_EQ(hw().phy.remote_rx, 255);

  // vexa: never a gigabit part.
  Linked(lan1g_phy::kVexa, LAN1G_PHY_ID_VEXA_2, lan1g_phy_vexa, partner);
  ASSERT_EQ(lan1g_get_phy_info_vexa(&hw()), LAN1G_SUCCESS);
  EXPECT_TRUE(hw().phy.polarity_correction);
  EXPECT_EQ(hw().phy.cable_polarity, 1);
  EXPECT_TRUE(hw().phy.is_mdix);
  EXPECT_EQ(hw().phy.local_rx, 255);

  // A failed read is the answer.
  bench_.fail_read = 28;
  EXPECT_EQ(lan1g_get_phy_info_vexa(&hw()), LAN1G_ERR_PHY);
}

}  // namespace
}  // namespace lan1g_test
