// Clause-45 frames on the MDIO bus: an address frame then reads and writes
// of the register it names, the post-read-increment walk, what answers
// where no MMD is, the generic clause-45 PHY's register table, a clause-22
// PHY whose 13/14 window and clause-45 frames reach the same MMDs, and
// whole frames of both clauses from a command register or the lines.
#include "sim/devices/blocks/phy/phy45.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/mdio_pins.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy.h"

namespace {

using sim::Mdio45Op;
using sim::Phy45;
using sim::Phy45Access;

constexpr std::uint8_t kMdioPort = 4;
constexpr std::uint8_t kPmaDevice = 1;
constexpr std::uint8_t kPcsDevice = 3;
constexpr std::uint8_t kAutoneg = 7;
constexpr std::uint32_t kPhyIdentifier = 0x7A1C0411;

constexpr sim::MmdRegister kMmdRegisters[] = {
    {.device = kPmaDevice, .reg = 8, .value = 0x2040, .writable = 0x8801},  // only three bits take a write
    {.device = kPmaDevice, .reg = 7, .value = 0x000B},
    {.device = kPcsDevice, .reg = 0x20, .value = 0x1234, .writable = 0},  // read-only
    {.device = kAutoneg, .reg = 0x10, .value = 0x1001},
};
constexpr std::uint32_t kDevices = 1u << kPmaDevice | 1u << kPcsDevice | 1u << kAutoneg | 1u << 30;
constexpr sim::Phy45Kind kKind = {.name = "test", .devices = kDevices, .registers = kMmdRegisters};

struct Bus {
  sim::Clock clock;
  Phy45 phy{clock, kKind, kPhyIdentifier};
  sim::MdioBus bus;
  Bus() { bus.Attach(kMdioPort, phy); }
};

TEST(SimMdio, AnAddressFrameThenReadsAndWritesReachTheRegisterItNames) {
  Bus b;
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kPmaDevice, 7));
  EXPECT_EQ(b.bus.Read45(kMdioPort, kPmaDevice), 0x000B);
  EXPECT_EQ(b.bus.Read45(kMdioPort, kPmaDevice), 0x000B);  // a plain read stays
  EXPECT_TRUE(b.bus.Write45(kMdioPort, kPmaDevice, 0x0055));
  EXPECT_EQ(b.phy.Peek(kPmaDevice, 7), 0x0055);
  EXPECT_EQ(b.phy.Address(kPmaDevice), 7);

  // Each MMD keeps its own address register.
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kAutoneg, 0x10));
  EXPECT_EQ(b.bus.Read45(kMdioPort, kAutoneg), 0x1001);
  EXPECT_EQ(b.bus.Read45(kMdioPort, kPmaDevice), 0x0055);

  // The table's writable bits, a read-only register, the identifiers.
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kPmaDevice, 8));
  EXPECT_TRUE(b.bus.Write45(kMdioPort, kPmaDevice, 0xFFFF));
  EXPECT_EQ(b.bus.Read45(kMdioPort, kPmaDevice), 0x2040 | 0x8801);
  EXPECT_TRUE(b.bus.Write45(kMdioPort, kPmaDevice, 0x0000));
  EXPECT_EQ(b.bus.Read45(kMdioPort, kPmaDevice), 0x2040);
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kPcsDevice, 0x20));
  EXPECT_TRUE(b.bus.Write45(kMdioPort, kPcsDevice, 0xFFFF));
  EXPECT_EQ(b.bus.Read45(kMdioPort, kPcsDevice), 0x1234);
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kPcsDevice, Phy45::kIdentifierHigh));
  EXPECT_TRUE(b.bus.Write45(kMdioPort, kPcsDevice, 0));
  EXPECT_EQ(b.bus.ReadIncrement45(kMdioPort, kPcsDevice), 0x7A1C);
  EXPECT_EQ(b.bus.ReadIncrement45(kMdioPort, kPcsDevice), 0x0411);
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kAutoneg, Phy45::kDevicesLow));
  EXPECT_EQ(b.bus.ReadIncrement45(kMdioPort, kAutoneg), 0x008A);  // 1, 3 and 7
  EXPECT_EQ(b.bus.ReadIncrement45(kMdioPort, kAutoneg), 0x4000);  // 30

  EXPECT_EQ(b.phy.log()[0], (Phy45Access{.op = Mdio45Op::kAddress,
                                         .address = kMdioPort,
                                         .device = kPmaDevice,
                                         .reg = 7,
                                         .value = 7,
                                         .answered = true}));
  EXPECT_EQ(b.phy.log()[3], (Phy45Access{.op = Mdio45Op::kWrite,
                                         .address = kMdioPort,
                                         .device = kPmaDevice,
                                         .reg = 7,
                                         .value = 0x0055,
                                         .answered = true}));
}

