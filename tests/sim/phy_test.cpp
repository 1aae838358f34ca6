// The simulated PHY and its bus: every kind's pages and windows reached the
// way the shared code reaches them, the latched link, resets and
// negotiation on the clock, and the status fields each kind reports.
#include "sim/devices/blocks/phy/phy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/fe100/fe100_phy_kinds.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"

namespace {

using sim::CopperPartner;
using sim::Phy;
using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;
using sim::PhyLink;

constexpr std::uint32_t kM88Id = 0x01410C20;

struct Access {
  std::uint8_t address, reg;
  std::uint16_t value;
};

void Apply(Phy& phy, const std::vector<Access>& writes) {
  for (const Access& w : writes) phy.Write(w.address, w.reg, w.value);
}

void Settle(sim::Clock& clock, const Phy& phy) { clock.AdvanceTo(clock.Now() + phy.autoneg_ns + phy.reset_ns); }

TEST(SimMdio, EmptyAddressesAnswerNothingAndADeviceMaySitAtTwo) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kGrunde, 0x01410CB0);
  sim::MdioBus bus;
  bus.Attach(1, phy);
  bus.Attach(2, phy);
  bus.Attach(32, phy);  // beyond the bus: ignored
  EXPECT_FALSE(bus.Answers(0));
  EXPECT_FALSE(bus.Read(0, 2).has_value());
  EXPECT_FALSE(bus.Write(3, 0, 0));
  EXPECT_FALSE(bus.Answers(32));
  EXPECT_EQ(bus.Read(1, 2), 0x0141);
  EXPECT_EQ(bus.Read(2, 3), 0x0CB0);
  EXPECT_EQ(bus.Read(2, 32 + 3), 0x0CB0);  // five register bits in the frame
  EXPECT_TRUE(bus.Write(2, 22, 5));
  EXPECT_EQ(phy.log().back(), (sim::PhyAccess{.write = true, .address = 2, .reg = 22, .page = 0, .value = 5}));
  bus.Detach(1);
  EXPECT_FALSE(bus.Read(1, 2).has_value());
  EXPECT_EQ(phy.counters().reads, 3u);
  EXPECT_EQ(phy.counters().writes, 1u);
}

