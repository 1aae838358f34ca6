#include "support/spi_machines.h"

#include <gtest/gtest.h>

#include "console/output.h"
#include "platform/kpa_glue.h"
#include "platform/platform_check.h"
#include "platform/spi_controller.h"
#include "support/machines.h"

namespace test {
namespace {

void Put32(std::vector<std::uint8_t>& image, std::uint32_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

sim::ChipsetSpiSetup SampleFlash() {
  sim::ChipsetSpiSetup setup;
  setup.image.assign(0x10000, 0xFF);
  auto& image = setup.image;
  for (std::uint32_t i = 0x8000; i < 0x10000; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
  Put32(image, 0x14, 0x00000003);  // one component, component section at 0x30
  Put32(image, 0x18, 0x00000006);  // master section at 0x60
  Put32(image, 0x30, 0x00000000);  // 512 KB
  Put32(image, 0x60, 1u << 10);    // host: engine region readable, not writable
  Put32(image, 0x70, 1u << 22);    // fifth master: writable, not readable
  Put32(image, 0xEFC, 2u << 9 | 0xF0);  // two capability entries at 0xF00
  Put32(image, 0xF00, 0x001840EF);
  Put32(image, 0xF04, 0x11111111);
  Put32(image, 0xF08, 0xAA1720C2);
  Put32(image, 0xF0C, 0x22222222);
  image[0x1000 + 39] = 0x80;  // GbE bank 0 valid
  image[0x1000 + 10] = 0x12;
  image[0x1000 + 11] = 0x34;
  setup.jedec_ids = {0x00EF4018, 0x00C22017};
  setup.permissions = 0x0000001B;  // all but the engine region
  setup.regions.fill(0x00007FFF);
  setup.regions[0] = 0x00000000;  // descriptor 0x0000-0x0FFF
  setup.regions[1] = 0x000F0008;  // BIOS 0x8000-0xFFFF
  setup.regions[2] = 0x00050003;  // engine 0x3000-0x5FFF
  setup.regions[3] = 0x00020001;  // GbE 0x1000-0x2FFF
  setup.regions[4] = 0x00070006;  // platform data 0x6000-0x7FFF
  setup.capabilities_lower = 0x04;
  setup.capabilities_upper = 0x40;
  return setup;
}

SpiMachine::SpiMachine(const sim::ChipsetSpiSetup& setup, std::uint16_t lpc_device_id) {
  AddPlatform(machine, lpc_device_id);
  EXPECT_TRUE(machine.pci().MapEcam(kEcamBase, 0, 255));
  machine.pci().Add(0, 31, 5, 0x7A1C, 0x2123).SetDword(0x10, kSpiBase);
  flash = std::make_unique<sim::ChipsetSpiController>(machine.clock, setup);
  EXPECT_TRUE(machine.memory.Add(flash->At(kSpiBase)));
  use = std::make_unique<sim::ScopedMachine>(machine);
  ResetOutputState();
  ResetKpaGlue();
  ResetSpiController();
  ResetPlatformIdentity();
  EXPECT_NE(InitKPADriver(), 0);
}

SpiMachine::~SpiMachine() {
  EXPECT_NE(KPAUnMapPhysAddress(), 0);
  DestroyKPA();
  machine.RunExitHandlers();
  EXPECT_TRUE(machine.memory.mappings.empty());
  ResetSpiController();
  use.reset();
}

}  // namespace test
