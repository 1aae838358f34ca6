// The first generation's own registers in the 10-gigabit model: per-class
// thresholds 8 bytes apart, the VLAN pool index table, relaxed ordering on
// out of reset, a device reset's bit that stays set for some reads, and the
// `nl` PHY's link registers following the far end.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "sim/devices/blocks/phy/phy45.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"

namespace {

using sim::Lan10g;
using sim::Lan10gPersonality;

TEST(Lan10gModel, DorranRegistersWhereItsSoftwareLooks) {
  sim::Clock clock;
  Lan10g nic(clock, Lan10gPersonality::kDorran);
  const auto read = [&](std::uint32_t offset) { return static_cast<std::uint32_t>(nic.registers.Read(offset, 4)); };
  // VLAN 4095's pool index: bank 3, word 127, the field at bit 28; every
  // bank's words are their own.
  const std::uint32_t last = sim::lan10g::kVlanPoolIndex + 3 * 512 + 4 * 127;
  nic.registers.Write(last, 0x50000000, 4);
  nic.registers.Write(sim::lan10g::kVlanPoolIndex, 0x0000000F, 4);
  EXPECT_EQ(read(last), 0x50000000u);
  EXPECT_EQ(read(sim::lan10g::kVlanPoolIndex), 0xFu);
  EXPECT_EQ(read(sim::lan10g::kVlanPoolIndex + 512), 0u);
  // The pool field of receive address 15's high dword, the thresholds of
  // class 7, the refresh and the trimmed registers are plain.
  for (const std::uint32_t offset : {sim::lan10g::ReceiveAddress(15) + 4, sim::lan10g::kDorranFlowControlLow + 8 * 7,
                                     sim::lan10g::kDorranFlowControlHigh + 8 * 7, sim::lan10g::kFlowControlRefresh,
                                     sim::lan10g::kResetOptions, sim::lan10g::kCompletionControl}) {
    SCOPED_TRACE(offset);
    nic.registers.Write(offset, 0x803C1400, 4);
    EXPECT_EQ(read(offset), 0x803C1400u);
  }
  EXPECT_FALSE(nic.registers.Holds(sim::lan10g::kFlowControlLow + 4)) << "8 bytes apart";
  // Relaxed ordering is on out of reset for queues 0-15 both ways.
  EXPECT_EQ(read(sim::lan10g::kDorranTransmitOrdering + 4 * 15), sim::lan10g::kTransmitRelaxed);
  EXPECT_EQ(read(sim::lan10g::ReceiveOrdering(15)), sim::lan10g::kReceiveRelaxed);
  nic.registers.Write(sim::lan10g::kDorranTransmitOrdering, 0, 4);
  nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
  EXPECT_EQ(read(sim::lan10g::kDorranTransmitOrdering), sim::lan10g::kTransmitRelaxed);
  EXPECT_EQ(read(last), 0u);

  Lan10g later(clock, Lan10gPersonality::kVelnik);
  EXPECT_EQ(later.registers.Read(sim::lan10g::ReceiveOrdering(0), 4), 0u);
  EXPECT_EQ(later.registers.Read(sim::lan10g::kDorranTransmitOrdering, 4), 0u) << "transmit queue 72's ring base there";
}

// Device control bit 26 still reads set the given number of reads after a
// device reset, or for ever.
TEST(Lan10gModel, DeviceResetBitStaysSetForItsReads) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> reads;
    std::uint32_t seen;  // reads that find it set, of at most 12
  };
  const Case cases[] = {{"at once", 0, 0}, {"ten reads", 10, 10}, {"never", std::nullopt, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Lan10g nic(clock, Lan10gPersonality::kDorran);
    nic.reset_reads = c.reads;
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
    EXPECT_EQ(nic.device_resets, 1u);
    std::uint32_t seen = 0;
    while (seen < 12 && (nic.registers.Read(sim::lan10g::kControl, 4) & sim::lan10g::kDeviceReset) != 0) ++seen;
    EXPECT_EQ(seen, c.seen);
  }
}

// The `nl` PHY's link: 1.0xC79F bit 0 (latched low) and 1.0xC00C bit 0 (a
// fault) follow the far end the model is given, a cable pulled and put back.
TEST(Lan10gModel, NlPhyLinkRegistersFollowTheFarEnd) {
  sim::Clock clock;
  Lan10g nic(clock, Lan10gPersonality::kDorran);
  nic.UsePhy(sim::lan10g_phy::kNl, sim::lan10g_phy::kNl.id, 0, nic.partner).PoweredLongAgo();
  const auto read = [&](std::uint16_t reg) {
    nic.registers.Write(sim::lan10g::kMdioCommand, sim::lan10g::kMdioBusy | 1u << 16 | reg, 4);  // address
    nic.registers.Write(sim::lan10g::kMdioCommand, sim::lan10g::kMdioBusy | 3u << 26 | 1u << 16, 4);
    return static_cast<std::uint32_t>(nic.registers.Read(sim::lan10g::kMdioData, 4) >> 16 & 1);
  };
  (void)read(0xC79F);  // what power-on latched
  EXPECT_EQ(read(0xC79F), 1u);
  EXPECT_EQ(read(0xC00C), 0u);
  nic.partner.link = false;
  EXPECT_EQ(read(0xC79F), 0u);
  EXPECT_EQ(read(0xC00C), 1u);
  nic.partner.link = true;
  EXPECT_EQ(read(0xC79F), 0u) << "latched low";
  EXPECT_EQ(read(0xC79F), 1u);
  EXPECT_EQ(read(0xC00C), 0u);
}

}  // namespace
