// The 10-gigabit model's own link: AUTOC's mode and abilities negotiated
// against the partner record, restarts and the time the link takes, the
// laser, the boot link a device reset brings back, and the `partner` key.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/blocks/i2c/i2c_bus.h"

#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"
#include "sim/machine.h"
#include "support/lan10g_entry.h"
#include "support/quilmet_run.h"

namespace {

using sim::Lan10g;
using sim::Lan10gLink;
using sim::Lan10gMedia;
using sim::Lan10gPersonality;
using sim::Lan10gSpeed;
using sim::Phy45Partner;

constexpr std::uint32_t kBothTenGig = sim::lan10g::kAutocAbleSerial | sim::lan10g::kAutocAbleFourLanes;

struct LinkBench {
  explicit LinkBench(Lan10gMedia media = Lan10gMedia::kBackplane, Phy45Partner partner = {},
                     Lan10gPersonality personality = Lan10gPersonality::kVelnik)
      : nic(clock, personality) {
    nic.media = media;
    nic.partner = partner;
    nic.BootLink({});
  }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic.registers.Write(offset, value, 4); }
  void Wait(std::uint64_t us) { clock.AdvanceTo(clock.Now() + us * sim::kMicrosecond); }
  // Software's restart: AUTOC with bit 12.
  void Restart(std::uint32_t autoc) { Write(sim::lan10g::kAutoneg, autoc | sim::lan10g::kAutocRestart); }

  sim::Clock clock;
  Lan10g nic;
};

// A restart drops the link; the partner's abilities show in 0x42B0 some
// time later, or never, and the link and its negotiation after that.
TEST(Lan10gLink, RestartShowsThePartnerThenTheLink) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> seen_us;
    Phy45Partner partner;
    std::uint32_t seen;  // 0x42B0 bits 16-19 once seen
    std::uint32_t links;  // after the link's time
  };
  const Case cases[] = {
      {"seen after 3 ms", 3000, {}, 0xF0000, 0xF0000000},
      {"never seen", std::nullopt, {}, 0, 0xF0000000},
      {"a partner that does not negotiate", 3000, {.autoneg = false}, 0, 0x70000000},
      {"nothing at the far end", 3000, {.link = false}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkBench b(Lan10gMedia::kBackplane, c.partner);
    b.nic.link_timings = {.partner_seen_us = c.seen_us, .link_us = 8000};
    b.Restart(sim::lan10g::kModeNegotiatedAll | sim::lan10g::kAutocAbilities);
    EXPECT_EQ(b.Read(sim::lan10g::kAutoneg) & sim::lan10g::kAutocRestart, 0u) << "the restart bit clears itself";
    EXPECT_EQ(b.nic.link_restarts, 1u);
    EXPECT_EQ(b.Read(sim::lan10g::kLinks), 0u) << "the link drops";
    EXPECT_EQ(b.Read(sim::lan10g::kPartnerAbility) & sim::lan10g::kPartnerSeen, 0u);
    b.Wait(2999);
    EXPECT_EQ(b.Read(sim::lan10g::kPartnerAbility) & sim::lan10g::kPartnerSeen, 0u);
    b.Wait(1);
    EXPECT_EQ(b.Read(sim::lan10g::kPartnerAbility) & sim::lan10g::kPartnerSeen, c.seen);
    b.Wait(4999);
    EXPECT_EQ(b.Read(sim::lan10g::kLinks), 0u) << "not before its time";
    b.Wait(1);
    EXPECT_EQ(b.Read(sim::lan10g::kLinks), c.links);
    b.Wait(1000000);
    EXPECT_EQ(b.Read(sim::lan10g::kPartnerAbility) & sim::lan10g::kPartnerSeen, c.seen) << "for good";
  }
}

