// The generic clause-45 PHY behind its registers: resets that end after
// their time (or never), negotiation against a partner up to 10 Gb/s at
// the best speed both ends advertise, the loopback bits, and what each of
// the 10-gigabit family's kinds adds (identifiers and abilities, the
// alarms, temperature and counters, the link fields, the I2C window).
#include "sim/devices/blocks/phy/phy45.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"

namespace {

using sim::Phy45;
using sim::Phy45Kind;
using sim::Phy45Link;
using sim::Phy45Partner;
namespace lan10g_phy = sim::lan10g_phy;

constexpr std::uint8_t kPhyPort = 3;
constexpr std::uint8_t kPma = 1;
constexpr std::uint8_t kPcs = 3;
constexpr std::uint8_t kPhyXs = 4;
constexpr std::uint8_t kAn = 7;
constexpr std::uint8_t kVendorDevice = 30;

// A PHY at port 3, reached by frames as software reaches it.
struct Phy45Bench {
  sim::Clock clock;
  Phy45 phy;
  sim::MdioBus bus;
  explicit Phy45Bench(const Phy45Kind& kind, std::optional<Phy45Partner> partner = Phy45Partner{})
      : phy(clock, kind, kind.id, partner) {
    bus.Attach(kPhyPort, phy);
  }
  std::uint16_t Read(std::uint8_t device, std::uint16_t reg) {
    EXPECT_TRUE(bus.Address45(kPhyPort, device, reg));
    return bus.Read45(kPhyPort, device).value_or(0xDEAD);
  }
  void Write(std::uint8_t device, std::uint16_t reg, std::uint16_t value) {
    EXPECT_TRUE(bus.Address45(kPhyPort, device, reg));
    EXPECT_TRUE(bus.Write45(kPhyPort, device, value));
  }
  void Wait(std::uint64_t ns) { clock.AdvanceTo(clock.Now() + ns); }
};

TEST(SimPhy45, EachKindShowsItsIdentifierPackageAndAbilities) {
  const struct Case {
    const Phy45Kind* kind;
    std::uint32_t id;
    std::uint16_t packages, speeds, extended;
  } kCases[] = {
      {&lan10g_phy::kTnx, 0x00A19410, 0x009A, 0x0031, 0x00A4},
      {&lan10g_phy::kIntegrated, lan10g_phy::kIntegratedId, 0x009A, 0x0031, 0x00A4},
      {&lan10g_phy::kNl, 0x03429050, 0x001A, 0x0001, 0x0000},
      {&lan10g_phy::kOptical, 0x0043A400, 0x001A, 0x0001, 0x0000},
      {&lan10g_phy::kUnknown, 0x7A1C0A00, 0x009A, 0x0031, 0x0024},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind->name);
    Phy45Bench b(*c.kind);
    EXPECT_EQ(lan10g_phy::Find(c.kind->name), c.kind);
    EXPECT_EQ(b.Read(kPma, 2), c.id >> 16);
    EXPECT_EQ(b.Read(kPma, 3), c.id & 0xFFFF);
    EXPECT_EQ(b.Read(kPhyXs, 5), c.packages);
    EXPECT_EQ(b.Read(kPma, 4), c.speeds);
    EXPECT_EQ(b.Read(kPma, 0xB), c.extended);
    b.Write(kPma, 0xB, 0xFFFF);  // abilities are the part's, not software's
    EXPECT_EQ(b.Read(kPma, 0xB), c.extended);
  }
  EXPECT_EQ(lan10g_phy::Find("m88"), nullptr);
}

