// The gigabit model's chipset personality: the LANPHYPC pin waking a PHY
// silent on MDIO, status bits 9 and 10 held until software writes them 0,
// the configuration a device reset reloads, and the description keys fwsm
// and phy.silent_until_toggle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/machine.h"
#include "support/lan1g_device.h"

namespace {

using lan1g_sim_test::Device;
using sim::Lan1g;
using sim::Lan1gPersonality;
using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;

constexpr std::uint32_t kAmbryId = 0x01540120;

// An MDI control read of `reg` at `address`, as software runs it.
std::uint16_t MdiRead(Device& d, std::uint32_t address, std::uint32_t reg) {
  d.Write(sim::lan1g::kMdiControl, sim::lan1g::kMdiRead | address << 21 | reg << 16);
  return static_cast<std::uint16_t>(d.Read(sim::lan1g::kMdiControl) & sim::lan1g::kMdiData);
}
void MdiWrite(Device& d, std::uint32_t address, std::uint32_t reg, std::uint16_t value) {
  d.Write(sim::lan1g::kMdiControl, sim::lan1g::kMdiWrite | address << 21 | reg << 16 | value);
  (void)d.Read(sim::lan1g::kMdiControl);
}

TEST(Lan1gChipset, LanphypcToggleWakesASilentPhy) {
  Device d(Lan1gPersonality::kChipset, 0x1180);
  d.nic.UsePhy(lan1g_phy::kAmbry, kAmbryId, 1, std::nullopt).silent = true;
  EXPECT_EQ(MdiRead(d, 1, 2), 0xFFFF);
  EXPECT_EQ(MdiRead(d, 2, 2), 0xFFFF) << "the second register space is silent too";

  // Driven high, or the override alone, is no toggle.
  d.Write(sim::lan1g::kControl, sim::lan1g::kLanphypcOverride | sim::lan1g::kLanphypcValue);
  d.Write(sim::lan1g::kControl, 0);
  EXPECT_EQ(d.nic.lanphypc_toggles, 0u);
  EXPECT_EQ(MdiRead(d, 1, 2), 0xFFFF);

  d.Write(sim::lan1g::kControl, sim::lan1g::kLanphypcOverride);
  EXPECT_EQ(d.Read(sim::lan1g::kExtendedControl) & sim::lan1g::kLanphypcDone, 0u);
  d.Write(sim::lan1g::kControl, 0);
  EXPECT_EQ(d.nic.lanphypc_toggles, 1u);
  EXPECT_NE(d.Read(sim::lan1g::kExtendedControl) & sim::lan1g::kLanphypcDone, 0u);
  EXPECT_EQ(MdiRead(d, 2, 2), kAmbryId >> 16);
  EXPECT_EQ(MdiRead(d, 2, 3), kAmbryId & 0xFFFF);
}

TEST(Lan1gChipset, SlowMdioWakesASilentPhyUnlessTheTestSaysOtherwise) {
  for (const bool wakes : {true, false}) {
    SCOPED_TRACE(wakes);
    Device d(Lan1gPersonality::kChipset, 0x1170);
    sim::Phy& phy = d.nic.UsePhy(lan1g_phy::kLindle, 0x01540110, 1, std::nullopt);
    phy.silent = true;
    phy.slow_mode_wakes = wakes;
    MdiWrite(d, 1, 31, 769 << 5);
    MdiWrite(d, 1, 16, 0x0400);
    EXPECT_EQ(MdiRead(d, 2, 2), wakes ? 0x0154 : 0xFFFF);
  }
}

TEST(Lan1gChipset, StatusBitsAreHeldUntilWrittenZero) {
  Device d(Lan1gPersonality::kChipset, 0x1160);
  d.nic.UsePhy(lan1g_phy::kKestow, 0x01540050, 1, std::nullopt);
  d.nic.chipset = {.extcnf = 0x00200009, .lcd_size = 0x00030000, .switches = 0x08000000, .smbus = 0x00A41000};
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & (sim::lan1g::kLanInitDone | sim::lan1g::kPhyResetAsserted),
            sim::lan1g::kLanInitDone);

  // A device reset with the PHY reset: both bits, the configuration loaded.
  d.Write(sim::lan1g::kStatus, 0);
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset | sim::lan1g::kPhyReset);
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & (sim::lan1g::kLanInitDone | sim::lan1g::kPhyResetAsserted),
            sim::lan1g::kLanInitDone | sim::lan1g::kPhyResetAsserted);
  EXPECT_EQ(d.Read(sim::lan1g::kExtConfigControl), 0x00200009u);
  EXPECT_EQ(d.Read(sim::lan1g::kExtConfigSize), 0x00030000u);
  EXPECT_EQ(d.Read(sim::lan1g::kConfigSwitches), 0x08000000u);
  EXPECT_EQ(d.Read(sim::lan1g::kSmbusSource), 0x00A41000u);
  d.Write(sim::lan1g::kStatus, sim::lan1g::kPhyResetAsserted);
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & (sim::lan1g::kLanInitDone | sim::lan1g::kPhyResetAsserted),
            sim::lan1g::kPhyResetAsserted);

  // The PHY reset bit alone: bit 10 once it is let go.
  d.Write(sim::lan1g::kStatus, 0);
  d.Write(sim::lan1g::kControl, sim::lan1g::kPhyReset);
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & sim::lan1g::kPhyResetAsserted, 0u);
  d.Write(sim::lan1g::kControl, 0);
  EXPECT_NE(d.Read(sim::lan1g::kStatus) & sim::lan1g::kPhyResetAsserted, 0u);
}

namespace description {

TEST(Lan1gChipsetDescription, FwsmAndASilentPhy) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(lan1g_sim_test::kAdapterEntry + R"(device_id = 0x1182
fwsm = {valid = true, reset_allowed = true, mode = 2, locks = 3}
phy = {kind = "ambry", id = 0x01540120, silent_until_toggle = true}
)",
                                    "t.toml"),
            "");
  Lan1g& nic = *machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0));
  EXPECT_EQ(nic.personality, Lan1gPersonality::kChipset);
  EXPECT_EQ(nic.registers.Value(sim::lan1g::kFirmwareSemaphore), 0x8000u | 0x40u | 2u << 1 | 3u << 7);
  ASSERT_NE(nic.phy(), nullptr);
  EXPECT_EQ(&nic.phy()->kind(), &lan1g_phy::kAmbry);
  EXPECT_TRUE(nic.phy()->silent);
}

TEST(Lan1gChipsetDescription, BadValuesAreRefusedWithTheKey) {
  const struct Case {
    std::string toml;
    const char* error;
  } kCases[] = {
      {"fwsm = {mode = 8}\n", "key 'adapter[0].fwsm.mode'"},
      {"fwsm = {locks = -1}\n", "key 'adapter[0].fwsm.locks'"},
      {"fwsm = {valid = 1}\n", "key 'adapter[0].fwsm.valid'"},
      {"fwsm = {owner = 1}\n", "key 'adapter[0].fwsm.owner': unknown key"},
      {"phy = {kind = \"ambry\", id = 1, silent_until_toggle = \"yes\"}\n", "key 'adapter[0].phy.silent_until_toggle'"},
      {"phy = {kind = \"ambri\", id = 1}\n", "\"lindle\", \"ambry\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    const std::string error =
        machine.LoadDescription(lan1g_sim_test::kAdapterEntry + "device_id = 0x1180\n" + c.toml, "t.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace description
}  // namespace
