// The lan10o board's MDIO register: whole frames of both clauses decoded
// onto the bus, a read's answer in the data bits, the clause-45 completion
// bit (cleared by a 1, or never set), frames that reach nothing, and the
// port's link and PHY loopback following its PHY.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/devices/lan10o/lan10o.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"

namespace {

using namespace sim::lan10o;

struct MdioRig {
  MdioRig() {
    const std::string description =
        "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan10o\"\ndevice_id = 0x1E10\n"
        "phy = { kind = \"firmware10g\", address = 4, id = 0x12345678 }\n"
        "[[adapter]]\nbus = 4\ndevice = 0\nfunction = 0\nmodel = \"lan10o\"\ndevice_id = 0x1E11\n"
        "phy = { kind = \"gigabit\", address = 1, id = 0x01410DD1 }\n";
    EXPECT_EQ(machine.LoadDescription(description, (machine.files.cwd / "m.toml").string()), "");
    nic = machine.adapter<sim::Lan10o>(sim::Pci::Key(3, 0, 0));
    gigabit = machine.adapter<sim::Lan10o>(sim::Pci::Key(4, 0, 0));
  }
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  sim::Lan10o* nic = nullptr;
  sim::Lan10o* gigabit = nullptr;
};

TEST(Lan10oMdio, FramesOfBothClauses) {
  MdioRig rig;
  sim::Lan10o& nic = *rig.nic;
  // Clause 45 at address 4: address 1.2, read it; each frame completes.
  nic.WriteIndirect(kMdio, 4u << 23 | 1u << 18 | 0x20000 | 2);
  EXPECT_EQ(nic.ReadIndirect(kMdioStatus) & 1, 1u);
  nic.WriteIndirect(kMdioStatus, 1);
  EXPECT_EQ(nic.ReadIndirect(kMdioStatus) & 1, 0u);
  nic.WriteIndirect(kMdio, 4u << 23 | 1u << 18 | 0x30000000 | 0x20000);
  EXPECT_EQ(nic.ReadIndirect(kMdio), 4u << 23 | 1u << 18 | 0x30000000 | 0x20000 | 0x1234);
  EXPECT_EQ(nic.ReadIndirect(kMdioStatus) & 1, 1u);
  // A write frame lands.
  nic.WriteIndirect(kMdio, 4u << 23 | 3u << 18 | 0x20000 | 0x26);
  nic.WriteIndirect(kMdio, 4u << 23 | 3u << 18 | 0x10000000 | 0x20000 | 0x0E03);
  EXPECT_EQ(nic.board().mdio().firmware(0)->Peek(3, 0x26), 0x0E03);
  // Nothing at address 5: all ones, still complete.
  nic.WriteIndirect(kMdioStatus, 1);
  nic.WriteIndirect(kMdio, 5u << 23 | 1u << 18 | 0x30000000 | 0x20000);
  EXPECT_EQ(nic.ReadIndirect(kMdio) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(nic.ReadIndirect(kMdioStatus) & 1, 1u);
  // A bus that never completes.
  nic.WriteIndirect(kMdioStatus, 1);
  nic.board().mdio().never_completes = true;
  nic.WriteIndirect(kMdio, 4u << 23 | 1u << 18 | 0x20000 | 2);
  EXPECT_EQ(nic.ReadIndirect(kMdioStatus) & 1, 0u);
  EXPECT_EQ(nic.board().mdio().frames.size(), 6u);

  // Clause 22 on the gigabit board: a read answers in the data bits, a write
  // lands, no completion is set.
  sim::Lan10o& gigabit = *rig.gigabit;
  gigabit.WriteIndirect(kMdio, 0x60000000u | 1u << 23 | 2u << 18 | 0x20000);
  EXPECT_EQ(gigabit.ReadIndirect(kMdio) & 0xFFFF, 0x0141u);
  gigabit.WriteIndirect(kMdio, 0x50000000u | 1u << 23 | 23u << 18 | 0x20000 | 0xB000);
  EXPECT_EQ(gigabit.board().mdio().gigabit(0)->Peek(0, 23), 0xB000);
  EXPECT_EQ(gigabit.ReadIndirect(kMdioStatus) & 1, 0u);

  // A wrong turnaround, clause-22 operation or start reaches nothing.
  for (const std::uint32_t bad : {0x60000000u | 1u << 23 | 23u << 18 | 0x10000, 0x40000000u | 1u << 23 | 0x20000,
                                  0xC0000000u | 1u << 23 | 0x20000}) {
    gigabit.WriteIndirect(kMdio, bad);
  }
  EXPECT_EQ(gigabit.board().mdio().bad_frames, 3u);
  EXPECT_EQ(gigabit.board().mdio().frames.size(), 2u);
}

// A port with a PHY links as its PHY does; the PHY's loopback is the wire's.
TEST(Lan10oMdio, PortFollowsItsPhy) {
  MdioRig rig;
  sim::Lan10oBoard& board = rig.nic->board();
  EXPECT_FALSE(board.LinkUp(0));  // the firmware is not running
  EXPECT_EQ(rig.nic->ReadIndirect(kPortStatus), 0u);
  sim::FirmwarePhy45& phy = *board.mdio().firmware(0);
  phy.Poke(4, 0xC000, 0x4000);
  EXPECT_TRUE(board.LinkUp(0));
  EXPECT_EQ(rig.nic->wire().loopback(), sim::WireLoopback::kPhy);
  phy.Poke(4, 0xC000, 0);
  EXPECT_EQ(rig.nic->wire().loopback(), sim::WireLoopback::kNone);
  EXPECT_TRUE(rig.gigabit->board().LinkUp(0));  // a plugged port's gigabit PHY has linked long ago
  board.mdio().SetPlugged(0, false);
  phy.Poke(4, 0xC000, 0x4000);
  EXPECT_TRUE(board.LinkUp(0));
}

}  // namespace
