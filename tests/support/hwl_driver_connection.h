// The library connected to the machine's kernel driver as start-up leaves it:
// the driver present and opened as the library's driver handle, the access
// mode and the process id set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hwl.h"
#include "os/types.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"

namespace test {

constexpr std::uint32_t kHwlProcessId = 0x1D4C;

class HwlDriverConnection {
 public:
  // `connect` false leaves the driver present but the library without it.
  HwlDriverConnection(sim::Machine& machine, bool map_to_user, bool connect = true);
  // Closes the handle and puts the library's state back as a new process has it.
  ~HwlDriverConnection();
  HwlDriverConnection(const HwlDriverConnection&) = delete;
  HwlDriverConnection& operator=(const HwlDriverConnection&) = delete;

  void SetMode(bool map_to_user);

 private:
  sim::Machine& machine_;
};

// The two ways the library reaches device memory, for tests that run in both.
struct AccessMode {
  const char* name;
  bool map_to_user;
};
// The code of the driver's general requests, and the driver's image.
inline constexpr os::DWORD kGeneral = 0x7A1C2007;
inline constexpr char kDriverImage[] = "C:\\Windows\\System32\\Drivers\\hwlkw32.sys";
inline constexpr AccessMode kAccessModes[] = {{"MapToUser mode", true}, {"driver mode", false}};

// The adapter on the function at `key` (bus << 8 | device << 3 | function)
// opened with `flags`, or null when the function is not listed or does not
// open (a failed open's entry, kept until it is released, is released).
HwlAdapter* OpenAdapterAt(std::uint32_t key, std::uint32_t flags);

// HwlInitializeAdapter on function 0.0 of `bus`, its location resolved as a
// program resolves it; a failed open's handle is left in `adapter` for the
// caller to inspect and release.
HWL_STATUS InitializeAdapterOnBus(std::uint32_t bus, std::uint32_t flags, HwlAdapter** adapter);

// The diagnostics traced since the last call, as "mask function: text"
// (without the clock), and the process's trace emptied.
std::vector<std::string> TakeTraceLines(sim::Machine& machine);

// Nothing the library took is left: no mapping, DMA block, driver context,
// heap block, handle, COM object or COM initialisation, and nothing was left
// for the driver to release.
void ExpectNothingLeft(sim::Machine& machine);

// After a whole program's main: the library shut down (the driver closed and
// its service removed) with nothing left; what the process found (the PCI
// access road, the configuration window, the trace state) is then forgotten,
// since the next test's machine is another.
void ExpectProgramLeftNothing(sim::Machine& machine);

}  // namespace test
