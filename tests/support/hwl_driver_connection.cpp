// The library connected to the machine's kernel driver.
#include "support/hwl_driver_connection.h"

#include <gtest/gtest.h>

#include "hwl_bios.h"
#include "hwl_pci.h"
#include "os/files.h"
#include "winnt_wdm/library/hwl_os.h"

namespace test {

HwlDriverConnection::HwlDriverConnection(sim::Machine& machine, bool map_to_user, bool connect) : machine_(machine) {
  machine.hwl_driver().present = true;
  gHwlProcessId = kHwlProcessId;
  SetMode(map_to_user);
  if (!connect) return;
  HwlDriverHandle() = os::CreateFileA("\\\\.\\HWL", 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                                      os::FILE_ATTRIBUTE_READONLY, nullptr);
  EXPECT_NE(HwlDriverHandle(), os::INVALID_HANDLE_VALUE);
}

HwlDriverConnection::~HwlDriverConnection() {
  if (HwlDriverHandle() != os::INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(os::CloseHandle(HwlDriverHandle()));
  }
  HwlDriverHandle() = os::INVALID_HANDLE_VALUE;
  gHwlProcessId = 0;
  SetMode(false);
  ExpectNothingLeft(machine_);
}

void HwlDriverConnection::SetMode(bool map_to_user) {
  gHwlMapToUserSetting = map_to_user ? 1 : 0;
  gHwlMapToUserMode = map_to_user;
}

void ExpectNothingLeft(sim::Machine& machine) {
  EXPECT_EQ(machine.hwl_driver().released_at_close, 0) << "the library left ranges or contexts to the driver";
  EXPECT_EQ(machine.hwl_driver().live(), 0u);
  EXPECT_EQ(machine.hwl_driver().unknown_references, 0);
  EXPECT_TRUE(machine.memory.mappings.empty());
  EXPECT_EQ(machine.dma.live(), 0u);
  EXPECT_TRUE(machine.allocations.live.empty());
  EXPECT_TRUE(machine.handles.open.empty());
  EXPECT_EQ(machine.threads.live(), 1);
  EXPECT_TRUE(machine.wmi.objects.empty()) << "COM objects left unreleased";
  EXPECT_TRUE(machine.wmi.strings.empty()) << "COM strings left uncleared";
  EXPECT_TRUE(machine.wmi.threads.empty()) << "COM left initialised on a thread";
  EXPECT_EQ(machine.wmi.unbalanced_uninitializations, 0);
}

void ExpectProgramLeftNothing(sim::Machine& machine) {
  ExpectNothingLeft(machine);
  EXPECT_FALSE(machine.hwl_driver().present);
  EXPECT_EQ(machine.services().Find("HWL"), nullptr);
  HwlResetMcfgCache();
  HwlResetPciConfigAccess();
  HwlResetTraceState();
}

HwlAdapter* OpenAdapterAt(std::uint32_t key, std::uint32_t flags) {
  HWL_DEVICE_LOCATION plain{};
  plain.packed = (key >> 8) | ((key >> 3) & 0x1F) << 8 | (key & 0x7) << 13;
  HWL_DEVICE_LOCATION location{};
  if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) return nullptr;
  HwlAdapter* adapter = nullptr;
  if (HwlInitializeAdapter(location, nullptr, &adapter, flags) != HWL_SUCCESS) {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // always 0
    return nullptr;
  }
  return adapter;
}

HWL_STATUS InitializeAdapterOnBus(std::uint32_t bus, std::uint32_t flags, HwlAdapter** adapter) {
  HWL_DEVICE_LOCATION plain{};
  plain.packed = bus;
  HWL_DEVICE_LOCATION location{};
  const HWL_STATUS status = HwlResolveDeviceLocation(&plain, &location);
  if (status != HWL_SUCCESS) return status;
  return HwlInitializeAdapter(location, nullptr, adapter, flags);
}

std::vector<std::string> TakeTraceLines(sim::Machine& machine) {
  std::vector<std::string> lines;
  for (const std::string& line : machine.process.debugger_output) {
    const std::size_t text = line.find(": ", 9);
    lines.push_back(line.substr(0, 8) + " " + (text == std::string::npos ? line.substr(9) : line.substr(text + 2)));
  }
  machine.process.debugger_output.clear();
  return lines;
}

}  // namespace test
