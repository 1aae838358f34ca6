// Software sequencing on the SPI flash controller model: cycles composed
// from the opcode menu reach the SPI part on its lines (prefix, opcode,
// address, data), atomic cycles wait for the part, the faults, and the
// flash descriptor a test image carries.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "os/mmio.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/machine.h"

namespace {

namespace spi = sim::spi;

constexpr std::uint64_t kSequencingBase = 0xFE020000;

sim::SpiPartRow Part() {
  return {.jedec_id = {0xEF, 0x40, 0x13},
          .id_90 = std::array<std::uint8_t, 2>{0xEF, 0x12},
          .id_ab = std::nullopt,
          .id_15 = std::nullopt,
          .size = 0x10000,
          .sector_size = 0x1000,
          .block_size = 0x8000,
          .page_size = 256,
          .chip_erase = 0xC7,
          .sector_erase = 0x20,
          .block_erase = 0x52,
          .page_program = true,
          .byte_program = false,
          .enable_write_status = true};
}

struct SoftwareSequencingBench {
  explicit SoftwareSequencingBench(sim::ChipsetSpiSetup setup) : flash(machine.clock, std::move(setup)) {
    EXPECT_TRUE(machine.memory.Add(flash.At(kSequencingBase)));
    page = reinterpret_cast<std::uint8_t*>(machine.memory.Map(kSequencingBase, flash.setup().page_bytes));
    // Menu: 01 02 03 04 05 90 20 52; types as a driver programs them; prefixes 06 and 50.
    Write(spi::kOpcodeMenuLow, 0x04030201);
    Write(spi::kOpcodeMenuHigh, 0x52209005);
    Write(spi::kPrefixOpcodes, 0xFA6F5006);
  }
  ~SoftwareSequencingBench() { machine.memory.Unmap(reinterpret_cast<std::uintptr_t>(page)); }

  std::uint32_t Read(std::uint32_t offset) { return os::MmioRead32(page + offset); }
  std::uint8_t Read8(std::uint32_t offset) { return os::MmioRead8(page + offset); }
  void Write(std::uint32_t offset, std::uint32_t value) { os::MmioWrite32(page + offset, value); }
  // Entry, data bytes (0: no data phase), atomic with prefix `prefix`.
  void Go(std::uint32_t address, std::uint32_t entry, std::uint32_t bytes, std::optional<std::uint32_t> prefix) {
    Write(spi::kAddress, address);
    std::uint32_t control = spi::kSoftwareGo | entry << spi::kSoftwareEntryShift;
    if (bytes != 0) control |= spi::kSoftwareData | (bytes - 1) << spi::kSoftwareCountShift;
    if (prefix) control |= spi::kSoftwareAtomic | (*prefix != 0 ? spi::kSoftwarePrefix : 0);
    Write(spi::kSoftwareCycle, control);
  }
  // Status reads until the cycle leaves progress (at most `limit`); the
  // status byte that ended it.
  std::uint8_t Wait(int limit, int* busy_reads = nullptr) {
    std::uint8_t status = Read8(spi::kSoftwareCycle);
    int busy = 0;
    while ((status & spi::kSoftwareInProgress) != 0 && busy < limit) {
      ++busy;
      status = Read8(spi::kSoftwareCycle);
    }
    if (busy_reads != nullptr) *busy_reads = busy;
    return status;
  }

