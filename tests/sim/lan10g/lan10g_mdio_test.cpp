// The 10-gigabit model's MDIO command and data registers driven as
// software drives them: each clause-45 cycle onto the bus, the busy bit's
// time (or for ever), and the `phy` key that fits a PHY.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"
#include "sim/machine.h"
#include "support/lan10g_entry.h"

namespace {

using sim::Lan10g;
using sim::Lan10gPersonality;
using sim::Mdio45Op;
using sim::MdioFrame;

constexpr std::uint32_t kPort = 3;

std::uint32_t Command(std::uint32_t op, std::uint32_t device, std::uint32_t reg, std::uint32_t port = kPort) {
  return sim::lan10g::kMdioBusy | op << 26 | port << 21 | device << 16 | reg;
}

struct Nic {
  sim::Clock clock;
  Lan10g nic{clock, Lan10gPersonality::kTessal};
  sim::Phy45& phy = nic.UsePhy(sim::lan10g_phy::kIntegrated, sim::lan10g_phy::kIntegratedId, kPort);
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic.registers.Write(offset, value, 4); }
};

TEST(Lan10gMdio, CommandRegisterCarriesEachCycleOntoTheBus) {
  Nic n;
  n.phy.Poke(30, 0xC420, 0x1111);
  n.phy.Poke(30, 0xC421, 0x2222);
  const struct Case {
    const char* name;
    std::uint32_t command;
    std::uint32_t data;       // MSRWD written first
    std::uint32_t read_data;  // MSRWD after, bits 16-31
    MdioFrame frame;
  } kCases[] = {
      {"address", Command(0, 30, 0xC420), 0, 0,
       {.write = true, .address = kPort, .data = 0xC420, .answered = true, .clause45 = true, .op = Mdio45Op::kAddress,
        .device = 30}},
      {"read with increment", Command(2, 30, 0), 0, 0x1111,
       {.address = kPort, .data = 0x1111, .answered = true, .clause45 = true, .op = Mdio45Op::kReadIncrement,
        .device = 30}},
      {"read", Command(3, 30, 0), 0, 0x2222,
       {.address = kPort, .data = 0x2222, .answered = true, .clause45 = true, .op = Mdio45Op::kRead, .device = 30}},
      {"write", Command(1, 30, 0), 0xFFFF3333, 0x2222,
       {.write = true, .address = kPort, .data = 0x3333, .answered = true, .clause45 = true, .op = Mdio45Op::kWrite,
        .device = 30}},
      {"read back", Command(3, 30, 0), 0, 0x3333,
       {.address = kPort, .data = 0x3333, .answered = true, .clause45 = true, .op = Mdio45Op::kRead, .device = 30}},
      {"identifier", Command(0, 1, 2), 0, 0x3333,
       {.write = true, .address = kPort, .data = 2, .answered = true, .clause45 = true, .op = Mdio45Op::kAddress,
        .device = 1}},
      {"identifier read", Command(3, 1, 0), 0, 0x7A1C,
       {.address = kPort, .data = 0x7A1C, .answered = true, .clause45 = true, .op = Mdio45Op::kRead, .device = 1}},
      {"an empty port", Command(3, 1, 0, 4), 0, 0xFFFF,
       {.address = 4, .data = 0xFFFF, .clause45 = true, .op = Mdio45Op::kRead, .device = 1}},
      {"an MMD it lacks", Command(3, 2, 0), 0, 0xFFFF,
       {.address = kPort, .data = 0xFFFF, .clause45 = true, .op = Mdio45Op::kRead, .device = 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    n.nic.mdio_frames.clear();
    n.Write(sim::lan10g::kMdioData, c.data);
    n.Write(sim::lan10g::kMdioCommand, c.command);
    EXPECT_EQ(n.Read(sim::lan10g::kMdioCommand), c.command & ~sim::lan10g::kMdioBusy);
    EXPECT_EQ(n.Read(sim::lan10g::kMdioData) >> 16, c.read_data) << "software cannot write the read half";
    ASSERT_EQ(n.nic.mdio_frames.size(), 1u);
    EXPECT_EQ(n.nic.mdio_frames[0], c.frame);
  }
  EXPECT_EQ(n.phy.Peek(30, 0xC421), 0x3333);
  // A command without bit 30 starts nothing.
  n.nic.mdio_frames.clear();
  n.Write(sim::lan10g::kMdioCommand, Command(3, 1, 0) & ~sim::lan10g::kMdioBusy);
  EXPECT_TRUE(n.nic.mdio_frames.empty());
}

// The integrated PHY's firmware-load controls hold what software writes
// over the MDIO registers, and a PHY reset puts their defaults back.
TEST(Lan10gMdio, IntegratedPhyFirmwareLoadControlsAreWordsWithDefaults) {
  Nic n;
  n.phy.reset_ns = 0;
  const auto cycle = [&](std::uint32_t op, std::uint32_t reg, std::uint32_t data = 0) {
    n.Write(sim::lan10g::kMdioCommand, Command(0, 1, reg));
    n.Write(sim::lan10g::kMdioData, data);
    n.Write(sim::lan10g::kMdioCommand, Command(op, 1, 0));
    return n.Read(sim::lan10g::kMdioData) >> 16;
  };
  EXPECT_EQ(cycle(3, 0xC474), 0x00F1u);
  EXPECT_EQ(cycle(3, 0xC442), 0x0000u);
  (void)cycle(1, 0xC474, 0x0001);
  (void)cycle(1, 0xC442, 0x0001);
  EXPECT_EQ(cycle(3, 0xC474), 0x0001u);
  EXPECT_EQ(cycle(3, 0xC442), 0x0001u);
  (void)cycle(1, 0, 0x8000);  // PMA reset
  n.clock.AdvanceTo(n.clock.Now() + sim::kMillisecond);
  EXPECT_EQ(n.phy.Peek(1, 0xC474), 0x00F1);
  EXPECT_EQ(n.phy.Peek(1, 0xC442), 0x0000);
}

TEST(Lan10gMdio, BusyForItsTimeOrForEver) {
  const struct Case {
    const char* name;
    std::uint64_t busy_us;
    bool stuck;
  } kCases[] = {{"at once", 0, false}, {"30 us", 30, false}, {"stuck", 0, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Nic n;
    n.nic.mdio_busy_us = c.busy_us;
    n.nic.mdio_stuck = c.stuck;
    n.Write(sim::lan10g::kMdioCommand, Command(0, 1, 2));
    if (c.busy_us > 0) {
      n.clock.AdvanceTo(n.clock.Now() + (c.busy_us - 1) * sim::kMicrosecond);
      EXPECT_NE(n.Read(sim::lan10g::kMdioCommand) & sim::lan10g::kMdioBusy, 0u);
      n.Write(sim::lan10g::kMdioCommand, Command(0, 1, 3));  // dropped while the first runs
      EXPECT_EQ(n.Read(sim::lan10g::kMdioCommand), Command(0, 1, 2));
      n.clock.AdvanceTo(n.clock.Now() + sim::kMicrosecond);
    }
    n.clock.AdvanceTo(n.clock.Now() + sim::kSecond);
    EXPECT_EQ(n.Read(sim::lan10g::kMdioCommand) & sim::lan10g::kMdioBusy, c.stuck ? sim::lan10g::kMdioBusy : 0u);
    EXPECT_EQ(n.nic.mdio_frames.size(), c.stuck ? 0u : 1u);
    if (!c.stuck) EXPECT_EQ(n.phy.Address(1), 2);
  }

  // A device reset drops a cycle still running.
  Nic n;
  n.nic.mdio_busy_us = 30;
  n.Write(sim::lan10g::kMdioCommand, Command(0, 1, 2));
  n.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset);
  n.clock.AdvanceTo(n.clock.Now() + sim::kMillisecond);
  EXPECT_EQ(n.Read(sim::lan10g::kMdioCommand), 0u);
  EXPECT_TRUE(n.nic.mdio_frames.empty());
  n.Write(sim::lan10g::kMdioCommand, Command(0, 1, 3));
  n.clock.AdvanceTo(n.clock.Now() + sim::kMillisecond);
  EXPECT_EQ(n.phy.Address(1), 3) << "the next cycle runs";
}

TEST(Lan10gKind, PhyKeyFitsAClause45PhyLinkedToThePartnerOfTheLink) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                lan10g_sim_test::Adapter(3, 0x5100, "phy = {kind = \"nl\"}\n") +
                    lan10g_sim_test::Adapter(4, 0x5208,
                                             "phy = {kind = \"tnx\", id = 0x00A19411, addr = 5}\nlink = \"1g\"\n") +
                    lan10g_sim_test::Adapter(5, 0x5400, "phy = {kind = \"integrated\"}\nlink = \"down\"\n") +
                    lan10g_sim_test::Adapter(6, 0x5600, ""),
                "m.toml"),
            "");
  const struct Case {
    const char* name;
    std::uint32_t bus;
    const sim::Phy45Kind* kind;
    std::uint32_t id;
    std::uint8_t address;
    sim::Phy45Link link;
  } kCases[] = {
      {"nl", 3, &sim::lan10g_phy::kNl, 0x03429050, 0, {.up = true, .speed = 10000}},
      {"tnx at 1 Gb/s", 4, &sim::lan10g_phy::kTnx, 0x00A19411, 5, {.up = true, .speed = 1000}},
      {"integrated, down", 5, &sim::lan10g_phy::kIntegrated, sim::lan10g_phy::kIntegratedId, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* nic = machine.adapter<Lan10g>(sim::Pci::Key(c.bus, 0, 0));
    ASSERT_NE(nic, nullptr);
    ASSERT_NE(nic->phy(), nullptr);
    EXPECT_EQ(&nic->phy()->kind(), c.kind);
    EXPECT_EQ(nic->phy()->id(), c.id);
    EXPECT_TRUE(nic->mdio.Answers(c.address));
    EXPECT_EQ(nic->phy()->Link(), c.link) << "negotiated before the machine started";
  }
  auto* none = machine.adapter<Lan10g>(sim::Pci::Key(6, 0, 0));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->phy(), nullptr);
  none->registers.Write(sim::lan10g::kMdioCommand, Command(3, 1, 0, 0), 4);
  EXPECT_EQ(none->registers.Read(sim::lan10g::kMdioData, 4) >> 16, 0xFFFFu) << "nothing answers";

  for (const auto& [keys, error] : std::vector<std::pair<std::string, std::string>>{
           {"phy = {id = 1}\n", "'adapter[0].phy': needs a kind"},
           {"phy = {kind = \"m88\"}\n", "adapter[0].phy.kind"},
           {"phy = {kind = \"nl\", addr = 32}\n", "adapter[0].phy.addr"},
           {"phy = {kind = \"nl\", reset = 1}\n", "'adapter[0].phy.reset': unknown key"},
       }) {
    SCOPED_TRACE(keys);
    sim::Machine bad;
    const std::string text = bad.LoadDescription(lan10g_sim_test::Adapter(3, 0x5100, keys), "m.toml");
    EXPECT_NE(text.find(error), std::string::npos) << text;
  }
}

}  // namespace
