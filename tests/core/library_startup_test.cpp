// Start-up and shut-down of the library: its settings from the registry and
// the environment, the access mode, the OS check and the driver connection.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwlioctllib.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

struct Started {
  bool map_to_user;
  HWL_DEBUG_MASK mask;
};

// A machine with the driver on disk; `settings` adds registry values of the
// library's key (none: the key is missing).
struct LibraryMachine {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  // `faults` adds sections of their own.
  explicit LibraryMachine(const std::string& settings = "", const std::string& faults = "") {
    std::string description =
        "[[file_versions]]\npath = '" + std::string(test::kDriverImage) + "'\nfile_version = \"1.3.0.6\"\n" + faults;
    if (!settings.empty()) description += "[registry.'HKLM\\Software\\Arvane\\SDK']\n" + settings;
    EXPECT_EQ(machine.LoadDescription(description, "l.toml"), "");
    HwlResetTraceState();
  }
  ~LibraryMachine() {
    EXPECT_EQ(HwlShutdownOs(), 0u);
    HwlResetTraceState();
    EXPECT_TRUE(machine.handles.open.empty());
    EXPECT_TRUE(machine.allocations.live.empty());
    EXPECT_EQ(machine.hwl_driver().live(), 0u);
  }
};

TEST(LibraryStartup, Settings) {
  const struct {
    const char* name;
    std::string registry;
    const char* environment;  // JX_DEBUG_LOG, or null
    bool map_to_user;
    HWL_DEBUG_MASK mask;
  } kCases[] = {
      {"no key", "", nullptr, true, 0},
      {"MapToUser 0", "MapToUser = 0\n", nullptr, false, 0},
      {"MapToUser 0x101: its low byte", "MapToUser = 0x101\n", nullptr, true, 0},
      {"MapToUser 2", "MapToUser = 2\n", nullptr, false, 0},
      {"the registry's mask wins", "DebugPrint = 4\n", "0x00000001", true, 4},
      {"the environment's mask", "DebugPrint = 0\n", "0X0000zz10", true, 0x10},
      {"a malformed mask is refused", "", "0x0000400", true, 0},
  };
  for (const auto& c : kCases) {
    LibraryMachine m(c.registry);
    if (c.environment != nullptr) m.machine.os_identity().environment["JX_DEBUG_LOG"] = c.environment;
    EXPECT_EQ(HwlInitializeOs(), 0u) << c.name;
    EXPECT_EQ(HwlIsMapToUserMode(), c.map_to_user) << c.name;
    EXPECT_EQ(HwlGetDebugMask(), c.mask) << c.name;
    EXPECT_EQ(gHwlProcessId, m.machine.os_identity().process_id) << c.name;
    EXPECT_NE(HwlDriverHandle(), os::INVALID_HANDLE_VALUE) << c.name;
  }
}

// With the operating-system layer traced, start-up says what it found.
TEST(LibraryStartup, TracesWhatItFound) {
  LibraryMachine m("DebugPrint = 0x4000\n");
  m.machine.os_identity().environment["JX_DEBUG_LOG"] = "0x00004000";
  ASSERT_EQ(HwlInitializeOs(), 0u);
  std::string trace;
  for (const std::string& line : m.machine.process.debugger_output) trace += line.substr(line.find(": ", 9) + 2);
  EXPECT_NE(trace.find("Debug print enabled by system variable\n"
                       "Debug print enabled by registry parameter\n"
                       "System can use raw resources\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Loading Win32 driver\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Service is running!\n"), std::string::npos) << trace;
}

TEST(LibraryStartup, OldSystemsAreRefusedBeforeTheDriver) {
  const struct {
    os::DWORD platform, major, minor;
  } kSystems[] = {{1, 4, 10}, {2, 4, 0}};
  for (const auto& system : kSystems) {
    LibraryMachine m;
    m.machine.os_identity().platform_id = system.platform;
    m.machine.os_identity().major = system.major;
    m.machine.os_identity().minor = system.minor;
    EXPECT_EQ(HwlInitializeOs(), status::kIncorrectOs);
    EXPECT_STREQ(HwlGetStatusMessage(status::kIncorrectOs), "Incorrect OS");
    EXPECT_TRUE(m.machine.services().log.empty());
    EXPECT_EQ(HwlDriverHandle(), os::INVALID_HANDLE_VALUE);
  }
}

TEST(LibraryStartup, AStartWithoutTheDriverLeavesRequestsUnsent) {
  LibraryMachine m;
  m.machine.os_identity().administrator = false;
  EXPECT_EQ(HwlInitializeOs(), status::kAccessDenied);
  EXPECT_EQ(HwlReadPort8(0x80), 0u);
  HwlDelayMilliseconds(1000);
  HWL_DEVICE_ADDRESS address = 1;
  const std::uint32_t length = 4096;
  EXPECT_EQ(HwlMapPhysicalMemory(&address, 0xFED00000u, &length), 1u);
  EXPECT_EQ(address, 0u);
  EXPECT_TRUE(m.machine.hwl_driver().log.empty());
}