TEST(SimMdio, PostReadIncrementWalksTheRegistersOneFrameEach) {
  Bus b;
  for (std::uint16_t r = 0; r < 4; ++r) b.phy.Poke(kAutoneg, static_cast<std::uint16_t>(0x20 + r), 0x0100 + r);
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kAutoneg, 0x20));
  for (std::uint16_t r = 0; r < 4; ++r) EXPECT_EQ(b.bus.ReadIncrement45(kMdioPort, kAutoneg), 0x0100 + r) << r;
  EXPECT_EQ(b.phy.Address(kAutoneg), 0x24);
  EXPECT_EQ(b.bus.Read45(kMdioPort, kAutoneg), 0);
  EXPECT_EQ(b.phy.Address(kAutoneg), 0x24);
  // A write does not move it; the walk wraps at the top.
  EXPECT_TRUE(b.bus.Write45(kMdioPort, kAutoneg, 0x0009));
  EXPECT_EQ(b.phy.Address(kAutoneg), 0x24);
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kAutoneg, 0xFFFF));
  EXPECT_TRUE(b.bus.ReadIncrement45(kMdioPort, kAutoneg).has_value());
  EXPECT_EQ(b.phy.Address(kAutoneg), 0);
  // The frame's five device bits: MMD 32 + 7 is 7.
  ASSERT_TRUE(b.bus.Address45(kMdioPort, 32 + kAutoneg, 0x24));
  EXPECT_EQ(b.bus.Read45(kMdioPort, kAutoneg), 0x0009);
}

TEST(SimMdio, NothingAnswersWhereNoDeviceOrMmdIs) {
  Bus b;
  // An empty port.
  EXPECT_FALSE(b.bus.Address45(5, kPmaDevice, 0));
  EXPECT_FALSE(b.bus.Write45(5, kPmaDevice, 1));
  EXPECT_FALSE(b.bus.Read45(5, kPmaDevice).has_value());
  EXPECT_FALSE(b.bus.Read45(32, kPmaDevice).has_value());
  // An MMD the package lacks: no frame lands, its address register stays.
  EXPECT_FALSE(b.bus.Address45(kMdioPort, 2, 0x10));
  EXPECT_FALSE(b.bus.Write45(kMdioPort, 2, 0x1111));
  EXPECT_FALSE(b.bus.ReadIncrement45(kMdioPort, 2).has_value());
  EXPECT_EQ(b.phy.Address(2), 0);
  EXPECT_EQ(b.phy.Peek(2, 0), 0);
  EXPECT_FALSE(b.phy.log().back().answered);
  // A clause-22 frame finds no clause-22 registers: nothing drives the line.
  EXPECT_EQ(b.bus.Read(kMdioPort, 2), 0xFFFF);

  // Held in reset it answers nothing, and comes back with its defaults.
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kPmaDevice, 7));
  ASSERT_TRUE(b.bus.Write45(kMdioPort, kPmaDevice, 0x0055));
  b.phy.SetResetLine(true);
  EXPECT_FALSE(b.bus.Read45(kMdioPort, kPmaDevice).has_value());
  EXPECT_FALSE(b.bus.Write45(kMdioPort, kPmaDevice, 0x0066));
  b.phy.SetResetLine(false);
  EXPECT_EQ(b.phy.Address(kPmaDevice), 0);
  ASSERT_TRUE(b.bus.Address45(kMdioPort, kPmaDevice, 7));
  EXPECT_EQ(b.bus.Read45(kMdioPort, kPmaDevice), 0x000B);
}

