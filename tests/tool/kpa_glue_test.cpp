// The physical-access glue: the driver file on each kind of system, start-up
// with and without the library, configuration reads and page mappings.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/mmio.h"
#include "os/system.h"
#include "sim/hardware/pci.h"
#include "sim/windows/resources.h"
#include "platform/kpa_glue.h"
#include "quilmet.h"
#include "support/machines.h"
#include "support/quilmet_run.h"
#include "support/report_machines.h"

namespace {

using test::Banner;
using test::RunQuilmet;

const std::string kDriverError =
    "\nError 108: Fail to load driver (PCI access for Windows).\nTool needs to run with an administrator priviledge "
    "account. \n";

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path DriverPath(sim::Machine& machine, const char* folder = "System32") {
  return machine.files.Sandbox() / "C" / "Windows" / folder / "drivers" / "kpadrv.sys";
}

TEST(KpaStartup, DriverFileForEachSystem) {
  struct Case {
    const char* name;
    os::WORD architecture;
    bool wow64_functions;
    bool is_wow64_fails;
    bool disable_fails;
    std::uint16_t resource;  // 0: start-up fails with error 108
  };
  const Case cases[] = {
      {"x86", os::PROCESSOR_ARCHITECTURE_X86, true, false, false, 148},
      {"x64 under WOW64", os::PROCESSOR_ARCHITECTURE_AMD64, true, false, false, 149},
      {"IA-64", os::PROCESSOR_ARCHITECTURE_IA64, true, false, false, 149},
      {"ARM", os::PROCESSOR_ARCHITECTURE_ARM, true, false, false, 0},
      {"x64 without redirection calls", os::PROCESSOR_ARCHITECTURE_AMD64, false, false, false, 0},
      {"x64, WOW64 query fails", os::PROCESSOR_ARCHITECTURE_AMD64, true, true, false, 0},
      {"x64, redirection cannot be disabled", os::PROCESSOR_ARCHITECTURE_AMD64, true, false, true, 0},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    test::AddPlatform(machine);
    machine.os_identity().architecture = c.architecture;
    machine.os_identity().wow64_functions = c.wow64_functions;
    machine.os_identity().is_wow64_fails = c.is_wow64_fails;
    machine.os_identity().redirection_disable_fails = c.disable_fails;
    const auto started = RunQuilmet(machine, {"-INTVER"});
    if (c.resource == 0) {
      EXPECT_EQ(started.output, Banner() + kDriverError) << c.name;
      EXPECT_EQ(started.exit_code, 1) << c.name;
      EXPECT_EQ(machine.kpa().inits, 0) << c.name;
    } else {
      EXPECT_EQ(FileBytes(DriverPath(machine)), sim::DriverBlob(c.resource)) << c.name;
      EXPECT_FALSE(std::filesystem::exists(DriverPath(machine, "SysWOW64"))) << c.name;
      EXPECT_EQ(machine.kpa().inits, 1) << c.name;
      EXPECT_EQ(machine.kpa().destroys, 1) << c.name;
    }
    EXPECT_FALSE(machine.redirection_disabled) << c.name << ": redirection is always switched back on";
    EXPECT_TRUE(machine.handles.open.empty()) << c.name;
  }
}

TEST(KpaStartup, WithoutAdministratorRights) {
  sim::Machine machine;
  test::AddPlatform(machine);
  machine.os_identity().administrator = false;
  const auto run = RunQuilmet(machine, {"-FWSTS"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, Banner() + kDriverError);
  EXPECT_EQ(machine.kpa().destroys, 0);  // never initialised, never released
}

TEST(KpaStartup, MissingLibraryOrResource) {
  for (int fault = 0; fault < 2; ++fault) {
    sim::Machine machine;
    test::AddPlatform(machine);
    if (fault == 0) machine.kpa().present = false;
    if (fault == 1) machine.resources.clear();
    const auto run = RunQuilmet(machine, {"-FWSTS"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, Banner() + kDriverError);
  }
}

TEST(KpaStartup, DriverFileInUseIsUsedAsItIs) {
  sim::Machine machine;
  test::AddPlatform(machine);
  const auto path = DriverPath(machine);
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary);
    const auto blob = sim::DriverBlob(148);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  }
  machine.files.in_use_for.insert("kpadrv.sys");
  const auto before = std::filesystem::last_write_time(path);
  RunQuilmet(machine, {"-INTVER"});
  EXPECT_EQ(machine.kpa().inits, 1);
  EXPECT_TRUE(machine.kpa().initialised == false && machine.kpa().destroys == 1);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

TEST(KpaStartup, ReleasedExactlyOnceWhenTheUserBreaksIn) {
  sim::Machine machine;
  test::AddPlatform(machine);
  RunQuilmet(machine, {"-INTVER"});
  ASSERT_EQ(machine.console.ctrl_handlers.size(), 1u);
  sim::ScopedMachine use(machine);
  ConsoleCtrlHandler(os::CTRL_C_EVENT);  // the handler's thread after the main thread's clean-up
  CleanUp();
  EXPECT_EQ(machine.kpa().destroys, 1);
}

class KpaGlueTest : public ::testing::Test {
 protected:
  KpaGlueTest() : use_(machine_) {
    test::AddPlatform(machine_);
    ResetKpaGlue();
    EXPECT_NE(InitKPADriver(), 0);
  }
  ~KpaGlueTest() override {
    (void)KPAUnMapPhysAddress();  // clean-up: a test may have mapped nothing
    DestroyKPA();
  }
  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(KpaGlueTest, ConfigurationReads) {
  EXPECT_EQ(KpaPci_IN(0x8000B000), 0xA3607A1Cu);
  std::uint32_t value = 0;
  EXPECT_EQ(PciConfigRead(0, 22, 0, 0x43, &value), 0);  // the low bits of the offset are dropped
  EXPECT_EQ(value, test::kHealthyStatus.fwsts[0]);
  EXPECT_EQ(machine_.kpa().pci_reads.back(), 0x8000B040u);
  EXPECT_EQ(KpaPci_IN(PciAddress(3, 4, 5, 0)), 0xFFFFFFFFu);  // absent function
  std::uint32_t space[64] = {};
  EXPECT_EQ(ReadWportConfigSpace(space), 0);
  EXPECT_EQ(space[0x48 / 4], test::kHealthyStatus.fwsts[1]);
  machine_.kpa().pci_refuses = true;
  EXPECT_EQ(KpaPci_IN(0x8000B000), 0u);
}

TEST_F(KpaGlueTest, FindPciBusByDeviceId) {
  machine_.pci().Add(7, 0, 0, 0x7A1C, 0x1234);
  EXPECT_EQ(FindPciBusByDeviceId(0x1234), PciAddress(7, 0, 0, 0));
  EXPECT_EQ(FindPciBusByDeviceId(0x9999), 0u);
  struct Case {
    std::uint32_t base;
    std::size_t reads;
  };
  // The base register's length field sets how many buses are scanned.
  const Case cases[] = {{0xE0000000, 257}, {0xE0000002, 129}, {0xE0000004, 65}, {0xE0000006, 1}};
  for (const Case& c : cases) {
    machine_.pci().functions[sim::Pci::Key(0, 0, 0)].SetDword(0x60, c.base);
    machine_.kpa().pci_reads.clear();
    EXPECT_EQ(FindPciBusByDeviceId(0x9999), 0u);
    EXPECT_EQ(machine_.kpa().pci_reads.size(), c.reads) << std::hex << c.base;
  }
}

TEST_F(KpaGlueTest, PagesAreMappedOnceAndAllUnmapped) {
  EXPECT_EQ(KPAUnMapPhysAddress(), 1);  // nothing mapped
  machine_.memory.AddRam(0xFED1F000, 0x2000);
  machine_.memory.Write(0xFED1F800, 0x12345678, 4);

  auto* byte = static_cast<std::uint8_t*>(KPAMapPhysAddress(0xFED1F800));
  ASSERT_NE(byte, nullptr);
  ASSERT_EQ(machine_.memory.mappings.size(), 1u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(byte), machine_.memory.mappings[0].address + 0x800);
  EXPECT_EQ(os::MmioRead32(byte), 0x12345678u);
  os::MmioWrite32(byte + 4, 0xCAFEF00D);
  EXPECT_EQ(machine_.memory.Read(0xFED1F804, 4), 0xCAFEF00Du);

  // The same page again is the same mapping; another page is a second one.
  EXPECT_EQ(KPAMapPhysAddress(0xFED1F000), byte - 0x800);
  EXPECT_EQ(machine_.kpa().maps, 1);
  EXPECT_NE(KPAMapPhysAddress(0xFED20010), nullptr);
  EXPECT_EQ(machine_.memory.mappings.size(), 2u);

  EXPECT_NE(KPAUnMapPhysAddress(), 0);
  EXPECT_TRUE(machine_.memory.mappings.empty());
  EXPECT_EQ(KPAUnMapPhysAddress(), 1);
}

TEST_F(KpaGlueTest, RefusedMappingGivesNoAddress) {
  machine_.kpa().map_fails = true;
  EXPECT_EQ(KPAMapPhysAddress(0x1000), nullptr);
  EXPECT_EQ(KPAUnMapPhysAddress(), 1);
  // A library that claims success without an address is refused too, and
  // the page it did map is given back at once.
  machine_.kpa().map_fails = false;
  machine_.kpa().map_gives_no_address = true;
  EXPECT_EQ(KPAMapPhysAddress(0x1000), nullptr);
  EXPECT_EQ(machine_.kpa().maps, 1);
  EXPECT_EQ(machine_.kpa().unmaps, 1);
  EXPECT_TRUE(machine_.memory.mappings.empty());
  EXPECT_EQ(KPAUnMapPhysAddress(), 1);
  // When the library will not take it back then, the clean-up tries again,
  // and the page is never handed out without its address.
  machine_.kpa().unmap_fails = true;
  EXPECT_EQ(KPAMapPhysAddress(0x2000), nullptr);
  EXPECT_EQ(KPAMapPhysAddress(0x2010), nullptr);
  EXPECT_EQ(KPAUnMapPhysAddress(), 0);
  machine_.kpa().unmap_fails = false;
  EXPECT_NE(KPAUnMapPhysAddress(), 0);
  EXPECT_EQ(KPAUnMapPhysAddress(), 1);
  EXPECT_EQ(machine_.kpa().unmaps, machine_.kpa().maps);
  EXPECT_TRUE(machine_.memory.mappings.empty());
}

// A whole run on such a library stops with its error and leaves no page
// mapped (the run checks that nothing is left).
TEST(KpaStartup, MappingWithoutAnAddressIsReleased) {
  const std::vector<std::vector<std::string>> command_lines = {{}, {"-FEAT", "FW Version"}, {"-VERBOSE", "v.log"}};
  for (const auto& args : command_lines) {
    sim::Machine machine;
    test::LoadReportMachine(machine, test::ReportMachine::kDefault);
    machine.kpa().map_gives_no_address = true;
    const auto run = RunQuilmet(machine, args);
    EXPECT_EQ(run.exit_code, 1) << testing::PrintToString(args);
    EXPECT_TRUE(run.output.ends_with("\nError 107: Failed to create dependency list for features \n"))
        << run.output;
    EXPECT_GE(machine.kpa().maps, 1) << testing::PrintToString(args);
    EXPECT_EQ(machine.kpa().unmaps, machine.kpa().maps) << testing::PrintToString(args);
    EXPECT_EQ(machine.kpa().destroys, 1);
  }
}

}  // namespace
