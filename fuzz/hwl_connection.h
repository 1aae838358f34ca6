// The library connected to the machine's kernel driver, as at start-up, for
// the targets that open adapters; the destructor closes it again.
#pragma once

#include "fuzz_support.h"
#include "hwl_internal.h"
#include "os/files.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

namespace fuzz {

class HwlConnection {
 public:
  explicit HwlConnection(sim::Machine& machine) {
    machine.hwl_driver().present = true;
    gHwlProcessId = 0x1D4C;
    gHwlMapToUserSetting = 1;
    gHwlMapToUserMode = true;
    HwlDriverHandle() = os::CreateFileA("\\\\.\\HWL", 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                                        os::FILE_ATTRIBUTE_READONLY, nullptr);
    Check(HwlDriverHandle() != os::INVALID_HANDLE_VALUE, "the driver did not open");
  }
  ~HwlConnection() {
    if (HwlDriverHandle() != os::INVALID_HANDLE_VALUE) (void)os::CloseHandle(HwlDriverHandle());
    HwlDriverHandle() = os::INVALID_HANDLE_VALUE;
    gHwlProcessId = 0;
    gHwlMapToUserSetting = 0;
    gHwlMapToUserMode = false;
  }
  HwlConnection(const HwlConnection&) = delete;
  HwlConnection& operator=(const HwlConnection&) = delete;
};

// After the connection is closed: the adapters left nothing behind.
inline void CheckNothingLeft(sim::Machine& machine) {
  Check(machine.allocations.live.empty(), "a heap block is left");
  Check(machine.memory.mappings.empty(), "a mapping is left");
  Check(machine.hwl_driver().live() == 0, "the driver holds something");
  Check(machine.handles.open.empty(), "a handle is left open");
}

}  // namespace fuzz
