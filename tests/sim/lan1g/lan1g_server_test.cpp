// The gigabit model's server family: the link mode strap (and the I2C
// enable a device reset keeps), where the SGMII PHY answers (MDIO while
// routed there, else the I2C bus), I2C commands only with I2C enabled,
// EEPROM access errors and their clearing, and the description keys that
// fit the link mode, an SFP module and a sensor.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/machine.h"

namespace {

using sim::Lan1g;
using sim::Lan1gLinkMode;
using sim::Lan1gPersonality;

constexpr std::uint32_t kPhyId = 0x01410CC0;

// Reads register 2 of the PHY at `address` through the I2C command
// register; nullopt when the command ended in error.
std::optional<std::uint32_t> I2cRead(Lan1g& nic, std::uint8_t address) {
  nic.registers.Write(sim::lan1g::kI2cCommand, std::uint32_t{address} << 24 | 2u << 16 | sim::lan1g::kI2cRead, 4);
  const auto value = static_cast<std::uint32_t>(nic.registers.Read(sim::lan1g::kI2cCommand, 4));
  if ((value & sim::lan1g::kI2cReady) == 0 || (value & sim::lan1g::kI2cError) != 0) return std::nullopt;
  return value & sim::lan1g::kI2cData;
}

// Reads register 2 of the PHY at `address` through the MDI control register.
std::optional<std::uint16_t> MdiRead(Lan1g& nic, std::uint8_t address) {
  nic.registers.Write(sim::lan1g::kMdiControl, std::uint32_t{address} << 21 | 2u << 16 | sim::lan1g::kMdiRead, 4);
  const auto value = static_cast<std::uint32_t>(nic.registers.Read(sim::lan1g::kMdiControl, 4));
  if ((value & sim::lan1g::kMdiError) != 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

TEST(Lan1gServer, TheSgmiiPhyAnswersWhereTheRoutingPutsIt) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    Lan1gLinkMode mode;
    bool routed;
    bool on_mdio;
  };
  const Case cases[] = {
      {"internal PHY", 0x11A0, Lan1gLinkMode::kInternal, false, true},
      {"SGMII, calbrin not routed", 0x11A0, Lan1gLinkMode::kSgmii, false, false},
      {"SGMII, calbrin routed by MDI control", 0x11A0, Lan1gLinkMode::kSgmii, true, true},
      {"SGMII, tamsin routed by MDICNFG", 0x11C0, Lan1gLinkMode::kSgmii, true, true},
      {"SerDes, module PHY on I2C", 0x11C0, Lan1gLinkMode::kSerdes, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    Lan1g nic(machine.clock, sim::Lan1gPersonalityFor(c.device_id), c.device_id);
    ASSERT_EQ(nic.personality, Lan1gPersonality::kPellam);
    nic.i2c_ready_after_reads = 0;
    nic.UsePhy(sim::lan1g_phy::kM88, kPhyId, 2, std::nullopt);
    nic.link_mode = c.mode;
    nic.sgmii_phy_on_mdio = c.routed;
    nic.Apply();
    EXPECT_EQ(nic.registers.Value(sim::lan1g::kExtendedControl) & sim::lan1g::kLinkModeMask,
              static_cast<std::uint32_t>(c.mode) << 22);
    const std::uint32_t routing = c.device_id >= 0x11B0 ? sim::lan1g::kMdiConfig : sim::lan1g::kMdiControl;
    EXPECT_EQ(nic.registers.Value(routing), c.routed ? sim::lan1g::kMdioRouted | 2u << 21 : 2u << 21);
    EXPECT_EQ(nic.phy_on_mdio(), c.on_mdio);
    EXPECT_EQ(MdiRead(nic, 2).has_value(), c.on_mdio);
    // I2C commands reach the bus only with the interface enabled.
    EXPECT_EQ(I2cRead(nic, 2), std::nullopt);
    nic.registers.Write(sim::lan1g::kExtendedControl,
                        nic.registers.Value(sim::lan1g::kExtendedControl) | sim::lan1g::kI2cEnable, 4);
    EXPECT_EQ(I2cRead(nic, 2), c.on_mdio ? std::nullopt : std::optional<std::uint32_t>{0x4101})
        << "the PHY's register, most significant byte first";
  }
}

TEST(Lan1gServer, SoftwareRoutesThePhyAndTheStrapsComeBackAtReset) {
  sim::Machine machine;
  Lan1g nic(machine.clock, Lan1gPersonality::kPellam, 0x11B0);
  nic.UsePhy(sim::lan1g_phy::kM88, kPhyId, 1, std::nullopt);
  nic.link_mode = Lan1gLinkMode::kSgmii;
  nic.Apply();
  EXPECT_FALSE(nic.phy_on_mdio());
  nic.registers.Write(sim::lan1g::kMdiConfig, nic.registers.Value(sim::lan1g::kMdiConfig) | sim::lan1g::kMdioRouted, 4);
  EXPECT_TRUE(nic.phy_on_mdio());
  nic.registers.Write(sim::lan1g::kExtendedControl, sim::lan1g::kI2cEnable, 4);  // internal mode
  EXPECT_TRUE(nic.phy_on_mdio());
  nic.registers.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset, 4);
  EXPECT_EQ(nic.registers.Value(sim::lan1g::kExtendedControl) & (sim::lan1g::kLinkModeMask | sim::lan1g::kI2cEnable),
            0x00800000u | sim::lan1g::kI2cEnable)
      << "the strap again; software's I2C enable kept";
  EXPECT_EQ(nic.registers.Value(sim::lan1g::kMdiConfig) & sim::lan1g::kMdioRouted, 0u);
  EXPECT_FALSE(nic.phy_on_mdio());

  // On the earlier types the routing bit of MDI control is the NVM's alone.
  Lan1g calbrin(machine.clock, Lan1gPersonality::kPellam, 0x11A0);
  calbrin.sgmii_phy_on_mdio = true;
  calbrin.Apply();
  calbrin.registers.Write(sim::lan1g::kMdiControl, 1u << 21 | sim::lan1g::kMdiRead, 4);
  EXPECT_NE(calbrin.registers.Read(sim::lan1g::kMdiControl, 4) & sim::lan1g::kMdioRouted, 0u);
}

TEST(Lan1gServer, EepromAccessErrorsClearWithBit18AndOnTheTrevantWithBit15) {
  sim::Machine machine;
  for (const std::uint16_t device_id : {std::uint16_t{0x11C0}, std::uint16_t{0x11B0}}) {
    SCOPED_TRACE(device_id);
    Lan1g nic(machine.clock, Lan1gPersonality::kPellam, device_id);
    nic.UseSpi(std::vector<std::uint16_t>(256, 0xFFFF), 8, 8);
    EXPECT_NE(nic.registers.Read(sim::lan1g::kEepromControl, 4) & sim::lan1g::kEePresent, 0u);
    EXPECT_EQ(nic.registers.Read(sim::lan1g::kEepromControl, 4) & sim::lan1g::kEeSizeField, 2u << 11) << "256 words";
    nic.eeprom_access_errors = 0x18000;
    nic.Apply();
    const auto eecd = static_cast<std::uint32_t>(nic.registers.Read(sim::lan1g::kEepromControl, 4));
    EXPECT_EQ(eecd & sim::lan1g::kEeAccessErrors, 0x18000u);
    nic.registers.Write(sim::lan1g::kEepromControl, eecd, 4);  // written back as read
    const std::uint32_t left = device_id == 0x11B0 ? 0x10000 : 0x18000;
    EXPECT_EQ(nic.registers.Read(sim::lan1g::kEepromControl, 4) & sim::lan1g::kEeAccessErrors, left);
    nic.registers.Write(sim::lan1g::kEepromControl, eecd | sim::lan1g::kEeClearAccessError, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan1g::kEepromControl, 4) &
                  (sim::lan1g::kEeAccessErrors | sim::lan1g::kEeClearAccessError),
              0u);
  }
}

