// A machine with the chipset's SPI flash controller behind its configuration
// window, and the tool's controller state started fresh on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/machine.h"

namespace test {

constexpr std::uint32_t kSpiBase = 0xFE010000;
constexpr std::uint32_t kEcamBase = 0xE0000000;

// A 64 KB flash with a descriptor: one 512 KB component (so reads past
// 64 KB reach no region), the descriptor, BIOS, engine, GbE and platform
// regions, the host reading all but the engine region, a GbE bank with
// version 0x1234, and a capability table of two entries.
sim::ChipsetSpiSetup SampleFlash();

struct SpiMachine {
  explicit SpiMachine(const sim::ChipsetSpiSetup& setup, std::uint16_t lpc_device_id = 0x2100);
  ~SpiMachine();  // the tool's mappings undone, the library released, nothing left
  std::string Printed() const { return machine.console.text; }

  sim::Machine machine;
  std::unique_ptr<sim::ChipsetSpiController> flash;
  std::unique_ptr<sim::ScopedMachine> use;
};

}  // namespace test