TEST(SimPhy, EachKindsPageSchemeReachesItsRegisters) {
  const struct Case {
    const char* name;
    const PhyKind& kind;
    std::vector<Access> writes;  // page selects, then the register
    std::uint16_t page;
    std::uint8_t reg, space;
    std::uint16_t value;
  } kCases[] = {
      {"m88 page 5 register 26", lan1g_phy::kM88, {{1, 22, 5}, {1, 26, 0x1234}}, 5, 26, 0, 0x1234},
      {"m88 page 0 register 26 is another", lan1g_phy::kM88, {{1, 22, 5}, {1, 26, 1}, {1, 22, 0}, {1, 26, 0x0F}}, 0, 26, 0, 0x0F},
      {"m88 registers 20", lan1g_phy::kM88, {{1, 20, 0x0C70}}, 0, 20, 0, 0x0C70},
      {"quarn 0x00B4: whole offset in 31", lan1g_phy::kQuarn, {{1, 31, 0x00B4}, {1, 0x14, 0x0101}}, 5, 0x14, 0, 0x0101},
      {"quarn 18 on page 0", lan1g_phy::kQuarn, {{1, 31, 0x0012}, {1, 18, 0x1000}}, 0, 18, 0, 0x1000},
      {"quarn_2 gain register", lan1g_phy::kQuarn2, {{1, 31, 0x11B1}, {1, 0x11, 0x0203}}, 0x8D, 0x11, 0, 0x0203},
      {"quarn3 script offset 0x2F5B", lan1g_phy::kQuarn3, {{1, 31, 0x2F5B}, {1, 0x1B, 0x9018}}, 0x17A, 0x1B, 0, 0x9018},
      {"grunde address 1: 31 = page << 5", lan1g_phy::kGrunde, {{1, 31, 769 << 5}, {1, 17, 0x30}}, 769, 17, 1, 0x30},
      {"grunde address 2: 22 = page", lan1g_phy::kGrunde, {{2, 22, 5}, {2, 20, 0x77}}, 5, 20, 2, 0x77},
      {"grunde page 0 register 25 at address 1", lan1g_phy::kGrunde, {{1, 31, 0}, {1, 25, 0x1234}}, 0, 25, 1, 0x1234},
      {"grunde2: address 1, 22 = page", lan1g_phy::kGrunde2, {{1, 22, 770}, {1, 19, 0x55}}, 770, 19, 1, 0x55},
      {"dresk page 776 register 16", lan1g_phy::kDresk, {{1, 31, 776 << 5}, {1, 16, 0x0404}}, 776, 16, 1, 0x0404},
      {"dresk page 0 register 20 at address 2", lan1g_phy::kDresk, {{2, 31, 0}, {2, 20, 0x99}}, 0, 20, 2, 0x99},
      {"kestow address 2 page 0 register 20", lan1g_phy::kKestow, {{2, 31, 0}, {2, 20, 0x0020}}, 0, 20, 2, 0x0020},
      {"wimbrel page 7", lan1g_phy::kWimbrel, {{1, 22, 7}, {1, 18, 0x4242}}, 7, 18, 0, 0x4242},
      {"harbold 22 without pages", lan1g_phy::kHarbold, {{1, 22, 0x8C00}}, 0, 22, 0, 0x8C00},
      {"thessby (193, 16) through 22", lan1g_phy::kThessby, {{1, 22, 193}, {1, 16, 0x0800}}, 193, 16, 0, 0x0800},
      {"thessby (2, 21)", lan1g_phy::kThessby, {{1, 22, 2}, {1, 21, 0x0017}}, 2, 21, 0, 0x0017},
      {"thessby 31 through 29, not 22", lan1g_phy::kThessby, {{1, 29, 6}, {1, 22, 2}, {1, 31, 0x2000}}, 6, 31, 0, 0x2000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Phy phy(clock, c.kind, kM88Id);
    Apply(phy, c.writes);
    EXPECT_EQ(phy.Peek(c.page, c.reg, c.space), c.value);
    const Access& last = c.writes.back();
    EXPECT_EQ(phy.Read(last.address, last.reg), c.value);
    EXPECT_EQ(phy.log().back().page, c.page);
  }
}

TEST(SimPhy, PagesLeaveTheirKindsDirectRegistersAlone) {
  sim::Clock clock;
  Phy quarn(clock, lan1g_phy::kQuarn, 0x02A80380);
  quarn.Write(1, 31, 0x2F5B);
  EXPECT_EQ(quarn.Read(1, 3), 0x0380);  // 0-15 ignore the page
  EXPECT_EQ(quarn.Read(1, 31), 0x2F5B);  // the whole offset reads back
  EXPECT_EQ(quarn.SelectedPage(), 0x17A);

  Phy m88(clock, lan1g_phy::kM88, 0x01410C90);
  m88.Write(1, 22, 5);
  EXPECT_EQ(m88.Read(1, 2), 0);  // every register is paged: page 5 has no identifier
  m88.Write(1, 22, 0);
  EXPECT_EQ(m88.Read(1, 2), 0x0141);

  Phy grunde(clock, lan1g_phy::kGrunde, 0x01410CB1);
  grunde.Write(1, 31, 800 << 5);
  grunde.Write(2, 22, 3);
  EXPECT_EQ(grunde.SelectedPage(1), 800);
  EXPECT_EQ(grunde.SelectedPage(2), 3);
  EXPECT_EQ(grunde.Read(1, 0), 0x1140);  // control at both addresses
  EXPECT_EQ(grunde.Read(2, 2), 0x0141);
}

TEST(SimPhy, WakeupRegistersAnswerOnlyWhileEnabled) {
  for (const PhyKind* kind : {&lan1g_phy::kGrunde, &lan1g_phy::kDresk, &lan1g_phy::kKestow}) {
    SCOPED_TRACE(kind->name);
    sim::Clock clock;
    Phy phy(clock, *kind, kM88Id);
    phy.Write(1, 31, 800 << 5);
    phy.Write(1, 17, 0x0105);
    phy.Write(1, 18, 0xBEEF);
    EXPECT_EQ(phy.WakeupRegister(0x0105), 0);
    EXPECT_EQ(phy.Read(1, 18), 0);
    EXPECT_EQ(phy.counters().wakeup_refused, 2u);

    phy.Write(1, 31, 769 << 5);
    phy.Write(1, 17, 0x0004);
    phy.Write(1, 31, 800 << 5);
    phy.Write(1, 17, 0x0105);
    phy.Write(1, 18, 0xBEEF);
    phy.Write(1, 17, 0x0106);
    phy.Write(1, 18, 0x0001);
    EXPECT_EQ(phy.WakeupRegister(0x0105), 0xBEEF);
    phy.Write(1, 17, 0x0105);
    EXPECT_EQ(phy.Read(1, 18), 0xBEEF);
    EXPECT_EQ(phy.Read(1, 17), 0x0105);
    EXPECT_EQ(phy.Peek(800, 18, 1), 0);  // a space of its own, not page 800 of the store
    // Address 2 page 800 is a plain page.
    phy.Write(2, 31, 800 << 5);
    phy.Write(2, 18, 0x7777);
    EXPECT_EQ(phy.WakeupRegister(0x0105), 0xBEEF);
  }
}

TEST(SimPhy, DebugWindowsTakeAnAddressThenData) {
  const struct Case {
    const PhyKind& kind;
    std::uint8_t address, window;
  } kCases[] = {
      {lan1g_phy::kDresk, 2, 16},
      {lan1g_phy::kKestow, 2, 29},
      {lan1g_phy::kM88, 1, 29},
      {lan1g_phy::kGrunde, 2, 29},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind.name);
    sim::Clock clock;
    Phy phy(clock, c.kind, kM88Id);
    const auto data = static_cast<std::uint8_t>(c.window + 1);
    phy.Write(c.address, c.window, 67);  // only six bits decode: register 3
    phy.Write(c.address, data, 0x7EFF);
    phy.Write(c.address, c.window, 0x0B);
    phy.Write(c.address, data, 0x8104);
    EXPECT_EQ(phy.DebugRegister(3), 0x7EFF);
    EXPECT_EQ(phy.DebugRegister(0x0B), 0x8104);
    EXPECT_EQ(phy.Peek(0, data, c.address), 0x8104);  // the register as last written
    phy.Write(c.address, c.window, 3);
    EXPECT_EQ(phy.Read(c.address, data), 0x7EFF);
    EXPECT_EQ(phy.Read(c.address, c.window), 3);
    EXPECT_EQ(phy.Peek(0, c.window, c.address), 3);
  }
}

TEST(SimPhy, LinkLossReadsOnceThenTheCurrentState) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kM88, kM88Id, CopperPartner{});
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);  // negotiating
  Settle(clock, phy);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0x0004);

  CopperPartner unplugged;
  unplugged.link = false;
  phy.SetPartner(unplugged);
  phy.SetPartner(CopperPartner{});
  Settle(clock, phy);
  EXPECT_TRUE(phy.Link().up);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);  // the loss in between
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0x0004);

  // Power down drops it too; powering up negotiates again.
  phy.Write(1, 0, 0x1140 | 0x0800);
  EXPECT_FALSE(phy.Link().up);
  phy.Write(1, 0, 0x1140);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);
  Settle(clock, phy);
  EXPECT_EQ(phy.Read(1, 1) & 0x0024, 0x0024);
}

