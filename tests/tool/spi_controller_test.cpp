// The SPI flash controller as the tool drives it: finding its register page
// on each chipset layout, chunked cycles, the read-access checks and their
// outcomes, part detection, time-outs and the GbE version word.
#include "platform/spi_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/output.h"
#include "os/mmio.h"
#include "sim/hardware/pci.h"
#include "platform/flash_descriptor.h"
#include "platform/kpa_glue.h"
#include "platform/platform_check.h"
#include "support/spi_machines.h"

namespace {

namespace spi = sim::spi;
using test::SampleFlash;
using test::SpiMachine;

const std::string kStrapLines =
    "Please assert Flash Descriptor Override Strap (GPIO33) to low, Power Cycle and Retry.\n"
    "If Protected Range Registers (memory address: SPIBAR + 74h -> 8Fh) are still set, contact the BIOS vendor.\n";

// The controller set up as InitFlashAccess leaves it, without the descriptor.
void Attach(std::uint32_t total_size = 512 * 1024) {
  SpiControllerState& spi = SpiController();
  ASSERT_EQ(GetSpiBar(&spi.base), 0);
  spi.descriptor_valid = true;
  spi.hardware_sequencing = true;
  spi.total_flash_size = total_size;
}

TEST(GetSpiBar, FindsTheRegisterPageOnEachLayout) {
  const struct Case {
    const char* name;
    std::uint16_t lpc;
    std::function<void(sim::Machine&)> adjust;
    int result;
    std::string printed;
  } kCases[] = {
      {"client: through the configuration window", 0x2100, nullptr, 0, ""},
      {"client: a 128-bus window", 0x2100,
       [](sim::Machine& m) { m.pci().functions[sim::Pci::Key(0, 0, 0)].SetDword(0x60, 0xE0000003); }, 0, ""},
      {"client: the base register's high dword is not an address", 0x2100,
       [](sim::Machine& m) { m.pci().functions[sim::Pci::Key(0, 0, 0)].SetDword(0x64, 0x00000001); }, 62,
       "\nUnexpected value reading PCI BAR Register (00000001E0000001)\n"},
      {"client: a reserved window length", 0x2100,
       [](sim::Machine& m) { m.pci().functions[sim::Pci::Key(0, 0, 0)].SetDword(0x60, 0xE0000007); }, 62, ""},
      {"client: base 0", 0x2100, [](sim::Machine& m) { m.pci().functions[sim::Pci::Key(0, 31, 5)].SetDword(0x10, 0); },
       62, ""},
      {"client: the function is absent", 0x2100, [](sim::Machine& m) { m.pci().functions.erase(sim::Pci::Key(0, 31, 5)); },
       62, ""},
      {"generation 16: from configuration space", 0x2200, nullptr, 0, ""},
      {"generation 16: base all ones", 0x2200,
       [](sim::Machine& m) { m.pci().functions[sim::Pci::Key(0, 31, 5)].SetDword(0x10, 0xFFFFFFFF); }, 62, ""},
      {"server A", 0x2104,
       [](sim::Machine& m) {
         m.pci().Add(0, 8, 2, 0x7A1C, 0x2014).SetDword(0xCC, 0x00004000);
         m.pci().Add(0x40, 29, 1, 0x7A1C, 0x2034).SetDword(0xC0, 0xE0000000);
       },
       0, ""},
      {"server A: base 0", 0x2124,
       [](sim::Machine& m) {
         m.pci().Add(0, 8, 2, 0x7A1C, 0x2014).SetDword(0xCC, 0x00004000);
         m.pci().Add(0x40, 29, 1, 0x7A1C, 0x2034).SetDword(0xC0, 0xE0000000);
         m.pci().functions[sim::Pci::Key(0, 31, 5)].SetDword(0x10, 0);
       },
       62, ""},
      {"server B: the bridge and the processor", 0x2185,
       [](sim::Machine& m) {
         m.os_identity().processor_signature = 0x00050654;
         m.pci().Add(0, 8, 2, 0x7A1C, 0x2014).SetDword(0xCC, 0x00004000);
         m.pci().Add(0x40, 29, 1, 0x7A1C, 0x2034).SetDword(0xC0, 0xE0000000);
         m.pci().functions[sim::Pci::Key(0, 0, 0)].SetDword(0x64, 0x00000001);  // the client road would fail
       },
       0, ""},
      {"server B's bridge with another processor takes the client road", 0x2185,
       [](sim::Machine& m) { m.pci().functions[sim::Pci::Key(0, 0, 0)].SetDword(0x64, 0x00000001); }, 62,
       "\nUnexpected value reading PCI BAR Register (00000001E0000001)\n"},
  };
  for (const Case& c : kCases) {
    SpiMachine m(SampleFlash(), c.lpc);
    if (c.adjust) c.adjust(m.machine);
    SetVerboseOutput(1);
    void* base = nullptr;
    EXPECT_EQ(GetSpiBar(&base), c.result) << c.name;
    EXPECT_NE(m.Printed().find(c.printed), std::string::npos) << c.name << ": " << m.Printed();
    if (c.result != 0) continue;
    // Only the register page stays mapped, and it is the controller's.
    ASSERT_EQ(m.machine.memory.mappings.size(), 1u) << c.name;
    EXPECT_EQ(m.machine.memory.mappings[0].physical, test::kSpiBase) << c.name;
    EXPECT_EQ(os::MmioRead32(static_cast<std::uint8_t*>(base) + spi::kRegion + 4), 0x000F0008u) << c.name;
    // A second call reuses the page.
    void* again = nullptr;
    EXPECT_EQ(GetSpiBar(&again), 0) << c.name;
    EXPECT_EQ(again, base) << c.name;
    EXPECT_EQ(m.machine.memory.mappings.size(), 1u) << c.name;
  }
}

TEST(RunSpiCycle, ReadsInChunksThatStopAt4KBoundaries) {
  const struct Case {
    std::uint32_t address, length;
    std::vector<sim::SpiCycleRecord> cycles;
  } kCases[] = {
      {0x8FC0, 100, {{spi::kRead, 0x8FC0, 64}, {spi::kRead, 0x9000, 36}}},
      {0x8FFA, 10, {{spi::kRead, 0x8FFA, 6}, {spi::kRead, 0x9000, 4}}},
      {0x8000, 200, {{spi::kRead, 0x8000, 64}, {spi::kRead, 0x8040, 64}, {spi::kRead, 0x8080, 64}, {spi::kRead, 0x80C0, 8}}},
      {0x8000, 0, {}},
  };
  for (const Case& c : kCases) {
    SpiMachine m(SampleFlash());
    Attach();
    std::vector<std::uint8_t> buffer(c.length + 1, 0xEE);
    EXPECT_EQ(RunSpiCycle(c.address, buffer.data(), c.length, kSpiCycleRead), 0);
    EXPECT_EQ(m.flash->cycles, c.cycles) << std::hex << c.address;
    const auto& image = m.flash->image();
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + c.length),
              std::vector<std::uint8_t>(image.begin() + c.address, image.begin() + c.address + c.length));
    EXPECT_EQ(buffer[c.length], 0xEE) << "nothing written past the buffer";
  }
}