// The mode and abilities AUTOC holds at the restart meet what the partner
// runs: the best speed both run, or no link.
TEST(Lan10gLink, LinksAtTheBestSpeedBothEndsRun) {
  struct Case {
    const char* name;
    std::uint32_t autoc;
    std::uint8_t partner_speeds;
    Lan10gLink link;
  };
  constexpr std::uint8_t kAll = Phy45Partner::k10G | Phy45Partner::k1G | Phy45Partner::k100M;
  const Lan10gLink down{.up = false};
  const Case cases[] = {
      {"negotiated, all", sim::lan10g::kModeNegotiatedAll | sim::lan10g::kAutocAbilities, kAll, {}},
      {"negotiated, partner 1 Gb/s only",
       sim::lan10g::kModeNegotiatedAll | sim::lan10g::kAutocAbilities,
       Phy45Partner::k1G,
       {.speed = Lan10gSpeed::k1G}},
      {"negotiated, four lanes only", sim::lan10g::kModeNegotiated | sim::lan10g::kAutocAbleFourLanes, kAll, {}},
      {"negotiated without 1 Gb/s, partner 1 Gb/s only", sim::lan10g::kModeNegotiated | kBothTenGig, Phy45Partner::k1G,
       down},
      {"negotiated with 100 Mb/s, partner 100 Mb/s",
       sim::lan10g::kModeNegotiatedSlow | sim::lan10g::kAutocAbilities,
       Phy45Partner::k100M,
       {.speed = Lan10gSpeed::k100M}},
      {"serial 10 Gb/s, partner 1 Gb/s only", sim::lan10g::kModeSerial, Phy45Partner::k1G, down},
      {"parallel 10 Gb/s", sim::lan10g::kModeParallel, kAll, {}},
      {"1 Gb/s fixed", sim::lan10g::kMode1G, kAll, {.speed = Lan10gSpeed::k1G}},
      {"1 Gb/s negotiated", sim::lan10g::kMode1GNegotiated, kAll, {.speed = Lan10gSpeed::k1G}},
      {"1 Gb/s or 100 Mb/s, partner 100 Mb/s",
       sim::lan10g::kModeSlow,
       Phy45Partner::k100M,
       {.speed = Lan10gSpeed::k100M}},
      {"1 Gb/s negotiated, partner 10 Gb/s only", sim::lan10g::kMode1GNegotiated, Phy45Partner::k10G, down},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkBench b(Lan10gMedia::kBackplane, {.speeds = c.partner_speeds});
    const Lan10gLink before = b.nic.MacLink();
    b.Write(sim::lan10g::kAutoneg, c.autoc);
    EXPECT_EQ(b.nic.MacLink(), before) << "a write without the restart bit changes nothing yet";
    b.Restart(c.autoc);
    b.Wait(b.nic.link_timings.link_us);
    EXPECT_EQ(b.nic.MacLink(), c.link);
    EXPECT_EQ(b.Read(sim::lan10g::kPcsStatus),
              c.link.up && c.link.speed == Lan10gSpeed::k1G ? sim::lan10g::kPcsNegotiated : 0u);
  }
}

// On fibre the laser (pins bit 3 set: off) takes the link down and no
// partner is seen; lit again, the link is there at once. Elsewhere the bit
// means nothing to the link.
TEST(Lan10gLink, LaserOffDropsAFibreLink) {
  for (const Lan10gMedia media : {Lan10gMedia::kFiber, Lan10gMedia::kBackplane}) {
    const bool fiber = media == Lan10gMedia::kFiber;
    SCOPED_TRACE(fiber ? "fibre" : "backplane");
    LinkBench b(media);
    EXPECT_EQ(b.Read(sim::lan10g::kLinks) & sim::lan10g::kLinksUp, sim::lan10g::kLinksUp);
    b.Write(sim::lan10g::kPins, sim::lan10g::kPinLaserOff);
    EXPECT_EQ(b.Read(sim::lan10g::kLinks) & sim::lan10g::kLinksUp, fiber ? 0u : sim::lan10g::kLinksUp);
    EXPECT_EQ(b.Read(sim::lan10g::kPartnerAbility) & sim::lan10g::kPartnerSeen, fiber ? 0u : sim::lan10g::kPartnerSeen);
    b.Write(sim::lan10g::kPins, 0);
    EXPECT_EQ(b.Read(sim::lan10g::kLinks) & sim::lan10g::kLinksUp, sim::lan10g::kLinksUp);
  }
}

