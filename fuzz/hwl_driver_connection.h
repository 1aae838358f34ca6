// The library connected to the machine's kernel driver, as at start-up:
// what device-visible memory and mappings go through. A target that opens
// adapters gets it with hwl_connection.h; one that drives a family's shared
// code on its own context, and only needs the library's DMA memory, uses it
// alone and still links only that code.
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

}  // namespace fuzz