TEST(SimPhy, SoftwareResetClearsAfterItsTimeAndKeepsTheSettings) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kM88, kM88Id, CopperPartner{});
  phy.reset_ns = 50 * sim::kMicrosecond;
  phy.forced_link_ns = 0;
  phy.Write(1, 16, 0x0068);
  phy.Write(1, 0, 0x8000 | 0x2100);  // force 100 full, committed
  EXPECT_EQ(phy.Read(1, 0), 0xA100);
  EXPECT_TRUE(phy.InReset());
  clock.AdvanceTo(clock.Now() + 49 * sim::kMicrosecond);
  EXPECT_EQ(phy.Read(1, 0), 0xA100);
  EXPECT_FALSE(phy.Link().up);
  clock.AdvanceTo(clock.Now() + sim::kMicrosecond);
  EXPECT_EQ(phy.Read(1, 0), 0x2100);
  EXPECT_EQ(phy.Read(1, 16), 0x0068);
  EXPECT_EQ(phy.Link(), (PhyLink{.up = true, .speed = 100, .full_duplex = true}));
  EXPECT_EQ(phy.counters().software_resets, 1u);
}

TEST(SimPhy, TheResetLineHoldsThePhyAndRestoresDefaults) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kQuarn, 0x02A80380, CopperPartner{});
  Settle(clock, phy);
  phy.Write(1, 31, 0x00B4);
  phy.Write(1, 0x14, 0x1111);
  phy.Write(1, 4, 0x0061);
  phy.Write(1, 0, 0x0100);  // forced 10 full
  Settle(clock, phy);
  EXPECT_EQ(phy.Link().speed, 10);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);  // the forcing dropped the negotiated link
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0x0004);

  phy.SetResetLine(true);
  EXPECT_EQ(phy.Read(1, 2), 0xFFFF);
  phy.Write(1, 4, 0x0021);  // lost
  phy.SetResetLine(false);
  EXPECT_EQ(phy.Read(1, 0), 0x9140);  // defaults, reset still running
  clock.AdvanceTo(clock.Now() + phy.reset_ns);
  EXPECT_EQ(phy.Read(1, 0), 0x1140);
  EXPECT_EQ(phy.Read(1, 4), 0x01E1);
  EXPECT_EQ(phy.SelectedPage(), 0);
  EXPECT_EQ(phy.Peek(5, 0x14), 0);
  Settle(clock, phy);
  EXPECT_EQ(phy.Link().speed, 1000);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);  // the loss the reset caused, once
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0x0004);
  EXPECT_EQ(phy.counters().hardware_resets, 1u);
}

TEST(SimPhy, AutonegotiationCompletesAfterItsTimeAndResolvesTheBestCommonMode) {
  const struct Case {
    const char* name;
    std::uint16_t advertisement, gig_control;  // our registers 4 and 9
    CopperPartner partner;
    PhyLink link;
    std::uint16_t partner_ability;  // register 5
    std::uint16_t gig_status;       // register 10
  } kCases[] = {
      {"1000 full both ways", 0x0DE1, 0x0200, {}, {true, 1000, true, false}, 0x45E1, 0x3800},
      {"we advertise 100 only", 0x0181, 0x0000, {}, {true, 100, true, false}, 0x45E1, 0x0800},
      {"partner 10 half only", 0x01E1, 0x0200, {.ability = sim::kAbility10Half, .pause = false}, {true, 10, false, false}, 0x4021, 0},
      {"partner set to 100 half", 0x0DE1, 0x0200, {.speed = 100, .full_duplex = false}, {true, 100, false, false}, 0x44E1, 0},
      {"nothing in common", 0x0101, 0x0000, {.ability = sim::kAbility10Full}, {}, 0x4041 | 0x0400, 0},
      {"two-pair cable downshifts", 0x01E1, 0x0200, {.downshift = true}, {true, 100, true, true}, 0x45E1, 0x0800},
      {"forced partner found at its speed, half duplex", 0x01E1, 0x0200, {.ability = 0, .speed = 100}, {true, 100, false, false}, 0, 0},
      {"forced partner at 1000 is never found", 0x01E1, 0x0200, {.ability = 0, .speed = 1000}, {}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Phy phy(clock, lan1g_phy::kM88, kM88Id, c.partner);
    phy.autoneg_ns = 3 * sim::kMillisecond;
    phy.Write(1, 4, c.advertisement);
    phy.Write(1, 9, c.gig_control);
    phy.Write(1, 0, 0x1340);
    EXPECT_EQ(phy.Read(1, 0), 0x1140);  // restart clears itself
    clock.AdvanceTo(clock.Now() + 3 * sim::kMillisecond - 1);
    EXPECT_EQ(phy.Read(1, 1) & 0x0024, 0);
    EXPECT_EQ(phy.Read(1, 5), 0);
    clock.AdvanceTo(clock.Now() + 1);
    EXPECT_EQ(phy.Read(1, 1) & 0x0024, (c.link.up ? 0x0004 : 0) | 0x0020);
    EXPECT_EQ(phy.Link(), c.link);
    EXPECT_EQ(phy.Read(1, 5), c.partner_ability);
    EXPECT_EQ(phy.Read(1, 10), c.gig_status);
  }
}

TEST(SimPhy, NoPartnerNeverCompletes) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kM88, kM88Id);
  clock.AdvanceTo(sim::kSecond);
  EXPECT_EQ(phy.Read(1, 1), 0x7949);
  EXPECT_EQ(phy.Read(1, 17), 0);
}

