// The flash descriptor read through the controller: components and their
// sizes, the capability table, the GbE region, master access bits and the
// lock-down caches.
#include "platform/flash_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/messages.h"
#include "console/output.h"
#include "platform/spi_controller.h"
#include "support/spi_machines.h"
#include "sim/hardware/pci.h"

namespace {

using test::SampleFlash;
using test::SpiMachine;

void Put32(sim::ChipsetSpiSetup& setup, std::uint32_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) setup.image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ReadFlashDescriptor, ComponentsAndSizes) {
  const struct Case {
    const char* name;
    std::uint32_t map0, densities;
    std::uint32_t count, size0, size1, total;
    std::string printed;
  } kCases[] = {
      {"two components, 8 MB and 16 MB", 0x00000103, 0x54, 2, 8u << 20, 16u << 20, 24u << 20, ""},
      {"one component of 512 KB", 0x00000003, 0x00, 1, 512u << 10, 0, 512u << 10, ""},
      {"64 MB, the largest code", 0x00000003, 0x07, 1, 64u << 20, 0, 64u << 20, ""},
      {"four declared, two kept", 0x00000303, 0x11, 2, 1u << 20, 1u << 20, 2u << 20, ""},
      {"a reserved code is an unknown size, not a byte count", 0x00000103, 0x95, 2, 16u << 20, 0, 16u << 20,
       "Flash component 2: reserved density code 9, size unknown\n"},
      {"the component section elsewhere", 0x00000110, 0x00, 2, 512u << 10, 512u << 10, 1u << 20, ""},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    Put32(setup, 0x14, c.map0);
    Put32(setup, (c.map0 & 0xFF) * 16, c.densities);
    SpiMachine m(setup);
    SetVerboseOutput(1);
    EXPECT_EQ(InitFlashAccess(), 0) << c.name;
    const SpiControllerState& spi = SpiController();
    EXPECT_EQ(spi.component_count, c.count) << c.name;
    EXPECT_EQ(spi.parts[0].size, c.size0) << c.name;
    EXPECT_EQ(spi.parts[1].size, c.size1) << c.name;
    EXPECT_EQ(spi.total_flash_size, c.total) << c.name;
    EXPECT_STREQ(spi.parts[0].name, "<unknown>") << c.name;
    EXPECT_EQ(spi.parts[0].erase_opcode, 0xFF) << c.name;
    EXPECT_EQ(spi.parts[0].write_granularity, 64) << c.name << ": bit 2 of the lower capability register";
    EXPECT_NE(m.Printed().find(c.printed), std::string::npos) << c.name << ": " << m.Printed();
  }
}

TEST(ReadFlashDescriptor, NotReadWithoutAValidDescriptorOrWhenACycleFails) {
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.descriptor_valid = false;
    SpiMachine m(setup);
    EXPECT_EQ(InitFlashAccess(), 0);
    EXPECT_EQ(SpiController().component_count, 0u);
    EXPECT_TRUE(m.flash->cycles.empty());
  }
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.access_error = true;
    SpiMachine m(setup);
    EXPECT_EQ(InitFlashAccess(), 0);
    EXPECT_EQ(SpiController().component_count, 0u);
    EXPECT_EQ(m.flash->cycles.size(), 1u);
  }
}

TEST(GetSpiComponentInfo, IdsRegistersAndTheCapabilityTable) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.image[0x15] = 0x01;  // two components
  setup.image[0xF03] = 0x77;  // an entry's own byte 3 plays no part
  SpiMachine m(setup);
  ASSERT_EQ(InitFlashAccess(), 0);
  ASSERT_EQ(gCapabilityCount, 2u);
  EXPECT_EQ(gCapabilityTable[0].jedec_id, 0x00EF4018u);
  std::uint32_t id = 0, reg = 0, table = 0xDEAD;
  EXPECT_EQ(GetSpiComponentInfo(1, &id, &reg, &table), 1);
  EXPECT_EQ(id, 0x00EF4018u);
  EXPECT_EQ(reg, 0x40u);
  EXPECT_EQ(table, 0x11111111u);
  EXPECT_EQ(GetSpiComponentInfo(2, &id, &reg, &table), 2);
  EXPECT_EQ(id, 0x00C22017u);
  EXPECT_EQ(table, 0x22222222u);
  EXPECT_EQ(GetSpiComponentInfo(3, &id, &reg, &table), 0);
  EXPECT_EQ(GetSpiComponentInfo(0, &id, &reg, &table), 0);
  EXPECT_EQ(GetSpiComponentInfo(1, nullptr, &reg, &table), 0);
}