// A clause-22 PHY whose row answers clause-45 frames: the frames and the
// 13/14 window reach the same registers through the same address
// registers. Without the switch the frames find nothing and the window
// works as ever.
TEST(SimMdio, AClause22PhysWindowAndFramesShareItsMmds) {
  constexpr sim::PhyKind kBoth = {.name = "both", .clause45 = true};
  constexpr sim::PhyKind kWindowOnly = {.name = "window only"};
  for (const sim::PhyKind* kind : {&kBoth, &kWindowOnly}) {
    SCOPED_TRACE(kind->name);
    const bool frames = kind->clause45;
    sim::Clock clock;
    sim::Phy phy(clock, *kind, 0x01410C00);
    sim::MdioBus bus;
    bus.Attach(1, phy);
    ASSERT_TRUE(bus.Write(1, 13, 0x0007));  // MMD 7, address function
    ASSERT_TRUE(bus.Write(1, 14, 0x003C));
    ASSERT_TRUE(bus.Write(1, 13, 0x4007));  // data
    ASSERT_TRUE(bus.Write(1, 14, 0x1234));
    EXPECT_EQ(bus.Read45(1, 7), frames ? std::optional<std::uint16_t>(0x1234) : std::nullopt);

    EXPECT_EQ(bus.Address45(1, 3, 5), frames);
    EXPECT_EQ(bus.Write45(1, 3, 0xBEEF), frames);
    EXPECT_EQ(phy.Mmd(3, 5), frames ? 0xBEEF : 0);
    ASSERT_TRUE(bus.Write(1, 13, 0x4003));
    EXPECT_EQ(bus.Read(1, 14), frames ? 0xBEEF : 0);  // at the address the frame set
    EXPECT_EQ(bus.ReadIncrement45(1, 3).has_value(), frames);
    ASSERT_TRUE(bus.Write(1, 13, 0x0003));
    EXPECT_EQ(bus.Read(1, 14), frames ? 6 : 0);  // the frame moved the window's address on
  }
}

// A clause-22 device of plain registers.
struct Store22 final : sim::MdioDevice {
  std::map<std::uint8_t, std::uint16_t> words;
  std::uint16_t Read(std::uint8_t, std::uint8_t reg) override { return words[reg]; }
  void Write(std::uint8_t, std::uint8_t reg, std::uint16_t value) override { words[reg] = value; }
};

using sim::MdioFrame;

MdioFrame Frame22(bool write, std::uint8_t address, std::uint8_t reg, std::uint16_t data = 0xFFFF) {
  return {.write = write, .address = address, .reg = reg, .data = data};
}
MdioFrame Frame45(Mdio45Op op, std::uint8_t address, std::uint8_t device, std::uint16_t data = 0xFFFF) {
  return {.address = address, .data = data, .clause45 = true, .op = op, .device = device};
}

// A front end that has a whole frame at once (a command register) carries
// either clause; each device answers the clause it speaks.
TEST(SimMdio, WholeFramesOfEitherClauseReachTheDevicesThatSpeakThem) {
  Bus b;
  Store22 c22;
  b.bus.Attach(1, c22);
  b.phy.Poke(kPmaDevice, 0x20, 0xAAAA);
  b.phy.Poke(kPmaDevice, 0x21, 0xBBBB);
  const struct Case {
    const char* name;
    MdioFrame sent;
    std::uint16_t data;
    bool answered;
  } kCases[] = {
      {"clause-22 write", Frame22(true, 1, 4, 0x1234), 0x1234, true},
      {"clause-22 read", Frame22(false, 1, 4), 0x1234, true},
      {"clause-22 read of an empty address", Frame22(false, 9, 4), 0xFFFF, false},
      {"clause-22 read of a clause-45 PHY", Frame22(false, kMdioPort, 2), 0xFFFF, true},
      {"clause-45 address", Frame45(Mdio45Op::kAddress, kMdioPort, kPmaDevice, 0x20), 0x20, true},
      {"clause-45 read with increment", Frame45(Mdio45Op::kReadIncrement, kMdioPort, kPmaDevice), 0xAAAA, true},
      {"clause-45 read", Frame45(Mdio45Op::kRead, kMdioPort, kPmaDevice), 0xBBBB, true},
      {"clause-45 write", Frame45(Mdio45Op::kWrite, kMdioPort, kPmaDevice, 0x5555), 0x5555, true},
      {"clause-45 read back", Frame45(Mdio45Op::kRead, kMdioPort, kPmaDevice), 0x5555, true},
      {"clause-45 read of an MMD it lacks", Frame45(Mdio45Op::kRead, kMdioPort, 2), 0xFFFF, false},
      {"clause-45 frame to a clause-22 device", Frame45(Mdio45Op::kRead, 1, kPmaDevice), 0xFFFF, false},
      {"clause-45 write to an empty port", Frame45(Mdio45Op::kWrite, 9, kPmaDevice, 0x0001), 0x0001, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MdioFrame frame = c.sent;
    b.bus.Carry(frame);
    EXPECT_EQ(frame.data, c.data);
    EXPECT_EQ(frame.answered, c.answered);
    EXPECT_EQ(frame.write, c.sent.clause45 ? c.sent.op == Mdio45Op::kAddress || c.sent.op == Mdio45Op::kWrite
                                           : c.sent.write);
  }
  EXPECT_EQ(c22.words[4], 0x1234);
  EXPECT_EQ(b.phy.Peek(kPmaDevice, 0x21), 0x5555);
}

// A station that drives the lines bit by bit.
struct Station {
  sim::MdioPins& pins;
  void Out(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      const bool bit = ((bits >> i) & 1) != 0;
      pins.Drive(false, bit);
      pins.Drive(true, bit);
    }
  }
  std::uint16_t In() {
    std::uint16_t word = 0;
    for (int edge = 1; edge <= 18; ++edge) {
      pins.Drive(false, std::nullopt);
      pins.Drive(true, std::nullopt);
      if (edge >= 2 && edge <= 17) word = static_cast<std::uint16_t>(word << 1 | (pins.Data() ? 1 : 0));
    }
    return word;
  }
  // Start, opcode, address and register or MMD: 14 bits.
  static std::uint32_t Header(std::uint32_t start, std::uint32_t op, std::uint32_t address, std::uint32_t field) {
    return start << 12 | op << 10 | address << 5 | field;
  }
  void Send(std::uint32_t header, std::uint16_t data) {
    Out(0xFFFFFFFF, 32);
    Out(header << 18 | 0x2u << 16 | data, 32);
  }
  std::uint16_t Receive(std::uint32_t header) {
    Out(0xFFFFFFFF, 32);
    Out(header, 14);
    return In();
  }
};