TEST(Lan1gServer, TheDescriptionFitsLinkModeSfpAndSensor) {
  sim::Machine machine;
  const std::string entry =
      "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x11A0\n"
      "link_mode = \"serdes\"\nsfp = {identifier = 3, ethernet = 0x20}\nthermal = {temperatures = [40, 41, 42]}\n";
  ASSERT_EQ(machine.LoadDescription(entry, (machine.files.cwd / "m.toml").string()), "");
  Lan1g* nic = machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(nic, nullptr);
  EXPECT_EQ(nic->link_mode, Lan1gLinkMode::kSerdes);
  EXPECT_EQ(nic->registers.Value(sim::lan1g::kExtendedControl) & sim::lan1g::kLinkModeMask, sim::lan1g::kLinkModeMask);
  ASSERT_NE(nic->sfp(), nullptr);
  EXPECT_EQ(nic->sfp()->Byte(0), 3);
  EXPECT_EQ(nic->sfp()->Byte(6), 0x20);
  EXPECT_EQ(nic->i2c.Read(0, 6), (sim::I2cBytes{.first = 0x20, .second = 0xFF}));
  ASSERT_NE(nic->thermal_sensor(), nullptr);
  EXPECT_EQ(nic->i2c.Read(sim::ThermalSensor::kDefaultAddress, 0x01), (sim::I2cBytes{.first = 41, .second = 0}));

  const std::string plain = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x11A0\n";
  const struct Case {
    std::string toml;
    const char* error;
  } kCases[] = {
      {plain + "link_mode = \"copper\"\n", "adapter[0].link_mode"},
      {plain + "sfp = {identifier = 256}\n", "adapter[0].sfp.identifier"},
      {plain + "sfp = {kind = 1}\n", "adapter[0].sfp.kind"},
      {plain + "thermal = {temperatures = [1, 2, 3, 4, 5]}\n", "at most four"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine refused;
    const std::string error = refused.LoadDescription(c.toml, (refused.files.cwd / "t.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(refused.adapters().empty());
  }
}

}  // namespace
