// The 10-gigabit model's I2C bus on its pin register: the lines as software
// drives them, the SFP module's two pages and the thermal sensor, a module
// pulled out, a device reset mid-transfer, a stretched clock; the bus the
// QSFP board's two functions share and its claim; and the kind's `sfp` and
// `thermal` keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/blocks/i2c/i2c_bit_bang.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/phy/phy45.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"
#include "sim/machine.h"
#include "support/i2c_master.h"

namespace {

using sim::Lan10g;

// Software's view: the pin register's bits as the model places them.
test::I2cMaster MasterOn(Lan10g& nic) {
  sim::RegisterFile& registers = nic.registers;
  return test::I2cMaster(
      [&registers](std::uint32_t v) { registers.Write(sim::lan10g::kI2cControl, v, 4); },
      [&registers] { return static_cast<std::uint32_t>(registers.Read(sim::lan10g::kI2cControl, 4)); },
      nic.i2c_lines().bits());
}

std::vector<std::uint8_t> ModuleImage() {
  std::vector<std::uint8_t> image(512, 0);
  image[0] = 3;
  image[3] = 0x10;
  image[256 + 0x5F] = 0x3C;  // the diagnostic page
  return image;
}

TEST(Lan10gModel, I2cPinsReachTheModuleAndTheSensor) {
  sim::Clock clock;
  Lan10g nic(clock, sim::Lan10gPersonality::kVelnik);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kI2cControl, 4), 0xFu) << "both lines let go out of reset";
  const sim::I2cLineBits& bits = nic.i2c_lines().bits();
  EXPECT_EQ(bits.clock_in | bits.clock_out << 4 | bits.data_in << 8 | bits.data_out << 12, 0x8421u);
  EXPECT_EQ(bits.enable | bits.data_release | bits.clock_release, 0u) << "none on this register";
  EXPECT_EQ(nic.sfp(), nullptr);
  test::I2cMaster master = MasterOn(nic);
  EXPECT_FALSE(master.ReadAt(sim::lan10g::kSfpEeprom, 0).has_value()) << "no module plugged in";

  nic.UseSfp(ModuleImage());
  sim::ThermalSensor& sensor = nic.UseThermalSensor();
  sensor.SetTemperature(1, 0x2E);
  EXPECT_EQ(master.ReadAt(sim::lan10g::kSfpEeprom, 0), 3);
  EXPECT_EQ(master.ReadAt(sim::lan10g::kSfpEeprom, 3), 0x10);
  EXPECT_EQ(master.ReadAt(sim::lan10g::kSfpDiagnostics, 0x5F), 0x3C);
  EXPECT_EQ(master.ReadAt(sim::lan10g::kThermalSensor, 0x01), 0x2E);
  EXPECT_TRUE(master.WriteAt(sim::lan10g::kThermalSensor, 0x19, 0x55));
  EXPECT_EQ(sensor.Limit(1), 0x55);

  // Pulled out: nothing answers at either page; plugged in again, it does.
  nic.RemoveSfp();
  EXPECT_EQ(nic.sfp(), nullptr);
  EXPECT_FALSE(master.ReadAt(sim::lan10g::kSfpDiagnostics, 0x5F).has_value());
  EXPECT_EQ(master.ReadAt(sim::lan10g::kThermalSensor, 0x01), 0x2E);
  nic.UseSfp({3});
  EXPECT_EQ(master.ReadAt(sim::lan10g::kSfpEeprom, 0), 3);
  EXPECT_EQ(nic.i2c_lines().unanswered, 2u);

  // Both outputs low pull both lines low; a device reset lets go of them
  // and drops the transfer under way.
  nic.registers.Write(sim::lan10g::kI2cControl, 0, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kI2cControl, 4), 0u);
  master.Start();
  EXPECT_TRUE(master.Send(sim::lan10g::kThermalSensor));
  nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kI2cControl, 4), 0xFu);
  EXPECT_EQ(master.ReadAt(sim::lan10g::kThermalSensor, 0x01), 0x2E);
}

