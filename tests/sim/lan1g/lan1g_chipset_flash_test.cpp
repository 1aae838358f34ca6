// The chipset flash controller of the gigabit model's types 19-24: memory
// BAR 1, the flash region it is built from, and the description key.
#include "sim/devices/lan1g/lan1g_chipset_flash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/lan1g_device.h"

namespace {

namespace spi = sim::spi;

TEST(Lan1gChipsetFlash, TypesNineteenToTwentyFourOfferBarOne) {
  for (const std::uint16_t device_id : {std::uint16_t{0x1130}, std::uint16_t{0x1180}, std::uint16_t{0x10D0}}) {
    sim::Machine machine;
    sim::PciFunction& function = machine.pci().Add(3, 0, 0, lan1g_sim_test::kVendor, device_id);
    sim::Lan1g nic(machine.clock, sim::Lan1gPersonality::kGeneric, device_id);
    nic.Attach(function);
    const bool chipset = device_id != 0x10D0;
    EXPECT_EQ(nic.chipset_flash() != nullptr, chipset) << std::hex << device_id;
    if (!chipset) continue;
    nic.UseChipsetFlash(sim::Lan1gChipsetFlashSetup({.base_sector = 4, .limit_sector = 7, .words = {}}));
    const std::uint32_t key = sim::Pci::Key(3, 0, 0);
    machine.pci().ConfigWrite(key, 0x14, 0xFE200000, 4);
    machine.pci().ConfigWrite(key, 0x04, 0x0002, 2);
    EXPECT_EQ(machine.memory.Read(0xFE200000, 4), 0x00070004u) << "the controller fitted last";
    EXPECT_EQ(machine.memory.Read(0xFE200000 + spi::kStatus, 2) & spi::kDescriptorValid, spi::kDescriptorValid);
    EXPECT_EQ(machine.memory.Read(0xFE200000 + 0x800, 4), 0u) << "past the page";
  }
}

// The valid bank holds the image with its signature made valid; the other
// bank and the sectors below the region are erased.
TEST(Lan1gChipsetFlash, RegionImageInTheValidBank) {
  const std::vector<std::uint16_t> words = {0x1111, 0x2222, 0x3333};
  for (const std::uint32_t bank : {0u, 1u, 2u}) {
    std::vector<std::uint16_t> image(0x20, 0xABCD);
    const sim::ChipsetSpiSetup setup =
        sim::Lan1gChipsetFlashSetup({.base_sector = 2, .limit_sector = 5, .valid_bank = bank, .erase_block = 0,
                                     .words = image});
    ASSERT_EQ(setup.image.size(), 6u * 4096);
    EXPECT_EQ(setup.own_region, 0x00050002u);
    EXPECT_EQ(setup.erase_block, 0);
    EXPECT_EQ(setup.page_bytes, 160u);
    const std::size_t start = 0x2000 + (bank == 1 ? 0x2000 : 0);
    const std::size_t other = 0x2000 + (bank == 1 ? 0 : 0x2000);
    EXPECT_EQ(setup.image[start], 0xCD);
    EXPECT_EQ(setup.image[start + 0x27], bank <= 1 ? 0x2B | 0x80 : 0x2B) << bank;
    EXPECT_EQ(setup.image[other + 0x27], 0xFF) << bank;
    EXPECT_EQ(setup.image[0x1FFF], 0xFF);
  }
}

TEST(Lan1gChipsetFlash, TheDescriptionFitsIt) {
  sim::Machine machine;
  lan1g_sim_test::WriteBytes(machine.files.cwd / "nvm.bin", {0x34, 0x12, 0x78, 0x56});
  const std::string plain = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x1150\n";
  ASSERT_EQ(machine.LoadDescription(plain + "flash = { base_sector = 1, limit_sector = 2, valid_bank = 1, "
                                            "erase_block = 256, image = \"nvm.bin\" }\n",
                                    (machine.files.cwd / "m.toml").string()),
            "");
  sim::Lan1g* nic = machine.adapter<sim::Lan1g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->chipset_flash(), nullptr);
  const std::vector<std::uint8_t>& flash = nic->chipset_flash()->image();
  EXPECT_EQ(flash[0x2000], 0x34);
  EXPECT_EQ(flash[0x2003], 0x56);
  EXPECT_EQ(flash[0x2027] & 0xC0, 0x80);
  EXPECT_EQ(nic->chipset_flash()->registers().Value(spi::kOwnRegion), 0x00020001u);
  EXPECT_EQ(nic->chipset_flash()->registers().Value(spi::kStatus) & spi::kEraseBlockBits, 0u);
  EXPECT_EQ(machine.memory.Read(0xF0080000, 4), 0x00020001u) << "BAR 1 decodes in the adapter's slot";

  const struct {
    std::string toml;
    const char* error;
  } kCases[] = {
      {plain + "flash = { erase_block = 1024 }\n", "is 256, 4096, 8192 or 65536"},
      {plain + "flash = { valid_bank = 3 }\n", "adapter[0].flash.valid_bank"},
      {plain + "flash = { base_sector = 8192 }\n", "adapter[0].flash.base_sector"},
      {plain + "flash = { image = \"odd.bin\" }\n", "holds half a word"},
      {plain + "flash = { image = \"big.bin\" }\n", "adapter[0].flash.image"},
      {plain + "flash = { sectors = 1 }\n", "adapter[0].flash.sectors"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine refused;
    lan1g_sim_test::WriteBytes(refused.files.cwd / "odd.bin", std::vector<std::uint8_t>(5));
    lan1g_sim_test::WriteBytes(refused.files.cwd / "big.bin", std::vector<std::uint8_t>(4098));
    const std::string error = refused.LoadDescription(c.toml, (refused.files.cwd / "t.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(refused.adapters().empty());
  }
}

}  // namespace
