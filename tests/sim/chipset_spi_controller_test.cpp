// The SPI flash controller model as software drives it through its mapped
// register page: cycles, byte counts, busy polls, write-1-to-clear flags,
// the read-only configuration, and the faults a test can switch on.
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/mmio.h"
#include "os/processor.h"
#include "sim/machine.h"

namespace {

namespace spi = sim::spi;

constexpr std::uint64_t kSpiBase = 0xFE010000;

std::vector<std::uint8_t> CountingImage(std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return image;
}

// A machine with the controller's page in physical memory, mapped as the
// tool maps it.
struct SpiControllerBench {
  explicit SpiControllerBench(sim::ChipsetSpiSetup setup) : flash(machine.clock, std::move(setup)) {
    EXPECT_TRUE(machine.memory.Add(flash.At(kSpiBase)));
    page = reinterpret_cast<std::uint8_t*>(machine.memory.Map(kSpiBase, flash.setup().page_bytes));
  }
  ~SpiControllerBench() { machine.memory.Unmap(reinterpret_cast<std::uintptr_t>(page)); }

  std::uint32_t Read(std::uint32_t offset) { return os::MmioRead32(page + offset); }
  void Write(std::uint32_t offset, std::uint32_t value) { os::MmioWrite32(page + offset, value); }
  std::uint16_t Read16(std::uint32_t offset) { return os::MmioRead16(page + offset); }
  void Write16(std::uint32_t offset, std::uint16_t value) { os::MmioWrite16(page + offset, value); }
  // Starts a cycle the way a driver does: flags cleared by writing ones, the
  // address, then type, count and go in one write.
  void Start(std::uint32_t type, std::uint32_t address, std::uint32_t bytes) {
    Write(spi::kStatus, spi::kDone | spi::kCycleError | spi::kAccessError);
    Write(spi::kAddress, address);
    Write(spi::kStatus, spi::kGo | type << spi::kCycleShift | (bytes - 1) << spi::kCountShift);
  }
  // Polls until the cycle leaves progress, at most `limit` reads; the
  // status that ended it and the reads that saw it busy.
  std::uint32_t Wait(int limit, int* busy_reads = nullptr) {
    std::uint32_t status = Read(spi::kStatus);
    int busy = 0;
    while ((status & spi::kInProgress) != 0 && busy < limit) {
      ++busy;
      status = Read(spi::kStatus);
    }
    if (busy_reads != nullptr) *busy_reads = busy;
    return status;
  }
  std::vector<std::uint8_t> Data(std::uint32_t bytes) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(Read(spi::kData + (i & ~3u)) >> 8 * (i & 3)));
    return out;
  }

  sim::Machine machine;
  sim::ScopedMachine use{machine};
  sim::ChipsetSpiController flash;
  std::uint8_t* page = nullptr;
};

sim::ChipsetSpiSetup SampleFlash() {
  sim::ChipsetSpiSetup setup;
  setup.image = CountingImage(0x4000);
  setup.jedec_ids = {0x00EF4018, 0x00C22017};
  setup.part_status = 0x1C;
  return setup;
}