TEST(ReadFlashDescriptor, ACapabilityTableReachingPastTheDescriptorIsCut) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  Put32(setup, 0xEFC, 127u << 9 | 0xFE);  // 127 entries from 0xFE0: only four fit
  SpiMachine m(setup);
  ASSERT_EQ(InitFlashAccess(), 0);
  EXPECT_EQ(gCapabilityCount, 4u);
  for (const auto& cycle : m.flash->cycles) EXPECT_LT(cycle.address, 0x1000u);
  std::uint32_t id = 0, reg = 0, table = 0;
  EXPECT_EQ(GetSpiComponentInfo(2, &id, &reg, &table), 0);
}

TEST(GetGbeRegion, BoundsAndTheInvalidDescriptorMessage) {
  {
    SpiMachine m(SampleFlash());
    ASSERT_EQ(InitFlashAccess(), 0);
    std::uint32_t base = 0, size = 0;
    EXPECT_EQ(GetGbeRegion(&base, &size), 0);
    EXPECT_EQ(base, 0x1000u);
    EXPECT_EQ(size, 0x2000u);
  }
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.regions[3] = 0x00010002;
    SpiMachine m(setup);
    ASSERT_EQ(InitFlashAccess(), 0);
    std::uint32_t base = 0, size = 0;
    EXPECT_EQ(GetGbeRegion(&base, &size), kErrNoRegion);
  }
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.descriptor_valid = false;
    SpiMachine m(setup);
    ASSERT_EQ(InitFlashAccess(), 0);
    std::uint32_t base = 0, size = 0;
    EXPECT_EQ(GetGbeRegion(&base, &size), kErrInvalidDescriptor);
    EXPECT_EQ(GetGbeRegion(&base, &size), kErrInvalidDescriptor);
    EXPECT_EQ(m.Printed(), "\nError 328: Invalid descriptor region.\n") << "once per run";
  }
}

TEST(MasterAccess, HostAndFifthMasterBits) {
  SpiMachine m(SampleFlash());
  ASSERT_EQ(InitFlashAccess(), 0);
  std::uint32_t read = 9, write = 9;
  EXPECT_EQ(ReadHostEngineAccess(&read, &write), 0);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(write, 0u);
  EXPECT_EQ(ReadEcAccess(&read, &write), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(write, 1u);
  EXPECT_EQ(ReadEcAccess(nullptr, &write), kErrInternal);
  SpiController().descriptor_valid = false;
  EXPECT_EQ(ReadHostEngineAccess(&read, &write), kErrInvalidDescriptor);
}

TEST(Lockdown, CachedOncePerRun) {
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.lock_down = true;
    SpiMachine m(setup);
    ASSERT_EQ(InitFlashAccess(), 0);
    EXPECT_EQ(GetBiosLockdown(SpiController().base), 1u);
    EXPECT_EQ(GetGbeLockdown(nullptr), 1u);
  }
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    SpiMachine m(setup);
    m.machine.pci().functions[sim::Pci::Key(0, 31, 5)].SetDword(0x10, 0);  // no controller found
    EXPECT_EQ(InitFlashAccess(), 62);
    EXPECT_EQ(GetBiosLockdown(SpiController().base), kLockdownUnknown);
    EXPECT_EQ(GetGbeLockdown(SpiController().base), kLockdownUnknown);
  }
}

}  // namespace