  sim::Machine machine;
  sim::ScopedMachine use{machine};
  sim::ChipsetSpiController flash;
  std::uint8_t* page = nullptr;
};

sim::ChipsetSpiSetup WithPart(std::uint32_t part_busy_polls = 0) {
  sim::ChipsetSpiSetup setup;
  setup.page_bytes = 160;
  setup.descriptor_valid = false;
  setup.part = Part();
  setup.part_busy_polls = part_busy_polls;
  return setup;
}

TEST(ChipsetSpiSoftwareSequencing, ReadsAndIdentifiesThroughTheMenu) {
  sim::ChipsetSpiSetup setup = WithPart();
  setup.image.assign(0x10000, 0xFF);
  setup.image[0x1234] = 0xA5;
  setup.image[0x1235] = 0x5A;
  SoftwareSequencingBench bench(std::move(setup));
  EXPECT_EQ(bench.Read(spi::kStatus) & spi::kDescriptorValid, 0u);
  EXPECT_EQ(bench.flash.image().size(), 0x10000u) << "the part's memory is the image";

  bench.Go(0x1234, 2, 2, std::nullopt);
  EXPECT_EQ(bench.Wait(10), spi::kSoftwareDone);
  EXPECT_EQ(bench.Read(spi::kData) & 0xFFFF, 0x5AA5u);
  bench.Go(0, 5, 2, std::nullopt);  // 90h with its address
  EXPECT_EQ(bench.Wait(10) & spi::kSoftwareDone, spi::kSoftwareDone);
  EXPECT_EQ(bench.Read(spi::kData) & 0xFFFF, 0x12EFu);
  const std::vector<sim::SpiSoftwareCycle> cycles(bench.flash.software_cycles.begin(),
                                                  bench.flash.software_cycles.end());
  EXPECT_EQ(cycles, (std::vector<sim::SpiSoftwareCycle>{{.prefix = 0, .opcode = 0x03, .address = 0x1234, .bytes = 2},
                                                         {.prefix = 0, .opcode = 0x90, .address = 0, .bytes = 2}}));
  // Done and error clear by a 1 written; a 0 leaves them.
  bench.Write(spi::kSoftwareCycle, 0);
  EXPECT_EQ(bench.Read8(spi::kSoftwareCycle), spi::kSoftwareDone);
  bench.Write(spi::kSoftwareCycle, spi::kSoftwareDone | spi::kSoftwareError);
  EXPECT_EQ(bench.Read8(spi::kSoftwareCycle), 0);
}

// A program sent as an atomic cycle takes the write-enable prefix first and
// stays in progress while the part is busy.
TEST(ChipsetSpiSoftwareSequencing, AtomicCyclesWaitForThePart) {
  SoftwareSequencingBench bench(WithPart(3));
  bench.Write(spi::kData, 0x3C);
  bench.Go(0x100, 1, 1, 0u);
  int busy = 0;
  EXPECT_EQ(bench.Wait(100, &busy), spi::kSoftwareDone);
  EXPECT_EQ(busy, 3) << "three status reads of the part still saw it busy";
  EXPECT_EQ(bench.flash.image()[0x100], 0x3C);
  // Without the prefix the part ignores the program.
  bench.Write(spi::kSoftwareCycle, spi::kSoftwareDone);
  bench.Write(spi::kData, 0x00);
  bench.Go(0x101, 1, 1, std::nullopt);
  EXPECT_EQ(bench.Wait(100), spi::kSoftwareDone);
  EXPECT_EQ(bench.flash.image()[0x101], 0xFF);
  // A status write with the second prefix (50h) unprotects the part.
  bench.flash.part()->set_status(sim::spi_part::kBlockProtect);
  bench.Write(spi::kSoftwareCycle, spi::kSoftwareDone);
  bench.Write(spi::kData, 0x00);
  bench.Go(0, 0, 1, 1u);
  EXPECT_EQ(bench.Wait(100), spi::kSoftwareDone);
  EXPECT_EQ(bench.flash.part()->status(), 0);
  EXPECT_EQ(bench.flash.software_cycles.back(),
            (sim::SpiSoftwareCycle{.prefix = 0x50, .opcode = 0x01, .address = 0, .bytes = 1}));
}

TEST(ChipsetSpiSoftwareSequencing, Faults) {
  {
    sim::ChipsetSpiSetup setup = WithPart();
    setup.error_cycles = 1;
    SoftwareSequencingBench bench(std::move(setup));
    bench.Go(0, 2, 1, std::nullopt);
    EXPECT_EQ(bench.Wait(10), spi::kSoftwareError) << "the first cycle";
    bench.Write(spi::kSoftwareCycle, spi::kSoftwareError);
    bench.Go(0, 2, 1, std::nullopt);
    EXPECT_EQ(bench.Wait(10), spi::kSoftwareDone) << "the next";
  }
  {
    sim::ChipsetSpiSetup setup = WithPart();
    setup.busy_polls = 7;
    SoftwareSequencingBench bench(std::move(setup));
    bench.Go(0, 2, 1, std::nullopt);
    int busy = 0;
    EXPECT_EQ(bench.Wait(100, &busy), spi::kSoftwareDone);
    EXPECT_EQ(busy, 7);
  }
  {
    sim::ChipsetSpiSetup setup = WithPart();
    setup.always_busy = true;
    SoftwareSequencingBench bench(std::move(setup));
    EXPECT_EQ(bench.Read8(spi::kSoftwareCycle) & spi::kSoftwareInProgress, spi::kSoftwareInProgress);
    bench.Go(0, 2, 1, std::nullopt);
    EXPECT_TRUE(bench.flash.software_cycles.empty()) << "a go while busy is lost";
  }
}

// Without a part the software-sequencing registers are not there and the
// protected ranges keep their places.
TEST(ChipsetSpiSoftwareSequencing, OnlyWithAPart) {
  sim::ChipsetSpiSetup setup;
  setup.image.assign(0x1000, 0xFF);
  setup.protected_ranges[3] = 0x12345678;
  SoftwareSequencingBench bench(std::move(setup));
  EXPECT_EQ(bench.Read(spi::kProtectedRange + 12), 0x12345678u);
  EXPECT_EQ(bench.flash.part(), nullptr);
}

TEST(ChipsetSpiSoftwareSequencing, DescriptorImage) {
  std::vector<std::uint8_t> image(0x100, 0xFF);
  sim::WriteFlashDescriptor(image, 3, 0x03);
  EXPECT_EQ(image[0] | image[1] << 8 | image[2] << 16 | image[3] << 24, 0x0FF0A55A);
  EXPECT_EQ(image[4], 3);
  EXPECT_EQ(image[0x30], 0x03);
  std::vector<std::uint8_t> empty;
  sim::WriteFlashDescriptor(empty, 0x20, 0x01);
  EXPECT_EQ(empty.size(), 0x201u);
  EXPECT_EQ(empty[0x200], 0x01);
}

}  // namespace