TEST(LibraryStartup, ShutDownWithoutStartUp) {
  LibraryMachine m;
  EXPECT_EQ(HwlShutdownOs(), 0u);
  EXPECT_TRUE(m.machine.services().log.empty());
}

// Each step of a start can be made to fail by a description alone, as a
// user's QUILMET_MACHINE does: the start stops there and leaves nothing open.
TEST(LibraryStartup, EachStepFailsFromItsDescriptionKey) {
  using Log = std::vector<std::string>;
  const struct {
    const char* name;
    std::string faults;
    HWL_STATUS status;
    Log services;
  } kSteps[] = {
      {"none", "", 0, {"create HWL", "start HWL"}},
      {"every heap block: the administrator check's group list", "[heap]\nfails = true\n", status::kAccessDenied, {}},
      {"the fourth heap block: the driver's version resource",
       "[heap]\nfail_nth = 4\n",
       status::kConnectionToDriverFailed,
       {}},
      {"the service manager", "[service_manager]\nfails = true\n", status::kConnectionToDriverFailed, {}},
      {"creating the service",
       "[service_manager]\ncreate_error = 5\n",
       status::kConnectionToDriverFailed,
       {"create HWL"}},
      {"starting it",
       "[[services]]\nname = 'HWL'\nbinary_path = '" + std::string(test::kDriverImage) + "'\nstart_error = 1275\n",
       status::kConnectionToDriverFailed,
       {"create HWL", "start HWL", "delete HWL", "create HWL"}},
      {"opening the device",
       "[hwl_driver]\nopen_fails = true\n",
       status::kConnectionToDriverFailed,
       {"create HWL", "start HWL"}},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.name);
    LibraryMachine m("", step.faults);
    EXPECT_EQ(HwlInitializeOs(), step.status);
    EXPECT_EQ(m.machine.services().log, step.services);
    EXPECT_EQ(HwlDriverHandle() != os::INVALID_HANDLE_VALUE, step.status == 0);
  }

  // A request the driver refuses, and one it answers with a status.
  LibraryMachine m("", "[hwl_driver]\nrefused = [{ code = 0x7A1C2007, function = 36 }]\n"
                       "statuses = [{ code = 0x7A1C2007, function = 47, status = 0xC86A800B }]\n");
  ASSERT_EQ(HwlInitializeOs(), 0u);
  const std::uint64_t before = m.machine.clock.Now();
  HwlDelayMicroseconds(1000);
  EXPECT_LT(m.machine.clock.Now() - before, 1'000'000u) << "the refused delay waited";
  EXPECT_EQ(HwlIoctlDebugPrint("to the driver"), status::kDebugPrintFailed);
  EXPECT_TRUE(m.machine.hwl_driver().debug_output.empty());
}

// A second start-up keeps the one connection, so one shut-down releases
// the handle and the service as after a single start-up.
TEST(LibraryStartup, StartingTwiceNeedsOneShutDown) {
  using Log = std::vector<std::string>;
  LibraryMachine m("MapToUser = 0\n");
  ASSERT_EQ(HwlInitializeOs(), 0u);
  const os::Handle first = HwlDriverHandle();
  EXPECT_EQ(HwlInitializeOs(), 0u);
  EXPECT_EQ(HwlDriverHandle(), first);
  EXPECT_FALSE(HwlIsMapToUserMode()) << "the second start-up reads the settings again";
  EXPECT_EQ(m.machine.hwl_driver().open_handles, 1);
  EXPECT_EQ(HwlShutdownOs(), 0u);
  EXPECT_EQ(HwlDriverHandle(), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(m.machine.hwl_driver().open_handles, 0);
  EXPECT_FALSE(m.machine.hwl_driver().present);
  EXPECT_EQ(m.machine.services().Find("HWL"), nullptr);
  EXPECT_EQ(m.machine.services().log, (Log{"create HWL", "start HWL", "stop HWL", "delete HWL"}));
}

// The bundled machine has what the library needs: it starts with no files.
TEST(LibraryStartup, OnTheBundledMachine) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  sim::ScopedMachine use(machine);
  HwlResetTraceState();
  EXPECT_EQ(HwlInitializeOs(), 0u);
  EXPECT_TRUE(HwlIsMapToUserMode());
  EXPECT_EQ(HwlGetDebugMask(), 0u);
  EXPECT_TRUE(machine.hwl_driver().present);
  EXPECT_EQ(HwlShutdownOs(), 0u);
  EXPECT_FALSE(machine.hwl_driver().present);
  EXPECT_EQ(machine.services().Find("HWL"), nullptr);
  EXPECT_TRUE(machine.handles.open.empty());
}

}  // namespace