// The module is wired to the PHY's own bus as well, before or after the PHY
// is fitted, and pulled out of both.
TEST(Lan10gModel, TheModuleIsOnThePhysBusToo) {
  sim::Clock clock;
  Lan10g nic(clock, sim::Lan10gPersonality::kDorran);
  nic.UseSfp({3});
  sim::Phy45& phy = nic.UsePhy(sim::lan10g_phy::kNl, sim::lan10g_phy::kNl.id, 0, std::nullopt);
  EXPECT_TRUE(phy.i2c.Answers(sim::lan10g::kSfpEeprom >> 1));
  EXPECT_TRUE(phy.i2c.Answers(sim::lan10g::kSfpDiagnostics >> 1));
  EXPECT_EQ(phy.i2c.Read(sim::lan10g::kSfpEeprom >> 1, 0)->first, 3);
  nic.RemoveSfp();
  EXPECT_FALSE(phy.i2c.Answers(sim::lan10g::kSfpEeprom >> 1));
  EXPECT_FALSE(nic.i2c().Answers(sim::lan10g::kSfpEeprom >> 1));
  nic.UseSfp({3});
  EXPECT_TRUE(phy.i2c.Answers(sim::lan10g::kSfpDiagnostics >> 1));
}

// The lines' faults are the block's; a stretched clock is timed by the
// model's clock.
TEST(Lan10gModel, I2cClockStretchedOnTheModelsClock) {
  sim::Clock clock;
  Lan10g nic(clock, sim::Lan10gPersonality::kTessal);
  nic.UseThermalSensor().SetTemperature(0, 0x31);
  nic.i2c_lines().faults.clock_stretch_us = 300;
  test::I2cMaster master = MasterOn(nic);
  master.wait = [&clock] { clock.AdvanceTo(clock.Now() + sim::kMicrosecond); };
  EXPECT_EQ(master.ReadAt(sim::lan10g::kThermalSensor, 0x00), 0x31);
  EXPECT_EQ(master.waited_us, 900u) << "address, offset and address again";
}

void WriteBytesTo(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string SfpAdapter(std::uint8_t bus, const std::string& keys) {
  return "[[adapter]]\nbus = " + std::to_string(bus) +
         "\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = 0x5208\n" + keys;
}

TEST(Lan10gKind, SfpAndThermalKeys) {
  sim::Machine machine;
  WriteBytesTo(machine.files.cwd / "sfp.bin", ModuleImage());
  ASSERT_EQ(
      machine.LoadDescription(SfpAdapter(3, "sfp = {image = \"sfp.bin\"}\nthermal = {temperatures = [41, 38]}\n") +
                                  SfpAdapter(4, "sfp = {image = \"sfp.bin\", identifier = 2, ethernet = 0x08}\n") +
                                  SfpAdapter(5, "sfp = {identifier = 3}\n") +
                                  SfpAdapter(6, "sfp = {image = \"sfp.bin\", present = false}\n"),
                              (machine.files.cwd / "m.toml").string()),
      "");
  struct Case {
    std::uint8_t bus;
    bool plugged;
    std::uint8_t byte0, byte3, byte6, byte300, diagnostic_5f;
    bool thermal;
  };
  const Case cases[] = {
      {.bus = 3, .plugged = true, .byte0 = 3, .byte3 = 0x10, .byte6 = 0, .byte300 = 0, .diagnostic_5f = 0x3C,
       .thermal = true},
      {.bus = 4, .plugged = true, .byte0 = 2, .byte3 = 0x10, .byte6 = 0x08, .byte300 = 0, .diagnostic_5f = 0x3C,
       .thermal = false},
      {.bus = 5, .plugged = true, .byte0 = 3, .byte3 = 0, .byte6 = 0, .byte300 = 0xFF, .diagnostic_5f = 0xFF,
       .thermal = false},
      {.bus = 6, .plugged = false, .byte0 = 0, .byte3 = 0, .byte6 = 0, .byte300 = 0, .diagnostic_5f = 0,
       .thermal = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bus));
    auto* nic = machine.adapter<Lan10g>(sim::Pci::Key(c.bus, 0, 0));
    ASSERT_NE(nic, nullptr);
    ASSERT_EQ(nic->sfp() != nullptr, c.plugged);
    EXPECT_EQ(nic->i2c().Answers(sim::lan10g::kSfpDiagnostics >> 1), c.plugged);
    EXPECT_EQ(nic->thermal_sensor() != nullptr, c.thermal);
    if (!c.plugged) continue;
    EXPECT_EQ(nic->sfp()->Byte(0), c.byte0);
    EXPECT_EQ(nic->sfp()->Byte(3), c.byte3);
    EXPECT_EQ(nic->sfp()->Byte(6), c.byte6);
    EXPECT_EQ(nic->sfp()->Byte(300), c.byte300);
    EXPECT_EQ(nic->sfp()->Byte(256 + 0x5F), c.diagnostic_5f);
  }
  const sim::ThermalSensor* sensor = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0))->thermal_sensor();
  EXPECT_EQ(sensor->Register(0x00), 41);
  EXPECT_EQ(sensor->Register(0x01), 38);
  EXPECT_EQ(sensor->Register(0x23), 0);

  struct Refused {
    const char* keys;
    const char* error;
  };
  const Refused refused[] = {
      {"sfp = {image = \"big.bin\"}\n", "adapter[0].sfp.image"},
      {"sfp = {image = \"none.bin\"}\n", "adapter[0].sfp.image"},
      {"sfp = {identifier = 256}\n", "adapter[0].sfp.identifier"},
      {"sfp = {present = 1}\n", "adapter[0].sfp.present"},
      {"sfp = {vendor = \"x\"}\n", "'adapter[0].sfp.vendor': unknown key"},
      {"thermal = {temperatures = [1, 2, 3, 4, 5]}\n", "expected at most four"},
      {"thermal = {temperatures = [300]}\n", "adapter[0].thermal.temperatures[0]"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.keys);
    sim::Machine other;
    WriteBytesTo(other.files.cwd / "big.bin", std::vector<std::uint8_t>(513));
    const std::string error = other.LoadDescription(SfpAdapter(3, c.keys), (other.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The claim of a shared bus: the grant some reads of the pins after the
// request, or never; it goes with the request, and a device reset drops it.
TEST(Lan10gModel, SharedI2cBusGrantComesSomeReadsAfterTheRequest) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> grant_reads;
    std::uint32_t seen;  // reads that still find no grant (of at most 10)
  };
  const Case cases[] = {{"at once", 0, 0}, {"after three reads", 3, 3}, {"never", std::nullopt, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Lan10g nic(clock, sim::Lan10gPersonality::kVelnik);
    nic.shared_i2c = true;
    nic.i2c_grant_reads = c.grant_reads;
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant, 0u) << "not requested";
    nic.registers.Write(sim::lan10g::kPins, sim::lan10g::kPinBusGrant, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant, 0u)
        << "software cannot grant itself";
    nic.registers.Write(sim::lan10g::kPins, 0x100 | sim::lan10g::kPinBusRequest, 4);
    std::uint32_t missed = 0;
    while (missed <= 10 && (nic.registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant) == 0) ++missed;
    EXPECT_EQ(missed, c.seen);
    nic.registers.Write(sim::lan10g::kPins, 0x100, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kPins, 4), 0x100u) << "released";
  }
  sim::Clock clock;
  Lan10g nic(clock, sim::Lan10gPersonality::kVelnik);
  nic.shared_i2c = true;
  nic.registers.Write(sim::lan10g::kPins, sim::lan10g::kPinBusRequest, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant, sim::lan10g::kPinBusGrant);
  nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kPins, 4), 0u) << "a device reset drops the claim";
}