TEST(SimPhy, ForcedSpeedLinksWhenThePartnerRunsIt) {
  const struct Case {
    const char* name;
    std::uint16_t control;
    CopperPartner partner;
    PhyLink link;
  } kCases[] = {
      {"100 full, partner negotiating", 0x2100, {}, {true, 100, true, false}},
      {"10 half", 0x0000, {}, {true, 10, false, false}},
      {"1000 full", 0x0140, {}, {true, 1000, true, false}},
      {"100 against a partner of 10 only", 0x2100, {.ability = sim::kAbility10Full}, {}},
      {"10 against a forced 10 partner", 0x0100, {.ability = 0, .speed = 10}, {true, 10, true, false}},
      {"1000 over two pairs", 0x0140, {.downshift = true}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Phy phy(clock, lan1g_phy::kM88, kM88Id, c.partner);
    phy.forced_link_ns = 2 * sim::kMillisecond;
    phy.Write(1, 0, c.control);
    EXPECT_FALSE(phy.Link().up);
    clock.AdvanceTo(clock.Now() + 2 * sim::kMillisecond);
    EXPECT_EQ(phy.Link(), c.link);
    EXPECT_EQ(phy.Read(1, 1) & 0x0024, c.link.up ? 0x0004 : 0);  // never "complete" when forced
  }
}

TEST(SimPhy, StatusFieldsAsEachKindReportsThem) {
  CopperPartner everything;  // 1000 full, polarity reversed, crossed over, measured
  everything.polarity_reversed = true;
  everything.mdix = true;
  everything.cable_index = 5;
  everything.cable_length = 250;
  everything.gains = {8, 9, 10, 11};
  everything.cable_metres = 42;
  everything.cable_distance = 5;
  CopperPartner at100 = everything;
  at100.ability = sim::kAbility100Full | sim::kAbility100Half;
  CopperPartner downshifted = everything;
  downshifted.downshift = true;
  downshifted.polarity_reversed = false;
  downshifted.mdix = false;
  CopperPartner in_metres = everything;
  in_metres.cable_in_metres = true;

  const struct Case {
    const char* name;
    const PhyKind& kind;
    std::uint32_t id;
    CopperPartner partner;
    std::vector<Access> before;  // page selects
    std::uint8_t address, reg;
    std::uint16_t value;
  } kCases[] = {
      {"m88 17 at 1000", lan1g_phy::kM88, kM88Id, everything, {}, 1, 17, 0x8000 | 0x2000 | 0x0C00 | (5 << 7) | 0x0040 | 0x0002},
      {"m88 17 at 100", lan1g_phy::kM88, kM88Id, at100, {}, 1, 17, 0x4000 | 0x2000 | 0x0C00 | (5 << 7) | 0x0040 | 0x0002},
      {"m88 17 downshifted", lan1g_phy::kM88, kM88Id, downshifted, {}, 1, 17, 0x4000 | 0x2000 | 0x0C00 | (5 << 7) | 0x0020},
      {"0x01410C90 page 5 register 26", lan1g_phy::kM88, 0x01410C90, everything, {{1, 22, 5}}, 1, 26, 5 << 7},
      {"page 7 length at 16 + address", lan1g_phy::kM88, 0x01410DC0, everything, {{3, 22, 7}}, 3, 19, 250},
      {"page 7 unit in metres", lan1g_phy::kM88, 0x01410DC0, in_metres, {{1, 22, 7}}, 1, 21, 0x0400},
      {"wimbrel page 7 length", lan1g_phy::kWimbrel, 0x01410C00, everything, {{1, 22, 7}}, 1, 17, 250},
      {"kestow 17 at address 2", lan1g_phy::kKestow, kM88Id, everything, {}, 2, 17, 0x8000 | 0x2000 | 0x0C00 | (5 << 7) | 0x0042},
      {"quarn 17 at 1000", lan1g_phy::kQuarn, 0x02A80380, everything, {{1, 31, 17}}, 1, 17, 0xC000 | 0x0800},
      {"quarn 17 at 100", lan1g_phy::kQuarn3, 0x02A80380, at100, {{1, 31, 17}}, 1, 17, 0x8000 | 0x0800 | 0x0002},
      {"quarn 19 downgraded", lan1g_phy::kQuarn, 0x02A80380, downshifted, {{1, 31, 19}}, 1, 19, 0x8000},
      {"quarn 0x00B4 polarity at 1000", lan1g_phy::kQuarn, 0x02A80380, everything, {{1, 31, 0xB4}}, 1, 0x14, 0x0078},
      {"quarn_2 channel C gain", lan1g_phy::kQuarn2, 0x02A80380, everything, {{1, 31, 0x14B1}}, 1, 0x11, 10 << 9},
      {"quarn channel D gain, bits 7-15", lan1g_phy::kQuarn, 0x02A80380, everything, {{1, 31, 0x1872}}, 1, 0x12, 11 << 7},
      {"quarn channel A gain", lan1g_phy::kQuarn, 0x02A80380, everything, {{1, 31, 0x1172}}, 1, 0x12, 8 << 7},
      {"thessby 17 on page 0", lan1g_phy::kThessby, 0x01410CA0, everything, {{1, 22, 0}}, 1, 17,
       0x8000 | 0x2000 | 0x0C00 | (5 << 7) | 0x0040 | 0x0002},
      {"thessby cable distance (5, 26)", lan1g_phy::kThessby, 0x01410CA0, everything, {{1, 22, 5}}, 1, 26, 5},
      {"grunde 0x01410CB1 17 downshifted", lan1g_phy::kGrunde2, 0x01410CB1, downshifted, {}, 1, 17,
       0x4000 | 0x2000 | 0x0C00 | (5 << 7) | 0x0020},
      {"vexa 16 polarity", lan1g_phy::kVexa, 0x00000000, everything, {}, 1, 16, 0x0100},
      {"vexa 28 MDI-X", lan1g_phy::kVexa, 0x00000000, everything, {}, 1, 28, 0x0020},
      {"harbold 26", lan1g_phy::kHarbold, 0x00000000, everything, {}, 1, 26, 0x0200 | 0x0400 | 0x0800},
      {"harbold 31 metres", lan1g_phy::kHarbold, 0x00000000, everything, {}, 1, 31, 42 << 2},
      {"trevant 26 as harbold", lan1g_phy::kTrevant, 0x01540150, everything, {}, 1, 26, 0x0200 | 0x0400 | 0x0800},
      {"trevant 22 without pages", lan1g_phy::kTrevant, 0x01540150, everything, {{1, 22, 5}}, 1, 26, 0x0200 | 0x0400 | 0x0800},
      {"receivers ok at 1000", lan1g_phy::kVexa, 0x00000000, everything, {}, 1, 10, 0x3800},
      {"no receiver bits at 100", lan1g_phy::kVexa, 0x00000000, at100, {}, 1, 10, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Phy phy(clock, c.kind, c.id, c.partner);
    Settle(clock, phy);
    Apply(phy, c.before);
    EXPECT_EQ(phy.Read(c.address, c.reg), c.value);
  }
}

TEST(SimPhy, StatusFieldsKeepTheirStoredBitsAndShowNothingWithoutLink) {
  sim::Clock clock;
  CopperPartner partner;
  partner.polarity_reversed = true;
  partner.cable_metres = 42;
  Phy vexa(clock, lan1g_phy::kVexa, 0, partner);
  vexa.Write(1, 28, 0x00C0);  // automatic and forced MDI-X: settings, not status
  vexa.Write(1, 16, 0x0100);  // the live bit is not written
  EXPECT_EQ(vexa.Read(1, 28), 0x00C0);
  EXPECT_EQ(vexa.Read(1, 16), 0);
  Settle(clock, vexa);
  EXPECT_EQ(vexa.Read(1, 16), 0x0100);

  Phy harbold(clock, lan1g_phy::kHarbold, 0);
  EXPECT_EQ(harbold.Read(1, 31), 255 << 2);  // not available
  EXPECT_EQ(harbold.Read(1, 26), 0);
  harbold.Write(1, 31, 7 << 2);  // no link: a measurement reads as written
  EXPECT_EQ(harbold.Read(1, 31), 7 << 2);
  harbold.SetPartner(partner);
  Settle(clock, harbold);
  EXPECT_EQ(harbold.Read(1, 31), 42 << 2);
}

TEST(SimPhy, Clause45RegistersThroughTheMmdWindow) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kWimbrel, 0x01410C00);
  phy.Write(1, 13, 0x0003);  // device 3, address function
  phy.Write(1, 14, 0x0014);
  phy.Write(1, 13, 0x4003);  // data
  phy.Write(1, 14, 0x0006);
  EXPECT_EQ(phy.Mmd(3, 0x14), 0x0006);
  EXPECT_EQ(phy.Read(1, 14), 0x0006);
  phy.Write(1, 13, 0x8003);  // data, address moving on after each access
  phy.Write(1, 14, 0x1111);
  phy.Write(1, 14, 0x2222);
  EXPECT_EQ(phy.Mmd(3, 0x14), 0x1111);
  EXPECT_EQ(phy.Mmd(3, 0x15), 0x2222);
  phy.Write(1, 13, 0x0003);
  EXPECT_EQ(phy.Read(1, 14), 0x0016);
  phy.Write(1, 13, 0x0007);  // another device keeps its own address
  EXPECT_EQ(phy.Read(1, 14), 0);
}