TEST(SpiFlashModel, CyclesEndWithTheirOwnOutcome) {
  constexpr std::uint32_t kFlags = spi::kDone | spi::kCycleError | spi::kAccessError;
  const struct Case {
    const char* name;
    void (*adjust)(sim::ChipsetSpiSetup&);
    std::uint32_t type, address, bytes;
    std::uint32_t flags;                // done and error bits after the cycle
    std::vector<std::uint8_t> data;     // expected data bytes; empty: the image's
  } kCases[] = {
      {"a full 64-byte read", nullptr, spi::kRead, 0x100, 64, spi::kDone, {}},
      {"a short read up to a 4 KB boundary", nullptr, spi::kRead, 0xFFA, 6, spi::kDone, {}},
      {"a read across a 4 KB boundary", nullptr, spi::kRead, 0xFFA, 10, spi::kDone | spi::kCycleError, {}},
      {"a read past the image", nullptr, spi::kRead, 0x3FF0, 32, spi::kDone | spi::kCycleError, {}},
      {"read ID of component 0", nullptr, spi::kReadId, 0, 4, spi::kDone, {0xEF, 0x40, 0x18, 0x00}},
      {"read ID of component 1", nullptr, spi::kReadId, 1, 4, spi::kDone, {0xC2, 0x20, 0x17, 0x00}},
      {"read ID of a missing component", nullptr, spi::kReadId, 2, 4, spi::kDone | spi::kCycleError, {}},
      {"read status", nullptr, spi::kReadStatus, 0, 1, spi::kDone, {0x1C}},
      {"an unknown cycle type", nullptr, 12, 0, 4, spi::kDone | spi::kCycleError, {}},
      {"an injected access error", [](sim::ChipsetSpiSetup& s) { s.access_error = true; }, spi::kRead, 0, 4,
       spi::kDone | spi::kAccessError, {}},
      {"an injected cycle error", [](sim::ChipsetSpiSetup& s) { s.cycle_error = true; }, spi::kReadId, 0, 4,
       spi::kDone | spi::kCycleError, {}},
      {"a read of a read-protected range",
       [](sim::ChipsetSpiSetup& s) { s.protected_ranges[2] = 0x00028002 | spi::kProtectReads; }, spi::kRead, 0x2FF0,
       16, spi::kDone | spi::kAccessError, {}},
      {"a protected range that guards writes only", [](sim::ChipsetSpiSetup& s) { s.protected_ranges[2] = 0x00020002; },
       spi::kRead, 0x2000, 16, spi::kDone, {}},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    if (c.adjust != nullptr) c.adjust(setup);
    SpiControllerBench bench(setup);
    bench.Start(c.type, c.address, c.bytes);
    const std::uint32_t status = bench.Wait(10);
    EXPECT_EQ(status & (kFlags | spi::kInProgress | spi::kGo), c.flags) << c.name;
    const std::vector<sim::SpiCycleRecord> expected_cycles = {{c.type, c.address, c.bytes}};
    EXPECT_EQ(bench.flash.cycles, expected_cycles) << c.name;
    if (c.flags != spi::kDone) continue;
    std::vector<std::uint8_t> expected = c.data;
    if (expected.empty()) expected.assign(setup.image.begin() + c.address, setup.image.begin() + c.address + c.bytes);
    EXPECT_EQ(bench.Data(static_cast<std::uint32_t>(expected.size())), expected) << c.name;
  }
}

TEST(SpiFlashModel, DoneAndErrorFlagsClearOnlyWhenOnesAreWritten) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.cycle_error = true;
  SpiControllerBench bench(setup);
  bench.Start(spi::kRead, 0, 4);
  ASSERT_EQ(bench.Wait(10) & 7, spi::kDone | spi::kCycleError);
  // Writing the word back with the flags as zeros leaves them standing.
  bench.Write(spi::kStatus, bench.Read(spi::kStatus) & ~7u);
  EXPECT_EQ(bench.Read(spi::kStatus) & 7, spi::kDone | spi::kCycleError);
  bench.Write(spi::kStatus, spi::kDone);
  EXPECT_EQ(bench.Read(spi::kStatus) & 7, spi::kCycleError);
  bench.Write(spi::kStatus, 7);
  EXPECT_EQ(bench.Read(spi::kStatus) & 7, 0u);
}

TEST(SpiFlashModel, BusyForTheConfiguredPollsOrForEver) {
  const struct Case {
    const char* name;
    void (*adjust)(sim::ChipsetSpiSetup&);
    int busy_reads;    // reads that see the cycle in progress (100: never ends)
    std::size_t cycles;  // cycles the controller took
  } kCases[] = {
      {"done at the first poll", nullptr, 0, 1},
      {"busy for three polls", [](sim::ChipsetSpiSetup& s) { s.busy_polls = 3; }, 3, 1},
      {"a cycle that never finishes", [](sim::ChipsetSpiSetup& s) { s.never_finishes = true; }, 100, 1},
      {"a controller that never becomes available", [](sim::ChipsetSpiSetup& s) { s.always_busy = true; }, 100, 0},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    if (c.adjust != nullptr) c.adjust(setup);
    SpiControllerBench bench(setup);
    bench.Start(spi::kRead, 0x40, 8);
    int busy = 0;
    const std::uint32_t status = bench.Wait(100, &busy);
    EXPECT_EQ(busy, c.busy_reads) << c.name;
    EXPECT_EQ((status & spi::kDone) != 0, c.busy_reads < 100) << c.name;
    EXPECT_EQ(bench.flash.cycles.size(), c.cycles) << c.name;
  }
}