TEST(SimPhy45, ResetBitReadsSetUntilTheResetEndsOrForEver) {
  for (const std::uint8_t device : {kPma, kPhyXs}) {
    for (const bool stuck : {false, true}) {
      SCOPED_TRACE(testing::Message() << "device " << int{device} << (stuck ? ", stuck" : ""));
      Phy45Bench b(lan10g_phy::kUnknown);
      b.phy.reset_stuck = stuck;
      b.Write(kAn, 0x20, 0x0000);
      b.Write(device, 0, 0x8000);
      EXPECT_EQ(b.Read(device, 0) & 0x8000, 0x8000);
      EXPECT_EQ(b.Read(kPcs, 0) & 0x8000, 0x8000) << "the whole PHY resets";
      b.Wait(b.phy.reset_ns - 1);
      EXPECT_EQ(b.Read(device, 0) & 0x8000, 0x8000);
      b.Wait(1);
      EXPECT_EQ(b.Read(device, 0) & 0x8000, stuck ? 0x8000 : 0);
      EXPECT_EQ(b.phy.InReset(), stuck);
      EXPECT_EQ(b.Read(kAn, 0x20), 0x1000) << "registers back to the part's values";
    }
  }
}

TEST(SimPhy45, NegotiatesTheBestSpeedBothEndsAdvertise) {
  const struct Case {
    const char* name;
    const Phy45Kind* kind;
    std::optional<Phy45Partner> partner;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> an_writes;  // device 7 register, value
    Phy45Link link;
  } kCases[] = {
      {"10 Gb/s", &lan10g_phy::kIntegrated, Phy45Partner{}, {}, {.up = true, .speed = 10000}},
      {"1 Gb/s only advertised", &lan10g_phy::kIntegrated, Phy45Partner{}, {{0x20, 0x0000}}, {.up = true, .speed = 1000}},
      {"partner at 1 Gb/s", &lan10g_phy::kUnknown, Phy45Partner{.speed = 1000}, {}, {.up = true, .speed = 1000}},
      {"100 Mb/s only", &lan10g_phy::kIntegrated, Phy45Partner{}, {{0x20, 0}, {0xC400, 0}}, {.up = true, .speed = 100}},
      {"partner offers 10 Gb/s and 100 Mb/s, not 1 Gb/s", &lan10g_phy::kIntegrated,
       Phy45Partner{.speeds = Phy45Partner::k10G | Phy45Partner::k100M}, {{0x20, 0}}, {.up = true, .speed = 100}},
      {"tnx advertises 1 Gb/s in 0x17", &lan10g_phy::kTnx, Phy45Partner{}, {{0x20, 0}, {0xC400, 0}},
       {.up = true, .speed = 1000}},
      {"tnx without 0x17", &lan10g_phy::kTnx, Phy45Partner{.speed = 1000}, {{0x17, 0}, {0x10, 0}}, {}},
      {"nothing in common", &lan10g_phy::kIntegrated, Phy45Partner{.speed = 1000}, {{0xC400, 0}, {0x10, 0}}, {}},
      {"negotiation off", &lan10g_phy::kIntegrated, Phy45Partner{}, {{0, 0}}, {}},
      {"cable pulled", &lan10g_phy::kIntegrated, Phy45Partner{.link = false}, {}, {}},
      {"no partner", &lan10g_phy::kIntegrated, std::nullopt, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Phy45Bench b(*c.kind, c.partner);
    for (const auto& [reg, value] : c.an_writes) b.Write(kAn, reg, value);
    b.Write(kAn, 0, static_cast<std::uint16_t>(b.phy.Peek(kAn, 0) | 0x0200));  // restart
    EXPECT_EQ(b.Read(kAn, 0) & 0x0200, 0) << "restart clears itself";
    b.Wait(b.phy.autoneg_ns - 1);
    EXPECT_EQ(b.Read(kAn, 1) & 0x0024, 0) << "not complete before its time";
    b.Wait(1);
    EXPECT_EQ(b.phy.Link(), c.link);
    EXPECT_EQ(b.Read(kAn, 1) & 0x0024, c.link.up ? 0x0024 : 0);
    EXPECT_EQ(b.Read(kPma, 1) & 0x0004, c.link.up ? 0x0004 : 0);
    EXPECT_EQ(b.Read(kAn, 0x21) & 0x0800, c.link.up && c.partner->speed == 10000 ? 0x0800 : 0);
    EXPECT_EQ(b.Read(kAn, 0x13) & 0x0100, c.link.up ? 0x0100 : 0);
    if (c.kind == &lan10g_phy::kTnx) {
      EXPECT_EQ(b.Read(kVendorDevice, 1) & 0x0018, !c.link.up ? 0 : c.link.speed == 1000 ? 0x0018 : 0x0008);
    }
  }
}

TEST(SimPhy45, APartnerPlugsInAndTheLoopbackBitsLinkWithoutOne) {
  Phy45Bench b(lan10g_phy::kIntegrated, std::nullopt);
  b.phy.PoweredLongAgo();
  EXPECT_FALSE(b.phy.Link().up);
  b.phy.SetPartner(Phy45Partner{});
  EXPECT_FALSE(b.phy.Link().up) << "it negotiates first";
  b.Wait(b.phy.autoneg_ns);
  EXPECT_EQ(b.phy.Link(), (Phy45Link{.up = true, .speed = 10000}));

  const struct Case {
    std::uint8_t device;
    std::uint16_t bit;
  } kLoops[] = {{kPma, 0x0001}, {kPcs, 0x4000}, {kPhyXs, 0x4000}};
  for (const Case& c : kLoops) {
    SCOPED_TRACE(int{c.device});
    Phy45Bench l(lan10g_phy::kNl, std::nullopt);
    l.Write(c.device, 0, c.bit);
    EXPECT_TRUE(l.phy.InLoopback());
    EXPECT_EQ(l.phy.Link(), (Phy45Link{.up = true, .speed = 10000}));
    l.Write(c.device, 0, 0);
    EXPECT_FALSE(l.phy.Link().up);
  }
}

// The integrated PHY's line loopback (1.0xE400 bit 15) links it with
// itself, and its state (7.0xC810 bits 9-13) shows 4 looped back, 2
// negotiating, `line_loopback_ns` after each change.
TEST(SimPhy45, LineLoopbackLinksWithoutAPartnerAndItsStateFollows) {
  Phy45Bench b(lan10g_phy::kIntegrated, std::nullopt);
  auto state = [&b] { return b.Read(kAn, 0xC810) >> 9 & 0x1F; };
  EXPECT_EQ(state(), 2);
  b.phy.line_loopback_ns = 5 * sim::kMillisecond;
  b.Write(kPma, 0xE400, 0x8000);
  EXPECT_FALSE(b.phy.InLineLoopback()) << "not yet";
  EXPECT_EQ(state(), 2);
  b.Wait(5 * sim::kMillisecond);
  EXPECT_TRUE(b.phy.InLineLoopback());
  EXPECT_EQ(state(), 4);
  EXPECT_EQ(b.phy.Link(), (Phy45Link{.up = true, .speed = 10000}));
  b.Write(kPma, 0xE400, 0);
  EXPECT_EQ(state(), 4) << "the state it left, for a while";
  b.Wait(5 * sim::kMillisecond);
  EXPECT_EQ(state(), 2);
  EXPECT_FALSE(b.phy.Link().up);
  Phy45Bench tnx(lan10g_phy::kTnx);
  tnx.Write(kPma, 0xE400, 0x8000);
  EXPECT_FALSE(tnx.phy.InLineLoopback()) << "a kind without the row";
}

TEST(SimPhy45, TnxAndTheIntegratedPhyShowAlarmsTemperatureAndCounters) {
  Phy45Bench tnx(lan10g_phy::kTnx);
  EXPECT_EQ(tnx.Read(kPma, 0x9005) & 0x0008, 0);
  tnx.phy.over_temperature = true;
  EXPECT_EQ(tnx.Read(kPma, 0x9005) & 0x0008, 0x0008);
  EXPECT_EQ(tnx.Read(kVendorDevice, 0xB), 0x0317);

  Phy45Bench cu(lan10g_phy::kIntegrated);
  cu.phy.temperature = 0x3C;
  EXPECT_EQ(cu.Read(kVendorDevice, 0xC820) >> 8, 0x3C);
  EXPECT_EQ(cu.Read(kVendorDevice, 0xC421) >> 8, 90);
  EXPECT_EQ(cu.Read(kVendorDevice, 0xC423) >> 8, 110);
  EXPECT_EQ(cu.Read(kVendorDevice, 0x20), 0x0102);
  for (const std::uint16_t reg : {0xE810, 0xE811, 0xE820, 0xE821}) {
    SCOPED_TRACE(reg);
    cu.phy.Poke(kPcs, reg, 0x1234);
    EXPECT_EQ(cu.phy.Peek(kPcs, reg), 0x1234) << "a peek leaves it";
    EXPECT_EQ(cu.Read(kPcs, reg), 0x1234);
    EXPECT_EQ(cu.Read(kPcs, reg), 0) << "cleared by the read";
  }
  cu.phy.Poke(kPcs, 0xE822, 0x1234);
  EXPECT_EQ(cu.Read(kPcs, 0xE822), 0x1234);
  EXPECT_EQ(cu.Read(kPcs, 0xE822), 0x1234) << "past the counters";
}

TEST(SimPhy45, NlLinkLatchesLowAndItsFaultFollowsTheLink) {
  Phy45Bench b(lan10g_phy::kNl);
  b.phy.PoweredLongAgo();
  EXPECT_EQ(b.Read(kPma, 0xC79F) & 1, 0) << "down since power-on, read once";
  EXPECT_EQ(b.Read(kPma, 0xC79F) & 1, 1);
  EXPECT_EQ(b.Read(kPma, 0xC00C) & 1, 0);
  // The fibre drops and comes back between two reads: the latch keeps it.
  b.phy.SetPartner(Phy45Partner{.link = false});
  EXPECT_EQ(b.Read(kPma, 0xC00C) & 1, 1);
  b.phy.SetPartner(Phy45Partner{});
  EXPECT_EQ(b.Read(kPma, 0xC00C) & 1, 0);
  EXPECT_EQ(b.Read(kPma, 0xC79F) & 1, 0);
  EXPECT_EQ(b.Read(kPma, 0xC79F) & 1, 1);
  EXPECT_EQ(b.phy.Peek(kPma, 0xC79F) & 1, 1);
}

TEST(SimPhy45, NlI2cWindowReadsAByteOfTheModuleOnItsBus) {
  Phy45Bench b(lan10g_phy::kNl);
  std::vector<std::uint8_t> image(256);
  image[0] = 0x03;
  image[0x5F] = 0x77;
  sim::SfpModule module(image);
  module.AttachTo(b.phy.i2c);
  const struct Case {
    const char* name;
    std::uint16_t command;
    std::uint16_t status;
    std::uint8_t byte;
  } kCases[] = {
      {"identifier at 0xA0", 0xA100, 1, 0x03},
      {"byte 0x5F at 0xA0", 0xA15F, 1, 0x77},
      {"nothing at 0xA4", 0xA500, 2, 0},
      {"no read bit", 0xA000, 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    b.Write(kPma, 0xC30B, 0);
    b.Write(kPma, 0xC30A, c.command);
    if ((c.command & 0x0100) != 0) {
      EXPECT_EQ(b.Read(kPma, 0xC30C) & 3, 3) << "in progress";
      b.Wait(b.phy.i2c_ns);
    }
    EXPECT_EQ(b.Read(kPma, 0xC30C) & 3, c.status);
    EXPECT_EQ(b.Read(kPma, 0xC30B) >> 8, c.byte);
  }
  EXPECT_EQ(module.reads, 2u);
}

}  // namespace