// Quarn's registers the sarrow file scripts and adapts: those with a
// value of their own before any write, and the fuses nothing can write.
TEST(SimPhy, QuarnKeepsItsScriptAndDspRegistersAndItsFusesAreReadOnly) {
  sim::Clock clock;
  Phy quarn(clock, lan1g_phy::kQuarn, 0x02A80380);
  Phy quarn2(clock, lan1g_phy::kQuarn2, 0x02A80380);
  const auto read = [](Phy& phy, std::uint16_t offset) {
    phy.Write(1, 31, offset);
    return phy.Read(1, offset & 0x1F);
  };
  const auto write = [](Phy& phy, std::uint16_t offset, std::uint16_t value) {
    phy.Write(1, 31, offset);
    phy.Write(1, offset & 0x1F, value);
  };
  const struct Case {
    std::uint16_t offset;
    std::uint16_t before;
    std::uint16_t written;
    std::uint16_t after;
  } kCases[] = {
      {0x2F5B, 0x9018, 0x0003, 0x0003},  // script register
      {0x1171, 0x8C40, 0x0C40, 0x0C40},  // DSP A-D
      {0x1271, 0x8C40, 0x0C40, 0x0C40}, {0x1471, 0x8C40, 0x0C40, 0x0C40}, {0x1871, 0x8C40, 0x8C41, 0x8C41},
      {0x1F35, 0x002A, 0x0069, 0x0069},  // FFE
      {0x1F33, 0x0000, 0x0002, 0x0002},  // receive-signal workaround
      {0x20D0, 0x3A56, 0x0000, 0x3A56},  // fuses
      {0x20D1, 0x0000, 0x0100, 0x0000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(read(quarn, c.offset), c.before);
    write(quarn, c.offset, c.written);
    EXPECT_EQ(read(quarn, c.offset), c.after);
    EXPECT_EQ(read(quarn2, c.offset), 0) << "quarn's alone";
  }
  quarn.analog_fuse = 0x1234;
  quarn.fuse_status = 0x0100;
  EXPECT_EQ(read(quarn, 0x20D0), 0x1234);
  EXPECT_EQ(read(quarn, 0x20D1), 0x0100);
  // A hardware reset brings the defaults back; the fuses stay.
  quarn.SetResetLine(true);
  quarn.SetResetLine(false);
  clock.AdvanceTo(clock.Now() + quarn.reset_ns);
  EXPECT_EQ(read(quarn, 0x1171), 0x8C40);
  EXPECT_EQ(read(quarn, 0x2F5B), 0x9018);
  EXPECT_EQ(read(quarn, 0x20D0), 0x1234);
}

TEST(SimPhy, IdleErrorsCountAtGigabitAndClearOnRead) {
  const struct Case {
    const char* name;
    std::uint16_t per_ms;
    std::uint8_t ability;
    std::uint64_t apart_ns;
    std::vector<std::uint16_t> counts;  // register 10 bits 0-7, read after read
  } kCases[] = {
      {"2 a millisecond", 2, sim::kAbilityAll, sim::kMillisecond, {2, 2, 2}},
      {"parts of an error carry over", 1, sim::kAbilityAll, 1500 * sim::kMicrosecond, {1, 2, 1, 2}},
      {"held at 255", 100, sim::kAbilityAll, 5 * sim::kMillisecond, {255, 255}},
      {"none at 100 Mb/s", 5, sim::kAbility100Full, sim::kMillisecond, {0, 0}},
      {"none from a clean link", 0, sim::kAbilityAll, sim::kMillisecond, {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    CopperPartner partner;
    partner.ability = c.ability;
    partner.idle_errors_per_ms = c.per_ms;
    Phy phy(clock, lan1g_phy::kQuarn, 0x02A80380, partner);
    Settle(clock, phy);
    (void)phy.Read(1, 10);  // what the link saw so far is not counted below
    std::vector<std::uint16_t> counts;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      clock.AdvanceTo(clock.Now() + c.apart_ns);
      counts.push_back(phy.Read(1, 10) & 0xFF);
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(phy.Read(1, 10) & 0xFF, 0) << "cleared by the read";
  }
}

TEST(SimPhy, ThessbyPageSelectsReadBackAndCanBeMadeToLie) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kThessby, 0x01410CA0, CopperPartner{});
  phy.Write(1, 22, 0);
  EXPECT_EQ(phy.Read(1, 2), 0x0141);
  EXPECT_EQ(phy.Read(1, 3), 0x0CA0);
  phy.Write(1, 22, 2);
  EXPECT_EQ(phy.Read(1, 3), 0) << "every register is paged";
  phy.Write(1, 29, 5);
  phy.Write(1, 22, 193);
  EXPECT_EQ(phy.Read(1, 22), 193);
  EXPECT_EQ(phy.Read(1, 29), 5);
  EXPECT_EQ(phy.SelectedPage(), 193);
  phy.page_reads_back_wrong = true;
  EXPECT_EQ(phy.Read(1, 22), 192);
  EXPECT_EQ(phy.Read(1, 29), 4);
  phy.Write(1, 20, 0x0001);  // the page written is the one used
  EXPECT_EQ(phy.Peek(193, 20), 0x0001);

  // The MAC interface register settles: reads disagree until it has.
  phy.Poke(193, 16, 0x0800);
  phy.mac_interface_unsettled_reads = 3;
  EXPECT_EQ(phy.Read(1, 20), 0x0001) << "another register costs nothing";
  std::vector<std::uint16_t> reads;
  for (int i = 0; i < 5; ++i) reads.push_back(phy.Read(1, 16));
  EXPECT_EQ(reads, (std::vector<std::uint16_t>{0x0803, 0x0802, 0x0801, 0x0800, 0x0800}));
}

TEST(SimPhy, AParallelDetectionFaultShowsInRegister6AndNeverLinks) {
  sim::Clock clock;
  CopperPartner faulty;
  faulty.parallel_detection_fault = true;
  Phy phy(clock, lan1g_phy::kQuarn, 0x02A80380, faulty);
  Settle(clock, phy);
  EXPECT_EQ(phy.Read(1, 6), 0x0010);
  EXPECT_EQ(phy.Read(1, 1) & 0x0024, 0) << "no link, negotiation not complete";
  phy.SetPartner(CopperPartner{});
  Settle(clock, phy);
  EXPECT_EQ(phy.Read(1, 6), 0x0001);
  EXPECT_TRUE(phy.Link().up);
}

std::uint16_t ReadMmd(Phy& phy, std::uint8_t device, std::uint16_t reg) {
  phy.Write(1, 13, device);
  phy.Write(1, 14, reg);
  phy.Write(1, 13, static_cast<std::uint16_t>(0x4000 | device));
  const std::uint16_t value = phy.Read(1, 14);
  phy.Write(1, 13, 0);
  return value;
}

// The EEE parts advertise it at both speeds after reset; device 3 register
// 1 shows low-power idle only on a link both ends advertise it for, and
// other parts keep plain registers there.
TEST(SimPhy, EeePartsShowLowPowerIdleOnAnAdvertisedLink) {
  const struct Case {
    const char* name;
    std::uint32_t id;
    bool partner_eee;
    std::uint16_t speed;
    std::uint16_t advertised;  // written to device 7 register 60 (0xFFFF: left)
    std::uint16_t reset_advertisement;
    std::uint16_t idle;
  } cases[] = {
      {"gigabit, both ends", 0x01410EA0, true, 1000, 0xFFFF, 0x0006, 0x0C00},
      {"100, both ends", 0x01410DC0, true, 100, 0xFFFF, 0x0006, 0x0C00},
      {"partner without EEE", 0x01410DF0, false, 1000, 0xFFFF, 0x0006, 0},
      {"not advertised at gigabit", 0x01410EA0, true, 1000, 0x0002, 0x0006, 0},
      {"advertised at 100 only", 0x01410EA0, true, 100, 0x0002, 0x0006, 0x0C00},
      {"a part without EEE", 0x01410C90, true, 1000, 0x0006, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Phy phy(clock, lan1g_phy::kM88, c.id, CopperPartner{.speed = c.speed, .eee = c.partner_eee});
    EXPECT_EQ(phy.HasEee(), c.reset_advertisement != 0);
    EXPECT_EQ(ReadMmd(phy, 3, 1), 0);  // no link yet
    EXPECT_EQ(ReadMmd(phy, 7, 60), c.reset_advertisement);
    if (c.advertised != 0xFFFF) {
      phy.Write(1, 13, 7);
      phy.Write(1, 14, 60);
      phy.Write(1, 13, 0x4007);
      phy.Write(1, 14, c.advertised);
    }
    Settle(clock, phy);
    ASSERT_TRUE(phy.Link().up);
    EXPECT_EQ(ReadMmd(phy, 3, 1), c.idle);
    EXPECT_EQ(phy.Read(1, 13), 0);  // the window is back to clause 22
  }
}

// Page 1 of a two-port m88 part is the other port: its register 1 shows
// that port's link in bit 2, whatever the copper link does; page 0 keeps
// the copper status.
TEST(SimPhy, M88SecondMediaPageShowsTheOtherPortsLink) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kM88, 0x01410C90, std::nullopt);
  phy.Write(1, 22, 1);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);
  phy.other_port_link = true;
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0x0004);
  phy.Write(1, 22, 0);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);  // no copper partner
  phy.SetPartner(CopperPartner{});
  Settle(clock, phy);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0x0004);
  phy.other_port_link = false;
  phy.Write(1, 22, 1);
  EXPECT_EQ(phy.Read(1, 1) & 0x0004, 0);
}

}  // namespace