TEST(SpiFlashModel, AGoWhileACycleRunsIsLost) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.busy_polls = 2;
  SpiControllerBench bench(setup);
  bench.Start(spi::kRead, 0x40, 8);
  bench.Write(spi::kStatus, spi::kGo | spi::kReadId << spi::kCycleShift);
  EXPECT_EQ(bench.flash.cycles.size(), 1u);
  EXPECT_EQ(bench.Wait(10) & 7, spi::kDone);
  EXPECT_EQ(bench.Data(8), std::vector<std::uint8_t>(setup.image.begin() + 0x40, setup.image.begin() + 0x48));
}

TEST(SpiFlashModel, ConfigurationReadsAsSetAndSoftwareCannotChangeIt) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.saf_mode = true;
  setup.lock_down = true;
  setup.permissions = 0x0000CB1D;
  setup.regions[3] = 0x00060005;
  setup.regions[11] = 0x7FFF0000;
  setup.protected_ranges[4] = 0x80FF8010;
  setup.capabilities_lower = 0x11;
  setup.capabilities_upper = 0x04;
  SpiControllerBench bench(setup);
  const std::uint32_t kStatusBits = spi::kSafMode | spi::kDescriptorValid | spi::kLockDown;
  const struct {
    std::uint32_t offset, value;
  } kExpected[] = {
      {spi::kPermissions, 0x0000CB1D},       {spi::kRegion + 12, 0x00060005},
      {spi::kRegion + 44, 0x7FFF0000}, {spi::kProtectedRange + 16, 0x80FF8010}, {spi::kCapabilitiesLower, 0x11},
      {spi::kCapabilitiesUpper, 0x04},
  };
  for (const auto& e : kExpected) {
    bench.Write(e.offset, ~e.value & ~(spi::kGo | 7u));
    EXPECT_EQ(bench.Read(e.offset), e.value) << std::hex << e.offset;
  }
  bench.Write(spi::kStatus, 0);
  EXPECT_EQ(bench.Read(spi::kStatus) & kStatusBits, kStatusBits);
}

TEST(SpiFlashModel, WriteAndEraseRespectLockDown) {
  for (const bool locked : {false, true}) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.lock_down = locked;
    SpiControllerBench bench(setup);
    bench.Start(spi::kErase4K, 0x1234, 1);
    EXPECT_EQ(bench.Wait(10) & 7, locked ? spi::kDone | spi::kAccessError : spi::kDone);
    EXPECT_EQ(bench.flash.image()[0x1FFF], locked ? setup.image[0x1FFF] : 0xFF);
    bench.Write(spi::kData, 0x12345678);
    bench.Start(spi::kWrite, 0x1000, 4);
    EXPECT_EQ(bench.Wait(10) & 7, locked ? spi::kDone | spi::kAccessError : spi::kDone);
    EXPECT_EQ(bench.flash.image()[0x1001], locked ? setup.image[0x1001] : 0x56);
  }
}

// A network function's view: the region register at 0x00, a 160-byte page,
// status and control as two 16-bit registers.
TEST(SpiFlashModel, SmallPageWithRegionAnd16BitHalves) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.page_bytes = 160;
  setup.own_region = 0x00020001;
  setup.erase_block = 2;
  setup.permissions = 0x1234;
  SpiControllerBench bench(setup);
  bench.Write(spi::kOwnRegion, 0);
  EXPECT_EQ(bench.Read(spi::kOwnRegion), 0x00020001u);
  EXPECT_EQ(bench.Read(spi::kPermissions), 0x1234u);
  EXPECT_EQ(bench.flash.registers().size(), 160u);
  EXPECT_EQ(bench.Read16(spi::kStatus) & (spi::kEraseBlockBits | spi::kDescriptorValid),
            2u << spi::kEraseBlockShift | spi::kDescriptorValid);
  bench.Write16(spi::kStatus, spi::kEraseBlockBits);
  EXPECT_EQ(bench.Read16(spi::kStatus) & spi::kEraseBlockBits, 2u << spi::kEraseBlockShift) << "read-only";
  bench.Write(spi::kAddress, 0x1002);
  bench.Write16(spi::kStatus + 2, (1u << 8) | (spi::kRead << 1));  // two bytes, no go yet
  EXPECT_TRUE(bench.flash.cycles.empty());
  bench.Write16(spi::kStatus + 2, static_cast<std::uint16_t>(bench.Read16(spi::kStatus + 2) | 1));
  EXPECT_EQ(bench.Read16(spi::kStatus) & 7, spi::kDone);
  const std::vector<sim::SpiCycleRecord> expected = {{spi::kRead, 0x1002, 2}};
  EXPECT_EQ(bench.flash.cycles, expected);
  EXPECT_EQ(bench.Read16(spi::kData), setup.image[0x1002] | setup.image[0x1003] << 8);
}

