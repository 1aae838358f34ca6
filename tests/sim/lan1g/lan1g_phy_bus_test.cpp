// The gigabit controller model's ways to its PHYs and modules, driven as
// software drives them: the personalities chosen by device ID, the MDI
// control register, MDIO bit by bit on the device control pins, the I2C
// command register, the PHY reset lines, the reset register, the mPHY
// window and the status bits that follow a copper link.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/machine.h"
#include "support/lan1g_device.h"

namespace {

using sim::Lan1g;
using sim::Lan1gPersonality;

using lan1g_sim_test::Device;

// A device on the MDIO bus that keeps what is written, by address and register.
struct Store final : sim::MdioDevice {
  std::uint16_t Read(std::uint8_t address, std::uint8_t reg) override { return words[{address, reg}]; }
  void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) override { words[{address, reg}] = value; }
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint16_t> words;
};

constexpr std::uint32_t MdiCommand(std::uint32_t opcode, std::uint32_t address, std::uint32_t reg,
                                   std::uint32_t data = 0) {
  return opcode | address << 21 | reg << 16 | data;
}

// ---- personalities ---------------------------------------------------------------

TEST(Lan1gPersonalities, TheDeviceIdNamesTheFamilyAndItsFeatures) {
  const struct Case {
    std::uint16_t id;
    Lan1gPersonality personality;
    bool mdic, pins, signal_low, reset_register, reset_pin, grant, strap;
  } kCases[] = {
      {0x1010, Lan1gPersonality::kKelbin, false, false, false, false, false, false, false},
      {0x1020, Lan1gPersonality::kPlimsby, true, true, true, false, true, false, false},
      {0x1031, Lan1gPersonality::kCobbet, true, false, true, false, false, false, false},
      {0x1040, Lan1gPersonality::kLomrey, true, false, false, false, false, true, true},
      {0x1051, Lan1gPersonality::kLomrey, true, false, false, false, false, true, true},
      {0x1062, Lan1gPersonality::kLomrey, true, false, false, true, false, true, true},
      {0x1071, Lan1gPersonality::kLomrey, true, false, false, false, false, true, true},
      {0x1083, Lan1gPersonality::kLomrey, true, false, false, true, false, true, true},
      {0x1090, Lan1gPersonality::kSarrow, true, false, false, false, false, true, false},
      {0x10D5, Lan1gPersonality::kDunvick, true, false, false, false, false, true, false},
      {0x1120, Lan1gPersonality::kPrattonlan, true, false, false, false, false, true, false},
      {0x1130, Lan1gPersonality::kChipset, true, false, false, false, false, true, false},
      {0x1182, Lan1gPersonality::kChipset, true, false, false, false, false, true, false},
      {0x1000, Lan1gPersonality::kGeneric, true, false, false, false, false, true, false},
      {0x2020, Lan1gPersonality::kGeneric, true, false, false, false, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(sim::Lan1gPersonalityFor(c.id), c.personality);
    const sim::Lan1gFeatures f = sim::Lan1gFeaturesOf(c.personality, c.id);
    EXPECT_EQ(f.mdic, c.mdic);
    EXPECT_EQ(f.mdio_pins, c.pins);
    EXPECT_EQ(f.signal_detect_low, c.signal_low);
    EXPECT_EQ(f.reset_register, c.reset_register);
    EXPECT_EQ(f.phy_reset_pin, c.reset_pin);
    EXPECT_EQ(f.nvm_grant, c.grant);
    EXPECT_EQ(f.eeprom_size_strap, c.strap);
    EXPECT_FALSE(f.mphy) << "no family built so far has the window";
  }
  EXPECT_FALSE(sim::Lan1gFeaturesOf(Lan1gPersonality::kGeneric, 0x1062).reset_register) << "only the lomrey family";
}

// ---- the MDI control register --------------------------------------------------------

TEST(Lan1gMdic, CommandsCompleteOnTheBusAfterPolls) {
  const struct Case {
    const char* name;
    std::uint32_t command;
    std::optional<std::uint32_t> after_reads;
    bool wrong_register;
    std::optional<int> ready_on;  // the read that first sees ready (within 50)
    std::uint32_t answer;         // the register then
    std::uint16_t stored_4;       // register 4 of the device at address 1 afterwards
  } kCases[] = {
      {"read", MdiCommand(sim::lan1g::kMdiRead, 1, 2), 0, false, 1,
       MdiCommand(sim::lan1g::kMdiRead | sim::lan1g::kMdiReady, 1, 2, 0x0141), 0},
      {"read after polls", MdiCommand(sim::lan1g::kMdiRead, 1, 2), 3, false, 4,
       MdiCommand(sim::lan1g::kMdiRead | sim::lan1g::kMdiReady, 1, 2, 0x0141), 0},
      {"write", MdiCommand(sim::lan1g::kMdiWrite, 1, 4, 0x01E1), 1, false, 2,
       MdiCommand(sim::lan1g::kMdiWrite | sim::lan1g::kMdiReady, 1, 4, 0x01E1), 0x01E1},
      {"read of an empty address", MdiCommand(sim::lan1g::kMdiRead, 5, 2), 0, false, 1,
       MdiCommand(sim::lan1g::kMdiRead | sim::lan1g::kMdiReady | sim::lan1g::kMdiError, 5, 2), 0},
      {"write to an empty address", MdiCommand(sim::lan1g::kMdiWrite, 6, 4, 0x1234), 0, false, 1,
       MdiCommand(sim::lan1g::kMdiWrite | sim::lan1g::kMdiReady | sim::lan1g::kMdiError, 6, 4, 0x1234), 0},
      {"answer for another register", MdiCommand(sim::lan1g::kMdiRead, 1, 2), 0, true, 1,
       MdiCommand(sim::lan1g::kMdiRead | sim::lan1g::kMdiReady, 1, 3, 0x0141), 0},
      {"never ready", MdiCommand(sim::lan1g::kMdiWrite, 1, 4, 0x01E1), std::nullopt, false, std::nullopt,
       MdiCommand(sim::lan1g::kMdiWrite, 1, 4, 0x01E1), 0},
      {"no opcode: no command", MdiCommand(0, 1, 4, 0x01E1), 0, false, std::nullopt, MdiCommand(0, 1, 4, 0x01E1), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Device d(Lan1gPersonality::kGeneric);
    Store phy;
    phy.words[{1, 2}] = 0x0141;
    d.nic.mdio.Attach(1, phy);
    d.nic.mdi_ready_after_reads = c.after_reads;
    d.nic.mdi_wrong_register = c.wrong_register;
    d.Write(sim::lan1g::kMdiControl, c.command);
    std::optional<int> ready_on;
    std::uint32_t value = 0;
    for (int i = 1; i <= 50 && !ready_on; ++i) {
      value = d.Read(sim::lan1g::kMdiControl);
      if ((value & sim::lan1g::kMdiReady) != 0) ready_on = i;
    }
    EXPECT_EQ(ready_on, c.ready_on);
    EXPECT_EQ(value, c.answer);
    EXPECT_EQ((phy.words[{1, 4}]), c.stored_4);
    EXPECT_EQ(d.nic.mdi_commands.size(), c.ready_on ? 1u : 0u);
  }
}

TEST(Lan1gMdic, TheOldestMacHasNoneAndASwitchTurnsItOff) {
  Device kelbin(Lan1gPersonality::kKelbin);
  EXPECT_FALSE(kelbin.nic.Has(sim::lan1g::kMdiControl));
  Device d(Lan1gPersonality::kGeneric);
  Store phy;
  d.nic.mdio.Attach(1, phy);
  d.nic.features.mdic = false;
  d.Write(sim::lan1g::kMdiControl, MdiCommand(sim::lan1g::kMdiWrite, 1, 4, 0x01E1));
  EXPECT_EQ(d.Read(sim::lan1g::kMdiControl) & sim::lan1g::kMdiReady, 0u);
  EXPECT_TRUE(phy.words.empty());
}

// ---- MDIO on the device control pins -----------------------------------------------------------

// Software's side of the pins: every change a write of device control.
struct PinsHost {
  Device& d;
  std::uint32_t value = 0;

  void Put(std::uint32_t v) {
    value = v;
    d.Write(sim::lan1g::kControl, v);
  }
  void Pulse() {
    Put(value | sim::lan1g::kMdioClock);
    Put(value & ~sim::lan1g::kMdioClock);
  }
  void Out(std::uint32_t bits, int count) {
    value = d.Read(sim::lan1g::kControl) | sim::lan1g::kMdioDataOut | sim::lan1g::kMdioClockOut;
    for (int i = count - 1; i >= 0; --i) {
      Put(((bits >> i) & 1) != 0 ? value | sim::lan1g::kMdioData : value & ~sim::lan1g::kMdioData);
      Pulse();
    }
  }
  // The turnaround edge, then a bit after each of 16 rising edges, then one more edge.
  std::uint16_t In() {
    Put(d.Read(sim::lan1g::kControl) & ~(sim::lan1g::kMdioDataOut | sim::lan1g::kMdioData));
    Pulse();
    std::uint16_t word = 0;
    for (int i = 0; i < 16; ++i) {
      Put(value | sim::lan1g::kMdioClock);
      value = d.Read(sim::lan1g::kControl);
      word = static_cast<std::uint16_t>(word << 1 | ((value & sim::lan1g::kMdioData) != 0 ? 1 : 0));
      Put(value & ~sim::lan1g::kMdioClock);
    }
    Pulse();
    return word;
  }
  std::uint16_t ReadPhy(std::uint32_t address, std::uint32_t reg) {
    Out(0xFFFFFFFF, 32);
    Out(0x1800 | address << 5 | reg, 14);
    return In();
  }
  void WritePhy(std::uint32_t address, std::uint32_t reg, std::uint16_t data) {
    Out(0xFFFFFFFF, 32);
    Out((0x5000 | address << 7 | reg << 2 | 0x2) << 16 | data, 32);
  }
};

TEST(Lan1gMdioPins, FramesReachTheBusAndReadsDriveTheDataPin) {
  Device d(Lan1gPersonality::kPlimsby, 0x1020);
  Store phy;
  phy.words[{1, 2}] = 0x0141;
  phy.words[{1, 3}] = 0x0C50;
  d.nic.mdio.Attach(1, phy);
  PinsHost host{d};

  host.WritePhy(1, 4, 0x1234);
  EXPECT_EQ((phy.words[{1, 4}]), 0x1234);
  EXPECT_EQ(host.ReadPhy(1, 2), 0x0141);
  EXPECT_EQ(host.ReadPhy(1, 3), 0x0C50);
  EXPECT_EQ(d.Read(sim::lan1g::kControl) & sim::lan1g::kMdioData, sim::lan1g::kMdioData)
      << "let go after the frame: pulled up";
  EXPECT_EQ(host.ReadPhy(7, 2), 0xFFFF) << "nothing drives an empty address's bits";
  const std::vector<sim::MdioFrame> expected = {
      {.write = true, .address = 1, .reg = 4, .data = 0x1234, .answered = true},
      {.write = false, .address = 1, .reg = 2, .data = 0x0141, .answered = true},
      {.write = false, .address = 1, .reg = 3, .data = 0x0C50, .answered = true},
      {.write = false, .address = 7, .reg = 2, .data = 0xFFFF, .answered = false},
  };
  EXPECT_EQ(d.nic.mdio_pins().frames, expected);
  EXPECT_EQ(d.nic.mdio_pins().bad_frames, 0u);
}

TEST(Lan1gMdioPins, ShortPreamblesBadFramesAndOtherFamiliesReachNothing) {
  Device d(Lan1gPersonality::kPlimsby, 0x1020);
  Store phy;
  d.nic.mdio.Attach(1, phy);
  PinsHost host{d};
  host.Out(0x7FFFFFFF, 32);  // 31 ones: no preamble
  host.Out(0x5000 << 16 | 1u << 23 | 4u << 18 | 2u << 16 | 0x1234, 32);
  EXPECT_TRUE(phy.words.empty());
  EXPECT_TRUE(d.nic.mdio_pins().frames.empty());

  host.Out(0xFFFFFFFF, 32);
  host.Out(0x7000u << 16 | 1u << 23 | 4u << 18 | 2u << 16 | 0x1234, 32);  // opcode 11
  host.Out(0xFFFFFFFF, 32);
  host.Out((0x5000u | 1u << 7 | 4u << 2 | 0x3) << 16 | 0x1234, 32);  // turnaround 11
  EXPECT_TRUE(phy.words.empty());
  EXPECT_EQ(d.nic.mdio_pins().bad_frames, 2u);
  host.WritePhy(1, 4, 0x4321);
  EXPECT_EQ((phy.words[{1, 4}]), 0x4321) << "the next preamble finds the frame again";

  Device cobbet(Lan1gPersonality::kCobbet, 0x1030);
  Store other;
  cobbet.nic.mdio.Attach(1, other);
  PinsHost pins{cobbet};
  pins.WritePhy(1, 4, 0x1234);
  EXPECT_TRUE(other.words.empty());
  EXPECT_EQ(pins.ReadPhy(1, 4), 0x0000) << "the pin reads what software left on it";
}

// ---- PHY reset lines --------------------------------------------------------------------

TEST(Lan1gPhyReset, DeviceControlAndThePinHoldThePhy) {
  const struct Case {
    const char* name;
    Lan1gPersonality personality;
    std::uint32_t offset, hold, release;
    bool holds;
  } kCases[] = {
      {"device control bit 31", Lan1gPersonality::kLomrey, sim::lan1g::kControl, sim::lan1g::kPhyReset, 0, true},
      {"device control on plimsby", Lan1gPersonality::kPlimsby, sim::lan1g::kControl, sim::lan1g::kPhyReset, 0, true},
      {"pin 4 driven low", Lan1gPersonality::kPlimsby, sim::lan1g::kExtendedControl, sim::lan1g::kPhyResetPinOut,
       sim::lan1g::kPhyResetPinOut | sim::lan1g::kPhyResetPin, true},
      {"pin 4 low but an input", Lan1gPersonality::kPlimsby, sim::lan1g::kExtendedControl, 0, sim::lan1g::kPhyResetPin,
       false},
      {"no such pin on cobbet", Lan1gPersonality::kCobbet, sim::lan1g::kExtendedControl, sim::lan1g::kPhyResetPinOut,
       sim::lan1g::kPhyResetPinOut, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Device d(c.personality);
    sim::Phy& phy = d.nic.UsePhy(sim::lan1g_phy::kM88, 0x01410C20, 1, std::nullopt);
    d.Wait(100);
    d.Write(c.offset, c.hold);
    EXPECT_EQ(phy.InReset(), c.holds);
    d.Write(sim::lan1g::kMdiControl, MdiCommand(sim::lan1g::kMdiRead, 1, 2));
    EXPECT_EQ(d.Read(sim::lan1g::kMdiControl) & 0xFFFF, c.holds ? 0xFFFFu : 0x0141u);
    d.Write(c.offset, c.release);
    EXPECT_EQ(d.nic.phy_resets, c.holds ? 1u : 0u);
    d.Wait(100);
    EXPECT_FALSE(phy.InReset());
    EXPECT_EQ(phy.counters().hardware_resets, c.holds ? 1u : 0u);
  }

  // A device reset clears device control, and with it the hold.
  Device d(Lan1gPersonality::kLomrey, 0x1040);
  sim::Phy& phy = d.nic.UsePhy(sim::lan1g_phy::kM88, 0x01410C20, 1, std::nullopt);
  d.Write(sim::lan1g::kControl, sim::lan1g::kPhyReset);
  d.Write(sim::lan1g::kControl, sim::lan1g::kPhyReset | sim::lan1g::kDeviceReset);
  d.Wait(100);
  EXPECT_FALSE(phy.InReset());
  EXPECT_EQ(d.nic.phy_resets, 1u);
}

// ---- device reset through 0x0004 -------------------------------------------------------------

TEST(Lan1gReset, TheSecondLomreyRevisionsTakeTheResetAtTheirRegister) {
  for (const std::uint16_t id : {0x1040, 0x1060, 0x1070, 0x1080}) {
    SCOPED_TRACE(id);
    const bool second = id == 0x1060 || id == 0x1080;
    Device d(Lan1gPersonality::kLomrey, id);
    d.Write(sim::lan1g::kMulticastTable, 0x1234);
    d.Write(sim::lan1g::kControlAlias, sim::lan1g::kSetLinkUp);
    EXPECT_EQ(d.Read(sim::lan1g::kControl) & sim::lan1g::kSetLinkUp, second ? sim::lan1g::kSetLinkUp : 0u)
        << "device control again";
    EXPECT_EQ(d.Read(sim::lan1g::kControlAlias), second ? d.Read(sim::lan1g::kControl) : 0u);
    d.Write(sim::lan1g::kControlAlias, sim::lan1g::kDeviceReset | sim::lan1g::kSetLinkUp);
    EXPECT_EQ(d.nic.device_resets, second ? 1u : 0u);
    EXPECT_EQ(d.Read(sim::lan1g::kMulticastTable), second ? 0u : 0x1234u);
    // Device control and its port pair reset every one of them.
    d.machine.pci().Add(2, 0, 0, 0x7A1C, id);
    d.nic.Attach(*d.machine.pci().Find(sim::Pci::Key(2, 0, 0)), 2);
    d.machine.pci().ConfigWrite(sim::Pci::Key(2, 0, 0), 0x18, 0xE000, 4);
    d.machine.pci().ConfigWrite(sim::Pci::Key(2, 0, 0), 0x04, 0x1, 2);
    d.machine.ports.Out(0xE000, sim::lan1g::kControl, 4);
    d.machine.ports.Out(0xE004, sim::lan1g::kDeviceReset, 4);
    EXPECT_EQ(d.nic.device_resets, second ? 2u : 1u);
  }
}

// ---- the mPHY window ---------------------------------------------------------------------

// Software's mPHY access: open the window if it is locked, address, data, close.
struct MphyHost {
  Device& d;
  int busy_seen = 0;
  bool Ready() {
    for (int i = 0; i < 2; ++i) {
      if ((d.Read(sim::lan1g::kMphyControl) & sim::lan1g::kMphyBusy) == 0) return true;
      ++busy_seen;
    }
    return false;
  }
  bool Write(std::uint16_t address, std::uint32_t data) {
    if (!Ready()) return false;
    std::uint32_t value = d.Read(sim::lan1g::kMphyControl);
    const bool locked = (value & sim::lan1g::kMphyDisabled) != 0;
    if (locked) {
      if (!Ready()) return false;
      value |= sim::lan1g::kMphyEnable;
      d.Write(sim::lan1g::kMphyControl, value);
    }
    if (!Ready()) return false;
    d.Write(sim::lan1g::kMphyControl, value | address);
    if (!Ready()) return false;
    d.Write(sim::lan1g::kMphyData, data);
    if (locked && !Ready()) return false;
    d.Write(sim::lan1g::kMphyControl, sim::lan1g::kMphyDisabled);
    return true;
  }
};

TEST(Lan1gMphy, AccessOpensAndClosesAndTheControlIsBusyForReads) {
  Device d(Lan1gPersonality::kGeneric);
  d.nic.features.mphy = true;
  EXPECT_EQ(d.Read(sim::lan1g::kMphyControl), sim::lan1g::kMphyDisabled) << "disabled from reset";
  d.Write(sim::lan1g::kMphyData, 0x55);
  EXPECT_EQ(d.nic.mphy_refused, 1u);
  EXPECT_TRUE(d.nic.mphy_registers.empty());

  MphyHost host{d};
  ASSERT_TRUE(host.Write(0x2F, 0xCAFE0001));
  EXPECT_EQ(d.nic.mphy_registers[0x2F], 0xCAFE0001u);
  EXPECT_EQ(d.Read(sim::lan1g::kMphyControl) & sim::lan1g::kMphyDisabled, sim::lan1g::kMphyDisabled) << "closed again";
  EXPECT_EQ(host.busy_seen, 0);

  d.nic.mphy_busy_reads = 1;
  ASSERT_TRUE(host.Write(0x30, 7));
  EXPECT_EQ(host.busy_seen, 3) << "one busy read after each access of the window";
  d.nic.mphy_busy_reads = 2;
  d.Write(sim::lan1g::kMphyControl, sim::lan1g::kMphyDisabled);
  EXPECT_FALSE(host.Write(0x31, 7)) << "busy for two reads: the ready check gives up";
  d.nic.mphy_busy_reads = std::nullopt;
  d.Write(sim::lan1g::kMphyControl, sim::lan1g::kMphyDisabled);
  for (int i = 0; i < 50; ++i) ASSERT_NE(d.Read(sim::lan1g::kMphyControl) & sim::lan1g::kMphyBusy, 0u);

  // The open window reads its registers; a reset closes it.
  d.nic.mphy_busy_reads = 0;
  d.Write(sim::lan1g::kMphyControl, sim::lan1g::kMphyEnable | 0x2F);
  EXPECT_EQ(d.Read(sim::lan1g::kMphyData), 0xCAFE0001u);
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
  EXPECT_EQ(d.Read(sim::lan1g::kMphyControl), sim::lan1g::kMphyDisabled);

  Device off(Lan1gPersonality::kLomrey, 0x1040);
  off.Write(sim::lan1g::kMphyControl, sim::lan1g::kMphyEnable | 0x2F);
  off.Write(sim::lan1g::kMphyData, 1);
  EXPECT_EQ(off.Read(sim::lan1g::kMphyControl), sim::lan1g::kMphyDisabled) << "no window on this family";
  EXPECT_TRUE(off.nic.mphy_registers.empty());
}

// ---- the I2C command register ------------------------------------------------------------

TEST(Lan1gI2c, ReadsSwapNothingAndAnEmptyAddressSetsTheError) {
  Device d(Lan1gPersonality::kGeneric);
  std::vector<std::uint8_t> image(512);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  sim::SfpModule sfp(image);
  sfp.AttachTo(d.nic.i2c, 0);  // the ninth bit of its byte address is the address field
  sim::Phy phy(d.machine.clock, sim::lan1g_phy::kM88, 0x01410C20);
  sim::I2cPhy i2c_phy(phy);
  ASSERT_TRUE(i2c_phy.AttachTo(d.nic.i2c, 2));

  // SFP byte 0x103: ready 100 µs after the command.
  d.Write(sim::lan1g::kI2cCommand, 0x103u << 16 | sim::lan1g::kI2cRead);
  d.Wait(99);
  EXPECT_EQ(d.Read(sim::lan1g::kI2cCommand) & sim::lan1g::kI2cReady, 0u);
  d.Wait(1);
  EXPECT_EQ(d.Read(sim::lan1g::kI2cCommand),
            0x103u << 16 | sim::lan1g::kI2cRead | sim::lan1g::kI2cReady | image[0x104] << 8 | image[0x103]);

  // The PHY's identifier, most significant byte first on the wire.
  d.Write(sim::lan1g::kI2cCommand, 2u << 24 | 2u << 16 | sim::lan1g::kI2cRead);
  d.Wait(100);
  EXPECT_EQ(d.Read(sim::lan1g::kI2cCommand) & sim::lan1g::kI2cData, 0x4101u);

  d.Write(sim::lan1g::kI2cCommand, 3u << 24 | 2u << 16 | sim::lan1g::kI2cRead);
  d.Wait(100);
  EXPECT_EQ(d.Read(sim::lan1g::kI2cCommand) & (sim::lan1g::kI2cReady | sim::lan1g::kI2cError),
            sim::lan1g::kI2cReady | sim::lan1g::kI2cError);
  d.Write(sim::lan1g::kI2cCommand, 4u << 24 | 0x1234);
  d.Wait(100);
  EXPECT_EQ(d.Read(sim::lan1g::kI2cCommand) & (sim::lan1g::kI2cReady | sim::lan1g::kI2cError),
            sim::lan1g::kI2cReady | sim::lan1g::kI2cError)
      << "a write to nobody";
}

TEST(Lan1gI2c, AnSfpByteWriteTakesAReadThenAWrite) {
  Device d(Lan1gPersonality::kGeneric);
  d.nic.i2c_ready_us = std::nullopt;
  d.nic.i2c_ready_after_reads = 2;
  sim::SfpModule sfp(std::vector<std::uint8_t>(512, 0x5A));
  sfp.AttachTo(d.nic.i2c, 0);

  // Software's two phases: the word holding the byte, then it with the new byte.
  std::vector<std::uint32_t> seen;
  d.Write(sim::lan1g::kI2cCommand, 0x40u << 16 | sim::lan1g::kI2cRead);
  for (int i = 0; i < 20; ++i) {
    const std::uint32_t value = d.Read(sim::lan1g::kI2cCommand);
    seen.push_back(value & (sim::lan1g::kI2cReady | sim::lan1g::kI2cRead));
    if ((value & sim::lan1g::kI2cReady) == 0) continue;
    if ((value & sim::lan1g::kI2cRead) == 0) break;
    d.Write(sim::lan1g::kI2cCommand, 0x40u << 16 | (value & 0xFF00) | 0xA7);
  }
  const std::vector<std::uint32_t> expected = {
      sim::lan1g::kI2cRead, sim::lan1g::kI2cRead, sim::lan1g::kI2cRead | sim::lan1g::kI2cReady, 0, 0,
      sim::lan1g::kI2cReady};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(sfp.Byte(0x40), 0xA7);
  EXPECT_EQ(sfp.Byte(0x41), 0x5A) << "the neighbour written back as it was";
  ASSERT_EQ(d.nic.i2c_transfers.size(), 2u);
  EXPECT_FALSE(d.nic.i2c_transfers[0].write);
  EXPECT_TRUE(d.nic.i2c_transfers[1].write);

  // Neither reads nor time: never ready.
  d.nic.i2c_ready_after_reads = std::nullopt;
  d.Write(sim::lan1g::kI2cCommand, sim::lan1g::kI2cRead);
  d.Wait(1000000);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(d.Read(sim::lan1g::kI2cCommand) & sim::lan1g::kI2cReady, 0u);
}

// ---- the signal-detect pin and the logs -------------------------------------------------------------

TEST(Lan1gFiber, TheEarlyFamiliesReadSignalAsAClearPin) {
  for (const auto personality : {Lan1gPersonality::kKelbin, Lan1gPersonality::kPlimsby, Lan1gPersonality::kCobbet,
                                 Lan1gPersonality::kLomrey}) {
    const bool low = personality == Lan1gPersonality::kPlimsby || personality == Lan1gPersonality::kCobbet;
    for (const bool signal : {true, false}) {
      Device d(personality);
      d.nic.partner.signal = signal;
      EXPECT_EQ(d.Read(sim::lan1g::kControl) & sim::lan1g::kSignalDetect,
                signal != low ? sim::lan1g::kSignalDetect : 0u)
          << static_cast<int>(personality) << " " << signal;
    }
  }
}

TEST(Lan1gLogging, TheSwitchStopsThePhyPathLogs) {
  Device d(Lan1gPersonality::kPlimsby, 0x1020);
  sim::Phy& phy = d.nic.UsePhy(sim::lan1g_phy::kM88, 0x01410C50, 1, std::nullopt);
  d.nic.SetLogging(false);
  d.Write(sim::lan1g::kMdiControl, MdiCommand(sim::lan1g::kMdiRead, 1, 2));
  (void)d.Read(sim::lan1g::kMdiControl);
  PinsHost{d}.WritePhy(1, 4, 0x1234);
  d.Write(sim::lan1g::kI2cCommand, sim::lan1g::kI2cRead);
  d.Wait(1000);
  EXPECT_TRUE(d.nic.mdi_commands.empty());
  EXPECT_TRUE(d.nic.mdio_pins().frames.empty());
  EXPECT_TRUE(d.nic.i2c_transfers.empty());
  EXPECT_TRUE(phy.log().empty());
  EXPECT_EQ(phy.Peek(0, 4), 0x1234) << "the frame still arrived";
}

// ---- copper status ----------------------------------------------------------------------

TEST(Lan1gCopper, StatusFollowsThePhyOrTheForceBits) {
  sim::CopperPartner forced100;
  forced100.ability = 0;
  forced100.speed = 100;
  sim::CopperPartner unplugged;
  unplugged.link = false;
  const struct Case {
    const char* name;
    sim::CopperPartner partner;
    std::uint32_t control;
    std::uint32_t status;  // link, duplex and speed bits
  } kCases[] = {
      {"negotiated 1000 full",
       {},
       sim::lan1g::kSetLinkUp,
       sim::lan1g::kLinkUp | sim::lan1g::kFullDuplex | sim::lan1g::kSpeed1000},
      {"partner forced at 100: parallel detection, half", forced100, sim::lan1g::kSetLinkUp,
       sim::lan1g::kLinkUp | sim::lan1g::kSpeed100},
      {"unplugged", unplugged, sim::lan1g::kSetLinkUp, 0},
      {"MAC forces 100 full",
       {},
       sim::lan1g::kForceSpeed | sim::lan1g::kForceDuplex | sim::lan1g::kControlSpeed100 | sim::lan1g::kFullDuplex,
       sim::lan1g::kLinkUp | sim::lan1g::kFullDuplex | sim::lan1g::kSpeed100},
      {"MAC forces half duplex", {}, sim::lan1g::kForceDuplex, sim::lan1g::kLinkUp | sim::lan1g::kSpeed1000},
      {"PHY held in reset", {}, sim::lan1g::kPhyReset, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Device d(Lan1gPersonality::kLomrey, 0x1040);
    d.nic.UsePhy(sim::lan1g_phy::kM88, 0x01410C20, 1, c.partner);
    d.nic.copper = true;
    EXPECT_EQ(d.Read(sim::lan1g::kStatus) & sim::lan1g::kLinkUp, 0u) << "still negotiating";
    d.Write(sim::lan1g::kControl, c.control);
    d.Wait(5000);
    EXPECT_EQ(d.Read(sim::lan1g::kStatus) & 0xC3, c.status);
  }
}

}  // namespace