namespace {

// Control bit 14 loops the PHY at its forced speed whatever the cable, the
// link showing after its time; leaving it gives the cable back.
TEST(SimPhyLoopback, LoopsAtTheForcedSpeedWithoutACable) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kM88, kM88Id);  // no partner
  phy.loopback_link_ns = 3 * sim::kMillisecond;
  struct Case {
    std::uint16_t control;
    std::uint16_t speed;
    bool full;
  };
  for (const Case c : {Case{0x4140, 1000, true}, Case{0x6100, 100, true}, Case{0x4100, 10, true}, Case{0x4000, 10, false}}) {
    phy.Write(1, 0, c.control);
    EXPECT_TRUE(phy.InLoopback());
    EXPECT_FALSE(phy.Link().up);
    clock.AdvanceTo(clock.Now() + 3 * sim::kMillisecond);
    EXPECT_EQ(phy.Link(), (PhyLink{.up = true, .speed = c.speed, .full_duplex = c.full})) << std::hex << c.control;
    EXPECT_EQ(phy.Read(1, 0), c.control);
    phy.Write(1, 0, 0x0140);  // out of loopback: nothing on the cable
    clock.AdvanceTo(clock.Now() + 3 * sim::kMillisecond);
    EXPECT_FALSE(phy.Link().up);
  }
  EXPECT_EQ(phy.counters().loopback_entries, 4u);
}

