// The driver connection: the service installed and started, the device
// opened, and at shut-down both undone unless another process holds them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "os/services.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Log = std::vector<std::string>;

// A machine with the driver file (version 1.3.0.6 unless changed) and no service.
struct DriverMachine {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  DriverMachine() {
    HwlResetTraceState();
    sim::FileVersion version;
    version.file_ms = 0x00010003;
    version.file_ls = 0x00000006;
    machine.services().SetVersion(test::kDriverImage, version);
  }
  ~DriverMachine() {
    // Clean-up: a driver that will not close leaves nothing the next test sees.
    if (HwlDriverHandle() != os::INVALID_HANDLE_VALUE) (void)HwlCloseDriver();
    HwlDriverHandle() = os::INVALID_HANDLE_VALUE;
    machine.services().services.clear();
    EXPECT_TRUE(machine.handles.open.empty());
    EXPECT_TRUE(machine.allocations.live.empty());
  }
  void AddRunningService() {
    sim::ServiceModel& service = machine.services().Add("HWL", test::kDriverImage);
    service.service_type = os::SERVICE_KERNEL_DRIVER;
    service.running = true;
    machine.hwl_driver().present = true;
  }
};

TEST(DriverConnection, OpenRoads) {
  const struct {
    const char* name;
    std::function<void(DriverMachine&)> set_up;
    HWL_STATUS status;
    Log log;
    std::string printed;
  } kRoads[] = {
      {"installed and started", nullptr, 0, {"create HWL", "start HWL"}, ""},
      {"not an administrator",
       [](DriverMachine& m) { m.machine.os_identity().administrator = false; },
       status::kAccessDenied,
       {},
       ""},
      {"no driver file",
       [](DriverMachine& m) { m.machine.services().versions.clear(); },
       status::kConnectionToDriverFailed,
       {},
       ""},
      {"driver 1.3.2.9",
       [](DriverMachine& m) { m.machine.services().versions.begin()->second.file_ls = 0x00020009; },
       0,
       {"create HWL", "start HWL"},
       ""},
      {"driver 1.4.0.0",
       [](DriverMachine& m) { m.machine.services().versions.begin()->second.file_ms = 0x00010004; },
       status::kConnectionToDriverFailed,
       {},
       "\nDriver Mismatch Error - please reinstall the driver.\nDriver version is v1.4.0.6 - expected v1.3.0.6\n"},
      // Already installed and running: the start's refusal is no failure, nothing is deleted.
      {"already running", [](DriverMachine& m) { m.AddRunningService(); }, 0, {"create HWL", "start HWL"}, ""},
      {"start fails",
       [](DriverMachine& m) { m.machine.services().Add("HWL", test::kDriverImage).start_error = 1275; },
       status::kConnectionToDriverFailed,
       {"create HWL", "start HWL", "delete HWL", "create HWL"},
       ""},
      {"device refuses",
       [](DriverMachine& m) { m.machine.hwl_driver().open_fails = true; },
       status::kConnectionToDriverFailed,
       {"create HWL", "start HWL"},
       ""},
  };
  for (const auto& road : kRoads) {
    DriverMachine m;
    if (road.set_up) road.set_up(m);
    EXPECT_EQ(HwlOpenDriver(), road.status) << road.name;
    EXPECT_EQ(HwlDriverHandle() != os::INVALID_HANDLE_VALUE, road.status == 0) << road.name;
    EXPECT_EQ(m.machine.services().log, road.log) << road.name;
    EXPECT_EQ(m.machine.console.text, road.printed) << road.name;
  }
}

TEST(DriverConnection, InstalledServiceAsCreated) {
  DriverMachine m;
  ASSERT_EQ(HwlOpenDriver(), 0u);
  const sim::ServiceModel* service = m.machine.services().Find("HWL");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->display_name, "Hwl Service ");
  EXPECT_EQ(service->binary_path, test::kDriverImage);
  EXPECT_EQ(service->service_type, os::SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(service->start_type, os::SERVICE_DEMAND_START);
  EXPECT_TRUE(service->running);
  EXPECT_EQ(m.machine.hwl_driver().open_handles, 1);
}

TEST(DriverConnection, CloseRoads) {
  {
    // Closing undoes it all.
    DriverMachine m;
    ASSERT_EQ(HwlOpenDriver(), 0u);
    EXPECT_EQ(HwlCloseDriver(), 0u);
    EXPECT_EQ(HwlDriverHandle(), os::INVALID_HANDLE_VALUE);
    EXPECT_EQ(m.machine.services().Find("HWL"), nullptr);
    EXPECT_FALSE(m.machine.hwl_driver().present);
    EXPECT_EQ(m.machine.services().log, (Log{"create HWL", "start HWL", "stop HWL", "delete HWL"}));
  }
  {
    // Another process holds the driver: our handle goes, the service stays.
    DriverMachine m;
    ASSERT_EQ(HwlOpenDriver(), 0u);
    m.machine.hwl_driver().other_handles = 1;
    EXPECT_EQ(HwlCloseDriver(), status::kInvalidDriverHandle);
    EXPECT_EQ(HwlDriverHandle(), os::INVALID_HANDLE_VALUE);
    EXPECT_EQ(m.machine.hwl_driver().open_handles, 0);
    EXPECT_NE(m.machine.services().Find("HWL"), nullptr);
    EXPECT_EQ(m.machine.services().log, (Log{"create HWL", "start HWL"}));
  }
  {
    // Nothing open (also after a failed open): nothing is stopped or deleted.
    DriverMachine m;
    m.machine.os_identity().administrator = false;
    EXPECT_EQ(HwlOpenDriver(), status::kAccessDenied);
    EXPECT_EQ(HwlCloseDriver(), status::kInvalidDriverHandle);
    EXPECT_TRUE(m.machine.services().log.empty());
  }
}

}  // namespace
