// The tool's flash descriptor decoding over any descriptor a flash could hold.
//
// Input: four bytes of the GbE region register, one byte of host read
// permissions, then the flash from address 0 (cut at 64 KB, padded with
// erased bytes). The controller model serves it through the register page;
// every pointer and count the descriptor gives must stay within it and
// within the tool's tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/output.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "os/system.h"
#include "platform/flash_descriptor.h"
#include "platform/platform_check.h"
#include "platform/spi_controller.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/machine.h"

namespace {

constexpr std::uint64_t kSpiBase = 0xFE010000;
constexpr std::size_t kFlashBytes = 0x10000;
constexpr std::size_t kHeader = 5;

bool KnownSize(std::uint32_t size) {
  for (std::uint32_t code = 0; code <= 7; ++code) {
    if (size == (512u * 1024u) << code) return true;
  }
  return size == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  // A machine of its own for each input: every input starts from the same
  // state, and nothing one leaves behind (logs, console text, time) piles up
  // over a long run.
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);

  sim::ChipsetSpiSetup setup;
  setup.image.assign(kFlashBytes, 0xFF);
  std::copy_n(data + kHeader, std::min(size - kHeader, kFlashBytes), setup.image.begin());
  setup.regions.fill(0x00007FFF);
  setup.regions[0] = 0x00000000;
  setup.regions[1] = 0x000F0008;
  setup.regions[3] = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  setup.permissions = data[4];
  sim::ChipsetSpiController flash(machine.clock, std::move(setup));
  fuzz::Check(machine.memory.Add(flash.At(kSpiBase)), "the register page is placed");
  const std::uintptr_t page = machine.memory.Map(kSpiBase, sim::spi::kPageSize);

  ResetOutputState();
  ResetSpiController();
  SetPlatformIdentity(14);
  SpiControllerState& spi = SpiController();
  spi.base = reinterpret_cast<void*>(page);
  spi.descriptor_valid = true;
  spi.hardware_sequencing = true;

  if (ReadFlashDescriptor() != 0) {
    for (const sim::SpiCycleRecord& cycle : flash.cycles) {
      fuzz::Check(cycle.address + cycle.bytes <= 0x1000, "a descriptor read outside the descriptor");
    }
    fuzz::Check(spi.component_count >= 1 && spi.component_count <= kMaxSpiComponents, "component count");
    fuzz::Check(gCapabilityCount <= kMaxCapabilityEntries, "capability table count");
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < spi.component_count; ++i) {
      fuzz::Check(KnownSize(spi.parts[i].size), "a component size no density code gives");
      total += spi.parts[i].size;
    }
    fuzz::Check(total == spi.total_flash_size, "the total is the sum of the components");
    for (std::uint32_t n = 0; n <= 3; ++n) {
      std::uint32_t id = 0, reg = 0, table = 0;
      const int found = GetSpiComponentInfo(n, &id, &reg, &table);
      fuzz::Check(found == 0 || (found == static_cast<int>(n) && n >= 1 && n <= spi.component_count),
                  "component info for a component that is not there");
    }
    // Whatever they answer, what they leave must be bits.
    std::uint32_t read = 0, write = 0;
    (void)ReadHostEngineAccess(&read, &write);
    fuzz::Check(read <= 1 && write <= 1, "access bits are bits");
    (void)ReadEcAccess(&read, &write);
    fuzz::Check(read <= 1 && write <= 1, "access bits are bits");
  }

  ResetSpiController();
  machine.memory.Unmap(page);
  machine.memory.Remove(kSpiBase);
  return 0;
}