TEST(RunSpiCycle, EachCycleReportsItsOwnErrors) {
  SpiMachine m(SampleFlash());
  Attach();
  SpiPartRecord part{};
  // A read-ID of a third component fails; the read after it must not see that failure.
  std::uint8_t id[4];
  EXPECT_EQ(RunSpiCycle(2, id, 4, kSpiCycleReadId), kErrSpiCycle);
  std::uint8_t data[8];
  EXPECT_EQ(RunSpiCycle(0x8000, data, 8, kSpiCycleRead), 0);
  EXPECT_EQ(DetectSpiPart(1, &part), kErrNoSpiPart);
  EXPECT_EQ(part.jedec_id, 0xE0C22017u);
  EXPECT_EQ(m.flash->cycles.back(), (sim::SpiCycleRecord{6, 1, 5})) << "a read-ID cycle carries the count field 4";
  EXPECT_EQ(m.machine.console.text, "");
}

TEST(RunSpiCycle, FaultsAndTimeOuts) {
  const struct Case {
    const char* name;
    void (*adjust)(sim::ChipsetSpiSetup&);
    int result;
    std::string printed;
    std::uint64_t at_least_ms;
  } kCases[] = {
      {"access error", [](sim::ChipsetSpiSetup& s) { s.access_error = true; }, kErrSpiAccess, "", 0},
      {"cycle error", [](sim::ChipsetSpiSetup& s) { s.cycle_error = true; }, kErrSpiCycle, "", 0},
      {"never finishes", [](sim::ChipsetSpiSetup& s) { s.never_finishes = true; }, kErrSpiTimeout,
       "\nTime out waiting for hardware to complete operation!\n", 20000},
      {"never available", [](sim::ChipsetSpiSetup& s) { s.always_busy = true; }, kErrSpiTimeout,
       "\nTime out waiting for hardware to become available!\n", 20000},
      {"slow but in time", [](sim::ChipsetSpiSetup& s) { s.busy_polls = 50; }, 0, "", 0},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    c.adjust(setup);
    SpiMachine m(setup);
    Attach();
    SetVerboseOutput(1);
    const std::uint64_t start = m.machine.clock.Now();
    std::uint8_t data[16];
    EXPECT_EQ(RunSpiCycle(0x8000, data, sizeof(data), kSpiCycleRead), c.result) << c.name;
    EXPECT_EQ(m.Printed(), c.printed) << c.name;
    EXPECT_GE(m.machine.clock.Now() - start, c.at_least_ms * sim::kMillisecond) << c.name;
  }
}