// The QSFP board's two functions reach one module on one bus, and the grant
// waits while the other function holds the bus.
TEST(Lan10gKind, QsfpBoardsFunctionsShareOneI2cBus) {
  sim::Machine machine;
  const std::string pair = "[[adapter]]\nbus = 7\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = 0x520F\n"
                           "sfp = {identifier = 13}\n"
                           "[[adapter]]\nbus = 7\ndevice = 0\nfunction = 1\nmodel = \"lan10g\"\ndevice_id = 0x520F\n";
  ASSERT_EQ(machine.LoadDescription(pair + SfpAdapter(3, "sfp = {identifier = 3}\n"), "m.toml"), "");
  auto* first = machine.adapter<Lan10g>(sim::Pci::Key(7, 0, 0));
  auto* second = machine.adapter<Lan10g>(sim::Pci::Key(7, 0, 1));
  auto* single = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->shared_i2c && second->shared_i2c);
  EXPECT_FALSE(single->shared_i2c);
  EXPECT_EQ(&second->i2c(), &first->i2c());
  EXPECT_NE(&single->i2c(), &first->i2c());
  test::I2cMaster master = MasterOn(*second);
  EXPECT_EQ(master.ReadAt(sim::lan10g::kSfpEeprom, 0), 13) << "function 1's lines reach function 0's module";

  first->registers.Write(sim::lan10g::kPins, sim::lan10g::kPinBusRequest, 4);
  EXPECT_EQ(first->registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant, sim::lan10g::kPinBusGrant);
  second->registers.Write(sim::lan10g::kPins, sim::lan10g::kPinBusRequest, 4);
  EXPECT_EQ(second->registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant, 0u) << "held by function 0";
  first->registers.Write(sim::lan10g::kPins, 0, 4);
  EXPECT_EQ(second->registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant, sim::lan10g::kPinBusGrant);
  single->registers.Write(sim::lan10g::kPins, sim::lan10g::kPinBusRequest, 4);
  EXPECT_EQ(single->registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinBusGrant, 0u)
      << "a board without the shared bus";
}

}  // namespace