TEST(SpiFlashModel, EraseTakesTheBlockSizeTheStatusShows) {
  const struct {
    std::optional<std::uint8_t> block;
    std::uint32_t first, bytes;  // erased by an erase at 0x2345
  } kCases[] = {{std::nullopt, 0x2000, 0x1000}, {0, 0x2300, 0x100}, {1, 0x2000, 0x1000}, {2, 0x2000, 0x2000}};
  for (const auto& c : kCases) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.image = CountingImage(0x10000);
    setup.erase_block = c.block;
    SpiControllerBench bench(setup);
    bench.Start(spi::kErase, 0x2345, 1);
    EXPECT_EQ(bench.Wait(10) & 7, spi::kDone);
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
      const bool erased = i >= c.first && i < c.first + c.bytes;
      if (bench.flash.image()[i] != (erased ? 0xFF : setup.image[i])) {
        ADD_FAILURE() << "block " << int{c.block.value_or(9)} << " byte " << std::hex << i;
        break;
      }
    }
  }
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.erase_block = 3;
  SpiControllerBench bench(setup);
  bench.Start(spi::kErase, 0, 1);
  EXPECT_EQ(bench.Wait(10) & 7, spi::kDone | spi::kCycleError) << "a 64 KB block past a 16 KB image";
}

TEST(SpiFlashModel, ErrorsForSomeCyclesAndABlockThatNeverErases) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.error_cycles = 2;
  setup.failing_erase_address = 0x1800;
  SpiControllerBench bench(setup);
  for (const std::uint32_t expected : {spi::kDone | spi::kCycleError, spi::kDone | spi::kCycleError, spi::kDone}) {
    bench.Start(spi::kRead, 0, 4);
    EXPECT_EQ(bench.Wait(10) & 7, expected);
  }
  bench.Start(spi::kErase, 0x1000, 1);
  EXPECT_EQ(bench.Wait(10) & 7, spi::kDone | spi::kCycleError);
  EXPECT_EQ(bench.flash.image()[0x1000], setup.image[0x1000]);
  bench.Start(spi::kErase, 0x2000, 1);
  EXPECT_EQ(bench.Wait(10) & 7, spi::kDone);
}

TEST(SpiFlashModel, ProcessorSignatureComesFromTheMachine) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.os_identity().processor_signature = 0x00050654;
  int info[4] = {-1, -1, -1, -1};
  os::CpuId(info, 1);
  EXPECT_EQ(static_cast<std::uint32_t>(info[0]), 0x00050654u);
  os::CpuId(info, 0);
  EXPECT_EQ(info[0], 1);
}

}  // namespace