TEST(GetSafMode, CachedAndBoundedByTheBusyWait) {
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.always_busy = true;
    SpiMachine m(setup);
    Attach();
    std::uint32_t saf = 0;
    EXPECT_EQ(GetSafMode(&saf), kErrSpiTimeout);
    EXPECT_EQ(m.Printed(), "");
    EXPECT_EQ(GetSafMode(nullptr), 2);
  }
  {
    sim::ChipsetSpiSetup setup = SampleFlash();
    setup.saf_mode = true;
    SpiMachine m(setup);
    std::uint32_t saf = 0;
    EXPECT_EQ(GetSafMode(&saf), kErrInternal) << "no register base yet";
    Attach();
    EXPECT_EQ(GetSafMode(&saf), 0);
    EXPECT_EQ(saf, 1u);
    SpiPartRecord part{};
    EXPECT_EQ(DetectSpiPart(0, &part), 0);
    EXPECT_STREQ(part.name, "Default SAF mode SPI device");
    EXPECT_EQ(part.jedec_id, 0x80000000u);
    EXPECT_EQ(part.erase_block, 4096u);
    EXPECT_EQ(part.write_granularity, 0x40);
    EXPECT_EQ(DetectSpiPart(1, &part), kErrNoSpiPart);
    EXPECT_TRUE(m.flash->cycles.empty());
  }
}