TEST(SimMdio, BitBangedLinesCarryClause45FramesBesideClause22) {
  Bus b;
  Store22 c22;
  b.bus.Attach(1, c22);
  sim::MdioPins pins(b.bus);
  Station s{pins};
  b.phy.Poke(kAutoneg, 0x30, 0x1000);
  b.phy.Poke(kAutoneg, 0x31, 0x0800);

  s.Send(Station::Header(0, 0, kMdioPort, kAutoneg), 0x0030);                // address
  EXPECT_EQ(s.Receive(Station::Header(0, 2, kMdioPort, kAutoneg)), 0x1000);  // read, then the next
  EXPECT_EQ(s.Receive(Station::Header(0, 3, kMdioPort, kAutoneg)), 0x0800);
  s.Send(Station::Header(0, 1, kMdioPort, kAutoneg), 0x0C00);  // write at 0x31
  s.Send(Station::Header(1, 1, 1, 4), 0x4321);  // a clause-22 write between them
  EXPECT_EQ(s.Receive(Station::Header(1, 2, 1, 4)), 0x4321);
  EXPECT_EQ(s.Receive(Station::Header(0, 3, kMdioPort, kAutoneg)), 0x0C00);
  EXPECT_EQ(s.Receive(Station::Header(0, 3, 9, kAutoneg)), 0xFFFF) << "an empty port: nothing drives the line";
  EXPECT_TRUE(pins.Data()) << "let go after the frame";

  const std::vector<MdioFrame> expected = {
      {.write = true,
       .address = kMdioPort,
       .data = 0x0030,
       .answered = true,
       .clause45 = true,
       .op = Mdio45Op::kAddress,
       .device = kAutoneg},
      {.address = kMdioPort,
       .data = 0x1000,
       .answered = true,
       .clause45 = true,
       .op = Mdio45Op::kReadIncrement,
       .device = kAutoneg},
      {.address = kMdioPort,
       .data = 0x0800,
       .answered = true,
       .clause45 = true,
       .op = Mdio45Op::kRead,
       .device = kAutoneg},
      {.write = true,
       .address = kMdioPort,
       .data = 0x0C00,
       .answered = true,
       .clause45 = true,
       .op = Mdio45Op::kWrite,
       .device = kAutoneg},
      {.write = true, .address = 1, .reg = 4, .data = 0x4321, .answered = true},
      {.address = 1, .reg = 4, .data = 0x4321, .answered = true},
      {.address = kMdioPort,
       .data = 0x0C00,
       .answered = true,
       .clause45 = true,
       .op = Mdio45Op::kRead,
       .device = kAutoneg},
      {.address = 9, .data = 0xFFFF, .clause45 = true, .op = Mdio45Op::kRead, .device = kAutoneg},
  };
  EXPECT_EQ(pins.frames, expected);
  EXPECT_EQ(b.phy.Peek(kAutoneg, 0x31), 0x0C00);

  // A clause-45 write with a wrong turnaround lands nowhere; the next
  // preamble finds the frames again.
  s.Out(0xFFFFFFFF, 32);
  s.Out(Station::Header(0, 1, kMdioPort, kAutoneg) << 18 | 0x3u << 16 | 0x0BAD, 32);
  EXPECT_EQ(pins.bad_frames, 1u);
  EXPECT_EQ(b.phy.Peek(kAutoneg, 0x31), 0x0C00);
  EXPECT_EQ(s.Receive(Station::Header(0, 3, kMdioPort, kAutoneg)), 0x0C00);
}

}  // namespace
