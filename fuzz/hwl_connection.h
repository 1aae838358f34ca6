// The library connected to the machine's kernel driver, as at start-up, for
// the targets that open adapters; the destructor closes it again.
#pragma once

#include <cstdint>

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

// An adapter's function on `bus`: memory BAR 0 at `window`, the flash BAR
// above it, the I/O BAR at `ports`, decoding enabled.
inline void PlaceBars(sim::Machine& machine, std::uint32_t bus, std::uint32_t window = 0xF0000000,
                      std::uint32_t ports = 0xE000) {
  const std::uint32_t key = sim::Pci::Key(bus, 0, 0);
  machine.pci().ConfigWrite(key, 0x10, window, 4);
  machine.pci().ConfigWrite(key, 0x14, window + 0x80000, 4);
  machine.pci().ConfigWrite(key, 0x18, ports, 4);
  machine.pci().ConfigWrite(key, 0x04, 0x0007, 2);
}

// Opens the adapter on `bus` with `flags`: the open's answer, the handle in
// `adapter` (null when the location does not resolve; release it when set).
inline HWL_STATUS OpenOnBus(std::uint32_t bus, std::uint32_t flags, HwlAdapter*& adapter) {
  adapter = nullptr;
  HWL_DEVICE_LOCATION plain{};
  plain.packed = bus;
  HWL_DEVICE_LOCATION location{};
  const HWL_STATUS resolved = HwlResolveDeviceLocation(&plain, &location);
  if (resolved != HWL_SUCCESS) return resolved;
  return HwlInitializeAdapter(location, nullptr, &adapter, flags);
}

// After the connection is closed: the adapters left nothing behind.
inline void CheckNothingLeft(sim::Machine& machine) {
  Check(machine.allocations.live.empty(), "a heap block is left");
  Check(machine.memory.mappings.empty(), "a mapping is left");
  Check(machine.hwl_driver().live() == 0, "the driver holds something");
  Check(machine.handles.open.empty(), "a handle is left open");
}

}  // namespace fuzz