// A PHY whose loopback takes only on a later entry: the earlier ones leave
// bit 14 clear and the link down.
TEST(SimPhyLoopback, TakesOnlyFromTheConfiguredEntry) {
  sim::Clock clock;
  Phy phy(clock, lan1g_phy::kM88, kM88Id, CopperPartner{.link = false});
  phy.loopback_link_ns = 0;
  phy.loopback_takes_on_entry = 3;
  for (int entry = 1; entry <= 4; ++entry) {
    phy.Write(1, 0, 0x8100);  // a reset clears the attempt
    phy.Write(1, 0, static_cast<std::uint16_t>(phy.Read(1, 0) | 0x4000));
    clock.AdvanceTo(clock.Now() + phy.reset_ns);
    EXPECT_EQ(phy.Read(1, 0), entry >= 3 ? 0x4100 : 0x0100) << entry;
    EXPECT_EQ(phy.Link().up, entry >= 3) << entry;
  }
}

// ---- rows ---------------------------------------------------------------------
// A kind is nothing but its row: a row a family adds with registers of its
// own and a switch set behaves as the row says.

std::uint16_t SpeedShown(const sim::PhyLiveInput& in) { return in.link.speed; }
constexpr sim::PhyRegisterDefault kRowDefaults[] = {
    {.page = 0, .reg = 20, .value = 0x1234},
    {.page = 3, .reg = 18, .value = 0xA5A5},
};
constexpr sim::PhyLiveField kRowLive[] = {{.page = 0, .reg = 21, .mask = 0x0FFF, .value = SpeedShown}};
constexpr sim::PhyKind kRow = {
    .name = "row", .select = {sim::PhyPageSelect{.reg = 22}}, .paged_from = 16, .live = kRowLive, .defaults = kRowDefaults};