TEST(ReadFlash, AccessCheckOutcomes) {
  const struct Case {
    const char* name;
    std::uint16_t lpc;
    void (*adjust)(sim::ChipsetSpiSetup&);
    std::uint32_t address, length;
    int result;
    std::string printed;
  } kCases[] = {
      {"BIOS region", 0x2100, nullptr, 0x8000, 32, 0, ""},
      {"GbE and descriptor regions together", 0x2100, nullptr, 0x0FF0, 32, 0, ""},
      {"the engine region is not readable by the host", 0x2100, nullptr, 0x3000, 16, kErrNoHostReadAccess, ""},
      {"the last page of a read is checked too", 0x2100, nullptr, 0x2FFF, 2, kErrNoHostReadAccess, ""},
      {"outside every region", 0x2100, nullptr, 0x10000, 16, kErrNoHostReadAccess, ""},
      {"past the end of flash", 0x2100, nullptr, 0x7FFF0, 0x20, kErrPastEndOfFlash, ""},
      {"a read-protected range, the strap lines once per page from there on", 0x2100,
       [](sim::ChipsetSpiSetup& s) { s.protected_ranges[1] = 0x00098009; }, 0x8000, 0x3000, kErrProtectedRange,
       kStrapLines + kStrapLines},
      {"a range that protects only writes", 0x2100, [](sim::ChipsetSpiSetup& s) { s.protected_ranges[1] = 0x00090009; },
       0x9000, 16, 0, ""},
      {"class 16 examines only the controller's twelve region registers", 0x2200,
       [](sim::ChipsetSpiSetup& s) { s.protected_ranges[0] = 0x00110010; }, 0x10000, 16, kErrNoHostReadAccess, ""},
      {"a failed cycle is a sequencing failure", 0x2100, [](sim::ChipsetSpiSetup& s) { s.cycle_error = true; }, 0x8000,
       16, kErrHardwareSequencing, ""},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    if (c.adjust != nullptr) c.adjust(setup);
    SpiMachine m(setup, c.lpc);
    Attach();
    SetVerboseOutput(1);
    std::vector<std::uint8_t> buffer(c.length);
    EXPECT_EQ(ReadFlash(c.address, c.length, buffer.data()), c.result) << c.name;
    EXPECT_EQ(m.Printed().substr(m.Printed().find("Please") == std::string::npos ? m.Printed().size()
                                                                                   : m.Printed().find("Please")),
              c.printed)
        << c.name;
    if (c.result == 0) {
      const auto& image = m.flash->image();
      EXPECT_EQ(buffer, std::vector<std::uint8_t>(image.begin() + c.address, image.begin() + c.address + c.length))
          << c.name;
    }
  }
}

TEST(ReadFlash, WithoutAValidDescriptorOrHardwareSequencing) {
  SpiMachine m(SampleFlash());
  Attach();
  std::uint8_t data[16];
  SpiController().descriptor_valid = false;  // permissions and the flash size no longer apply
  EXPECT_EQ(ReadFlash(0x3000, sizeof(data), data), 0);
  EXPECT_EQ(ReadFlash(0x7FFF8, sizeof(data), data), kErrNoHostReadAccess);
  SpiController().hardware_sequencing = false;
  EXPECT_EQ(ReadFlash(0x8000, sizeof(data), data), kErrSoftwareSequencing);
}

TEST(ReadFlashChecked, ShortensAReadPastTheEndAndRefusesOneBeyondIt) {
  SpiMachine m(SampleFlash());
  Attach(0x10000);
  std::vector<std::uint8_t> buffer(0x40, 0xEE);
  EXPECT_EQ(ReadFlashChecked(0xFFF0, 0x40, buffer.data()), 0);
  EXPECT_EQ(m.Printed(),
            "\nWarning: The length of data to read from flash extends past the end \n         of flash memory!  \n"
            "            Start Address: 0x0000FFF0 \n            Read Length: 64 \n            Total Flash Size: 64KB\n\n"
            "Y \n\n");
  const std::vector<sim::SpiCycleRecord> shortened = {{spi::kRead, 0xFFF0, 16}};
  EXPECT_EQ(m.flash->cycles, shortened);
  EXPECT_EQ(buffer[16], 0xEE);
  EXPECT_EQ(ReadFlashChecked(0x10000, 4, buffer.data()), kErrPastEndOfFlash);
  EXPECT_EQ(ReadFlashChecked(0x20000, 4, buffer.data()), kErrPastEndOfFlash);
  EXPECT_EQ(ReadFlashChecked(0x8000, 4, nullptr), 2);
  EXPECT_EQ(m.flash->cycles.size(), 1u);
}