namespace {

TEST(ChipsetSpiControllerDescription, PlacesTheControllerAndItsWindow) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription(R"(
[spi_flash]
base = 0xFE010000
ecam_base = 0xE0000000
size = 0x10000
data = [{ at = 0x14, hex = "03 01 00 00" }, { at = 0xFFFE, hex = "AB CD" }]
jedec_ids = [0xEF4018]
permissions = 0x1B
regions = [0, 0x000F0008]
lock_down = true
busy_polls = 2
)", "spi.toml");
  ASSERT_EQ(error, "");
  ASSERT_NE(machine.chipset_spi, nullptr);
  const auto& image = machine.chipset_spi->image();
  EXPECT_EQ(image.size(), 0x10000u);
  EXPECT_EQ(image[0x15], 0x01);
  EXPECT_EQ(image[0xFFFF], 0xCD);
  EXPECT_EQ(image[0x100], 0xFF);
  EXPECT_EQ(machine.memory.Read(0xFE010000 + spi::kRegion + 4, 4), 0x000F0008u);
  EXPECT_EQ(machine.memory.Read(0xFE010000 + spi::kRegion + 8, 4), 0x00007FFFu) << "undescribed regions are unused";
  EXPECT_EQ(machine.memory.Read(0xFE010000 + spi::kStatus, 4), spi::kDescriptorValid | spi::kLockDown);
  machine.pci().Add(0, 31, 5, 0x7A1C, 0x2123).SetDword(0x10, 0xFE010000);
  EXPECT_EQ(machine.memory.Read(0xE00FD010, 4), 0xFE010000u);
}

TEST(ChipsetSpiControllerDescription, RefusesWhatCannotBe) {
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"[spi_flash]\nsize = 4096\n", "needs its register page 'base'"},
      {"[spi_flash]\nbase = 0xFE010000\n", "either an 'image' file or an erased flash's 'size'"},
      {"[spi_flash]\nbase = 0xFE010000\nsize = 16\nimage = \"x.bin\"\n", "either an 'image'"},
      {"[spi_flash]\nbase = 0xFE010800\nsize = 16\n", "4 KB boundary"},
      {"[spi_flash]\nbase = 0xFE010000\nsize = 16\ndata = [{ at = 15, hex = \"01 02\" }]\n", "past the end"},
      {"[spi_flash]\nbase = 0xE0100000\necam_base = 0xE0000000\nsize = 16\n", "in the configuration window"},
      {"[spi_flash]\nbase = 0xFE010000\nsize = 0x4000001\n", "spi_flash.size"},
      {"[spi_flash]\nbase = 0xFE010000\nsize = 16\njedec_ids = [1, 2, 3]\n", "at most two parts"},
      {"[spi_flash]\nbase = 0xFE010000\nsize = 16\nregions = [0,0,0,0,0,0,0,0,0,0,0,0,0]\n", "at most 12"},
      {"[spi_flash]\nbase = 0xFE010000\nsize = 16\nturbo = true\n", "unknown key"},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    const std::string error = machine.LoadDescription(c.text, "spi.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(machine.chipset_spi, nullptr) << c.text;
  }
}

// A controller that cannot be placed refuses the whole description, naming
// where it is described, and leaves the machine as it was; describing the
// controller again in the same place is no overlap with itself.
TEST(ChipsetSpiControllerDescription, APlaceAlreadyTakenChangesNothing) {
  sim::Machine machine;
  ASSERT_TRUE(machine.memory.AddRam(0xFE010000, 0x1000));
  ASSERT_TRUE(machine.memory.AddRam(0xE8000000, 0x1000));
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"[os]\nprocessor_signature = 0x906EA\n[spi_flash]\nbase = 0xFE010000\nsize = 16\n",
       "spi.toml:3: key 'spi_flash.base': the register page overlaps other memory"},
      {"[os]\nprocessor_signature = 0x906EA\n[spi_flash]\nbase = 0xFE020000\necam_base = 0xE0000000\nsize = 16\n",
       "spi.toml:3: key 'spi_flash.ecam_base': the configuration window overlaps other memory"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(machine.LoadDescription(c.text, "spi.toml"), c.error);
    EXPECT_EQ(machine.chipset_spi, nullptr);
    EXPECT_NE(machine.os_identity().processor_signature, 0x806C1u) << "nothing of the description is kept";
    EXPECT_EQ(machine.memory.region_count(), 2u);
  }
  const char* kPlaced = "[spi_flash]\nbase = 0xFE020000\necam_base = 0xD0000000\nsize = 16\n";
  ASSERT_EQ(machine.LoadDescription(kPlaced, "spi.toml"), "");
  ASSERT_EQ(machine.LoadDescription(kPlaced, "again.toml"), "");
  EXPECT_EQ(machine.memory.region_count(), 4u);
}

}  // namespace