constexpr sim::PhyKind kCountingRow = {.name = "counting", .select = {sim::PhyPageSelect{.reg = 22}}, .paged_from = 16,
                                       .live = kRowLive, .defaults = kRowDefaults,
                                       .clear_on_read = sim::PhyRegisterAt{.page = 3, .reg = 17}};

TEST(SimPhyRows, DefaultsHoldUntilWrittenAndComeBackWithAHardwareReset) {
  sim::Clock clock;
  Phy phy(clock, kRow, 0x12345678, CopperPartner{});
  EXPECT_EQ(phy.Read(1, 20), 0x1234);
  EXPECT_EQ(phy.Read(1, 3), 0x5678);
  phy.Write(1, 22, 3);
  EXPECT_EQ(phy.Read(1, 18), 0xA5A5);
  EXPECT_EQ(phy.Read(1, 20), 0);  // the default is page 0's
  phy.Write(1, 18, 0x0001);
  EXPECT_EQ(phy.Read(1, 18), 0x0001);

  // The row's live bits show the link over the stored ones.
  phy.Write(1, 22, 0);
  phy.Write(1, 21, 0xF000);
  EXPECT_EQ(phy.Read(1, 21), 0xF000);  // no link yet
  Settle(clock, phy);
  EXPECT_EQ(phy.Read(1, 21), 0xF000 | 1000);

  phy.SetResetLine(true);
  phy.SetResetLine(false);
  clock.AdvanceTo(clock.Now() + phy.reset_ns);
  EXPECT_EQ(phy.Peek(3, 18), 0xA5A5);
  EXPECT_EQ(phy.Peek(0, 21), 0);
}

TEST(SimPhyRows, ASwitchOfTheRowTurnsItsBehaviourOn) {
  const struct Case {
    const PhyKind& kind;
    std::uint16_t second_read;  // of page 3 register 17, after one read
  } kCases[] = {
      {kRow, 0x0042},
      {kCountingRow, 0},  // counters clear when read
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind.name);
    sim::Clock clock;
    Phy phy(clock, c.kind, kM88Id);
    phy.Write(1, 22, 3);
    phy.Write(1, 16, 0x0007);
    phy.Write(1, 17, 0x0042);
    EXPECT_EQ(phy.Read(1, 17), 0x0042);
    EXPECT_EQ(phy.Read(1, 17), c.second_read);
    EXPECT_EQ(phy.Read(1, 16), 0x0007);  // below the counters
    EXPECT_EQ(phy.Read(1, 16), 0x0007);
  }
}

}  // namespace

namespace {

// The 100-megabit family's two kinds: 10/100 parts whose status fields show
// the resolved link in register 16 (standard) or 17 (alternate).
TEST(SimPhyFastKinds, StatusFieldsShowSpeedAndDuplexAndNoGigabitIsOffered) {
  const struct Case {
    const PhyKind* kind;
    std::uint8_t partner_ability;
    std::uint8_t reg;
    std::uint16_t mask;
    std::uint16_t expected;
  } cases[] = {
      {&sim::fe100_phy::kStandard, sim::kAbilityAll, 16, 0x0003, 0x0003},  // 100 full, never 1000
      {&sim::fe100_phy::kStandard, sim::kAbility10Half, 16, 0x0003, 0x0000},
      {&sim::fe100_phy::kStandard, sim::kAbility100Half, 16, 0x0003, 0x0002},
      {&sim::fe100_phy::kAlternate, sim::kAbilityAll, 17, 0x6400, 0x6400},  // link, full, 100
      {&sim::fe100_phy::kAlternate, sim::kAbility10Full, 17, 0x6400, 0x2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind->name) + " ability " + std::to_string(c.partner_ability));
    sim::Clock clock;
    Phy phy(clock, *c.kind, 0x02A80154, CopperPartner{.ability = c.partner_ability});
    phy.PoweredLongAgo();
    EXPECT_EQ(phy.Read(1, 0), 0x3100) << "10/100 parts come up at 100 full, autonegotiating";
    EXPECT_EQ(phy.Read(1, 15), 0) << "no 1000BASE-T status";
    EXPECT_EQ(phy.Read(1, 9), 0) << "no 1000BASE-T advertisement";
    EXPECT_EQ(phy.Read(1, 1) & 0x0100, 0) << "no extended status";
    EXPECT_EQ(phy.Read(1, c.reg) & c.mask, c.expected);
    EXPECT_NE(phy.Link().speed, 1000);
  }
}

TEST(SimPhyFastKinds, BitSixIsNoSpeedBitAndTheOtherRegistersAreStore) {
  sim::Clock clock;
  Phy phy(clock, sim::fe100_phy::kStandard, 0x02A80154, CopperPartner{});
  phy.PoweredLongAgo();
  phy.Write(1, 9, 0x0300);  // a gigabit advertisement written is never offered
  phy.Write(1, 0, 0x1200);
  Settle(clock, phy);
  EXPECT_EQ(phy.Link(), (PhyLink{.up = true, .speed = 100, .full_duplex = true}));
  phy.Write(1, 0, 0x0140);  // forced, bit 6 and full duplex: 10 full on a 10/100 part
  Settle(clock, phy);
  EXPECT_EQ(phy.Link(), (PhyLink{.up = true, .speed = 10, .full_duplex = true}));
  for (const std::uint8_t reg : {19, 25, 27, 28}) {
    phy.Write(1, reg, static_cast<std::uint16_t>(0x0080 + reg));
    EXPECT_EQ(phy.Read(1, reg), 0x0080 + reg) << int{reg};
  }
  EXPECT_EQ(sim::fe100_phy::Find("alternate"), &sim::fe100_phy::kAlternate);
  EXPECT_EQ(sim::fe100_phy::Find("m88"), nullptr);
}

}  // namespace