TEST(ReadGbeVersion, FromTheFirstValidBank) {
  const struct Case {
    const char* name;
    void (*adjust)(sim::ChipsetSpiSetup&);
    int result;
    std::uint16_t word;
  } kCases[] = {
      {"first bank", nullptr, 0, 0x1234},
      {"second bank",
       [](sim::ChipsetSpiSetup& s) {
         s.image[0x1000 + 39] = 0xFF;
         s.image[0x2000 + 39] = 0xBF;
         s.image[0x2000 + 10] = 0x56;
         s.image[0x2000 + 11] = 0x78;
       },
       0, 0x5678},
      {"no valid bank", [](sim::ChipsetSpiSetup& s) { s.image[0x1000 + 39] = 0x40; }, kErrNoRegion, 0},
      {"no GbE region", [](sim::ChipsetSpiSetup& s) { s.regions[3] = 0x00000002; }, 0, 0},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = SampleFlash();
    if (c.adjust != nullptr) c.adjust(setup);
    SpiMachine m(setup);
    Attach();
    std::uint16_t word = 0xFFFF;
    EXPECT_EQ(ReadGbeVersion(&word), c.result) << c.name;
    EXPECT_EQ(word, c.word) << c.name;
  }
}

TEST(InitFlashAccess, DetectsTheComponentsOnce) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.image[0x15] = 0x01;  // two components
  setup.lock_down = true;
  SpiMachine m(setup);
  EXPECT_EQ(InitFlashAccess(), 0);
  const SpiControllerState& spi = SpiController();
  EXPECT_EQ(spi.component_count, 2u);
  EXPECT_EQ(spi.parts[0].jedec_id, 0xE0EF4018u);
  EXPECT_EQ(spi.parts[0].capabilities, 0x40u) << "component 0 takes the upper register";
  EXPECT_EQ(spi.parts[1].jedec_id, 0xE0C22017u);
  EXPECT_EQ(spi.parts[1].capabilities, 0x04u) << "a different part takes the lower one";
  const std::size_t cycles = m.flash->cycles.size();
  EXPECT_EQ(InitFlashAccess(), 0);
  EXPECT_EQ(m.flash->cycles.size(), cycles);
}

TEST(InitFlashAccess, AFailingFirstComponentLeavesNoComponents) {
  sim::ChipsetSpiSetup setup = SampleFlash();
  setup.jedec_ids.clear();  // read ID fails
  SpiMachine m(setup);
  EXPECT_EQ(InitFlashAccess(), 0);
  EXPECT_EQ(SpiController().component_count, 0u);
  EXPECT_EQ(SpiController().total_flash_size, 0u);
  EXPECT_EQ(m.Printed(), "\nError 341: FCERR is not equal to zero.\n");
}

}  // namespace

namespace {

TEST(InitFlashAccess, OnTheDefaultMachine) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  {
    sim::ScopedMachine use(machine);
    ResetOutputState();
    ResetKpaGlue();
    ResetSpiController();
    ResetPlatformIdentity();
    ASSERT_NE(InitKPADriver(), 0);
    EXPECT_EQ(InitFlashAccess(), 0);
    EXPECT_EQ(SpiController().component_count, 1u);
    EXPECT_EQ(SpiController().total_flash_size, 1u << 20);
    EXPECT_EQ(SpiController().parts[0].jedec_id, 0xE0EF4014u);
    std::uint32_t id = 0, reg = 0, table = 0;
    EXPECT_EQ(GetSpiComponentInfo(1, &id, &reg, &table), 1);
    EXPECT_EQ(table, 4u);
    std::uint16_t version = 0;
    EXPECT_EQ(ReadGbeVersion(&version), 0);
    EXPECT_EQ(version, 0x1005);
    std::uint32_t read = 0, write = 0;
    EXPECT_EQ(ReadHostEngineAccess(&read, &write), 0);
    EXPECT_EQ(read, 1u);
    EXPECT_NE(KPAUnMapPhysAddress(), 0);
    DestroyKPA();
    ResetSpiController();
    machine.RunExitHandlers();
  }
  EXPECT_TRUE(machine.memory.mappings.empty());
}

}  // namespace
