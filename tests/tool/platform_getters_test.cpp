// The platform and flash state rows: SMBIOS versions, re-key capability,
// configuration locks, host access, GbE version, flash IDs and the one-time
// protected-range listing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "console/output.h"
#include "engine/fwu_client.h"
#include "platform/kpa_glue.h"
#include "platform/platform_check.h"
#include "platform/spi_controller.h"
#include "report/feature_getters.h"
#include "support/quilmet_run.h"
#include "support/spi_machines.h"
#include "sim/hardware/pci.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PlatformOutcome {
  int code;
  std::string value;
};
PlatformOutcome Call(FeatureGetter getter) {
  std::vector<char> value(kValueBufferSize, '\0');
  const int code = getter(value.data());
  return {code, value.data()};
}

// The getter succeeds with this value.
void ExpectValue(FeatureGetter getter, const std::string& value, const std::string& name) {
  const PlatformOutcome got = Call(getter);
  EXPECT_EQ(got.code, 0) << name;
  EXPECT_EQ(got.value, value) << name;
}

void Put32(Bytes& image, std::uint32_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Verbose(bool on) {
  gSettings.Verbose = on ? 1 : 0;
  SetVerboseOutput(gSettings.Verbose);
}

// A BIOS information structure (version string 2) and an engine setup
// structure with the parts 16.1.30.2307 and the given signature.
Bytes PlatformBiosData() {
  Bytes data(20, 0);
  data[0] = 1;
  data[1] = 2;
  data[3] = 0xF0;
  return data;
}
Bytes WardenSetupData(const char* signature) {
  Bytes data(60, 0);
  const std::uint16_t parts[] = {16, 1, 30, 2307};
  for (int i = 0; i < 4; ++i) {
    data[4 + 2 * i] = static_cast<std::uint8_t>(parts[i]);
    data[5 + 2 * i] = static_cast<std::uint8_t>(parts[i] >> 8);
  }
  std::memcpy(data.data() + 52, signature, std::strlen(signature));
  return data;
}

// A sample machine, fresh tool state, and (unless asked not to) the flash
// set-up done as the feature preparation does it.
class PlatformGettersTest : public ::testing::Test {
 protected:
  PlatformGettersTest() { Start(test::SampleFlash()); }
  ~PlatformGettersTest() override { Stop(); }

  void Start(const sim::ChipsetSpiSetup& setup, bool set_up_flash = true) {
    Stop();
    spi_ = std::make_unique<test::SpiMachine>(setup);
    std::memset(&gSettings, 0, sizeof(gSettings));
    ResetFwuClient();
    ResetPlatformGetters();
    if (set_up_flash) {
      EXPECT_EQ(InitFlashAccess(), 0);
    }
    Console().clear();
  }
  void Stop() {
    if (!spi_) return;
    Verbose(false);
    ResetFwuClient();
    ResetPlatformGetters();
    spi_.reset();
  }
  sim::Machine& Machine() { return spi_->machine; }
  std::string& Console() { return spi_->machine.console.text; }

  std::unique_ptr<test::SpiMachine> spi_;
};

TEST_F(PlatformGettersTest, SmbiosVersions) {
  const struct Case {
    const char* name;
    Bytes table;
    bool verbose;
    const char* bios;
    const char* setup;
  } kCases[] = {
      {"both structures",
       sim::SmbiosBuilder()
           .Add(0, 0, PlatformBiosData(), {"Arvane", "ARV.0123.2026.1104"})
           .Add(131, 1, WardenSetupData("Kesa"))
           .Build(),
       false, "ARV.0123.2026.1104", "16.1.30.2307"},
      {"no structures", sim::SmbiosBuilder().Build(), false, "Not Available", "Not Available"},
      {"no structures, verbose", sim::SmbiosBuilder().Build(), true, "Not Available", "Not Available"},
      {"no version string, another signature",
       sim::SmbiosBuilder().Add(0, 0, PlatformBiosData(), {"Arvane"}).Add(131, 1, WardenSetupData("Oxly")).Build(),
       false, "Not Available", "Not Available"},
  };
  for (const Case& c : kCases) {
    Machine().smbios().table = c.table;
    Verbose(c.verbose);
    ExpectValue(GetBiosVersion, c.bios, c.name);
    ExpectValue(GetWardenSetupVersion, c.setup, c.name);
  }
}

TEST_F(PlatformGettersTest, RekeyCapable) {
  const struct Case {
    std::uint32_t capabilities;
    std::uint32_t lpc_f8;
    const char* value;
  } kCases[] = {
      {0x100, 0x00000000, "True"},   {0x000, 0x003F0000, "False"}, {0x000, 0x00400000, "True"},
      {0x0FF, 0x00FF0000, "True"},   {0x000, 0xFF3FFFFF, "False"},
  };
  for (const Case& c : kCases) {
    FwCapabilities = c.capabilities;
    Machine().pci().functions[sim::Pci::Key(0, 31, 0)].SetDword(0xF8, c.lpc_f8);
    ExpectValue(GetRekeyCapable, c.value, std::to_string(c.capabilities) + " " + std::to_string(c.lpc_f8));
  }
  // Its formatting failure is returned but not reported.
  EXPECT_EQ(GetRekeyCapable(nullptr), 3);
  EXPECT_EQ(Console(), "");
}

TEST_F(PlatformGettersTest, ConfigurationLocks) {
  const struct Case {
    const char* name;
    bool lock_down;
    bool set_up_flash;
    const char* value;
  } kCases[] = {
      {"locked", true, true, "Enabled"},
      {"not locked", false, true, "Disabled"},
      {"never determined", true, false, "Unknown"},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = test::SampleFlash();
    setup.lock_down = c.lock_down;
    Start(setup, c.set_up_flash);
    ExpectValue(GetBiosConfigLock, c.value, c.name);
    ExpectValue(GetGbeConfigLock, c.value, c.name);
  }
}

// The host's access to the engine and EC regions, from the descriptor's
// master records (the host's at 0x60, the EC's 16 bytes on at 0x70).
TEST_F(PlatformGettersTest, HostAccessToTheEngineAndEcRegions) {
  const struct Case {
    const char* name;
    std::function<void(sim::ChipsetSpiSetup&)> change;
    const char* read;
    const char* write;
    const char* ec_read;
    const char* ec_write;
  } kCases[] = {
      {"read only", nullptr, "Enabled", "Disabled", "Disabled", "Enabled"},
      {"write only", [](sim::ChipsetSpiSetup& s) { Put32(s.image, 0x60, 1u << 22); }, "Disabled", "Enabled", "Disabled",
       "Enabled"},
      {"EC reads and writes", [](sim::ChipsetSpiSetup& s) { Put32(s.image, 0x70, 1u << 22 | 1u << 10); }, "Enabled",
       "Disabled", "Enabled", "Enabled"},
      // The EC rows read the record without asking whether the descriptor is valid.
      {"no valid descriptor", [](sim::ChipsetSpiSetup& s) { s.descriptor_valid = false; }, "Unknown", "Unknown",
       "Disabled", "Enabled"},
      {"master section not readable", [](sim::ChipsetSpiSetup& s) { s.permissions = 0; }, "Unknown", "Unknown",
       "Unknown", "Unknown"},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = test::SampleFlash();
    if (c.change) c.change(setup);
    Start(setup);
    ExpectValue(GetHostReadAccess, c.read, c.name);
    ExpectValue(GetHostWriteAccess, c.write, c.name);
    ExpectValue(GetHostReadAccessEc, c.ec_read, c.name);
    ExpectValue(GetHostWriteAccessEc, c.ec_write, c.name);
    EXPECT_EQ(Console(), "") << c.name;
  }
  // Only the read rows say what they do, and only with -VERBOSE.
  Verbose(true);
  Call(GetHostReadAccess);
  EXPECT_EQ(Console(), "Get flash master region access status...done\n");
  Console().clear();
  Call(GetHostReadAccessEc);
  EXPECT_EQ(Console(), "Get EC region access status...done\n");
  Console().clear();
  Call(GetHostWriteAccess);
  Call(GetHostWriteAccessEc);
  EXPECT_EQ(Console(), "");
}

TEST_F(PlatformGettersTest, GbeVersion) {
  const struct Case {
    std::uint8_t high, low;
    const char* value;
  } kCases[] = {
      {0xA0, 0x00, "1.0"}, {0x12, 0x34, "0.1"}, {0xF0, 0x0F, "1.5"}, {0x00, 0x00, "Unknown"},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = test::SampleFlash();
    setup.image[0x1000 + 10] = c.high;
    setup.image[0x1000 + 11] = c.low;
    Start(setup);
    ExpectValue(GetGbeVersion, c.value, c.value);
  }
}

// A failing read is returned (the row then shows "Unknown"); the codes are
// silent, but the descriptor's own line prints once.
TEST_F(PlatformGettersTest, GbeVersionFailures) {
  const struct Case {
    const char* name;
    std::function<void(sim::ChipsetSpiSetup&)> change;
    int code;
    std::string printed;
  } kCases[] = {
      {"no valid descriptor", [](sim::ChipsetSpiSetup& s) { s.descriptor_valid = false; }, 328,
       "\nError 328: Invalid descriptor region.\n"},
      {"neither bank valid", [](sim::ChipsetSpiSetup& s) { s.image[0x1000 + 39] = 0xFF; }, 329, ""},
      {"region read-protected", [](sim::ChipsetSpiSetup& s) { s.protected_ranges[0] = 0x00028001; }, 316, ""},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = test::SampleFlash();
    c.change(setup);
    Start(setup);
    for (int call = 0; call < 2; ++call) {
      std::vector<char> value(kValueBufferSize, 'x');
      EXPECT_EQ(GetGbeVersion(value.data()), c.code) << c.name;
      EXPECT_EQ(value[0], 'x') << c.name;
    }
    EXPECT_EQ(Console(), c.printed) << c.name;
  }
}

TEST_F(PlatformGettersTest, SpiFlashIds) {
  const struct Case {
    const char* name;
    std::function<void(sim::ChipsetSpiSetup&)> change;
    bool set_up_flash;
    const char* first;
    const char* second;
  } kCases[] = {
      {"one component", nullptr, true, "EF4018", "Unknown"},
      {"two components", [](sim::ChipsetSpiSetup& s) { Put32(s.image, 0x14, 0x103); }, true, "EF4018", "C22017"},
      {"SAF mode", [](sim::ChipsetSpiSetup& s) { s.saf_mode = true; }, true, "0", "Unknown"},
      {"no flash set-up", nullptr, false, "Unknown", "Unknown"},
  };
  for (const Case& c : kCases) {
    sim::ChipsetSpiSetup setup = test::SampleFlash();
    if (c.change) c.change(setup);
    Start(setup, c.set_up_flash);
    ExpectValue(GetSpiFlashId1, c.first, c.name);
    ExpectValue(GetSpiFlashId2, c.second, c.name);
  }
}

TEST_F(PlatformGettersTest, ProtectedRangesListedOncePerRun) {
  sim::ChipsetSpiSetup setup = test::SampleFlash();
  setup.protected_ranges = {0x00120010, 0x7FFF7FFF, 0x80000000, 0x0034C020, 0x00010001};
  const std::string kListing =
      "Protected Range Register Base #0 0x10\nProtected Range Register Limit #0 0x12\n"
      "Protected Range Register Base #1 0x7FFF\nProtected Range Register Limit #1 0x7FFF\n"
      "Protected Range Register Base #2 0x0\nProtected Range Register Limit #2 0x0\n"
      "Protected Range Register Base #3 0x4020\nProtected Range Register Limit #3 0x34\n"
      "Protected Range Register Base #4 0x1\nProtected Range Register Limit #4 0x1\n";

  // No register base mapped yet: nothing is read and the listing still waits.
  Start(setup, false);
  Verbose(true);
  EXPECT_EQ(Call(GetSpiFlashId1).value, "Unknown");
  EXPECT_EQ(Console(), "");
  ASSERT_EQ(InitFlashAccess(), 0);
  Console().clear();

  EXPECT_EQ(Call(GetSpiFlashId2).value, "Unknown");
  EXPECT_EQ(Console(), "") << "the second component lists nothing";
  EXPECT_EQ(Call(GetSpiFlashId1).value, "EF4018");
  EXPECT_EQ(Console(), kListing);
  Console().clear();
  EXPECT_EQ(Call(GetSpiFlashId1).value, "EF4018");
  EXPECT_EQ(Console(), "") << "listed only the first time";

  // A new process lists again.
  ResetPlatformGetters();
  Call(GetSpiFlashId1);
  EXPECT_EQ(Console(), kListing);

  // The listing is at the verbose level.
  Console().clear();
  ResetPlatformGetters();
  Verbose(false);
  Call(GetSpiFlashId1);
  EXPECT_EQ(Console(), "");
}

// Each run of the program starts without the last run's register base and
// lists the ranges again.
TEST_F(PlatformGettersTest, EachRunStartsAfresh) {
  sim::ChipsetSpiSetup setup = test::SampleFlash();
  setup.protected_ranges[0] = 0x00120010;
  const std::string kFirst = "Protected Range Register Base #0 0x10\nProtected Range Register Limit #0 0x12\n";
  Start(setup);
  Verbose(true);
  Call(GetSpiFlashId1);
  ASSERT_EQ(Console().find(kFirst), 0u);
  spi_.reset();  // the listing stays done

  // A register base and a part that a run on another machine left behind.
  static std::uint8_t stale_page[0x100];
  SpiController().base = stale_page;
  SpiController().component_count = 1;
  sim::Machine other;
  test::RunQuilmet(other, {"-VER"});
  EXPECT_EQ(SpiController().base, nullptr);
  EXPECT_EQ(SpiController().component_count, 0u);

  spi_ = std::make_unique<test::SpiMachine>(setup);
  ASSERT_EQ(InitFlashAccess(), 0);
  Verbose(true);
  Console().clear();
  Call(GetSpiFlashId1);
  EXPECT_EQ(Console().find(kFirst), 0u) << Console();
}

// Every getter that reports its formatting failure says so and returns it.
TEST_F(PlatformGettersTest, FormattingFailureIsReported) {
  const std::string kLine = "\nError 3: Internal Error. Unexpected error occurred \n";
  for (FeatureGetter getter : {GetBiosVersion, GetWardenSetupVersion, GetBiosConfigLock, GetGbeConfigLock,
                               GetHostReadAccess, GetHostWriteAccess, GetHostReadAccessEc, GetHostWriteAccessEc,
                               GetGbeVersion, GetSpiFlashId1, GetSpiFlashId2}) {
    Console().clear();
    EXPECT_EQ(getter(nullptr), 3);
    EXPECT_EQ(Console(), kLine);
  }
}

// The bundled machine answers every row with a plausible value, quietly.
TEST(PlatformGettersOnTheDefaultMachine, EveryRowHasItsValue) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  {
    sim::ScopedMachine use(machine);
    ResetOutputState();
    ResetKpaGlue();
    ResetFwuClient();
    ResetSpiController();
    ResetPlatformGetters();
    ResetPlatformIdentity();
    ASSERT_NE(InitKPADriver(), 0);
    ASSERT_EQ(InitFlashAccess(), 0);
    FwCapabilities = 0x20005;
    const struct {
      FeatureGetter getter;
      const char* value;
    } kRows[] = {
        {GetBiosVersion, "ARV.0123.2026.1104"}, {GetWardenSetupVersion, "16.1.30.2307"},
        {GetRekeyCapable, "True"},              {GetBiosConfigLock, "Enabled"},
        {GetGbeConfigLock, "Enabled"},          {GetHostReadAccess, "Enabled"},
        {GetHostWriteAccess, "Disabled"},       {GetGbeVersion, "0.1"},
        {GetSpiFlashId1, "EF4014"},             {GetSpiFlashId2, "Unknown"},
        {GetHostReadAccessEc, "Enabled"},       {GetHostWriteAccessEc, "Enabled"},
    };
    for (const auto& row : kRows) ExpectValue(row.getter, row.value, row.value);
    EXPECT_EQ(machine.console.text, "");

    ResetPlatformGetters();
    Verbose(true);
    Call(GetSpiFlashId1);
    EXPECT_NE(machine.console.text.find("Protected Range Register Base #0 0xC0\n"
                                        "Protected Range Register Limit #0 0xFF\n"),
              std::string::npos)
        << machine.console.text;
    Verbose(false);

    ResetFwuClient();
    ResetPlatformGetters();
    EXPECT_NE(KPAUnMapPhysAddress(), 0);
    DestroyKPA();
    ResetSpiController();
    machine.RunExitHandlers();
  }
  EXPECT_TRUE(machine.memory.mappings.empty());
}

}  // namespace