// A fibre port's module runs at its own speed: a dual-rate one at the rate
// select software picks, by the pins (bit 13 lets bit 5 out) or by its soft
// bits over I2C; the MAC links only where the module runs.
TEST(Lan10gLink, RateSelectPicksTheModulesSpeed) {
  std::vector<std::uint8_t> dual(512, 0);
  dual[3] = 0x10;   // 10GBASE-SR
  dual[6] = 0x01;   // 1000BASE-SX
  dual[13] = 0x04;  // rate selectable
  struct Case {
    const char* name;
    std::uint32_t autoc;
    std::uint32_t pins;
    std::uint8_t soft;  // bytes 110 and 118
    bool up;
  };
  const Case cases[] = {
      {"10 Gb/s, rate select low", sim::lan10g::kModeSerial, 0, 0, false},
      {"10 Gb/s, the pins high", sim::lan10g::kModeSerial, sim::lan10g::kPinRateSelect | sim::lan10g::kPinRateSelectOut,
       0, true},
      {"10 Gb/s, bit 5 not let out", sim::lan10g::kModeSerial, sim::lan10g::kPinRateSelect, 0, false},
      {"10 Gb/s, the soft bits", sim::lan10g::kModeSerial, 0, 0x08, true},
      {"1 Gb/s, rate select low", sim::lan10g::kMode1GNegotiated, sim::lan10g::kPinRateSelectOut, 0, true},
      {"1 Gb/s, the pins high", sim::lan10g::kMode1GNegotiated,
       sim::lan10g::kPinRateSelect | sim::lan10g::kPinRateSelectOut, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkBench b(Lan10gMedia::kFiber);
    sim::SfpModule& module = b.nic.UseSfp(dual);
    b.Write(sim::lan10g::kPins, c.pins);
    EXPECT_TRUE(b.nic.i2c().WriteByte(sim::lan10g::kSfpDiagnostics >> 1, 110, c.soft));
    EXPECT_TRUE(b.nic.i2c().WriteByte(sim::lan10g::kSfpDiagnostics >> 1, 118, c.soft));
    EXPECT_EQ(module.rate_pins,
              (c.pins & sim::lan10g::kPinRateSelectOut) != 0 && (c.pins & sim::lan10g::kPinRateSelect) != 0);
    b.Restart(c.autoc);
    b.Wait(b.nic.link_timings.link_us);
    EXPECT_EQ(b.nic.MacLink().up, c.up);
  }
}

// A fibre port boots at 10 Gb/s in a link mode its generation has: the
// first has no serial mode, and takes 10 Gb/s fixed instead.
TEST(Lan10gLink, AFibrePortBootsInALinkModeOfItsGeneration) {
  const struct {
    Lan10gPersonality personality;
    std::uint32_t mode;
  } cases[] = {
      {Lan10gPersonality::kDorran, sim::lan10g::kModeParallel},
      {Lan10gPersonality::kVelnik, sim::lan10g::kModeSerial},
      {Lan10gPersonality::kTessal, sim::lan10g::kModeSerial},
      {Lan10gPersonality::kOrvik, sim::lan10g::kModeSerial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.personality));
    LinkBench b(Lan10gMedia::kFiber, {}, c.personality);
    EXPECT_EQ(b.Read(sim::lan10g::kAutoneg), c.mode);
    EXPECT_EQ(b.nic.MacLink(), (Lan10gLink{.speed = Lan10gSpeed::k10G}));
  }
}

// A device reset loads the boot AUTOC and 0x42A8 and the link comes back
// after its time; a link reset keeps what software wrote and restarts.
TEST(Lan10gLink, ResetsBringTheBootLinkBack) {
  LinkBench b(Lan10gMedia::kFiber);
  EXPECT_EQ(b.Read(sim::lan10g::kAutoneg), sim::lan10g::kModeSerial);
  EXPECT_EQ(b.Read(sim::lan10g::kAutoneg2), sim::lan10g::kAutoneg2Sfi);
  b.Write(sim::lan10g::kAutoneg2, sim::lan10g::kAutoneg2Sfi | sim::lan10g::kAutoneg2Upper);
  b.Restart(sim::lan10g::kMode1GNegotiated);
  b.Wait(b.nic.link_timings.link_us);
  EXPECT_EQ(b.nic.MacLink(), (Lan10gLink{.speed = Lan10gSpeed::k1G}));

  b.Write(sim::lan10g::kControl, sim::lan10g::kLinkReset);
  EXPECT_EQ(b.nic.link_restarts, 2u);
  EXPECT_FALSE(b.nic.MacLink().up);
  b.Wait(b.nic.link_timings.link_us);
  EXPECT_EQ(b.nic.MacLink(), (Lan10gLink{.speed = Lan10gSpeed::k1G})) << "AUTOC as software left it";

  b.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset);
  EXPECT_EQ(b.Read(sim::lan10g::kAutoneg), sim::lan10g::kModeSerial);
  EXPECT_EQ(b.Read(sim::lan10g::kAutoneg2), sim::lan10g::kAutoneg2Sfi);
  EXPECT_FALSE(b.nic.MacLink().up);
  b.Wait(b.nic.link_timings.link_us);
  EXPECT_EQ(b.nic.MacLink(), Lan10gLink{});
}

// The `partner` key: the media (the device ID's when left out), the boot
// link at the partner's best speed or at `link`'s, the record the MAC and a
// PHY negotiate with; bad values name their key.
TEST(Lan10gKind, PartnerKeyGivesTheFarEndAndTheMedia) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    const char* keys;
    Lan10gMedia media;
    std::uint32_t autoc;
    Lan10gLink link;
  };
  const Case cases[] = {
      {"backplane ID",
       0x5201,
       "",
       Lan10gMedia::kBackplane,
       sim::lan10g::kModeNegotiatedAll | sim::lan10g::kAutocAbilities,
       {}},
      {"copper ID",
       0x5211,
       "",
       Lan10gMedia::kCopper,
       sim::lan10g::kModeNegotiatedAll | sim::lan10g::kAutocAbilities,
       {}},
      {"fibre ID at 1 Gb/s",
       0x520A,
       "link = \"1g\"\n",
       Lan10gMedia::kFiber,
       sim::lan10g::kMode1GNegotiated,
       {.speed = Lan10gSpeed::k1G}},
      {"a fibre partner offering 1 Gb/s only",
       0x5210,
       "partner = {speeds = [\"1g\"]}\n",
       Lan10gMedia::kFiber,
       sim::lan10g::kMode1GNegotiated,
       {.speed = Lan10gSpeed::k1G}},
      {"booted at 10 Gb/s, partner 1 Gb/s only",
       0x5210,
       "link = \"10g\"\npartner = {speeds = [\"1g\"]}\n",
       Lan10gMedia::kFiber,
       sim::lan10g::kModeSerial,
       {.up = false}},
      {"media given",
       0x520A,
       "partner = {media = \"backplane\", autoneg = false, pause = \"none\"}\n",
       Lan10gMedia::kBackplane,
       sim::lan10g::kModeNegotiatedAll | sim::lan10g::kAutocAbilities,
       {}},
      {"cable out",
       0x5100,
       "partner = {link = false}\n",
       Lan10gMedia::kBackplane,
       sim::lan10g::kModeNegotiatedAll | sim::lan10g::kAutocAbilities,
       {.up = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(lan10g_sim_test::Adapter(c.device_id, c.keys), "m.toml"), "");
    auto* nic = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
    ASSERT_NE(nic, nullptr);
    EXPECT_EQ(nic->media, c.media);
    EXPECT_EQ(nic->registers.Value(sim::lan10g::kAutoneg), c.autoc);
    EXPECT_EQ(nic->MacLink(), c.link) << "negotiated before the machine started";
  }
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                lan10g_sim_test::Adapter(
                    0x5100, "partner = {autoneg = false, pause = \"asymmetric\", speeds = [\"100m\", \"10g\"]}\n"),
                "m.toml"),
            "");
  const Phy45Partner& partner = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0))->partner;
  EXPECT_EQ(partner.speeds, Phy45Partner::k100M | Phy45Partner::k10G);
  EXPECT_FALSE(partner.autoneg);
  EXPECT_FALSE(partner.symmetric_pause);
  EXPECT_TRUE(partner.asymmetric_pause);

  struct Bad {
    const char* keys;
    const char* error;
  };
  const Bad bad[] = {
      {"partner = {media = \"twinax\"}\n", "adapter[0].partner.media"},
      {"partner = {speeds = []}\n", "'adapter[0].partner.speeds': expected at least one speed"},
      {"partner = {speeds = [\"40g\"]}\n", "adapter[0].partner.speeds[0]"},
      {"partner = {pause = \"rx\"}\n", "adapter[0].partner.pause"},
      {"partner = {autoneg = 1}\n", "adapter[0].partner.autoneg"},
      {"partner = {signal = true}\n", "'adapter[0].partner.signal': unknown key"},
      {"link = \"down\"\npartner = {}\n", "'adapter[0].link': with a partner"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.keys);
    sim::Machine refused;
    const std::string error = refused.LoadDescription(lan10g_sim_test::Adapter(0x5208, c.keys), "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The sample machine's velnik backplane port links by its own negotiation,
// its multispeed-fiber port at 10 Gb/s with its dual-rate module (at 1 Gb/s,
// rate select low, when its far end runs only that), and its dorran copper
// port shows the link negotiated in its PHY's 7.1.
TEST(Lan10gKind, SampleMachinesLinkPortsComeUp) {
  std::ifstream file(test::TestDataPath("../machines/tengig.toml"));
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::string both = "partner = {speeds = [\"10g\", \"1g\"]}";
  ASSERT_NE(text.find(both), std::string::npos);
  std::string narrowed = text;
  narrowed.replace(narrowed.find(both), both.size(), "partner = {speeds = [\"1g\"]}");
  struct Case {
    const char* name;
    const std::string* description;
    Lan10gLink multispeed;
    bool rate_high;
  };
  const Case cases[] = {{"both speeds", &text, {}, true},
                        {"1 Gb/s only", &narrowed, {.speed = Lan10gSpeed::k1G}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(*c.description, test::TestDataPath("../machines/tengig.toml")), "");
    auto* backplane = machine.adapter<Lan10g>(sim::Pci::Key(8, 0, 0));
    auto* multispeed = machine.adapter<Lan10g>(sim::Pci::Key(9, 0, 0));
    auto* copper = machine.adapter<Lan10g>(sim::Pci::Key(10, 0, 0));
    ASSERT_TRUE(backplane != nullptr && multispeed != nullptr && copper != nullptr);
    EXPECT_EQ(backplane->media, Lan10gMedia::kBackplane);
    EXPECT_EQ(backplane->MacLink(), Lan10gLink{});
    EXPECT_EQ(multispeed->media, Lan10gMedia::kFiber);
    ASSERT_NE(multispeed->sfp(), nullptr);
    EXPECT_TRUE(multispeed->sfp()->DualRate());
    EXPECT_EQ((multispeed->sfp()->Byte(256 + 110) & 0x08) != 0, c.rate_high);
    EXPECT_EQ(multispeed->MacLink(), c.multispeed);
    EXPECT_EQ(copper->personality, Lan10gPersonality::kDorran);
    EXPECT_EQ(copper->media, Lan10gMedia::kCopper);
    ASSERT_NE(copper->phy(), nullptr);
    EXPECT_EQ(copper->phy()->Peek(7, 1) & 0x24, 0x24) << "linked and negotiated";
    EXPECT_EQ(copper->MacLink(), Lan10gLink{});
  }
}


// Cause bit 20 marks each change of LINKS' link bit, seen at a read of the
// cause itself; the read clears it until the link changes again.
TEST(Lan10gLink, ALinkChangeRaisesCauseBit20) {
  LinkBench bench;
  constexpr std::uint32_t kChange = sim::lan10g::kCauseLinkChange;
  (void)bench.Read(sim::lan10g::kInterruptCause);  // the boot link's rise
  EXPECT_EQ(bench.Read(sim::lan10g::kInterruptCause) & kChange, 0u) << "no change, no bit";
  bench.nic.partner.link = false;
  EXPECT_EQ(bench.Read(sim::lan10g::kInterruptCause) & kChange, kChange) << "down";
  EXPECT_EQ(bench.Read(sim::lan10g::kInterruptCause) & kChange, 0u) << "read to clear";
  bench.nic.partner.link = true;
  EXPECT_EQ(bench.Read(sim::lan10g::kLinks) & sim::lan10g::kLinksUp, sim::lan10g::kLinksUp);
  EXPECT_EQ(bench.Read(sim::lan10g::kInterruptCause) & kChange, kChange) << "up, seen at the LINKS read";
}


// Which loopback the registers put in force on the wire, and the port's own
// plug; either links the port with itself, with nothing at the far end.
TEST(Lan10gLink, LoopbacksAndItsOwnPlugLinkThePortWithItself) {
  using sim::WireLoopback;
  using sim::lan10g_phy::kIntegrated;
  using sim::lan10g_phy::kTnx;
  const struct Case {
    const char* name;
    Lan10gPersonality personality;
    const sim::Phy45Kind* phy;
    void (*set)(Lan10g&);
    WireLoopback loopback;
    bool plug;
  } kCases[] = {
      {"MAC with AUTOC's forced link", Lan10gPersonality::kVelnik, nullptr,
       [](Lan10g& n) {
         n.registers.Set(sim::lan10g::kMacControl, sim::lan10g::kMacLoopback);
         n.registers.SetBits(sim::lan10g::kAutoneg, sim::lan10g::kAutocForceLinkUp);
       },
       WireLoopback::kMac, false},
      {"MAC bit alone", Lan10gPersonality::kVelnik, nullptr,
       [](Lan10g& n) { n.registers.Set(sim::lan10g::kMacControl, sim::lan10g::kMacLoopback); }, WireLoopback::kNone,
       false},
      {"MAC with 0x4330's forced link", Lan10gPersonality::kTessal, nullptr,
       [](Lan10g& n) {
         n.registers.Set(sim::lan10g::kMacControl, sim::lan10g::kMacLoopback);
         n.registers.Set(sim::lan10g::kMacControl2, sim::lan10g::kMacForceLinkUp);
       },
       WireLoopback::kMac, false},
      {"PCS", Lan10gPersonality::kTessal, &kIntegrated, [](Lan10g& n) { n.phy()->Poke(3, 0, 0x4000); },
       WireLoopback::kMac, false},
      {"PHY", Lan10gPersonality::kVelnik, &kTnx, [](Lan10g& n) { n.phy()->Poke(4, 0, 0x4000); }, WireLoopback::kPhy,
       false},
      {"dorran transceiver", Lan10gPersonality::kDorran, nullptr,
       [](Lan10g& n) {
         n.SetAnalog(0x24, 0x01);
         n.SetAnalog(7, 0x10);
       },
       WireLoopback::kTransceiver, false},
      {"dorran half a transceiver", Lan10gPersonality::kDorran, nullptr, [](Lan10g& n) { n.SetAnalog(0x24, 0x01); },
       WireLoopback::kNone, false},
      {"velnik transceiver", Lan10gPersonality::kVelnik, nullptr,
       [](Lan10g& n) {
         n.SetAnalog(0x86, 0x02, 4);
         n.SetAnalog(0, 0x01, 4);
       },
       WireLoopback::kTransceiver, false},
      {"tessal line loopback", Lan10gPersonality::kTessal, &kIntegrated,
       [](Lan10g& n) { n.phy()->Poke(1, 0xE400, 0x8000); }, WireLoopback::kNone, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Lan10g nic{clock, c.personality};
    nic.partner.link = false;
    if (c.phy != nullptr) nic.UsePhy(*c.phy, c.phy->id, 0, nic.partner);
    nic.BootLink({});
    EXPECT_FALSE(nic.MacLink().up);
    c.set(nic);
    EXPECT_EQ(nic.wire.loopback(), c.loopback);
    EXPECT_EQ(nic.wire.end(), c.plug ? sim::WireEnd::kPlug : sim::WireEnd::kNone);
    EXPECT_EQ(nic.MacLink().up, c.loopback != WireLoopback::kNone || c.plug);
  }
}

// The velnik's analog settings for external loopback, every one of them,
// make its fibre port its own far end.
TEST(Lan10gLink, VelnikAnalogLoopbackSettingsPlugThePort) {
  struct Setting {
    std::uint8_t page;
    std::uint8_t reg;
    std::uint8_t value;
  };
  std::vector<Setting> settings = {{4, 121, 0}, {4, 130, 252}, {7, 3, 64}, {7, 7, 0}, {7, 27, 0}, {7, 39, 0},
                                   {13, 32, 16}, {13, 35, 24},  {13, 38, 24}, {13, 41, 24}};
  for (std::uint8_t reg = 11; reg <= 59; reg += 4) {
    if (reg != 27 && reg != 39) settings.push_back({7, reg, 32});
  }
  for (std::uint8_t reg = 2; reg <= 29; reg += 3) settings.push_back({13, reg, 8});
  LinkBench bench(Lan10gMedia::kFiber, Phy45Partner{.link = false});
  for (const Setting& setting : settings) bench.nic.SetAnalog(setting.reg, setting.value, setting.page);
  EXPECT_EQ(bench.nic.wire.end(), sim::WireEnd::kPlug);
  EXPECT_TRUE(bench.nic.MacLink().up);
  bench.nic.SetAnalog(41, 152, 13);  // one default back
  EXPECT_EQ(bench.nic.wire.end(), sim::WireEnd::kNone);
  EXPECT_FALSE(bench.nic.MacLink().up);
}

}  // namespace
